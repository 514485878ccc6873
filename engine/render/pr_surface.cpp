// Surfaces of the rendering layer and its fog settings.
#include "engine/render/pr_texture.h"

#include "engine/render/pr_core.h"
#include "engine/render/pr_device.h"

#include <cmath>
#include <cstring>

// Creates, measures, locks and frees plain scratch-pool surfaces, and keeps the layer's fog
// settings. The surface calls accept null, and failed creations and locks are logged and come back
// as null. The fog calls record their values in PR_State.textures first and touch the device only
// when the caps report vertex fog.
HostSurface* PR_AllocateSurface(int32_t width, int32_t height, uint32_t format) {
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "Allocate Surface: w %i  h %i", width, height);
    HostRenderDevice* device = PR_State.current.device;
    if (width <= 0 || height <= 0 || device == nullptr)
        return nullptr;
    HostSurface* surface = nullptr;
    HostResult result = device->CreateOffscreenPlainSurface(uint32_t(width), uint32_t(height),
                                                            format, HOST_POOL_SCRATCH, &surface);
    if (HostFailed(result)) {
        PR_LogResult("PR_Block", 51, result);
        return nullptr;
    }
    return surface;
}

void PR_FreeSurface(HostSurface* surface) {
    if (surface != nullptr)
        surface->Release();
}

namespace {
// Both size getters rely on this, so a null surface or a failed description reads as size 0.
bool Describe(HostSurface* surface, HostSurfaceDesc* desc) {
    return surface != nullptr && !HostFailed(surface->GetDesc(desc));
}
} // namespace

int32_t PR_GetSurfaceWidth(HostSurface* surface) {
    HostSurfaceDesc desc{};
    return Describe(surface, &desc) ? int32_t(desc.width) : 0;
}

int32_t PR_GetSurfaceHeight(HostSurface* surface) {
    HostSurfaceDesc desc{};
    return Describe(surface, &desc) ? int32_t(desc.height) : 0;
}

uint8_t* PR_LockSurface(HostSurface* surface, int32_t* pitch) {
    if (surface == nullptr)
        return nullptr;
    HostLockedRect locked{};
    HostResult result = surface->LockRect(&locked, nullptr, 0);
    if (HostFailed(result)) {
        PR_LogResult("PR_Block", 147, result);
        return nullptr;
    }
    // Written only on success. Callers must step rows by this pitch, which can be larger than the
    // width.
    if (pitch != nullptr)
        *pitch = locked.pitch;
    return static_cast<uint8_t*>(locked.bits);
}

void PR_UnlockSurface(HostSurface* surface) {
    if (surface != nullptr)
        surface->UnlockRect();
}

namespace {
// Render states take 32-bit integers, so a float travels as its bit pattern: 1.0f is sent as
// 0x3F800000.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

HostResult PR_SetFogEnable(int32_t on) {
    PR_TexturesBlock& t = PR_State.textures;
    // A repeated request sends nothing to the device.
    if (uint8_t(on) == t.fogEnable)
        return 0;
    t.fogEnable = uint8_t(on);
    if (!PR_State.devices.caps.fogVertex)
        return HOST_OK;
    return PR_SetRenderState(HOST_RS_FOGENABLE, uint32_t(t.fogEnable));
}

HostResult PR_SetFogRange(float start, float end) {
    PR_TexturesBlock& t = PR_State.textures;
    t.fogStart = start;
    t.fogEnd = end;
    // An empty range has no slope: 0 rather than an infinite one.
    float range = end - start;
    float inverse = range != 0.0f ? 1.0f / range : 0.0f;
    // A range can be non-zero and still too small to invert: 1 / 1e-39 overflows a float, so it
    // also gives 0. A range from 10 to 60 gives 0.02.
    t.fogInverseRange = std::isfinite(inverse) ? inverse : 0.0f;
    if (!PR_State.devices.caps.fogVertex)
        return HOST_OK;
    HostResult result = HOST_OK;
    // A failure does not stop the remaining states; the last failing result is the one returned.
    auto set = [&](uint32_t state, uint32_t value) {
        HostResult r = PR_SetRenderState(state, value);
        if (HostFailed(r))
            result = r;
    };
    set(HOST_RS_FOGTABLEMODE, HOST_FOG_NONE);
    set(HOST_RS_FOGVERTEXMODE, HOST_FOG_LINEAR);
    set(HOST_RS_RANGEFOGENABLE, 0);
    set(HOST_RS_FOGSTART, Bits(start));
    set(HOST_RS_FOGEND, Bits(end));
    return result;
}
