// The memory regions' test side: the counts of what was handed out, a hook
// at every commit request, and a budget of regions after which requests are
// refused.
#pragma once

#include "engine/host/host_memory.h"

// Regions live now, and regions committed in all.
struct HostMemoryStats {
    uint64_t liveRegions;
    uint64_t liveBytes;
    uint64_t committedRegions;
    uint64_t refusedRequests;
    uint64_t liveMappings;    // system mappings the regions are carved from
    uint64_t unmappedBatches; // mappings given back to the system in all
};
HostMemoryStats HostMemoryGetStats();

// Called at the start of every commit request (null removes it): lets a
// test act while a heap is growing.
using HostMemoryCommitHook = void (*)(size_t size);
void HostMemorySetCommitHook(HostMemoryCommitHook hook);

// Allows that many more regions, then refuses; a negative budget never
// refuses (the default).
void HostMemorySetRegionBudget(int64_t regions);
