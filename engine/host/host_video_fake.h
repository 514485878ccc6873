// The video probe's test side: the model the queries answer from, failing
// queries, and the reset.
#pragma once

#include "engine/host/host_video.h"

struct HostVideoMemoryFigures {
    uint32_t total;
    uint32_t free;
};
struct HostVideoModel {
    HostVideoCaps caps;
    HostVideoDisplayMode display;
    HostVideoMemoryFigures texture;    // HOST_VIDEO_SURFACE_TEXTURE
    HostVideoMemoryFigures video;      // HOST_VIDEO_SURFACE_VIDEOMEMORY
    HostVideoMemoryFigures localVideo; // HOST_VIDEO_SURFACE_LOCALVIDMEM
};
// The model the queries answer from; tests edit it.
HostVideoModel& HostVideoModelState();
// The query that fails from now on: "caps", "display", or a surface
// capability's figures ("memory" with surfaceCaps); failing false takes it
// back.
void HostVideoFailQuery(const char* query, bool failing, uint32_t surfaceCaps = 0);
// The default model, no failures.
void HostVideoReset();
