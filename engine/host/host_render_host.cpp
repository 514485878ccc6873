// The headless render host: adapter presets, call log, failure injection,
// leak reports and presented frames.
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_render_local.h"

#include <cstring>

namespace host_render {

// The one state object, built on the first call with a single hardware-transform adapter, so the
// host can be used before any HostRenderResetHost. The reset assigns over this same object, so the
// reference stays good for the whole run while its contents change.
HostState& State() {
    static HostState state = [] {
        HostState s;
        s.adapters.push_back(HostRenderPresetAdapter(HOST_RENDER_PRESET_HARDWARE_TNL));
        return s;
    }();
    return state;
}

// Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000, not 1. Going
// through memcpy avoids reading a float through an integer pointer, which the language does not
// allow.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Ten pixels of 4 bytes make a row of 40, rounded up to 48, plus 16 gives a pitch of 64. A row
// that is already a multiple of 16 still gets the extra 16: 64 becomes 80. A format of unknown
// size counts as 0 bytes and gives 16.
uint32_t PaddedPitch(uint32_t width, uint32_t format) {
    uint32_t row = width * HostFormatBytes(format);
    return ((row + 15) & ~15u) + 16;
}

namespace {
// A long headless run must not grow the log without end: past this many
// calls the older half is dropped.
constexpr size_t kLogLimit = size_t(1) << 20;

// The trim comes before the push, so the log never holds more than kLogLimit entries through here.
// It shifts the remaining entries down, so positions and element references taken from
// HostRenderCallLog do not survive it, and later counts see only what is left.
void Append(HostState& state, HostRenderCall call) {
    if (state.log.size() >= kLogLimit)
        state.log.erase(state.log.begin(), state.log.begin() + kLogLimit / 2);
    state.log.push_back(std::move(call));
}
} // namespace

HostResult Call(const char* op, std::initializer_list<uint32_t> args,
                const std::function<HostResult(HostString& error)>& body) {
    // The explicit vector type selects the other overload; passing args on unchanged would call
    // this one again without end.
    return Call(op, HostVector<uint32_t>(args), body);
}

// The record is filled while the call runs and appended once the result is known. A recorded call
// made from inside body therefore lands in the log before the call that contains it.
HostResult Call(const char* op, HostVector<uint32_t> args,
                const std::function<HostResult(HostString& error)>& body) {
    HostState& state = State();
    HostRenderCall call{op, std::move(args), HOST_OK, {}};
    // The first entry for op decides alone. With skip 2 and times 1, the first two calls run body,
    // the third returns the injected result and removes the entry, and the fourth runs body again.
    // A second entry for the same op waits until the first is used up.
    for (auto it = state.failures.begin(); it != state.failures.end(); ++it) {
        if (it->op != op)
            continue;
        if (it->skip > 0) {
            // Leaves the loop instead of going on, so that a later entry for the same op neither
            // counts down nor fires on this call.
            --it->skip;
            break;
        }
        call.result = it->result;
        // The erase ends the life of the entry, so the result was copied into the record
        // beforehand and the loop is left right after. HostRenderFailCall admits no entry with
        // times 0, which would wrap round here.
        if (--it->times == 0)
            state.failures.erase(it);
        HostResult result = call.result;
        Append(state, std::move(call));
        return result;
    }
    // The body writes its refusal text straight into the record. A body that fails without setting
    // text is logged with its result but stays out of HostRenderErrors.
    call.result = body(call.error);
    HostResult result = call.result;
    Append(state, std::move(call));
    return result;
}

} // namespace host_render

using namespace host_render;

