/*
 * Drives platform start-up, the message pump, the window procedure and shutdown against a fake
 * host. A test writes its configuration through Start, then either posts a message, which waits
 * for the next EngineFrame, or sends one, which is answered at once, and reads the result from the
 * system state, the rendering state or the fakes' logs. Nearly all of that state is process-wide,
 * so the fixture resets it before and after each test. Tests that start the platform several times
 * shut it down themselves and clear the started flag so that TearDown does not do it again.
 */
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_camera_text.h"
#include "engine/graphics/r0_edit_box.h"
#include "engine/graphics/ui_edit_control.h"
#include "engine/host/host_child_fake.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_control_fake.h"
#include "engine/host/host_cursor_fake.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_linkage.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_settings_fake.h"
#include "engine/host/host_window_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_child.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_linkage.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/render/pr_state.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
std::vector<int32_t> g_hookCalls;
std::vector<std::string> g_traces;
// SetUp installs this as the debug sink, so traces written during start-up are captured as well.
void RecordTrace(const char* text, void*) {
    g_traces.push_back(text);
}

// Adds 100000 to the code so that one list shows both which hook ran and what it was given: code
// 1000 is logged as 101000.
int32_t HookA(int32_t code) {
    g_hookCalls.push_back(100000 + code);
    return 0;
}
// Logs with 200000 added. The answer 1 for code 1500 stops the walk, while 0 lets the hooks
// registered earlier run too.
int32_t HookB(int32_t code) {
    g_hookCalls.push_back(200000 + code);
    return code == 1500 ? 1 : 0;
}

// An object counting its updates.
class Counter : public ObBase {
  public:
    int32_t Update(uint32_t) override {
        ++updates;
        return 0;
    }
    int32_t updates = 0;
};

// A program "game" in a temporary folder; its ini file is written per test.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The configuration is read from game.ini beside this path, which is why the tests write
        // that file into the same temporary folder.
        HostProcessSetProgramPath(tree.At("game").c_str());
        HostProcessSetFrameLimit(0);
        R0ConfigResetDefaults();
        HostSettingsReset();
        HostMessageBoxClearLog();
        HostWindowReset();
        HostDesktopReset();
        HostClockReset();
        R0ClockReset();
        R0SystemClearMessageHooks();
        EngineSetApplication(nullptr);
        g_hookCalls.clear();
        g_traces.clear();
        UtDebugSetSink(RecordTrace, nullptr);
    }
    void TearDown() override {
        // A test that already shut the platform down has cleared the flag. The trace sink is
        // removed only after this step, so shutdown can still write to it.
        if (started)
            R0SystemShutDown();
        // Done whether or not the platform started, because a start-up that fails can leave the
        // sound system up.
        R0SoundSystemUninit();
        UtDebugSetSink(nullptr, nullptr);
        R0SystemClearMessageHooks();
        R0SystemResetFrameThreshold();
        HostProcessSetProgramPath(nullptr);
        HostProcessSetFrameLimit(0);
        R0ConfigResetDefaults();
        R0LocationsReset();
        HostSettingsReset();
        HostMessageBoxClearLog();
        HostWindowReset();
        HostDesktopReset();
        *R0SystemGetState() = R0SystemState{}; // not the ended program's quit request
        R0MemSetCurrentHeap(0);
    }
    // Starts the platform with these configuration lines and the event
    // manager (with an active level queue).
    int32_t Start(const std::string& config) {
        // Callers pass only key lines, each ending in a line break, since the section header is
        // added here. The file is written anew on each call, so no line of an earlier
        // configuration survives.
        tree.WriteFile("game.ini", "[R0SystemConfig]\r\n" + config);
        const int32_t result = R0SystemInit(1, 0, "", 1);
        // Set only on success, so TearDown does not shut down a platform that never came up.
        started = result == 0;
        if (started) {
            // EngineFrame updates objects through this manager, so the tests that count updates
            // depend on it being active.
            EvEventManager::Init(nullptr, 0, 0);
            EvEventManager::Activate();
        }
        return result;
    }
    // Reads the state on each call instead of keeping the handle, so it stays right when a test
    // starts the platform more than once.
    static uint64_t Main() { return R0SystemGetState()->mainWindow; }
    static uint32_t Flags() { return R0SystemGetState()->flags; }
    static int32_t Setting(uint32_t which) {
        // Starts at -1 so that a read that stores nothing cannot be taken for a setting that is on
        // or off.
        int32_t v = -1;
        HostSettingsGet(which, &v);
        return v;
    }
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test and the rest of a trace line may vary.
    static bool Traced(const std::string& start) {
        return std::any_of(g_traces.begin(), g_traces.end(),
                           [&](const std::string& t) { return t.rfind(start, 0) == 0; });
    }
    // Another program comes to the front, later the player clicks ours.
    HostWindow Other() {
        // Created on first use and then reused, so a test that loops over several starts keeps one
        // foreign window. Process 4242 stands for a program other than ours.
        if (other == 0)
            other = HostWindowAddForeign(4242, "Other", "other", {0, 0, 100, 100});
        return other;
    }

    // As a member the folder outlives TearDown, which clears the program path while the folder
    // still exists.
    TempTree tree;
    bool started = false;
    HostWindow other = 0;
};
} // namespace

