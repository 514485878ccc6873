/*
 * Answers key, keyboard-hook and input-device calls from state in memory that tests fill in. A
 * test adds a device description and gets an instance number; a program opens the kit, creates the
 * device by that number to get a handle, sets a data format and acquires it, and can then read
 * states. A read takes the oldest queued reading, or one derived from the last state when the
 * queue is empty. Settings made through a handle go into the device's record, which can still be
 * inspected after release.
 */
#include "engine/host/host_input_fake.h"

#include <cstring>

// Hooks, devices and their queued readings take C-library memory: devices
// are made and read with a level heap current.
namespace {
// ---- keys and hooks

uint8_t g_keys[256];

struct Hook {
    HostKeyboardHook handle;
    HostKeyboardHookProc proc;
    void* user;
};
// Kept in order of installation, oldest first; HostKeyboardHookSend walks it from the back.
HostVector<Hook> g_hooks;
// Raised before use, so the first handle is 0x301. HostInputReset leaves this counter and
// g_nextDevice alone, so a handle from before a reset does not match a later hook or device.
HostKeyboardHook g_nextHook = 0x300;
bool g_failNextHook = false;

// ---- device kit

struct Reading {
    // For a result other than HOST_INPUT_OK the bytes are not used.
    int32_t result;
    HostVector<uint8_t> bytes;
};

struct FakeDevice {
    HostFakeInputDevice description;
    bool failCreate = false;
    HostDeque<Reading> queue;
    HostVector<uint8_t> last; // the last reading of the device's own format
    // Zero until the device is first created, and kept after release. A device is in use when this
    // is not zero and its record is not marked released.
    HostInputDevice handle = 0;
    HostInputDeviceRecord record{};
};

HostMap<uint32_t, FakeDevice> g_devices;
uint32_t g_nextInstance = 1;
HostInputDevice g_nextDevice = 0x9000;
bool g_kitMissing = false;
int32_t g_openResult = HOST_INPUT_OK;
bool g_open = false;
uint32_t g_openVersion = 0;

// Gives 0 for a value that is no known format, which HostInputSetFormat uses as its validity
// check.
size_t FormatSize(HostInputFormat format) {
    switch (format) {
    case HOST_INPUT_FORMAT_KEYBOARD:
        return 256;
    case HOST_INPUT_FORMAT_MOUSE:
        return sizeof(HostMouseState);
    case HOST_INPUT_FORMAT_JOYSTICK:
        return sizeof(HostJoystickState);
    }
    return 0;
}

// A device of type OTHER has no class bit, so enumeration skips it even when asked for
// HOST_INPUT_CLASS_ALL.
uint32_t ClassOf(HostInputDeviceType type) {
    switch (type) {
    case HOST_INPUT_TYPE_KEYBOARD:
        return HOST_INPUT_CLASS_KEYBOARD;
    case HOST_INPUT_TYPE_MOUSE:
        return HOST_INPUT_CLASS_POINTER;
    case HOST_INPUT_TYPE_JOYSTICK:
    case HOST_INPUT_TYPE_GAMEPAD:
    case HOST_INPUT_TYPE_DRIVING:
    case HOST_INPUT_TYPE_FLIGHT:
        return HOST_INPUT_CLASS_GAME;
    case HOST_INPUT_TYPE_OTHER:
        break;
    }
    return 0;
}

FakeDevice* Created(HostInputDevice device) {
    // Devices that were never created still hold handle 0, so without this test a zero handle
    // could match one of them.
    if (device == 0)
        return nullptr;
    for (auto& [instance, d] : g_devices)
        if (d.handle == device && !d.record.released)
            return &d;
    return nullptr;
}

void Queue(uint32_t instance, const void* bytes, size_t size) {
    auto it = g_devices.find(instance);
    if (it == g_devices.end())
        return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The bytes are copied, so the caller's state need not outlive the call. The device need not
    // be created yet.
    it->second.queue.push_back({HOST_INPUT_OK, HostVector<uint8_t>(p, p + size)});
}

// The reading when nothing is queued: mice report no motion, the others
// their last state.
HostVector<uint8_t> Idle(const FakeDevice& d, size_t size) {
    HostVector<uint8_t> bytes = d.last;
    bytes.resize(size, 0);
    // The bytes before buttons are x, y and z, 12 in all. After a reading with x = 5 and a button
    // down, the next idle one has x = 0 and the button still down, since motion is relative and
    // buttons are not.
    if (d.record.format == HOST_INPUT_FORMAT_MOUSE)
        std::memset(bytes.data(), 0, offsetof(HostMouseState, buttons));
    return bytes;
}
} // namespace

