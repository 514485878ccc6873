// Object behaviours that move and animate: the fish, the spline movers'
// jumps, bobbing, turning, chained animations and the click-to-animate
// objects' end.
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_buttons.h"
#include "game/shell/gs_keys_level_base.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/gs_standin_log.h"

#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_group.h"
#include "engine/scene/ob_ref.h"
#include "engine/util/ut_random.h"
#include "engine/util/ut_variant.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace GsLevelBaseKeys;

namespace {

// These tests run object behaviours on flip-book models built in memory and check the keys,
// animations and positions they leave. Objects from Kept() belong to the fixture and are driven by
// hand: Step moves the clock, then the test calls the behaviour itself. Objects from NewAnim()
// that are activated or put in a group belong to the scene, which runs their behaviours in Frame()
// until they are killed. The picked object, the random generator and the behaviours' run state
// outlive a single test, so the fixture resets them.
constexpr int32_t kJump = 1;
// Both ids are places in the name list given to FlipbookModelRecord in SetUp and must follow its
// order.
constexpr int32_t kSwim = 2;
const UtKeyId dkJump = UtDictKeyConst("dkJump");
const UtKeyId dkHeight = UtDictKeyConst("dkHeight");
const UtKeyId dkSetNewY = UtDictKeyConst("dkSetNewY");
const UtKeyId dkClickable = UtDictKeyConst("dkClickable");

class GsBehaviourMotionTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        ObjectBehavioursResetRunState();
        ClearPickedObject();
        EvEventManager::Tick(0);
        // Animation 0 "Still", 1 the jump, 2 the swim, 3 "Play" (50 ms each).
        record_ = FlipbookModelRecord({"Still", "Jump", "Swim", "Play"});
    }
    void TearDown() override {
        ClearPickedObject();
        // The fish test seeds the shared generator, so a fixed seed is put back for whatever runs
        // next.
        UtSrand(1);
        kept_.clear();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
    }
    // The caller takes over the object: Kept() puts it in a unique_ptr, the other tests hand it to
    // the scene or a group. Doing both would delete it twice.
    ObAnim* NewAnim() {
        ObAnim* anim = new ObAnim();
        anim->model = R0ModelCreate(reinterpret_cast<RsRecord*>(record_.data()), nullptr);
        return anim;
    }
    // An animated object kept by the test, outside the update walk.
    ObAnim* Kept() {
        kept_.emplace_back(NewAnim());
        return kept_.back().get();
    }
    // Moves time alone. Tracks and behaviours of kept objects advance only when the test calls
    // them after this.
    static void Step(uint32_t ms) {
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
    }
    static int32_t Current(ObAnim* anim) {
        int32_t id = -1;
        anim->GetAnimID(&id);
        return id;
    }
    static float Y(ObPosition* object) { return object->GetPositionVec(OB_SPACE_WORLD).y; }

    std::vector<uint8_t> record_;
    std::vector<std::unique_ptr<ObAnim>> kept_;
};

} // namespace

TEST_F(GsBehaviourMotionTest, AFishJumpsExactlyWhenTheDrawIsAbove497) {
    ObAnim* fish = Kept();
    FishInit(fish, 0);
    // Without a spline the keys default to 1.0 and it swims.
    EXPECT_EQ((*fish)[dkSwimTimeScale].GetF32Const(), 1.0f);
    EXPECT_EQ((*fish)[dkJumpTimeScale].GetF32Const(), 1.0f);
    EXPECT_EQ((*fish)[dkForwardSpeed].GetF32Const(), 1.0f);
    ASSERT_EQ(Current(fish), kSwim);

    // The draws the fish will make, from the same seed.
    constexpr uint32_t kSeed = 4242;
    // Seeding twice with one value first records the sequence, then lets the fish draw the same
    // numbers.
    UtSrand(kSeed);
    std::vector<int32_t> draws(6000);
    for (int32_t& d : draws)
        d = UtRand();
    UtSrand(kSeed);
    size_t next = 0;
    int jumps = 0, landings = 0;
    for (int frame = 0; frame < 4000 && next < draws.size(); ++frame) {
        Step(16);
        fish->UpdateTracks();
        // The animation and its end are read before FishProc, because the call itself may switch
        // to another animation.
        const int32_t before = Current(fish);
        const bool ended = fish->GetAnimState() == OB_ANIM_FINISHED;
        EXPECT_EQ(FishProc(fish, 0), OB_RESULT_GO_ON);
        if (before == kSwim) {
            // The remainder must be 498 or 499, so about 2 draws in 500 start a jump. The index
            // moves on only in swimming frames: one draw too many, or one during a jump, would put
            // all later expectations out of step.
            const bool jumped = draws[next++] % 500 > 497;
            ASSERT_EQ(Current(fish), jumped ? kJump : kSwim) << frame;
            jumps += jumped ? 1 : 0;
        } else if (before == kJump) {
            ASSERT_EQ(Current(fish), ended ? kSwim : kJump) << frame;
            landings += ended ? 1 : 0;
        }
    }
    EXPECT_GE(jumps, 3);
    // The loop may stop in the middle of a jump, which leaves one landing uncounted.
    EXPECT_GE(landings, jumps - 1);

    // The fish-visible switch shows or hides it every frame.
    GsStandinSetAnswer("FishVisible hidden", 1);
    FishProc(fish, 0);
    EXPECT_FALSE(fish->GetVisibility());
    GsStandinSetAnswer("FishVisible hidden", 0);
    FishProc(fish, 0);
    EXPECT_TRUE(fish->GetVisibility());
}

