// The render-target slots and the device surfaces of render targets.
#include "engine/graphics/r0_render_target.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_result.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"

#include <cstring>

namespace {

// Index 0 is never handed out, so 0 can stand for no slot. A slot is free when inUse is 0; a
// texture slot stores its name's key there, a surface slot stores 1.
R0TargetSlot g_slots[R0_TARGET_SLOT_COUNT];

HostRenderDevice* Device() {
    return PR_State.current.device;
}

// Clears the pointer too, so releasing twice does no harm.
void Release(HostSurface** surface) {
    if (*surface != nullptr)
        (*surface)->Release();
    *surface = nullptr;
}

// Whether the device can render to the format as the resource type.
bool CanRenderTo(uint32_t format, uint32_t resourceType) {
    HostRenderSystem* system = PR_State.current.d3d;
    const PR_DevicesBlock& d = PR_State.devices;
    if (system == nullptr)
        return false;
    // A chosen device outside 0 to 9 falls back to entry 0, which keeps the index in range.
    const int32_t chosen = d.chosenDevice >= 0 && d.chosenDevice < 10 ? d.chosenDevice : 0;
    return !HostFailed(system->CheckDeviceFormat(uint32_t(d.currentAdapter), d.devices[chosen].type,
                                                 d.mode.adapterFormat, HOST_USAGE_RENDERTARGET,
                                                 resourceType, format));
}

void MakeDepth(R0TargetSlot* target, uint32_t width, uint32_t height, int32_t withDepth) {
    // The wish for a depth buffer is recorded before the attempt, so a later recreation asks for
    // it again even if it fails now.
    target->withDepth = withDepth != 0;
    if (!withDepth)
        return;
    Release(&target->depth);
    if (HostFailed(Device()->CreateDepthStencilSurface(width, height, HOST_FMT_D16, 0, 0, 0,
                                                       &target->depth)) ||
        target->depth == nullptr) {
        // A missing depth buffer is reported but does not fail the target: the callers still
        // return success, with depth left null.
        target->depth = nullptr;
        PR_Error(-10, "CreateSurface for texture failed", nullptr);
    }
}

int32_t FreeSlotIndex() {
    for (int32_t i = 1; i < R0_TARGET_SLOT_COUNT; ++i)
        if (g_slots[i].inUse == 0)
            return i;
    return R0_ERR_FAILED;
}

} // namespace

// Returns null for 0, negative and too large indices, so callers can pass a target's slot without
// testing it. It does not tell whether the slot is in use.
R0TargetSlot* R0TargetSlotGet(int32_t slot) {
    return slot > 0 && slot < R0_TARGET_SLOT_COUNT ? &g_slots[slot] : nullptr;
}

// Makes a plain surface that is not a texture. The old surface is kept if the device cannot render
// to the format, but is already gone if the creation itself fails.
int32_t R0RenderTargetCreateSurface(R0TargetSlot* target, uint32_t width, uint32_t height,
                                    uint32_t kind, int32_t withDepth) {
    if (target == nullptr || Device() == nullptr || width == 0 || height == 0)
        return R0_ERR_FAILED;
    const uint32_t format = R0TextureFormatToD3D(kind);
    if (!CanRenderTo(format, HOST_RTYPE_SURFACE))
        return R0_ERR_FAILED;
    Release(&target->surface);
    if (HostFailed(
            Device()->CreateRenderTarget(width, height, format, 0, 0, 0, &target->surface)) ||
        target->surface == nullptr) {
        target->surface = nullptr;
        return R0_ERR_FAILED;
    }
    // Format and pixel size are read back from the surface that was made, not from the request, so
    // locks describe the real pixels.
    const uint32_t made = R0SurfaceGetFormat(target->surface);
    target->format = R0TextureFormatFromD3D(made);
    target->bytesPerPixel = uint16_t(R0D3DFormatBytesPerPixel(made));
    MakeDepth(target, width, height, withDepth);
    return 0;
}