TEST_F(WindowTest, WindowedClientAreaIsCorrectedToTheDefaultSize) {
    ASSERT_EQ(Start("ResolutionSwitch=0\r\nBorderless=0\r\n"), 0);
    HostWindowInfo info;
    ASSERT_TRUE(HostWindowGetInfo(Main(), &info));
    EXPECT_EQ(info.className, "QV Engine");
    EXPECT_EQ(info.title, "game");
    EXPECT_EQ(info.style, HOST_WS_OVERLAPPEDWINDOW | HOST_WS_CLIPCHILDREN);
    // The size is checked on the client rectangle because the frame and caption of an overlapped
    // window take up space of their own.
    EXPECT_EQ(info.clientRect.right - info.clientRect.left, 800);
    EXPECT_EQ(info.clientRect.bottom - info.clientRect.top, 600);
    EXPECT_EQ(info.windowRect.left, HOST_DEFAULT_X);
    EXPECT_TRUE(info.visible);
    EXPECT_TRUE(info.focus);
    // Without a background window one window plays both parts, and the rendering layer is given
    // the same handle.
    EXPECT_EQ(R0SystemGetState()->contentWindow, Main());
    EXPECT_EQ(PR_State.window.window, Main());
    EXPECT_EQ(PR_State.window.active, 1);
    EXPECT_EQ(PR_Settings.windowed, 1);
    EXPECT_EQ(HostWindowGetForeground(), Main());
    EXPECT_EQ(R0SystemGetState()->systemDisplayMode->bits, 32u);
}

TEST_F(WindowTest, BackgroundModeCentresTheContentWindow) {
    // The desktop has to be larger than the 800 by 600 content for the centring to show.
    HostDisplaySetCurrent({1024, 768, 32, 60});
    ASSERT_EQ(Start("ResolutionSwitch=0\r\nBackgroundWindow=1\r\nBorderless=1\r\n"), 0);
    HostWindowInfo main, content;
    ASSERT_TRUE(HostWindowGetInfo(Main(), &main));
    ASSERT_TRUE(HostWindowGetInfo(R0SystemGetState()->contentWindow, &content));
    EXPECT_EQ(main.windowRect.right - main.windowRect.left, 1024);
    EXPECT_EQ(main.style, HOST_WS_POPUP | HOST_WS_CLIPCHILDREN);
    EXPECT_EQ(main.exStyle, HOST_WS_EX_TOPMOST);
    EXPECT_EQ(content.className, "QV_CONTENT_WIN");
    EXPECT_EQ(content.parent, Main());
    // The borders left over are halved: (1024 - 800) / 2 is 112 across and (768 - 600) / 2 is 84
    // down.
    EXPECT_EQ(content.clientRect.left - main.clientRect.left, 112);
    EXPECT_EQ(content.clientRect.top - main.clientRect.top, 84);
    EXPECT_EQ(content.clientRect.right - content.clientRect.left, 800);
}

TEST_F(WindowTest, ASecondInstanceRaisesTheFirstAndStopsWithoutABox) {
    // It has the class and title our own main window would get but belongs to process 77, so
    // start-up takes it for a first instance.
    const HostWindow first = HostWindowAddForeign(77, "QV Engine", "game", {0, 0, 800, 600});
    HostWindowSetForeground(Other());
    tree.WriteFile("game.ini", "[R0SystemConfig]\r\n");
    // The result is 0, as for a normal end: a duplicate start is reported in the trace only.
    EXPECT_EQ(WinMain(1, 0, "", 1), 0);
    EXPECT_EQ(HostWindowGetForeground(), first);
    EXPECT_TRUE(HostMessageBoxLog().empty());
    EXPECT_TRUE(Traced("ERROR - R0WindowsInit --> Duplicate application found!!"));
    EXPECT_EQ(HostWindowFind("QV Engine", nullptr), first); // no window of ours
    // The window step itself answers -1, still without a box.
    HostWindowSetForeground(Other());
    EXPECT_EQ(R0WindowsInit(), -1);
    EXPECT_EQ(HostWindowGetForeground(), first);
    EXPECT_TRUE(HostMessageBoxLog().empty());
    EXPECT_TRUE(HostSettingsLog().empty()); // nothing switched off
}

TEST_F(WindowTest, FailuresAfterTheSettingsWereChangedRestoreThem) {
    struct Case {
        // Names the case in failure messages, as all cases share the same checks.
        const char* name;
        void (*arrange)();
        const char* config;
        const char* box; // null: none
    } cases[] = {
        {"24-bit desktop",
         [] {
             HostDisplaySetCurrent({1024, 768, 24, 60});
         },
         "ResolutionSwitch=0\r\n", "User OS settings error."},
        {"default size too big",
         [] {
             // A 640 by 480 desktop cannot hold the default 800 by 600 content.
             HostDisplaySetCurrent({640, 480, 32, 60});
         },
         "ResolutionSwitch=0\r\nBackgroundWindow=1\r\n", "User OS settings error."},
        {"display unreadable", [] { HostDisplayFail(true, false); }, "", "Graphics device error."},
        {"window refused", [] { HostWindowFailWindows(1); }, "", nullptr},
        {"class refused", [] { HostWindowFailClasses(1); }, "", nullptr},
    };
    for (const Case& c : cases) {
        // The resets come before arrange, so they cannot undo the fault it is about to set up.
        HostSettingsReset();
        HostMessageBoxClearLog();
        HostWindowReset();
        R0ConfigResetDefaults();
        c.arrange();
        tree.WriteFile("game.ini", std::string("[R0SystemConfig]\r\n") + c.config);
        // The exit code goes with the box: 1 when the user was shown an error, 0 when the program
        // ended silently.
        EXPECT_EQ(WinMain(1, 0, "", 1), c.box != nullptr ? 1 : 0) << c.name;
        if (c.box != nullptr) {
            ASSERT_EQ(HostMessageBoxLog().size(), 1u) << c.name;
            EXPECT_EQ(HostMessageBoxLog()[0].text, c.box) << c.name;
        } else {
            EXPECT_TRUE(HostMessageBoxLog().empty()) << c.name;
        }
        EXPECT_EQ(HostSettingsLog().size(), 6u) << c.name; // three off, three back
        // All three settings have to read 1 again, so the log entries counted above really put the
        // old values back.
        EXPECT_EQ(Setting(HOST_SETTING_SCREENSAVE_ACTIVE), 1) << c.name;
        EXPECT_EQ(Setting(HOST_SETTING_LOWPOWER_ACTIVE), 1) << c.name;
        EXPECT_EQ(Setting(HOST_SETTING_POWEROFF_ACTIVE), 1) << c.name;
        EXPECT_EQ(HostWindowFind("QV Engine", nullptr), 0u) << c.name;
        // The resets at the top of the loop do not cover the display, so its faults and mode are
        // undone here. Otherwise the 24-bit desktop of the first case would still be there in the
        // next one.
        HostDisplayFail(false, false);
        HostDisplaySetCurrent({1024, 768, 32, 60});
        R0SoundSystemUninit(); // a failed start-up leaves the sound system up
    }
}

