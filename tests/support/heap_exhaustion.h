// Runs a body with the calling thread on an empty heap that cannot grow, to
// reach out-of-memory paths; heap 0 is current again afterwards.
#pragma once

#include "engine/host/host_memory.h"
#include "engine/platform/r0_memory.h"

template <typename Body>
void WithoutMemory(Body body) {
    constexpr uint32_t kHeap = 2;
    R0MemHeapReset(kHeap);
    R0MemSetCurrentHeap(kHeap);
    HostMemorySetRegionBudget(0);
    body();
    HostMemorySetRegionBudget(-1);
    R0MemSetCurrentHeap(0);
    R0MemHeapReset(kHeap);
}
