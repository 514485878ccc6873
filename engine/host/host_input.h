// Input devices: the keyboard's asynchronous key states, the device-input
// kit (keyboards, pointer devices and game controllers read by polling) and
// the system-wide low-level keyboard hook.
//
// The headless host answers from scripts: tests set key states, add fake
// devices with their objects and queue device states and results ("input
// lost", "still pending"); every kit call that changes a device is recorded.
// The kit itself may be missing or fail to open (injected; all of it in
// host_input_fake.h). Device handles are opaque; 0 is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/host/host_allocator.h"
#include "engine/host/host_desktop.h"

// ---- Keyboard state ----------------------------------------------------

// The key's asynchronous state by virtual-key code (taken modulo 256): bit 15
// set while the key is down.
int16_t HostKeyGetAsyncState(uint32_t virtualKey);

// ---- Low-level keyboard hook -------------------------------------------

struct HostKeyEvent {
    uint32_t virtualKey;
    bool down;
    bool altDown; // the Alt key is held with this event
};

// Returns true to swallow the event, false to pass it to the next hook.
using HostKeyboardHookProc = bool (*)(const HostKeyEvent& event, void* user);
using HostKeyboardHook = uint64_t;

// Installs a hook (the newest runs first); 0 when the system refuses it.
HostKeyboardHook HostKeyboardHookInstall(HostKeyboardHookProc proc, void* user);
// 0, or -1 for a hook that is not installed.
int32_t HostKeyboardHookRemove(HostKeyboardHook hook);

// ---- Device-input kit --------------------------------------------------

// Results of kit calls.
enum : int32_t {
    HOST_INPUT_OK = 0,
    HOST_INPUT_NOT_ACQUIRED = -1,
    HOST_INPUT_INPUT_LOST = -2, // acquire again, then read
    HOST_INPUT_PENDING = -3,    // the data is still pending; read again
    HOST_INPUT_BAD_DEVICE = -4,
    HOST_INPUT_BAD_FORMAT = -5,
    HOST_INPUT_VERSION = -6, // the kit refuses the version asked for
    HOST_INPUT_FAILED = -7,
};

// Device classes for enumeration (bits), and device types.
enum : uint32_t {
    HOST_INPUT_CLASS_KEYBOARD = 0x1,
    HOST_INPUT_CLASS_POINTER = 0x2,
    HOST_INPUT_CLASS_GAME = 0x4,
    HOST_INPUT_CLASS_ALL = 0x7,
};

enum HostInputDeviceType : uint32_t {
    HOST_INPUT_TYPE_OTHER = 0,
    HOST_INPUT_TYPE_KEYBOARD = 1,
    HOST_INPUT_TYPE_MOUSE = 2,
    HOST_INPUT_TYPE_JOYSTICK = 3,
    HOST_INPUT_TYPE_GAMEPAD = 4,
    HOST_INPUT_TYPE_DRIVING = 5,
    HOST_INPUT_TYPE_FLIGHT = 6,
};

// Data formats a device can be read in.
enum HostInputFormat : int32_t {
    HOST_INPUT_FORMAT_KEYBOARD = 1, // 256 key bytes, bit 7 down
    HOST_INPUT_FORMAT_MOUSE = 2,    // HostMouseState, relative motion
    HOST_INPUT_FORMAT_JOYSTICK = 3, // HostJoystickState
};

// Cooperative-level bits.
enum : uint32_t {
    HOST_INPUT_COOP_EXCLUSIVE = 0x1,
    HOST_INPUT_COOP_NONEXCLUSIVE = 0x2,
    HOST_INPUT_COOP_FOREGROUND = 0x4,
    HOST_INPUT_COOP_BACKGROUND = 0x8,
    HOST_INPUT_COOP_NOWINKEY = 0x10,
};

// Kinds of device objects.
enum HostInputObjectKind : int32_t {
    HOST_INPUT_OBJECT_X = 0,
    HOST_INPUT_OBJECT_Y,
    HOST_INPUT_OBJECT_Z,
    HOST_INPUT_OBJECT_RX,
    HOST_INPUT_OBJECT_RY,
    HOST_INPUT_OBJECT_RZ,
    HOST_INPUT_OBJECT_SLIDER,
    HOST_INPUT_OBJECT_POV,
    HOST_INPUT_OBJECT_BUTTON,
    HOST_INPUT_OBJECT_KEY,
};

struct HostInputObject {
    HostInputObjectKind kind;
    uint32_t id;                // the object's number on its device
    bool forceFeedback = false; // an axis with a force-feedback actuator
};

inline bool HostInputObjectIsAxis(HostInputObjectKind kind) {
    return kind <= HOST_INPUT_OBJECT_SLIDER;
}

struct HostInputCaps {
    uint32_t axes;
    uint32_t buttons;
    uint32_t povs;
    bool forceFeedback;
};

struct HostInputDeviceInfo {
    uint32_t instance; // identifies the attached device
    HostInputDeviceType type;
    std::string name;
    bool attached;
};

// The mouse reading: relative motion since the last read, 8 button bytes.
struct HostMouseState {
    int32_t x, y, z;
    uint8_t buttons[8];
};
static_assert(sizeof(HostMouseState) == 20);

// The game-controller reading.
struct HostJoystickState {
    int32_t x, y, z, rx, ry, rz;
    int32_t sliders[2];
    uint32_t povs[4];
    uint8_t buttons[128];
    int32_t motion[24]; // velocities, accelerations and forces, unused
};
static_assert(sizeof(HostJoystickState) == 272);

using HostInputDevice = uint64_t;

// Opens the kit with a version and the program's instance. Fails with
// HOST_INPUT_FAILED when the kit's library is missing (check first with
// HostInputKitAvailable), or with the injected result.
bool HostInputKitAvailable();
int32_t HostInputOpen(uint32_t version, uint64_t instance);
void HostInputClose();

// Calls back for each device of the classes (attached ones only when
// asked); the callback returns false to stop.
using HostInputEnumProc = bool (*)(const HostInputDeviceInfo& info, void* user);
int32_t HostInputEnumDevices(uint32_t classes, bool attachedOnly, HostInputEnumProc proc,
                             void* user);

HostInputDevice HostInputCreateDevice(uint32_t instance); // 0 on failure
void HostInputReleaseDevice(HostInputDevice device);
int32_t HostInputSetFormat(HostInputDevice device, HostInputFormat format);
int32_t HostInputSetCooperativeLevel(HostInputDevice device, HostWindow window, uint32_t flags);
int32_t HostInputGetCaps(HostInputDevice device, HostInputCaps* caps);

using HostInputObjectProc = bool (*)(const HostInputObject& object, void* user);
int32_t HostInputEnumObjects(HostInputDevice device, HostInputObjectProc proc, void* user);
int32_t HostInputSetRange(HostInputDevice device, const HostInputObject& object, int32_t min,
                          int32_t max);
int32_t HostInputSetDeadZone(HostInputDevice device, uint32_t deadZone); // 10000 = all
int32_t HostInputSetAutoCentre(HostInputDevice device, bool on);

int32_t HostInputAcquire(HostInputDevice device);
int32_t HostInputUnacquire(HostInputDevice device);
int32_t HostInputPoll(HostInputDevice device);
// Reads the device's state into a buffer of the format's size. Results:
// HOST_INPUT_OK, HOST_INPUT_NOT_ACQUIRED, HOST_INPUT_INPUT_LOST (the device is
// no longer acquired), HOST_INPUT_PENDING, HOST_INPUT_BAD_FORMAT.
int32_t HostInputGetState(HostInputDevice device, void* buffer, size_t size);