// Puts a new device texture behind an existing texture handle, so users of the handle need no
// change. Returns the handle, so callers test for a negative result rather than for 0.
int32_t R0RenderTargetCreateTexture(R0TargetSlot* target, int32_t handle, uint32_t width,
                                    uint32_t height, int32_t withDepth) {
    if (target == nullptr || Device() == nullptr || R0TextureEntry(handle) == nullptr)
        return R0_ERR_FAILED;
    const uint32_t format = R0TextureFormatToD3D(R0_PIXEL_FORMAT_DISPLAY);
    if (!CanRenderTo(format, HOST_RTYPE_TEXTURE))
        return R0_ERR_FAILED;
    HostTexture* texture = nullptr;
    if (HostFailed(Device()->CreateTexture(width, height, 1, HOST_USAGE_RENDERTARGET, format,
                                           HOST_POOL_DEFAULT, &texture)) ||
        texture == nullptr) {
        // Failure here gives up the handle as well; the caller must not use it afterwards.
        R0TextureFreeSlot(handle);
        return R0_ERR_FAILED;
    }
    // The old device texture is released only once the new one exists. The entry is looked up
    // again after that release before it is filled in.
    R0Texture* entry = R0TextureEntry(handle);
    if (entry->texture != nullptr)
        R0TextureReleaseDevice(handle);
    entry = R0TextureEntry(handle);
    entry->texture = texture;
    entry->width = uint16_t(width);
    entry->height = uint16_t(height);
    // One level, matching the level count passed to the creation call.
    entry->levels = 1;
    entry->format = R0TextureFormatFromD3D(format);
    entry->bytesPerPixel = uint8_t(R0D3DFormatBytesPerPixel(format));
    entry->flags = 0;
    MakeDepth(target, width, height, withDepth);
    return handle;
}

void R0RenderTargetReleaseSurfaces(R0TargetSlot* target) {
    if (target == nullptr)
        return;
    Release(&target->surface);
    Release(&target->depth);
}

int32_t R0TargetSlotCreate(uint32_t width, uint32_t height, const char* name, int32_t withDepth) {
    // Sizes are stored in 16 bits, so 65535 is the largest allowed; 65536 would be stored as 0.
    if (name == nullptr || name[0] == '\0' || width == 0 || height == 0 || width > 0xFFFF ||
        height > 0xFFFF)
        return R0_ERR_FAILED;
    const int32_t index = FreeSlotIndex();
    if (index < 0)
        return R0_ERR_FAILED;
    R0TargetSlot& slot = g_slots[index];
    const uint32_t key = UtDictKeyFromName(name);
    int32_t handle = slot.texture;
    // A texture entry the slot still names is reused only if its key matches the name; otherwise a
    // new entry is made. The count for new entries is 0 just for that call and is set to 1
    // straight after, whether or not it succeeded.
    if (R0TextureEntry(handle) == nullptr || R0TextureGetKey(handle) != key) {
        R0TextureSetNewRefCount(0);
        handle = R0TextureMakeEntry(name, width, height);
        R0TextureSetNewRefCount(1);
    }
    if (R0TextureEntry(handle) == nullptr ||
        R0RenderTargetCreateTexture(&slot, handle, width, height, withDepth) < 0) {
        slot = R0TargetSlot{};
        return R0_ERR_FAILED;
    }
    // The slot is marked in use only after everything was made, so a failed creation leaves it
    // free.
    slot.inUse = key;
    slot.heap = R0MemGetCurrentHeap();
    slot.kind = R0_TARGET_KIND_TEXTURE;
    slot.texture = uint16_t(handle);
    slot.width = uint16_t(width);
    slot.height = uint16_t(height);
    return index;
}

// Uses the requested slot if it exists and is free, otherwise the first free one, so the caller
// must keep the returned index. Asking for 5 while 1, 2 and 5 are taken gives 3.
int32_t R0TargetSlotCreateSurface(int32_t slot, uint32_t width, uint32_t height, uint32_t format,
                                  int32_t withDepth) {
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
        return R0_ERR_FAILED;
    R0TargetSlot* target = R0TargetSlotGet(slot);
    if (target == nullptr || target->inUse != 0) {
        slot = FreeSlotIndex();
        target = R0TargetSlotGet(slot);
    }
    if (target == nullptr)
        return R0_ERR_FAILED;
    *target = R0TargetSlot{};
    if (R0RenderTargetCreateSurface(target, width, height, format, withDepth) < 0) {
        R0RenderTargetReleaseSurfaces(target);
        *target = R0TargetSlot{};
        return R0_ERR_FAILED;
    }
    target->inUse = 1;
    target->heap = R0MemGetCurrentHeap();
    target->kind = R0_TARGET_KIND_SURFACE;
    target->width = uint16_t(width);
    target->height = uint16_t(height);
    return slot;
}

