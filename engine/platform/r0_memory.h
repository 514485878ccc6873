// The engine's three memory heaps, growable blocks and pixel buffers.
//
// Heap 0 lives for the whole run; heaps 1 and 2 take turns as the active
// level's heap and the loading heap, and a level heap is released in one step
// by R0MemHeapReset. Each thread has a current heap; the global allocation of
// the utility library goes to it.
//
// A heap takes its memory in regions of at least 64 KiB from the host (at
// most 7000 regions a heap), never returns a region before the heap is reset,
// and serves requests from size bins. Every block records its owning heap:
// a free or re-allocation goes to that heap whatever heap is named. Blocks are
// 16-byte aligned.
//
// Heaps are not locked: a heap is used by one thread at a time. A second
// entry into a heap in use (another thread, or a re-entrant call) is fatal:
// the "Memory manager error." box (-8) is shown and the program ends with
// exit code 1.
#pragma once

#include <cstdint>

using R0HeapIndex = uint8_t;

constexpr uint32_t R0_HEAP_COUNT = 3;
constexpr uint32_t R0_HEAP_REGION_SIZE = 0x10000;
constexpr uint32_t R0_HEAP_MAX_REGIONS = 7000;

// 0, or -1 when the per-thread slot could not be set up. Selects heap 0.
// The thread that sets the slot up is the main thread; any other thread
// starts on heap 0 until it selects another or points its slot at a heap
// byte of its own.
int32_t R0SystemMemoryInit();

// The thread-local slot that holds each thread's heap byte (see R0ThreadSetLocal).
uint32_t R0MemHeapSlot();

R0HeapIndex R0MemGetCurrentHeap();
void R0MemSetCurrentHeap(uint32_t heap); // an index above 2 is ignored

// Null with errno ENOMEM when the heap cannot grow, for a request of
// 0xFFFFFFE0 bytes or more, or for a heap index above 2. A request of 0
// gives a valid block. A failed re-allocation keeps the old block.
void* R0MemAllocFromHeap(uint32_t size, uint32_t heap);
void* R0MemAllocZeroedFromHeap(uint32_t size, uint32_t heap);
void* R0MemReallocFromHeap(void* pointer, uint32_t size, uint32_t heap);
void R0MemFreeFromHeap(void* pointer, uint32_t heap); // null, foreign and freed blocks ignored

void* R0MemAlloc(uint32_t size);
void* R0MemAllocZeroed(uint32_t size);
void* R0MemRealloc(void* pointer, uint32_t size);
void R0MemFree(void* pointer);

// Releases every region of the heap and clears its state; every pointer into
// the heap becomes invalid. An index of 3 or more is ignored. The reset
// listeners are called first.
void R0MemHeapReset(uint32_t heap);

// Reset listeners: whatever keeps pointers into a heap (a table bound to
// the heap current when an entry was made) registers once and forgets that
// heap's entries when it is told, so no caller pairs a forget call with a
// reset. R0MemHeapReset calls every listener with the heap's index, in
// registration order, before the heap's regions go (the blocks may still be
// read and freed then).
//
// `held`, when given, lets the Debug build check the listener: after all
// listeners have run, it is called with a visitor that it calls for each
// pointer the listener still keeps; a pointer into the heap being reset is
// traced with the listener's name and ends the program as a heap fault does
// ("Memory manager error.", exit code 1).
using R0MemResetListener = void (*)(uint32_t heap);
using R0MemHeldVisitor = void (*)(const void* pointer, void* context);
using R0MemHeldBlocks = void (*)(R0MemHeldVisitor visit, void* context);
constexpr uint32_t R0_MEM_MAX_RESET_LISTENERS = 32;
// 0 when registered or registered already; -1 for a null listener or when
// R0_MEM_MAX_RESET_LISTENERS are registered. The name is kept, not copied.
int32_t R0MemAddResetListener(const char* name, R0MemResetListener listener, R0MemHeldBlocks held);
// 0, or -1 when the listener is not registered.
int32_t R0MemRemoveResetListener(R0MemResetListener listener);
// Told of every block R0MemFree (or a moving R0MemRealloc) is about to give
// back, with the size it was asked for, while its bytes are still there: for
// tables keyed by addresses inside blocks, whose entries would otherwise pass
// for those of the next block given out there. One listener; null removes it.
// It must not allocate from or free to a heap.
using R0MemFreeListener = void (*)(const void* block, uint32_t bytes);
void R0MemSetFreeListener(R0MemFreeListener listener);
void R0MemZero(void* pointer, uint32_t count);

// Heap of a block (255 for null or a block no heap gave out).
uint32_t R0MemGetBlockHeap(const void* pointer);

struct R0HeapStats {
    uint64_t usedBytes;   // bytes in blocks given out (headers included)
    uint64_t peakBytes;   // the most ever in use since the last reset
    uint64_t regionBytes; // bytes of the regions held
    uint32_t regions;     // regions held
    uint32_t blocks;      // blocks given out
};
R0HeapStats R0MemGetHeapStats(uint32_t heap); // zeros for a bad index

// Growable block: header and data come from the creator's current heap.
struct R0MemBlock {
    void* data;
    uint32_t size;
    uint32_t capacity; // always above size once data exists
    uint32_t fixed;    // non-zero: the size no longer changes
    R0HeapIndex heap;
};

R0MemBlock* R0MemBlockCreate(uint32_t size); // null without memory
// New size: at or above the capacity the data grows to the next multiple of
// 256 above it; returns the size afterwards (the old size when that fails or
// the block is fixed; 0 for a null block).
uint32_t R0MemBlockSetSize(R0MemBlock* block, uint32_t size);
uint32_t R0MemBlockGetSize(const R0MemBlock* block);
void* R0MemBlockGetPtr(const R0MemBlock* block, uint32_t offset); // null without data
void R0MemBlockFree(R0MemBlock* block);

// Pixel buffer with its header.
enum : uint32_t {
    R0_BITMAP_OWNS_PIXELS = 0x1,
    R0_BITMAP_OWNS_HEADER = 0x2,
};

struct R0Bitmap {
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel; // at least 8
    uint32_t rowBytes;     // width x bits / 8, plus 1 when the width is not a multiple of 8
    uint8_t* pixels;
    uint32_t ownership;
};

// Null when the sizes overflow or memory runs out.
R0Bitmap* R0BitmapCreate(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
int32_t R0BitmapFree(R0Bitmap* bitmap); // 0