// Size of one pixel, or of one index for the two index formats. An unlisted format gives 0, which
// HostRenderFramePixel takes as a sign that the pixel cannot be read; a new format must be added
// here before its pitch and pixels come out right.
uint32_t HostFormatBytes(uint32_t format) {
    switch (format) {
    case HOST_FMT_R3G3B2:
    case HOST_FMT_A8:
    case HOST_FMT_P8:
    case HOST_FMT_L8:
    case HOST_FMT_A4L4:
        return 1;
    case HOST_FMT_R5G6B5:
    case HOST_FMT_X1R5G5B5:
    case HOST_FMT_A1R5G5B5:
    case HOST_FMT_A4R4G4B4:
    case HOST_FMT_A8R3G3B2:
    case HOST_FMT_X4R4G4B4:
    case HOST_FMT_A8P8:
    case HOST_FMT_A8L8:
    case HOST_FMT_V8U8:
    case HOST_FMT_L6V5U5:
    case HOST_FMT_D16_LOCKABLE:
    case HOST_FMT_D15S1:
    case HOST_FMT_D16:
    case HOST_FMT_INDEX16:
        return 2;
    case HOST_FMT_R8G8B8:
        return 3;
    case HOST_FMT_A8R8G8B8:
    case HOST_FMT_X8R8G8B8:
    case HOST_FMT_A2B10G10R10:
    case HOST_FMT_A8B8G8R8:
    case HOST_FMT_X8B8G8R8:
    case HOST_FMT_G16R16:
    case HOST_FMT_A2R10G10B10:
    case HOST_FMT_X8L8V8U8:
    case HOST_FMT_Q8W8V8U8:
    case HOST_FMT_V16U16:
    case HOST_FMT_A2W10V10U10:
    case HOST_FMT_D32:
    case HOST_FMT_D24S8:
    case HOST_FMT_D24X8:
    case HOST_FMT_D24X4S4:
    case HOST_FMT_INDEX32:
        return 4;
    case HOST_FMT_A16B16G16R16:
        return 8;
    default:
        return 0;
    }
}

uint32_t HostDeclTypeBytes(uint32_t type) {
    static const uint8_t kBytes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    // The bound must equal the length of the table, so a new type changes both. A type past the
    // end counts as 0 bytes.
    return type < 17 ? kBytes[type] : 0;
}

