/*
 * Exercises the heap allocator from outside: the current heap of each thread, block contents,
 * reallocation, region limits, refused requests and re-entry, then the resizable blocks and
 * bitmaps. Many tests reset heap 2 first, so that its counters start from zero, and judge the
 * result by R0MemGetHeapStats and by what the host fakes recorded. The region budget, the commit
 * hook and the message log are state shared by the whole process. With no fixture to clean up, a
 * test that changes one of them, or the current heap, puts it back itself.
 */
#include "engine/host/host_memory_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_thread.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/host_exit_catcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {
// Heap 2 is used by no other test code: the tests reset it freely.
constexpr uint32_t kHeap = 2;

// Whether the mapping that holds the address allows execution.
bool IsExecutable(const void* address) {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return false;
    char line[512];
    bool exec = false;
    // The address is compared as an integer against the two hexadecimal bounds that start every
    // line of the maps file.
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    while (std::fgets(line, sizeof line, maps)) {
        uintptr_t from, to;
        // Seven characters and the terminator, which is why the scan below stops at %7s.
        char perms[8];
        // A mapping covers from up to but not including to. The permissions read like "rw-p", so
        // index 2 is the execute flag.
        if (std::sscanf(line, "%lx-%lx %7s", &from, &to, perms) == 3 && a >= from && a < to)
            exec = perms[2] == 'x';
    }
    std::fclose(maps);
    return exec;
}
} // namespace

TEST(R0Mem, CurrentHeapSelection) {
    ASSERT_EQ(R0SystemMemoryInit(), 0);
    EXPECT_EQ(R0MemGetCurrentHeap(), 0);
    R0MemSetCurrentHeap(1);
    EXPECT_EQ(R0MemGetCurrentHeap(), 1);
    R0MemSetCurrentHeap(3); // ignored
    EXPECT_EQ(R0MemGetCurrentHeap(), 1);
    // R0MemAlloc names no heap and takes from the current one, here still 1 because the 3 was
    // ignored.
    void* p = R0MemAlloc(10);
    EXPECT_EQ(R0MemGetBlockHeap(p), 1u);
    // The current heap is changed before the free, so that the free has to find the heap from the
    // block and not from the thread.
    R0MemSetCurrentHeap(0);
    R0MemFree(p); // goes back to heap 1, the block's own heap
    // 255 is the answer for a pointer that is no live block.
    EXPECT_EQ(R0MemGetBlockHeap(nullptr), 255u);
}

TEST(R0Mem, BlocksAreAlignedDistinctAndKeepTheirBytes) {
    R0MemHeapReset(kHeap);
    // The fixed seed gives the same sequence of sizes and frees on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::vector<std::pair<uint8_t*, uint32_t>> blocks;
    for (int round = 0; round < 3000; ++round) {
        // About one round in three frees a random block. Allocations outnumber frees, so the live
        // set grows while holes keep opening inside it.
        if (!blocks.empty() && random() % 3 == 0) {
            size_t i = random() % blocks.size();
            auto [p, n] = blocks[i];
            // Byte k of a block of n bytes holds n + k modulo 256: a block of 300 bytes starts 44,
            // 45, 46. A neighbour that writes over it breaks the pattern, which is checked just
            // before the free.
            for (uint32_t k = 0; k < n; ++k)
                ASSERT_EQ(p[k], uint8_t(n + k)) << "block of " << n << " bytes was overwritten";
            R0MemFreeFromHeap(p, kHeap);
            blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(i));
            continue;
        }
        // One size in eight may reach 199999 bytes, the others stay below 600. Zero can come up
        // too and must still give a pointer.
        uint32_t n = (random() % 8 == 0) ? random() % 200000 : random() % 600;
        auto* p = static_cast<uint8_t*>(R0MemAllocFromHeap(n, kHeap));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        for (uint32_t k = 0; k < n; ++k)
            p[k] = uint8_t(n + k);
        blocks.push_back({p, n});
    }
    for (auto [p, n] : blocks)
        R0MemFreeFromHeap(p, kHeap);
    // The counters must reach zero through the frees alone, as there is no reset before this
    // check.
    EXPECT_EQ(R0MemGetHeapStats(kHeap).usedBytes, 0u);
    EXPECT_EQ(R0MemGetHeapStats(kHeap).blocks, 0u);
}

