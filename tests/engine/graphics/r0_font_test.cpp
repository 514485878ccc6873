/*
 * Runs font records, built as bytes in either byte order, through the two steps a font needs.
 * R0FontRecordConvert checks the bytes and converts them in place, and R0FontCreateFromResource
 * then makes a host font from the converted bytes. Creation takes no length, so it depends on the
 * conversion having run first. The fake host reports the face and character set it was given and
 * counts live fonts, and the fixture requires that count to be back at zero after each test.
 */
#include "engine/graphics/r0_font.h"
#include "engine/host/host_font_fake.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_endian.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class R0FontRecordTest : public ::testing::Test {
  protected:
    void SetUp() override { HostFontReset(); }
    void TearDown() override {
        EXPECT_EQ(HostFontLiveCount(), 0u);
        HostFontReset();
    }
    // The record's face and character set as the host made its font.
    static HostFontInfo Made(R0Font* font) {
        // Starts out zeroed, so a null font fails the expectation yet still gives the caller an
        // empty record to compare.
        HostFontInfo info{};
        EXPECT_NE(font, nullptr);
        if (font != nullptr) {
            EXPECT_TRUE(HostFontGetInfo(font->native, &info));
        }
        return info;
    }
};

const UtEndian* Converter(bool big) {
    return big ? static_cast<const UtEndian*>(&g_UtEndianBToN) : &g_UtEndianLToN;
}

TEST_F(R0FontRecordTest, ALockedRecordGivesItsFaceAndCharacterSet) {
    struct Case {
        bool big;
        ArchiveBytes record;
        const char* face;
        uint8_t charset;
        bool wide;
    };
    const std::vector<Case> cases = {
        {true, ArchiveBytes(true).FontRecord("Arial", 238), "Arial", 238, false},
        {false, ArchiveBytes(false).FontRecord("Comic Sans", 0, 24), "Comic Sans", 0, false},
        {true, ArchiveBytes(true).U32(128).StoredWideString(u"Tahoma", 16), "Tahoma", 128, true},
        {false, ArchiveBytes(false).U32(1).StoredString("", 4), "", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        // A copy of its own, because the conversion rewrites the buffer in place.
        std::vector<uint8_t> bytes = c.record.Bytes();
        ASSERT_EQ(R0FontRecordConvert(bytes.data(), uint32_t(bytes.size()), Converter(c.big)), 0);
        R0Font* font = R0FontCreateFromResource(bytes.data(), 8, 16, R0_FONT_ITALIC);
        const HostFontInfo info = Made(font);
        EXPECT_EQ(info.face, c.face);
        EXPECT_EQ(info.spec.charset, c.charset);
        EXPECT_EQ(info.wide, c.wide);
        EXPECT_TRUE(info.spec.italic);
        // The record stays locked: a second font reads the same face.
        R0Font* again = R0FontCreateFromResource(bytes.data(), 8, 16, 0);
        EXPECT_EQ(Made(again).face, c.face);
        R0FontDestroy(font);
        R0FontDestroy(again);
    }
}

TEST_F(R0FontRecordTest, ATruncatedOrMalformedRecordIsRefusedUnchanged) {
    const std::vector<uint8_t> whole = ArchiveBytes(true).FontRecord("Arial", 1, 8).Bytes();
    // 4 bytes of character set, 24 of face header and 8 of text capacity. The lengths below are
    // cut against this layout: 27 ends one byte before the header does, 35 one byte before the
    // text area does.
    ASSERT_EQ(whole.size(), 36u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t length;
    };
    std::vector<uint8_t> longText = whole;
    // The length is a big-endian word at offset 12 of the face header, so its low byte is at 4 +
    // 15.
    longText[4 + 15] = 9; // length 9 in a capacity of 8
    std::vector<uint8_t> oddWide = ArchiveBytes(true).U32(1).StoredWideString(u"ab", 8).Bytes();
    // 3 still fits the capacity of 8, so the refusal comes from the half UTF-16 unit.
    oddWide[4 + 15] = 3;
    const std::vector<Case> cases = {
        {"no face header", whole, 27},
        {"only the character set", whole, 4},
        {"face cut inside its capacity", whole, 35},
        {"text above its capacity", longText, 36},
        {"odd UTF-16 length", oddWide, uint32_t(oddWide.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The element ends at its length: anything past it is out of reach.
        std::vector<uint8_t> element(c.bytes.begin(), c.bytes.begin() + c.length);
        // Kept to show that a refusal leaves no partly converted bytes behind.
        const std::vector<uint8_t> before = element;
        EXPECT_EQ(R0FontRecordConvert(element.data(), c.length, &g_UtEndianBToN), -3010);
        EXPECT_EQ(element, before);
        // Never locked, so no font is made from it either.
        if (c.length >= sizeof(R0FontRecordHeader)) {
            // Creation is not told the length, so it is tried only where a whole header can be
            // read.
            EXPECT_EQ(R0FontCreateFromResource(element.data(), 8, 16, 0), nullptr);
        }
    }
    EXPECT_EQ(R0FontRecordConvert(nullptr, 36, &g_UtEndianBToN), -3010);
}

TEST_F(R0FontRecordTest, OnlyALockedRecordInAKnownEncodingMakesAFont) {
    // As stored: never passed the handler, its length is unknown.
    std::vector<uint8_t> stored = ArchiveBytes(false).FontRecord("Arial", 1).Bytes();
    EXPECT_EQ(R0FontCreateFromResource(stored.data(), 8, 16, 0), nullptr);
    EXPECT_EQ(R0FontCreateFromResource(nullptr, 8, 16, 0), nullptr);

    // UTF-8 (encoding 2) makes no font.
    std::vector<uint8_t> utf8 = ArchiveBytes(false).U32(1).StoredString("Arial", 16, 2).Bytes();
    // The conversion accepts this encoding, so the refusal below comes from the creation step.
    ASSERT_EQ(R0FontRecordConvert(utf8.data(), uint32_t(utf8.size()), &g_UtEndianLToN), 0);
    EXPECT_EQ(R0FontCreateFromResource(utf8.data(), 8, 16, 0), nullptr);

    // A locked record whose host refuses the font.
    ASSERT_EQ(R0FontRecordConvert(stored.data(), uint32_t(stored.size()), &g_UtEndianLToN), 0);
    // The same bytes are converted by now, which leaves the host's refusal as the cause of the
    // null result.
    HostFontSetRefuse(true);
    EXPECT_EQ(R0FontCreateFromResource(stored.data(), 8, 16, 0), nullptr);
    HostFontSetRefuse(false);
    EXPECT_EQ(HostFontLiveCount(), 0u);
}

} // namespace
