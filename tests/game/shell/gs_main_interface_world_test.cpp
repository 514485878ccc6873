// The in-world interface's world procedure under a scripted mouse and
// avatar: which registered object is highlighted, picked and fired, and the
// rollover sounds.
#include "game/shell/gs_main_interface.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/sn_sound.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_movement.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_keys_tutorial.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_tutorial_manager.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/test_sounds.h"
#include "tests/support/tutorial_table_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The dictionary keys this test sets or reads on the balls and the avatar. Each is built at
// compile time from its name, so a misspelt name still compiles and simply addresses another
// entry.
constexpr UtKeyId dkAvatarState = UtDictKeyConst("dkAvatarState");
constexpr UtKeyId dkInteractive = UtDictKeyConst("dkInteractive");
constexpr UtKeyId dkClickable = UtDictKeyConst("dkClickable");
constexpr UtKeyId dkInputEnabled = UtDictKeyConst("dkInputEnabled");
constexpr UtKeyId dkRolloverID = UtDictKeyConst("dkRolloverID");
constexpr UtKeyId dkRolloverTime = UtDictKeyConst("dkRolloverTime");
constexpr UtKeyId dkMouseUpSoundID = UtDictKeyConst("dkMouseUpSoundID");

// The callbacks that ran, by name, in order.
std::vector<std::string>& Fired() {
    // Kept in a function because the click callbacks are plain functions with no access to the
    // fixture. It lives through the whole run of the program, so SetUp has to empty it or one test
    // would see another's clicks.
    static std::vector<std::string> fired;
    return fired;
}
// Returns true, which tells the world procedure that the click was used, so a running tutorial
// hears of it. FireFar returns false to cover the opposite answer.
bool FireNear() {
    Fired().push_back("near");
    return true;
}
bool FireFar() {
    Fired().push_back("far");
    return false;
}

// What a test puts under the mouse as a heads-up button.
UiItem* g_button = nullptr;

// The sounds asked for, by id.
std::vector<uint32_t>& SoundsAsked() {
    static std::vector<uint32_t> asked;
    return asked;
}
// Takes the place of the sound manager's createSound service. It notes the id and fails with -4
// without touching the output pointer, so a test can check which sounds were requested while none
// is really made.
int32_t NoSound(uint32_t soundId, SnSound**) {
    SoundsAsked().push_back(soundId);
    return -4;
}

class WorldProcTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        Fired().clear();
        SoundsAsked().clear();
        // The manager is handed the address of a fixture member, so TearDown must set the services
        // back to null before the fixture goes.
        services.createSound = NoSound;
        SnSoundManagerSetServices(&services);
        MainInterfaceResetRunState();
        ObjectHelpersResetRunState();
        CamerasResetRunState();
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        ASSERT_EQ(ClCollisionManager::Create(), 0);
        GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
        EvEventManager::Tick(0);

        // A camera 20 up and 20 back looking down at 45 degrees; the mouse
        // at the middle of its picture.
        uint8_t record[156] = {};
        RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(record);
        camera =
            std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, record, nullptr, nullptr);
        camera->SetPosition(MpVector3D(0, 20, -20), OB_SPACE_WORLD);
        // From (0, 20, -20) this direction drops as fast as it advances, so the ray through the
        // middle pixel reaches the world origin after about 28.3 units.
        camera->SetOrientation(MpVector3D(0, -0.70710678f, 0.70710678f), MpVector3D(0, 1, 0));
        ASSERT_EQ(camera->SetViewport(0, 0, 640, 480, 1.0f, 1000.0f), 0);
        CurrentCamera = camera.get();
        GrTestSetChannelCamera(0, camera.get()); // channel 0 keeps the mouse
        ASSERT_EQ(R0MouseInit(0), 0);
        ASSERT_EQ(R0MouseSetPosition(320, 240), 0);
        // Unprojecting the same pixel at depths 1 and 2 gives two points of the mouse ray. Their
        // normalized difference is the direction that OnRay measures along, so the balls lie
        // exactly under the mouse without any angle worked out by hand.
        ASSERT_EQ(camera->ScreenToWorld(320, 240, 1.0f, &nearPoint), 0);
        MpVector3D farther;
        camera->ScreenToWorld(320, 240, 2.0f, &farther);
        const MpVector3D along = farther - nearPoint;
        R0Vec3Normalize(&along, &direction);

        // The avatar starts in state 1 with its input enabled, a state in which clicks fire. It
        // stands 10 along the ray, so a ball at 20 is 10 away from it and a ball at 40 is 30 away.
        avatar = std::make_unique<ObAnim>();
        (*avatar)[dkAvatarState] = UtVariant(uint32_t(1));
        (*avatar)[dkInputEnabled] = UtVariant(uint32_t(1));
        avatar->SetPosition(OnRay(10.0f), OB_SPACE_WORLD);
        AvatarAnim = avatar.get();

        CreateMainInterface();
        ui = CurrentMainInterface;
        ASSERT_NE(ui, nullptr);
        // The heads-up screen must sit in a channel for the world to take clicks;
        // WhatKeepsTheWorldFromFiring removes it to show that.
        ui->hud = new UiInterface(4);
        GrGraphicsManagerAddInterface(0, ui->hud);
        CurrentTutorialManager = &tutorials;
    }
    void TearDown() override {
        // The interface and the engagement go first, while the avatar, the camera and the balls
        // they may refer to still exist.
        delete CurrentMainInterface;
        delete CurrentEngagementInterface;
        GsLevelScopeClear();
        CurrentTutorialManager = nullptr;
        AvatarAnim = nullptr;
        avatar.reset();
        // Tests set these globals and may leave them set, above all when an assertion ends a test
        // early, so they are put back here and not only in the tests.
        ButtonLastItem = nullptr;
        ButtonPressedItem = nullptr;
        AvatarEdgeTurn = false;
        CheatFlags = 0;
        // Looking each ball up by id makes this harmless for balls a test has already killed: they
        // are no longer found and are skipped.
        for (int32_t id : objects)
            if (ObBase* object = RsResourceManager::GetObject(id))
                object->Kill();
        // A killed object goes when a frame runs, so one is run before the camera and the managers
        // are torn down.
        Frame();
        objects.clear();
        CurrentCamera = nullptr;
        GrTestSetChannelCamera(0, nullptr);
        camera.reset();
        R0MouseShutdown();
        CamerasResetRunState();
        ObjectHelpersResetRunState();
        MainInterfaceResetRunState();
        ClCollisionManager::Shutdown();
        GrGraphicsManagerReset();
        SnSoundManagerSetServices(nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        // The prepared bounds live on heap 1 and the balls use them as collision models, so the
        // heap is reset only after the balls are gone.
        R0MemHeapReset(1);
    }

    // A prepared sphere bounds record on level heap 1.
    const void* Sphere(float radius) {
        BoundsShape shape;
        shape.radius = shape.secondRadius = radius;
        shape.kind = R0_BOUNDS_SPHERE;
        // The fixture keeps the bytes because the ball goes on using the record. When the outer
        // vector grows it moves the inner ones, and their buffers stay where they are, so pointers
        // returned earlier remain valid.
        records.push_back(BoundsRecordWriter(shape).Bytes());
        RsRecord* record = reinterpret_cast<RsRecord*>(records.back().data());
        // Preparing the record allocates from the current heap. Heap 1 is selected just for that
        // call and the caller's heap restored, so nothing else lands on the heap that TearDown
        // resets.
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        EXPECT_EQ(R0BoundsPrepareRecord(record), 0);
        R0MemSetCurrentHeap(saved);
        return record;
    }
    // The point of the mouse ray at the distance from its near end.
    MpVector3D OnRay(float distance) const { return nearPoint + direction * distance; }
    // A registered drawable ball on the mouse ray at the distance.
    ObDraw* Ball(float along) {
        // The raw pointer is not owned by the fixture: the ball ends through Kill, and only its id
        // is kept for TearDown. It needs its instance id before it is registered, since the
        // registry and the interface find it by id.
        ObDraw* ball = new ObDraw();
        ball->SetPosition(OnRay(along), OB_SPACE_WORLD);
        ball->SetCollisionModel(Sphere(1.0f));
        ball->instanceId = RsResourceManager::NewInstanceId();
        EXPECT_EQ(RsResourceManager::RegisterObject(ball), 0);
        EvEventManager::ActivateObject(ball);
        objects.push_back(ball->GetID());
        return ball;
    }
    // Straight-line distance in world space between the two positions, with the ball's radius of 1
    // left out. Tests use it to set a reach that is exactly met or just missed.
    float DistanceToAvatar(ObDraw* object) {
        const MpVector3D at = avatar->GetPositionVec(OB_SPACE_WORLD);
        const MpVector3D point = object->GetPositionVec(OB_SPACE_WORLD);
        return R0Vec3Distance(&at, &point);
    }
    // One frame of the procedure, the button released in it or not.
    int32_t Run(bool released) {
        // Flag 0x2 stands for a button released in this frame, which is what makes a click. The
        // position passed here stays the same even when a test moves the mouse with
        // R0MouseSetPosition.
        GrGraphicsManagerSetChannelMouse(0, 320, 240, released ? 0x2 : 0);
        return MainInterfaceWorldProc(nullptr, 0);
    }

    SnSoundManagerServices services = SnSoundManagerServices{};
    GrManagerScope graphics;
    std::unique_ptr<ObCamera> camera;
    std::unique_ptr<ObAnim> avatar;
    MpVector3D nearPoint, direction;
    std::vector<std::vector<uint8_t>> records;
    std::vector<int32_t> objects; // the balls' ids
    BrvMainInterface* ui = nullptr;
    TutorialManager tutorials;
    LocationSandbox box;

    // A tutorial that any click ends and that otherwise waits: it stays
    // active until the tutorial manager hears of a click.
    static constexpr const char* kClickTutorial = "NS_tsTutorial.TbTutWorld_tnAnyClick";
    void StartClickTutorial() {
        // A failed ASSERT here leaves only this helper; the calling test carries on without a
        // tutorial.
        ASSERT_TRUE(box.Ready());
        TestTutorials tables;
        // The single row is a wait, so the tutorial cannot run to its end by itself. If it is
        // found inactive later, a click must have ended it.
        tables.Add(kClickTutorial,
                   {TestTutorialRow::Command(GsTutorialKeys::WAIT, TEST_TUTORIAL_NONE, 0)});
        ASSERT_EQ(tables.Load(box.App()), 0);
        ASSERT_TRUE(
            tutorials.StartTutorialByName(kClickTutorial, false, TUTORIAL_OPTION_ANY_CLICK_ENDS));
    }
    bool TutorialToldOfAClick() const {
        return !tutorials.IsTutorialActive(UtDictKeyFromName(kClickTutorial));
    }
};

