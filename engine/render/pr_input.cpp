/*
 * Keeps one table of input devices, filled by enumeration and read by polling.
 * PR_Input_InitializeDevices opens the kit first; then Enumerate runs, either at once or later
 * through PR_Input_CreateDevices, and hands each attached device to OnDevice, which creates it and
 * calls the initializer of its kind. The initializers set the format and sharing level, record the
 * axes through OnObject and allocate the state block. Reads go through ReadState, which recovers
 * lost input. PR_Input_ReleaseDevices undoes all of this, after which the kit must be opened
 * again.
 */
#include "engine/render/pr_input.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/render/pr_core.h"
#include "engine/render/pr_state.h"

namespace {
constexpr uint32_t kKitVersion = 0x800;
constexpr int32_t kMaxReads = 16; // a device that stays pending is given up

// Slots 0 to g_count - 1 are in use. Pointers handed out by PR_Input_FindDevice and
// PR_Input_GetDevice point into this table, so they refer to an emptied slot after
// PR_Input_ReleaseDevices.
PR_InputDevice g_devices[PR_INPUT_MAX_DEVICES];
int32_t g_count = 0;
bool g_open = false;
int32_t g_defer = 0;
PR_InputFilterHook g_filter = nullptr;
// Slider and hat counts over every device of one start-up of the devices.
int32_t g_sliders = 0;
// Like g_sliders, this goes back to zero only in PR_Input_ReleaseDevices, so deferred creation in
// several calls continues the same numbering.
int32_t g_hats = 0;

const char* ResultName(int32_t result) {
    switch (result) {
    case HOST_INPUT_NOT_ACQUIRED:
        return "INPUT_NOT_ACQUIRED";
    case HOST_INPUT_INPUT_LOST:
        return "INPUT_LOST";
    case HOST_INPUT_PENDING:
        return "INPUT_PENDING";
    case HOST_INPUT_BAD_DEVICE:
        return "INPUT_BAD_DEVICE";
    case HOST_INPUT_BAD_FORMAT:
        return "INPUT_BAD_FORMAT";
    case HOST_INPUT_VERSION:
        return "INPUT_OLD_VERSION";
    default:
        return "INPUT_FAILED";
    }
}

// Joysticks, gamepads, driving and flight controllers share one kind and so one initializer. An
// unlisted type gives the negative kind, which OnDevice skips.
int32_t KindOf(uint32_t type) {
    switch (type) {
    case HOST_INPUT_TYPE_MOUSE:
        return PR_INPUT_KIND_MOUSE;
    case HOST_INPUT_TYPE_KEYBOARD:
        return PR_INPUT_KIND_KEYBOARD;
    case HOST_INPUT_TYPE_JOYSTICK:
    case HOST_INPUT_TYPE_GAMEPAD:
    case HOST_INPUT_TYPE_DRIVING:
    case HOST_INPUT_TYPE_FLIGHT:
        return PR_INPUT_KIND_GAMECONTROLLER;
    default:
        return PR_INPUT_KIND_NONE;
    }
}

// The block is zeroed, so a state that has not been read yet shows no motion and no buttons. A
// failed allocation leaves a null state with size 0, which the mouse functions test for.
bool AllocateState(PR_InputDevice* d, uint32_t size) {
    d->state = new (std::nothrow) uint8_t[size]();
    d->stateSize = d->state != nullptr ? size : 0;
    return d->state != nullptr;
}

// Runs once for each object of a device and collects its axis flags and force-feedback count in
// the device record passed as user.
bool OnObject(const HostInputObject& object, void* user) {
    PR_InputDevice* d = static_cast<PR_InputDevice*>(user);
    // Mouse axes are left out because they report motion, which ReadMouseDevice adds up, and not a
    // position within a range.
    if (HostInputObjectIsAxis(object.kind) && d->kind != PR_INPUT_KIND_MOUSE)
        HostInputSetRange(d->device, object, -1000, 1000);
    static const uint32_t kAxisFlags[6] = {PR_INPUT_AXIS_X,  PR_INPUT_AXIS_Y,  PR_INPUT_AXIS_Z,
                                           PR_INPUT_AXIS_RX, PR_INPUT_AXIS_RY, PR_INPUT_AXIS_RZ};
    // The kind is used directly as an index into kAxisFlags, so the kinds from X to RZ must stay 0
    // to 5 in the order of that table.
    if (object.kind >= HOST_INPUT_OBJECT_X && object.kind <= HOST_INPUT_OBJECT_RZ) {
        d->axes |= kAxisFlags[object.kind];
    } else if (object.kind == HOST_INPUT_OBJECT_SLIDER) {
        // The shift uses the count over all devices: the first slider found sets 0x40 and the
        // second 0x80, even if it belongs to another controller. Later sliders are counted but get
        // no flag, since a further shift would run into the hat flags.
        if (g_sliders < 2)
            d->axes |= PR_INPUT_SLIDER_0 << g_sliders;
        ++g_sliders;
    } else if (object.kind == HOST_INPUT_OBJECT_POV) {
        // Hats work the same way: the fourth one sets 0x100 << 3 = 0x800, the last hat flag.
        if (g_hats < 4)
            d->axes |= PR_INPUT_POV_0 << g_hats;
        ++g_hats;
    }
    if (object.forceFeedback)
        ++d->forceFeedbackAxes;
    return true;
}

uint32_t Exclusivity(bool exclusive) {
    return exclusive ? HOST_INPUT_COOP_EXCLUSIVE : HOST_INPUT_COOP_NONEXCLUSIVE;
}

// Builds the record in the first free slot but counts it only at the end, so a device that is
// dropped leaves its slot for the next one.
bool OnDevice(const HostInputDeviceInfo& info, void*) {
    if (g_count >= PR_INPUT_MAX_DEVICES)
        return false;
    int32_t kind = KindOf(info.type);
    if (kind < 0)
        return true;
    // The instance identifies an attached device. This test lets PR_Input_CreateDevices run
    // repeatedly without opening a device twice.
    for (int32_t i = 0; i < g_count; ++i)
        if (g_devices[i].instance == info.instance)
            return true;
    HostInputDevice device = HostInputCreateDevice(info.instance);
    if (device == 0)
        return true;
    PR_InputDevice& d = g_devices[g_count];
    d = PR_InputDevice{};
    d.device = device;
    d.instance = info.instance;
    d.type = info.type;
    d.kind = kind;
    std::snprintf(d.name, sizeof d.name, "%s", info.name.c_str());
    d.acquired = 1;
    HostInputGetCaps(device, &d.caps);
    d.forceFeedback = d.caps.forceFeedback ? 1 : 0;
    int32_t result = HOST_INPUT_FAILED;
    if (kind == PR_INPUT_KIND_KEYBOARD)
        result = InitializeKeyboardDevice(&d);
    else if (kind == PR_INPUT_KIND_MOUSE)
        result = InitializeMouseDevice(&d);
    else
        result = InitializeJoystickDevice(&d);
    // The initializers leave the state null only when its allocation failed. A device that merely
    // could not be acquired has its state and is kept, so that PR_Input_AcquireDevices or a read
    // can acquire it later.
    if (d.state == nullptr && result == HOST_INPUT_FAILED) {
        HostInputReleaseDevice(device);
        d = PR_InputDevice{};
        return true;
    }
    ++g_count;
    return true;
}

int32_t Enumerate(uint32_t classes) {
    int32_t before = g_count;
    // This order decides the order of the table, and so which device PR_Input_FindDevice meets
    // first. A class is skipped when the filter hook returns true for it.
    const uint32_t order[3] = {HOST_INPUT_CLASS_KEYBOARD, HOST_INPUT_CLASS_POINTER,
                               HOST_INPUT_CLASS_GAME};
    for (uint32_t c : order)
        if ((classes & c) && (g_filter == nullptr || !g_filter(c)))
            HostInputEnumDevices(c, true, OnDevice, nullptr);
    return g_count - before;
}

// Reads into the buffer, acquiring again once the input was lost and
// reading again while the data is pending.
int32_t ReadState(HostInputDevice device, void* buffer, size_t size) {
    HostInputPoll(device);
    int32_t result = HostInputGetState(device, buffer, size);
    // Input that is still lost after the acquire ends the loop, because only a pending result
    // leads to another turn. If the data stays pending through all turns, the caller gets
    // HOST_INPUT_PENDING.
    for (int32_t turn = 0; turn < kMaxReads; ++turn) {
        if (result == HOST_INPUT_INPUT_LOST || result == HOST_INPUT_NOT_ACQUIRED) {
            HostInputAcquire(device);
            result = HostInputGetState(device, buffer, size);
        }
        if (result != HOST_INPUT_PENDING)
            break;
        HostInputPoll(device);
        result = HostInputGetState(device, buffer, size);
    }
    return result;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}
} // namespace

