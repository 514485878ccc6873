/*
 * Runs the input layer against a fake host: a test adds fake devices, calls
 * PR_Input_InitializeDevices, then compares the layer's device table with what the fake logged for
 * each device. Errors arrive through a handler that appends to g_errors. Window state, settings,
 * hooks and the fake host are global, so the fixture sets them before each test and clears up
 * afterwards. Devices have to be added before they are enumerated, and queued readings are used up
 * in order by later reads.
 */
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_input_fake.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_input.h"
#include "engine/render/pr_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<int32_t> g_errors;
void RecordError(int32_t code) {
    g_errors.push_back(code);
}

class PrInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostInputReset();
        g_errors.clear();
        PR_SetErrorHandler(RecordError);
        // The same handle is expected in the keyboard's log and is given to the fake desktop
        // window in the activation test.
        PR_State.window.window = 0x44;
        PR_State.window.instance = 9;
        PR_State.window.active = 1;
        PR_Settings.windowed = 1;
        PR_Input_SetDeferCreation(0);
        PR_Input_SetFilterHook(nullptr);
    }
    void TearDown() override {
        // Devices are released while the fake host still holds their records; HostInputReset comes
        // last.
        PR_Input_ReleaseDevices();
        PR_SetErrorHandler(nullptr);
        PR_State.window = PR_WindowValues{};
        HostInputReset();
    }
};

// A game controller with two axes, a slider, a hat and a button. X and Y carry an extra true, and
// the enumeration test expects a forceFeedbackAxes of 2 from them.
HostFakeInputDevice Pad(const char* name) {
    return {HOST_INPUT_TYPE_GAMEPAD,
            name,
            {{HOST_INPUT_OBJECT_X, 0, true},
             {HOST_INPUT_OBJECT_Y, 1, true},
             {HOST_INPUT_OBJECT_SLIDER, 2},
             {HOST_INPUT_OBJECT_POV, 3},
             {HOST_INPUT_OBJECT_BUTTON, 4}},
            true,
            true};
}

HostFakeInputDevice Mouse() {
    return {HOST_INPUT_TYPE_MOUSE,
            "Mouse",
            {{HOST_INPUT_OBJECT_X, 0}, {HOST_INPUT_OBJECT_Y, 1}, {HOST_INPUT_OBJECT_Z, 2}},
            false,
            true};
}

// As a filter hook, returning true leaves the class out: PR_Input_CreateDevices then makes no game
// devices.
bool SkipGame(uint32_t deviceClass) {
    return deviceClass == HOST_INPUT_CLASS_GAME;
}
} // namespace

TEST_F(PrInputTest, MissingOrFailingKitGoesThroughTheErrorPath) {
    // The three failures add to one list: a missing kit reports -14, a failed open -15, and a good
    // open that finds no device also reports -15.
    HostInputSetKitMissing(true);
    PR_Input_InitializeDevices();
    EXPECT_EQ(g_errors, std::vector<int32_t>{-14});
    HostInputSetKitMissing(false);
    HostInputSetOpenResult(HOST_INPUT_FAILED);
    PR_Input_InitializeDevices();
    EXPECT_EQ(g_errors, (std::vector<int32_t>{-14, -15}));
    HostInputSetOpenResult(HOST_INPUT_OK);
    PR_Input_InitializeDevices(); // no device at all
    EXPECT_EQ(g_errors, (std::vector<int32_t>{-14, -15, -15}));
    EXPECT_EQ(HostInputOpenVersion(), 0x800u);
}