// Two balls on the mouse ray, the near one at 20 and the far one at 40
// along it; each registered or not, in reach or not, with dkClickable or
// not, in either order.
TEST_F(WorldProcTest, AClickGoesToTheFrontMostObject) {
    // A row describes one arrangement of the two balls. The near ball exists in each case even
    // when it is not registered, which shows that an unregistered object in front does not block
    // the one behind it.
    struct Case {
        const char* what;
        bool nearRegistered, nearInReach, nearClickable;
        bool farInReach, farClickable;
        bool farFirst; // the far one registered first
        std::vector<std::string> fired;
    };
    // The rules behind the rows: the nearest registered ball takes the click whatever the order of
    // registration. In reach, it fires if it lacks dkClickable; out of reach, it fires only with
    // dkClickable. If the front ball may not fire, the click is lost and does not pass to the ball
    // behind, as when the near one has a reach of 9 at distance 10 and the far one a reach of 30
    // at distance 30.
    const Case cases[] = {
        {"both in reach, near registered last", true, true, false, true, false, true, {"near"}},
        {"both in reach, near registered first", true, true, false, true, false, false, {"near"}},
        {"in reach behind an out-of-reach one", true, false, false, true, false, true, {}},
        {"in reach behind an out-of-reach one, other order",
         true,
         false,
         false,
         true,
         false,
         false,
         {}},
        {"far clickable alone", false, false, false, false, true, true, {"far"}},
        {"far clickable behind a registered one", true, false, false, false, true, true, {}},
        {"far clickable behind one in reach", true, true, false, false, true, false, {"near"}},
        {"clickable in reach never fires", false, false, false, true, true, true, {}},
        {"out of reach without dkClickable", false, false, false, false, false, true, {}},
    };
    for (const Case& c : cases) {
        Fired().clear();
        // A pick left over from the previous case would otherwise carry into this one.
        ClearPickedObject();
        ObDraw* nearBall = Ball(20.0f);
        ObDraw* farBall = Ball(40.0f);
        if (c.nearClickable)
            (*nearBall)[dkClickable] = UtVariant(uint32_t(1));
        if (c.farClickable)
            (*farBall)[dkClickable] = UtVariant(uint32_t(1));
        // A reach equal to the distance counts as in reach, and one unit less puts the ball out of
        // reach: for the near ball, 10 against 9.
        const auto add = [&](ObDraw* ball, bool inReach, ClickCallback callback) {
            const float distance = DistanceToAvatar(ball);
            EXPECT_EQ(
                ui->AddClickObject(ball->GetID(), callback, inReach ? distance : distance - 1), 1);
        };
        if (c.farFirst)
            add(farBall, c.farInReach, FireFar);
        if (c.nearRegistered)
            add(nearBall, c.nearInReach, FireNear);
        if (!c.farFirst)
            add(farBall, c.farInReach, FireFar);

        // A frame without a release may pick a ball but must not fire it; the second frame brings
        // the release.
        EXPECT_EQ(Run(false), OB_RESULT_GO_ON) << c.what;
        EXPECT_TRUE(Fired().empty()) << c.what;
        EXPECT_EQ(Run(true), OB_RESULT_GO_ON) << c.what;
        EXPECT_EQ(Fired(), c.fired) << c.what;

        ui->RemoveClickObject(nearBall->GetID());
        ui->RemoveClickObject(farBall->GetID());
        nearBall->Kill();
        farBall->Kill();
        // Lets the killed balls go before the next case places new ones at the same points.
        Frame();
    }
}