// Builds a full hardware model first, copies it for the reference device, and only then lets the
// preset change things. The two models go into the adapter after the switch, so a preset's edits
// to hal must come before that.
HostRenderAdapterModel HostRenderPresetAdapter(HostRenderPreset preset) {
    HostRenderAdapterModel a{};
    std::strcpy(a.identifier.driver, "headless.drv");
    std::strcpy(a.identifier.description, "Headless Render Adapter");
    std::strcpy(a.identifier.deviceName, "\\\\.\\DISPLAY1");
    a.identifier.driverVersion = 0x0006000E000A0000ull;
    a.identifier.vendorId = 0x1234;
    a.identifier.deviceId = 0x5678;
    a.desktop = {1024, 768, 60, HOST_FMT_X8R8G8B8};
    a.modes = {
        {320, 200, 60, HOST_FMT_X8R8G8B8},  {640, 480, 60, HOST_FMT_X8R8G8B8},
        {640, 480, 75, HOST_FMT_X8R8G8B8},  {800, 600, 60, HOST_FMT_X8R8G8B8},
        {1024, 768, 60, HOST_FMT_X8R8G8B8}, {640, 480, 60, HOST_FMT_R5G6B5},
        {800, 600, 60, HOST_FMT_R5G6B5},
    };

    // Shared by both device types; deviceType is filled in on each copy further down.
    HostCaps caps{};
    caps.devCaps = HOST_DEVCAPS_HWTRANSFORMANDLIGHT | HOST_DEVCAPS_HWRASTERIZATION |
                   HOST_DEVCAPS_TEXTURENONLOCALVIDMEM;
    caps.rasterCaps = HOST_PRASTERCAPS_DITHER | HOST_PRASTERCAPS_ZTEST |
                      HOST_PRASTERCAPS_FOGVERTEX | HOST_PRASTERCAPS_FOGTABLE |
                      HOST_PRASTERCAPS_SCISSORTEST;
    caps.shadeCaps = HOST_PSHADECAPS_ALPHAGOURAUDBLEND;
    caps.textureCaps = HOST_PTEXTURECAPS_POW2 | HOST_PTEXTURECAPS_ALPHA |
                       HOST_PTEXTURECAPS_PROJECTED | HOST_PTEXTURECAPS_MIPMAP;
    caps.textureFilterCaps = HOST_PTFILTERCAPS_MINFPOINT | HOST_PTFILTERCAPS_MINFLINEAR |
                             HOST_PTFILTERCAPS_MIPFPOINT | HOST_PTFILTERCAPS_MIPFLINEAR |
                             HOST_PTFILTERCAPS_MAGFPOINT | HOST_PTFILTERCAPS_MAGFLINEAR;
    caps.stencilCaps = HOST_STENCILCAPS_KEEP | HOST_STENCILCAPS_ZERO | HOST_STENCILCAPS_REPLACE |
                       HOST_STENCILCAPS_INCRSAT | HOST_STENCILCAPS_DECRSAT |
                       HOST_STENCILCAPS_INVERT | HOST_STENCILCAPS_INCR | HOST_STENCILCAPS_DECR;
    caps.maxTextureWidth = 2048;
    caps.maxTextureHeight = 2048;
    caps.maxTextureBlendStages = 8;
    caps.maxSimultaneousTextures = 4;
    caps.maxActiveLights = 8;
    caps.maxStreams = 16;
    caps.maxVertexIndex = 0x00FFFFFF;
    caps.vertexShaderVersion = HostVertexShaderVersion(1, 1);
    caps.maxVertexShaderConst = 96;
    caps.pixelShaderVersion = HostPixelShaderVersion(1, 4);

    HostRenderDeviceTypeModel hal{};
    hal.available = true;
    hal.caps = caps;
    hal.caps.deviceType = HOST_DEVTYPE_HAL;
    hal.displayFormats = {HOST_FMT_X8R8G8B8, HOST_FMT_R5G6B5};
    hal.textureFormats = {HOST_FMT_R5G6B5, HOST_FMT_A1R5G5B5, HOST_FMT_A4R4G4B4, HOST_FMT_A8R8G8B8};
    hal.depthFormats = {HOST_FMT_D24X8, HOST_FMT_D16};

    // Copied before the switch, so presets that cut down hal leave the reference device whole. It
    // shares the formats and texture limits and differs in shader versions and vertex constants.
    HostRenderDeviceTypeModel ref = hal;
    ref.caps.deviceType = HOST_DEVTYPE_REF;
    ref.caps.vertexShaderVersion = HostVertexShaderVersion(3, 0);
    ref.caps.maxVertexShaderConst = 256;
    ref.caps.pixelShaderVersion = HostPixelShaderVersion(3, 0);

    switch (preset) {
    case HOST_RENDER_PRESET_HARDWARE_TNL:
        break;
    case HOST_RENDER_PRESET_NO_HARDWARE_TNL:
        // Clears this one bit and keeps rasterization, so the device still draws but offers no
        // hardware transform, no vertex shaders and no vertex constants.
        hal.caps.devCaps &= ~HOST_DEVCAPS_HWTRANSFORMANDLIGHT;
        hal.caps.vertexShaderVersion = HostVertexShaderVersion(0, 0);
        hal.caps.maxVertexShaderConst = 0;
        hal.caps.pixelShaderVersion = HostPixelShaderVersion(1, 1);
        break;
    case HOST_RENDER_PRESET_REFERENCE_ONLY:
        // The hal caps and format lists stay filled in, so a reader has to look at available
        // before using them.
        hal.available = false;
        break;
    case HOST_RENDER_PRESET_DESKTOP16:
        // Only the desktop changes; it matches the 800x600 HOST_FMT_R5G6B5 entry already in the
        // mode list.
        a.desktop = {800, 600, 60, HOST_FMT_R5G6B5};
        break;
    }
    a.hal = hal;
    a.ref = ref;
    return a;
}

// Clears the log, pending failures, creations, leaks, last frame and loss, and puts the client
// size back to 800x600. A fresh HostState has no adapter, so the preset must be added after the
// assignment. Module settings live outside HostState and need their own reset.
void HostRenderResetHost(HostRenderPreset preset) {
    HostState& state = State();
    state = HostState();
    state.adapters.push_back(HostRenderPresetAdapter(preset));
    ResetModules();
}

// The list is handed out for writing, so a caller can alter, add or remove adapters. References to
// its elements end with the next HostRenderResetHost.
HostVector<HostRenderAdapterModel>& HostRenderAdapters() {
    return State().adapters;
}

void HostRenderSetWindowClientSize(uint32_t width, uint32_t height) {
    State().clientWidth = width;
    State().clientHeight = height;
}

// Either pointer may be null when only the other dimension is wanted.
void HostRenderGetWindowClientSize(uint32_t* width, uint32_t* height) {
    if (width != nullptr)
        *width = State().clientWidth;
    if (height != nullptr)
        *height = State().clientHeight;
}

const HostVector<HostRenderCall>& HostRenderCallLog() {
    return State().log;
}

void HostRenderClearCallLog() {
    State().log.clear();
}

