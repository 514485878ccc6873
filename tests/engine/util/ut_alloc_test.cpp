/*
 * Checks global new and delete over the engine heaps: oversized requests must throw or give null,
 * zero-sized ones must still give separate blocks, and a delete must find the heap that owns the
 * block.
 */
#include "engine/platform/r0_memory.h"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(GlobalNew, FailureThrowsOrReturnsNull) {
    // Volatile keeps the compiler from seeing the constant 8 GiB size and folding the calls away.
    volatile std::size_t huge = std::size_t(1) << 33; // beyond any heap block
    EXPECT_EQ(nullptr, ::operator new(huge, std::nothrow));
    EXPECT_EQ(nullptr, ::operator new[](huge, std::nothrow));
    EXPECT_THROW(static_cast<void>(::operator new(huge)), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(::operator new[](huge)), std::bad_alloc);
    ::operator delete(nullptr); // ignored
}

TEST(GlobalNew, ZeroSizedRequestsGiveDistinctBlocks) {
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(nullptr, a);
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete(b);
}

// A block goes back to the heap that gave it out, whatever heap is current
// by then.
TEST(GlobalNew, BlocksReturnToTheirOwnHeap) {
    const R0HeapIndex saved = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(1);
    int* value = new int(5);
    EXPECT_EQ(1u, R0MemGetBlockHeap(value));
    // Taken while the block is alive, so the delete must lower heap 1's count by one although heap
    // 0 is current by then.
    const uint32_t blocks = R0MemGetHeapStats(1).blocks;
    R0MemSetCurrentHeap(0);
    delete value;
    EXPECT_EQ(blocks - 1, R0MemGetHeapStats(1).blocks);
    int* nothrow = new (std::nothrow) int(6);
    ASSERT_NE(nullptr, nothrow);
    EXPECT_EQ(0u, R0MemGetBlockHeap(nothrow));
    delete nothrow;
    R0MemSetCurrentHeap(saved);
}

} // namespace