int16_t HostKeyGetAsyncState(uint32_t virtualKey) {
    // The code wraps, so 0x141 reads key 0x41. A key that is down gives -32768, as bit 15 is the
    // sign bit.
    return (g_keys[virtualKey & 0xFF] & 0x80) ? int16_t(0x8000) : int16_t(0);
}

void HostKeySetDown(uint32_t virtualKey, bool down) {
    g_keys[virtualKey & 0xFF] = down ? 0x80 : 0;
}
void HostKeyReset() {
    std::memset(g_keys, 0, sizeof g_keys);
}

HostKeyboardHook HostKeyboardHookInstall(HostKeyboardHookProc proc, void* user) {
    if (proc == nullptr || g_failNextHook) {
        // The injected failure lasts for one attempt, and an attempt with a null procedure uses it
        // up too.
        g_failNextHook = false;
        return 0;
    }
    g_hooks.push_back({++g_nextHook, proc, user});
    return g_nextHook;
}

int32_t HostKeyboardHookRemove(HostKeyboardHook hook) {
    // The size before and after tells whether the handle was found.
    size_t before = g_hooks.size();
    std::erase_if(g_hooks, [hook](const Hook& h) { return h.handle == hook; });
    return g_hooks.size() < before ? 0 : -1;
}

bool HostKeyboardHookSend(const HostKeyEvent& event) {
    HostVector<Hook> chain = g_hooks; // a hook may remove itself
    // Newest first, ending at the first hook that swallows the event. Since the loop runs over a
    // copy, a hook removed by another one during this event is still called, and one installed
    // meanwhile waits for the next event.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (it->proc(event, it->user))
            return true;
    return false;
}

void HostKeyboardHookFailNextInstall() {
    g_failNextHook = true;
}
int32_t HostKeyboardHookCount() {
    return int32_t(g_hooks.size());
}

bool HostInputKitAvailable() {
    return !g_kitMissing;
}

int32_t HostInputOpen(uint32_t version, uint64_t instance) {
    if (g_kitMissing)
        return HOST_INPUT_FAILED;
    // An injected result wins over the version check. No failure path changes g_open, so a kit
    // that was already open stays open.
    if (g_openResult != HOST_INPUT_OK)
        return g_openResult;
    if (version != 0x800)
        return HOST_INPUT_VERSION;
    g_open = true;
    g_openVersion = version;
    return HOST_INPUT_OK;
}

void HostInputClose() {
    // Devices are not released here: their handles keep working, as the calls on a handle do not
    // check g_open. Enumerating and creating do.
    g_open = false;
}
bool HostInputIsOpen() {
    return g_open;
}

int32_t HostInputEnumDevices(uint32_t classes, bool attachedOnly, HostInputEnumProc proc,
                             void* user) {
    if (!g_open || proc == nullptr)
        return HOST_INPUT_FAILED;
    for (const auto& [instance, d] : g_devices) {
        if ((ClassOf(d.description.type) & classes) == 0)
            continue;
        if (attachedOnly && !d.description.attached)
            continue;
        // Built anew for each device and gone after the callback, which must copy what it wants to
        // keep.
        HostInputDeviceInfo info{instance, d.description.type, std::string(d.description.name),
                                 d.description.attached};
        // Stopping early is not an error; the result is still HOST_INPUT_OK.
        if (!proc(info, user))
            break;
    }
    return HOST_INPUT_OK;
}

HostInputDevice HostInputCreateDevice(uint32_t instance) {
    auto it = g_devices.find(instance);
    if (!g_open || it == g_devices.end() || it->second.failCreate)
        return 0;
    FakeDevice& d = it->second;
    // A device has one live handle at a time; a second create gives 0 until the first handle is
    // released.
    if (d.handle != 0 && !d.record.released)
        return 0;
    d.handle = ++g_nextDevice;
    // A fresh record drops the format, ranges and counts of an earlier handle. The queue is kept,
    // so readings queued before creation are delivered.
    d.record = HostInputDeviceRecord{};
    d.record.instance = instance;
    d.last.clear();
    return d.handle;
}