TEST_F(WorldProcTest, AnObjectExactlyAtItsReachIsInReach) {
    ObDraw* ball = Ball(20.0f);
    StartClickTutorial();
    ASSERT_EQ(ui->AddClickObject(ball->GetID(), FireNear, DistanceToAvatar(ball)), 1);
    // There is no earlier frame without a release here: one frame is enough to both pick the ball
    // and fire it.
    Run(true);
    EXPECT_EQ(Fired(), std::vector<std::string>{"near"});
    EXPECT_TRUE(MainInterfaceRegistryPick);
    EXPECT_EQ(GetPickedObject(), nullptr); // a fired click forgets the pick
    // The callback said the click was used: the tutorials hear of it.
    EXPECT_TRUE(TutorialToldOfAClick());

    // Just beyond: the avatar would have to walk.
    ui->RemoveClickObject(ball->GetID());
    // The largest float below the distance, so the reach falls short by the smallest possible
    // step. Together with the exact reach above, this pins the comparison as inclusive.
    const float reach = std::nextafter(DistanceToAvatar(ball), 0.0f);
    ASSERT_EQ(ui->AddClickObject(ball->GetID(), FireNear, reach), 1);
    Fired().clear();
    Run(true);
    EXPECT_TRUE(Fired().empty());
    EXPECT_FALSE(MainInterfaceRegistryPick);
}

