// The rendering layer's input devices: keyboards, pointer devices and game
// controllers of the device-input kit, created once and read by polling.
//
// The kit's library is part of the platform and comes from the host layer.
// A missing kit, or one that cannot be opened, is reported through PR_Error
// (-14 and -15), whose engine handler ends the program. With creation
// deferred (the engine's start-up sets it) nothing is enumerated at start:
// the mouse and joypad inits enumerate their own class later.
#pragma once

#include <cstdint>

#include "engine/host/host_input.h"

constexpr int32_t PR_INPUT_MAX_DEVICES = 16;

enum : int32_t {
    PR_INPUT_KIND_KEYBOARD = 0,
    PR_INPUT_KIND_MOUSE = 1,
    PR_INPUT_KIND_GAMECONTROLLER = 2,
    PR_INPUT_KIND_NONE = -1, // a device of no kind the layer takes
};

// Axis flags of a device.
enum : uint32_t {
    PR_INPUT_AXIS_X = 0x1,
    PR_INPUT_AXIS_Y = 0x2,
    PR_INPUT_AXIS_Z = 0x4,
    PR_INPUT_AXIS_RX = 0x8,
    PR_INPUT_AXIS_RY = 0x10,
    PR_INPUT_AXIS_RZ = 0x20,
    PR_INPUT_SLIDER_0 = 0x40,
    PR_INPUT_SLIDER_1 = 0x80,
    PR_INPUT_POV_0 = 0x100, // to 0x800 for the fourth hat
};

// The mouse's accumulated state: position and wheel clamped to the device's
// rectangle, and its button bytes (bit 7 down).
using PR_InputMouseState = HostMouseState;

struct PR_InputDevice {
    HostInputDevice device;
    uint32_t instance; // the attached device it was made for
    uint32_t type;     // HostInputDeviceType
    int32_t kind;
    char name[260];
    int32_t acquired; // 1 once created: acquired while the window is active
    uint8_t* state;   // 256 bytes keyboard, 20 mouse, 272 game controller
    uint32_t stateSize;
    uint32_t axes;
    HostInputCaps caps;
    int32_t forceFeedback;
    int32_t forceFeedbackAxes;
    int32_t clampMinX, clampMinY, clampMaxX, clampMaxY; // mouse only
};

// Creation is deferred while set (the engine's start-up sets it to 1).
void PR_Input_SetDeferCreation(int32_t defer);
// An optional hook that skips device classes (HOST_INPUT_CLASS_*) when it
// returns true.
using PR_InputFilterHook = bool (*)(uint32_t deviceClass);
void PR_Input_SetFilterHook(PR_InputFilterHook hook);

// Loads the kit and opens it once; without the deferral enumerates every
// attached device (none at all is PR_Error -15).
void PR_Input_InitializeDevices();
// Deferred creation: enumerates the attached devices of the classes (none
// without the deferral, when every device was made at once); a device made
// before is not made again. The number of devices created.
int32_t PR_Input_CreateDevices(uint32_t classes);
// The first device of that kind, or null.
PR_InputDevice* PR_Input_FindDevice(int32_t kind);
int32_t PR_Input_DeviceCount();
PR_InputDevice* PR_Input_GetDevice(int32_t index);
// Acquires the devices while the layer's window is active, else releases
// them (the window's activation handlers call it).
void PR_Input_AcquireDevices();
// Releases every device and the kit.
void PR_Input_ReleaseDevices();

void PR_Input_SetMouseBounds(PR_InputDevice* device, int32_t minX, int32_t minY, int32_t maxX,
                             int32_t maxY);
void PR_Input_SetMousePosition(PR_InputDevice* device, int32_t x, int32_t y);

// Poll and read, acquiring again when the input was lost and reading again
// while the data is pending. The mouse reading adds the motion to the
// accumulated state (clamped) and copies it to *state. The last result.
int32_t ReadMouseDevice(PR_InputDevice* device, PR_InputMouseState* state);
int32_t ReadJoystickDevice(HostInputDevice device, HostJoystickState* state);

int32_t InitializeMouseDevice(PR_InputDevice* device);
int32_t InitializeKeyboardDevice(PR_InputDevice* device);
int32_t InitializeJoystickDevice(PR_InputDevice* device);
