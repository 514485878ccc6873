// Render targets: the 32 render-target slots, the record a camera draws
// into, their device surfaces, locks and device contexts.
//
// A slot holds either a texture target (a render-target texture of one
// level under a table entry named by the target, kind 0) or a surface
// target (a render-target surface of its own, kind 3), each with an
// optional 16-bit depth surface. Slot 0 is never handed out. Slots outlive
// device resets: their device objects are released before a reset and made
// again after it, texture targets under the same handles.
#pragma once

#include "engine/host/host_window.h"

#include <cstdint>

class HostSurface;
struct R0Camera;
struct R0LockedSurface;

constexpr int32_t R0_TARGET_SLOT_COUNT = 32;

enum : uint8_t {
    R0_TARGET_KIND_TEXTURE = 0,
    R0_TARGET_KIND_SURFACE = 3,
};

struct R0TargetSlot {
    uint32_t inUse; // texture targets: the key of the name; surface targets 1; 0 free
    uint8_t heap;   // the heap current when the slot was made
    uint8_t withDepth;
    uint8_t kind;
    uint16_t texture; // kind 0: the table handle
    uint16_t width;
    uint16_t height;
    uint16_t bytesPerPixel; // kind 3
    uint32_t format;        // R0PixelFormat (kind 3)
    HostSurface* surface;   // kind 3
    HostSurface* depth;     // present when made with depth
};

// The render target a camera draws into instead of the back buffer: a slot
// (its texture's top level or its surface), or a surface of its own.
struct R0RenderTarget {
    int32_t slot = -1;              // -1: none
    HostSurface* surface = nullptr; // own surface (a reference held)
    HostSurface* depth = nullptr;   // own depth surface
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    uint32_t format = 0; // R0PixelFormat
    // While a device context is out (R0TargetGetDC): its surface and context.
    HostSurface* dcSurface = nullptr;
    HostDc dc = 0;
};

// The slot record, null for slot 0 and out-of-range numbers.
R0TargetSlot* R0TargetSlotGet(int32_t slot);

// A texture target in the first free slot from 1: the slot's own entry
// again when it still holds one, else a new entry (reference count 1) under
// the name's key; one level in the display format; optional depth. The
// slot, or -1 when no slot is free or the device refuses.
int32_t R0TargetSlotCreate(uint32_t width, uint32_t height, const char* name, int32_t withDepth);
// A surface target in the given slot (another free slot when it is in use
// or out of range) in the Direct3D format of the pixel format. The slot,
// or -1.
int32_t R0TargetSlotCreateSurface(int32_t slot, uint32_t width, uint32_t height, uint32_t format,
                                  int32_t withDepth);
// Releases the slot's texture (destroy: the whole entry; else its device
// texture only) and surfaces; destroy also clears the slot. 1 for a bad or
// free slot, else 0.
int32_t R0TargetSlotFree(int32_t slot, int32_t destroy);

// Frees (destroy) the slots made while the heap was current: a level's
// targets go with its heap.
void R0TargetSlotFreeHeap(uint32_t heap);

// The device side of a slot. -1 when the device cannot render to the kind's
// format (or the display format, for a texture); 0 (surface) or the handle
// (texture). A depth surface that cannot be made is reported ("CreateSurface
// for texture failed") and the target stays without depth. A texture target
// whose texture cannot be made frees its entry.
int32_t R0RenderTargetCreateSurface(R0TargetSlot* target, uint32_t width, uint32_t height,
                                    uint32_t kind, int32_t withDepth);
int32_t R0RenderTargetCreateTexture(R0TargetSlot* target, int32_t handle, uint32_t width,
                                    uint32_t height, int32_t withDepth);
void R0RenderTargetReleaseSurfaces(R0TargetSlot* target);

// Locks the target's own surface into the lock record, holding a reference
// (size, bytes per pixel and format from the record; the pitch the
// surface's own). 0, or 1 without a surface or when it cannot be locked.
int32_t R0TargetLock(R0RenderTarget* target, R0LockedSurface* lock);
// Unlocks, drops the reference and clears the record.
void R0TargetUnlock(R0LockedSurface* lock);
// A device context: the back buffer's for null (the screen), the target's
// own surface's, or the top level of its slot's texture. 0 when none can be
// had (nothing held then). Give it back with R0TargetReleaseDC.
HostDc R0TargetGetDC(R0RenderTarget* target);
void R0TargetReleaseDC(R0RenderTarget* target);

// Cameras: the slot's texture handle (0 without one), a lock of that
// texture or else of the camera's own surface, and freeing the target.
int32_t R0CameraTargetGetTexture(const R0Camera* camera);
int32_t R0CameraTargetLock(const R0Camera* camera, R0LockedSurface* lock);
void R0CameraTargetUnlock(R0LockedSurface* lock);
void R0CameraTargetFree(R0Camera* camera);
