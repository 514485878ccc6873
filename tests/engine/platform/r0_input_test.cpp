/*
 * Drives the keyboard, mouse and joypad modules through fakes of the host's input, desktop and
 * message boxes. A test sets keys, sends messages or queues device states, calls the module's
 * poll, and then reads positions, buttons and their changes since the poll before. Configuration
 * flags and fake devices must be in place before a module's init, which picks its source from
 * them. The modules report state 0 when off, 1 when on but not reading, and 2 when reading. That
 * answer also depends on shared globals, the system state's active flag and the rendering layer's
 * window values, which the fixture sets up and clears.
 */
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_input_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_device.h"
#include "engine/platform/r0_error.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_input.h"
#include "engine/render/pr_state.h"
#include "tests/support/host_exit_catcher.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

namespace {
constexpr HostWindow kContent = 0x10;
constexpr HostWindow kOther = 0x20;

// A content window at (100, 50) of 800 x 600, the program active.
class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostInputReset();
        HostDesktopReset();
        R0ConfigResetDefaults();
        *R0SystemGetState() = R0SystemState{};
        // Without this flag the keyboard poll reads nothing and the keyboard hook lets every key
        // tried here pass.
        R0SystemGetState()->flags = R0_STATE_ACTIVE;
        R0SystemGetState()->contentWindow = kContent;
        // The rectangle is left, top, right, bottom: 900 - 100 = 800 wide and 650 - 50 = 600 high.
        // The offset keeps screen and content coordinates apart, so mixing them up fails a test.
        HostDesktopAddWindow({kContent, 1, 0, 0, {100, 50, 900, 650}, true, false});
        // The rendering layer has its own active value. The joypad state follows this one, not
        // just the system flag.
        PR_State.window.active = 1;
        // Creation is deferred before the devices are initialized, so a fake device that a test
        // adds after SetUp is still found by the module's init.
        PR_Input_SetDeferCreation(1);
        PR_Input_InitializeDevices();
    }
    void TearDown() override {
        // The modules stop before the rendering layer releases the input devices they read from.
        R0MouseShutdown();
        R0KeyboardShutdown();
        R0JoyPadShutdown();
        PR_Input_ReleaseDevices();
        PR_Input_SetDeferCreation(0);
        PR_State.window = PR_WindowValues{};
        R0ConfigResetDefaults();
        *R0SystemGetState() = R0SystemState{};
        HostDesktopReset();
        HostInputReset();
    }
    // Takes effect only if called before the module's init. The fixture's reset to defaults
    // removes the flag again.
    static void Set(uint32_t flag) { R0GetSystemConfig()->flags |= flag; }
};

// Packs a position as mouse messages do, x in the low 16 bits and y in the next 16. The casts to
// uint16_t stop a negative x from spilling its sign into y: (-5, 20) becomes 0x0014FFFB.
int64_t Point(int32_t x, int32_t y) {
    return int64_t(uint16_t(x)) | int64_t(uint16_t(y)) << 16;
}
} // namespace

TEST_F(InputTest, DeviceTableRowsAndList) {
    // Rows are indexed by device number: 1 mouse, 2 keyboard, 3 joypad.
    EXPECT_EQ(R0DeviceOpsTable[1].init, R0MouseInit);
    EXPECT_EQ(R0DeviceOpsTable[2].poll, R0KeyboardPoll);
    EXPECT_EQ(R0DeviceOpsTable[3].shutdown, R0JoyPadShutdown);
    EXPECT_EQ(R0DeviceList[0], 1u);
    EXPECT_EQ(R0DeviceList[4], 5u);
    // These rows must still hold a function that can be called, since the call goes straight
    // through the table.
    for (uint32_t row : {0u, 6u, 7u})
        EXPECT_EQ(R0DeviceOpsTable[row].init(0), 0);
}

