// Growable blocks and pixel buffers on the heaps.
#include "engine/platform/r0_memory.h"

// The header and its data stay on the heap that is current now, even if the current heap changes
// later. If the data can't be allocated, the block is still returned with size 0, so compare
// R0MemBlockGetSize with the request.
R0MemBlock* R0MemBlockCreate(uint32_t size) {
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    auto* block = static_cast<R0MemBlock*>(R0MemAllocZeroedFromHeap(sizeof(R0MemBlock), heap));
    if (block == nullptr)
        return nullptr;
    block->heap = heap;
    R0MemBlockSetSize(block, size);
    return block;
}

// Returns the size in force afterwards: the old one when the block is fixed or can't grow. Growing
// may move the data, so fetch pointers again; added bytes are not cleared.
uint32_t R0MemBlockSetSize(R0MemBlock* block, uint32_t size) {
    if (block == nullptr)
        return 0;
    if (block->fixed)
        return block->size;
    if (size >= block->capacity) {
        // Rounds up to the next multiple of 256 that is strictly larger: 255 gives 256, while 256
        // gives 512. Sizes near the 32-bit limit need the 64-bit arithmetic.
        const uint64_t capacity = (uint64_t(size) / 256 + 1) * 256;
        if (capacity > 0xFFFFFFFFu)
            return block->size;
        void* data =
            R0MemReallocFromHeap(block->data, static_cast<uint32_t>(capacity), block->heap);
        if (data == nullptr)
            return block->size;
        block->data = data;
        block->capacity = static_cast<uint32_t>(capacity);
    }
    block->size = size;
    return size;
}

uint32_t R0MemBlockGetSize(const R0MemBlock* block) {
    return block ? block->size : 0;
}

void* R0MemBlockGetPtr(const R0MemBlock* block, uint32_t offset) {
    if (block == nullptr || block->data == nullptr)
        return nullptr;
    return static_cast<uint8_t*>(block->data) + offset;
}

void R0MemBlockFree(R0MemBlock* block) {
    if (block == nullptr)
        return;
    // The data goes first, since its pointer is stored in the header.
    if (block->data != nullptr)
        R0MemFreeFromHeap(block->data, block->heap);
    R0MemFreeFromHeap(block, block->heap);
}

R0Bitmap* R0BitmapCreate(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    if (bitsPerPixel < 8)
        bitsPerPixel = 8;
    const uint64_t rowBytes = uint64_t(width) * bitsPerPixel / 8 + ((width % 8) ? 1 : 0);
    const uint64_t bytes = rowBytes * height;
    // The products are 64-bit so that large images are refused instead of wrapping: 65536 by 65536
    // at 8 bits would wrap to 0 bytes.
    if (rowBytes > 0xFFFFFFFFu || bytes >= 0xFFFFFFE0u)
        return nullptr;
    auto* bitmap = static_cast<R0Bitmap*>(R0MemAllocZeroed(sizeof(R0Bitmap)));
    if (bitmap == nullptr)
        return nullptr;
    bitmap->pixels = static_cast<uint8_t*>(R0MemAlloc(static_cast<uint32_t>(bytes)));
    if (bitmap->pixels == nullptr) {
        R0MemFree(bitmap);
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->rowBytes = static_cast<uint32_t>(rowBytes);
    // These flags tell R0BitmapFree which of the two allocations to release.
    bitmap->ownership = R0_BITMAP_OWNS_PIXELS | R0_BITMAP_OWNS_HEADER;
    return bitmap;
}

int32_t R0BitmapFree(R0Bitmap* bitmap) {
    if (bitmap == nullptr)
        return 0;
    if (bitmap->ownership & R0_BITMAP_OWNS_PIXELS)
        R0MemFree(bitmap->pixels);
    if (bitmap->ownership & R0_BITMAP_OWNS_HEADER)
        R0MemFree(bitmap);
    return 0;
}