// With destroy 0 only the device objects go: the key, size, format, depth wish and heap stay, and
// the slot remains in use so it can be built again. With destroy set, the texture handle and the
// slot are given up too.
int32_t R0TargetSlotFree(int32_t slot, int32_t destroy) {
    R0TargetSlot* target = R0TargetSlotGet(slot);
    if (target == nullptr || target->inUse == 0)
        return 1;
    if (target->texture != 0) {
        if (destroy)
            R0TextureFreeSlot(target->texture);
        else
            R0TextureReleaseDevice(target->texture);
    }
    R0RenderTargetReleaseSurfaces(target);
    if (destroy)
        *target = R0TargetSlot{};
    return 0;
}

// With destroy 0 this is the first half of a pair with R0TargetSlotRecreateAll, which rebuilds the
// slots and restores the shaders. Direct3D requires default-pool resources such as render targets
// to be released before a device reset.
void R0TargetSlotFreeAll(int32_t destroy) {
    for (int32_t i = 1; i < R0_TARGET_SLOT_COUNT; ++i)
        R0TargetSlotFree(i, destroy);
    R0ShadersReleaseDevice();
}

// Compares with the heap that was current when the slot was created, and always destroys in full.
void R0TargetSlotFreeHeap(uint32_t heap) {
    for (int32_t i = 1; i < R0_TARGET_SLOT_COUNT; ++i)
        if (g_slots[i].inUse != 0 && g_slots[i].heap == heap)
            R0TargetSlotFree(i, 1);
}

void R0TargetSlotRecreateAll() {
    const uint32_t heap = R0MemGetCurrentHeap();
    for (int32_t i = 1; i < R0_TARGET_SLOT_COUNT; ++i) {
        R0TargetSlot& slot = g_slots[i];
        if (slot.inUse == 0)
            continue;
        // Each slot is rebuilt with its own heap current, and the caller's heap is put back after
        // the loop. An early return added inside the loop would leave the wrong heap current.
        R0MemSetCurrentHeap(slot.heap);
        if (slot.kind == R0_TARGET_KIND_SURFACE) {
            R0RenderTargetCreateSurface(&slot, slot.width, slot.height, slot.format,
                                        slot.withDepth);
        } else if (R0Texture* entry = R0TextureEntry(slot.texture)) {
            // Writes the name's key, kept in inUse, back into the entry so that it can still be
            // matched by name.
            entry->key = slot.inUse;
            R0RenderTargetCreateTexture(&slot, slot.texture, slot.width, slot.height,
                                        slot.withDepth);
        }
    }
    R0MemSetCurrentHeap(heap);
    R0ShadersRestore();
}

// ---- Locks and device contexts ----

int32_t R0TargetLock(R0RenderTarget* target, R0LockedSurface* lock) {
    if (lock == nullptr)
        return 1;
    *lock = R0LockedSurface{};
    if (target == nullptr || target->surface == nullptr)
        return 1;
    int32_t pitch = 0;
    void* pixels = R0SurfaceLock(target->surface, &pitch);
    if (pixels == nullptr || pitch <= 0) {
        // Pixels with an unusable pitch still mean the surface is locked, so it is unlocked before
        // failing.
        if (pixels != nullptr)
            R0SurfaceUnlock(target->surface);
        return 1;
    }
    // The lock holds its own reference, so the surface outlives a release of the target while its
    // pixels are in use.
    target->surface->AddRef();
    lock->width = target->width;
    lock->height = target->height;
    lock->pitch = uint32_t(pitch);
    lock->bytesPerPixel = target->bytesPerPixel;
    lock->pixels = static_cast<uint8_t*>(pixels);
    lock->format = target->format;
    lock->format2 = target->format;
    lock->surface = target->surface;
    return 0;
}

