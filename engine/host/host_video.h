// The video-memory and display probe: the display hardware's capabilities,
// the display mode it shows and the memory it has for each kind of surface.
//
// Headless: the answers come from an editable model (a 3D card with 64 MB of
// video memory showing 1024 x 768 at 32 bits); each query can be made to
// fail.
#pragma once

#include "engine/host/host_allocator.h"

#include <cstdint>

// Capabilities of the display hardware.
struct HostVideoCaps {
    bool hardware3d;      // the hardware renders 3D
    uint32_t totalMemory; // bytes of display memory
    uint32_t freeMemory;  // bytes of it not in use
};

// The mode the display shows.
struct HostVideoDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    uint32_t pitch; // bytes of one row of the display surface
};

// Surface capabilities the memory figures can be asked for.
enum : uint32_t {
    HOST_VIDEO_SURFACE_TEXTURE = 0x1000,
    HOST_VIDEO_SURFACE_VIDEOMEMORY = 0x4000,
    HOST_VIDEO_SURFACE_LOCALVIDMEM = 0x10000000,
};

// 0 and the answer, or -1 (the query failed; the output is left alone).
int32_t HostVideoGetCaps(HostVideoCaps* caps);
int32_t HostVideoGetDisplayMode(HostVideoDisplayMode* mode);
// Total and free bytes for surfaces of the capabilities; -1 also for
// capabilities the probe does not know.
int32_t HostVideoGetAvailableMemory(uint32_t surfaceCaps, uint32_t* total, uint32_t* free);
