#include "engine/platform/r0_cursor.h"
#include "tests/support/acon_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct R0CursorTest : ::testing::Test {
    void SetUp() override {
        HostCursorReset();
        HostResourceClear();
        R0CursorCacheReset();
    }
    void TearDown() override { SetUp(); }

    static void AddAnimated(const std::string& name) {
        std::vector<uint8_t> acon = WriteAnimatedCursor(2);
        HostResourceAdd("ANICURSORS", name, acon.data(), acon.size());
    }
};
} // namespace

TEST_F(R0CursorTest, LoadsPlainThenAnimatedCursorsAndCachesThem) {
    uint8_t plain[2] = {1, 2};
    HostResourceAdd("CURSOR", "IDC_CURSOR_WALK", plain, 2);
    AddAnimated("IDC_CURSOR_WALK");
    AddAnimated("IDC_CURSOR_TALK");
    HostCursor walk = R0CursorLoad("IDC_CURSOR_WALK");
    ASSERT_NE(walk, 0u);
    EXPECT_EQ(HostCursorFrameCount(walk), 0); // the plain resource came first
    HostCursor talk = R0CursorLoad("IDC_CURSOR_TALK");
    EXPECT_EQ(HostCursorFrameCount(talk), 2);
    EXPECT_EQ(R0CursorLoad("IDC_CURSOR_WALK"), walk);
    EXPECT_EQ(R0CursorCacheCount(), 2);

    EXPECT_EQ(R0CursorLoad("idc_cursor_walk"), 0u);
    EXPECT_EQ(R0CursorLoad("IDC_CURSOR_NONE"), 0u);
    EXPECT_EQ(R0CursorLoad(nullptr), 0u);
    std::vector<uint8_t> broken = WriteAnimatedCursor(2);
    broken.resize(broken.size() - 3);
    HostResourceAdd("ANICURSORS", "Broken", broken.data(), broken.size());
    EXPECT_EQ(R0CursorLoad("Broken"), 0u);
    EXPECT_EQ(R0CursorCacheCount(), 2);
}

TEST_F(R0CursorTest, LongNamesAndAFullCacheGiveNull) {
    std::string longName(R0_CURSOR_NAME_SIZE, 'n');
    AddAnimated(longName);
    EXPECT_EQ(R0CursorLoad(longName.c_str()), 0u);
    EXPECT_EQ(R0CursorCacheCount(), 0);
    std::string longest(R0_CURSOR_NAME_SIZE - 1, 'n');
    AddAnimated(longest);
    EXPECT_NE(R0CursorLoad(longest.c_str()), 0u);

    for (int i = 1; i < R0_CURSOR_CACHE_SIZE; ++i) {
        AddAnimated("C" + std::to_string(i));
        ASSERT_NE(R0CursorLoad(("C" + std::to_string(i)).c_str()), 0u) << i;
    }
    AddAnimated("Last");
    EXPECT_EQ(R0CursorLoad("Last"), 0u); // the 65th name
    EXPECT_NE(R0CursorLoad("C5"), 0u);   // cached names still answer
    EXPECT_EQ(R0CursorCacheCount(), R0_CURSOR_CACHE_SIZE);
}

TEST_F(R0CursorTest, SetShowAndHide) {
    R0CursorsInit();
    EXPECT_EQ(R0CursorSet(0), -1);
    EXPECT_EQ(R0CursorSet(55), 0);
    EXPECT_EQ(HostCursorGetCurrent(), 55u);
    R0CursorHide();
    R0CursorHide(); // already hidden: the counter does not sink further
    EXPECT_EQ(HostCursorDisplayCount(), -1);
    EXPECT_TRUE(R0CursorIsHidden());
    R0CursorShow();
    R0CursorShow();
    EXPECT_EQ(HostCursorDisplayCount(), 0);
    EXPECT_FALSE(R0CursorIsHidden());
}