TEST_F(WindowTest, OnlySettingsThatWereReadAreWrittenBack) {
    // Reading the low-power setting fails while writing it still works, so start-up can switch it
    // off without ever learning its old value.
    HostSettingsSetFailure(HOST_SETTING_LOWPOWER_ACTIVE, true, false);
    // WinMain runs until something closes the program, and the frame limit makes that happen after
    // two frames.
    HostProcessSetFrameLimit(2);
    tree.WriteFile("game.ini", "[R0SystemConfig]\r\n");
    EXPECT_EQ(WinMain(1, 0, "", 1), 0);
    int32_t lowPowerWrites = 0;
    for (const HostSettingsChange& change : HostSettingsLog())
        lowPowerWrites += change.setting == HOST_SETTING_LOWPOWER_ACTIVE ? 1 : 0;
    EXPECT_EQ(lowPowerWrites, 1); // switched off, never "restored" to 0
    // The two settings that could be read are back at 1, so the failed read affects only its own
    // setting.
    EXPECT_EQ(Setting(HOST_SETTING_POWEROFF_ACTIVE), 1);
    EXPECT_EQ(Setting(HOST_SETTING_SCREENSAVE_ACTIVE), 1);
}

TEST_F(WindowTest, CloseRequestsEndTheNextPumpBeforeTheFrame) {
    struct Case {
        uint32_t message;
        uint64_t wParam;
    } cases[] = {{HOST_WM_CLOSE, 0},
                 {HOST_WM_SYSCOMMAND, HOST_SC_CLOSE},
                 {HOST_WM_POWERBROADCAST, HOST_PBT_BATTERYLOW}};
    for (const Case& c : cases) {
        // Each request ends the program, so every case needs a start of its own.
        ASSERT_EQ(Start(""), 0);
        Counter object;
        EvEventManager::ActivateObject(&object);
        // An ordinary frame first shows that the object is being updated, which gives the
        // unchanged count below its meaning.
        EXPECT_EQ(EngineFrame(0), 0);
        EXPECT_EQ(object.updates, 1);
        HostWindowPostMessage(Main(), c.message, c.wParam, 0);
        // The answer -2 tells the caller to quit. The count stays at 1, so the pump returned
        // before any object was updated.
        EXPECT_EQ(EngineFrame(0), -2) << c.message;
        EXPECT_EQ(object.updates, 1) << c.message;
        EXPECT_TRUE(HostWindowExists(Main())); // the window stays until shutdown
        // The object lives on this loop's stack, so it must leave the manager before it goes out
        // of scope.
        EvEventManager::DeactivateObject(&object);
        R0SystemShutDown();
        // Tells TearDown that the shutdown has already been done.
        started = false;
        EXPECT_FALSE(HostWindowExists(Main()));
    }
}

TEST_F(WindowTest, TheHeadlessUserClosesAfterTheFrameLimit) {
    // With the limit at 3 the fake host plays the user and closes the window, so WinMain returns
    // by itself.
    HostProcessSetFrameLimit(3);
    tree.WriteFile("game.ini", "[R0SystemConfig]\r\n");
    EXPECT_EQ(WinMain(1, 0, "", 1), 0);
    EXPECT_EQ(HostProcessFramesCounted(), 3u);
    // Each frame waited at least one tick of the 120 Hz timer.
    EXPECT_GE(R0GetMilliseconds() - R0_CLOCK_START_MS, 3u * 8u);
}

TEST_F(WindowTest, SystemAndPowerMessagesAreAnsweredForTheProgram) {
    ASSERT_EQ(Start(""), 0);
    // Denying the query is how a program asks Windows not to suspend the machine.
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_POWERBROADCAST, HOST_PBT_QUERYSUSPEND, 0),
              HOST_BROADCAST_QUERY_DENY);
    // Answering 0 without passing the command to the default handling keeps the screen saver from
    // starting; the next line does the same for switching the monitor off.
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_SYSCOMMAND, HOST_SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_SYSCOMMAND, HOST_SC_MONITORPOWER, 2), 0);
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_PAINT, 0, 0), 1);
    HostWindowInfo info;
    HostWindowGetInfo(Main(), &info);
    // The paint must be validated once, since Windows keeps sending WM_PAINT for a window whose
    // region stays invalid.
    EXPECT_EQ(info.validated, 1);
    // Unlike the battery-low message, none of these may ask the program to quit.
    EXPECT_EQ(Flags() & R0_STATE_QUIT_REQUESTED, 0u);
}