TEST_F(InputTest, KeyboardReadsThePolledKeysAndCopiesEnter) {
    EXPECT_EQ(R0KeyboardKeyDown('A'), 0); // off
    ASSERT_EQ(R0KeyboardInit(0), 0);
    EXPECT_EQ(R0KeyboardGetState(), 2);
    HostKeySetDown(R0_VK_SHIFT, true);
    HostKeySetDown(R0_VK_LSHIFT, true);
    HostKeySetDown(R0_VK_RETURN, true);
    HostKeySetDown('A', true);
    // The first poll sees A go from up to down, which is a press. The second finds it still down,
    // so the press ends and the key counts as held.
    R0KeyboardPoll(0);
    EXPECT_EQ(R0KeyboardKeyDown(R0_VK_SHIFT), 0); // the generic code is not read
    EXPECT_EQ(R0KeyboardKeyDown(R0_VK_LSHIFT), 1);
    EXPECT_EQ(R0KeyboardKeyDown(R0_VK_ENTER_COPY), 1);
    EXPECT_EQ(R0KeyboardKeyPressed('A'), 1);
    // Only the low eight bits of the code count: 65 + 256 = 321, and 321 & 255 is 65 again.
    EXPECT_EQ(R0KeyboardKeyDown('A' + 256), 1);
    R0KeyboardPoll(0);
    EXPECT_EQ(R0KeyboardKeyPressed('A'), 0);
    EXPECT_EQ(R0KeyboardKeyHeld('A'), 1);
    HostKeySetDown(R0_VK_LSHIFT, false);
    R0KeyboardPoll(0);
    EXPECT_EQ(R0KeyboardKeyDown(R0_VK_LSHIFT), 0);
    EXPECT_EQ(R0KeyboardKeyReleased(R0_VK_LSHIFT), 1);

    // Inactive: nothing is read.
    R0SystemGetState()->flags = 0;
    // A is still down on the host, so the 0 below shows that an inactive poll clears the keys
    // instead of keeping the last ones.
    R0KeyboardPoll(0);
    EXPECT_EQ(R0KeyboardGetState(), 1);
    EXPECT_EQ(R0KeyboardKeyDown('A'), 0);
    R0KeyboardShutdown();
    EXPECT_EQ(R0KeyboardGetState(), 0);
}

TEST_F(InputTest, PolledKeysAreTheHundredAndOneDistinctCodes) {
    bool seen[256] = {};
    for (uint8_t key : R0KeyboardPolledKeys) {
        // A code listed twice finds its slot already set on the second pass.
        EXPECT_FALSE(seen[key]) << int(key);
        seen[key] = true;
    }
    EXPECT_FALSE(seen[R0_VK_SHIFT] || seen[R0_VK_CONTROL] || seen[R0_VK_MENU]);
}

TEST_F(InputTest, HookSwallowsTaskKeysWhileActive) {
    Set(R0_CONFIG_DISABLE_TASK_KEYS);
    ASSERT_EQ(R0KeyboardInit(0), 0);
    EXPECT_EQ(HostKeyboardHookCount(), 1);
    // Escape is swallowed with Ctrl or with the event's last flag, Tab with that flag, and the
    // Windows and Alt keys on their own. 'A' passes even with both.
    const struct {
        HostKeyEvent event;
        bool ctrl;
        bool swallowed;
    } cases[] = {
        {{R0_VK_ESCAPE, true, false}, true, true}, {{R0_VK_ESCAPE, true, false}, false, false},
        {{R0_VK_ESCAPE, true, true}, false, true}, {{R0_VK_TAB, true, true}, false, true},
        {{R0_VK_TAB, true, false}, false, false},  {{R0_VK_LWIN, true, false}, false, true},
        {{R0_VK_RWIN, false, false}, false, true}, {{R0_VK_LMENU, true, false}, false, true},
        {{R0_VK_RMENU, true, false}, false, true}, {{'A', true, true}, true, false},
    };
    for (const auto& c : cases) {
        // The event does not carry Ctrl. The hook looks it up in the key state, so it is set or
        // cleared before each send.
        HostKeySetDown(R0_VK_CONTROL, c.ctrl);
        EXPECT_EQ(HostKeyboardHookSend(c.event), c.swallowed) << c.event.virtualKey;
    }
    R0SystemGetState()->flags = 0;
    EXPECT_FALSE(HostKeyboardHookSend({R0_VK_LWIN, true, false}));
    R0KeyboardShutdown();
    EXPECT_EQ(HostKeyboardHookCount(), 0);

    TraceCapture trace;
    // A hook that cannot be installed does not fail the init: it returns 0 and leaves the keyboard
    // on, with one warning. The state is 1 while the program is still inactive from above.
    HostKeyboardHookFailNextInstall();
    ASSERT_EQ(R0KeyboardInit(0), 0);
    EXPECT_EQ(R0KeyboardGetState(), 1);
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0], "WARNING: R0KeyboardInit - Failed to disable task keys.\n");
}

