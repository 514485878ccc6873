// Object helpers: turning, animations by name, the highlight and its
// flashing, the arrival effect's end, the cursor and the keypad movement.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_buttons.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/model_record_writer.h"

#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/host/host_cursor_fake.h"
#include "engine/host/host_input_fake.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_ref.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace GsAppKeys;

namespace {

// Fills the first entry of the list below. The flashing test compares the list's address and calls
// the flash behaviour directly, so what this returns does not matter there.
int32_t Rotate(ObBase*, uint32_t) {
    return OB_RESULT_GO_ON;
}
const ObjectBehaviour kRotatingList[] = {Rotate, BehaviourEndProc, nullptr};

// Fixture that gives every model one shared material list and clean helper state. Tests make
// objects with Animated() and move time with Step(); the fixture owns those objects, so a test
// must not delete them.
class GsObjectHelpersTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        ObjectHelpersResetRunState();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        EvEventManager::Tick(0);
        // Two materials of vertex colours that the models share.
        shared_.resize(2);
        for (R0Material& m : shared_) {
            m = R0Material{};
            m.entryIndex = -1;
            m.type = GS_DRAW_MODE_DEFAULT;
        }
        // The list holds the raw address of shared_'s storage, so shared_ must not be resized
        // after this point.
        list_ = R0MaterialList{uint32_t(shared_.size()), shared_.data(),
                               uint8_t(R0MemGetCurrentHeap())};
    }
    void TearDown() override {
        // The objects go first, while the scene and the material list their models point at still
        // exist.
        objects_.clear();
        // The highlight test points this at a module local to its body, which is already gone when
        // TearDown runs.
        LevelHighlightModule = nullptr;
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    // A record of a flip-book model with the animations "Still", "Play" and
    // "Fade" (a 50 ms texture track).
    RsRecord* ModelRecord() {
        // Built once per test and then reused, so that all models come from the same bytes. The
        // order of the names sets the animation indices: Still is 0, Play 1 and Fade 2.
        if (record_.empty())
            record_ = FlipbookModelRecord({"Still", "Play", "Fade"});
        return reinterpret_cast<RsRecord*>(record_.data());
    }
    // An animated object (kept by the test) whose model shares the
    // materials.
    ObAnim* Animated() {
        objects_.push_back(std::make_unique<ObAnim>());
        // The raw pointer stays good when objects_ grows, because only the unique_ptr moves and
        // not the object.
        ObAnim* object = objects_.back().get();
        object->model = R0ModelCreate(ModelRecord(), nullptr);
        object->model->materials = &list_;
        return object;
    }
    static void Step(uint32_t ms) {
        // The clock has to move before the tick, which then sees the new time as this frame's
        // length. Step(500) advances it by 500,000 microseconds; the cast widens before the
        // multiplication so that it cannot wrap at 32 bits.
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
    }

    std::vector<uint8_t> record_;
    std::vector<R0Material> shared_;
    R0MaterialList list_{};
    std::vector<std::unique_ptr<ObAnim>> objects_;
};

MpVector3D Facing(ObPosition* object) {
    return object->GetOrientationAtVec();
}

} // namespace

TEST_F(GsObjectHelpersTest, TurningTowardAFacing) {
    ObAnim* object = Animated();
    const MpVector3D ahead(0, 0, 1), back(0, 0, -1), side(1, 0, 0), near(0.6f, 0, 0.8f);
    object->SetOrientation(ahead, MpVector3D(0, 1, 0));

    // Aligned: nearly equal, or above the threshold (the facing set only
    // with snap).
    EXPECT_EQ(TurnObjectTowards(object, ahead, ahead, 1.0f, 0.99f, true), 1);
    // The dot product of ahead and near is 0.8, which is above the 0.5 threshold, so the call
    // reports aligned. Without snap the object keeps looking along z; the same call with snap
    // below moves it to near.
    EXPECT_EQ(TurnObjectTowards(object, ahead, near, 1.0f, 0.5f, false), 1);
    EXPECT_NEAR(Facing(object).z, 1.0f, 1e-4f);
    EXPECT_EQ(TurnObjectTowards(object, ahead, near, 1.0f, 0.5f, true), 1);
    EXPECT_NEAR(Facing(object).x, 0.6f, 1e-4f);

    // Turning: a step toward the wanted facing over the frame's time.
    object->SetOrientation(ahead, MpVector3D(0, 1, 0));
    Step(500);
    EXPECT_EQ(TurnObjectTowards(object, ahead, side, 1.0f, 0.99f, false), 0);
    // The step is speed times time, 1.0 * 0.5 s, toward side: (0, 0, 1) + 0.5 * (1, 0, 0) = (0.5,
    // 0, 1). Its length is the root of 1.25, so the normalised x is about 0.447.
    EXPECT_NEAR(Facing(object).x, 0.5f / std::sqrt(1.25f), 1e-3f);

    // The exact opposite: a small side step, not a stall.
    object->SetOrientation(ahead, MpVector3D(0, 1, 0));
    // No Step() came between, so the frame is still 500 ms long. A step straight toward the
    // opposite facing would stay on the z line and never begin to turn.
    EXPECT_EQ(TurnObjectTowards(object, ahead, back, 1.0f, 0.99f, false), 0);
    const MpVector3D turned = Facing(object);
    // The bounds pin the side step as present but small: x lies between 0.001 and 0.01 while z
    // stays above 0.99. Later frames then have an angle to work from.
    EXPECT_GT(std::fabs(turned.x), 0.001f);
    EXPECT_LT(std::fabs(turned.x), 0.01f);
    EXPECT_GT(turned.z, 0.99f);
}