TEST_F(WindowTest, UserMessagesReachTheHooksOnlyFrom1000To1999) {
    ASSERT_EQ(Start(""), 0);
    ASSERT_EQ(R0SystemAddMessageHook(HookA), 0);
    ASSERT_EQ(R0SystemAddMessageHook(HookB), 0);
    // The values sit on and just outside both ends of the range, so 999 and 2000 must leave no
    // entry in the log.
    for (int64_t value : {999, 1000, 1500, 1999, 2000})
        HostWindowPostMessage(Main(), HOST_WM_USER, 0, value);
    // A single frame empties the queue, so all five messages are dealt with here.
    EXPECT_EQ(EngineFrame(0), 0);
    // Last registered first; B answering 1 for 1500 ends that walk.
    EXPECT_EQ(g_hookCalls, (std::vector<int32_t>{201000, 101000, 201500, 201999, 101999}));
}

TEST_F(WindowTest, TheThirtyThirdHookIsRefusedAndNegativeResultsReport) {
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(R0SystemAddMessageHook(HookA), 0);
    // The same function was accepted 32 times, so registrations are counted one by one and
    // duplicates are not merged.
    EXPECT_EQ(R0SystemAddMessageHook(HookA), -1);
    R0SystemClearMessageHooks();
    R0SystemAddMessageHook(HookA);
    // Registered last, so it is called first. Its -3 ends the walk and is reported to the caller
    // as -1.
    R0SystemAddMessageHook([](int32_t) { return -3; });
    EXPECT_EQ(R0SystemCallMessageHooks(5), -1);
    EXPECT_TRUE(g_hookCalls.empty()); // stopped before the first hook
}

TEST_F(WindowTest, ReactivationRaisesTheChangeBitInEveryMode) {
    struct Case {
        const char* config;
        // True where the pump stops while another program is in front. Full screen does so without
        // the PauseInBackground line.
        bool pausing;
    } cases[] = {{"ResolutionSwitch=0\r\n", false},
                 {"ResolutionSwitch=0\r\nPauseInBackground=1\r\n", true},
                 {"FullScreen=1\r\n", true}};
    for (const Case& c : cases) {
        ASSERT_EQ(Start(c.config), 0) << c.config;
        R0SystemAddMessageHook(HookA);
        Counter object;
        EvEventManager::ActivateObject(&object);
        EXPECT_EQ(EngineFrame(0), 0);
        EXPECT_EQ(Flags() & R0_STATE_ACTIVATION_CHANGED, 0u);

        HostWindowSetForeground(Other()); // our window is told at once
        // The rendering layer is switched off during the call above, before any frame has run.
        EXPECT_EQ(PR_State.window.active, 0);
        // Half a second later the player clicks our window again.
        HostWindowPostDelayed(Main(), HOST_WM_ACTIVATE, HOST_WA_CLICKACTIVE, 0, 500000);
        // The delayed message is due in 500000 microseconds. Both clocks are read before the next
        // frame, because a pausing configuration spends the whole wait inside that frame.
        const uint32_t before = EvEventManager::GetMilliseconds();
        const uint32_t pausedBefore = R0ClockPausedTime();
        // Drops what start-up traced, so the sound lines looked for below can come only from this
        // change of activation.
        g_traces.clear();
        EXPECT_EQ(EngineFrame(0), 0) << c.config;
        if (!c.pausing) {
            // Runs on in the background.
            EXPECT_EQ(Flags() & (R0_STATE_ACTIVE | R0_STATE_ACTIVATION_CHANGED),
                      R0_STATE_ACTIVATION_CHANGED);
            EXPECT_TRUE(g_hookCalls.empty());
            // The change bit lasts for one frame: the next one clears it although the program is
            // still in the background.
            EXPECT_EQ(EngineFrame(0), 0);
            EXPECT_EQ(Flags() & R0_STATE_ACTIVATION_CHANGED, 0u);
            // Frames go on running until the delayed click arrives. The assertion leaves the loop
            // if a frame fails, so it cannot spin for ever.
            while (!(Flags() & R0_STATE_ACTIVE))
                ASSERT_EQ(EngineFrame(0), 0);
        }
        // The frame that sees the program active again has the bit.
        EXPECT_EQ(Flags() & (R0_STATE_ACTIVE | R0_STATE_ACTIVATION_CHANGED),
                  R0_STATE_ACTIVE | R0_STATE_ACTIVATION_CHANGED)
            << c.config;
        EXPECT_EQ(HostWindowGetForeground(), Main());
        if (c.pausing) {
            // The hooks hear code 1 and then code 2, once each, for one trip to the background and
            // back.
            EXPECT_EQ(g_hookCalls, (std::vector<int32_t>{100001, 100002})) << c.config;
            EXPECT_TRUE(Traced("R0SoundSystemPause:")) << c.config;
            EXPECT_TRUE(Traced("R0SoundSystemResume")) << c.config;
            // The time in the background is paused time: the engine clock
            // moved on by about one frame only.
            EXPECT_GE(R0ClockPausedTime() - pausedBefore, 480u) << c.config;
            // The limits leave room for timer ticks: at least 480 of the 500 ms must count as
            // paused, and the engine clock may move by less than 60.
            EXPECT_LT(EvEventManager::GetMilliseconds() - before, 60u) << c.config;
            // One update came from the first frame and one from the frame that waited, so none
            // were made up for the time in between.
            EXPECT_EQ(object.updates, 2) << c.config; // the pump stood still meanwhile
        }
        EXPECT_EQ(EngineFrame(0), 0);
        EXPECT_EQ(Flags() & R0_STATE_ACTIVATION_CHANGED, 0u);
        EvEventManager::DeactivateObject(&object);
        R0SystemShutDown();
        started = false;
        R0SystemClearMessageHooks();
        g_hookCalls.clear();
        // Puts the configuration back so that PauseInBackground from the second case cannot carry
        // over into the third.
        R0ConfigResetDefaults();
    }
}