void HostInputReleaseDevice(HostInputDevice device) {
    if (FakeDevice* d = Created(device)) {
        d->record.acquired = false;
        // From here on Created no longer finds the handle, so later calls on it return
        // HOST_INPUT_BAD_DEVICE and a second release does nothing.
        d->record.released = true;
    }
}

int32_t HostInputSetFormat(HostInputDevice device, HostInputFormat format) {
    FakeDevice* d = Created(device);
    if (d == nullptr)
        return HOST_INPUT_BAD_DEVICE;
    if (FormatSize(format) == 0)
        return HOST_INPUT_BAD_FORMAT;
    d->record.format = format;
    // Zeroes make an idle read before the first queued one report nothing pressed.
    d->last.assign(FormatSize(format), 0);
    return HOST_INPUT_OK;
}

int32_t HostInputSetCooperativeLevel(HostInputDevice device, HostWindow window, uint32_t flags) {
    FakeDevice* d = Created(device);
    if (d == nullptr)
        return HOST_INPUT_BAD_DEVICE;
    d->record.cooperativeLevel = flags;
    d->record.window = window;
    return HOST_INPUT_OK;
}

int32_t HostInputGetCaps(HostInputDevice device, HostInputCaps* caps) {
    FakeDevice* d = Created(device);
    if (d == nullptr || caps == nullptr)
        return HOST_INPUT_BAD_DEVICE;
    *caps = HostInputCaps{0, 0, 0, d->description.forceFeedback};
    // Keys fall into none of the three counts. X, Y, two buttons and a key give 2 axes, 2 buttons
    // and 0 povs.
    for (const HostInputObject& o : d->description.objects) {
        if (HostInputObjectIsAxis(o.kind))
            ++caps->axes;
        else if (o.kind == HOST_INPUT_OBJECT_BUTTON)
            ++caps->buttons;
        else if (o.kind == HOST_INPUT_OBJECT_POV)
            ++caps->povs;
    }
    return HOST_INPUT_OK;
}

int32_t HostInputEnumObjects(HostInputDevice device, HostInputObjectProc proc, void* user) {
    FakeDevice* d = Created(device);
    if (d == nullptr || proc == nullptr)
        return HOST_INPUT_BAD_DEVICE;
    for (const HostInputObject& o : d->description.objects)
        if (!proc(o, user))
            break;
    return HOST_INPUT_OK;
}

int32_t HostInputSetRange(HostInputDevice device, const HostInputObject& object, int32_t min,
                          int32_t max) {
    FakeDevice* d = Created(device);
    if (d == nullptr)
        return HOST_INPUT_BAD_DEVICE;
    // Ranges are recorded and not applied: queued states are delivered unscaled. Setting an object
    // twice leaves both entries, in call order.
    d->record.ranges.push_back({object, {min, max}});
    return HOST_INPUT_OK;
}

int32_t HostInputSetDeadZone(HostInputDevice device, uint32_t deadZone) {
    FakeDevice* d = Created(device);
    // 10000 itself is accepted. A larger value gets the same result as a bad handle and leaves the
    // recorded dead zone as it was.
    if (d == nullptr || deadZone > 10000)
        return HOST_INPUT_BAD_DEVICE;
    d->record.deadZone = deadZone;
    return HOST_INPUT_OK;
}

int32_t HostInputSetAutoCentre(HostInputDevice device, bool on) {
    FakeDevice* d = Created(device);
    if (d == nullptr)
        return HOST_INPUT_BAD_DEVICE;
    d->record.autoCentre = on;
    return HOST_INPUT_OK;
}

int32_t HostInputAcquire(HostInputDevice device) {
    FakeDevice* d = Created(device);
    if (d == nullptr)
        return HOST_INPUT_BAD_DEVICE;
    // No format has the value 0, so it stands for "not set": HostInputSetFormat has to come before
    // this call.
    if (d->record.format == 0)
        return HOST_INPUT_BAD_FORMAT;
    d->record.acquired = true;
    // Counts each successful call, also when the device was already acquired.
    ++d->record.acquireCount;
    return HOST_INPUT_OK;
}

int32_t HostInputUnacquire(HostInputDevice device) {
    FakeDevice* d = Created(device);
    if (d == nullptr)
        return HOST_INPUT_BAD_DEVICE;
    d->record.acquired = false;
    return HOST_INPUT_OK;
}

