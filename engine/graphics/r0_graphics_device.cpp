// Graphics device services: start-up and display, the video-memory probe,
// the device state's baseline, targets, scenes, presents and resets.
#include "engine/graphics/r0_graphics_device.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_lights.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/graphics/r0_texture.h"
#include "engine/host/host_video.h"
#include "engine/host/host_window.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_thread.h"
#include "engine/render/pr_camera.h"
#include "engine/render/pr_char_library.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_draw2d.h"
#include "engine/render/pr_light.h"
#include "engine/render/pr_streams.h"

// Static storage starts it zeroed, so the surface pointers are null and the first
// R0GraphicsTakeScreenRecord finds nothing to release.
R0DeviceState R0Device;

namespace {

// Source lines the reports name, as the device code's own.
constexpr int32_t kEndSceneLine = 1763;
constexpr uint32_t kLostWaitMilliseconds = 1000;
constexpr int32_t kResetAttempts = 3;
constexpr uint32_t kNewEntryReferences = 1; // R0TextureSetNewRefCount's flag: 10001

// The display settings of the size and depth that pass a test change: the
// first one without a wanted rate; with one, the first of at least that
// rate, else the passing one of the highest lower rate. False for none.
bool FindDisplayMode(uint32_t width, uint32_t height, uint32_t bits, bool hasRate, uint32_t rate,
                     HostScreenMode* out) {
    bool found = false;
    HostScreenMode best{};
    HostScreenMode mode{};
    for (uint32_t i = 0; HostDisplayEnumSettings(i, &mode); ++i) {
        if (mode.width != width || mode.height != height || mode.bits != bits)
            continue;
        if (HostDisplayTestChange(&mode) != 0)
            continue;
        // With modes of 60, 75 and 85 Hz in that order and 70 wanted, 60 is kept as best and 75
        // returns at once. With 100 wanted no mode returns here, and best climbs to 85.
        if (!hasRate || mode.refresh >= rate) {
            *out = mode;
            return true;
        }
        if (!found || mode.refresh > best.refresh) {
            best = mode;
            found = true;
        }
    }
    if (found)
        *out = best;
    return found;
}

// The display mode for the start-up: 0, or -1.
int32_t ChooseDisplayMode(uint32_t width, uint32_t height, HostScreenMode* chosen) {
    // Only with RES_SWITCH set and FULL_SCREEN clear does this change the display. Otherwise it
    // reports the current mode, or makes one up at 60 Hz from the requested size when the host
    // can't tell, and so can't fail.
    const R0SystemConfig* config = R0GetSystemConfig();
    if (R0ConfigHas(R0_CONFIG_FULL_SCREEN) || !R0ConfigHas(R0_CONFIG_RES_SWITCH)) {
        if (HostDisplayGetCurrent(chosen))
            return 0;
        *chosen = {width, height, PR_Settings.color32 ? 32u : 16u, 60};
        return 0;
    }
    // Without a configured depth only 32-bit modes match; there is no second search at 16 bits.
    const uint32_t bits = R0ConfigHas(R0_CONFIG_BIT_DEPTH) ? config->bitDepth : 32;
    const bool hasRate = R0ConfigHas(R0_CONFIG_REFRESH_RATE);
    const uint32_t rate = hasRate ? uint32_t(config->refreshRate) : 0;
    if (!FindDisplayMode(width, height, bits, hasRate, rate, chosen))
        return R0_ERR_FAILED;
    return HostDisplayChange(chosen) == 0 ? 0 : -1;
}

// Read anew from the rendering layer at each use instead of being kept here. It can be null, so
// callers test it before use.
HostRenderDevice* Device() {
    return PR_State.current.device;
}

// Drops one reference and clears the pointer, so a second call on the same field does nothing.
// Each field passed here must therefore own its own reference.
void ReleaseSurface(HostSurface** surface) {
    if (*surface != nullptr)
        (*surface)->Release();
    *surface = nullptr;
}

void ReportEndScene(HostResult result) {
    if (PR_Settings.debug)
        PR_Log(PR_LOG_ERROR, "%x File: %s\nLine: %d\nError: %s\n", uint32_t(result),
               R0_D3D_UTIL_SOURCE, kEndSceneLine, PR_D3DErrorString(result));
}

} // namespace