TEST_F(PrInputTest, EnumeratesAndSetsUpEachKind) {
    uint32_t keyboard = HostInputAddDevice({HOST_INPUT_TYPE_KEYBOARD, "Keys", {}, false, true});
    uint32_t mouse = HostInputAddDevice(Mouse());
    uint32_t pad1 = HostInputAddDevice(Pad("Pad 1"));
    uint32_t pad2 = HostInputAddDevice(Pad("Pad 2"));
    // Neither this device nor the next may be counted: one is of an unhandled type, the other has
    // its last flag false. Six devices are added and four are expected.
    HostInputAddDevice({HOST_INPUT_TYPE_OTHER, "Tablet", {}, false, true});
    HostInputAddDevice({HOST_INPUT_TYPE_JOYSTICK, "Unplugged", {}, false, false});
    PR_Input_InitializeDevices();
    EXPECT_TRUE(g_errors.empty());
    ASSERT_EQ(PR_Input_DeviceCount(), 4);

    const HostInputDeviceRecord* k = HostInputDeviceLog(keyboard);
    EXPECT_EQ(k->format, HOST_INPUT_FORMAT_KEYBOARD);
    EXPECT_EQ(k->cooperativeLevel,
              HOST_INPUT_COOP_FOREGROUND | HOST_INPUT_COOP_NOWINKEY | HOST_INPUT_COOP_NONEXCLUSIVE);
    EXPECT_EQ(k->window, 0x44u);
    EXPECT_TRUE(k->acquired);

    PR_InputDevice* m = PR_Input_FindDevice(PR_INPUT_KIND_MOUSE);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->stateSize, 20u);
    // No bounds have been set yet, so 640 is the default limit.
    EXPECT_EQ(m->clampMaxX, 640);
    EXPECT_TRUE(HostInputDeviceLog(mouse)->ranges.empty()); // mouse axes keep their range

    const HostInputDeviceRecord* p = HostInputDeviceLog(pad1);
    EXPECT_EQ(p->format, HOST_INPUT_FORMAT_JOYSTICK);
    EXPECT_EQ(p->cooperativeLevel, HOST_INPUT_COOP_FOREGROUND | HOST_INPUT_COOP_EXCLUSIVE);
    EXPECT_EQ(p->deadZone, 1000u);
    EXPECT_FALSE(p->autoCentre);
    // The pad has five objects, but the hat and the button get no range.
    ASSERT_EQ(p->ranges.size(), 3u); // X, Y and the slider
    EXPECT_EQ(p->ranges[0].second, std::make_pair(-1000, 1000));
    // Of two matching devices the search returns the one added first.
    PR_InputDevice* first = PR_Input_FindDevice(PR_INPUT_KIND_GAMECONTROLLER);
    EXPECT_STREQ(first->name, "Pad 1");
    EXPECT_EQ(first->forceFeedbackAxes, 2);
    EXPECT_EQ(first->stateSize, 272u);
    // The slider and hat counts run over every device.
    EXPECT_EQ(first->axes, PR_INPUT_AXIS_X | PR_INPUT_AXIS_Y | PR_INPUT_SLIDER_0 | PR_INPUT_POV_0);
    // Index 3 is Pad 2, after the keyboard, the mouse and Pad 1. Pad 1 took slider 0 and hat 0, so
    // the slider bit is the next one and the hat bit is shifted by one.
    EXPECT_EQ(PR_Input_GetDevice(3)->axes,
              PR_INPUT_AXIS_X | PR_INPUT_AXIS_Y | PR_INPUT_SLIDER_1 | (PR_INPUT_POV_0 << 1));
    EXPECT_NE(HostInputDeviceLog(pad2), nullptr);

    // The acquire call looks at the window state first: while the window is inactive it leaves the
    // pad unacquired, and once it is active again the same call takes the pad back.
    PR_State.window.active = 0;
    PR_Input_AcquireDevices();
    EXPECT_FALSE(HostInputDeviceLog(pad1)->acquired);
    PR_State.window.active = 1;
    PR_Input_AcquireDevices();
    EXPECT_TRUE(HostInputDeviceLog(pad1)->acquired);

    // Release undoes the whole start-up: the created devices, the open kit and the table, so that
    // initialising again starts from nothing.
    PR_Input_ReleaseDevices();
    EXPECT_EQ(HostInputCreatedCount(), 0);
    EXPECT_FALSE(HostInputIsOpen());
    EXPECT_EQ(PR_Input_DeviceCount(), 0);

    // A second start-up in the same process counts sliders and hats afresh.
    PR_Input_InitializeDevices();
    ASSERT_EQ(PR_Input_DeviceCount(), 4);
    EXPECT_EQ(PR_Input_FindDevice(PR_INPUT_KIND_GAMECONTROLLER)->axes,
              PR_INPUT_AXIS_X | PR_INPUT_AXIS_Y | PR_INPUT_SLIDER_0 | PR_INPUT_POV_0);
    EXPECT_EQ(PR_Input_GetDevice(3)->axes,
              PR_INPUT_AXIS_X | PR_INPUT_AXIS_Y | PR_INPUT_SLIDER_1 | (PR_INPUT_POV_0 << 1));
    PR_Input_ReleaseDevices();
}

