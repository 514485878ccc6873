#include "engine/host/host_memory_fake.h"

#include <gtest/gtest.h>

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

    HostMemorySetRegionBudget(1);
    void* q = HostMemoryCommit(page);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(HostMemoryCommit(page), nullptr);
    EXPECT_EQ(HostMemoryGetStats().refusedRequests, before.refusedRequests + 1);
    HostMemorySetRegionBudget(-1);
    EXPECT_EQ(HostMemoryCommit(0), nullptr);

    HostMemoryRelease(q, page);
    HostMemoryRelease(p, 2 * page);
    EXPECT_EQ(HostMemoryGetStats().liveRegions, before.liveRegions);
}
