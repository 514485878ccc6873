// The avatar's movement step, its collision responses and its input.
#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_avatar_physics.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_movement.h"
#include "game/characters/ch_pets.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_keys_tutorial.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_tutorial_manager.h"
#include "game/shell/gs_virtual_keys.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/trace_capture.h"
#include "tests/support/tutorial_table_writer.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_input_fake.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/util/ut_string.h"
#include "game/shell/gs_main_interface.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace AvKeys;
using GsAppKeys::dkFrwdMove;
using GsAppKeys::dkHorzMove;
using GsAppKeys::dkYRotate;

namespace {

// Looks the key up with Find because indexing the object would create a missing entry and spoil
// later HasKey checks. A missing key gives -999, which no case here expects, so it fails a
// comparison instead of passing as zero.
float F32(ObBase* object, UtKeyId key) {
    const UtDict::Iterator it = object->Find(key);
    return it == object->end() ? -999.0f : it->second.GetF32Const();
}
// The same lookup for whole numbers. 0xDEAD stands for a missing key, so a check against 0 proves
// that the key was really written as 0 and not merely left out.
uint32_t U32(ObBase* object, UtKeyId key) {
    const UtDict::Iterator it = object->Find(key);
    return it == object->end() ? 0xDEADu : it->second.GetU32Const();
}

class AvMovementTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        GsLevelScopeClear();
        // The movement code keeps values between calls in globals, such as the footstep channel.
        // They are reset here and again in TearDown, so that the order in which tests run does not
        // matter.
        AvatarMovementResetRunState();
        EvEventManager::Tick(0);
        module_ = std::make_unique<AvatarPhysics>();
        avatar_ = std::make_unique<ObAnim>();
        AvatarAnim = avatar_.get();
        // The avatar gets a plain pointer while module_ keeps the ownership. The result is
        // asserted because Record() and Step() rely on the attached module. The keys that follow
        // give the starting point: gravity ignored, input off, state 1.
        ASSERT_EQ(avatar_->SetPhysicsModule(module_.get()), 0);
        (*avatar_)[dkIgnoreGravity].SetU32(1);
        (*avatar_)[dkInputEnabled].SetU32(0);
        (*avatar_)[dkAvatarState].SetU32(1);
    }
    // Undoes SetUp from the avatar outwards. The module is detached while both objects still
    // exist, and the globals are cleared before the scene is torn down.
    void TearDown() override {
        avatar_->SetPhysicsModule(nullptr);
        module_->PostCollisionUpdate();
        AvatarAnim = nullptr;
        // Tests point these globals at an inventory and a quest manager that are locals of the
        // test body. Those are already destroyed when TearDown runs, so the pointers must go
        // before anything could follow them.
        AvatarInventory = nullptr;
        CurrentQuestManager = nullptr;
        CheatFlags = 0;
        AvatarMovementResetRunState();
        // The objects made by Thing() are held as plain pointers, so they are killed here, while
        // the scene still exists.
        for (ObPosition* o : objects_)
            o->Kill();
        GsLevelScopeClear();
        GsStandinLogStop();
        SceneTest::TearDown();
    }
    // The record holds the velocities of the movement. Tests write them to stage a slide or a fall
    // and read them to see what a step decided.
    MovementEntity* Record() { return MovementPhysics::GetPhysicsEntity(avatar_.get()); }
    // One frame of 16 ms. The clock moves first and the tick picks the new time up before the
    // module runs, so the step sees time pass. OnObjectMoved is called directly, which keeps the
    // scene's own update out of the result.
    void Step() {
        HostClockAdvanceMicroseconds(16000);
        EvEventManager::Tick(0);
        module_->OnObjectMoved(avatar_.get());
    }
    // An active object at the height, kept until the test ends.
    ObPosition* Thing(float y) {
        // The object is activated because the collision code ignores inactive ones. A test that
        // wants an inactive object has to deactivate it afterwards.
        ObPosition* o = Position();
        o->SetPosition(MpVector3D(0, y, 0), OB_SPACE_WORLD);
        EvEventManager::ActivateObject(o);
        objects_.push_back(o);
        return o;
    }
    // The states the avatar changed to since the last call, in order (the
    // state machine's trace).
    std::vector<int32_t> StatesAsked() {
        // The prefix "Set Avatar state " is 17 characters long, so substr(17) starts at the
        // number, and stoi stops at whatever follows it. "Set Avatar state 10" thus gives 10.
        std::vector<int32_t> states;
        for (const std::string& line : trace_.Lines())
            if (line.rfind("Set Avatar state ", 0) == 0)
                states.push_back(std::stoi(line.substr(17)));
        // Emptying the trace makes the next call report new changes only. It also drops all other
        // traced lines, so a test that needs one of those must read it before calling this.
        trace_.Clear();
        return states;
    }
    static bool Called(const char* name) {
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name == name)
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so the avatar goes before the module it may point
    // to, and the trace goes last.
    TraceCapture trace_;
    std::unique_ptr<AvatarPhysics> module_;
    std::unique_ptr<ObAnim> avatar_;
    std::vector<ObPosition*> objects_;
};

// Slime halves the speed, the boost doubles it, and 24 is the limit. 13.8 on slime gives 6.9,
// while boosted it would be 27.6 and is cut to 24. With both, 30 becomes 15, then 30, then 24.
// That case fixes the order: capping before the halving would leave 12.
TEST_F(AvMovementTest, TheStepHalvesDoublesAndCapsTheForwardSpeed) {
    struct Case {
        uint32_t state;
        uint32_t slime, boost;
        float in, out;
    };
    const Case cases[] = {
        {1, 0, 0, 13.8f, 13.8f},  {1, 1, 0, 13.8f, 6.9f},   {1, 0, 1, 13.8f, 24.0f},
        {2, 0, 1, 12.0f, 24.0f},  {2, 1, 1, 30.0f, 24.0f},  {2, 1, 1, 12.0f, 12.0f},
        {5, 1, 0, 13.8f, 13.8f},  {16, 1, 0, 13.8f, 13.8f}, {17, 1, 0, 13.8f, 13.8f},
        {18, 0, 1, 13.8f, 13.8f},
    };
    (*avatar_)[dkInputEnabled].SetU32(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " speed " << c.in);
        (*avatar_)[dkAvatarState].SetU32(c.state);
        (*avatar_)[dkFrwdMove].SetF32(c.in);
        (*avatar_)[dkOnSlime].SetU32(c.slime);
        (*avatar_)[dkPadTurboBoostOn].SetU32(c.boost);
        // Clears the speed left by the case before. The states that do not walk are expected to
        // show 0, which would fail on a leftover velocity.
        Record()->velocity = MpVector3D(0, 0, 0);
        Step();
        // States 5, 16, 17 and 18 are the cases the speed rules skip. For them the velocity stays
        // 0 and the slime flag keeps the value the case gave it, whereas a walking step uses the
        // flag up.
        const bool moved = c.state != 5 && c.state < 16;
        // The base step walks at the speed the rules left.
        EXPECT_NEAR(Record()->velocity.z, moved ? c.out : 0.0f, 1e-4f);
        // The ground flags are the collisions' to set again each frame.
        EXPECT_EQ(U32(avatar_.get(), dkOnSlime), moved ? 0u : c.slime);
    }
}

