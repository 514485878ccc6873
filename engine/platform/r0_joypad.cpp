/*
 * Gathers the game controllers into a fixed table and turns each raw reading into button bits,
 * axis values and axis deltas. R0JoyPadInit fills g_pads and raises its state, without which
 * R0JoyPadPoll reads nothing. Each successful poll moves the old buttons aside before storing new
 * ones, so a caller holding a pad can compare the two.
 */
#include "engine/platform/r0_input.h"

#include "engine/render/pr_input.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_debug.h"

namespace {
// devices[i] and pads[i] describe the same controller, and only the first count entries are in
// use.
struct JoyPads {
    int32_t state;
    int32_t count;
    PR_InputDevice* devices[R0_JOYPAD_MAX];
    R0JoyPad pads[R0_JOYPAD_MAX];
};
JoyPads g_pads;

// The delta is taken before the axis is overwritten: an axis at 100 that now reads 130 gives a
// delta of 30.
void Follow(int32_t value, int32_t* axis, int32_t* delta) {
    *delta = value - *axis;
    *axis = value;
}
} // namespace

int32_t R0JoyPadInit(uint32_t) {
    if (g_pads.state != 0)
        return 0;
    g_pads = JoyPads{};
    PR_Input_CreateDevices(HOST_INPUT_CLASS_GAME);
    for (int32_t i = 0; i < PR_Input_DeviceCount() && g_pads.count < R0_JOYPAD_MAX; ++i)
        if (PR_Input_GetDevice(i)->kind == PR_INPUT_KIND_GAMECONTROLLER)
            g_pads.devices[g_pads.count++] = PR_Input_GetDevice(i);
    // State stays 0 here, so polling does nothing and a later init searches again. The result is 0
    // as well, so callers must ask for the state or count.
    if (g_pads.count == 0) {
        UtDebugPrint("WARNING: R0JoyPadInit - Failed to initialize joypad input interface.\n");
        return 0;
    }
    g_pads.state = 2;
    return 0;
}

int32_t R0JoyPadPoll(uint32_t) {
    if (g_pads.state == 0)
        return 0;
    for (int32_t i = 0; i < g_pads.count; ++i) {
        PR_InputDevice* device = g_pads.devices[i];
        R0JoyPad& pad = g_pads.pads[i];
        HostJoystickState s{};
        if (ReadJoystickDevice(device->device, &s) != HOST_INPUT_OK)
            continue;
        pad.previousButtons = pad.buttons;
        pad.buttons = 0;
        // Button b becomes bit b: a reading of 0x80 for button 3 adds 8.
        for (int32_t b = 0; b < 32; ++b)
            if (s.buttons[b] & 0x80)
                pad.buttons |= 1u << b;
        if (device->axes & PR_INPUT_AXIS_X)
            Follow(s.x, &pad.x, &pad.dx);
        if (device->axes & PR_INPUT_AXIS_Y)
            Follow(s.y, &pad.y, &pad.dy);
        if (device->axes & PR_INPUT_AXIS_Z)
            Follow(s.z, &pad.z, &pad.dz);
        if (device->axes & PR_INPUT_AXIS_RZ)
            Follow(s.rz, &pad.rz, &pad.drz);
    }
    return 0;
}

int32_t R0JoyPadShutdown() {
    g_pads.state = 0;
    return 0;
}

int32_t R0JoyPadGetState() {
    if (g_pads.state == 0)
        return 0;
    bool acquired = g_pads.count > 0 && g_pads.devices[0]->acquired;
    return PR_State.window.active && acquired ? 2 : 1;
}

int32_t R0JoyPadGetCount() {
    return g_pads.count;
}

const R0JoyPad* R0JoyPadGet(int32_t index) {
    return index >= 0 && index < g_pads.count ? &g_pads.pads[index] : nullptr;
}