TEST_F(WindowTest, ResolutionSwitchingFollowsTheActivation) {
    ASSERT_EQ(Start("ResolutionSwitch=1\r\nMinInBackground=1\r\n"), 0);
    HostWindowInfo info;
    HostWindowGetInfo(Main(), &info);
    EXPECT_EQ(info.windowRect.left, 0); // at the origin
    EXPECT_EQ(EngineFrame(0), 0);
    // The length of the log is the baseline, so mode changes made during start-up do not count.
    const size_t changes = HostDisplayChangeLog().size();
    HostWindowSetForeground(Other());
    // The return is posted before the frame runs, so there is something to bring the program back
    // 0.1 seconds later.
    HostWindowPostDelayed(Main(), HOST_WM_ACTIVATE, HOST_WA_ACTIVE, 0, 100000);
    EXPECT_EQ(EngineFrame(0), 0);
    ASSERT_TRUE(HostWindowGetInfo(Main(), &info));
    EXPECT_TRUE(info.minimised);
    // Going to the background makes exactly one mode change, and coming back makes one more.
    ASSERT_EQ(HostDisplayChangeLog().size(), changes + 1);
    EXPECT_EQ(HostDisplayChangeLog().back().width, 1024u); // the system's mode
    while (!(Flags() & R0_STATE_ACTIVE))
        ASSERT_EQ(EngineFrame(0), 0);
    ASSERT_EQ(HostDisplayChangeLog().size(), changes + 2);
    EXPECT_EQ(HostDisplayChangeLog().back().width, 800u); // the program's mode
    // Other modes are refused; without the switch nothing is done.
    EXPECT_EQ(R0GraphicsSetDisplayMode(3), -1);
    // Here it is the host that refuses the change, and the caller gets the same -1 as for a mode
    // that is not accepted.
    HostDisplayFail(false, true);
    EXPECT_EQ(R0GraphicsSetDisplayMode(R0_DISPLAY_MODE_SYSTEM), -1);
    HostDisplayFail(false, false);
    // With the switch off the call does nothing and answers 0, even for the mode 3 that was
    // refused above.
    R0GetSystemConfig()->flags &= ~R0_CONFIG_RES_SWITCH;
    EXPECT_EQ(R0GraphicsSetDisplayMode(3), 0);
}

TEST_F(WindowTest, HostedControlWindowsAreChildWindowsOfTheProgram) {
    ASSERT_EQ(Start(""), 0);
    HostControlContainerInit();
    const uint64_t host =
        HostControlCreateHostWindow(Main(), 10, 20, 300, 200, HOST_WS_CHILD | HOST_WS_VISIBLE);
    ASSERT_NE(host, 0u);
    HostWindowInfo info;
    ASSERT_TRUE(HostWindowGetInfo(host, &info));
    EXPECT_EQ(info.className, HOST_CONTROL_WINDOW_CLASS);
    EXPECT_EQ(info.parent, Main());
    // The no-move flag makes the two zeros irrelevant, so only the size of 50 by 60 is applied.
    EXPECT_EQ(HostControlSetWindowPos(host, 0, 0, 50, 60, HOST_SWP_NOMOVE), HOST_CONTROL_OK);
    ASSERT_TRUE(HostWindowGetInfo(host, &info));
    EXPECT_EQ(info.windowRect.right - info.windowRect.left, 50);
    EXPECT_EQ(HostControlShowWindow(host, false), HOST_CONTROL_OK);
    EXPECT_FALSE(HostDesktopIsVisible(host));
    EXPECT_EQ(HostControlDestroyHostWindow(host), HOST_CONTROL_OK);
    EXPECT_FALSE(HostWindowExists(host));
    // Undoes the container set-up made at the top of this test, which the fixture does not reset.
    HostControlReset();
}

