/*
 * Runs the program's start-up, shut-down and frame hooks against fake host services. Each test
 * prepares an ini text, a clock, a video memory size or a mouse, calls the hook directly or
 * through WinMain, and reads the outcome back from the shell's globals and the fakes' logs. Nearly
 * all of that state is process-wide, so the fixture's scopes clean up around a test, and tests
 * that loop over cases reset by hand what one case would leave to the next. Within a test the
 * order matters: the sandbox, clock or resources have to be in place before Init_Engine runs,
 * because that call reads them.
 */
#include "game/shell/gs_game_hooks.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_device_texture.h"
#include "engine/host/host_child_fake.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_cursor_fake.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_input_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_video_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_date.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_linkage.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/render/pr_input.h"
#include "engine/render/pr_state.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_random.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_signin.h"
#include "learning/tr_tutrec.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/gs_start_up_scope.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

UtString Str(const char* text) {
    return UtString(text);
}

// The scopes are built in the order written and released in reverse, so the process state is the
// first taken and the last given back.
class GameHooksTest : public ::testing::Test {
  protected:
    ProcessStateScope process;
    GrManagerScope graphics;
    GsStartUpScope hooks;
};

std::string Text(const UtString& text) {
    return NativeText(text);
}

} // namespace

TEST_F(GameHooksTest, SettingsComeFromTheIniOrKeepTheirStartValues) {
    struct Case {
        const char* ini;
        uint32_t saveLocation;
        const char* images;
        const char* movies;
        const char* company;
        uint32_t particle;
    };
    // An expected field equal to the first row's means that the ini text leaves that setting
    // alone. In the second row, 1073741825 is simply 0x40000001 in decimal.
    const Case cases[] = {
        {"", 0x40000002, "Saved Images", "Movies", "Vantorel", 1},
        {"[Brvland]\nSaveLoc=1073741825\nSaveImageFolder=Pictures\nParticle=0\n"
         "[TUTREC]\nCompanyName=Acme\n",
         0x40000001, "Pictures", "Movies", "Acme", 0},
        // Another section's keys are not the game's.
        {"[Other]\nSaveLoc=7\nMovieHouseMovieFolder=Films\n", 0x40000002, "Saved Images", "Movies",
         "Vantorel", 1},
        {"[Brvland]\nMovieHouseMovieFolder=Films\nParticle=3\n", 0x40000002, "Saved Images",
         "Films", "Vantorel", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // The second case leaves "Pictures" and "Acme" in the globals while the third expects the
        // start values again, so the strings are put back before each start.
        GsResetGlobals();
        LocationSandbox box(c.ini);
        ASSERT_TRUE(box.Ready());
        Init_Engine(nullptr, nullptr);
        EXPECT_EQ(GsSaveLocation(), c.saveLocation);
        EXPECT_EQ(Text(GsSaveImageFolder), c.images);
        EXPECT_EQ(Text(GsMovieFolder), c.movies);
        EXPECT_EQ(Text(GsCompanyName), c.company);
        EXPECT_EQ(GsParticleSetting(), c.particle);
        EXPECT_FALSE(GsWeatherShown());
    }
}

TEST_F(GameHooksTest, WeatherIsChosenOnlyWithParticlesAndAboveFortyOfAHundred) {
    LocationSandbox off("[Brvland]\nParticle=0\n");
    // With Particle=0 none of the hundred start times may choose the weather. The next test walks
    // the same times with the default setting, where many of them do.
    for (uint16_t second = 0; second < 100; ++second) {
        // The counter passes 59, so it is split into minute and second: 75 becomes minute 1,
        // second 15.
        ASSERT_EQ(HostClockSetStartDate(HostDateTime{2026, 1, 0, 5, 9, uint16_t(second / 60),
                                                     uint16_t(second % 60), 0}),
                  0);
        Init_Engine(nullptr, nullptr);
        EXPECT_FALSE(GsWeatherChosen()) << second;
    }
}

TEST_F(GameHooksTest, TheDefaultChoosesTheWeatherExactlyWhenTheDrawIsAboveForty) {
    LocationSandbox box;
    int32_t chosen = 0;
    for (uint16_t second = 0; second < 100; ++second) {
        ASSERT_EQ(HostClockSetStartDate(HostDateTime{2026, 1, 0, 5, 9, uint16_t(second / 60),
                                                     uint16_t(second % 60), 0}),
                  0);
        // The expected draw is worked out first, from the same clock. Init_Engine must then seed
        // from that time and decide on the same draw, so an additional random draw ahead of the
        // weather choice in the start-up would break this test.
        UtSrand(uint32_t(R0GetTime()));
        // The limit itself is excluded: a remainder of 40 gives no weather, 41 does. That leaves
        // 59 of the 100 remainders, 41 to 99.
        const bool expected = UtRand() % 100 > 40;
        Init_Engine(nullptr, nullptr);
        EXPECT_EQ(GsWeatherChosen(), expected) << second;
        chosen += GsWeatherChosen() ? 1 : 0;
    }
    // Seeded by the time: some runs have weather, some none.
    EXPECT_GT(chosen, 30);
    // About 59 of the 100 starts should have weather. The bounds are wide on purpose: the exact
    // result of each start is checked in the loop, and these only show that both outcomes occur.
    EXPECT_LT(chosen, 90);
}

TEST_F(GameHooksTest, TheStartDateIsTheLocalDateAtStartUp) {
    LocationSandbox box;
    // The day is the fourth value and not the third: the 24 given here is what comes back as the
    // day.
    ASSERT_EQ(HostClockSetStartDate(HostDateTime{2026, 12, 0, 24, 18, 30, 0, 0}), 0);
    Init_Engine(nullptr, nullptr);
    EXPECT_EQ(GsStartDate().year, 2026);
    EXPECT_EQ(GsStartDate().month, 12);
    EXPECT_EQ(GsStartDate().day, 24);
}

// A second start in one process (the tests', or a restart) begins from the
// run values' start values, not from what the last run left.
TEST_F(GameHooksTest, StartUpPutsTheRunValuesBack) {
    LocationSandbox box;
    // Each value is set to something other than its start value; otherwise the checks below would
    // pass even if Init_Engine touched nothing.
    GsSetArrivalMarker(0x1234);
    CameraLastMouseX = 50;
    CameraLastMouseY = 60;
    SigninBirthdayMonth = 5;
    ArrivalPendingCharacter = 7;
    LevelHolidayRow = 2;
    Init_Engine(nullptr, nullptr);
    EXPECT_EQ(GsArrivalMarker(), GS_NO_MARKER);
    EXPECT_EQ(CameraLastMouseX, 0);
    EXPECT_EQ(CameraLastMouseY, 0);
    EXPECT_EQ(SigninBirthdayMonth, 0u);
    // This value and the holiday row start from all ones and -1, so clearing the run values to
    // zero would not be enough.
    EXPECT_EQ(ArrivalPendingCharacter, 0xFFFFFFFFu);
    EXPECT_EQ(LevelHolidayRow, -1);
}

TEST_F(GameHooksTest, MissingCursorsGiveNullHandlesAndInstalledOnesLoad) {
    LocationSandbox box;
    Init_Engine(nullptr, nullptr);
    for (int32_t i = 0; i < GS_CURSOR_COUNT; ++i)
        EXPECT_EQ(GsCursorHandle(i), 0u) << GsCursorName(i);
    R0CursorResourcesInstall();
    // Start-up runs again after the install, so that the handles can be taken from the resources
    // that now exist.
    Init_Engine(nullptr, nullptr);
    for (int32_t i = 0; i < GS_CURSOR_COUNT; ++i)
        EXPECT_NE(GsCursorHandle(i), 0u) << GsCursorName(i);
    EXPECT_STREQ(GsCursorName(GS_CURSOR_ARROW), "IDC_CURSOR_ARROW");
    EXPECT_STREQ(GsCursorName(GS_CURSOR_STAR), "IDC_CURSOR_STAR");
    // Indices outside the table are answered and not rejected: one past the end has a null name,
    // and -1 has a zero handle.
    EXPECT_EQ(GsCursorName(GS_CURSOR_COUNT), nullptr);
    EXPECT_EQ(GsCursorHandle(-1), 0u);
}

namespace {

// What the engine's managers hold when the program shuts down.
struct Observed {
    GrShadowSettings shadows;
    int32_t jpegQuality = 0;
    uint32_t objectFlags = 0;
};
// A global, because the shut-down hook has no parameter through which the test could hand it a
// place to write. The test clears it before each run, so a hook that never ran shows a quality of
// 0 and not the last case's 100.
Observed g_observed;
// Copies the values while the program is still shutting down. The test looks at them after WinMain
// has returned, when the managers can no longer be relied on to hold them.
void ObserveAtShutDown(uint32_t*, uint32_t*) {
    g_observed.shadows = GrGraphicsManagerGetShadowSettings();
    g_observed.jpegQuality = R0TextureGetJpegQuality();
    g_observed.objectFlags = ClCollisionManager::GetObjectFlags();
}

} // namespace

TEST_F(GameHooksTest, ShadowsFollowTheVideoMemoryThroughAWholeStartUp) {
    struct Case {
        uint32_t megabytes;
        int32_t mapSize;
        float range;
        float far;
    };
    // The rows sit on both sides of two steps. From 59 to 60 megabytes the map doubles from 512 to
    // 1024; from 119 to 120 it doubles again, and the range grows from 50 to 60. The far value
    // stays 5 below the range throughout.
    const Case cases[] = {
        {59, 512, 50.0f, 45.0f},
        {60, 1024, 50.0f, 45.0f},
        {119, 1024, 50.0f, 45.0f},
        {120, 2048, 60.0f, 55.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        LocationSandbox box;
        HostProcessSetProgramPath((box.App() + "/meadowtest").c_str());
        // WinMain is run in full and has to return to the test, so the number of frames is
        // limited.
        HostProcessSetFrameLimit(2);
        // Shifting by 20 turns megabytes into bytes: 60 becomes 62914560. Both memory figures are
        // set alike, so the result does not depend on which one is consulted.
        HostVideoModelState().video.total = c.megabytes << 20;
        HostVideoModelState().localVideo.total = c.megabytes << 20;
        g_observed = Observed{};
        // The start hook is the real one, but the observer takes the place of Exit_Engine, so no
        // launcher is started. The engine is given the address of this local, which therefore has
        // to live until WinMain returns.
        const R0Application app{Init_Engine, ObserveAtShutDown, nullptr, 0};
        EngineSetApplication(&app);
        EXPECT_EQ(WinMain(1, 0, "", 1), 0);
        EXPECT_EQ(g_observed.shadows.enabled, 1);
        EXPECT_EQ(g_observed.shadows.mapSize, c.mapSize);
        EXPECT_FLOAT_EQ(g_observed.shadows.range, c.range);
        EXPECT_FLOAT_EQ(g_observed.shadows.far, c.far);
        EXPECT_FLOAT_EQ(g_observed.shadows.color[0], 0.6f);
        EXPECT_FLOAT_EQ(g_observed.shadows.color[3], 0.0f);
        EXPECT_EQ(g_observed.jpegQuality, 100);
        EXPECT_EQ(g_observed.objectFlags, 0x10001u);
        // A whole program run leaves process-wide state behind, and the fixture cleans up only
        // once per test, so the loop resets it after each case.
        TestResetProcessState();
        RsResourceManager::Reset();
    }
}

namespace {

// Packs a position the way mouse messages carry it, y in the upper 16 bits and x in the lower:
// Point(30, 40) is 40 * 65536 + 30 = 2621470. The masks keep a negative x from spilling its sign
// bits into y.
int64_t Point(int32_t x, int32_t y) {
    return int64_t((uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF));
}

} // namespace

// One frame of the cursor procedure: the clock moves on, the left button
// goes down or up (or stays), and channel 0 carries the flags given before
// the procedure runs. The click state channel 0 got.
uint32_t CursorFrame(uint32_t afterMs, int32_t button, uint32_t channelFlags) {
    HostClockAdvanceMicroseconds(uint64_t(afterMs) * 1000);
    EvEventManager::Tick(0);
    if (button > 0)
        R0MouseOnMessage(R0_MSG_LBUTTONDOWN, 0, Point(30, 40));
    if (button < 0)
        R0MouseOnMessage(R0_MSG_LBUTTONUP, 0, Point(30, 40));
    // The poll comes after the message and before the procedure, so a press or release counts in
    // the frame in which it is sent.
    R0MousePoll(0);
    GrGraphicsManagerSetChannelMouse(0, 0, 0, channelFlags);
    // A fatal assertion cannot be used in a function that returns a value, so a wrong result is
    // recorded and the frame goes on.
    EXPECT_EQ(CursorIdleProc(nullptr, 0), 1101);
    return GrGraphicsManagerGetChannelMouseFlags(0);
}

TEST_F(GameHooksTest, CursorIdleGivesChannelZeroTheClickState) {
    ObCamera camera;
    // The channel gets the address of a local camera, which is why it is set back to null at the
    // end of the test.
    GrTestSetChannelCamera(0, &camera);
    ASSERT_EQ(GrGraphicsManagerGetChannelCamera(0), &camera);
    // The program active over its content window, the mouse fed by messages.
    constexpr HostWindow kContent = 0x10;
    HostInputReset();
    HostDesktopReset();
    R0SystemGetState()->flags = R0_STATE_ACTIVE;
    R0SystemGetState()->contentWindow = kContent;
    HostDesktopAddWindow({kContent, 1, 0, 0, {0, 0, 800, 600}, true, false});
    HostDesktopSetCursorPos(30, 40);
    PR_State.window.active = 1;
    PR_Input_SetDeferCreation(1);
    PR_Input_InitializeDevices();
    ASSERT_EQ(R0MouseInit(0), 0);
    LocationSandbox box;
    // The signs match CursorFrame's button argument: positive sends a press, negative a release,
    // and zero no message.
    constexpr int32_t kDown = 1, kUp = -1, kStay = 0;
    // A click accepted at T, then a second release at T + gap.
    struct Case {
        uint32_t gap;
        uint32_t flags; // channel 0's flags at the second release
        uint32_t expected;
        bool accepted; // the release became the reference (held back or not)
    };
    // The step lies between 333 and 334 ms after the reference. The last two rows are far beyond
    // it and differ only in the flags: with 4 the release is held back and yields 0, with 8 it
    // still yields 2.
    const Case cases[] = {
        {333, 0, 0, false}, {334, 0, 2, true}, {1000, 4, 0, true}, {1000, 8, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        Init_Engine(nullptr, nullptr); // no release accepted yet
        EvEventManager::Tick(EV_CLOCK_RESTART_MS);
        EXPECT_EQ(CursorFrame(1000, kDown, 0), 1u);
        EXPECT_EQ(CursorFrame(20, kStay, 0), 1u); // held
        EXPECT_EQ(CursorFrame(20, kUp, 0), 2u);   // accepted at T
        EXPECT_EQ(CursorFrame(50, kStay, 0), 0u);
        // The frames after T add up to the gap: 50 + (gap - 51) + 1. For 333 that is 50 + 282 + 1.
        EXPECT_EQ(CursorFrame(c.gap - 51, kDown, 0), 1u);
        EXPECT_EQ(CursorFrame(1, kUp, c.flags), c.expected);
        // An accepted release is the new reference; a refused one is not.
        const uint32_t sinceReference = c.accepted ? 0 : c.gap;
        EXPECT_EQ(CursorFrame(300, kDown, 0), 1u);
        // The third release comes 310 ms after the second. If the second was accepted, 310 is too
        // short and gives 0. If it was refused at 333, the distance from T is 643, which gives 2.
        // The row with flags 4 shows that a release held back still moves the reference.
        EXPECT_EQ(CursorFrame(10, kUp, 0), sinceReference + 310 > 333 ? 2u : 0u);
    }
    GrTestSetChannelCamera(0, nullptr);
    R0MouseShutdown();
    PR_Input_ReleaseDevices();
    PR_Input_SetDeferCreation(0);
    PR_State.window = PR_WindowValues{};
    HostDesktopReset();
    HostInputReset();
}

TEST_F(GameHooksTest, LoadGlobalResourcesPassesAFailedLoadOnAndMakesOneKeeper) {
    LocationSandbox box;
    // The third value is the load's result. A negative one is returned unchanged, and no keeper is
    // made.
    LevelInitInfo failed{0, 0, -3008};
    EXPECT_EQ(LoadGlobalResources(&failed), -3008);
    EXPECT_EQ(GetGlobalTUTREC(), nullptr);

    LevelInitInfo loaded{0, 0, 0};
    EXPECT_EQ(LoadGlobalResources(&loaded), 0);
    TUTREC* keeper = GetGlobalTUTREC();
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(LoadGlobalResources(&loaded), 0);
    EXPECT_EQ(GetGlobalTUTREC(), keeper);
}

namespace {

// The child's saved "LastLevel", or -1.
int64_t SavedLastLevel(const char* child) {
    // Exit_Engine has already removed the global keeper, so a new one is made to read the saved
    // data. Failing to make it returns -2, which stays distinct from -1 for no stored level.
    if (!CreateGlobalTUTREC())
        return -2;
    TUTREC* keeper = GetGlobalTUTREC();
    UtVariant value;
    int64_t level = -1;
    // The conditions run left to right: the value is asked for only once the user is open, and
    // GetU32 is reached only for an unsigned value, so any other outcome leaves -1.
    if (keeper->OpenUser(Str(child), false, true, false) &&
        keeper->GetUserValue(Str(""), Str("LastLevel"), value, -1, false) &&
        value.GetType() == UT_TYPE_ULONG)
        level = value.GetU32();
    DestroyGlobalTUTREC();
    return level;
}

} // namespace

TEST_F(GameHooksTest, ExitStoresTheLastLevelAndStartsTheLauncherWithTheChildsName) {
    struct Case {
        const char* child;
        uint16_t level;
        bool avatar;
        bool dontSave;
        int64_t stored;
        std::vector<std::string> args;
    };
    // Spaces, quotes, a semicolon and an ampersand must all arrive within one argument, exactly as
    // written.
    const char* tricky = "Ann \"B\"; rm -rf &";
    // The level is stored in the first row. Each of the next three changes one condition, the
    // level number, the avatar or the switch, and nothing is stored.
    const Case cases[] = {
        {tricky, 7, true, false, 7, {tricky}},
        {"Cy", 5, true, false, -1, {"Cy"}},  // the credits
        {"Di", 7, false, false, -1, {"Di"}}, // no avatar
        {"Ed", 7, true, true, -1, {"Ed"}},
        {"", 7, true, false, -1, {}}, // nobody signed in: no argument
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        LocationSandbox box;
        box.Tree().WriteFile("app/Meadowstart.exe", "placeholder");
        // Cleared before the exit, so that the log holds this case's start alone, as the size
        // check below requires.
        HostProcessReset();
        HostProcessRegisterProgram(box.App() + "/Meadowstart.exe");
        ASSERT_TRUE(CreateGlobalTUTREC());
        ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(Str(c.child), false, true, false));
        ObAnim avatar;
        if (c.dontSave)
            avatar[UtDictKeyFromName("dkDontSavePosOnExit")] = UtVariant(uint32_t(1));
        GsStandinLogStart();
        AvatarAnim = c.avatar ? &avatar : nullptr;
        RsResourceManager::CallerSlot().levelNumber = c.level;

        Exit_Engine(nullptr, nullptr);
        // The global would otherwise keep pointing at this iteration's local object.
        AvatarAnim = nullptr;
        GsStandinLogStop();
        EXPECT_EQ(GetGlobalTUTREC(), nullptr);
        ASSERT_EQ(HostProcessStartLog().size(), 1u);
        const HostProcessStartRecord& start = HostProcessStartLog()[0];
        EXPECT_EQ(std::string(start.program), box.App() + "/Meadowstart.exe");
        std::vector<std::string> args;
        for (const HostString& arg : start.args)
            args.emplace_back(arg);
        EXPECT_EQ(args, c.args);
        // The empty name has no saved data to look up, so the stored value in that row is not
        // checked.
        if (c.child[0] != '\0') {
            EXPECT_EQ(SavedLastLevel(c.child), c.stored);
        }
        RsResourceManager::Reset();
    }
}

TEST_F(GameHooksTest, ExtensionListsAreReadUpToTheFirstMissingNumber) {
    struct Case {
        const char* list;
        const char* section;
        int32_t count;
    };
    // Counting starts at ext0 and stops at the first number that is absent or empty, so the first
    // row gives 1 although ext2 exists, and the fourth gives 0 although ext1 does. No archive is
    // written here, so the result counts entries tried and not files loaded.
    const Case cases[] = {
        {"[Beach]\next0=a.qvr\next2=c.qvr\n", "Beach", 1},
        {"[Beach]\next0=missing.qvr\next1=other.qvr\n", "Beach", 2}, // failures count
        {"[Beach]\next0=a.qvr\n", "Jungle", 0},
        {"[Beach]\next0=\next1=b.qvr\n", "Beach", 0},
        {nullptr, "Beach", 0}, // no list file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list != nullptr ? c.list : "no file");
        LocationSandbox box;
        if (c.list != nullptr)
            box.Tree().WriteFile("app/BrvMdExtensions.ini", c.list);
        EXPECT_EQ(LoadExtensionArchives(Str("BrvMdExtensions.ini"), Str(c.section)), c.count);
    }
}

TEST_F(GameHooksTest, TheApplicationCarriesTheHooksAndTheServicesReachChangeLevel) {
    const R0Application* game = GameApplication();
    EXPECT_EQ(game->preInit, Init_Engine);
    EXPECT_EQ(game->shutDown, Exit_Engine);
    EXPECT_EQ(game->levelCount, 18u);
    EngineSetApplicationServices(GameApplicationServices());
    EXPECT_NE(R0AppServices().LevelFormTypeTable, nullptr);
    // Without levels the request is refused, after the clean-up and with
    // the level left remembered.
    GsSetPreviousLevelId(GS_NO_LEVEL);
    // Level 12 is the one being left and 7 the one asked for, so 12 is what must be remembered.
    RsResourceManager::CallerSlot().levelNumber = 12;
    R0AppServices().ChangeLevel(7);
    EXPECT_EQ(GsPreviousLevelId(), 12u);
    EXPECT_FALSE(R0CursorIsHidden());
    GsSetPreviousLevelId(GS_NO_LEVEL);
}