int32_t HostInputPoll(HostInputDevice device) {
    FakeDevice* d = Created(device);
    if (d == nullptr)
        return HOST_INPUT_BAD_DEVICE;
    // Polling takes nothing from the queue; HostInputGetState alone moves it on.
    return d->record.acquired ? HOST_INPUT_OK : HOST_INPUT_NOT_ACQUIRED;
}

int32_t HostInputGetState(HostInputDevice device, void* buffer, size_t size) {
    FakeDevice* d = Created(device);
    if (d == nullptr)
        return HOST_INPUT_BAD_DEVICE;
    // The size must match exactly, 20 for the mouse and 272 for the joystick. This and the
    // acquired check come before the queue is touched, so a refused read loses no reading.
    if (buffer == nullptr || d->record.format == 0 || size != FormatSize(d->record.format))
        return HOST_INPUT_BAD_FORMAT;
    if (!d->record.acquired)
        return HOST_INPUT_NOT_ACQUIRED;
    HostVector<uint8_t> bytes;
    if (!d->queue.empty()) {
        Reading reading = std::move(d->queue.front());
        d->queue.pop_front();
        // After a lost input the following reads return HOST_INPUT_NOT_ACQUIRED until
        // HostInputAcquire is called. Other results, such as pending, leave the device acquired.
        // The result has already left the queue, so a retry gets the next reading.
        if (reading.result == HOST_INPUT_INPUT_LOST)
            d->record.acquired = false;
        if (reading.result != HOST_INPUT_OK)
            return reading.result;
        bytes = std::move(reading.bytes);
        // A reading queued for another format is cut or filled with zeroes to the size asked for,
        // so the copy below stays within bytes.
        bytes.resize(size, 0);
    } else {
        bytes = Idle(*d, size);
    }
    // Remembered for Idle; results that return early above leave the previous state in place.
    d->last = bytes;
    std::memcpy(buffer, bytes.data(), size);
    return HOST_INPUT_OK;
}

void HostInputSetKitMissing(bool missing) {
    g_kitMissing = missing;
}
void HostInputSetOpenResult(int32_t result) {
    g_openResult = result;
}

uint32_t HostInputAddDevice(const HostFakeInputDevice& device) {
    uint32_t instance = g_nextInstance++;
    g_devices[instance].description = device;
    return instance;
}

void HostInputFailCreate(uint32_t instance) {
    auto it = g_devices.find(instance);
    // Stays set for this device until HostInputReset removes it.
    if (it != g_devices.end())
        it->second.failCreate = true;
}

void HostInputQueueMouse(uint32_t instance, const HostMouseState& state) {
    Queue(instance, &state, sizeof state);
}

void HostInputQueueJoystick(uint32_t instance, const HostJoystickState& state) {
    Queue(instance, &state, sizeof state);
}

void HostInputQueueKeyboard(uint32_t instance, const uint8_t keys[256]) {
    Queue(instance, keys, 256);
}

void HostInputQueueResult(uint32_t instance, int32_t result) {
    auto it = g_devices.find(instance);
    // Results share the queue with states, so a test can script a state, a loss and another state
    // in order. HOST_INPUT_OK queued here reads as a state of all zeroes.
    if (it != g_devices.end())
        it->second.queue.push_back({result, {}});
}

const HostInputDeviceRecord* HostInputDeviceLog(uint32_t instance) {
    auto it = g_devices.find(instance);
    // Null until the device has been created once. The pointer is to the live record: a new create
    // starts it over, and HostInputReset destroys it.
    if (it == g_devices.end() || it->second.handle == 0)
        return nullptr;
    return &it->second.record;
}

uint32_t HostInputOpenVersion() {
    return g_openVersion;
}

int32_t HostInputCreatedCount() {
    int32_t n = 0;
    for (const auto& [instance, d] : g_devices)
        n += d.handle != 0 && !d.record.released;
    return n;
}

void HostInputReset() {
    // Removes descriptions, queues and records together, so devices must be added again; their
    // instance numbers restart at 1.
    g_devices.clear();
    g_nextInstance = 1;
    g_kitMissing = false;
    g_openResult = HOST_INPUT_OK;
    g_open = false;
    g_openVersion = 0;
    g_hooks.clear();
    g_failNextHook = false;
    HostKeyReset();
}