TEST_F(PrInputTest, DeferredCreationEnumeratesOneClassAtATime) {
    HostInputAddDevice({HOST_INPUT_TYPE_KEYBOARD, "Keys", {}, false, true});
    HostInputAddDevice(Mouse());
    HostInputAddDevice(Pad("Pad"));
    PR_Input_SetDeferCreation(1);
    PR_Input_InitializeDevices();
    // With deferral on, initialising makes no devices; they come from PR_Input_CreateDevices,
    // which returns how many it has just made, not the total.
    EXPECT_EQ(PR_Input_DeviceCount(), 0);
    EXPECT_EQ(PR_Input_CreateDevices(HOST_INPUT_CLASS_POINTER), 1);
    EXPECT_EQ(PR_Input_FindDevice(PR_INPUT_KIND_KEYBOARD), nullptr);
    PR_Input_SetFilterHook(SkipGame);
    EXPECT_EQ(PR_Input_CreateDevices(HOST_INPUT_CLASS_GAME), 0);
    PR_Input_SetFilterHook(nullptr);
    // The mouse exists already and the keyboard is left out, so the pad is the one new device,
    // giving 1 here and 2 in the table.
    EXPECT_EQ(PR_Input_CreateDevices(HOST_INPUT_CLASS_ALL), 1); // keyboards never
    EXPECT_EQ(PR_Input_DeviceCount(), 2);
    // A device class asked for again makes no second device.
    EXPECT_EQ(PR_Input_CreateDevices(HOST_INPUT_CLASS_POINTER), 0);
    EXPECT_EQ(PR_Input_DeviceCount(), 2);
}

TEST_F(PrInputTest, WithoutTheDeferralEveryDeviceIsMadeOnce) {
    HostInputAddDevice(Mouse());
    HostInputAddDevice(Pad("Pad"));
    PR_Input_InitializeDevices();
    EXPECT_EQ(PR_Input_DeviceCount(), 2);
    // Initialising has already made both devices, so asking by class finds nothing new and returns
    // 0.
    EXPECT_EQ(PR_Input_CreateDevices(HOST_INPUT_CLASS_POINTER), 0);
    EXPECT_EQ(PR_Input_CreateDevices(HOST_INPUT_CLASS_GAME), 0);
    EXPECT_EQ(PR_Input_DeviceCount(), 2);
}

TEST_F(PrInputTest, AtMostSixteenDevicesAndFailedCreationsAreSkipped) {
    // The broken pad is added first. If its failure used up a slot, index 0 would not hold a
    // working "Pad"; the 20 good ones are then cut off at PR_INPUT_MAX_DEVICES.
    uint32_t broken = HostInputAddDevice(Pad("Broken"));
    HostInputFailCreate(broken);
    for (int i = 0; i < 20; ++i)
        HostInputAddDevice(Pad("Pad"));
    PR_Input_InitializeDevices();
    EXPECT_EQ(PR_Input_DeviceCount(), PR_INPUT_MAX_DEVICES);
    EXPECT_STREQ(PR_Input_GetDevice(0)->name, "Pad");
}

