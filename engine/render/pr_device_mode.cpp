// Device creation, the default device state, the state caches, the frame
// begin and device shutdown.
#include "engine/render/pr_device.h"

#include "engine/host/host_render_device.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_draw2d.h"
#include "engine/render/pr_math.h"
#include "engine/render/pr_shader.h"
#include "engine/render/pr_streams.h"
#include "engine/render/pr_texture.h"

#include <cstring>

namespace {

// An index outside the table falls back to entry 0 rather than to the nearest end: 12 gives 0
// here, where ClampIndex would give 9.
PR_DeviceEntry& ChosenEntry() {
    int32_t index = PR_State.devices.chosenDevice;
    return PR_State.devices.devices[index >= 0 && index < 10 ? index : 0];
}

PR_AdapterRecord& CurrentRecord() {
    int32_t index = PR_State.devices.currentAdapter;
    return PR_State.devices.adapters[index >= 0 && index < 10 ? index : 0];
}

// A device made by an earlier PR_SetMode goes before the next is made.
void ReleaseDevice() {
    PR_DeviceBlock& current = PR_State.current;
    PR_AdapterRecord& record = CurrentRecord();
    // The back buffer belongs to the device, so its reference is given back before the device
    // itself is released.
    if (current.backBuffer != nullptr)
        current.backBuffer->Release();
    current.backBuffer = nullptr;
    // The record and the current block normally hold the same pointer with one reference between
    // them, so a single Release is made, with the record's pointer preferred.
    HostRenderDevice* device = record.device != nullptr ? record.device : current.device;
    if (device != nullptr)
        device->Release();
    // Other records may hold the same pointer. They are cleared too, so that PR_SelectAdapter
    // cannot later make a released device current.
    for (PR_AdapterRecord& adapter : PR_State.devices.adapters)
        if (adapter.device == device)
            adapter.device = nullptr;
    record.device = nullptr;
    current.device = nullptr;
}

// The matrix is copied byte for byte, so both types must keep the same element order as well as
// the size that the assertion checks. The device is used without a test; the caller has to make
// sure there is one.
HostResult SetMatrix(uint32_t slot, const PR_Matrix& m) {
    static_assert(sizeof(HostMatrix) == sizeof(PR_Matrix));
    HostMatrix host;
    std::memcpy(&host, &m, sizeof host);
    return PR_State.current.device->SetTransform(slot, &host);
}

} // namespace

