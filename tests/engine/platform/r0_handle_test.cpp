#include "engine/platform/r0_handle.h"

#include "engine/platform/r0_memory.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Thing {
    int value = 0;
};

// Each test leaves the table as it found it.
class R0Handle : public ::testing::Test {
  protected:
    void SetUp() override { before_ = R0HandleCount(); }
    void TearDown() override {
        R0MemSetCurrentHeap(0);
        EXPECT_EQ(R0HandleCount(), before_);
    }
    uint32_t before_ = 0;
};

TEST_F(R0Handle, ResolvesOnlyItsClassOrABase) {
    Thing object, dict, texture;
    uint32_t o = R0HandleCreate(&object, R0_HANDLE_CLASS_OBJECT);
    uint32_t d = R0HandleCreate(&dict, R0_HANDLE_CLASS_DICT);
    uint32_t t = R0HandleCreate(&texture, R0_HANDLE_CLASS_TEXTURE);
    ASSERT_NE(o, 0u);
    ASSERT_NE(d, 0u);
    ASSERT_NE(t, 0u);
    EXPECT_GT(static_cast<int32_t>(o), 0);

    // A scene object is a dictionary; a dictionary is no scene object.
    EXPECT_EQ(R0HandleResolve(o, R0_HANDLE_CLASS_OBJECT), &object);
    EXPECT_EQ(R0HandleResolve(o, R0_HANDLE_CLASS_DICT), &object);
    EXPECT_EQ(R0HandleResolve(d, R0_HANDLE_CLASS_DICT), &dict);
    EXPECT_EQ(R0HandleResolve(d, R0_HANDLE_CLASS_OBJECT), nullptr);
    EXPECT_EQ(R0HandleResolve(t, R0_HANDLE_CLASS_DICT), nullptr);
    EXPECT_EQ(R0HandleResolve(t, R0_HANDLE_CLASS_TEXTURE), &texture);
    EXPECT_EQ(R0HandleResolve(t, R0_HANDLE_CLASS_NONE), nullptr);
    EXPECT_EQ(R0HandleGetClass(o), R0_HANDLE_CLASS_OBJECT);

    // One handle per object; another class for the same object is refused.
    EXPECT_EQ(R0HandleCreate(&object, R0_HANDLE_CLASS_OBJECT), o);
    EXPECT_EQ(R0HandleCreate(&object, R0_HANDLE_CLASS_TEXTURE), 0u);
    EXPECT_EQ(R0HandleFind(&object), o);

    // None and garbage resolve to nothing.
    for (uint32_t bad : {0u, 0xFFFFFFFFu, o | 0x80000000u, o ^ (1u << 19), o + 1000}) {
        EXPECT_EQ(R0HandleResolve(bad, R0_HANDLE_CLASS_DICT), nullptr) << bad;
    }
    EXPECT_EQ(R0HandleCreate(nullptr, R0_HANDLE_CLASS_DICT), 0u);
    EXPECT_EQ(R0HandleCreate(&dict, R0_HANDLE_CLASS_COUNT), 0u);

    EXPECT_EQ(R0HandleRelease(o), 0);
    EXPECT_EQ(R0HandleRelease(o), -1);
    R0HandleReleaseObject(&dict);
    R0HandleReleaseObject(&dict);
    EXPECT_EQ(R0HandleRelease(t), 0);
    EXPECT_EQ(R0HandleFind(&object), 0u);
}

TEST_F(R0Handle, StaleHandlesNeverResolveEvenAfterManyReuses) {
    Thing first, later;
    uint32_t stale = R0HandleCreate(&first, R0_HANDLE_CLASS_DICT);
    ASSERT_EQ(R0HandleRelease(stale), 0);
    std::set<uint32_t> seen = {stale};
    // More cycles than the generation counter has values.
    for (int i = 0; i < 5000; ++i) {
        uint32_t h = R0HandleCreate(&later, R0_HANDLE_CLASS_DICT);
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(seen.insert(h).second) << "handle came back: " << h;
        EXPECT_EQ(R0HandleResolve(stale, R0_HANDLE_CLASS_DICT), nullptr);
        ASSERT_EQ(R0HandleRelease(h), 0);
    }
}

TEST_F(R0Handle, ResettingAHeapReleasesItsHandlesOnly) {
    Thing global, level, other;
    R0MemSetCurrentHeap(0);
    uint32_t g = R0HandleCreate(&global, R0_HANDLE_CLASS_OBJECT);
    R0MemSetCurrentHeap(1);
    uint32_t l = R0HandleCreate(&level, R0_HANDLE_CLASS_OBJECT);
    R0MemSetCurrentHeap(2);
    uint32_t o = R0HandleCreate(&other, R0_HANDLE_CLASS_DICT);
    R0MemSetCurrentHeap(0);
    EXPECT_EQ(R0HandleCountInHeap(1), 1u);

    R0MemHeapReset(1);
    R0HandleReleaseHeap(7); // ignored
    EXPECT_EQ(R0HandleResolve(l, R0_HANDLE_CLASS_OBJECT), nullptr);
    EXPECT_EQ(R0HandleCountInHeap(1), 0u);
    EXPECT_EQ(R0HandleResolve(g, R0_HANDLE_CLASS_DICT), &global);
    EXPECT_EQ(R0HandleResolve(o, R0_HANDLE_CLASS_DICT), &other);
    // The object may be handed out again, under a new handle.
    uint32_t again = R0HandleCreate(&level, R0_HANDLE_CLASS_OBJECT);
    EXPECT_NE(again, l);
    EXPECT_EQ(R0HandleRelease(again), 0);
    EXPECT_EQ(R0HandleRelease(g), 0);
    EXPECT_EQ(R0HandleRelease(o), 0);
}

} // namespace
