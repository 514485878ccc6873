// Runs a body with the calling thread on an empty heap that cannot grow, to
// reach out-of-memory paths; heap 0 is current again afterwards.
//
// WithoutHeap0Memory does the same for heap 0, which keeps what outlives the
// level heaps: the heap may not grow and every free block in it is taken
// for the body. The body should only call the code under test and keep its
// results for checks afterwards.
#pragma once

#include "engine/host/host_allocator.h"
#include "engine/host/host_memory_fake.h"
#include "engine/platform/r0_memory.h"

#include <vector>

template <typename Body> void WithoutMemory(Body body) {
    constexpr uint32_t kHeap = 2;
    R0MemHeapReset(kHeap);
    R0MemSetCurrentHeap(kHeap);
    HostMemorySetRegionBudget(0);
    body();
    HostMemorySetRegionBudget(-1);
    R0MemSetCurrentHeap(0);
    R0MemHeapReset(kHeap);
}

template <typename Body> void WithoutHeap0Memory(Body body) {
    std::vector<void*, HostAllocator<void*>> taken;
    HostMemorySetRegionBudget(0);
    for (uint32_t size = 1u << 20; size != 0; size /= 2)
        while (void* block = R0MemAllocFromHeap(size, 0))
            taken.push_back(block);
    body();
    for (void* block : taken)
        R0MemFreeFromHeap(block, 0);
    HostMemorySetRegionBudget(-1);
}