TEST_F(InputTest, MessageMouseFollowsTheFeed) {
    EXPECT_EQ(R0MouseSetPosition(1, 1), -1);
    ASSERT_EQ(R0MouseInit(0), 0);
    EXPECT_EQ(R0MouseGetState(), 2);
    // The poll uses the desktop cursor to see which window is under the pointer, while the
    // position comes from the messages. Both name the same spot: 150 - 100 = 50 and 60 - 50 = 10.
    HostDesktopSetCursorPos(150, 60);
    R0MouseOnMessage(R0_MSG_MOUSEMOVE, 0, Point(50, 10));
    R0MouseOnMessage(R0_MSG_LBUTTONDOWN, 0, Point(50, 10));
    R0MousePoll(0);
    EXPECT_EQ(R0MouseGetState(), 2);
    EXPECT_EQ(R0MouseGetX(), 50);
    EXPECT_EQ(R0MouseGetDY(), 10);
    EXPECT_EQ(R0MouseGetButtonsPressed(), 1u);
    R0MouseOnMessage(R0_MSG_MOUSEMOVE, 0, Point(-5, 20)); // signed 16-bit halves
    R0MouseOnMessage(R0_MSG_LBUTTONUP, 0, 0);
    R0MouseOnMessage(R0_MSG_RBUTTONDOWN, 0, 0);
    // Everything fed since the last poll is taken together: left up and right down leave buttons
    // at 2 and released at 1, and x moves by -5 - 50 = -55.
    R0MousePoll(0);
    EXPECT_EQ(R0MouseGetX(), -5);
    EXPECT_EQ(R0MouseGetDX(), -55);
    EXPECT_EQ(R0MouseGetButtons(), 2u);
    EXPECT_EQ(R0MouseGetButtonsReleased(), 1u);
    EXPECT_EQ(R0MouseGetWheelDelta(), 0);

    // The pointer over another window, or outside: state 1.
    HostDesktopAddWindow({kOther, 2, 0, 0, {120, 55, 200, 100}, true, false});
    // The cursor is still at (150, 60), inside the new window's rectangle from (120, 55) to (200,
    // 100).
    R0MousePoll(0);
    EXPECT_EQ(R0MouseGetState(), 1);
    HostDesktopSetCursorPos(5, 5);
    R0MousePoll(0);
    EXPECT_EQ(R0MouseGetState(), 1);

    HostDesktopClearLog();
    // Content coordinates go in and screen coordinates reach the desktop: 30 + 100 = 130 and 40 +
    // 50 = 90. The stored x changes at once, without a poll.
    EXPECT_EQ(R0MouseSetPosition(30, 40), 0);
    ASSERT_EQ(HostDesktopCursorMoves().size(), 1u);
    EXPECT_EQ(HostDesktopCursorMoves()[0], std::make_pair(130, 90));
    EXPECT_EQ(R0MouseGetX(), 30);
}

TEST_F(InputTest, HardwareMouseIgnoresClicksOverOtherWindows) {
    Set(R0_CONFIG_HARDWARE_MOUSE);
    uint32_t mouse = HostInputAddDevice(
        {HOST_INPUT_TYPE_MOUSE, "Mouse", {{HOST_INPUT_OBJECT_X, 0}}, false, true});
    ASSERT_EQ(R0MouseInit(0), 0);
    ASSERT_EQ(R0MouseGetState(), 2);
    PR_InputDevice* device = PR_Input_FindDevice(PR_INPUT_KIND_MOUSE);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->clampMaxX, 800);
    EXPECT_EQ(device->clampMaxY, 600);

    // The queued state carries no movement, so the position is the desktop cursor's, made relative
    // to the content window: 300 - 100 and 250 - 50, both 200.
    HostDesktopSetCursorPos(300, 250);
    HostInputQueueMouse(mouse, {0, 0, 120, {0x80}});
    R0MousePoll(0);
    EXPECT_EQ(R0MouseGetX(), 200);
    EXPECT_EQ(R0MouseGetY(), 200);
    EXPECT_EQ(R0MouseGetButtonsPressed(), 1u);
    EXPECT_EQ(R0MouseGetWheelDelta(), 120);

    // A press that starts over another visible window does not count.
    HostDesktopAddWindow({kOther, 2, 0, 0, {250, 200, 400, 300}, true, false});
    HostInputQueueMouse(mouse, {0, 0, 0, {0, 0x80}});
    R0MousePoll(0);
    EXPECT_EQ(R0MouseGetButtons(), 0u);
    EXPECT_EQ(R0MouseGetButtonsPressed(), 0u);
    HostDesktopShow(kOther, HOST_DESKTOP_HIDE);
    // The same press again, now with the other window hidden. The ignored one was never recorded
    // as down, so this one counts as new: button 1 is bit value 2.
    HostInputQueueMouse(mouse, {0, 0, 0, {0, 0x80}});
    R0MousePoll(0);
    EXPECT_EQ(R0MouseGetButtonsPressed(), 2u);

    HostDesktopClearLog();
    EXPECT_EQ(R0MouseSetPosition(10, 20), 0);
    // With the hardware mouse the new position is written into the device's state, and the desktop
    // cursor stays where it is.
    EXPECT_EQ(reinterpret_cast<HostMouseState*>(device->state)->x, 10);
    EXPECT_TRUE(HostDesktopCursorMoves().empty());
}