// ---- Start-up and display ----

int32_t R0GrSystemInitializeDevice(uint32_t width, uint32_t height) {
    // The order matters: the mode is chosen before the rendering layer starts, the layer's
    // settings are filled in before PR_Initialize, and whatever needs a device, such as the state
    // baseline and the screen record, waits until PR_SetMode has succeeded.
    R0GraphicsSetClearColor(0, nullptr);
    R0GraphicsInstallRendererHooks();
    HostScreenMode chosen{};
    if (ChooseDisplayMode(width, height, &chosen) != 0)
        return R0_ERR_FAILED;
    R0Device.displayMode = {chosen.width, chosen.height, chosen.bits, chosen.refresh};
    // The system state keeps a pointer into R0Device, not a copy, so later changes to displayMode
    // show through it.
    R0SystemGetState()->programDisplayMode = &R0Device.displayMode;

    R0GraphicsSubsystemsClearStarted();
    PR_Settings.maxMipmapLevels = 4;
    PR_Settings.selectDevice = R0GrSelectDeviceCallback;
    PR_Initialize(500);
    // An instance handle that is already set is kept; only an empty one is filled in.
    if (PR_State.window.instance == 0)
        PR_State.window.instance = R0SystemGetState()->instance;
    const R0SystemConfig* config = R0GetSystemConfig();
    const int32_t refresh = R0ConfigHas(R0_CONFIG_REFRESH_RATE) ? int32_t(config->refreshRate) : 60;
    if (PR_SetMode(int32_t(width), int32_t(height), refresh) != 1)
        PR_FatalError("Cannot set video mode", nullptr);
    R0Device.running = 1;
    R0GraphicsResetDeviceState();
    CHR_RegisterLibraryExtensions();
    R0GraphicsTakeScreenRecord();
    PR_State.shaders.vertexShadersOff = 0;
    // This probe passes 1 to keep the start figures, which gives startFreeVideo and
    // startFreeTexture their values at start-up.
    R0GraphicsProbeVideoMemory(1, R0_PROBE_HARDWARE | R0_PROBE_TEXTURES);
    R0TextureSetNewRefCount(kNewEntryReferences);
    PR_SetDeviceCallback(R0MaterialApplyStates);
    return 0;
}

void R0GrSelectDeviceCallback(int32_t* adapter0, int32_t* adapter1, int32_t* device) {
    // The count is zeroed first, so that entries from an earlier selection are not carried into
    // this enumeration.
    PR_State.devices.deviceCount = 0;
    PR_EnumerateDeviceTypes(0);
    if (PR_Settings.windowed) {
        HostScreenMode desktop{};
        // A desktop mode that can't be read counts as 0 bits and so ends in the same fatal error
        // as an unsupported depth.
        const uint32_t bits = HostDisplayGetCurrent(&desktop) ? desktop.bits : 0;
        if (bits == 16)
            PR_Settings.color32 = 0;
        else if (bits == 32)
            PR_Settings.color32 = 1;
        else
            PR_FatalError("Please set your desktop bit depth to 16 or 32 bit.", " ");
    }
    const HostWindow window = R0SystemGetState()->mainWindow;
    HostWindowShow(window, HOST_SW_SHOWNORMAL);
    HostWindowBringToTop(window);
    HostWindowSetFocus(window);
    // All three answers are 0, the first entry; a caller may pass null for one it doesn't want.
    if (adapter0 != nullptr)
        *adapter0 = 0;
    if (adapter1 != nullptr)
        *adapter1 = 0;
    if (device != nullptr)
        *device = 0;
}