void PR_Input_SetDeferCreation(int32_t defer) {
    g_defer = defer;
}
void PR_Input_SetFilterHook(PR_InputFilterHook hook) {
    g_filter = hook;
}

// Both error paths leave g_open false, so a later call would try to open the kit again. Once it is
// open, a repeated call skips that part. PR_Input_SetDeferCreation and PR_Input_SetFilterHook have
// to be called before this to affect the enumeration.
void PR_Input_InitializeDevices() {
    if (!g_open) {
        if (!HostInputKitAvailable()) {
            PR_Error(-14, "DirectX 9 not installed", "PR_Input_InitializeDevices");
            return;
        }
        int32_t result = HostInputOpen(kKitVersion, PR_State.window.instance);
        if (result != HOST_INPUT_OK) {
            PR_Error(-15, ResultName(result), "PR_Input_InitializeDevices");
            return;
        }
        g_open = true;
    }
    g_count = 0;
    if (g_defer)
        return;
    if (Enumerate(HOST_INPUT_CLASS_ALL) == 0)
        PR_Error(-15, "No input devices", "PR_Input_InitializeDevices");
}

int32_t PR_Input_CreateDevices(uint32_t classes) {
    if (!g_open || !g_defer)
        return 0;
    // The mask drops the keyboard class, so deferred creation makes only pointer devices and game
    // controllers, whatever the caller asks for.
    return Enumerate(classes & (HOST_INPUT_CLASS_POINTER | HOST_INPUT_CLASS_GAME));
}