int32_t PR_SetMode(int32_t width, int32_t height, int32_t refresh) {
    (void)refresh; // the mode table keeps one refresh rate per size
    PR_DevicesBlock& d = PR_State.devices;
    PR_ModeSummary& mode = d.mode;
    PR_AdapterRecord& record = CurrentRecord();
    HostRenderSystem* d3d = PR_State.current.d3d;
    if (d3d == nullptr)
        return PR_Error(-4, "No Direct3D object", "CreateDevice Failed");
    // From here on there is no current device until CreateDevice succeeds. After a failure return
    // in between, the state setters answer HOST_ERR_INVALIDCALL instead of reaching the old
    // device.
    ReleaseDevice();

    bool windowed = PR_Settings.windowed != 0;
    // In a window the requested size is replaced by the client size, and that is what the viewport
    // and the mode summary receive further down.
    if (windowed) {
        uint32_t clientWidth = 0, clientHeight = 0;
        HostRenderGetWindowClientSize(&clientWidth, &clientHeight);
        mode.client[0] = {0, 0, int32_t(clientWidth), int32_t(clientHeight)};
        mode.client[1] = mode.client[0];
        width = int32_t(clientWidth);
        height = int32_t(clientHeight);
    }
    int32_t bits = PR_Settings.color32 ? 32 : 16;
    HostPresentParameters& pp = record.present;
    // Fields not set below must be zero. In the windowed case the back buffer width and height
    // stay 0, which Direct3D takes as the size of the window's client area.
    std::memset(&pp, 0, sizeof pp);
    uint32_t deviceType = ChosenEntry().type;
    uint32_t adapterFormat;

    if (windowed) {
        adapterFormat = record.displayMode.format;
        pp.windowed = 1;
        pp.backBufferCount = 0;
        pp.backBufferFormat = adapterFormat;
        pp.swapEffect = HOST_SWAPEFFECT_DISCARD;
        pp.enableAutoDepthStencil = 1;
        pp.flags = HOST_PRESENTFLAG_LOCKABLE_BACKBUFFER;
        pp.presentationInterval = HOST_PRESENT_INTERVAL_IMMEDIATE;
        pp.deviceWindow = PR_State.window.window;
        if (!PR_ChooseDepthFormat(0, deviceType, bits, adapterFormat, &pp.autoDepthStencilFormat))
            return PR_Error(
                -3, "Your video card does not meet the necessary requirements to run this game.",
                "PR_SetMode");
    } else {
        const PR_ModeEntry* found = nullptr;
        // The first entry with the same size and bits wins, so the table's order decides between
        // two formats of equal depth. A request for 1024 x 768 without the 32-bit colour flag
        // matches just entries with 16 bits.
        for (int32_t i = 0; i < 256 && d.modes[i].index != -1 && found == nullptr; ++i)
            if (d.modes[i].width == width && d.modes[i].height == height && d.modes[i].bits == bits)
                found = &d.modes[i];
        // The PR_Error result is dropped on purpose of the interface: the caller gets -1 and can
        // tell a missing mode from the other failures.
        if (found == nullptr) {
            PR_Error(-2, "Could not find the video mode you requested.", "PR_SetMode");
            return PR_MODE_NOT_IN_TABLE;
        }
        adapterFormat = found->format;
        pp.windowed = 0;
        pp.backBufferWidth = uint32_t(width);
        pp.backBufferHeight = uint32_t(height);
        pp.backBufferFormat = adapterFormat;
        pp.backBufferCount = 1;
        pp.swapEffect = HOST_SWAPEFFECT_DISCARD;
        pp.multiSampleType = 0;
        pp.enableAutoDepthStencil = 1;
        pp.flags = HOST_PRESENTFLAG_LOCKABLE_BACKBUFFER;
        pp.deviceWindow = PR_State.window.window;
        if (!PR_ChooseDepthFormat(d.currentAdapter, deviceType, bits, adapterFormat,
                                  &pp.autoDepthStencilFormat))
            return PR_Error(
                -3,
                "Could find suitable depth buffer format! Please try running in 32 bit color mode.",
                "PR_SetMode");
    }
    mode.depthFormat = pp.autoDepthStencilFormat;

    uint32_t behaviour;
    // Relies on the caps read during enumeration. Mixed processing lets the device switch between
    // hardware and software vertices later, which PR_SetDefaultRenderStates does through
    // SetSoftwareVertexProcessing. FPU_PRESERVE stops Direct3D from lowering the floating-point
    // precision of the calling thread.
    if (ChosenEntry().caps.devCaps & HOST_DEVCAPS_HWTRANSFORMANDLIGHT) {
        d.caps.hardwareTnL = 1;
        behaviour = HOST_CREATE_MIXED_VERTEXPROCESSING | HOST_CREATE_FPU_PRESERVE;
    } else {
        behaviour = HOST_CREATE_SOFTWARE_VERTEXPROCESSING | HOST_CREATE_FPU_PRESERVE;
    }
    HostResult result =
        d3d->CreateDevice(0, deviceType, PR_State.window.window, behaviour, &pp, &record.device);
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, behaviour & HOST_CREATE_MIXED_VERTEXPROCESSING
                                ? "Hardware Vertex Processing\n"
                                : "Software Vertex Processing\n");
    // A missing device counts as a failure even when the result reports success. The record is
    // cleared so that no later call takes the pointer for a usable device.
    if (HostFailed(result) || record.device == nullptr) {
        record.device = nullptr;
        PR_LogResult("PR_Hardware", 730, result);
        return PR_Error(-4, PR_D3DErrorString(result), "CreateDevice Failed");
    }
    PR_State.current.device = record.device;

    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "PR_SetMode: W: %i H: %i BPP:%i\n", width, height, bits);
    // This adds a reference that the current block owns. GetRGB16 below takes the surface, so the
    // fetch has to come first; PR_SelectAdapter later releases it and fetches it again, which
    // keeps the count balanced.
    record.device->GetBackBuffer(0, 0, HOST_BACKBUFFER_TYPE_MONO, &PR_State.current.backBuffer);
    mode.width = width;
    mode.height = height;
    mode.bits = bits;
    mode.adapterFormat = adapterFormat;
    mode.refresh = 60;

    GetRGB16(PR_State.current.backBuffer);
    PR_ReadDeviceCaps();
    // Reset before the search, so that a second PR_SetMode does not start from the count of the
    // previous device.
    PR_State.textures.formatCount = 0;
    PR_FindTextureFormats();

    // The viewport covers the whole back buffer with depth 0 to 1. It is kept in the record
    // because PR_SelectAdapter copies the current viewport from a record, so it must be filled in
    // before that call.
    record.viewport = {0, 0, uint32_t(width), uint32_t(height), 0.0f, 1.0f};
    result = record.device->SetViewport(&record.viewport);
    if (HostFailed(result)) {
        PR_LogResult("PR_Hardware", 773, result);
        return PR_Error(-5, "SetViewport Failed", "PR_SetMode");
    }

    PR_SelectAdapter(d.currentAdapter);
    PR_SetDefaultRenderStates();
    // The defaults are on the device by now. Forgetting them in the cache makes the next set of
    // every cached state reach the device, even when it repeats a default.
    PR_InvalidateStateCaches();
    return 1;
}