// Each host query stands alone: one that fails leaves the figures of an earlier probe in place, so
// the record can mix old and new values. The start figures are written only when keepStartFigures
// is nonzero.
void R0GraphicsProbeVideoMemory(int32_t keepStartFigures, uint32_t what) {
    R0VideoMemory& memory = R0Device.videoMemory;
    if (what & R0_PROBE_HARDWARE) {
        HostVideoCaps caps{};
        if (HostVideoGetCaps(&caps) == 0) {
            memory.totalVideo = caps.totalMemory;
            memory.freeVideo = caps.freeMemory;
            memory.hardware3d = caps.hardware3d ? 1 : 0;
            if (keepStartFigures)
                memory.startFreeVideo = caps.freeMemory;
        }
        HostVideoDisplayMode display{};
        // The pitch is in bytes, so a pitch of 2560 and a height of 480 give 1228800 bytes.
        if (HostVideoGetDisplayMode(&display) == 0)
            memory.displayBytes = display.pitch * display.height;
        uint32_t total = 0, free = 0;
        if (HostVideoGetAvailableMemory(HOST_VIDEO_SURFACE_TEXTURE, &total, &free) == 0) {
            memory.totalTexture = total;
            memory.freeTexture = free;
            if (keepStartFigures)
                memory.startFreeTexture = free;
        }
        if (HostVideoGetAvailableMemory(HOST_VIDEO_SURFACE_VIDEOMEMORY, &total, &free) == 0) {
            memory.totalLocal = total;
            memory.freeLocal = free;
        }
        // The local figures are asked for last and replace the video-memory ones when either
        // number differs. If the general query gave 64 MB in total and this one gives 32 MB,
        // totalLocal ends as 32 MB. When this query fails, the general figures stay.
        uint32_t localTotal = 0, localFree = 0;
        if (HostVideoGetAvailableMemory(HOST_VIDEO_SURFACE_LOCALVIDMEM, &localTotal, &localFree) ==
                0 &&
            (localTotal != memory.totalLocal || localFree != memory.freeLocal)) {
            memory.totalLocal = localTotal;
            memory.freeLocal = localFree;
        }
    }
    if (what & R0_PROBE_TEXTURES)
        R0TextureGetMemoryFigures(&memory.textureTotal, &memory.textureUsed);
}

// Reads the stored record without probing again, so the numbers are as old as the last probe. The
// free query changes source with the kind: kind 2 takes freeVideo from the hardware capabilities,
// while kind 3 takes startFreeTexture, which moves only when a probe keeps the start figures.
uint32_t R0GrGetVideoMemory(int32_t query, int32_t kind) {
    const R0VideoMemory& memory = R0Device.videoMemory;
    if (kind == 2) {
        switch (query) {
        case R0_GR_MEMORY_TOTAL:
            return memory.totalLocal;
        case R0_GR_MEMORY_AVAILABLE:
            return memory.freeLocal;
        case R0_GR_MEMORY_FREE:
            return memory.freeVideo;
        default:
            return 0;
        }
    }
    if (kind == 3) {
        switch (query) {
        case R0_GR_MEMORY_TOTAL:
            return memory.totalTexture;
        case R0_GR_MEMORY_AVAILABLE:
            return memory.freeTexture;
        case R0_GR_MEMORY_FREE:
            return memory.startFreeTexture;
        default:
            return 0;
        }
    }
    return 0;
}

void R0GraphicsTakeScreenRecord() {
    ReleaseSurface(&R0Device.savedBackBuffer);
    ReleaseSurface(&R0Device.screen.surface);
    // The pointer is cleared without a release, unlike the two surfaces above. A caller that may
    // still hold a saved depth surface has to release it before calling.
    R0Device.savedDepth = nullptr;
    HostRenderDevice* device = Device();
    if (device == nullptr)
        return;
    HostSurface* back = nullptr;
    if (HostFailed(device->GetBackBuffer(0, 0, HOST_BACKBUFFER_TYPE_MONO, &back)) ||
        back == nullptr)
        return;
    HostSurfaceDesc desc{};
    back->GetDesc(&desc);
    // GetBackBuffer hands over one reference, but savedBackBuffer and screen.surface both keep the
    // surface and are released separately, so a second reference is needed.
    back->AddRef();
    R0Device.savedBackBuffer = back;
    R0Device.screen = {back, int32_t(desc.width), int32_t(desc.height),
                       int32_t(R0TextureFormatFromD3D(desc.format))};
}