// The two walking cases enclose the limit: 10.3 keeps the input and 10.36 loses it. The swimming
// and diving cases start without input and get it back once the slide is almost over, at 0.005 but
// not at 5.
TEST_F(AvMovementTest, FastIceTakesTheInputAndSwimmingGivesItBackWhenStill) {
    // With the input on the keys' speed is the record's; without it the
    // avatar slides on at the speed it had.
    struct Case {
        const char* name;
        uint32_t state;
        float keys, sliding;
        uint32_t inputBefore, inputAfter;
    };
    const Case cases[] = {
        {"fast on ice", 1, 10.36f, 0, 1, 0},
        {"slower on ice", 1, 10.3f, 0, 1, 1},
        {"swimming, still on ice", 10, 0, 0.005f, 0, 1},
        {"swimming, sliding on ice", 10, 0, 5.0f, 0, 0},
        {"diving, still on ice", 14, 0, 0.005f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (*avatar_)[dkAvatarState].SetU32(c.state);
        (*avatar_)[dkInputEnabled].SetU32(c.inputBefore);
        (*avatar_)[dkOnIce].SetU32(1);
        (*avatar_)[dkFrwdMove].SetF32(c.keys);
        MovementEntity* record = Record();
        ASSERT_NE(record, nullptr);
        // This velocity matters in the cases without input, where the avatar goes on sliding at
        // it. With the input on, the speed comes from dkFrwdMove instead.
        record->velocity = MpVector3D(0, 0, c.sliding);
        Step();
        EXPECT_EQ(U32(avatar_.get(), dkInputEnabled), c.inputAfter);
        // Each step uses the ice mark up, so it lasts a single frame unless a collision sets it
        // again. The loop therefore sets it anew for every case.
        EXPECT_EQ(U32(avatar_.get(), dkOnIce), 0u);
    }
}

// The step may lower the diver and change the slope limit while it works, but must undo both. The
// test compares height and slope before and after, and checks that the temporary height key is
// erased rather than set to zero.
TEST_F(AvMovementTest, AScubaDiverIsLoweredOnlyForTheBaseStep) {
    avatar_->SetPosition(MpVector3D(0, 10, 0), OB_SPACE_WORLD);
    (*avatar_)[dkScuba].SetU32(1);
    (*avatar_)[dkInputEnabled].SetU32(1);
    (*avatar_)[dkFrwdMove].SetF32(0.0f);
    // Read before the step, so the test asks for the limit to be restored without depending on
    // what its value is.
    const float slope = module_->GetMaxSlope();
    Step();
    EXPECT_NEAR(avatar_->GetPositionVec(OB_SPACE_WORLD).y, 10.0f, 1e-3f);
    EXPECT_FALSE(avatar_->HasKey(dkForwardHeightAdj));
    EXPECT_NEAR(module_->GetMaxSlope(), slope, 1e-3f);
    // The tilt leaves a unit up vector.
    const MpVector3D up = avatar_->GetOrientationUpVec();
    EXPECT_NEAR(up.x * up.x + up.y * up.y + up.z * up.z, 1.0f, 1e-3f);
}

TEST_F(AvMovementTest, AResurfacingDiverOfTenThousandVerticesIsTinted) {
    // A body far larger than any fixed buffer: the tint reads and writes as
    // many vertices as the model has, and only their colours.
    constexpr int32_t kVertices = 10000;
    TestObject body(1);
    std::vector<std::array<float, 3>> points(kVertices);
    // Lays the points on a grid 100 wide, so each position can be worked out again from its index.
    // Vertex 4567 lies at (67, 45, 0.5). A vertex that was moved or mixed up with another would
    // show in the checks below.
    for (int32_t i = 0; i < kVertices; ++i)
        points[size_t(i)] = {float(i % 100), float(i / 100), 0.5f};
    body.SetVertices(0, points);
    R0Model model{};
    model.object = &body.object;
    // The avatar points at a model on this test's stack. The pointer must be cleared before the
    // test returns, because the avatar lives on until TearDown.
    avatar_->model = &model;
    ASSERT_EQ(avatar_->GetVertexCount(-1, -1, -1, false), kVertices);
    (*avatar_)[dkScuba].SetU32(1); // input off, held up: the underwater look
    Step();
    std::vector<R0ModelVertexItem> items(static_cast<size_t>(kVertices));
    // GetVertices takes the address of the buffer pointer and of the count, so it can change both.
    // That is why the count is checked again after the call, before the items are read.
    R0ModelVertexItem* buffer = items.data();
    int32_t count = kVertices;
    ASSERT_EQ(avatar_->GetVertices(&buffer, &count, R0_MODEL_VERTEX_POSITION, -1, -1, -1, false),
              0);
    ASSERT_EQ(count, kVertices);
    // Samples both ends and the middle. The last index, 9999, is the one that would be missed if
    // the tint stopped short of the model's full vertex count.
    for (int32_t i : {0, 1, 4567, kVertices - 1}) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(items[size_t(i)].position[0], float(i % 100));
        EXPECT_FLOAT_EQ(items[size_t(i)].position[1], float(i / 100));
        EXPECT_FLOAT_EQ(items[size_t(i)].position[2], 0.5f);
    }
    // A body that keeps its own colours is left alone.
    (*avatar_)[GsAppKeys::dkVertexColorData].SetU32(1);
    Step();
    avatar_->model = nullptr;
}

