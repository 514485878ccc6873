/*
 * Tests loading cursors by resource name, the fixed-size cache that keeps them, setting and hiding
 * the cursor, and the cursor images the program installs itself. Resources are registered with a
 * fake host, R0CursorLoad turns a name into a host handle, and the frame and cache counts show
 * which resource was used and what was kept. For the arrow, small helpers decode the image bytes,
 * independently of the loader. Host cursors, resources and the cache outlive a test, so the
 * fixture empties them before and after each one.
 */
#include "engine/host/host_cursor_fake.h"
#include "engine/host/host_window_fake.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_system.h"
#include "tests/support/acon_writer.h"

#include <gtest/gtest.h>

#include <cstring>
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
        // Two frames make an animated cursor recognisable, because the fake reports 0 frames for a
        // plain one.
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
    // The same handle again, and a count of 2 after three loads: the repeat was answered from the
    // cache.
    EXPECT_EQ(R0CursorLoad("IDC_CURSOR_WALK"), walk);
    EXPECT_EQ(R0CursorCacheCount(), 2);

    // Names are case-sensitive, unlike ini sections and keys. This and the failures below return 0
    // and take no cache slot.
    EXPECT_EQ(R0CursorLoad("idc_cursor_walk"), 0u);
    EXPECT_EQ(R0CursorLoad("IDC_CURSOR_NONE"), 0u);
    EXPECT_EQ(R0CursorLoad(nullptr), 0u);
    std::vector<uint8_t> broken = WriteAnimatedCursor(2);
    // Cuts into the end of the image, so the sizes in its headers promise more data than there is.
    broken.resize(broken.size() - 3);
    HostResourceAdd("ANICURSORS", "Broken", broken.data(), broken.size());
    EXPECT_EQ(R0CursorLoad("Broken"), 0u);
    EXPECT_EQ(R0CursorCacheCount(), 2);
}

TEST_F(R0CursorTest, LongNamesAndAFullCacheGiveNull) {
    // The size includes the terminating zero: a name of exactly that length is refused, one
    // character less is the longest that fits.
    std::string longName(R0_CURSOR_NAME_SIZE, 'n');
    AddAnimated(longName);
    EXPECT_EQ(R0CursorLoad(longName.c_str()), 0u);
    EXPECT_EQ(R0CursorCacheCount(), 0);
    std::string longest(R0_CURSOR_NAME_SIZE - 1, 'n');
    AddAnimated(longest);
    EXPECT_NE(R0CursorLoad(longest.c_str()), 0u);

    // Starts at 1 because the longest name above already holds a slot, so this loop fills exactly
    // the rest.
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
    HostWindowReset();
    // The 7 is the class cursor; it must survive the refused R0CursorSet(0) below and give way to
    // 55.
    ASSERT_EQ(HostWindowRegisterClass({"QV Engine", nullptr, 0, 0, 7, 0}), 0);
    const HostWindow main = HostWindowCreate("QV Engine", "", 0, 0, 0, 0, 640, 480, 0);
    ASSERT_NE(main, 0u);
    R0SystemGetState()->mainWindow = main;
    R0CursorsInit();
    EXPECT_EQ(R0CursorSet(0), -1);
    EXPECT_EQ(HostWindowFindClass("QV Engine")->cursor, 7u);
    EXPECT_EQ(R0CursorSet(55), 0);
    EXPECT_EQ(HostCursorGetCurrent(), 55u);
    EXPECT_EQ(HostWindowFindClass("QV Engine")->cursor, 55u);
    // Cleared before the window goes away, so the shared state does not keep a dead handle.
    R0SystemGetState()->mainWindow = 0;
    HostWindowReset();
    R0CursorHide();
    R0CursorHide(); // already hidden: the counter does not sink further
    EXPECT_EQ(HostCursorDisplayCount(), -1);
    EXPECT_TRUE(R0CursorIsHidden());
    R0CursorShow();
    // A second show must not raise the counter above 0, or one later hide would not be enough.
    R0CursorShow();
    EXPECT_EQ(HostCursorDisplayCount(), 0);
    EXPECT_FALSE(R0CursorIsHidden());
}

