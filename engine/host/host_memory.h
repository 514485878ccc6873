// Memory regions: large blocks of address space reserved and committed in one
// step, read-write and never executable, released whole.
//
// The heaps take their memory from here. The host counts what it hands out
// and a test can set a budget of regions after which every request is
// refused, to reach the heaps' out-of-memory paths (host_memory_fake.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Reserves and commits size bytes of zeroed read-write memory, aligned to the
// page size. Null when refused or when the system has none. Regions of one
// group (a heap's index; 0 to 7) are taken from common mappings of at least
// 2 MiB, huge pages where the system has them, which go back to the system
// when all their regions are released: regions released together should
// share a group.
void* HostMemoryCommit(size_t size, uint32_t group = 0);

// Releases a whole region given by HostMemoryCommit (base and the same size).
void HostMemoryRelease(void* base, size_t size);

// Page size used for regions.
size_t HostMemoryPageSize();
