// Memory regions: large blocks of address space reserved and committed in one
// step, read-write and never executable, released whole.
//
// The heaps take their memory from here. The host counts what it hands out
// and a test can set a budget of regions after which every request is
// refused, to reach the heaps' out-of-memory paths.
#pragma once

#include <cstddef>
#include <cstdint>

// Reserves and commits size bytes of zeroed read-write memory, aligned to the
// page size. Null when refused or when the system has none.
void* HostMemoryCommit(size_t size);

// Releases a whole region given by HostMemoryCommit (base and the same size).
void HostMemoryRelease(void* base, size_t size);

// Page size used for regions.
size_t HostMemoryPageSize();

// Regions live now, and regions committed in all.
struct HostMemoryStats {
    uint64_t liveRegions;
    uint64_t liveBytes;
    uint64_t committedRegions;
    uint64_t refusedRequests;
};
HostMemoryStats HostMemoryGetStats();

// Called at the start of every commit request (null removes it): lets a
// test act while a heap is growing.
using HostMemoryCommitHook = void (*)(size_t size);
void HostMemorySetCommitHook(HostMemoryCommitHook hook);

// Allows that many more regions, then refuses; a negative budget never
// refuses (the default).
void HostMemorySetRegionBudget(int64_t regions);