TEST_F(WindowTest, ThePointerOverTheBackgroundShowsTheHiddenCursor) {
    ASSERT_EQ(Start("ResolutionSwitch=0\r\nBackgroundWindow=1\r\n"), 0);
    const HostWindow content = R0SystemGetState()->contentWindow;
    // The fake's count and the engine's cached cursor state are reset together, since the checks
    // below need the two to agree.
    HostCursorReset();
    R0CursorCacheReset();
    R0CursorHide();
    ASSERT_TRUE(R0CursorIsHidden());
    HostWindowSend(Main(), HOST_WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(R0SystemGetState()->pointerOutside, 1u);
    // Windows shows the pointer while the display count is 0 or more, so 0 means shown and -1
    // hidden.
    EXPECT_EQ(HostCursorDisplayCount(), 0); // shown over the background
    HostWindowSend(Main(), HOST_WM_MOUSEMOVE, 0, 0);
    // A second move over the background must not raise the count to 1, or the single hide over the
    // content would leave the pointer visible.
    EXPECT_EQ(HostCursorDisplayCount(), 0); // once
    HostWindowSend(content, HOST_WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(R0SystemGetState()->pointerOutside, 0u);
    EXPECT_EQ(HostCursorDisplayCount(), -1); // hidden again over the content
    HostCursorReset();
    R0CursorCacheReset();
}

TEST_F(WindowTest, SizeMenuAndSizeMoveLoopsFollowTheRenderingLayer) {
    ASSERT_EQ(Start("ResolutionSwitch=0\r\n"), 0);
    // Rendering is switched off while the user drags or resizes the window, although the window is
    // still in front.
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_ENTERSIZEMOVE, 0, 0), 0);
    EXPECT_EQ(PR_State.window.active, 0);
    HostWindowSend(Main(), HOST_WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(PR_State.window.active, 1); // ours is in front
    HostWindowSend(Main(), HOST_WM_ENTERMENULOOP, 0, 0);
    HostWindowSetForeground(Other());
    HostWindowSend(Main(), HOST_WM_EXITMENULOOP, 0, 0);
    // Leaving a loop does not simply switch rendering on again: it depends on which window is in
    // front at that moment.
    EXPECT_EQ(PR_State.window.active, 0);
    // A resize of the window in front reaches the graphics runtime, which
    // finds the current camera's view marked dirty; one behind leaves it alone.
    R0Camera* camera = R0CameraCreate();
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    // WM_SIZE packs the width into the low 16 bits and the height into the high ones. The shift
    // binds tighter than the bitwise or, so no brackets are needed.
    HostWindowSend(Main(), HOST_WM_SIZE, 0, 640 | 480 << 16);
    EXPECT_FALSE(R0CameraIsViewDirty(camera));
    HostWindowSetForeground(Main());
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_SIZE, 0, 640 | 480 << 16), 0);
    EXPECT_TRUE(R0CameraIsViewDirty(camera));
    R0CameraDestroy(camera);
}

namespace {
// Holds one callback call with its arguments as received, so a test can check both the values and
// the number of calls.
struct EditEvent {
    R0EditBox* box;
    int32_t event;
    int32_t value;
    void* userData;
};
std::vector<EditEvent> g_editEvents;
void RecordEditEvent(R0EditBox* box, int32_t event, int32_t value, void* userData) {
    g_editEvents.push_back({box, event, value, userData});
}
} // namespace

TEST_F(WindowTest, EditWindowsReportTextChangesAndTakeTheirControlsColours) {
    ASSERT_EQ(Start("ResolutionSwitch=0\r\n"), 0);
    // The edit windows created below need this class to exist in the fake host.
    ASSERT_EQ(HostWindowRegisterClass({"Edit", nullptr, 0, 0, 0, 0}), 0);
    auto edit = std::make_unique<UiEditControl>(10, 10, 0, 19, 0, 199, 0u);
    R0EditBox* box = edit->GetEditBox();
    ASSERT_NE(box, nullptr);
    const HostWindow editWindow = box->window;
    ASSERT_NE(editWindow, 0u);
    // A child of the main window that has no control attached, for checking that being a child is
    // not enough.
    const HostWindow stray =
        HostWindowCreate("Edit", "", HOST_WS_CHILD | HOST_WS_VISIBLE, 0, 10, 40, 200, 20, Main());
    const HostWindow elsewhere = HostWindowCreate("Edit", "", HOST_WS_POPUP, 0, 0, 0, 200, 20, 0);
    int userValue = 0;
    // Only the address of userValue matters: it has to come back unchanged in the callback.
    R0EditBoxSetCallback(box, RecordEditEvent, &userValue);
    const float text[3] = {1.0f, 0.5f, 0.0f};
    const float background[3] = {0.2f, 0.4f, 2.0f}; // out of range: kept within a byte
    edit->SetTextColor(text);
    edit->SetBackgroundColor(background);
    // With a control attached, this window can be turned away only because it is not a child of
    // the main window.
    ASSERT_TRUE(R0WindowAttachEditControl(elsewhere, edit.get())); // not our child
    // Discards anything reported while the control was being set up, so the counts below start
    // from zero.
    g_editEvents.clear();

    // The window's text reaches the control before the callback hears of it.
    HostWindowSend(editWindow, HOST_WM_SETTEXT, 0, int64_t(intptr_t("typed")));
    // WM_COMMAND carries the notification code in the high word and the control's id, here 7, in
    // the low word; the window itself travels in the second parameter.
    const uint64_t changed = uint64_t(HOST_EN_CHANGE) << 16 | 7;
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_COMMAND, changed, int64_t(editWindow)), 0);
    ASSERT_EQ(g_editEvents.size(), 1u);
    EXPECT_EQ(g_editEvents[0].box, box);
    EXPECT_EQ(g_editEvents[0].event, R0_EDIT_EVENT_TEXT_CHANGED);
    EXPECT_EQ(g_editEvents[0].value, 0);
    EXPECT_EQ(g_editEvents[0].userData, &userValue);
    UtString typed(*R0CameraTextGetText(box->text));
    EXPECT_STREQ(UtStrGetChars(typed.Buffer()), "typed");
    // Other notifications, windows without a control and windows that are
    // not the program's children are left to the default handling.
    HostWindowSend(Main(), HOST_WM_COMMAND, uint64_t(0x0100) << 16 | 7, int64_t(editWindow));
    HostWindowSend(Main(), HOST_WM_COMMAND, changed, int64_t(stray));
    HostWindowSend(Main(), HOST_WM_COMMAND, changed, int64_t(elsewhere));
    // This handle belongs to no window, so the lookup has to cope with finding nothing.
    HostWindowSend(Main(), HOST_WM_COMMAND, changed, 0x7FFFFFFF);
    EXPECT_EQ(g_editEvents.size(), 1u);

    const HostDc dc = HostWindowGetDc(editWindow);
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_CTLCOLOREDIT, dc, int64_t(editWindow)),
              int64_t(HostWindowDefaultBrush()));
    // Windows colours keep red in the lowest byte: 1.0 gives 0xFF, 0.5 gives 127 or 0x7F, and 0.0
    // gives 0, which makes 0x007FFF.
    EXPECT_EQ(HostDcGetTextColor(dc), 0x007FFFu);       // red 255, green 127
    // 0.2 gives 51 or 0x33 and 0.4 gives 102 or 0x66, while the blue of 2.0 stops at 0xFF instead
    // of spilling out of its byte.
    EXPECT_EQ(HostDcGetBackgroundColor(dc), 0xFF6633u); // 51, 102, 255
    const HostDc strayDc = HostWindowGetDc(stray);
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_CTLCOLOREDIT, strayDc, int64_t(stray)), 0);
    // The stray window's text colour is still black, so the first control's colours were not
    // applied to it.
    EXPECT_EQ(HostDcGetTextColor(strayDc), 0x000000u);

    // A control that is gone takes its window with it.
    edit.reset();
    EXPECT_FALSE(HostWindowExists(editWindow));
    // This window outlives the control it was attached to, and a message about it must still lead
    // to no callback.
    HostWindowSend(Main(), HOST_WM_COMMAND, changed, int64_t(elsewhere));
    EXPECT_EQ(g_editEvents.size(), 1u);
}

