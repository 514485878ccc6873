/*
 * Checks the cursor service by its return values: handles are non-zero on success and 0 on
 * refusal. One test feeds whole, cut and damaged animated images to the creator; the other loads
 * cursors from added resources and system ids, then moves the display counter. Cursors and
 * resources live in state shared between tests, so the fixture clears both before and after a
 * test.
 */
#include "engine/host/host_cursor_fake.h"
#include "tests/support/acon_writer.h"

#include <gtest/gtest.h>

namespace {
struct HostCursorTest : ::testing::Test {
    void SetUp() override {
        HostCursorReset();
        HostResourceClear();
    }
    void TearDown() override { SetUp(); }
};
} // namespace

TEST_F(HostCursorTest, AnimatedCursorsAreCheckedChunkByChunk) {
    std::vector<uint8_t> acon = WriteAnimatedCursor(3);
    HostCursor c = HostCursorCreateAnimated(acon.data(), acon.size(), 0x30000);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(HostCursorFrameCount(c), 3);
    // Same bytes as the accepted call; only the third argument is lower, and that alone gets the
    // image refused.
    EXPECT_EQ(HostCursorCreateAnimated(acon.data(), acon.size(), 0x20000), 0u);
    // Every cut of the image is refused, as are bad tags and no frames.
    for (size_t cut = 0; cut < acon.size(); ++cut)
        EXPECT_EQ(HostCursorCreateAnimated(acon.data(), cut, 0x30000), 0u) << cut;
    std::vector<uint8_t> bad = acon;
    // Byte 8 starts the RIFF form type, after the 4-byte tag and 4-byte size.
    bad[8] = 'X';
    EXPECT_EQ(HostCursorCreateAnimated(bad.data(), bad.size(), 0x30000), 0u);
    std::vector<uint8_t> none = WriteAnimatedCursor(0);
    EXPECT_EQ(HostCursorCreateAnimated(none.data(), none.size(), 0x30000), 0u);
    bad = acon;
    // The length is little-endian, so these two low bytes make it at least 65535.
    bad[16] = 0xFF; // "anih" length beyond the data
    bad[17] = 0xFF;
    EXPECT_EQ(HostCursorCreateAnimated(bad.data(), bad.size(), 0x30000), 0u);
}

TEST_F(HostCursorTest, ResourcesSystemCursorsAndDisplayCounter) {
    EXPECT_EQ(HostCursorLoadResource("Hand"), 0u);
    uint8_t bytes[4] = {1, 2, 3, 4};
    HostResourceAdd("CURSOR", "Hand", bytes, 4);
    EXPECT_NE(HostCursorLoadResource("Hand"), 0u);
    // Resource names are matched with case, unlike file paths.
    EXPECT_EQ(HostCursorLoadResource("hand"), 0u);
    std::vector<uint8_t> found;
    EXPECT_TRUE(HostResourceFind("CURSOR", "Hand", &found));
    EXPECT_EQ(found.size(), 4u);
    EXPECT_FALSE(HostResourceFind("ANICURSORS", "Hand", &found));

    EXPECT_NE(HostCursorLoadSystem(HOST_CURSOR_WAIT), HostCursorLoadSystem(HOST_CURSOR_ARROW));
    EXPECT_EQ(HostCursorLoadSystem(HostSystemCursor(9)), 0u);
    // The counter starts at 0 after the reset, and the call returns the new value, not the
    // previous one.
    EXPECT_EQ(HostCursorShow(false), -1);
    EXPECT_EQ(HostCursorShow(false), -2);
    EXPECT_EQ(HostCursorShow(true), -1);
    HostCursorSetCurrent(7);
    EXPECT_EQ(HostCursorGetCurrent(), 7u);
}