PR_InputDevice* PR_Input_FindDevice(int32_t kind) {
    for (int32_t i = 0; i < g_count; ++i)
        if (g_devices[i].kind == kind)
            return &g_devices[i];
    return nullptr;
}

int32_t PR_Input_DeviceCount() {
    return g_count;
}

PR_InputDevice* PR_Input_GetDevice(int32_t index) {
    return index >= 0 && index < g_count ? &g_devices[index] : nullptr;
}

// The devices use the foreground level, so they are given up when the window loses activation and
// taken again when it returns.
void PR_Input_AcquireDevices() {
    for (int32_t i = 0; i < g_count; ++i) {
        if (!g_devices[i].acquired)
            continue;
        if (PR_State.window.active)
            HostInputAcquire(g_devices[i].device);
        else
            HostInputUnacquire(g_devices[i].device);
    }
}

// The state blocks belong to the table and are freed here. Clearing each record removes the
// dangling pointer, and the devices must go before the kit is closed.
void PR_Input_ReleaseDevices() {
    for (int32_t i = 0; i < g_count; ++i) {
        PR_InputDevice& d = g_devices[i];
        HostInputUnacquire(d.device);
        HostInputReleaseDevice(d.device);
        delete[] d.state;
        d = PR_InputDevice{};
    }
    g_count = 0;
    g_sliders = 0;
    g_hats = 0;
    if (g_open)
        HostInputClose();
    g_open = false;
}

// The bounds are inclusive and are not applied to the stored position until the next successful
// ReadMouseDevice.
void PR_Input_SetMouseBounds(PR_InputDevice* device, int32_t minX, int32_t minY, int32_t maxX,
                             int32_t maxY) {
    if (device == nullptr)
        return;
    device->clampMinX = minX;
    device->clampMinY = minY;
    device->clampMaxX = maxX;
    device->clampMaxY = maxY;
}

void PR_Input_SetMousePosition(PR_InputDevice* device, int32_t x, int32_t y) {
    // The size test only proves that the block is large enough. Keyboard and controller blocks
    // pass it too, so the caller must pass a mouse.
    if (device == nullptr || device->state == nullptr || device->stateSize < sizeof(HostMouseState))
        return;
    HostMouseState* s = reinterpret_cast<HostMouseState*>(device->state);
    s->x = x;
    s->y = y;
}