TEST_F(WindowTest, PaintPresentsTheLastFrameAgainWhileTheRepaintBitIsSet) {
    ASSERT_EQ(Start("ResolutionSwitch=0\r\n"), 0);
    // The device calls of a frame, in order.
    auto frameCalls = [] {
        // Keeps only the four calls that frame a picture, in the order they were logged, so other
        // device calls do not disturb the comparison.
        std::vector<std::string> out;
        for (const HostRenderCall& call : HostRenderCallLog())
            for (const char* op : {"Clear", "BeginScene", "EndScene", "Present"})
                if (call.op == op)
                    out.push_back(op);
        return out;
    };
    // A last frame with a red viewport (10, 20)-(330, 260).
    R0Camera* camera = R0CameraCreate();
    // A width of 321 from 10 ends at pixel 330 and a height of 241 from 20 ends at 260, the two
    // corners read back below.
    R0CameraSetViewport(camera, 10, 20, 321, 241, 0, 0);
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    const float red[4] = {1, 0, 0, 1};
    R0CameraBeginFrame();
    R0CameraClear(1, red);
    R0CameraEndScene();
    R0CameraEndFrame();
    // Forgets the calls of the frame just drawn, so whatever is logged next comes from a paint
    // message.
    HostRenderClearCallLog();
    HostWindowInfo info;
    ASSERT_TRUE(HostWindowGetInfo(Main(), &info));
    // Start-up may already have validated the window, so the final check counts from here.
    const int32_t validated = info.validated;

    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_PAINT, 0, 0), 1); // bit clear: nothing drawn
    EXPECT_TRUE(frameCalls().empty());
    R0SystemGetState()->flags |= R0_STATE_REPAINT;
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_PAINT, 0, 0), 1);
    EXPECT_EQ(frameCalls(),
              (std::vector<std::string>{"BeginScene", "Clear", "EndScene", "Present"}));
    // The clear's blue is covered again by the last frame's pixels.
    for (const auto& [x, y] : {std::pair{10, 20}, std::pair{330, 260}})
        EXPECT_EQ(HostRenderFramePixel(x, y), 0xFFFF0000u) << x << ", " << y;
    // Without a render camera the paint is only validated.
    R0CameraDestroy(camera);
    HostRenderClearCallLog();
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_PAINT, 0, 0), 1);
    EXPECT_TRUE(frameCalls().empty());
    ASSERT_TRUE(HostWindowGetInfo(Main(), &info));
    // Three paints were sent and each was validated, whether or not it drew anything.
    EXPECT_EQ(info.validated, validated + 3);
}

TEST_F(WindowTest, TheMouseFollowsTheMainWindowOnlyWhenWindowed) {
    struct Case {
        const char* config;
        int32_t x;
        uint32_t buttons;
    } cases[] = {{"ResolutionSwitch=0\r\n", 30, 1u}, {"FullScreen=1\r\n", 0, 0u}};
    for (const Case& c : cases) {
        ASSERT_EQ(Start(c.config), 0) << c.config;
        ASSERT_EQ(R0MouseInit(0), 0);
        // The position is packed like a size, with x = 30 in the low 16 bits and y = 40 in the
        // high ones.
        HostWindowPostMessage(Main(), HOST_WM_MOUSEMOVE, 0, 30 | 40 << 16);
        HostWindowPostMessage(Main(), R0_MSG_LBUTTONDOWN, 0, 30 | 40 << 16);
        // The frame delivers the two posted messages; the poll after it makes their result
        // readable through the getters.
        EXPECT_EQ(EngineFrame(0), 0) << c.config;
        R0MousePoll(0);
        // In full screen the same messages leave x and the buttons at 0, so window messages do not
        // feed the mouse there.
        EXPECT_EQ(R0MouseGetX(), c.x) << c.config;
        EXPECT_EQ(R0MouseGetButtons(), c.buttons) << c.config;
        R0MouseShutdown();
        R0SystemShutDown();
        started = false;
    }
}