TEST_F(InputTest, HardwareMouseWithoutDeviceStaysOff) {
    Set(R0_CONFIG_HARDWARE_MOUSE);
    TraceCapture trace;
    // A missing mouse is no init error: the call returns 0, and only the state and the warning
    // tell.
    ASSERT_EQ(R0MouseInit(0), 0);
    EXPECT_EQ(R0MouseGetState(), 0);
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0],
              "WARNING: R0MouseInit - Failed to initialize mouse input interface.\n");
}

TEST_F(InputTest, TwoJoypadsAreRead) {
    HostFakeInputDevice pad{HOST_INPUT_TYPE_GAMEPAD,
                            "Pad",
                            {{HOST_INPUT_OBJECT_X, 0},
                             {HOST_INPUT_OBJECT_Y, 1},
                             {HOST_INPUT_OBJECT_Z, 2},
                             {HOST_INPUT_OBJECT_RZ, 3}},
                            false,
                            true};
    uint32_t first = HostInputAddDevice(pad);
    uint32_t second = HostInputAddDevice(pad);
    HostInputAddDevice(pad); // a third is not used
    EXPECT_EQ(R0JoyPadGetState(), 0);
    ASSERT_EQ(R0JoyPadInit(0), 0);
    EXPECT_EQ(R0JoyPadGetState(), 2);
    EXPECT_EQ(R0JoyPadGetCount(), 2);

    HostJoystickState s{};
    s.x = 500;
    s.y = -1000;
    s.rz = 30;
    s.buttons[0] = 0x80;
    s.buttons[31] = 0x80;
    s.buttons[40] = 0x80; // beyond the 32 buttons
    HostInputQueueJoystick(first, s);
    // Cleared so that the second pad gets z alone and a mix-up between the pads would show.
    s = HostJoystickState{};
    s.z = 7;
    HostInputQueueJoystick(second, s);
    R0JoyPadPoll(0);
    // The pointer is read again after the next poll, so it must refer to the live pad, not to a
    // snapshot.
    const R0JoyPad* a = R0JoyPadGet(0);
    EXPECT_EQ(a->x, 500);
    EXPECT_EQ(a->dy, -1000);
    EXPECT_EQ(a->rz, 30);
    // Button n sets bit n, so buttons 0 and 31 give 0x80000001 and button 40 leaves no trace.
    EXPECT_EQ(a->buttons, 0x80000001u);
    EXPECT_EQ(R0JoyPadGet(1)->z, 7);
    EXPECT_EQ(R0JoyPadGet(2), nullptr);
    s = HostJoystickState{};
    s.x = 200;
    HostInputQueueJoystick(first, s);
    R0JoyPadPoll(0);
    // 200 - 500 = -300, the change since the poll before.
    EXPECT_EQ(a->dx, -300);
    EXPECT_EQ(a->previousButtons, 0x80000001u);

    PR_State.window.active = 0;
    // No poll comes between, so the state is worked out from the window value at the time of the
    // call.
    EXPECT_EQ(R0JoyPadGetState(), 1);
}

TEST_F(InputTest, NoJoypadStaysOff) {
    TraceCapture trace;
    ASSERT_EQ(R0JoyPadInit(0), 0);
    EXPECT_EQ(R0JoyPadGetState(), 0);
    EXPECT_EQ(trace.Lines().back(),
              "WARNING: R0JoyPadInit - Failed to initialize joypad input interface.\n");
}

TEST(InputKit, MissingKitEndsWithTheVersionBox) {
    HostInputReset();
    HostMessageBoxClearLog();
    HostInputSetKitMissing(true);
    // The handler must be set before the devices are initialized, because it turns the missing kit
    // into the message box and the exit.
    PR_SetErrorHandler(R0PR_ErrorHandler);
    // The failing call ends the process, so the catcher turns the host's exit into its code, 1,
    // and lets the test go on.
    EXPECT_EQ(CatchHostExit([] { PR_Input_InitializeDevices(); }), 1);
    PR_SetErrorHandler(nullptr);
    ASSERT_FALSE(HostMessageBoxLog().empty());
    EXPECT_EQ(HostMessageBoxLog().back().text, "Invalid D3D version error.");
    HostMessageBoxClearLog();
    HostInputReset();
}