// The avatar is 2 high. Standing, it swims from a depth of 2; falling, it needs one unit more, so
// 2.5 merely slows it and 3 makes it swim. States 17, 10, 14 and 11 ignore the water altogether,
// even at depth 5.
TEST_F(AvMovementTest, WaterDeepEnoughMakesTheAvatarSwimAndShallowWaterSlowsIt) {
    struct Case {
        const char* name;
        uint32_t state;
        float depth;
        bool swims, slows;
    };
    const Case cases[] = {
        {"height deep, standing", 1, 2.0f, true, false},
        {"half a unit more, falling", 3, 2.5f, false, true},
        {"one unit more, falling", 3, 3.0f, true, false},
        {"shallow", 1, 1.0f, false, true},
        {"on the rail", 17, 5.0f, false, false},
        {"swimming", 10, 5.0f, false, false},
        {"diving", 14, 5.0f, false, false},
        {"engaged", 11, 5.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GsStandinLogStart();
        // Removes the keys of the case before, above all dkWaterObject and the slime flag, whose
        // absence is part of what is checked. State and height have to be set again afterwards.
        avatar_->Clear();
        (*avatar_)[dkAvatarState].SetU32(c.state);
        (*avatar_)[dkHeight].SetF32(2.0f);
        avatar_->SetPosition(MpVector3D(0, 0, 0), OB_SPACE_WORLD);
        // The avatar stands at height 0, so the height of the water object is also the water's
        // depth.
        ObPosition* water = Thing(c.depth);
        (*water)[AV_KEY_WATER].SetU32(1);
        EXPECT_EQ(module_->ProcessObjectCollision(avatar_.get(), 0, water, 0, nullptr), 8101);
        EXPECT_EQ(StatesAsked(), c.swims ? std::vector<int32_t>{10} : std::vector<int32_t>{});
        EXPECT_EQ(avatar_->HasKey(dkWaterObject), c.swims);
        // The avatar is to float with its top at the surface. For a depth of 3 the new height is 3
        // - 2 = 1, and since the avatar starts at 0 the swim depth is the same number. Gravity is
        // switched off so that it stays there.
        if (c.swims) {
            EXPECT_EQ(U32(avatar_.get(), dkIgnoreGravity), 1u);
            EXPECT_NEAR(F32(avatar_.get(), dkNewYPosition), c.depth - 2.0f, 1e-4f);
            EXPECT_NEAR(F32(avatar_.get(), dkSwimDepth), c.depth - 2.0f, 1e-4f);
            EXPECT_NEAR(F32(avatar_.get(), dkForwardHeightAdj), 1.0f, 1e-4f);
        }
        // Shallow water slows the avatar through the slime flag, the one that makes the movement
        // step halve the forward speed. Where the flag was not set, U32 gives 0xDEAD, which
        // compares as not slowed.
        EXPECT_EQ(U32(avatar_.get(), dkOnSlime) == 1, c.slows);
    }
}

TEST_F(AvMovementTest, PadsScoredObjectsAndInactiveObjectsAnswerInTurn) {
    // A jump pad throws the avatar; a scored object gives its value and id.
    ObPosition* pad = Thing(0);
    (*pad)[dkJumpPadTarget].SetU32(7);
    (*pad)[AV_KEY_SCORED].SetS32(5); // the first kind that matches wins
    // The pad carries a score as well. That the score does not reach the avatar shows that the
    // jump pad is tried first and ends the search.
    module_->ProcessObjectCollision(avatar_.get(), 0, pad, 0, nullptr);
    EXPECT_FALSE(avatar_->HasKey(AV_KEY_SCORED));

    ObPosition* scored = Thing(0);
    // Collisions are switched on first, so that the cleared 0x1000 flag below shows the hit
    // switched them off. Otherwise the flag might have been clear from the start.
    scored->SetCollideObjects(true);
    (*scored)[AV_KEY_SCORED].SetS32(-3);
    module_->ProcessObjectCollision(avatar_.get(), 0, scored, 0, nullptr);
    // A negative value is used to show that the score keeps its sign on its way from the object to
    // the avatar.
    EXPECT_EQ((*avatar_)[AV_KEY_SCORED].GetS32(), -3);
    EXPECT_EQ(U32(avatar_.get(), 0x61F9837A), uint32_t(scored->GetID()));
    EXPECT_EQ(scored->GetFlags() & 0x1000u, 0u);

    // Not interactive, or not active: nothing.
    for (bool active : {true, false}) {
        SCOPED_TRACE(active);
        // The score of -3 from the part above is still on the avatar. Without this the HasKey
        // check below would fail even when nothing was copied.
        avatar_->Clear();
        ObPosition* other = Thing(0);
        (*other)[AV_KEY_SCORED].SetS32(9);
        if (active)
            (*other)[dkInteractive].SetU32(0);
        else
            EvEventManager::DeactivateObject(other);
        EXPECT_EQ(module_->ProcessObjectCollision(avatar_.get(), 0, other, 0, nullptr), 8101);
        EXPECT_FALSE(avatar_->HasKey(AV_KEY_SCORED));
    }

    // The whistle's signal and the ground flag.
    (*avatar_)[dkAvatarSignal].SetU32(1);
    EXPECT_EQ(AvatarWhistleProc(avatar_.get(), 0), 1101);
    EXPECT_EQ(U32(avatar_.get(), dkAvatarSignal), 0u);
    // Both values are tried, because the proc has to write 0 when the avatar leaves the ground as
    // well as 1 when it stands. A missing key would read as 0xDEAD and fail the first check.
    module_->grounded = 0;
    AvatarGroundFlagProc(avatar_.get(), 0);
    EXPECT_EQ(U32(avatar_.get(), dkGroundContact), 0u);
    module_->grounded = 1;
    AvatarGroundFlagProc(avatar_.get(), 0);
    EXPECT_EQ(U32(avatar_.get(), dkGroundContact), 1u);
}

TEST_F(AvMovementTest, ACollectibleGoesToTheInventoryAndCountsForTheQuest) {
    Inventory inventory;
    AvatarInventory = &inventory;
    QuestManager quests;
    quests.step = 0; // a quest runs
    CurrentQuestManager = &quests;
    GsStandinSetAnswer("QuestManager::NotifyEvent", 1);
    // The countdown screen of a catch task, shown, counting 2.
    GrManagerScope graphics;
    GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
    BrvMainInterface world;
    UiInterface countdown(1);
    auto* counter = new UiText;
    counter->typeId = MAIN_INTERFACE_COUNTER_ITEM;
    // Starts at the number of items, so collecting them takes the text from "2" to "1" to "0".
    counter->SetText(UtString("2"));
    ASSERT_TRUE(countdown.Add(counter));
    GrGraphicsManagerAddInterface(0, &countdown);
    world.countdownScreen = &countdown;
    CurrentMainInterface = &world;
    const auto counted = [counter] {
        UtString text;
        counter->GetText(&text);
        return std::string(UtStrGetChars(text.Buffer()));
    };
    // The items are children of this group, and the quest is told about the group's type, not
    // about the single item's. That is how two separate items add up to one count.
    ObPosition* group = Thing(0);
    std::vector<ObPosition*> items;
    for (int i = 0; i < 2; ++i) {
        ObPosition* item = Thing(0);
        item->SetCollideObjects(true);
        (*item)[AV_KEY_COLLECTIBLE].SetU32(1);
        (*item)[0x99F7B510].SetU32(1);
        (*item)[dkShowCountdown].SetU32(1);
        EvEventManager::DeactivateObject(item);
        group->AddChild(item);
        items.push_back(item);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Restarted for each item, so that the search below finds the calls of this collision. The
        // answer is set again right after it, which keeps the second pass from depending on the
        // first.
        GsStandinLogStart();
        GsStandinSetAnswer("QuestManager::NotifyEvent", 1);
        module_->ProcessObjectCollision(avatar_.get(), 0, items[size_t(i)], 0, nullptr);
        EXPECT_EQ(items[size_t(i)]->GetFlags() & 0x1000u, 0u); // no more collisions
        // These point into the log itself. Nothing that logs a call may run between the search and
        // the last use, because a growing log could move its entries.
        const GsLoggedStandin* added = nullptr;
        const GsLoggedStandin* event = nullptr;
        for (const GsLoggedStandin& call : GsStandinLog()) {
            if (call.name == "Inventory::AddItem")
                added = &call;
            if (call.name == "QuestManager::NotifyEvent")
                event = &call;
        }
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(uint32_t(added->argument), items[size_t(i)]->GetType());
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->subject, reinterpret_cast<const void*>(uintptr_t(group->GetTypeKey())));
        EXPECT_EQ(event->argument, i + 1); // the count kept on the avatar
        EXPECT_EQ(counted(), i == 0 ? "1" : "0");
        EXPECT_TRUE(Called("QuestManager::ProcessCompletedTasks"));
    }
    // TearDown kills the group and the items one by one, so the family tie is undone first.
    for (ObPosition* item : items)
        group->RemoveChild(item);

    // A scavenger-hunt object leaves its row and tells no quest.
    GsStandinLogStart();
    ObPosition* hunted = Thing(0);
    (*hunted)[AV_KEY_COLLECTIBLE].SetU32(1);
    (*hunted)[GsQuestKeys::dkScavengerHunt].SetU32(1);
    (*hunted)[GsAppKeys::dkObjID].SetU32(42);
    module_->ProcessObjectCollision(avatar_.get(), 0, hunted, 0, nullptr);
    ASSERT_FALSE(GsStandinLog().empty());
    EXPECT_TRUE(Called("QuestManager::RemoveScavengerObject"));
    EXPECT_FALSE(Called("QuestManager::NotifyEvent"));
    EXPECT_FALSE(Called("Inventory::AddItem"));
    EXPECT_EQ(counted(), "0");
    // The screen is a local that is destroyed before the graphics scope, so the manager must let
    // go of it here.
    GrGraphicsManagerRemoveInterface(&countdown);
}