// Candidates are tried from the deepest down and the first that passes both tests is taken. If D32
// fails either test and D24X8 passes both, D16 is not looked at. When nothing fits, the output is
// left untouched.
int32_t PR_ChooseDepthFormat(int32_t adapter, uint32_t deviceType, int32_t bits,
                             uint32_t adapterFormat, uint32_t* out) {
    (void)bits; // every depth format goes with every colour depth here
    HostRenderSystem* d3d = PR_State.current.d3d;
    if (d3d == nullptr || out == nullptr)
        return 0;
    for (uint32_t candidate : {HOST_FMT_D32, HOST_FMT_D24X8, HOST_FMT_D16}) {
        // The first question is whether the format can be a depth surface at all on this adapter,
        // the second whether it can be paired with a colour target of the adapter's format. A
        // format may pass one and fail the other.
        if (HostFailed(d3d->CheckDeviceFormat(uint32_t(adapter), deviceType, adapterFormat,
                                              HOST_USAGE_DEPTHSTENCIL, HOST_RTYPE_SURFACE,
                                              candidate)))
            continue;
        if (HostFailed(d3d->CheckDepthStencilMatch(uint32_t(adapter), deviceType, adapterFormat,
                                                   adapterFormat, candidate)))
            continue;
        *out = candidate;
        return 1;
    }
    return 0;
}