int32_t ReadMouseDevice(PR_InputDevice* device, PR_InputMouseState* state) {
    if (device == nullptr || device->state == nullptr || device->stateSize < sizeof(HostMouseState))
        return HOST_INPUT_BAD_DEVICE;
    // The motion is read into a local, so a failed read cannot disturb the accumulated state.
    HostMouseState motion{};
    int32_t result = ReadState(device->device, &motion, sizeof motion);
    HostMouseState* s = reinterpret_cast<HostMouseState*>(device->state);
    if (result == HOST_INPUT_OK) {
        // At x = 630 with a motion of 25 and bounds of 0 to 640, the sum 655 is stored as 640. The
        // wheel total z is added up without bounds, and the buttons are replaced, not accumulated.
        s->x = Clamp(s->x + motion.x, device->clampMinX, device->clampMaxX);
        s->y = Clamp(s->y + motion.y, device->clampMinY, device->clampMaxY);
        s->z += motion.z;
        std::memcpy(s->buttons, motion.buttons, sizeof s->buttons);
    }
    // The copy is made even after a failed read and then holds the last known position and
    // buttons, so callers must look at the result to tell fresh data from old.
    if (state != nullptr)
        *state = *s;
    return result;
}

int32_t ReadJoystickDevice(HostInputDevice device, HostJoystickState* state) {
    if (state == nullptr)
        return HOST_INPUT_BAD_FORMAT;
    return ReadState(device, state, sizeof *state);
}

// The keyboard is exclusive in full screen and shared in a window. Format and sharing level come
// before the acquire, since DirectInput does not let them change on an acquired device.
int32_t InitializeKeyboardDevice(PR_InputDevice* d) {
    HostInputSetFormat(d->device, HOST_INPUT_FORMAT_KEYBOARD);
    HostInputSetCooperativeLevel(d->device, PR_State.window.window,
                                 HOST_INPUT_COOP_FOREGROUND | HOST_INPUT_COOP_NOWINKEY |
                                     Exclusivity(!PR_Settings.windowed));
    int32_t result = HostInputAcquire(d->device);
    HostInputEnumObjects(d->device, OnObject, d);
    return AllocateState(d, 256) ? result : HOST_INPUT_FAILED;
}

int32_t InitializeMouseDevice(PR_InputDevice* d) {
    HostInputSetFormat(d->device, HOST_INPUT_FORMAT_MOUSE);
    HostInputSetCooperativeLevel(d->device, PR_State.window.window,
                                 HOST_INPUT_COOP_FOREGROUND | HOST_INPUT_COOP_NONEXCLUSIVE);
    int32_t result = HostInputAcquire(d->device);
    HostInputEnumObjects(d->device, OnObject, d);
    if (!AllocateState(d, sizeof(HostMouseState)))
        return HOST_INPUT_FAILED;
    // This must follow AllocateState, because PR_Input_SetMousePosition does nothing without a
    // state block. The start is the centre of the default 640 by 480 bounds.
    PR_Input_SetMousePosition(d, 320, 240);
    PR_Input_SetMouseBounds(d, 0, 0, 640, 480);
    return result;
}

int32_t InitializeJoystickDevice(PR_InputDevice* d) {
    HostInputSetFormat(d->device, HOST_INPUT_FORMAT_JOYSTICK);
    HostInputSetCooperativeLevel(d->device, PR_State.window.window,
                                 HOST_INPUT_COOP_FOREGROUND | HOST_INPUT_COOP_EXCLUSIVE);
    // Unlike in the other two initializers, the objects are enumerated before the acquire:
    // OnObject sets the axis ranges, and DirectInput accepts such properties only while the device
    // is not acquired.
    HostInputEnumObjects(d->device, OnObject, d);
    HostInputSetAutoCentre(d->device, false);
    HostInputSetDeadZone(d->device, 1000);
    int32_t result = HostInputAcquire(d->device);
    return AllocateState(d, sizeof(HostJoystickState)) ? result : HOST_INPUT_FAILED;
}
