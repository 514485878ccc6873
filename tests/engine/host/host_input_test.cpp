/*
 * Scripts a fake input layer and checks that it replays the script: opening the kit, listing
 * devices, reading a mouse and passing keys along a chain of hooks. The fake's state is global, so
 * the fixture resets it on both sides of a test. Devices, results and motion are put in first, and
 * the reading calls then take them out in order. A device handle must be created, given a format
 * and acquired before a read succeeds.
 */
#include "engine/host/host_input_fake.h"

#include <gtest/gtest.h>

namespace {
struct HostInputTest : ::testing::Test {
    void SetUp() override { HostInputReset(); }
    void TearDown() override { HostInputReset(); }
};

// The user pointer must be a std::vector<uint32_t>; instances are appended in the order the
// devices are reported, which the comparisons below rely on.
bool Collect(const HostInputDeviceInfo& info, void* user) {
    static_cast<std::vector<uint32_t>*>(user)->push_back(info.instance);
    return true;
}

// True stops the event here, so hooks installed earlier do not get it.
bool SwallowTab(const HostKeyEvent& e, void*) {
    return e.virtualKey == 9;
}
// Returning false passes the event on, so this hook counts without changing what the chain
// answers.
bool CountAll(const HostKeyEvent&, void* user) {
    ++*static_cast<int*>(user);
    return false;
}
} // namespace

TEST_F(HostInputTest, KitOpensOnlyWhenPresentAndWithItsVersion) {
    HostInputSetKitMissing(true);
    EXPECT_FALSE(HostInputKitAvailable());
    EXPECT_EQ(HostInputOpen(0x800, 1), HOST_INPUT_FAILED);
    HostInputSetKitMissing(false);
    EXPECT_EQ(HostInputOpen(0x700, 1), HOST_INPUT_VERSION);
    HostInputSetOpenResult(HOST_INPUT_FAILED);
    EXPECT_EQ(HostInputOpen(0x800, 1), HOST_INPUT_FAILED);
    HostInputSetOpenResult(HOST_INPUT_OK);
    EXPECT_EQ(HostInputOpen(0x800, 1), HOST_INPUT_OK);
    EXPECT_TRUE(HostInputIsOpen());
}

TEST_F(HostInputTest, EnumeratesByClassAndReadsScriptedStates) {
    uint32_t mouse = HostInputAddDevice({HOST_INPUT_TYPE_MOUSE, "Mouse", {}, false, true});
    uint32_t pad = HostInputAddDevice({HOST_INPUT_TYPE_GAMEPAD, "Pad", {}, false, true});
    // The last field is false just for this device: the enumeration that passes true leaves it
    // out, the one that passes false lists it.
    uint32_t gone = HostInputAddDevice({HOST_INPUT_TYPE_JOYSTICK, "Stick", {}, false, false});
    ASSERT_EQ(HostInputOpen(0x800, 1), HOST_INPUT_OK);
    std::vector<uint32_t> found;
    HostInputEnumDevices(HOST_INPUT_CLASS_GAME, true, Collect, &found);
    EXPECT_EQ(found, std::vector<uint32_t>{pad});
    found.clear();
    HostInputEnumDevices(HOST_INPUT_CLASS_ALL, false, Collect, &found);
    EXPECT_EQ(found, (std::vector<uint32_t>{mouse, pad, gone}));

    HostInputDevice d = HostInputCreateDevice(mouse);
    ASSERT_NE(d, 0u);
    HostMouseState state{};
    EXPECT_EQ(HostInputAcquire(d), HOST_INPUT_BAD_FORMAT);
    ASSERT_EQ(HostInputSetFormat(d, HOST_INPUT_FORMAT_MOUSE), HOST_INPUT_OK);
    EXPECT_EQ(HostInputGetState(d, &state, sizeof state), HOST_INPUT_NOT_ACQUIRED);
    ASSERT_EQ(HostInputAcquire(d), HOST_INPUT_OK);
    // The size has to match the format; 16 bytes are refused although the device is acquired.
    EXPECT_EQ(HostInputGetState(d, &state, 16), HOST_INPUT_BAD_FORMAT);

    // One queued result is used up per read. The lost result also drops the acquisition, so the
    // third read fails without taking the queued motion, which arrives after the second acquire.
    HostInputQueueResult(mouse, HOST_INPUT_PENDING);
    HostInputQueueResult(mouse, HOST_INPUT_INPUT_LOST);
    HostMouseState moved{5, -3, 120, {0x80, 0, 0x80}};
    HostInputQueueMouse(mouse, moved);
    EXPECT_EQ(HostInputGetState(d, &state, sizeof state), HOST_INPUT_PENDING);
    EXPECT_EQ(HostInputGetState(d, &state, sizeof state), HOST_INPUT_INPUT_LOST);
    EXPECT_EQ(HostInputGetState(d, &state, sizeof state), HOST_INPUT_NOT_ACQUIRED);
    ASSERT_EQ(HostInputAcquire(d), HOST_INPUT_OK);
    ASSERT_EQ(HostInputGetState(d, &state, sizeof state), HOST_INPUT_OK);
    EXPECT_EQ(state.x, 5);
    EXPECT_EQ(state.z, 120);
    // Nothing queued: no motion, buttons as before.
    ASSERT_EQ(HostInputGetState(d, &state, sizeof state), HOST_INPUT_OK);
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.buttons[2], 0x80);
    // The acquire refused for its missing format is not counted.
    EXPECT_EQ(HostInputDeviceLog(mouse)->acquireCount, 2u);

    HostInputFailCreate(pad);
    EXPECT_EQ(HostInputCreateDevice(pad), 0u);
    EXPECT_EQ(HostInputCreatedCount(), 1);
    HostInputReleaseDevice(d);
    EXPECT_EQ(HostInputCreatedCount(), 0);
    EXPECT_EQ(HostInputAcquire(d), HOST_INPUT_BAD_DEVICE);
}

TEST_F(HostInputTest, KeyStatesAndHookChain) {
    HostKeySetDown(0x41, true);
    EXPECT_EQ(HostKeyGetAsyncState(0x41) & 0x8000, 0x8000);
    EXPECT_EQ(HostKeyGetAsyncState(0x141) & 0x8000, 0x8000); // modulo 256
    EXPECT_EQ(HostKeyGetAsyncState(0x42), 0);

    int seen = 0;
    HostKeyboardHook first = HostKeyboardHookInstall(CountAll, &seen);
    HostKeyboardHook second = HostKeyboardHookInstall(SwallowTab, nullptr);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_TRUE(HostKeyboardHookSend({9, true, true}));
    EXPECT_EQ(seen, 0); // the newest hook swallowed it
    // Key 0x41 is not 9, so the newer hook lets it through and CountAll raises seen to 1.
    EXPECT_FALSE(HostKeyboardHookSend({0x41, true, false}));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(HostKeyboardHookRemove(second), 0);
    EXPECT_EQ(HostKeyboardHookRemove(second), -1);
    EXPECT_FALSE(HostKeyboardHookSend({9, true, true}));
    HostKeyboardHookFailNextInstall();
    EXPECT_EQ(HostKeyboardHookInstall(SwallowTab, nullptr), 0u);
}