void PR_SetDefaultRenderStates() {
    // The cache may still describe an earlier device. Without this, a default equal to the
    // remembered value would be skipped and the new device would keep its own setting.
    PR_InvalidateStateCaches();
    PR_SetRenderState(HOST_RS_DITHERENABLE, ChosenEntry().isHardware ? 1 : 0);
    PR_SetRenderState(HOST_RS_CULLMODE, HOST_CULL_NONE);
    // The two values differ, so the cache lets both calls through and the device sees clipping go
    // off and then on.
    PR_SetRenderState(HOST_RS_CLIPPING, 0);
    PR_SetRenderState(HOST_RS_CLIPPING, 1);
    PR_SetRenderState(HOST_RS_LIGHTING, 0);
    PR_SetRenderState(HOST_RS_ZENABLE, 1);
    PR_SetRenderState(HOST_RS_ZWRITEENABLE, 1);
    PR_SetRenderState(HOST_RS_ZFUNC, HOST_CMP_LESSEQUAL);
    PR_SetRenderState(HOST_RS_ALPHAFUNC, HOST_CMP_GREATER);
    PR_SetRenderState(HOST_RS_AMBIENT, 0);

    PR_SetDefaultTransforms();

    // Counts through the wrap states by value, which relies on the eight constants being
    // consecutive.
    for (uint32_t wrap = HOST_RS_WRAP0; wrap <= HOST_RS_WRAP7; ++wrap)
        PR_SetRenderState(wrap, 0);
    // This is not a render state, so it goes to the device directly and past the caches. It
    // follows the hardwareTnL flag and so agrees with the vertex processing chosen at creation.
    if (PR_State.current.device != nullptr)
        PR_State.current.device->SetSoftwareVertexProcessing(PR_State.devices.caps.hardwareTnL ? 0
                                                                                               : 1);

    // One flag, taken from the linear magnification capability, decides both the minifying and the
    // magnifying filter. Mip levels start with point selection even where trilinear filtering is
    // supported.
    bool bilinear = PR_State.devices.caps.bilinear != 0;
    for (uint32_t stage = 0; stage < 8; ++stage) {
        // Each stage reads the coordinate set of its own number, so stage 3 uses set 3.
        PR_SetTextureStageState(stage, HOST_TSS_TEXCOORDINDEX, stage);
        PR_SetSamplerState(stage, HOST_SAMP_ADDRESSU, HOST_TADDRESS_WRAP);
        PR_SetSamplerState(stage, HOST_SAMP_ADDRESSV, HOST_TADDRESS_WRAP);
        PR_SetSamplerState(stage, HOST_SAMP_MINFILTER,
                           bilinear ? HOST_TEXF_LINEAR : HOST_TEXF_POINT);
        PR_SetSamplerState(stage, HOST_SAMP_MAGFILTER,
                           bilinear ? HOST_TEXF_LINEAR : HOST_TEXF_POINT);
        PR_SetSamplerState(stage, HOST_SAMP_MIPFILTER, HOST_TEXF_POINT);
    }

    PR_SetRenderState(HOST_RS_AMBIENTMATERIALSOURCE, HOST_MCS_MATERIAL);
    PR_ResetStreamCache();
    std::memset(&PR_State.segments.deviceLight, 0, sizeof PR_State.segments.deviceLight);
}

// Without a device this does nothing and still returns 0. The matrices are sent in the order
// world, view, projection, and the first failure returns before the rest are sent.
int32_t PR_SetDefaultTransforms() {
    if (PR_State.current.device == nullptr)
        return 0;
    PR_Matrix identity;
    PR_IdentityMatrix(&identity);
    if (HostFailed(SetMatrix(HOST_TS_WORLD, identity)))
        return PR_Error(-6, "Cannot set world matrix", " ");
    if (HostFailed(SetMatrix(HOST_TS_VIEW, identity)))
        return PR_Error(-6, "Cannot set view matrix", " ");
    // About 60 degrees across at an aspect of 1.6; depth 0 at 10 and 1 at
    // 10 x 65537 (the cameras' own projection maps depth to -1 to 1).
    const float halfAngle = 0.5235833525657654f;
    if (halfAngle < 0.01f)
        return 0;
    PR_Matrix projection;
    PR_ZeroMatrix(&projection);
    // The tangent of the half angle is about 0.577, so the horizontal scale is about 1.732 and the
    // vertical one, 1.6 times that, about 2.771.
    projection.m[0][0] = 1.0f / PR_Math.tangent(halfAngle);
    projection.m[1][1] = projection.m[0][0] * 1.6f;
    // The two depth terms are 65537 / 65536 and -10 times that. After the division by z, depth is
    // 1.0000153 - 10.000153 / z: at z = 10 this is 0, at z = 655370 it is 1. The 1 in m[2][3] puts
    // z into w for that division.
    projection.m[2][2] = 1.0000152587890625f;
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -10.000152587890625f;
    if (HostFailed(SetMatrix(HOST_TS_PROJECTION, projection)))
        return PR_Error(-6, "Cannot set projection matrix", " ");
    return 0;
}

void PR_SetDeviceCallback(PR_SegmentDrawCallback callback) {
    PR_Settings.drawSegment = callback;
}

// ---- State caches ----

void PR_InvalidateStateCaches() {
    PR_DevicesBlock& d = PR_State.devices;
    for (uint32_t& v : d.renderStates)
        v = PR_STATE_INVALID;
    for (auto& stage : d.stageStates)
        for (uint32_t& v : stage)
            v = PR_STATE_INVALID;
    for (auto& sampler : d.samplerStates)
        for (uint32_t& v : sampler)
            v = PR_STATE_INVALID;
}

