#include "engine/platform/r0_memory.h"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(GlobalNew, FailureThrowsOrReturnsNull) {
    volatile std::size_t huge = std::size_t(1) << 33; // beyond any heap block
    EXPECT_EQ(nullptr, ::operator new(huge, std::nothrow));
    EXPECT_EQ(nullptr, ::operator new[](huge, std::nothrow));
    EXPECT_THROW(::operator new(huge), std::bad_alloc);
    EXPECT_THROW(::operator new[](huge), std::bad_alloc);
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

} // namespace