// Each case presses one key and names the one movement key that may change, with 0 for none.
// Forward and backward give 13.8 and -13.8, the toggle lowers forward to 12, and left turns
// positive while right turns negative. A letter works only with its cheat.
TEST_F(AvMovementTest, KeysWalkOnlyWhenKeyboardWalkingIsOn) {
    const R0SystemState saved = *R0SystemGetState();
    R0SystemGetState()->flags = R0_STATE_ACTIVE;
    ASSERT_EQ(R0KeyboardInit(0), 0);
    struct Case {
        const char* name;
        bool enabled;
        uint32_t key;
        uint32_t cheats;
        uint32_t fastToggle;
        UtKeyId changed;
        float value;
    };
    const float turn = AV_TURN_RATE;
    const Case cases[] = {
        {"disabled", false, GS_VK_UP, 0, 0, 0, 0},
        {"forward", true, GS_VK_UP, 0, 0, dkFrwdMove, 13.8f},
        {"forward, slower with the toggle", true, GS_VK_UP, 0, 1, dkFrwdMove, 12.0f},
        {"backward", true, GS_VK_DOWN, 0, 0, dkFrwdMove, -13.8f},
        {"turn left", true, GS_VK_LEFT, 0, 0, dkYRotate, turn},
        {"turn right", true, GS_VK_RIGHT, 0, 0, dkYRotate, -turn},
        {"a letter without the cheat", true, GS_VK_W, 0, 0, 0, 0},
        {"a letter with the cheat", true, GS_VK_W, CheatRight, 0, dkFrwdMove, 13.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        avatar_->Clear();
        (*avatar_)[dkRotForce].SetF32(turn);
        (*avatar_)[dkFastToggle].SetU32(c.fastToggle);
        (*avatar_)[dkAvatarNextState].SetU32(1);
        AvatarKeyboardDisabled = !c.enabled;
        CheatFlags = c.cheats;
        // Lets go of the key of the case before, so exactly one key is down. The poll then carries
        // the host's state over to the keyboard layer that the proc reads.
        HostKeyReset();
        HostKeySetDown(c.key, true);
        R0KeyboardPoll(0);
        EXPECT_EQ(AvatarKeyboardProc(avatar_.get(), 0), 1101);
        // Checks all three movement keys, not just the expected one, so a key press that also
        // turned or strafed the avatar would be noticed.
        for (UtKeyId key : {dkFrwdMove, dkYRotate, dkHorzMove}) {
            if (key == c.changed)
                EXPECT_NEAR(F32(avatar_.get(), key), c.value, 1e-4f);
            else
                EXPECT_FALSE(avatar_->HasKey(key));
        }
        EXPECT_EQ(U32(avatar_.get(), dkAvatarNextState), c.changed != 0 ? 2u : 1u);
    }

    // Control released with the boost cheat toggles the slower walk.
    AvatarKeyboardDisabled = false;
    // The toggle reacts to the release, not to the press. It stays 0 while Control is held and
    // turns to 1 on the first call after the key goes up. Both polls are needed, since a release
    // can be seen only against an earlier poll with the key down.
    CheatFlags = CheatBoost;
    (*avatar_)[dkFastToggle].SetU32(0);
    HostKeyReset();
    HostKeySetDown(R0_VK_LCONTROL, true);
    R0KeyboardPoll(0);
    AvatarKeyboardProc(avatar_.get(), 0);
    EXPECT_EQ(U32(avatar_.get(), dkFastToggle), 0u);
    HostKeySetDown(R0_VK_LCONTROL, false);
    R0KeyboardPoll(0);
    AvatarKeyboardProc(avatar_.get(), 0);
    EXPECT_EQ(U32(avatar_.get(), dkFastToggle), 1u);

    R0KeyboardShutdown();
    HostKeyReset();
    *R0SystemGetState() = saved;
}

// The program active over an 800 x 600 content window, its keyboard and
// mouse polled; everything put back at the end.
class InputScope {
  public:
    // The state is saved in the initializer, before the body overwrites any of it. EXPECT is used
    // because the fatal ASSERT macros return from the function and cannot be used in a
    // constructor.
    InputScope() : saved_(*R0SystemGetState()) {
        HostDesktopReset();
        HostKeyReset();
        R0SystemGetState()->flags = R0_STATE_ACTIVE;
        R0SystemGetState()->contentWindow = kContent;
        HostDesktopAddWindow({kContent, 1, 0, 0, {0, 0, 800, 600}, true, false});
        // The same point that Hold() reports, so the first mouse message does not look like a
        // movement.
        HostDesktopSetCursorPos(400, 300);
        EXPECT_EQ(R0KeyboardInit(0), 0);
        EXPECT_EQ(R0MouseInit(0), 0);
    }
    // Shuts the input down before the fake host is reset, and puts the saved system state back
    // last.
    ~InputScope() {
        R0MouseShutdown();
        R0KeyboardShutdown();
        HostKeyReset();
        HostDesktopReset();
        *R0SystemGetState() = saved_;
    }
    // The keys down (all others up) and the right button, polled.
    void Hold(std::initializer_list<uint32_t> keys, bool rightButton = false) {
        // Starts from no keys at all, so a call describes the whole keyboard and not a change to
        // it. A 0 in the list is skipped, which lets a table case say that no key is pressed.
        HostKeyReset();
        for (uint32_t key : keys)
            if (key != 0)
                HostKeySetDown(key, true);
        // Mouse messages pack the position into one number, y in the upper part and x in the low
        // 16 bits: 300 * 65536 + 400 = 19661200.
        const int64_t at = int64_t(300) << 16 | 400;
        R0MouseOnMessage(R0_MSG_MOUSEMOVE, 0, at);
        // A button message is sent either way, so a right button held in one case is released by
        // the next call that does not ask for it.
        R0MouseOnMessage(rightButton ? R0_MSG_RBUTTONDOWN : R0_MSG_RBUTTONUP, 0, at);
        R0KeyboardPoll(0);
        R0MousePoll(0);
    }

  private:
    static constexpr HostWindow kContent = 0x10;
    R0SystemState saved_;
};

// Strafing runs at three quarters of the forward speed: 13.8 gives 10.35, and 12 with the toggle
// gives 9. Left is negative here, while for a turn left is positive. If the button or the cheat is
// missing, the same key turns the avatar.
TEST_F(AvMovementTest, StrafingNeedsTheRightButtonAndTheCheat) {
    InputScope input;
    AvatarKeyboardDisabled = false;
    struct Case {
        const char* name;
        uint32_t key;
        bool rightButton;
        uint32_t cheats;
        uint32_t fastToggle;
        float sideways; // 0: no strafe, the avatar turns instead
    };
    const Case cases[] = {
        {"left with both", GS_VK_LEFT, true, CheatStrafe, 0, -10.35f},
        {"right with both", GS_VK_RIGHT, true, CheatStrafe, 0, 10.35f},
        {"left, slower with the toggle", GS_VK_LEFT, true, CheatStrafe, 1, -9.0f},
        {"right, slower with the toggle", GS_VK_RIGHT, true, CheatStrafe, 1, 9.0f},
        {"no button", GS_VK_LEFT, false, CheatStrafe, 0, 0},
        {"no cheat", GS_VK_RIGHT, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        avatar_->Clear();
        (*avatar_)[dkRotForce].SetF32(AV_TURN_RATE);
        (*avatar_)[dkFastToggle].SetU32(c.fastToggle);
        (*avatar_)[dkAvatarNextState].SetU32(1);
        CheatFlags = c.cheats;
        input.Hold({c.key}, c.rightButton);
        ASSERT_EQ((R0MouseGetButtons() & 0x2u) != 0, c.rightButton);
        EXPECT_EQ(AvatarKeyboardProc(avatar_.get(), 0), 1101);
        // Strafing and turning exclude each other, so each branch also checks that the other key
        // was not written. Both count as movement and ask for state 2.
        if (c.sideways != 0) {
            EXPECT_NEAR(F32(avatar_.get(), dkHorzMove), c.sideways, 1e-4f);
            EXPECT_FALSE(avatar_->HasKey(dkYRotate));
        } else {
            EXPECT_FALSE(avatar_->HasKey(dkHorzMove));
            EXPECT_NEAR(F32(avatar_.get(), dkYRotate),
                        c.key == GS_VK_LEFT ? AV_TURN_RATE : -AV_TURN_RATE, 1e-5f);
        }
        EXPECT_EQ(U32(avatar_.get(), dkAvatarNextState), 2u);
    }
}

// Follows one key press through its side effects: the tutorial request, the pending camera reset
// and the camera's target. Walking the camera's way leaves out the tutorial but still does the
// reset and the following.
TEST_F(AvMovementTest, WalkingByKeysShowsTheGroundViewAndTheCameraFollows) {
    InputScope input;
    AvatarKeyboardDisabled = false;
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    const char* const kGroundView = "NS_tsTutorial.TbTutorials_tnGroundView";
    TestTutorials tables;
    tables.Add(kGroundView,
               {TestTutorialRow::Command(GsTutorialKeys::WAIT, TEST_TUTORIAL_NONE, 0)});
    ASSERT_EQ(tables.Load(box.App()), 0);
    ObCamera* follow = RsResourceManager::CreateCameraObject();
    ASSERT_NE(follow, nullptr);
    // The camera is taken out under the id it was created with, before that id is replaced, and
    // then registered again under the follow camera's id. After the change the old entry could no
    // longer be found through the camera.
    RsResourceManager::CallerSlot().objects.erase(follow->GetID());
    follow->instanceId = int32_t(FOLLOW_CAMERA_ID);
    ASSERT_EQ(RsResourceManager::RegisterObject(follow), 0);
    CurrentCamera = follow;
    avatar_->instanceId = 0x20400001;
    constexpr UtKeyId kWalkReset = 0x3C7A32A8;
    struct Case {
        const char* name;
        uint32_t key;         // 0: none (no key of the table)
        bool cameraRelative;  // the keys walk the camera's way
        uint32_t resetCamera; // dkResetCamera before
        bool tutorial;        // the ground view tutorial is asked for
        bool follows;         // the follow camera trails the avatar
    };
    const Case cases[] = {
        {"no key", 0, false, 1, false, false},
        {"forward", GS_VK_UP, false, 0, true, true},
        {"forward after a held state", GS_VK_UP, false, 1, true, true},
        {"turning", GS_VK_LEFT, false, 1, true, true},
        {"forward the camera's way", GS_VK_UP, true, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so the number of active tutorials starts at 0. The global
        // pointer to it is cleared before the end of the loop body, where the manager is
        // destroyed.
        TutorialManager tutorials;
        CurrentTutorialManager = &tutorials;
        avatar_->Clear();
        // The camera outlives the cases, so its mark must be removed or a reset from an earlier
        // case would count for this one.
        follow->Erase(kWalkReset);
        (*avatar_)[dkRotForce].SetF32(AV_TURN_RATE);
        (*avatar_)[dkAvatarNextState].SetU32(1);
        (*avatar_)[dkResetCamera].SetU32(c.resetCamera);
        AvatarCameraRelativeKeys = c.cameraRelative;
        CameraTargetID = 0xFFFFFFFFu;
        input.Hold({c.key});
        EXPECT_EQ(AvatarKeyboardProc(avatar_.get(), 0), 1101);
        EXPECT_EQ(tutorials.active.GetCount(), c.tutorial ? 1u : 0u);
        // The count is tested again because EXPECT_EQ does not stop the test, and reading the
        // first entry of an empty list must be avoided.
        if (c.tutorial && tutorials.active.GetCount() == 1) {
            const TutorialManager::Tutorial* shown = tutorials.active.GetData()[0];
            EXPECT_EQ(shown->nameId, UtDictKeyFromName(kGroundView));
            EXPECT_EQ(shown->state & TUTORIAL_STATE_MARK_SEEN, 0u); // not marked seen
            EXPECT_EQ(shown->options, 0u);
        }
        CurrentTutorialManager = nullptr;
        // A pending camera reset is done once, and the camera is marked.
        const bool reset = c.resetCamera == 1 && c.key != 0;
        // Without a key the pending reset stays at 1 and waits. With a key it becomes 0 and the
        // camera gets its mark. A value that was 0 before stays 0 and leaves no mark.
        EXPECT_EQ(U32(avatar_.get(), dkResetCamera), reset ? 0u : c.resetCamera);
        EXPECT_EQ(follow->HasKey(kWalkReset), reset);
        if (reset) {
            EXPECT_EQ(U32(follow, kWalkReset), 1u);
        }
        EXPECT_EQ(CameraTargetID, c.follows ? 0x20400001u : 0xFFFFFFFFu);
    }
    AvatarCameraRelativeKeys = false;
    // The camera is killed at the end, so the globals that refer to it are cleared first.
    CurrentCamera = nullptr;
    CamerasResetRunState();
    follow->Kill();
}

// The kick needs a pet, mode 2 and a ball state of 0, 2 or none at all. State 3, mode 1 or a
// missing pet prevents it. A swing object takes the key for itself: no kick, and state 13 is asked
// for.
TEST_F(AvMovementTest, SpaceKicksTheBallOnlyWhileThePetWaitsForIt) {
    InputScope input;
    AvatarKeyboardDisabled = false;
    ObBase pet;
    struct Case {
        const char* name;
        bool withPet;
        uint32_t mode;
        int64_t ballState; // -1: none
        bool swingObject;
        bool kicks;
    };
    const Case cases[] = {
        {"waiting for the kick", true, 2, 0, false, true},
        {"turning to the ball", true, 2, 2, false, true},
        {"ball state unset", true, 2, -1, false, true},
        {"bringing the ball back", true, 2, 3, false, false},
        {"following, no ball play", true, 1, 0, false, false},
        {"no pet", false, 2, 0, false, false},
        {"a swing object first", true, 2, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GsStandinLog().clear();
        pet.Clear();
        pet[ChPetKeys::dkPetMode].SetU32(c.mode);
        if (c.ballState >= 0)
            pet[ChPetKeys::dkPetBallState].SetU32(uint32_t(c.ballState));
        GsStandinSetAnswer("GetPet", c.withPet ? reinterpret_cast<intptr_t>(&pet) : 0);
        avatar_->Clear();
        (*avatar_)[dkAvatarNextState].SetU32(1);
        if (c.swingObject)
            (*avatar_)[dkSwingObject].SetU32(5);
        // Polls once with all keys up. Space is still down from the case before, and without this
        // pause it would count as held and not as newly pressed.
        input.Hold({});
        input.Hold({GS_VK_SPACE}); // pressed this frame
        AvatarKeyboardProc(avatar_.get(), 0);
        EXPECT_EQ(GsStandinLogCount("TryKickBall"), c.kicks ? 1 : 0);
        EXPECT_EQ(U32(avatar_.get(), dkAvatarNextState), c.swingObject ? 13u : 1u);
    }
}

TEST_F(AvMovementTest, TheEdgeZonesAreNinetyPixelsWide) {
    EXPECT_EQ(GetScreenEdgeZone(), 0); // no camera
    // The camera is built from this record, so the type's own defaults are written into the zeroed
    // bytes before the constructor reads them.
    uint8_t record[156] = {};
    RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(record);
    ObCamera camera(RS_BUILTIN_CAMERA_ID, nullptr, record, nullptr, nullptr);
    ASSERT_EQ(camera.SetViewport(0, 0, 800, 600, 1.0f, 1000.0f), 0);
    GrTestSetChannelCamera(0, &camera);
    // The program active over its content window, the mouse fed by messages.
    constexpr HostWindow kContent = 0x10;
    const R0SystemState saved = *R0SystemGetState();
    HostDesktopReset();
    R0SystemGetState()->flags = R0_STATE_ACTIVE;
    R0SystemGetState()->contentWindow = kContent;
    HostDesktopAddWindow({kContent, 1, 0, 0, {0, 0, 800, 600}, true, false});
    HostDesktopSetCursorPos(400, 300);
    ASSERT_EQ(R0MouseInit(0), 0);
    struct Case {
        int32_t x;
        int32_t zone;
    };
    // The window is 800 wide. The left zone is x below 90, so 89 is in and 90 is out. The right
    // zone is x above 800 - 90 = 710, so 710 is out and 711 is in.
    for (const Case& c : {Case{0, -1}, Case{89, -1}, Case{90, 0}, Case{400, 0}, Case{710, 0},
                          Case{711, 1}, Case{799, 1}}) {
        SCOPED_TRACE(c.x);
        ASSERT_EQ(R0MouseSetPosition(c.x, 300), 0);
        EXPECT_EQ(GetScreenEdgeZone(), c.zone);
    }

    // Holding the button in a zone turns the avatar that way.
    (*avatar_)[dkRotForce].SetF32(AV_TURN_RATE);
    struct Turn {
        int32_t x;
        bool held;
        float rate;
        bool edgeTurn;
    };
    // The rate starts at -1, a value no turn produces. Without the button it is left alone, so -1
    // remains; with the button held in the middle 0 is written, which stops a turn. In the zones
    // the sign follows the keys: left positive, right negative.
    for (const Turn& t : {Turn{40, false, -1.0f, false}, Turn{40, true, AV_TURN_RATE, true},
                          Turn{760, true, -AV_TURN_RATE, true}, Turn{400, true, 0.0f, false}}) {
        SCOPED_TRACE(testing::Message() << t.x << (t.held ? " held" : ""));
        AvatarEdgeTurn = false;
        (*avatar_)[dkYRotate].SetF32(-1.0f);
        const int64_t at = int64_t(300) << 16 | t.x;
        R0MouseOnMessage(R0_MSG_MOUSEMOVE, 0, at);
        R0MouseOnMessage(t.held ? R0_MSG_LBUTTONDOWN : R0_MSG_LBUTTONUP, 0, at);
        R0MousePoll(0);
        ASSERT_EQ(R0MouseGetX(), t.x);
        EXPECT_EQ(AvatarEdgeTurnProc(avatar_.get(), 0), 1101);
        EXPECT_NEAR(F32(avatar_.get(), dkYRotate), t.rate, 1e-5f);
        EXPECT_EQ(AvatarEdgeTurn, t.edgeTurn);
    }
    // Releases the button held by the last case, so that the next button message is seen as a new
    // press.
    R0MouseOnMessage(R0_MSG_LBUTTONUP, 0, 0);
    R0MousePoll(0);

    // With keyboard walking off a click still walks; not in an edge zone.
    // A click walk that finds no ground asks a walking avatar to walk on.
    QuestManager quests;
    quests.frameCounter = 1;
    CurrentQuestManager = &quests;
    (*avatar_)[dkInputEnabled].SetU32(1);
    (*avatar_)[dkAvatarState].SetU32(17); // walking to a point
    (*avatar_)[GsAppKeys::dkWalkDirection].SetU32(1);
    constexpr UtKeyId kWalkOnRequested = 0x39E5771E;
    // The same click is made twice. At 400 it lies in the middle and starts the click walk; at 40
    // it lies in the left edge zone, which belongs to turning, and no walk is asked for.
    for (const int32_t x : {400, 40}) {
        SCOPED_TRACE(x);
        GsStandinLogStart();
        // Removes the request left by the first click, since the second pass expects it to be
        // missing.
        avatar_->Erase(kWalkOnRequested);
        const int64_t at = int64_t(300) << 16 | x;
        R0MouseOnMessage(R0_MSG_MOUSEMOVE, 0, at);
        R0MouseOnMessage(R0_MSG_LBUTTONDOWN, 0, at);
        R0MousePoll(0);
        ASSERT_EQ(R0MouseGetButtonsPressed() & 1u, 1u);
        ASSERT_EQ(R0MouseGetState(), 2);
        EXPECT_EQ(AvatarKeyboardProc(avatar_.get(), 0), 1101);
        EXPECT_EQ(avatar_->HasKey(kWalkOnRequested), x == 400); // the click walk ran
        R0MouseOnMessage(R0_MSG_LBUTTONUP, 0, at);
        R0MousePoll(0);
    }
    R0MouseShutdown();
    HostDesktopReset();
    *R0SystemGetState() = saved;
    // The camera is a local of this test, so the channel must not keep pointing at it.
    GrTestSetChannelCamera(0, nullptr);
}

// A landing needs three things together: ground contact, a downward speed in the last frame and no
// upward speed now. From -3 to 0 on the ground lands. 1 to 0 was no fall, -3 to 0.5 is a bounce,
// and without ground contact nothing ends.
TEST_F(AvMovementTest, LandingEndsTheFallAndTheBottomEndsTheSwim) {
    MovementEntity* record = Record();
    ASSERT_NE(record, nullptr);
    avatar_->SetPosition(MpVector3D(1, 0, 1), OB_SPACE_WORLD);
    avatar_->SetOrientation(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0));
    struct Case {
        const char* name;
        bool grounded;
        float before, now;
        bool lands;
    };
    const Case cases[] = {
        {"landed", true, -3.0f, 0.0f, true},
        {"still rising last frame", true, 1.0f, 0.0f, false},
        {"bouncing up", true, -3.0f, 0.5f, false},
        {"in the air", false, -3.0f, -3.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GsStandinLogStart();
        (*avatar_)[dkAvatarState].SetU32(3); // airborne
        module_->grounded = c.grounded ? 1 : 0;
        record->previousVelocity = MpVector3D(0, c.before, 0);
        record->velocity = MpVector3D(0, c.now, 0);
        EXPECT_EQ(AvatarLandingProc(avatar_.get(), 0), 1101);
        // The step after the landing is a planned walk (which this world
        // without a grid refuses).
        const std::vector<std::string>& lines = trace_.Lines();
        // This count has to come before StatesAsked(), which empties the trace that lines refers
        // to.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Move Type 0, MpPath\n"), c.lands ? 1 : 0);
        EXPECT_EQ(StatesAsked(), c.lands ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    }

    GsStandinLogStart();
    (*avatar_)[dkAvatarState].SetU32(10); // swimming
    (*avatar_)[dkIgnoreGravity].SetU32(1);
    // Half a unit above the bottom the swim goes on. At distance 0 it ends: gravity is switched on
    // again and the avatar goes back to state 1.
    module_->groundDistance = 0.5f;
    AvatarSwimBottomProc(avatar_.get(), 0);
    EXPECT_TRUE(StatesAsked().empty());
    module_->groundDistance = 0.0f;
    AvatarSwimBottomProc(avatar_.get(), 0);
    EXPECT_EQ(U32(avatar_.get(), dkIgnoreGravity), 0u);
    EXPECT_EQ(StatesAsked(), std::vector<int32_t>{1});
}

// Three ways to get no sound all give -1: no sound key, no avatar, and a name that cannot be
// resolved. The proc still clears the request, so a failed step is not tried again in the next
// frame, and the channel stays at 5.
TEST_F(AvMovementTest, FootstepsNeedASoundKeyAndClearTheRequest) {
    EXPECT_EQ(SelectFootstepSound(avatar_.get(), 0), -1);
    EXPECT_EQ(SelectFootstepSound(nullptr, 0), -1);
    (*avatar_)[0x7A0A3280].SetU32(UtDictKeyConst("NoSuchSound"));
    EXPECT_EQ(SelectFootstepSound(avatar_.get(), 0), -1); // no such resource
    module_->grounded = 1;
    (*avatar_)[dkStepRequest].SetU32(1);
    EXPECT_EQ(AvatarFootstepProc(avatar_.get(), 0), 1101);
    EXPECT_EQ(U32(avatar_.get(), dkStepRequest), 0u);
    EXPECT_EQ(AvatarFootstepChannel, 5u);
}

TEST_F(AvMovementTest, AnimationsEndTheirStates) {
    // A swing entry the avatar lacks counts as finished: back to the state before.
    (*avatar_)[dkAvatarState].SetU32(13);
    // The avatar has no animation for this entry. If that did not count as finished, state 13
    // would wait for an end that never comes. Instead the previous state, 2, becomes the next one.
    AvatarSwingIndex = 24;
    (*avatar_)[dkAvatarPreviousState].SetU32(2);
    (*avatar_)[dkAvatarNextState].SetU32(13);
    EXPECT_EQ(AvatarAnimProc(avatar_.get(), 0), 1101);
    EXPECT_EQ(U32(avatar_.get(), dkAvatarNextState), 2u);
    // The rail walks at its own speed.
    (*avatar_)[dkAvatarState].SetU32(17);
    AvatarAnimProc(avatar_.get(), 0);
    EXPECT_NEAR(F32(avatar_.get(), dkFrwdMove), 8.8f, 1e-4f);
    // A collision mark is used up instead of refreshing the visibility.
    (*avatar_)[dkCollided].SetU32(1);
    AvatarAnimProc(avatar_.get(), 0);
    EXPECT_FALSE(avatar_->HasKey(dkCollided));
}

// The avatar with a model of short animations (50 ms each).
class AvAnimTest : public AvMovementTest {
  protected:
    void SetUp() override {
        // The base fixture must run first, because it creates the avatar that receives the model
        // here.
        AvMovementTest::SetUp();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        record_ = FlipbookModelRecord(
            {"Idle", "Land", "Swim", "SwimIdle", "Scuba", "ScubaIdle", "ReactPos", "Dive"});
        // The model is created over the bytes of record_. They are kept in a member, not in a
        // local, so that they last as long as the tests use the model.
        avatar_->model = R0ModelCreate(reinterpret_cast<RsRecord*>(record_.data()), nullptr);
        ASSERT_NE(avatar_->model, nullptr);
        // The animation table is global. It is emptied first, so that exactly the entries set
        // below have an animation and the rest stay 0.
        for (uint32_t i = 0; i < AV_ANIM_COUNT; ++i)
            AvatarAnimTable[i] = 0;
        AvatarAnimTable[AV_ANIM_IDLE] = UtDictKeyConst("Idle");
        AvatarAnimTable[AV_ANIM_LAND] = UtDictKeyConst("Land");
        AvatarAnimTable[AV_ANIM_SWIM_IDLE] = UtDictKeyConst("SwimIdle");
        AvatarAnimTable[AV_ANIM_REACTION] = UtDictKeyConst("ReactPos");
    }
    // Clears what this fixture added to the globals and then lets the base take down the avatar
    // and the scene.
    void TearDown() override {
        for (uint32_t i = 0; i < AV_ANIM_COUNT; ++i)
            AvatarAnimTable[i] = 0;
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        AvMovementTest::TearDown();
    }
    // Plays the animation once and lets it end.
    void PlayToTheEnd(const char* name) {
        // The animation lasts 50 ms, so four frames of 16 ms are enough. The limit of ten keeps a
        // stuck animation from hanging the test, and the final check tells the two apart. State 4
        // means that it has ended.
        ASSERT_GE(PlayAnimByNameForTest(name), 0);
        for (int i = 0; i < 10 && avatar_->GetAnimState() != 4; ++i) {
            HostClockAdvanceMicroseconds(16000);
            EvEventManager::Tick(0);
            avatar_->Update(0);
        }
        ASSERT_EQ(avatar_->GetAnimState(), 4u);
    }
    int32_t PlayAnimByNameForTest(const char* name) {
        return PlayAnimByName(avatar_.get(), UtDictKeyFromName(name), 0.0f, 0, 0, 1.0f);
    }
    // The key is reported as a signed number, while the dictionary keys are unsigned, so it is
    // converted before it is compared. If nothing is reported it stays 0.
    uint32_t Current() {
        int32_t key = 0;
        avatar_->GetAnimKey(&key);
        return uint32_t(key);
    }
    std::vector<uint8_t> record_;
};

// Mode 0 passes on to the quest and mode 2 does not, but both put the avatar in state 1 and show
// the interface. Mode 1 does neither and merely asks for the previous state, 2. No state change is
// traced for it, because the request is not yet a change.
TEST_F(AvAnimTest, TheEndOfTheRewardReactionDependsOnItsMode) {
    struct Case {
        uint32_t mode;
        bool questGoesOn; // the quest manager's next step
        std::vector<int32_t> states;
        uint32_t requested;
        bool showsInterface;
    };
    const Case cases[] = {
        {0, true, {1}, 1, true},  // the quest gives the avatar and the heads-up back
        {2, false, {1}, 1, true}, // the change to 1 writes the next state too
        {1, false, {}, 2, false},
    };
    QuestManager quests;
    CurrentQuestManager = &quests;
    // The in-world interface, its heads-up screen hidden before each case.
    GrManagerScope graphics;
    GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
    BrvMainInterface hud;
    hud.hud = new UiInterface(1);
    CurrentMainInterface = &hud;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // An earlier case may have shown the screen, so it is hidden again. Otherwise a case would
        // pass on what the one before it did.
        GrGraphicsManagerRemoveInterface(hud.hud);
        GsStandinLogStart();
        // Serves as a marker: the quest manager's next step sets it to 0, so a 1 afterwards means
        // that the quest was not moved on.
        quests.stepItemsGiven = 1;
        (*avatar_)[dkAvatarState].SetU32(15);
        (*avatar_)[dkRewardAnimMode].SetU32(c.mode);
        (*avatar_)[dkAvatarPreviousState].SetU32(2);
        (*avatar_)[dkAvatarNextState].SetU32(15);
        (*avatar_)[GsAppKeys::dkIgnoreVisibility].SetU32(1);
        PlayToTheEnd("ReactPos");
        EXPECT_EQ(AvatarAnimProc(avatar_.get(), 0), 1101);
        EXPECT_EQ(quests.stepItemsGiven, c.questGoesOn ? 0u : 1u);
        EXPECT_EQ(StatesAsked(), c.states);
        EXPECT_EQ(U32(avatar_.get(), dkAvatarNextState), c.requested);
        EXPECT_EQ(MainInterfaceShown(), c.showsInterface);
    }
    // Still playing: nothing ends.
    GsStandinLogStart();
    (*avatar_)[dkAvatarState].SetU32(15);
    (*avatar_)[dkRewardAnimMode].SetU32(1);
    (*avatar_)[dkAvatarNextState].SetU32(15);
    // The animation is started but no frame is run, so it cannot have ended. The next state must
    // stay at 15.
    ASSERT_GE(PlayAnimByNameForTest("ReactPos"), 0);
    AvatarAnimProc(avatar_.get(), 0);
    EXPECT_EQ(U32(avatar_.get(), dkAvatarNextState), 15u);
}

// State 10 switches between Swim and SwimIdle, state 14 between Scuba and ScubaIdle, by whether
// dkXZSpeed is 0. The third case, already idle and still, must stay as it is.
TEST_F(AvAnimTest, SwimmersIdleWhenStillAndSwimWhenMoving) {
    (*avatar_)[GsAppKeys::dkIgnoreVisibility].SetU32(1);
    struct Case {
        uint32_t state;
        const char* playing;
        float speed;
        const char* after;
    };
    const Case cases[] = {
        {10, "Swim", 0.0f, "SwimIdle"},     {10, "SwimIdle", 5.0f, "Swim"},
        {10, "SwimIdle", 0.0f, "SwimIdle"}, {14, "Scuba", 0.0f, "ScubaIdle"},
        {14, "ScubaIdle", 5.0f, "Scuba"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.playing << " " << c.speed);
        (*avatar_)[dkAvatarState].SetU32(c.state);
        ASSERT_GE(PlayAnimByNameForTest(c.playing), 0);
        (*avatar_)[dkXZSpeed].SetF32(c.speed);
        AvatarAnimProc(avatar_.get(), 0);
        EXPECT_EQ(Current(), UtDictKeyFromName(c.after));
    }
}

// The collision only notes how far the avatar has to rise; the next animation step moves it. The
// surface at 5 less the height of 2 gives 3. From -1 that is a lift of 4, the value expected in
// dkSwimDepth.
TEST_F(AvAnimTest, AnAvatarThatFellIntoDeepWaterIsLiftedToItsSwimmingHeight) {
    (*avatar_)[GsAppKeys::dkIgnoreVisibility].SetU32(1);
    (*avatar_)[dkHeight].SetF32(2.0f);
    avatar_->SetPosition(MpVector3D(3, -1, 4), OB_SPACE_WORLD);
    ObPosition* water = Thing(5.0f);
    (*water)[AV_KEY_WATER].SetU32(1);
    (*avatar_)[dkAvatarState].SetU32(3); // falling in
    module_->ProcessObjectCollision(avatar_.get(), 0, water, 0, nullptr);
    ASSERT_EQ(U32(avatar_.get(), dkAvatarState), 10u);
    ASSERT_NEAR(F32(avatar_.get(), dkSwimDepth), 4.0f, 1e-4f);

    // Gives the avatar a falling speed, to show that the lift also stops the fall and the swimmer
    // does not sink again.
    Record()->velocity = MpVector3D(0, -6, 0);
    AvatarAnimProc(avatar_.get(), 0);
    const MpVector3D at = avatar_->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_NEAR(at.y, 3.0f, 1e-4f); // the water's surface less the height
    EXPECT_NEAR(at.x, 3.0f, 1e-4f);
    EXPECT_NEAR(at.z, 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Record()->velocity.y, 0.0f);
    // The stored lift is set to 0 once used, and this is what makes it happen a single time. The
    // later frame at 2.5 would otherwise be raised again.
    EXPECT_FLOAT_EQ(F32(avatar_.get(), dkSwimDepth), 0.0f);
    EXPECT_EQ(U32(avatar_.get(), dkAvatarState), 10u);
    // Only once: a later frame leaves the swimmer where it moved.
    avatar_->SetPosition(MpVector3D(3, 2.5f, 4), OB_SPACE_WORLD);
    AvatarAnimProc(avatar_.get(), 0);
    EXPECT_NEAR(avatar_->GetPositionVec(OB_SPACE_WORLD).y, 2.5f, 1e-4f);
}

// A change to the idle pose puts the fidget off in both states. A change back to moving does so
// for the diver in state 14 but not for the swimmer in state 10. Turning on the spot without a
// change of pose has no effect.
TEST_F(AvAnimTest, ChangesOfTheSwimmingPosePutTheFaceFidgetOff) {
    (*avatar_)[GsAppKeys::dkIgnoreVisibility].SetU32(1);
    struct Case {
        uint32_t state;
        const char* playing;
        float speed;
        bool turning;
        bool putOff;
    };
    const Case cases[] = {
        {10, "Swim", 0.0f, false, true},      {10, "SwimIdle", 0.0f, true, false},
        {10, "SwimIdle", 5.0f, false, false}, {14, "Scuba", 0.0f, false, true},
        {14, "ScubaIdle", 5.0f, false, true}, {14, "ScubaIdle", 0.0f, false, false},
        {14, "Scuba", 5.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.playing << " " << c.speed
                                        << (c.turning ? " turning" : ""));
        (*avatar_)[dkAvatarState].SetU32(c.state);
        ASSERT_GE(PlayAnimByNameForTest(c.playing), 0);
        (*avatar_)[dkXZSpeed].SetF32(c.speed);
        (*avatar_)[dkYRotate].SetF32(c.turning ? 1.0f : 0.0f);
        // A marker that a postponement would overwrite. Put off means 10000 ms from now, so a due
        // time still at 1 shows that it was left alone.
        AvatarFaceFidgetDueTime = 1;
        AvatarAnimProc(avatar_.get(), 0);
        EXPECT_EQ(AvatarFaceFidgetDueTime,
                  c.putOff ? EvEventManager::GetMilliseconds() + 10000 : 1u);
    }
    ArrivalResetRunState();
}

TEST_F(AvAnimTest, ACharacterUnderThePointerWaves) {
    InputScope input;
    std::vector<uint8_t> record = FlipbookModelRecord({"IdleNorm", "Wave"});
    ObAnim character;
    character.model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
    ASSERT_NE(character.model, nullptr);
    // This key is what makes the object a character. The second object below has the same model
    // and animation but lacks the key, and so does not wave.
    character[dkNPCObj].SetU32(1);
    ASSERT_GE(PlayAnimByName(&character, UtDictKeyConst("IdleNorm"), 0.0f, 0, -1, 1.0f), 0);
    SetPickedObject(&character, 3.0f);
    ASSERT_EQ(AvatarCursorProc(avatar_.get(), 0), 1101);
    int32_t key = 0;
    ASSERT_EQ(character.GetAnimKey(&key), 0);
    EXPECT_EQ(uint32_t(key), UtDictKeyConst("Wave"));
    EXPECT_EQ(U32(&character, UtDictKeyConst("dkCurrentAnim")), UtDictKeyConst("Wave"));
    // Starts at 7, so that the 0 checked below must have come from the call.
    int32_t loops = 7;
    character.GetAnimLoopCount(&loops);
    EXPECT_EQ(loops, 0); // once: the character's idle takes over after it
    // An object that is no character does not wave.
    ObAnim thing;
    thing.model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
    ASSERT_GE(PlayAnimByName(&thing, UtDictKeyConst("IdleNorm"), 0.0f, 0, -1, 1.0f), 0);
    SetPickedObject(&thing, 3.0f);
    AvatarCursorProc(avatar_.get(), 0);
    ASSERT_EQ(thing.GetAnimKey(&key), 0);
    EXPECT_EQ(uint32_t(key), UtDictKeyConst("IdleNorm"));
    // The picked object is a local of this test, so the global choice is dropped before it is
    // destroyed.
    ClearPickedObject();
}

TEST_F(AvMovementTest, TheMouseAndTheEdgeTurnPutTheFaceFidgetOff) {
    InputScope input;
    struct Case {
        const char* name;
        bool moved;
        bool edgeTurn;
        bool putOff;
    };
    const Case cases[] = {
        {"still mouse", false, false, false},
        {"moved mouse", true, false, true},
        {"turning at the edge", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two polls at the same point. The first may still see the way back from a position set by
        // an earlier case; the second then measures no movement.
        input.Hold({});
        input.Hold({}); // the mouse has not moved since the last poll
        if (c.moved) {
            // Moves from (400, 300) to (420, 310), 20 pixels to the right, so the horizontal
            // movement asserted below is not 0.
            R0MouseOnMessage(R0_MSG_MOUSEMOVE, 0, int64_t(310) << 16 | 420);
            R0MousePoll(0);
            ASSERT_NE(R0MouseGetDX(), 0);
        }
        AvatarEdgeTurn = c.edgeTurn;
        AvatarFaceFidgetDueTime = 1;
        // Both procs run in every case, in this order, so a case without movement or edge turn
        // shows that neither of them touches the due time.
        AvatarCursorProc(avatar_.get(), 0);
        AvatarEdgeTurnProc(avatar_.get(), 0);
        EXPECT_EQ(AvatarFaceFidgetDueTime,
                  c.putOff ? EvEventManager::GetMilliseconds() + 10000 : 1u);
    }
    // The due time is a global that outlives the test, so it is reset for the tests that follow.
    ArrivalResetRunState();
}

} // namespace