// Goes to the log directly, not through Call, so no injected failure can catch it. The name
// travels in the error field, which is why HostRenderErrors has to leave marks out.
void HostRenderMark(const char* name) {
    Append(State(), {"#mark", {}, HOST_OK, name != nullptr ? name : ""});
}

namespace {
// Compares op and the first argsToMatch arguments; further arguments are ignored. The length test
// also guards the indexing below, so a call with too few arguments simply does not match. Refused
// and injected failures count too, since they are logged like the rest.
size_t CountMatching(const char* op, size_t argsToMatch, uint32_t a0, uint32_t a1) {
    size_t count = 0;
    if (op == nullptr)
        return 0;
    for (const HostRenderCall& call : State().log) {
        if (call.op != op || call.args.size() < argsToMatch)
            continue;
        if (argsToMatch > 0 && call.args[0] != a0)
            continue;
        if (argsToMatch > 1 && call.args[1] != a1)
            continue;
        ++count;
    }
    return count;
}
} // namespace

size_t HostRenderCountCalls(const char* op) {
    return CountMatching(op, 0, 0, 0);
}
size_t HostRenderCountCalls(const char* op, uint32_t arg0) {
    return CountMatching(op, 1, arg0, 0);
}
size_t HostRenderCountCalls(const char* op, uint32_t arg0, uint32_t arg1) {
    return CountMatching(op, 2, arg0, arg1);
}

// Collects what follows the first mark named from, up to the next mark named to; those two are
// left out, but other marks in between are kept. Without a closing mark it runs to the end of the
// log, and without an opening one it is empty. The result is a copy and outlives a cleared log.
std::vector<HostRenderCall> HostRenderCallsBetween(const char* from, const char* to) {
    std::vector<HostRenderCall> calls;
    bool inside = false;
    if (from == nullptr)
        return calls;
    if (to == nullptr)
        to = "";
    for (const HostRenderCall& call : State().log) {
        bool mark = call.op == "#mark";
        if (!inside) {
            inside = mark && call.error == from;
            continue;
        }
        if (mark && call.error == to)
            break;
        calls.push_back(call);
    }
    return calls;
}

// Goes by the error text, not the result: an injected failure is logged without text and so is not
// listed.
std::vector<HostRenderCall> HostRenderErrors() {
    std::vector<HostRenderCall> errors;
    for (const HostRenderCall& call : State().log)
        if (call.op != "#mark" && !call.error.empty())
            errors.push_back(call);
    return errors;
}

// A times of 0 is dropped because Call decrements before it tests for zero. Entries for the same
// op take effect in the order they were added.
void HostRenderFailCall(const char* op, HostResult result, uint32_t skip, uint32_t times) {
    if (op != nullptr && times > 0)
        State().failures.push_back({op, result, skip, times});
}

void HostRenderClearFailures() {
    State().failures.clear();
}

// Ending a loss leads to NotReset, not straight to None. Passing false when nothing is lost
// changes nothing, and passing true from NotReset goes back to Lost.
void HostRenderSetDeviceLost(bool lost) {
    HostState& state = State();
    if (lost)
        state.loss = Loss::Lost;
    else if (state.loss == Loss::Lost)
        state.loss = Loss::NotReset;
}

const HostVector<HostRenderCreation>& HostRenderCreations() {
    return State().creations;
}

const HostVector<HostString>& HostRenderLeaks() {
    return State().leaks;
}

uint32_t HostRenderPresentCount() {
    return State().presents;
}

const HostRenderFrame& HostRenderLastFrame() {
    return State().frame;
}

// Returns 0 outside the frame or for a format of unknown size, which cannot be told from a pixel
// whose value is 0. With a pitch of 64 and 4-byte pixels, (2, 1) is read at 64 + 8 = 72. Smaller
// pixels leave the remaining bytes zero, and 8-byte ones give just their first four.
uint32_t HostRenderFramePixel(uint32_t x, uint32_t y) {
    const HostRenderFrame& frame = State().frame;
    uint32_t bytes = HostFormatBytes(frame.format);
    if (x >= frame.width || y >= frame.height || bytes == 0)
        return 0;
    uint32_t value = 0;
    std::memcpy(&value, &frame.pixels[size_t(y) * frame.pitch + size_t(x) * bytes],
                bytes < 4 ? bytes : 4);
    return value;
}
