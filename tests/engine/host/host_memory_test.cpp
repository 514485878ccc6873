/*
 * Commits and releases memory regions and checks the result against running statistics. The
 * counters are not reset between tests, so each test takes a snapshot first and compares
 * differences. A region is given back with the same size it was committed with.
 */
#include "engine/host/host_memory_fake.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(HostMemory, CommitsZeroedRegionsCountsAndRefusesOnBudget) {
    const HostMemoryStats before = HostMemoryGetStats();
    const size_t page = HostMemoryPageSize();
    auto* p = static_cast<uint8_t*>(HostMemoryCommit(2 * page));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
    EXPECT_EQ(p[0], 0);
    p[2 * page - 1] = 1; // writable to the end
    EXPECT_EQ(HostMemoryGetStats().liveRegions, before.liveRegions + 1);
    EXPECT_EQ(HostMemoryGetStats().liveBytes, before.liveBytes + 2 * page);

    // A budget of 1 lets q through and refuses the next request, which returns null and is
    // counted.
    HostMemorySetRegionBudget(1);
    void* q = HostMemoryCommit(page);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(HostMemoryCommit(page), nullptr);
    EXPECT_EQ(HostMemoryGetStats().refusedRequests, before.refusedRequests + 1);
    // With the limit lifted, the null below comes from the zero size and not from the budget.
    HostMemorySetRegionBudget(-1);
    EXPECT_EQ(HostMemoryCommit(0), nullptr);

    HostMemoryRelease(q, page);
    HostMemoryRelease(p, 2 * page);
    EXPECT_EQ(HostMemoryGetStats().liveRegions, before.liveRegions);
}

// Regions of one group share mappings of 2 MiB, each given back once its
// last region is; another group's mappings are its own.
TEST(HostMemory, RegionsOfAGroupShareMappingsGivenBackWithTheirLastRegion) {
    // A 2 MiB mapping holds at most 32 of these, so 40 regions need two mappings.
    constexpr size_t kRegion = 64 * 1024;
    const HostMemoryStats before = HostMemoryGetStats();
    std::vector<uint8_t*> regions;
    for (int i = 0; i < 40; ++i) { // 2.5 MiB
        auto* p = static_cast<uint8_t*>(HostMemoryCommit(kRegion, 6));
        ASSERT_NE(p, nullptr);
        for (uint8_t* q : regions)
            EXPECT_TRUE(p + kRegion <= q || q + kRegion <= p); // apart
        EXPECT_EQ(p[0] | p[kRegion - 1], 0);
        // Dirties both ends, so that the zero check after the release means something if memory is
        // reused.
        p[0] = p[kRegion - 1] = 1;
        regions.push_back(p);
    }
    EXPECT_EQ(HostMemoryGetStats().liveMappings, before.liveMappings + 2);
    // Group 7 gets a third mapping although group 6 still has room in its second.
    auto* other = static_cast<uint8_t*>(HostMemoryCommit(kRegion, 7));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(HostMemoryGetStats().liveMappings, before.liveMappings + 3);
    for (uint8_t* p : regions)
        HostMemoryRelease(p, kRegion);
    EXPECT_EQ(HostMemoryGetStats().liveMappings, before.liveMappings + 1);
    EXPECT_EQ(HostMemoryGetStats().unmappedBatches, before.unmappedBatches + 2);
    other[kRegion - 1] = 2; // still there
    HostMemoryRelease(other, kRegion);
    // Fresh regions after that are zeroed again.
    auto* again = static_cast<uint8_t*>(HostMemoryCommit(kRegion, 6));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[0] | again[kRegion - 1], 0);
    HostMemoryRelease(again, kRegion);
    const HostMemoryStats after = HostMemoryGetStats();
    EXPECT_EQ(after.liveRegions, before.liveRegions);
    EXPECT_EQ(after.liveMappings, before.liveMappings);
}