void R0GraphicsResetDeviceState() {
    // This has to come before the baseline. After a device reset the caches still hold the old
    // values, and a state that matched its cached value would not be sent. Without a device the
    // caches are still marked unknown, and nothing is sent.
    PR_InvalidateStateCaches();
    HostRenderDevice* device = Device();
    if (device == nullptr)
        return;
    HostCaps caps{};
    device->GetDeviceCaps(&caps);
    // Dithering is turned on only for a 16-bit mode on a device that reports it; in other cases
    // the state is left alone.
    if (PR_State.devices.mode.bits == 16 && (caps.rasterCaps & HOST_PRASTERCAPS_DITHER))
        PR_SetRenderState(HOST_RS_DITHERENABLE, 1);
    PR_SetRenderState(HOST_RS_CULLMODE, HOST_CULL_NONE);
    PR_SetRenderState(HOST_RS_CLIPPING, 1);
    PR_SetRenderState(HOST_RS_LIGHTING, 0);
    PR_SetRenderState(HOST_RS_ZENABLE, 1);
    PR_SetRenderState(HOST_RS_ZWRITEENABLE, 1);
    PR_SetRenderState(HOST_RS_ZFUNC, HOST_CMP_LESSEQUAL);
    PR_SetRenderState(HOST_RS_AMBIENT, 0);
    for (uint32_t wrap = HOST_RS_WRAP0; wrap <= HOST_RS_WRAP7; ++wrap)
        PR_SetRenderState(wrap, 0);
    // A device without hardware transform and lighting has its vertices processed in software.
    if ((caps.devCaps & HOST_DEVCAPS_HWTRANSFORMANDLIGHT) == 0)
        device->SetSoftwareVertexProcessing(1);
    const uint32_t filter = PR_State.devices.caps.bilinear ? HOST_TEXF_LINEAR : HOST_TEXF_POINT;
    for (uint32_t stage = 0; stage < 8; ++stage) {
        // Each stage reads the texture coordinate set of its own number: stage 0 uses set 0, stage
        // 3 uses set 3.
        PR_SetTextureStageState(stage, HOST_TSS_TEXCOORDINDEX, stage);
        PR_SetSamplerState(stage, HOST_SAMP_ADDRESSU, HOST_TADDRESS_WRAP);
        PR_SetSamplerState(stage, HOST_SAMP_ADDRESSV, HOST_TADDRESS_WRAP);
        PR_SetSamplerState(stage, HOST_SAMP_MINFILTER, filter);
        PR_SetSamplerState(stage, HOST_SAMP_MAGFILTER, filter);
        PR_SetSamplerState(stage, HOST_SAMP_MIPFILTER, HOST_TEXF_POINT);
    }
    PR_SetRenderState(HOST_RS_ALPHAFUNC, HOST_CMP_GREATER);
    PR_SetRenderState(HOST_RS_SPECULARMATERIALSOURCE, HOST_MCS_MATERIAL);
    PR_ResetStreamCache();
}

void R0GraphicsRestoreAfterDisplayChange() {
    R0Camera* camera = R0CameraGetCurrent();
    const bool bitmapTarget = camera != nullptr && camera->target != nullptr;
    // Released here because R0GraphicsTakeScreenRecord below only clears the pointer and would
    // lose the reference.
    if (bitmapTarget)
        ReleaseSurface(&R0Device.savedDepth);
    HostRect client{};
    if (HostWindowGetClientRect(R0SystemGetState()->contentWindow, &client))
        R0GraphicsResizeScreen(client.right - client.left, client.bottom - client.top);
    // The device baseline sets the ambient colour to 0, so the lights' value is sent again once
    // the resize is done.
    PR_SetRenderState(HOST_RS_AMBIENT, R0LightsGetAmbient());
    R0GraphicsTakeScreenRecord();
    // A camera that draws into a bitmap gets its target bound again after the screen record is
    // renewed.
    if (bitmapTarget)
        R0GraphicsBindTarget(camera);
}

// ---- Frames and targets ----