TEST_F(GsObjectHelpersTest, AnimationsByName) {
    ObAnim* object = Animated();
    ObBase plain;
    const uint32_t missing = UtDictKeyConst("Jump");
    // A name the model lacks gives a negative result here and false from the query below; null
    // objects and objects without animations also give false.
    EXPECT_LT(PlayAnimByName(object, missing, 0, 200, 0, 1), 0);
    EXPECT_FALSE(AppQueryObjectAnim(object, missing, 0));
    EXPECT_FALSE(AppQueryObjectAnim(nullptr, GsButtonKeys::Play, 0));
    EXPECT_FALSE(AppQueryObjectAnim(&plain, GsButtonKeys::Play, 0));
    // The missing name is false even though nothing plays yet, so the rule that an idle object
    // counts as current holds just for names the model has.
    EXPECT_FALSE(IsAnimCurrentOrNone(object, missing));
    EXPECT_FALSE(IsAnimCurrentOrNone(nullptr, GsButtonKeys::Play));

    // Nothing playing counts as current.
    EXPECT_TRUE(IsAnimCurrentOrNone(object, GsButtonKeys::Still));
    // Despite its name the query starts the animation: the key and the loop count read back below
    // are those of Play with -1 loops.
    EXPECT_TRUE(AppQueryObjectAnim(object, GsButtonKeys::Play, -1));
    int32_t key = 0;
    ASSERT_EQ(object->GetAnimKey(&key), 0);
    EXPECT_EQ(uint32_t(key), GsButtonKeys::Play);
    int32_t loops = 0;
    object->GetAnimLoopCount(&loops);
    EXPECT_EQ(loops, -1);
    EXPECT_TRUE(IsAnimCurrentOrNone(object, GsButtonKeys::Play));
    EXPECT_FALSE(IsAnimCurrentOrNone(object, GsButtonKeys::Still));
}

TEST_F(GsObjectHelpersTest, HighlightTintsOnlyTheObjectsOwnMaterials) {
    HighlightRenderModule module;
    LevelHighlightModule = &module;
    ObAnim* object = Animated();
    ObAnim* sibling = Animated(); // the same model's other instance
    (*object)[dkRenderMode].SetU32(1);

    HighlightObject(object, false);
    EXPECT_TRUE(IsObjectHighlighted(object));
    // Both materials must change, not just the first, so the second one is read here.
    EXPECT_EQ(object->GetMaterialMode(1), GS_DRAW_MODE_HIGHLIGHT);
    EXPECT_EQ(object->drawFilter, &module);
    EXPECT_TRUE(object->HasKey(dkVertexColorCount));
    int32_t key = 0;
    ASSERT_EQ(object->GetAnimKey(&key), 0);
    EXPECT_EQ(uint32_t(key), GsButtonKeys::Play);
    // The sibling's model points at the same R0Material entries. It still reads the default mode,
    // which shows that the highlight is held per object and not written into the shared materials.
    EXPECT_EQ(sibling->GetMaterialMode(0), GS_DRAW_MODE_DEFAULT);

    UnhighlightObject(object, false);
    EXPECT_EQ(object->GetMaterialMode(0), 1u); // its dkRenderMode
    EXPECT_EQ(object->drawFilter, nullptr);
    ASSERT_EQ(object->GetAnimKey(&key), 0);
    EXPECT_EQ(uint32_t(key), GsButtonKeys::Still);
    // With the key gone, unhighlighting has no mode of the object's own to return to and falls
    // back to the default one.
    object->Erase(dkRenderMode);
    HighlightObject(object, false);
    UnhighlightObject(object, false);
    EXPECT_EQ(object->GetMaterialMode(0), GS_DRAW_MODE_DEFAULT);
    EXPECT_EQ(sibling->GetMaterialMode(0), GS_DRAW_MODE_DEFAULT);

    // dkIgnoreHighlight 1 stops an unforced highlight, not a forced one.
    (*object)[dkIgnoreHighlight].SetU32(1);
    HighlightObject(object, false);
    EXPECT_FALSE(IsObjectHighlighted(object));
    // The key is still 1 here, so only the force argument can have let this highlight through.
    HighlightObject(object, true);
    EXPECT_TRUE(IsObjectHighlighted(object));
}