TEST_F(PrInputTest, MouseReadingAccumulatesClampsAndRecovers) {
    uint32_t mouse = HostInputAddDevice(Mouse());
    PR_Input_InitializeDevices();
    PR_InputDevice* m = PR_Input_FindDevice(PR_INPUT_KIND_MOUSE);
    ASSERT_NE(m, nullptr);
    PR_InputMouseState s{};
    // One queue entry is used per attempt. The first read takes this one; the second runs into the
    // lost and pending results before it gets the last reading.
    HostInputQueueMouse(mouse, {100, -300, 120, {0x80}});
    HostInputQueueResult(mouse, HOST_INPUT_INPUT_LOST);
    HostInputQueueResult(mouse, HOST_INPUT_PENDING);
    HostInputQueueMouse(mouse, {500, 10, -120, {0, 0x80}});
    ASSERT_EQ(ReadMouseDevice(m, &s), HOST_INPUT_OK);
    // The position is a running sum of moves: 100 gives 420, so x started at 320, the middle of
    // 640.
    EXPECT_EQ(s.x, 420);
    EXPECT_EQ(s.y, 0); // clamped
    EXPECT_EQ(s.z, 120);
    EXPECT_EQ(s.buttons[0], 0x80);
    ASSERT_EQ(ReadMouseDevice(m, &s), HOST_INPUT_OK); // lost, acquired again, pending, read
    // 420 + 500 is 920 and is held at 640. Below, y goes from 0 to 10 because the sum carries on
    // from the clamped value, not from the overshoot. The wheel adds up too: 120 - 120 is 0.
    EXPECT_EQ(s.x, 640);
    EXPECT_EQ(s.y, 10);
    EXPECT_EQ(s.z, 0);
    EXPECT_EQ(s.buttons[1], 0x80);
    PR_Input_SetMouseBounds(m, 0, 0, 800, 600);
    // The wider bounds must be in place first, since 700 lies beyond the old limit of 640. The
    // next move of 50 by 50 then gives 750 and 550.
    PR_Input_SetMousePosition(m, 700, 500);
    HostInputQueueMouse(mouse, {50, 50, 0, {}});
    ReadMouseDevice(m, &s);
    EXPECT_EQ(s.x, 750);
    EXPECT_EQ(s.y, 550);

    // A device that stays pending is given up, not waited on for ever.
    for (int i = 0; i < 100; ++i)
        HostInputQueueResult(mouse, HOST_INPUT_PENDING);
    // The read gives up within the 100 queued results and hands back the last status, so a caller
    // must be ready for HOST_INPUT_PENDING.
    EXPECT_EQ(ReadMouseDevice(m, &s), HOST_INPUT_PENDING);
    EXPECT_EQ(ReadMouseDevice(nullptr, &s), HOST_INPUT_BAD_DEVICE);
}

TEST_F(PrInputTest, ActivationOfTheWindowAcquiresAndReleasesTheDevices) {
    HostDesktopReset();
    HostDesktopAddWindow({0x44, 1, 0, 0, {0, 0, 800, 600}, true, false});
    // A second window, so that something else can come to the front while 0x44 is in its loop.
    HostDesktopAddWindow({0x55, 2, 0, 0, {0, 0, 100, 100}, true, false});
    uint32_t pad = HostInputAddDevice(Pad("Pad"));
    uint32_t mouse = HostInputAddDevice(Mouse());
    PR_Input_InitializeDevices();
    ASSERT_EQ(PR_Input_DeviceCount(), 2);
    auto acquired = [&] {
        return HostInputDeviceLog(pad)->acquired && HostInputDeviceLog(mouse)->acquired;
    };
    // Not simply the opposite of acquired: with one device held and the other let go both are
    // false, so a half-done change fails either check.
    auto released = [&] {
        return !HostInputDeviceLog(pad)->acquired && !HostInputDeviceLog(mouse)->acquired;
    };
    ASSERT_TRUE(acquired());

    PR_HandleActivate(0x44, 6, 0, 0); // deactivated
    EXPECT_TRUE(released());
    PR_HandleActivate(0x44, 6, 1, 0);
    EXPECT_TRUE(acquired());
    // The low half, 2, activates by itself, as the call after next shows. Bit 16 marks the window
    // as minimised and outweighs it, so the devices must be let go.
    PR_HandleActivate(0x44, 6, 2 | (1u << 16), 0); // activated but minimised
    EXPECT_TRUE(released());
    PR_HandleActivate(0x44, 6, 2, 0);
    EXPECT_TRUE(acquired());

    PR_SuspendFocus(0x44, 0x231, 0, 0); // a size-move or menu loop
    EXPECT_TRUE(released());
    PR_ResumeFocus(0x44, 0x232, 0, 0);
    EXPECT_TRUE(acquired());
    PR_SuspendFocus(0x44, 0x231, 0, 0);
    HostDesktopSetForeground(0x55); // the loop ends with another window in front
    // Leaving the loop is not enough to take the devices back: the window must also be the
    // foreground one, or input meant for 0x55 would be captured here.
    PR_ResumeFocus(0x44, 0x232, 0, 0);
    EXPECT_TRUE(released());
    // The fixture resets the fake input but not the fake desktop, so the windows added here are
    // removed by hand.
    HostDesktopReset();
}