int32_t R0GraphicsSetTargetSurfaces(HostSurface* surface, HostSurface* depth) {
    // The depth surface is tried only after the colour target is accepted. If the depth surface is
    // refused, the new colour target stays bound even though the result is a failure.
    HostRenderDevice* device = Device();
    if (device == nullptr || HostFailed(device->SetRenderTarget(0, surface)) ||
        HostFailed(device->SetDepthStencilSurface(depth)))
        return R0_ERR_FAILED;
    return 0;
}

void R0GraphicsBindTarget(R0Camera* camera) {
    HostRenderDevice* device = Device();
    if (device == nullptr)
        return;
    // No camera and a camera without a target both mean the back buffer.
    R0RenderTarget* target = camera != nullptr ? camera->target : nullptr;
    if (target == nullptr) {
        // The device calls are needed only when coming back from a bitmap. The saved depth surface
        // is bound before its reference is dropped, and clearing the flag lets the next bitmap
        // save it afresh.
        if (R0Device.targetIsBitmap) {
            R0GraphicsSetTargetSurfaces(R0Device.savedBackBuffer, R0Device.savedDepth);
            ReleaseSurface(&R0Device.savedDepth);
            R0Device.targetIsBitmap = 0;
        }
        PR_SetDest(R0Device.savedBackBuffer);
        return;
    }
    // Runs only on the step from back buffer to bitmap. Going from one bitmap straight to another
    // skips it, since the current depth surface would then be the first bitmap's and would
    // overwrite the one saved for the back buffer.
    if (!R0Device.targetIsBitmap) {
        // Leaving the back buffer: its depth surface is kept for the way back.
        HostSurface* depth = nullptr;
        device->GetDepthStencilSurface(&depth);
        ReleaseSurface(&R0Device.savedDepth);
        R0Device.savedDepth = depth;
        R0Device.targetIsBitmap = 1;
    }
    // Its own surface, else the slot's surface or the top level of the
    // slot's texture; its own depth surface, else the slot's.
    const R0TargetSlot* slot = R0TargetSlotGet(target->slot);
    HostSurface* surface = target->surface;
    HostSurface* depth = target->depth;
    HostSurface* level = nullptr;
    HostTexture* texture = nullptr;
    uint8_t stage = 0;
    if (surface == nullptr && slot != nullptr && slot->inUse != 0) {
        surface = slot->surface;
        if (surface == nullptr && R0TextureGetDevice(slot->texture, &texture, &stage) &&
            !HostFailed(texture->GetSurfaceLevel(0, &level)))
            surface = level;
    }
    if (depth == nullptr && slot != nullptr)
        depth = slot->depth;
    if (surface != nullptr) {
        R0GraphicsSetTargetSurfaces(surface, depth);
        PR_SetDest(surface);
    }
    // Of the surfaces bound above, only the texture level came with a reference taken here; those
    // of the target and the slot stay with their owners.
    if (level != nullptr)
        level->Release();
}

void R0GraphicsBeginScene() {
    // The lights are transformed again for each scene, after the rendering layer has begun it.
    PR_BeginScene();
    PR_TransformLights(&R0Lights);
}

void R0GraphicsEndScene() {
    HostRenderDevice* device = Device();
    if (device == nullptr)
        return;
    // A failure goes no further than the log, and there only with the debug setting on; the caller
    // is not told.
    const HostResult result = device->EndScene();
    if (HostFailed(result))
        ReportEndScene(result);
}