TEST(R0Mem, ZeroSizeZeroedAndReallocation) {
    R0MemHeapReset(kHeap);
    void* empty = R0MemAllocFromHeap(0, kHeap);
    ASSERT_NE(empty, nullptr);
    auto* zeroed = static_cast<uint8_t*>(R0MemAllocZeroedFromHeap(300, kHeap));
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(zeroed[i], 0);
    auto* p = static_cast<char*>(R0MemAllocFromHeap(5, kHeap));
    std::memcpy(p, "abcde", 5);
    // Growing from 5 to 100000 bytes may move the block, so the returned pointer replaces p and
    // the old bytes must have come along.
    p = static_cast<char*>(R0MemReallocFromHeap(p, 100000, kHeap));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "abcde", 5), 0);
    p = static_cast<char*>(R0MemReallocFromHeap(p, 3, kHeap));
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
    // Reallocating null acts as a plain allocation on the heap that is passed.
    void* fresh = R0MemReallocFromHeap(nullptr, 8, kHeap);
    EXPECT_EQ(R0MemGetBlockHeap(fresh), kHeap);
    R0MemFreeFromHeap(p, kHeap);
    R0MemFreeFromHeap(p, kHeap); // a second free is refused, not a corruption
    R0MemFreeFromHeap(nullptr, kHeap);
    R0MemZero(zeroed, 0);
}

TEST(R0Mem, RegionsAreReadWriteOnlyAndResetReturnsThemAll) {
    R0MemHeapReset(kHeap);
    // Taken after the reset, so that regions left on heap 2 by an earlier test do not count
    // towards the difference.
    const HostMemoryStats before = HostMemoryGetStats();
    void* small = R0MemAllocFromHeap(100, kHeap);
    // Three region sizes do not fit in the region that serves the small block, so a second, larger
    // region is needed.
    void* large = R0MemAllocFromHeap(3 * R0_HEAP_REGION_SIZE, kHeap);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(IsExecutable(small));
    EXPECT_FALSE(IsExecutable(large));
    const R0HeapStats stats = R0MemGetHeapStats(kHeap);
    EXPECT_EQ(stats.regions, 2u);
    // One region size for the small block and at least three for the large one make four.
    EXPECT_GE(stats.regionBytes, 4u * R0_HEAP_REGION_SIZE);
    EXPECT_EQ(HostMemoryGetStats().liveRegions, before.liveRegions + 2);
    // Neither block was freed; the reset alone has to hand both regions back to the host.
    R0MemHeapReset(kHeap);
    EXPECT_EQ(HostMemoryGetStats().liveRegions, before.liveRegions);
    EXPECT_EQ(R0MemGetHeapStats(kHeap).regions, 0u);
    EXPECT_EQ(R0MemGetHeapStats(kHeap).usedBytes, 0u);
    R0MemHeapReset(3); // ignored
}