namespace {
uint32_t ReadU32(const uint8_t* p) {
    // The last byte is made unsigned before the shift; as a plain int, a value from 0x80 up would
    // run into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The cursor file of the first "icon" chunk of an "ACON" image.
const uint8_t* FirstFrame(const std::vector<uint8_t>& acon, uint32_t* size) {
    // Starts behind the 12-byte RIFF header. The condition makes sure a full 8-byte chunk header
    // can be read.
    for (size_t at = 12; at + 8 <= acon.size();) {
        const uint32_t length = ReadU32(&acon[at + 4]);
        if (std::memcmp(&acon[at], "LIST", 4) == 0) {
            at += 12; // into the "fram" list
            continue;
        }
        if (std::memcmp(&acon[at], "icon", 4) == 0) {
            *size = length;
            // Points into the vector, so it is valid only while the vector is neither changed nor
            // destroyed.
            return &acon[at + 8];
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    return nullptr;
}

// 0 transparent, 1 black, 2 white.
int PixelAt(const uint8_t* frame, int x, int y) {
    // Skips the 6-byte file header with its 16-byte entry, the 40-byte bitmap header and two
    // 4-byte palette colours. Each mask is 32 rows of 4 bytes, 128 in all.
    const uint8_t* colour = frame + 22 + 40 + 8;
    const uint8_t* mask = colour + 128;
    // Rows are stored bottom up. Pixel (3, 12) is in row 19, so byte 76, bit 0x10.
    const int row = (31 - y) * 4 + x / 8;
    const uint8_t bit = uint8_t(0x80 >> (x % 8));
    if (mask[row] & bit)
        return 0;
    return colour[row] & bit ? 2 : 1;
}
} // namespace

TEST_F(R0CursorTest, TheProgramsElevenCursorsLoadThroughTheCursorHost) {
    R0CursorResourcesInstall();
    for (int32_t i = 0; i < R0_PROGRAM_CURSOR_COUNT; ++i) {
        const char* name = R0ProgramCursorName(i);
        ASSERT_NE(name, nullptr);
        HostCursor cursor = R0CursorLoad(name);
        ASSERT_NE(cursor, 0u) << name;
        const int32_t frames = HostCursorFrameCount(cursor);
        EXPECT_TRUE(frames == 1 || frames == 2) << name;
    }
    EXPECT_EQ(R0ProgramCursorName(R0_PROGRAM_CURSOR_COUNT), nullptr);
    // Equal counts also prove that no name occurs twice, since a repeat would not take a new slot.
    EXPECT_EQ(R0CursorCacheCount(), R0_PROGRAM_CURSOR_COUNT);
    EXPECT_EQ(HostCursorFrameCount(R0CursorLoad("IDC_CURSOR_WALK")), 2);
    EXPECT_EQ(HostCursorFrameCount(R0CursorLoad("IDC_CURSOR_ARROW")), 1);

    // The arrow's frame: a 32 x 32 one-bit cursor with its hot spot at the
    // tip, outlined black, white inside, clear around.
    std::vector<uint8_t> acon;
    ASSERT_TRUE(HostResourceFind("ANICURSORS", "IDC_CURSOR_ARROW", &acon));
    uint32_t size = 0;
    const uint8_t* frame = FirstFrame(acon, &size);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(size, 22u + 40 + 8 + 2 * 128);
    EXPECT_EQ(ReadU16(frame + 2), 2); // a cursor file
    EXPECT_EQ(frame[6], 32);
    // In a cursor file these two fields hold the hot spot; an icon file uses them for planes and
    // bit depth.
    EXPECT_EQ(ReadU16(frame + 10), 1); // hot spot
    EXPECT_EQ(ReadU16(frame + 12), 1);
    EXPECT_EQ(ReadU32(frame + 22 + 8), 64u); // both masks
    EXPECT_EQ(ReadU16(frame + 22 + 14), 1);  // one bit
    EXPECT_EQ(PixelAt(frame, 1, 1), 1);
    EXPECT_EQ(PixelAt(frame, 3, 12), 2);
    EXPECT_EQ(PixelAt(frame, 0, 0), 0);
    EXPECT_EQ(PixelAt(frame, 31, 0), 0);
    EXPECT_EQ(PixelAt(frame, 20, 30), 0);
}
