// Interim heaps over the C library until the region-based heaps land.
#include "engine/platform/r0_memory.h"

#include <cstdlib>
#include <cstring>

namespace {
// Only remembered and passed on: the FromHeap functions below leave the index unused, so it does
// not decide where a block comes from.
thread_local R0HeapIndex t_currentHeap = 0;
}

int32_t R0SystemMemoryInit() {
    t_currentHeap = 0;
    return 0;
}
R0HeapIndex R0MemGetCurrentHeap() { return t_currentHeap; }
void R0MemSetCurrentHeap(uint32_t heap) {
    if (heap <= 2)
        t_currentHeap = static_cast<R0HeapIndex>(heap);
}
// The C library may answer a request of 0 bytes with null, so it becomes 1 byte and still asks for
// a real block.
void* R0MemAllocFromHeap(uint32_t size, uint32_t) { return std::malloc(size ? size : 1); }
void* R0MemAllocZeroedFromHeap(uint32_t size, uint32_t) { return std::calloc(1, size ? size : 1); }
// A size of 0 could free the block, so it becomes 1; a null pointer makes this a plain allocation.
void* R0MemReallocFromHeap(void* p, uint32_t size, uint32_t) { return std::realloc(p, size ? size : 1); }
void R0MemFreeFromHeap(void* p, uint32_t) { std::free(p); }
void* R0MemAlloc(uint32_t size) { return R0MemAllocFromHeap(size, t_currentHeap); }
void* R0MemAllocZeroed(uint32_t size) { return R0MemAllocZeroedFromHeap(size, t_currentHeap); }
void* R0MemRealloc(void* p, uint32_t size) { return R0MemReallocFromHeap(p, size, t_currentHeap); }
void R0MemFree(void* p) { R0MemFreeFromHeap(p, t_currentHeap); }
void R0MemHeapReset(uint32_t) {}
void R0MemZero(void* p, uint32_t count) {
    if (p && count)
        std::memset(p, 0, count);
}
