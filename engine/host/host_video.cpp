/*
 * Answers the display and video-memory queries from one shared model that tests edit through a
 * reference. Each query checks its output pointers and the failures a test has set before it
 * copies anything, so a failed query leaves the outputs untouched. The failure settings sit beside
 * the model, and the reset puts both back to their defaults.
 */
#include "engine/host/host_result.h"
#include "engine/host/host_video_fake.h"

#include <cstring>

namespace {

constexpr uint32_t kMegabyte = 1u << 20;

HostVideoModel DefaultModel() {
    HostVideoModel model{};
    model.caps = {true, 64 * kMegabyte, 48 * kMegabyte};
    // The pitch follows from the mode: 1024 pixels of 32 bits take 1024 * 4 = 4096 bytes a row. A
    // test that edits the width or depth has to set the pitch itself.
    model.display = {1024, 768, 32, 4096};
    model.texture = {56 * kMegabyte, 40 * kMegabyte};
    model.video = {64 * kMegabyte, 48 * kMegabyte};
    model.localVideo = {64 * kMegabyte, 48 * kMegabyte};
    return model;
}

struct State {
    HostVideoModel model = DefaultModel();
    bool failCaps = false;
    bool failDisplay = false;
    HostVector<uint32_t> failMemory; // surface capabilities whose query fails
};
State g;

bool MemoryFails(uint32_t surfaceCaps) {
    for (uint32_t caps : g.failMemory)
        if (caps == surfaceCaps)
            return true;
    return false;
}

} // namespace

int32_t HostVideoGetCaps(HostVideoCaps* caps) {
    if (caps == nullptr || g.failCaps)
        return HOST_FAILED;
    *caps = g.model.caps;
    return 0;
}

int32_t HostVideoGetDisplayMode(HostVideoDisplayMode* mode) {
    if (mode == nullptr || g.failDisplay)
        return HOST_FAILED;
    *mode = g.model.display;
    return 0;
}

int32_t HostVideoGetAvailableMemory(uint32_t surfaceCaps, uint32_t* total, uint32_t* free) {
    if (total == nullptr || free == nullptr || MemoryFails(surfaceCaps))
        return HOST_FAILED;
    const HostVideoMemoryFigures* figures = nullptr;
    switch (surfaceCaps) {
    case HOST_VIDEO_SURFACE_TEXTURE:
        figures = &g.model.texture;
        break;
    case HOST_VIDEO_SURFACE_VIDEOMEMORY:
        figures = &g.model.video;
        break;
    case HOST_VIDEO_SURFACE_LOCALVIDMEM:
        figures = &g.model.localVideo;
        break;
    default:
        return HOST_FAILED;
    }
    *total = figures->total;
    *free = figures->free;
    return 0;
}

HostVideoModel& HostVideoModelState() {
    return g.model;
}

void HostVideoFailQuery(const char* query, bool failing, uint32_t surfaceCaps) {
    if (query == nullptr)
        return;
    if (std::strcmp(query, "caps") == 0) {
        g.failCaps = failing;
    } else if (std::strcmp(query, "display") == 0) {
        g.failDisplay = failing;
    } else if (std::strcmp(query, "memory") == 0) {
        // An earlier entry goes first, so a capability is listed at most once and a single call
        // with failing false clears it, however often it was set.
        for (size_t i = 0; i < g.failMemory.size(); ++i) {
            if (g.failMemory[i] == surfaceCaps) {
                g.failMemory.erase(g.failMemory.begin() + ptrdiff_t(i));
                break;
            }
        }
        if (failing)
            g.failMemory.push_back(surfaceCaps);
    }
}

void HostVideoReset() {
    // Assigned in place, so references from HostVideoModelState stay valid and show the default
    // figures.
    g = State{};
}