TEST_F(WorldProcTest, WhatKeepsTheWorldFromFiring) {
    ObDraw* ball = Ball(20.0f);
    ASSERT_EQ(ui->AddClickObject(ball->GetID(), FireNear, 100.0f), 1);
    // Each case sets one obstacle, expects no click to fire, then undoes it and expects the click
    // again, so the silence is proven to come from that obstacle. The lambdas capture nothing
    // because they convert to plain function pointers, which is why the button is passed through
    // g_button.
    struct Case {
        const char* what;
        void (*set)(BrvMainInterface* ui, ObBase* ball, ObBase* avatar);
        void (*undo)(BrvMainInterface* ui, ObBase* ball, ObBase* avatar);
    };
    UiItem button(0);
    g_button = &button;
    // Several undo steps do not restore the old value, on purpose of coverage: the avatar goes to
    // state 17, which also allows clicks; the edge turn has no undo because the release itself
    // clears it; and dkInteractive stays 0 while CheatAllObjects overrides it. That flag then
    // stays on, so the case belongs at the end.
    const Case cases[] = {
        {"a heads-up button under the mouse",
         [](BrvMainInterface*, ObBase*, ObBase*) { ButtonLastItem = g_button; },
         [](BrvMainInterface*, ObBase*, ObBase*) { ButtonLastItem = nullptr; }},
        {"the map mode", [](BrvMainInterface* ui, ObBase*, ObBase*) { ui->mode = 1; },
         [](BrvMainInterface* ui, ObBase*, ObBase*) { ui->mode = 0; }},
        {"the heads-up screen in no channel",
         [](BrvMainInterface* ui, ObBase*, ObBase*) { GrGraphicsManagerRemoveInterface(ui->hud); },
         [](BrvMainInterface* ui, ObBase*, ObBase*) { GrGraphicsManagerAddInterface(0, ui->hud); }},
        {"an avatar that is busy",
         [](BrvMainInterface*, ObBase*, ObBase* avatar) {
             (*avatar)[dkAvatarState] = UtVariant(uint32_t(12));
         },
         [](BrvMainInterface*, ObBase*, ObBase* avatar) {
             (*avatar)[dkAvatarState] = UtVariant(uint32_t(17));
         }},
        {"the end of an edge turn",
         [](BrvMainInterface*, ObBase*, ObBase*) { AvatarEdgeTurn = true; },
         [](BrvMainInterface*, ObBase*, ObBase*) {}},
        {"dkInteractive 0",
         [](BrvMainInterface*, ObBase* ball, ObBase*) {
             (*ball)[dkInteractive] = UtVariant(uint32_t(0));
         },
         [](BrvMainInterface*, ObBase* ball, ObBase*) { CheatFlags = CheatAllObjects; }},
    };
    for (const Case& c : cases) {
        Fired().clear();
        c.set(ui, ball, avatar.get());
        Run(true);
        EXPECT_TRUE(Fired().empty()) << c.what;
        c.undo(ui, ball, avatar.get());
        ClearPickedObject();
        Run(false); // the next frame picks it again
        Run(true);
        EXPECT_EQ(Fired(), std::vector<std::string>{"near"}) << c.what;
    }
    EXPECT_FALSE(AvatarEdgeTurn); // the release ended the turn
    // The button is a local of this test, so the global must not keep its address.
    g_button = nullptr;
}

TEST_F(WorldProcTest, QuitInputAndDeadEntries) {
    // The quit request ends the program.
    ui->quitRequested = true;
    EXPECT_EQ(Run(false), OB_RESULT_STOP);
    ui->quitRequested = false;

    // No input: the heads-up screen goes, and comes back with the input.
    (*avatar)[dkInputEnabled] = UtVariant(uint32_t(0));
    Run(false);
    EXPECT_FALSE(MainInterfaceShown());
    EXPECT_TRUE(ui->hiddenForInput);
    (*avatar)[dkInputEnabled] = UtVariant(uint32_t(1));
    Run(false);
    EXPECT_TRUE(MainInterfaceShown());
    EXPECT_FALSE(ui->hiddenForInput);

    // An entry whose object died goes.
    ObDraw* ball = Ball(20.0f);
    ASSERT_EQ(ui->AddClickObject(ball->GetID(), FireNear, 100.0f), 1);
    // The id is read while the ball is alive, since the pointer may not be used after the frame
    // that follows Kill.
    const int32_t id = ball->GetID();
    ball->Kill();
    Frame();
    Run(true);
    EXPECT_FALSE(FindClickObject(id, nullptr, nullptr));
    EXPECT_TRUE(Fired().empty());

    // Off the 3D view nothing is walked, but the engagement is updated.
    GsStandinLog().clear();
    R0MouseShutdown();
    Run(true);
    EXPECT_EQ(GsStandinLogCount("EngagementInterface::Update"), 1);
}

TEST_F(WorldProcTest, TheRolloverSoundWaitsForTheMouseAndPlaysOnce) {
    constexpr uint32_t kRollover = 0x21A00123;
    ObDraw* ball = Ball(20.0f);
    (*ball)[dkRolloverID] = UtVariant(kRollover);
    ASSERT_EQ(ui->AddClickObject(ball->GetID(), FireNear, 100.0f), 1);
    // The mouse has not moved since it was recorded: no time is set.
    CameraLastMouseX = 320;
    CameraLastMouseY = 240;
    Run(false);
    EXPECT_FALSE(ball->HasKey(dkRolloverTime));
    // It moved: the sound is due 750 ms on.
    CameraLastMouseX = 300;
    Run(false);
    // Run does not advance the clock, only Frame does, so this is still the time at which the
    // rollover was set.
    const uint32_t start = EvEventManager::GetMilliseconds();
    EXPECT_EQ(GsKeyNumber(ball, dkRolloverTime, 0), int64_t(start + 750));
    // The loop includes the moment start + 750 itself: the sound must still be silent there and
    // plays only once the clock is past it.
    while (EvEventManager::GetMilliseconds() <= start + 750) {
        Run(false);
        EXPECT_TRUE(SoundsAsked().empty());
        Frame();
    }
    Run(false);
    EXPECT_EQ(SoundsAsked(), std::vector<uint32_t>{kRollover});
    // All bits set replaces the due time once the sound has been asked for, and so marks it as
    // played.
    EXPECT_EQ(uint32_t(GsKeyNumber(ball, dkRolloverTime, 0)), 0xFFFFFFFFu);
    for (int i = 0; i < 100; ++i) {
        Frame();
        Run(false);
    }
    EXPECT_EQ(SoundsAsked().size(), 1u); // never twice while the mouse stays
    // A mouse off the object stops the rollover: the time goes.
    ASSERT_EQ(R0MouseSetPosition(10, 10), 0);
    Run(false);
    EXPECT_FALSE(ball->HasKey(dkRolloverTime));
}

