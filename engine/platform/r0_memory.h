// The engine's three memory heaps.
//
// Heap 0 lives for the whole run; heaps 1 and 2 take turns as the active
// level's heap and the loading heap, and a level heap is released in one step
// by R0MemHeapReset. Each thread has a current heap; the global allocation of
// the utility library goes to it. Heaps are not locked: a heap is used by one
// thread at a time, and a second entry into a heap in use is fatal (-8).
#pragma once

#include <cstdint>

using R0HeapIndex = uint8_t;

// 0, or -1 when the per-thread slot could not be set up. Selects heap 0.
int32_t R0SystemMemoryInit();

R0HeapIndex R0MemGetCurrentHeap();
void R0MemSetCurrentHeap(uint32_t heap); // an index above 2 is ignored

void* R0MemAllocFromHeap(uint32_t size, uint32_t heap);
void* R0MemAllocZeroedFromHeap(uint32_t size, uint32_t heap);
void* R0MemReallocFromHeap(void* pointer, uint32_t size, uint32_t heap);
void R0MemFreeFromHeap(void* pointer, uint32_t heap);

void* R0MemAlloc(uint32_t size);
void* R0MemAllocZeroed(uint32_t size);
void* R0MemRealloc(void* pointer, uint32_t size);
void R0MemFree(void* pointer);

void R0MemHeapReset(uint32_t heap); // an index of 3 or more is ignored
void R0MemZero(void* pointer, uint32_t count);