int32_t R0GraphicsPresent() {
    HostRenderDevice* device = Device();
    if (device == nullptr)
        return 0;
    HostRect client{};
    const HostWindow window = R0SystemGetState()->contentWindow;
    // An empty client area, as a minimised window has, leaves nothing to show, so the frame is
    // skipped. If the rectangle can't be read, the present still goes ahead.
    if (HostWindowGetClientRect(window, &client) &&
        (client.right <= client.left || client.bottom <= client.top))
        return 0;
    // Windowed, the same client rectangle serves as source and destination, so the picture is
    // copied without scaling. Otherwise nulls present the whole back buffer.
    const HostResult presented = PR_Settings.windowed ? device->Present(&client, &client, window)
                                                      : device->Present(nullptr, nullptr, 0);
    // Only a lost device starts the recovery; other failures return 0, just like a success.
    if (presented != HOST_ERR_DEVICELOST)
        return 0;
    // Each attempt waits at most once for the device to become resettable,
    // so a device that stays lost drops the frame instead of holding the
    // main thread; the next present tries again.
    for (int32_t attempt = 0; attempt < kResetAttempts; ++attempt) {
        // With three attempts and one wait of 1000 ms in each, a device that stays lost holds the
        // caller for about 3 seconds. Any state other than lost leads to a reset, and a failed
        // reset uses up an attempt.
        HostResult state = device->TestCooperativeLevel();
        if (state == HOST_ERR_DEVICELOST) {
            R0Sleep(kLostWaitMilliseconds);
            state = device->TestCooperativeLevel();
        }
        if (state == HOST_ERR_DEVICELOST)
            continue;
        if (R0GraphicsResetDevice() == 0)
            return 1;
    }
    return 0;
}

void R0GraphicsEndFrame() {
    R0Camera* camera = R0CameraGetCurrent();
    // While a camera draws into its bitmap there is nothing to present.
    if (camera != nullptr && camera->target != nullptr)
        return;
    // A result of 1 means the device was reset, so the screen record is taken anew. The saved
    // depth goes first because taking the record clears that pointer without a release.
    if (R0GraphicsPresent() == 1) {
        ReleaseSurface(&R0Device.savedDepth);
        R0GraphicsTakeScreenRecord();
    }
}

int32_t R0GraphicsResetDevice() {
    HostRenderDevice* device = Device();
    if (device == nullptr)
        return int32_t(HOST_ERR_DEVICELOST);
    // Direct3D refuses a reset while surfaces such as the back buffer are still referenced, so the
    // target slots and each surface held here or by the rendering layer are let go first. If the
    // reset fails they stay released, and a later successful call fetches them again.
    R0TargetSlotFreeAll(0);
    ReleaseSurface(&R0Device.savedBackBuffer);
    ReleaseSurface(&R0Device.screen.surface);
    ReleaseSurface(&R0Device.savedDepth);
    ReleaseSurface(&PR_State.current.backBuffer);
    HostPresentParameters& params =
        PR_State.devices.adapters[PR_State.devices.currentAdapter].present;
    const HostResult result = device->Reset(&params);
    if (HostFailed(result))
        return int32_t(result);
    // Rebuilding follows the reset: the rendering layer's back buffer, the screen record, the
    // target slots, the shadow map, and last the state baseline, since a reset puts the device's
    // states back to their defaults.
    device->GetBackBuffer(0, 0, HOST_BACKBUFFER_TYPE_MONO, &PR_State.current.backBuffer);
    R0GraphicsTakeScreenRecord();
    R0TargetSlotRecreateAll();
    R0ShadowMapClear();
    R0GraphicsResetDeviceState();
    return 0;
}

void R0GraphicsResizeDevice(int32_t width, int32_t height) {
    HostRenderDevice* device = Device();
    R0Camera* camera = R0CameraGetCurrent();
    if (device == nullptr || width <= 0 || camera == nullptr || !(camera->viewport.width > 0))
        return;
    HostPresentParameters& params =
        PR_State.devices.adapters[PR_State.devices.currentAdapter].present;
    // The new size is written into the adapter's own present parameters, which
    // R0GraphicsResetDevice reads, so later resets keep it too.
    params.backBufferWidth = uint32_t(width);
    params.backBufferHeight = uint32_t(height);
    R0GraphicsResetDevice();
    // The last pixel is passed rather than the size: 800 by 600 gives 799 and 599.
    PR_ResizeViewport(&camera->viewport, 0, 0, width - 1, height - 1);
}

void R0GraphicsApplyViewport(R0Camera* camera) {
    if (camera != nullptr)
        PR_SetViewport(&camera->viewport);
}

// ---- Hooks ----

void R0GraphicsSetRendererHooks(PR_AllocateHook allocate, PR_FreeHook free) {
    PR_SetMemoryFunctions(allocate, free);
}

void R0GraphicsSetRendererHook3(PR_HashHook hash) {
    PR_SetHashFunction(hash);
}