TEST_F(WorldProcTest, AFiredClickStopsTheObjectsShowAndTheWalk) {
    constexpr uint32_t kMouseUp = 0x21A00200;
    ObDraw* ball = Ball(20.0f);
    (*ball)[dkMouseUpSoundID] = UtVariant(kMouseUp);
    StartObjectFlashing(ball);
    ASSERT_TRUE(ball->HasKey(GsAppKeys::dkFlashTime));
    (*avatar)[GsInterfaceKeys::dkWalkDestProc].SetVoidPtr(reinterpret_cast<void*>(&FireFar));
    CreateVoiceOverDisplay();
    StartClickTutorial();
    ASSERT_EQ(ui->AddClickObject(ball->GetID(), FireFar, 100.0f), 1);
    Run(false);
    Run(true);
    EXPECT_EQ(Fired(), std::vector<std::string>{"far"});
    EXPECT_EQ(SoundsAsked(), std::vector<uint32_t>{kMouseUp});
    EXPECT_FALSE(ball->HasKey(GsAppKeys::dkFlashTime));
    EXPECT_FALSE(avatar->HasKey(GsInterfaceKeys::dkWalkDestProc));
    EXPECT_EQ(GsStandinLogCount("VoiceOverDisplay::StopVoice"), 1);
    // The callback did not use the click: the tutorials hear nothing.
    EXPECT_FALSE(TutorialToldOfAClick());
    // A mouse-up sound of -1 is none.
    (*ball)[dkMouseUpSoundID] = UtVariant(0xFFFFFFFFu);
    SoundsAsked().clear();
    Run(false);
    Run(true);
    EXPECT_EQ(Fired().size(), 2u);
    EXPECT_TRUE(SoundsAsked().empty());
}

TEST_F(WorldProcTest, StoppingARolloverStopsOnlyItsOwnSound) {
    constexpr uint32_t kRollover = 0x21A00123, kOther = 0x21A00124;
    // Here the sounds must really play, because the test asks the manager what is on the channel
    // instead of reading the requests noted by NoSound.
    TestSoundScope sounds;
    ASSERT_TRUE(sounds.Ready());
    sounds.AddSound(kRollover, 60000, 1);
    sounds.AddSound(kOther, 60000, 1);
    ObDraw* ball = Ball(20.0f);
    ASSERT_EQ(ui->AddClickObject(ball->GetID(), FireNear, 100.0f), 1);
    ASSERT_EQ(R0MouseSetPosition(10, 10), 0); // off the ball
    // Both rounds use channel 1. The ball claims each time that its rollover sound has played, but
    // in the first round the channel holds kOther, which must go on; in the second it holds
    // kRollover, which must stop. The time key goes in both.
    for (uint32_t playing : {kOther, kRollover}) {
        uint16_t channel = 1;
        ASSERT_EQ(SnSoundManager::PlaySound(playing, &channel, SN_SETTINGS_OF_SOUND,
                                            SN_PRIORITY_OF_SOUND, true, nullptr),
                  0);
        (*ball)[dkRolloverID] = UtVariant(kRollover);
        (*ball)[dkRolloverTime] = UtVariant(0xFFFFFFFFu);
        Run(false);
        EXPECT_FALSE(ball->HasKey(dkRolloverTime));
        EXPECT_EQ(SnSoundManager::IsPlaying(1) != 0, playing == kOther) << std::hex << playing;
    }
}

} // namespace