namespace {
// Sends value when cached (if any) differs; the cache learns the value only
// when the device took it.
template <class Send> HostResult Cached(uint32_t* cached, uint32_t value, Send send) {
    // The device test comes before the cache test, so a missing device is reported even when the
    // value matches the remembered one.
    if (PR_State.current.device == nullptr)
        return HOST_ERR_INVALIDCALL;
    if (cached != nullptr && *cached == value)
        return HOST_OK;
    HostResult result = send(PR_State.current.device);
    // After a failure the old value is forgotten as well, so the next set is sent again whatever
    // it holds. If 1 is cached and sending 2 fails, a following 1 still reaches the device.
    if (cached != nullptr)
        *cached = HostFailed(result) ? PR_STATE_INVALID : value;
    return result;
}
} // namespace

HostResult PR_SetRenderState(uint32_t state, uint32_t value) {
    // The limit must not exceed the length of the cache array. States from 512 up have no slot, so
    // they are sent on every call.
    uint32_t* cached = state < 512 ? &PR_State.devices.renderStates[state] : nullptr;
    return Cached(cached, value,
                  [&](HostRenderDevice* device) { return device->SetRenderState(state, value); });
}

HostResult PR_SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    // Both indices must lie inside the cache. Stage 8, for example, gets no slot, and its values
    // go to the device every time.
    uint32_t* cached =
        stage < 8 && type < 256 ? &PR_State.devices.stageStates[stage][type] : nullptr;
    return Cached(cached, value, [&](HostRenderDevice* device) {
        return device->SetTextureStageState(stage, type, value);
    });
}

HostResult PR_SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    uint32_t* cached =
        sampler < 8 && type < 128 ? &PR_State.devices.samplerStates[sampler][type] : nullptr;
    return Cached(cached, value, [&](HostRenderDevice* device) {
        return device->SetSamplerState(sampler, type, value);
    });
}

// ---- Frames and shutdown ----

void PR_BeginScene() {
    // The light counters are reset before the device test, so lights do not pile up from frame to
    // frame while there is no device.
    PR_State.lights.scene.used = 0;
    PR_State.lights.transformed = 0;
    PR_State.segments.lightsSent = 0;
    HostRenderDevice* device = PR_State.current.device;
    if (device == nullptr)
        return;
    if (PR_State.devices.mode.renderMode == 6) {
        HostResult result = device->BeginScene();
        if (HostFailed(result))
            PR_LogSceneResult("PR_Sort", 51, result);
    }
    // Done through PR_SetStreamSource rather than on the device itself, so that the stream code
    // takes part in the change.
    for (uint32_t stream = 0; stream < 8; ++stream)
        PR_SetStreamSource(stream, nullptr, 0);
    PR_State.segments.currentFormat = 0;
}

// Works from the dependants down to the Direct3D object. Its own releases are guarded by null
// tests and the pointers are cleared afterwards, so it can run without a device and does not
// release twice.
void PR_ShutdownDevice() {
    PR_FreeVertexShaders();
    PR_FreePixelShaders();
    PR_FreeScratch();
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "Shutting down D3D");
    PR_DeviceBlock& current = PR_State.current;
    // A bound texture is referenced by the device, so the eight stages are emptied while the
    // device still exists.
    if (current.device != nullptr)
        for (uint32_t stage = 0; stage < 8; ++stage)
            current.device->SetTexture(stage, nullptr);
    if (current.backBuffer != nullptr)
        current.backBuffer->Release();
    if (current.device != nullptr)
        current.device->Release();
    if (current.d3d != nullptr)
        current.d3d->Release();
    current.backBuffer = nullptr;
    current.device = nullptr;
    current.d3d = nullptr;
    // The records hold copies of the pointers just released, without references of their own. They
    // are cleared, not released, so that a later PR_SelectAdapter finds null instead of a dead
    // object.
    for (PR_AdapterRecord& adapter : PR_State.devices.adapters) {
        adapter.d3d = nullptr;
        adapter.device = nullptr;
    }
    PR_ResetStreamCache();
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "Done shutdown  D3D");
    // The report comes last, after the shader lists and scratch memory have been freed above.
    PR_MemoryLogReport();
}