void R0TargetUnlock(R0LockedSurface* lock) {
    if (lock == nullptr)
        return;
    // A lock that failed was cleared and has no surface, so unlocking it does nothing.
    if (lock->surface != nullptr)
        R0TextureUnlock(lock);
    *lock = R0LockedSurface{};
}

namespace {
// The screen's device context while it is out.
HostSurface* g_screenDcSurface = nullptr;
// Meaningful only while g_screenDcSurface is not null.
HostDc g_screenDc = 0;

// The surface a target's context comes from, with a reference held.
HostSurface* ContextSurface(R0RenderTarget* target) {
    // A null target means the screen. A target without its own surface uses the top level of its
    // slot's texture. GetSurfaceLevel already adds a reference, so each path hands the caller
    // exactly one to release.
    HostSurface* surface = nullptr;
    if (target == nullptr) {
        surface = R0Device.screen.surface;
        if (surface != nullptr)
            surface->AddRef();
        return surface;
    }
    if (target->surface != nullptr) {
        target->surface->AddRef();
        return target->surface;
    }
    const R0TargetSlot* slot = R0TargetSlotGet(target->slot);
    const R0Texture* entry = slot != nullptr ? R0TextureEntry(slot->texture) : nullptr;
    if (entry == nullptr || entry->texture == nullptr ||
        HostFailed(entry->texture->GetSurfaceLevel(0, &surface)))
        return nullptr;
    return surface;
}
} // namespace

HostDc R0TargetGetDC(R0RenderTarget* target) {
    // The references pick the storage, the target's or the screen's, so the rest is the same for
    // both. The held surface, not the context, tells whether one is out.
    HostSurface*& held = target != nullptr ? target->dcSurface : g_screenDcSurface;
    HostDc& dc = target != nullptr ? target->dc : g_screenDc;
    // Repeated calls return the same context and are not counted: the first release ends it for
    // all of them.
    if (held != nullptr)
        return dc; // already out
    HostSurface* surface = ContextSurface(target);
    if (surface == nullptr)
        return 0;
    HostDc made = 0;
    if (HostFailed(surface->GetDC(&made)) || made == 0) {
        surface->Release();
        return 0;
    }
    held = surface;
    dc = made;
    return made;
}

void R0TargetReleaseDC(R0RenderTarget* target) {
    HostSurface*& held = target != nullptr ? target->dcSurface : g_screenDcSurface;
    HostDc& dc = target != nullptr ? target->dc : g_screenDc;
    if (held == nullptr)
        return;
    // The context goes back before the reference is dropped, since it belongs to that surface.
    held->ReleaseDC(dc);
    held->Release();
    held = nullptr;
    dc = 0;
}

// ---- Cameras ----

int32_t R0CameraTargetGetTexture(const R0Camera* camera) {
    if (camera == nullptr || camera->target == nullptr)
        return 0;
    const R0TargetSlot* slot = R0TargetSlotGet(camera->target->slot);
    if (slot == nullptr || slot->inUse == 0 || R0TextureEntry(slot->texture) == nullptr)
        return 0;
    return slot->texture;
}

int32_t R0CameraTargetLock(const R0Camera* camera, R0LockedSurface* lock) {
    const int32_t handle = R0CameraTargetGetTexture(camera);
    if (handle != 0)
        return R0TextureLock(handle, lock);
    // Without a camera this passes a null target, which clears the lock and returns 1.
    return R0TargetLock(camera != nullptr ? camera->target : nullptr, lock);
}

void R0CameraTargetUnlock(R0LockedSurface* lock) {
    R0TargetUnlock(lock);
}

void R0CameraTargetFree(R0Camera* camera) {
    if (camera == nullptr || camera->target == nullptr)
        return;
    R0RenderTarget* target = camera->target;
    // The context must go back first, while the target still records it. The slot number is then
    // set to -1, so this target cannot reach a slot that is later given to another. The target
    // record itself is not freed.
    R0TargetReleaseDC(target);
    R0TargetSlotFree(target->slot, 1);
    target->slot = -1;
    Release(&target->surface);
    Release(&target->depth);
}