TEST_F(GsBehaviourMotionTest, AJumpOnASplineRisesAndLandsBackAtItsHeightWithItsSpeed) {
    struct Case {
        const char* name;
        UtVariant height;
        bool rises;
    };
    // The height counts only as a float. The unsigned 8 must not be read as 8.0, and that jump
    // ends in the next frame without rising.
    const Case cases[] = {{"float height", UtVariant(8.0f), true},
                          {"height of another type", UtVariant(8u), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObAnim* mover = Kept();
        mover->SetPosition(MpVector3D(1, 3, 2), OB_SPACE_WORLD);
        (*mover)[GsAppKeys::dkSpeed].SetF32(7.0f);
        (*mover)[dkJump].SetU32(1);
        (*mover)[dkHeight] = c.height;

        Step(16);
        SplineMoverProc(mover, 0);
        // The first call uses up the request. It parks the speed of 7.0 in dkOldSpeed, stops the
        // mover and notes the landing height 3.0 in dkSetNewY.
        EXPECT_FALSE(mover->HasKey(dkJump));
        EXPECT_EQ((*mover)[GsAppKeys::dkSpeed].GetF32Const(), 0.0f);
        EXPECT_EQ((*mover)[dkOldSpeed].GetF32Const(), 7.0f);
        EXPECT_EQ((*mover)[dkSetNewY].GetF32Const(), 3.0f);

        float highest = Y(mover);
        int frames = 0;
        // dkSetNewY exists as long as the mover is in the air, so its removal marks the landing.
        // The limit of 200 frames keeps a jump that fails to end from hanging the test.
        while (mover->HasKey(dkSetNewY) && frames < 200) {
            Step(16);
            SplineMoverProc(mover, 0);
            highest = std::max(highest, Y(mover));
            ++frames;
        }
        EXPECT_FALSE(mover->HasKey(dkSetNewY));
        // An exact match is asked for, so landing has to restore the noted height rather than stop
        // wherever the last step came out.
        EXPECT_EQ(Y(mover), 3.0f);
        EXPECT_EQ((*mover)[GsAppKeys::dkSpeed].GetF32Const(), 7.0f);
        // The peak is 8 * 8 / (2 * 32) = 1.0 above the start at 3. The flight lasts 2 * 8 / 32 =
        // 0.5 seconds, which is about 31 frames of 16 ms.
        if (c.rises) {
            // v0 = 8, g = 32: about 1.0 up, half a second in the air.
            EXPECT_NEAR(highest, 4.0f, 0.15f);
            EXPECT_NEAR(frames, 31, 2);
        } else {
            EXPECT_EQ(highest, 3.0f);
            EXPECT_EQ(frames, 1);
        }
    }
}

TEST_F(GsBehaviourMotionTest, BobbingStaysWithinAQuarterOfItsRestHeight) {
    ObAnim* buoy = Kept();
    buoy->SetPosition(MpVector3D(0, 5, 0), OB_SPACE_WORLD);
    (*buoy)[dkOldPosition].SetMpVector3D(MpVector3D(0, 5, 0));
    float low = 5, high = 5;
    for (int frame = 0; frame < 400; ++frame) {
        // The 100 ms frames take far larger steps than the 16 ms ones, and the limits have to hold
        // for both.
        Step(frame % 7 == 0 ? 100 : 16); // uneven frames
        EXPECT_EQ(BobProc(buoy, 0), OB_RESULT_GO_ON);
        const float y = Y(buoy);
        ASSERT_GE(y, 4.75f - 1e-5f) << frame;
        ASSERT_LE(y, 5.25f + 1e-5f) << frame;
        low = std::min(low, y);
        high = std::max(high, y);
    }
    // The object must also reach both limits; one that hardly moved would pass the range checks
    // above.
    EXPECT_NEAR(low, 4.75f, 1e-5f);
    EXPECT_NEAR(high, 5.25f, 1e-5f);
}

TEST_F(GsBehaviourMotionTest, TurningSkyObjectsDrawWithoutFogAndTurnByTheirSpeed) {
    ObAnim* sky = Kept();
    RotatingObjectInit(sky, 0);
    EXPECT_TRUE(sky->GetNoFog());
    // The default of 0.01 is written only where the key is missing; the second object below keeps
    // its own speed.
    EXPECT_EQ((*sky)[dkRotationSpeed].GetF32Const(), 0.01f);
    ObAnim* fast = Kept();
    (*fast)[dkRotationSpeed].SetF32(3.14159265f); // kept
    RotatingObjectInit(fast, 0);
    EXPECT_EQ((*fast)[dkRotationSpeed].GetF32Const(), 3.14159265f);
    Step(500);
    RotateProc(fast, 0);
    // Half a turn in a second: a quarter in half a second.
    const MpVector3D at = fast->GetOrientationAtVec();
    // The speed is in radians per second, so pi for 0.5 seconds turns the facing from the z axis
    // to the x axis. The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(at.x), 1.0f, 1e-4f);
    EXPECT_NEAR(at.z, 0.0f, 1e-4f);
}

TEST_F(GsBehaviourMotionTest, AChainedAnimationPlaysItsNextAndGivesUpItsList) {
    ObAnim* anim = NewAnim();
    ASSERT_EQ(EvEventManager::ActivateObject(anim), 1000);
    PlayAnimWithNext(anim, GsButtonKeys::Play, GsButtonKeys::Still, 1.0f);
    EXPECT_EQ((*anim)[GsAppKeys::dkNextAnim].GetU32Const(), GsButtonKeys::Still);
    // The reference turns null if the object is deleted, so it is asked before the raw pointer is
    // used again.
    ObRef ref(anim);
    int frames = 0;
    // The chained behaviour drops the object's list once it has switched to the next animation, so
    // a null list marks the end of the wait.
    while (anim->behaviours != nullptr && frames < 40) {
        EXPECT_GE(Frame(), 0);
        ++frames;
    }
    ASSERT_NE(ref.Get(), nullptr);
    EXPECT_EQ(anim->behaviours, nullptr);
    EXPECT_GE(frames, 3); // 50 ms at 16 ms a frame
    int32_t key = 0, loops = 0;
    ASSERT_EQ(anim->GetAnimKey(&key), 0);
    EXPECT_EQ(uint32_t(key), GsButtonKeys::Still);
    anim->GetAnimLoopCount(&loops);
    // A loop count of -1 means that "Still" repeats without end.
    EXPECT_EQ(loops, -1);
    EXPECT_GE(Frame(), 0); // the walk goes on without the list
    anim->Kill();
    EXPECT_GE(Frame(), 0);
}

TEST_F(GsBehaviourMotionTest, AClickedAnimationKillsItsObjectOrShowsStillWhenClickable) {
    for (const bool clickable : {false, true}) {
        SCOPED_TRACE(clickable);
        ObAnim* anim = NewAnim();
        if (clickable)
            (*anim)[dkClickable].SetU32(1);
        ASSERT_EQ(EvEventManager::ActivateObject(anim), 1000);
        SetPickedObject(anim, 5.0f);
        EXPECT_TRUE(ClickAnimObject());
        int32_t id = -1;
        ASSERT_EQ(anim->GetTUVAnimID(&id), 0);
        EXPECT_EQ(id, 3); // "Play", on the flip-book's texture track
        ObRef ref(anim);
        int frames = 0;
        // The reference is tested first, because the object that is not clickable is deleted
        // inside this loop and its raw pointer is then invalid.
        while (ref.Get() != nullptr && anim->behaviours != nullptr && frames < 40) {
            EXPECT_GE(Frame(), 0);
            ++frames;
        }
        EXPECT_GE(frames, 3);
        EXPECT_GE(Frame(), 0); // the walk after the kill runs clean
        if (!clickable) {
            EXPECT_EQ(ref.Get(), nullptr);
            // The object has already been killed, so the checks and the Kill below apply to the
            // clickable one alone.
            continue;
        }
        ASSERT_NE(ref.Get(), nullptr);
        EXPECT_EQ(anim->behaviours, nullptr);
        int32_t key = 0;
        ASSERT_EQ(anim->GetAnimKey(&key), 0);
        EXPECT_EQ(uint32_t(key), GsButtonKeys::Still);
        ClearPickedObject();
        anim->Kill();
        EXPECT_GE(Frame(), 0);
    }
    // Nothing picked: nothing happens, and the callback still answers true.
    ClearPickedObject();
    EXPECT_TRUE(ClickAnimObject());
}

TEST_F(GsBehaviourMotionTest, AJumpPadTakesTheIdOfItsGroupsChildAtItsTarget) {
    ObGroup* group = new ObGroup();
    ObPosition* target = RsResourceManager::CreatePositionObject();
    ObAnim* pad = NewAnim();
    ASSERT_EQ(group->AddChild(target), 1000);
    ASSERT_EQ(group->AddChild(pad), 1000);
    // The target's index among the group's children, in their queue order.
    ObBase* children[2] = {};
    ASSERT_EQ(group->GetChildren(children, 2), 0);
    // The place is looked up rather than assumed, as the order of the children need not be the
    // order of adding.
    const uint32_t index = children[0] == target ? 0 : 1;
    (*pad)[UtDictKeyConst("dkJumpPadTarget")].SetU32(index);
    JumpPadInit(pad, 0);
    // The key changes its meaning here: before JumpPadInit it holds an index among the group's
    // children, afterwards the target's object id.
    EXPECT_EQ(int32_t((*pad)[UtDictKeyConst("dkJumpPadTarget")].GetU32Const()), target->GetID());
    EXPECT_TRUE(pad->flags & OB_FLAG_COLLIDE_OBJECTS);
    // An index past the children leaves the key as it is.
    ObAnim* lost = NewAnim();
    ASSERT_EQ(group->AddChild(lost), 1000);
    (*lost)[UtDictKeyConst("dkJumpPadTarget")].SetU32(7);
    JumpPadInit(lost, 0);
    EXPECT_EQ((*lost)[UtDictKeyConst("dkJumpPadTarget")].GetU32Const(), 7u);
    group->Kill();
}

TEST_F(GsBehaviourMotionTest, ASpringBoardSettlesOnceItsGoAnimationHasEnded) {
    // The record must be replaced before Kept(), which builds the board's model from it.
    record_ = FlipbookModelRecord({"SpringBoardGo", "SpringBoardStill"});
    ObAnim* board = Kept();
    const ObjectBehaviour list[] = {SpringBoardProc, nullptr};
    board->SetBehaviourList(list);
    PlayAnimByName(board, UtDictKeyConst("SpringBoardGo"), 0.0f, 0, 0, 1.0f);
    EXPECT_EQ(SpringBoardProc(board, 0), OB_RESULT_GO_ON);
    EXPECT_NE(board->behaviours, nullptr); // still bouncing
    for (int i = 0; i < 10 && board->GetAnimState() != OB_ANIM_FINISHED; ++i) {
        Step(16);
        // The board is outside the scene's walk, so its animation would not reach its end without
        // this call.
        board->UpdateTracks();
    }
    ASSERT_EQ(board->GetAnimState(), OB_ANIM_FINISHED);
    EXPECT_EQ(SpringBoardProc(board, 0), OB_RESULT_GO_ON);
    // Once settled the board gives up its behaviour list and shows "SpringBoardStill".
    EXPECT_EQ(board->behaviours, nullptr);
    int32_t key = 0;
    ASSERT_EQ(board->GetAnimKey(&key), 0);
    EXPECT_EQ(uint32_t(key), UtDictKeyConst("SpringBoardStill"));
}