TEST_F(GsObjectHelpersTest, FlashingTogglesEvery200MsAndGivesTheListBack) {
    ObAnim* object = Animated();
    object->SetBehaviourList(kRotatingList);
    ObAnim* bare = Animated(); // without a list

    StartObjectFlashing(object);
    // Flashing swaps in another list that begins with the flash behaviour. The pointer is kept to
    // show that a second start leaves this list in place and does not wrap it again.
    const ObjectBehaviour* flashing = object->behaviours;
    ASSERT_NE(flashing, kRotatingList);
    EXPECT_EQ(flashing[0], FlashHighlightProc);
    StartObjectFlashing(object); // not flashed twice
    EXPECT_EQ(object->behaviours, flashing);
    HighlightObject(object, false); // not without force while flashing
    EXPECT_FALSE(IsObjectHighlighted(object));

    // Running totals are 100, 200, 300, 400, 450 and 600 ms. The highlight goes on at 200, off at
    // 400 and on again at 600; the 50 ms step shows that time short of a full 200 is carried over.
    const bool expected[] = {false, true, true, false, false, true};
    const uint32_t steps[] = {100, 100, 100, 100, 50, 150};
    for (size_t i = 0; i < std::size(steps); ++i) {
        Step(steps[i]);
        EXPECT_EQ(FlashHighlightProc(object, 0), 1101);
        EXPECT_EQ(IsObjectHighlighted(object), expected[i]) << "step " << i;
    }

    StopObjectFlashing(object);
    // The last step left the object highlighted, so stopping has to take the highlight off as well
    // as remove the timer key and restore the list.
    EXPECT_FALSE(IsObjectHighlighted(object));
    EXPECT_FALSE(object->HasKey(dkFlashTime));
    EXPECT_EQ(object->behaviours, kRotatingList); // it turns again

    StartObjectFlashing(bare);
    StopObjectFlashing(bare);
    // An object that had no list gets null back, not an empty list.
    EXPECT_EQ(bare->behaviours, nullptr);
    StopObjectFlashing(bare); // not flashing: nothing
}

TEST_F(GsObjectHelpersTest, TheArrivalEffectKillsItselfWhenItsTextureTrackEnds) {
    // Not made with Animated(), because the effect ends its own life and a unique_ptr would delete
    // it a second time.
    ObAnim* effect = new ObAnim();
    effect->model = R0ModelCreate(ModelRecord(), nullptr);
    const ObjectBehaviour list[] = {ArrivalEffectEndProc, BehaviourEndProc, nullptr};
    effect->SetBehaviourList(list);
    ASSERT_EQ(EvEventManager::ActivateObject(effect), 1000);
    // Index 2 is Fade, the 50 ms texture track whose end the behaviour waits for.
    ASSERT_EQ(effect->StartTUVAnim(2, 0.0f, 0, 1.0f), 0);
    ObRef ref(effect);
    int frames = 0;
    // The reference turns null once the effect is gone. The limit of 20 frames makes a stuck
    // effect fail the test instead of hanging it.
    while (ref.Get() != nullptr && frames < 20) {
        EXPECT_GE(Frame(), 0);
        ++frames;
    }
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_GE(frames, 3);  // 50 ms at 16 ms a frame
    EXPECT_GE(Frame(), 0); // the next walk runs clean
}