TEST(R0Mem, RefusedRegionGivesNullAndEnomem) {
    R0MemHeapReset(kHeap);
    // The heap holds no region after the reset, so even 16 bytes need a new one, and a budget of 0
    // makes the host refuse it.
    HostMemorySetRegionBudget(0);
    errno = 0;
    EXPECT_EQ(R0MemAllocFromHeap(16, kHeap), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    // A budget of -1 lifts the limit again.
    HostMemorySetRegionBudget(-1);
    errno = 0;
    // This size is 32 below 2 to the power 32, so adding a header or rounding up in 32 bits could
    // wrap to a small number. It must be refused instead of yielding a tiny block.
    EXPECT_EQ(R0MemAllocFromHeap(0xFFFFFFE0u, kHeap), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(R0MemAllocFromHeap(8, 3), nullptr);
    void* p = R0MemAllocFromHeap(8, kHeap);
    HostMemorySetRegionBudget(0);
    EXPECT_EQ(R0MemReallocFromHeap(p, 1000000, kHeap), nullptr); // old block kept
    HostMemorySetRegionBudget(-1);
    // The failed reallocation returned null, yet p is still a live block of heap 2 and still
    // belongs to the caller.
    EXPECT_EQ(R0MemGetBlockHeap(p), kHeap);
    R0MemHeapReset(kHeap);
}

TEST(R0Mem, RegionCapIsSevenThousand) {
    R0MemHeapReset(kHeap);
    uint32_t given = 0;
    // Each request is only 64 bytes short of a region, so no two share one and the number of
    // blocks equals the number of regions. The pointers are dropped on purpose; the reset below
    // takes everything back.
    while (R0MemAllocFromHeap(R0_HEAP_REGION_SIZE - 64, kHeap) != nullptr)
        ++given;
    EXPECT_EQ(R0MemGetHeapStats(kHeap).regions, R0_HEAP_MAX_REGIONS);
    EXPECT_EQ(given, R0_HEAP_MAX_REGIONS);
    EXPECT_EQ(errno, ENOMEM);
    R0MemHeapReset(kHeap);
}

namespace {
// Runs while the outer allocation is still inside the heap code. It unhooks itself first, so that
// the nested allocation cannot call it again.
void ReenterHeap(size_t) {
    HostMemorySetCommitHook(nullptr);
    R0MemAllocFromHeap(16, kHeap);
}
} // namespace

TEST(R0Mem, ReentryShowsTheMemoryBoxAndExitsWithOne) {
    R0MemHeapReset(kHeap);
    HostMessageBoxClearLog();
    // The heap is empty, so the allocation below must commit memory, and that commit calls the
    // hook.
    HostMemorySetCommitHook(ReenterHeap);
    auto code = CatchHostExit([] { R0MemAllocFromHeap(16, kHeap); });
    // Cleared once more in case the hook never ran and so never removed itself.
    HostMemorySetCommitHook(nullptr);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(HostMessageBoxLog().size(), 1u);
    EXPECT_EQ(HostMessageBoxLog()[0].text, "Memory manager error.");
    // The heap is usable again afterwards.
    EXPECT_NE(R0MemAllocFromHeap(16, kHeap), nullptr);
    R0MemHeapReset(kHeap);
    HostMessageBoxClearLog();
}

namespace {
// Shared between the test and its thread. The thread's heap slot points at heapByte, so the object
// must outlive the thread.
struct Worker {
    uint8_t heapByte = kHeap;
    int32_t blocksOnOwnHeap = 0;
};

uint32_t WorkerMain(void* parameter) {
    auto* worker = static_cast<Worker*>(parameter);
    // With this pointer in its slot the thread allocates from heap 2, whatever the main thread has
    // selected.
    R0ThreadSetLocal(R0MemHeapSlot(), &worker->heapByte);
    std::vector<void*> blocks;
    for (int i = 0; i < 20000; ++i) {
        void* p = R0MemAlloc(static_cast<uint32_t>(i % 700));
        if (R0MemGetBlockHeap(p) == kHeap)
            ++worker->blocksOnOwnHeap;
        blocks.push_back(p);
        // Every third block is freed at once, which mixes frees with allocations; the rest are
        // freed after the loop.
        if (i % 3 == 0) {
            R0MemFree(blocks.back());
            blocks.pop_back();
        }
    }
    for (void* p : blocks)
        R0MemFree(p);
    return 0;
}
} // namespace

TEST(R0Mem, WorkerOnHeapTwoAndMainOnHeapOneRunTogether) {
    ASSERT_EQ(R0SystemMemoryInit(), 0);
    R0MemHeapReset(kHeap);
    Worker worker;
    R0Thread* thread = R0ThreadCreate(WorkerMain, &worker, 0, 0);
    ASSERT_NE(thread, nullptr);
    R0MemSetCurrentHeap(1);
    std::vector<void*> blocks;
    for (int i = 0; i < 20000; ++i) {
        void* p = R0MemAlloc(static_cast<uint32_t>(i % 500));
        ASSERT_EQ(R0MemGetBlockHeap(p), 1u);
        blocks.push_back(p);
    }
    for (void* p : blocks)
        R0MemFree(p);
    R0MemSetCurrentHeap(0);
    // The worker's count is checked only after the thread is deleted, because a running worker
    // still writes to it.
    EXPECT_EQ(R0ThreadDelete(thread), 0);
    EXPECT_EQ(worker.blocksOnOwnHeap, 20000);
    EXPECT_EQ(R0MemGetHeapStats(kHeap).usedBytes, 0u);
    R0MemHeapReset(kHeap);
}

TEST(R0MemBlock, CapacityGrowsInStepsOf256) {
    R0MemBlock* block = R0MemBlockCreate(0);
    ASSERT_NE(block, nullptr);
    // The rows run in order on one block. Capacity is the next multiple of 256 strictly above the
    // size, so 256 needs 512, and it does not shrink: size 100 keeps the 512 of the row before.
    const uint32_t cases[][2] = {{1, 256}, {255, 256}, {256, 512}, {100, 512}, {1000, 1024}};
    for (auto [size, capacity] : cases) {
        EXPECT_EQ(R0MemBlockSetSize(block, size), size);
        EXPECT_EQ(block->capacity, capacity) << "size " << size;
        EXPECT_GT(block->capacity, block->size);
    }
    EXPECT_EQ(R0MemBlockGetSize(block), 1000u);
    EXPECT_EQ(R0MemBlockGetPtr(block, 10), static_cast<uint8_t*>(block->data) + 10);
    // A fixed block refuses the new size and answers with the one it has.
    block->fixed = 1;
    EXPECT_EQ(R0MemBlockSetSize(block, 5), 1000u);
    EXPECT_EQ(R0MemBlockGetSize(nullptr), 0u);
    EXPECT_EQ(R0MemBlockSetSize(nullptr, 5), 0u);
    R0MemBlockFree(block);
    R0MemBlockFree(nullptr);
}

TEST(R0MemBlock, FailedGrowthKeepsTheOldSize) {
    // The block takes the heap that is current at its creation and records it. Later growth is
    // then asked for with heap 0 current.
    R0MemSetCurrentHeap(kHeap);
    R0MemHeapReset(kHeap);
    R0MemBlock* block = R0MemBlockCreate(10);
    R0MemSetCurrentHeap(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->heap, kHeap);
    HostMemorySetRegionBudget(0);
    // With no new region to be had the growth fails, and the call returns the old size of 10,
    // which is how a caller notices.
    EXPECT_EQ(R0MemBlockSetSize(block, 5000000), 10u);
    HostMemorySetRegionBudget(-1);
    R0MemBlockFree(block);
    R0MemHeapReset(kHeap);
}

TEST(R0Bitmap, RowBytesAndOwnership) {
    // Columns are width, bits asked for, bytes per row and bits stored. Rows may be longer than
    // their pixels: 10 pixels of 8 bits take 11 bytes, 10 of 32 bits take 41. One bit per pixel is
    // stored as 8.
    const uint32_t cases[][4] = {{10, 8, 11, 8}, {16, 8, 16, 8}, {16, 1, 16, 8}, {10, 32, 41, 32}};
    for (auto [width, bits, rowBytes, storedBits] : cases) {
        R0Bitmap* bitmap = R0BitmapCreate(width, 3, bits);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->rowBytes, rowBytes) << width << " x " << bits;
        EXPECT_EQ(bitmap->bitsPerPixel, storedBits);
        EXPECT_EQ(bitmap->ownership, 3u);
        // Writes all three rows to their full length, so the pixel memory has to cover rowBytes
        // times the height.
        std::memset(bitmap->pixels, 0xAB, bitmap->rowBytes * 3);
        EXPECT_EQ(R0BitmapFree(bitmap), 0);
    }
    // The product of these sizes overflows 32 bits and must give null, not a small bitmap.
    EXPECT_EQ(R0BitmapCreate(0xFFFFFFFFu, 0xFFFFFFFFu, 32), nullptr);
}

namespace {
// Sets no slot of its own, so the first reading shows the default of a new thread and the second
// its own choice.
uint32_t HeapOfAThreadWithoutSlot(void* parameter) {
    auto* seen = static_cast<uint32_t*>(parameter);
    seen[0] = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(2);
    seen[1] = R0MemGetCurrentHeap();
    return 0;
}
} // namespace

TEST(R0Mem, OtherThreadsStartOnHeapZeroAndKeepTheirOwnChoice) {
    ASSERT_EQ(R0SystemMemoryInit(), 0);
    R0MemSetCurrentHeap(1);
    // Starts at 9, a value neither reading can give, so an entry the thread never wrote would
    // show.
    uint32_t seen[2] = {9, 9};
    R0Thread* thread = R0ThreadCreate(HeapOfAThreadWithoutSlot, seen, 0, 1);
    ASSERT_NE(thread, nullptr);
    R0ThreadResume(thread);
    EXPECT_TRUE(WaitUntil([&] { return R0ThreadIsRunning(thread) == 0; }));
    R0ThreadDelete(thread);
    EXPECT_EQ(seen[0], 0u);
    EXPECT_EQ(seen[1], 2u);
    EXPECT_EQ(R0MemGetCurrentHeap(), 1); // the main thread's choice is untouched
    R0MemSetCurrentHeap(0);
}

// In an AddressSanitizer build the heaps poison what is not a live block.
#if defined(__SANITIZE_ADDRESS__)
TEST(R0MemDeathTest, AnOverflowAndAReadAfterFreeInsideAHeapAreReported) {
    // This style starts the test program anew for each death test instead of only forking, which
    // matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 1 and 24 are no multiples of the 16-byte alignment, 32 and 4096 are. The byte right after
    // the requested size must be poisoned in both cases, padding included.
    for (uint32_t size : {1u, 24u, 32u, 4096u}) {
        SCOPED_TRACE(size);
        EXPECT_DEATH(
            {
                auto* p = static_cast<volatile uint8_t*>(R0MemAllocFromHeap(size, kHeap));
                p[size] = 1;
            },
            "use-after-poison");
        // The volatile read feeds printf so that the compiler cannot drop it.
        EXPECT_DEATH(
            {
                auto* p = static_cast<volatile uint8_t*>(R0MemAllocFromHeap(size, kHeap));
                R0MemFreeFromHeap(const_cast<uint8_t*>(p), kHeap);
                std::printf("%d\n", p[0]);
            },
            "use-after-poison");
    }
}

TEST(R0Mem, AFreedBlockIsNotGivenOutAgainAtOnce) {
    R0MemHeapReset(kHeap);
    void* first = R0MemAllocFromHeap(64, kHeap);
    R0MemFreeFromHeap(first, kHeap);
    void* second = R0MemAllocFromHeap(64, kHeap);
    EXPECT_NE(second, first);
    EXPECT_EQ(R0MemGetBlockHeap(first), 255u); // still freed, still refused
    // Freeing the first block twice must not lower the counters twice, or the zeros below would
    // not come out.
    R0MemFreeFromHeap(first, kHeap);
    R0MemFreeFromHeap(second, kHeap);
    EXPECT_EQ(R0MemGetHeapStats(kHeap).blocks, 0u);
    EXPECT_EQ(R0MemGetHeapStats(kHeap).usedBytes, 0u);
    R0MemHeapReset(kHeap);
}
#endif