TEST_F(WindowTest, ABoundChildTakesTheActivationUntilThePumpFindsItEnded) {
    ASSERT_EQ(Start("ResolutionSwitch=0\r\n"), 0);
    R0SystemAddMessageHook(HookA);
    // The file has to exist in the program folder and also be registered with the fake before it
    // can be launched.
    tree.WriteFile("Lessonlaunch.exe", "fake");
    HostProcessRegisterProgram(tree.At("Lessonlaunch.exe"));
    const uint32_t id =
        R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, nullptr, R0_LAUNCH_BIND_NOW);
    ASSERT_NE(id, 0u);
    // Binding the child at launch hides our window at once, before the child has shown one of its
    // own.
    EXPECT_FALSE(HostDesktopIsVisible(Main()));
    const HostWindow child = HostProcessFakeShowWindow(id, {0, 0, 800, 600});

    // The click activates our hidden window, and the next frame has to hand the foreground on to
    // the child.
    HostWindowPostMessage(Main(), HOST_WM_ACTIVATE, HOST_WA_CLICKACTIVE, 0);
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_EQ(HostDesktopGetForeground(), child);
    EXPECT_FALSE(HostDesktopIsVisible(Main()));
    EXPECT_EQ(Flags() & R0_STATE_CHILD_ACTIVE, uint32_t(R0_STATE_CHILD_ACTIVE));

    // The exit alone changes nothing on our side: the next frame notices it, drops the binding and
    // shows the main window again.
    HostProcessFakeExit(id);
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_EQ(Flags() & R0_STATE_CHILD_ACTIVE, 0u);
    EXPECT_EQ(R0SystemGetState()->boundChild, nullptr);
    EXPECT_TRUE(HostDesktopIsVisible(Main()));
    // Over the life of one bound child the hooks hear code 3 and then code 4, once each.
    EXPECT_EQ(g_hookCalls, (std::vector<int32_t>{100003, 100004}));
    // The fixture does not reset the child state, so tests that launch a program do it themselves.
    R0ChildReset();
}

// The pump asks after the bound child every frame; a hidden child that never
// shows a window is answered at once, without waiting for it.
TEST_F(WindowTest, AHiddenChildWithoutAWindowDoesNotHoldThePump) {
    ASSERT_EQ(Start("ResolutionSwitch=0\r\n"), 0);
    tree.WriteFile("Lessonlaunch.exe", "fake");
    HostProcessRegisterProgram(tree.At("Lessonlaunch.exe"));
    const uint32_t id = R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, nullptr,
                                        R0_LAUNCH_BIND_NOW | R0_LAUNCH_HIDDEN);
    ASSERT_NE(id, 0u);
    // Waiting for a child's window would yield to the host, so an unchanged count after three
    // frames shows that the pump did not wait.
    const uint32_t yields = HostProcessYieldCount();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(EngineFrame(0), 0) << frame;
    EXPECT_EQ(HostProcessYieldCount(), yields);
    ASSERT_NE(R0SystemGetState()->boundChild, nullptr);
    // The child stays bound and counts as active even though no window has been found for it.
    EXPECT_EQ(R0SystemGetState()->boundChild->window, 0u);
    EXPECT_NE(Flags() & R0_STATE_CHILD_ACTIVE, 0u);

    HostProcessFakeExit(id);
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_EQ(Flags() & R0_STATE_CHILD_ACTIVE, 0u);
    EXPECT_TRUE(HostDesktopIsVisible(Main()));
    R0ChildReset();
}

namespace {
struct SeenMessage {
    uint64_t window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};
std::vector<SeenMessage> g_seen;
// Takes the place of the library's process function and keeps each message it is offered.
int32_t RecordProcess(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
    g_seen.push_back({window, message, wParam, lParam});
    return 0;
}
} // namespace

TEST_F(WindowTest, TheInterconnectSeesTheMessagesThePlatformLeaves) {
    ASSERT_EQ(Start("ResolutionSwitch=0\r\n"), 0);
    static const HostLibraryEntry entries[] = {
        {HOST_LINKAGE_REGISTER, reinterpret_cast<HostSymbol>(+[] {})},
        {HOST_LINKAGE_POST, reinterpret_cast<HostSymbol>(+[] {})},
        {HOST_LINKAGE_PROCESS, reinterpret_cast<HostSymbol>(&RecordProcess)},
    };
    HostLibraryRegister(tree.At("R0Linkage.dll"), entries, 3);
    g_seen.clear();
    ASSERT_EQ(R0LinkageLoad(), 0);
    // The 2000 lies just past the hook range, which makes this the one message left over for the
    // library.
    HostWindowPostMessage(Main(), HOST_WM_USER, 7, 2000); // no hook range
    HostWindowPostMessage(Main(), HOST_WM_USER, 0, 1500); // the hooks' own
    HostWindowPostMessage(Main(), HOST_WM_CLOSE, 0, 0);   // handled
    // All three messages are dealt with in this one frame, and the close request gives it the
    // answer -2.
    EXPECT_EQ(EngineFrame(0), -2);
    // No hook is registered here, yet 1500 is still not passed on: the range alone decides.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].window, Main());
    EXPECT_EQ(g_seen[0].message, uint32_t(HOST_WM_USER));
    EXPECT_EQ(g_seen[0].wParam, 7u);
    EXPECT_EQ(g_seen[0].lParam, 2000);

    EXPECT_EQ(R0LinkageUnload(), 0);
    // The same message that was passed on before is now answered with 0 by the platform itself.
    EXPECT_EQ(HostWindowSend(Main(), HOST_WM_USER, 7, 2000), 0);
    EXPECT_EQ(g_seen.size(), 1u); // no longer asked
    HostLibraryReset();
}