TEST_F(GsObjectHelpersTest, AnEffectThatCannotBeMadeIsNull) {
    EXPECT_EQ(PlayArrivalEffect(MpVector3D(1, 2, 3)), nullptr);
    GsPlacement placement;
    placement.position = MpVector3D(0, 0, 5);
    placement.facing = MpVector3D(1, 0, 0);
    placement.recentreCamera = 1;
    // The follow camera is current, with a precision of its own.
    ObCamera* follow = RsResourceManager::CreateCameraObject();
    ASSERT_NE(follow, nullptr);
    // The camera is still listed under its first id. That entry has to be erased before instanceId
    // changes, since GetID() would no longer find it; registering again lists it under the follow
    // camera's id.
    RsResourceManager::CallerSlot().objects.erase(follow->GetID());
    follow->instanceId = int32_t(FOLLOW_CAMERA_ID);
    ASSERT_EQ(RsResourceManager::RegisterObject(follow), 0);
    CurrentCamera = follow;
    const UtKeyId precision = UtDictKeyConst("dkCamPrecision");
    (*follow)[precision] = UtVariant(0.5f);
    // The object is the avatar, which the camera follows.
    auto avatar = std::make_unique<ObAnim>();
    avatar->instanceId = 0x20400001;
    ASSERT_EQ(RsResourceManager::RegisterObject(avatar.get()), 0);
    AvatarAnim = avatar.get();
    ObPosition* object = avatar.get();
    // No effect can be made here, yet the move, the new facing and the camera recentring must
    // still happen.
    TeleportObjectWithEffect(object, placement, false);
    EXPECT_NEAR(object->GetPositionVec(OB_SPACE_WORLD).z, 5.0f, 1e-5f);
    EXPECT_NEAR(Facing(object).x, 1.0f, 1e-5f);
    // Recentred at once (18 behind and 6 above the new place), the
    // precision kept.
    const MpVector3D at = follow->GetPositionVec(OB_SPACE_WORLD);
    // With facing (1, 0, 0) and place (0, 0, 5), 18 behind gives x = -18, 6 above gives y = 6, and
    // z stays 5.
    EXPECT_NEAR(at.x, -18.0f, 1e-3f);
    EXPECT_NEAR(at.y, 6.0f, 1e-3f);
    EXPECT_NEAR(at.z, 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ((*follow)[precision].GetF32Const(), 0.5f);
    // The globals are cleared around the end of the objects they point at. The avatar's slot entry
    // is erased too, because its unique_ptr deletes it at the end of the test.
    CurrentCamera = nullptr;
    follow->Kill();
    AvatarAnim = nullptr;
    RsResourceManager::CallerSlot().objects.erase(avatar->GetID());
}

TEST_F(GsObjectHelpersTest, TheCursorChangesOnlyWhenItDiffers) {
    const HostCursor wait = HostCursorLoadSystem(HOST_CURSOR_WAIT);
    // The result tells whether the cursor changed, so repeating the same image gives false.
    EXPECT_TRUE(SetCursorImage(wait));
    EXPECT_FALSE(SetCursorImage(wait));
    EXPECT_EQ(GetCursorImage(), wait);
    // Null is the default arrow, which the window is given.
    EXPECT_TRUE(SetCursorImage(0));
    EXPECT_EQ(HostCursorGetCurrent(), HostCursorLoadSystem(HOST_CURSOR_ARROW));
    EXPECT_FALSE(SetCursorImage(0));
}

TEST_F(GsObjectHelpersTest, KeypadMovementAppliesTheKeysTimesTheFrame) {
    ObAnim* object = Animated();
    // The system state is global, so it is copied here and put back once the keys have been read.
    const R0SystemState saved = *R0SystemGetState();
    R0SystemGetState()->flags = R0_STATE_ACTIVE;
    ASSERT_EQ(R0KeyboardInit(0), 0);
    HostKeySetDown(R0_VK_LCONTROL, true);
    HostKeySetDown(0x68, true); // keypad 8: forward
    HostKeySetDown(0x67, true); // keypad 7: turn about x
    // Key states set on the host reach the keyboard state only through a poll, so this comes after
    // the keys go down and before the behaviour reads them.
    R0KeyboardPoll(0);
    ASSERT_EQ(R0KeyboardGetState(), 2);
    EXPECT_EQ(FreeCameraKeysProc(object, 0), 1101);
    EXPECT_FLOAT_EQ((*object)[dkFrwdMove].GetF32(), 10.0f);
    EXPECT_FLOAT_EQ((*object)[dkXRotate].GetF32(), 5 * GS_FREE_TURN_SPEED);
    R0KeyboardShutdown();
    HostKeyReset();
    *R0SystemGetState() = saved;

    // The keys are already released; the speeds stored on the object are all that the move and
    // turn behaviours need.
    Step(500);
    EXPECT_EQ(FreeCameraMoveProc(object, 0), 1101);
    // A forward speed of 10 over 0.5 s moves the object 5 along z. The speed is then zeroed, so
    // one key reading moves it once.
    EXPECT_NEAR(object->GetPositionVec(OB_SPACE_WORLD).z, 5.0f, 1e-3f);
    EXPECT_EQ((*object)[dkFrwdMove].GetF32(), 0.0f);
    EXPECT_EQ(FreeCameraTurnProc(object, 0), 1101);
    EXPECT_EQ((*object)[dkXRotate].GetF32(), 0.0f);
    EXPECT_GT(std::fabs(Facing(object).y), 0.5f); // pitched
}
