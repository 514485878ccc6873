/*
 * Checks the font, brush and text drawing service by measuring text and by reading back the pixels
 * it draws. A Canvas owns the pixel memory and a context over it; a test selects a font and
 * colours into the context, draws, and then inspects the bytes or the text log. Most tests run in
 * fixed metrics, where a character is a plain cell and sizes can be worked out by hand. The tests
 * of real glyphs switch that off and need the font files. Fonts, the log and the switches are
 * shared state, which the fixture resets around each test.
 */
#include "engine/host/host_font_fake.h"
#include "engine/host/host_window_fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 32- or 16-bit pixel buffer with a context over it.
struct Canvas {
    // The context draws straight into the vector's memory, so the bytes are allocated before it is
    // created and must not be resized while it lives. The green bits matter at 16 bits a pixel: 5
    // gives 5-5-5 and 6 gives 5-6-5.
    Canvas(uint32_t width, uint32_t height, uint32_t bits, uint32_t greenBits = 5)
        : width(width), height(height), bits(bits), bytes(size_t(width) * height * (bits / 8), 0) {
        // Rows follow each other without padding; Pixel32 and Pixel16 compute their offsets from
        // the width on that assumption.
        dc = HostDcCreateOverPixels(
            {bytes.data(), width, height, int32_t(width * (bits / 8)), bits, greenBits});
    }
    ~Canvas() { HostDcDelete(dc); }
    uint32_t Pixel32(int32_t x, int32_t y) const {
        uint32_t value;
        // Copying avoids reading a byte buffer through a pointer of another type.
        std::memcpy(&value, &bytes[(size_t(y) * width + size_t(x)) * 4], 4);
        return value;
    }
    uint16_t Pixel16(int32_t x, int32_t y) const {
        uint16_t value;
        std::memcpy(&value, &bytes[(size_t(y) * width + size_t(x)) * 2], 2);
        return value;
    }
    // The rows and columns holding pixels other than the value (32 bits),
    // as left, top, right, bottom (outside); all 0 when none.
    HostRect Changed(uint32_t background) const {
        // Starts inside out, with left and top at the far edges and right and bottom at 0, so the
        // first differing pixel sets all four sides.
        HostRect r{int32_t(width), int32_t(height), 0, 0};
        for (int32_t y = 0; y < int32_t(height); ++y)
            for (int32_t x = 0; x < int32_t(width); ++x)
                if (Pixel32(x, y) != background) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        // A pixel found at x makes right at least 1, so 0 can only mean that none differed.
        return r.right == 0 ? HostRect{0, 0, 0, 0} : r;
    }
    uint32_t width, height, bits;
    std::vector<uint8_t> bytes;
    HostDc dc = 0;
};

bool Same(const HostRect& a, const HostRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class HostFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostFontReset();
        // Makes sizes independent of the installed font files. A test that needs real glyphs turns
        // it off again.
        HostFontSetFixedMetrics(true);
    }
    void TearDown() override { HostFontReset(); }
    // A width of 0 leaves the cell width to the service, which in fixed metrics takes half the
    // height: 8 for 16, 6 for 12.
    static HostFont Font(int32_t height, int32_t width = 0) {
        HostFontSpec spec;
        spec.height = height;
        spec.width = width;
        return HostFontCreateA(spec, "Arial");
    }
};

TEST_F(HostFontTest, FontsKeepWhatTheyWereMadeFrom) {
    HostFontSpec spec;
    spec.height = -20;
    spec.width = 9;
    spec.weight = HOST_FW_BOLD;
    spec.italic = true;
    spec.charset = 238;
    // The single byte E9 has to come back as the two UTF-8 bytes C3 A9, so the narrow face name is
    // converted and not just stored.
    const HostFont ansi = HostFontCreateA(spec, "Caf\xe9");
    const HostFont wide = HostFontCreateW(HostFontSpec{}, u"Tahoma");
    ASSERT_NE(ansi, 0u);
    ASSERT_NE(wide, 0u);
    HostFontInfo info{};
    ASSERT_TRUE(HostFontGetInfo(ansi, &info));
    EXPECT_EQ(info.face, "Caf\xc3\xa9"); // kept as UTF-8
    EXPECT_FALSE(info.wide);
    EXPECT_EQ(info.spec.height, -20);
    EXPECT_EQ(info.spec.weight, HOST_FW_BOLD);
    EXPECT_TRUE(info.spec.italic);
    EXPECT_EQ(info.spec.charset, 238);
    ASSERT_TRUE(HostFontGetInfo(wide, &info));
    EXPECT_TRUE(info.wide);
    EXPECT_EQ(HostFontLiveCount(), 2u);

    EXPECT_EQ(HostFontCreateA(spec, nullptr), 0u);
    // The one switch refuses brushes as well as fonts. The refused requests must not add to the
    // live count checked at the end.
    HostFontSetRefuse(true);
    EXPECT_EQ(HostFontCreateA(spec, "Arial"), 0u);
    EXPECT_EQ(HostBrushCreateSolid(0xFF), 0u);
    HostFontSetRefuse(false);

    EXPECT_TRUE(HostFontDelete(ansi));
    // A handle is good for one deletion; the second attempt reports failure.
    EXPECT_FALSE(HostFontDelete(ansi));
    // The stock font cannot be deleted and is not part of the live count.
    EXPECT_FALSE(HostFontDelete(HOST_STOCK_FONT));
    EXPECT_EQ(HostFontLiveCount(), 1u);
}

TEST_F(HostFontTest, AContextKeepsItsFontAndBackgroundMode) {
    const HostDc memory = HostDcCreateMemory();
    ASSERT_NE(memory, 0u);
    const HostFont font = Font(20);
    // Selecting returns the font that was there before, and a new context starts with the stock
    // font. Callers rely on this to put the old font back.
    EXPECT_EQ(HostDcSelectFont(memory, font), HOST_STOCK_FONT);
    EXPECT_EQ(HostDcSelectFont(memory, HOST_STOCK_FONT), font);
    EXPECT_EQ(HostDcSelectFont(memory, 0x123456), 0u); // not a font
    EXPECT_EQ(HostDcSelectFont(0x777, font), 0u);      // not a context
    EXPECT_EQ(HostDcSetBackgroundMode(memory, HOST_BK_TRANSPARENT), HOST_BK_OPAQUE);
    // An unknown mode returns 0 and changes nothing: the next call still reports the transparent
    // mode as the previous one.
    EXPECT_EQ(HostDcSetBackgroundMode(memory, 3), 0);
    EXPECT_EQ(HostDcSetBackgroundMode(memory, HOST_BK_OPAQUE), HOST_BK_TRANSPARENT);

    // A memory context measures and draws nothing.
    HostRect rect{0, 0, 100, 100};
    // A length of -1 reads up to the terminating zero. Three cells of the 8 x 16 stock font are 24
    // wide, and the result is the height of the text.
    EXPECT_EQ(HostDrawTextA(memory, "abc", -1, &rect, HOST_DT_CALCRECT), 16);
    EXPECT_EQ(rect.right, 24);
    EXPECT_TRUE(HostDcDeleteMemory(memory));
    EXPECT_FALSE(HostDcDeleteMemory(memory));
    EXPECT_EQ(HostDrawTextA(memory, "abc", -1, &rect, 0), 0); // gone
}

TEST_F(HostFontTest, FixedMetricsMeasureWholeCells) {
    struct Case {
        const char* text;
        int32_t height, width;
        uint32_t format;
        int32_t boxWidth;
        int32_t right, bottom; // measured, from (10, 20)
    };
    // The right side is 10 plus the widest line, the bottom 20 plus the line height for each line.
    // A height of -12 measures like 12, with cells of 6, so "Hello" is 30 wide. With word breaking
    // in 40, the ten-letter word still measures 80 and, with "a" before it and "b" after it, makes
    // three lines.
    const Case cases[] = {
        {"Hello", 16, 0, HOST_DT_SINGLELINE, 100, 10 + 40, 20 + 16},
        {"Hello", 16, 10, HOST_DT_SINGLELINE, 100, 10 + 50, 20 + 16},
        {"Hello", -12, 0, HOST_DT_SINGLELINE, 100, 10 + 30, 20 + 12},
        {"ab\ncd", 16, 0, HOST_DT_SINGLELINE, 100, 10 + 32, 20 + 16}, // the break takes no room
        {"ab\r\ncdef", 16, 0, 0, 100, 10 + 32, 20 + 32},
        // Eight pixels a cell in 60: "aaa bbb" (56) then "ccc".
        {"aaa bbb ccc", 16, 0, HOST_DT_WORDBREAK, 60, 10 + 56, 20 + 32},
        {"aaa bbb ccc", 16, 0, 0, 60, 10 + 88, 20 + 16}, // no breaking
        // A word wider than the box keeps a line of its own.
        {"a abcdefghij b", 16, 0, HOST_DT_WORDBREAK, 40, 10 + 80, 20 + 48},
        {"", 16, 0, HOST_DT_SINGLELINE, 100, 10, 20},
    };
    const HostDc dc = HostDcCreateMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const HostFont font = Font(c.height, c.width);
        HostDcSelectFont(dc, font);
        // The box is far taller than the text, so a bottom that was not recomputed would show up
        // as 500.
        HostRect rect{10, 20, 10 + c.boxWidth, 500};
        const int32_t height = HostDrawTextA(dc, c.text, -1, &rect, c.format | HOST_DT_CALCRECT);
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.top, 20);
        EXPECT_EQ(rect.right, c.right);
        EXPECT_EQ(rect.bottom, c.bottom);
        EXPECT_EQ(height, c.bottom - 20);
        // The stock font goes back first, so the context does not hold on to a deleted font.
        HostDcSelectFont(dc, HOST_STOCK_FONT);
        HostFontDelete(font);
    }
    HostDcDeleteMemory(dc);
}

TEST_F(HostFontTest, TextIsPlacedByItsFormatAndClipped) {
    struct Case {
        uint32_t format;
        HostRect drawn; // cells of "Hi" in a 16 x 8 font, box (10, 10, 70, 50)
    };
    // The text is 16 x 16 in a box of 60 x 40. Centred it starts at 10 + (60 - 16) / 2 = 32, at
    // the right at 70 - 16 = 54, vertically centred at 10 + (40 - 16) / 2 = 22 and at the bottom
    // at 50 - 16 = 34.
    const Case cases[] = {
        {HOST_DT_SINGLELINE, {10, 10, 26, 26}},
        {HOST_DT_SINGLELINE | HOST_DT_CENTER, {32, 10, 48, 26}},
        {HOST_DT_SINGLELINE | HOST_DT_RIGHT, {54, 10, 70, 26}},
        {HOST_DT_SINGLELINE | HOST_DT_VCENTER, {10, 22, 26, 38}},
        {HOST_DT_SINGLELINE | HOST_DT_BOTTOM | HOST_DT_RIGHT, {54, 34, 70, 50}},
        {HOST_DT_BOTTOM, {10, 10, 26, 26}}, // several lines start at the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Canvas canvas(80, 60, 32);
        // Colours given to a context have red in the low byte, while a 32-bit pixel has blue
        // there, so 0x0000FF is read back as 0x00FF0000.
        HostDcSetTextColor(canvas.dc, 0x0000FF); // red
        // An opaque background could change pixels too; transparent leaves the text as the only
        // thing that Changed finds.
        HostDcSetBackgroundMode(canvas.dc, HOST_BK_TRANSPARENT);
        HostRect rect{10, 10, 70, 50};
        HostDrawTextA(canvas.dc, "Hi", 2, &rect, c.format);
        const HostRect changed = canvas.Changed(0);
        EXPECT_TRUE(Same(changed, c.drawn))
            << changed.left << "," << changed.top << "," << changed.right << "," << changed.bottom;
        EXPECT_EQ(canvas.Pixel32(c.drawn.left, c.drawn.top), 0x00FF0000u); // bytes B, G, R, X
    }

    // Clipped to the box unless asked not to, and always to the pixels.
    Canvas canvas(40, 20, 32);
    HostDcSetBackgroundMode(canvas.dc, HOST_BK_TRANSPARENT);
    HostDcSetTextColor(canvas.dc, 0xFFFFFF);
    // Eight cells are 64 wide: the box cuts them at 12, in the middle of the second cell, and
    // without the box the canvas cuts them at 40.
    HostRect box{0, 0, 12, 20};
    HostDrawTextA(canvas.dc, "abcdefgh", -1, &box, HOST_DT_SINGLELINE);
    EXPECT_TRUE(Same(canvas.Changed(0), {0, 0, 12, 16}));
    HostDrawTextA(canvas.dc, "abcdefgh", -1, &box, HOST_DT_SINGLELINE | HOST_DT_NOCLIP);
    EXPECT_TRUE(Same(canvas.Changed(0), {0, 0, 40, 16}));
}

TEST_F(HostFontTest, AnOpaqueBackgroundFillsTheLinesCells) {
    HostFontSetFixedMetrics(false);
    ASSERT_FALSE(HostFontUsesFixedMetrics()) << "the font files are missing (scripts/setup-deps)";
    const HostFont font = Font(20);
    for (int32_t mode : {HOST_BK_OPAQUE, HOST_BK_TRANSPARENT}) {
        SCOPED_TRACE(mode);
        Canvas canvas(64, 32, 32);
        HostDcSelectFont(canvas.dc, font);
        HostDcSetBackgroundColor(canvas.dc, 0x00FF00);
        HostDcSetBackgroundMode(canvas.dc, mode);
        HostRect measured{4, 2, 64, 32};
        // Measured first, because the width of a blank depends on the font file; the fill below is
        // then compared with that width.
        ASSERT_EQ(
            HostDrawTextA(canvas.dc, "  ", -1, &measured, HOST_DT_SINGLELINE | HOST_DT_CALCRECT),
            20);
        ASSERT_GT(measured.right, 4);
        HostRect rect{4, 2, 64, 32};
        HostDrawTextA(canvas.dc, "  ", -1, &rect, HOST_DT_SINGLELINE);
        // Blanks draw nothing of their own: only the background shows.
        const HostRect changed = canvas.Changed(0);
        if (mode == HOST_BK_OPAQUE) {
            // The fill covers the measured text, not the whole box: it ends at the measured right
            // side and at 2 + 20 = 22.
            EXPECT_TRUE(Same(changed, {4, 2, measured.right, 22}));
            EXPECT_EQ(canvas.Pixel32(4, 2), 0x0000FF00u);
        } else {
            EXPECT_TRUE(Same(changed, {0, 0, 0, 0}));
        }
        HostDcSelectFont(canvas.dc, HOST_STOCK_FONT);
        // The newest entry is the drawing call, since its format lacks HOST_DT_CALCRECT. It holds
        // the font in use at that time, although the stock font has been selected since.
        const HostTextCall& call = HostTextLog().back();
        EXPECT_EQ(call.text, "  ");
        EXPECT_FALSE(call.wide);
        EXPECT_EQ(call.format, HOST_DT_SINGLELINE);
        EXPECT_EQ(call.backgroundMode, mode);
        EXPECT_EQ(call.backgroundColor, 0x00FF00u);
        EXPECT_EQ(call.textColor, 0u);
        EXPECT_EQ(call.font, font);
        EXPECT_TRUE(Same(call.rect, {4, 2, 64, 32}));
    }
}

TEST_F(HostFontTest, WideTextAndItsSurrogatesAreOneCellACharacter) {
    const HostDc dc = HostDcCreateMemory();
    HostRect rect{0, 0, 100, 100};
    // The middle two units are a surrogate pair for one character, so the four units make three
    // cells of 8, 24 in all.
    const char16_t text[] = {u'a', 0xD83D, 0xDE00, u'b', 0};
    EXPECT_EQ(HostDrawTextW(dc, text, -1, &rect, HOST_DT_CALCRECT | HOST_DT_SINGLELINE), 16);
    EXPECT_EQ(rect.right, 24);
    EXPECT_TRUE(HostTextLog().back().wide);
    // The literal is split because a hex escape takes in every hex digit after it: "\x80b" would
    // swallow the letter b.
    EXPECT_EQ(HostTextLog().back().text, "a\xf0\x9f\x98\x80"
                                         "b");
    HostDcDeleteMemory(dc);
}

TEST_F(HostFontTest, BrushesFillInsideTheContext) {
    Canvas canvas(8, 8, 16);                                     // 5-5-5
    std::memset(canvas.bytes.data(), 0x80, canvas.bytes.size()); // top bits set
    const HostBrush brush = HostBrushCreateSolid(0xFF0000);      // blue
    ASSERT_NE(brush, 0u);
    // The rectangle reaches past three sides of the 8 x 8 canvas and must be cut to rows 6 and 7,
    // or it would write outside the buffer.
    EXPECT_TRUE(HostDcFillRect(canvas.dc, {-4, 6, 20, 20}, brush));
    // A pixel was 0x8080 before. The fill replaces the low 15 bits with blue, 0x1F, and leaves bit
    // 15 alone, which gives 0x801F.
    EXPECT_EQ(canvas.Pixel16(0, 7), 0x801Fu); // blue, the top bit kept
    EXPECT_EQ(canvas.Pixel16(0, 5), 0x8080u);
    EXPECT_FALSE(HostDcFillRect(canvas.dc, {0, 0, 1, 1}, 0x1));
    EXPECT_TRUE(HostBrushDelete(brush));
    // A deleted brush is refused just like a number that was never a brush.
    EXPECT_FALSE(HostDcFillRect(canvas.dc, {0, 0, 1, 1}, brush));
}

TEST_F(HostFontTest, AntialiasedTextLeavesPartialCoverage) {
    HostFontSetFixedMetrics(false);
    ASSERT_FALSE(HostFontUsesFixedMetrics()) << "the font files are missing (scripts/setup-deps)";
    struct Case {
        uint32_t bits, greenBits;
        uint8_t quality;
    };
    // The default quality is expected to smooth edges like the antialiased one; the third case is
    // the contrast, with full or empty pixels only.
    for (const Case& c : {Case{16, 6, HOST_QUALITY_ANTIALIASED}, Case{32, 0, HOST_QUALITY_DEFAULT},
                          Case{32, 0, HOST_QUALITY_NONANTIALIASED}}) {
        SCOPED_TRACE(c.quality);
        Canvas canvas(64, 40, c.bits, c.greenBits);
        HostDcSetTextColor(canvas.dc, 0xFFFFFF);
        HostDcSetBackgroundMode(canvas.dc, HOST_BK_TRANSPARENT);
        HostFontSpec spec;
        spec.height = 24;
        spec.italic = true;
        spec.quality = c.quality;
        const HostFont font = HostFontCreateA(spec, "Any face");
        HostDcSelectFont(canvas.dc, font);
        HostRect rect{4, 4, 60, 36};
        HostDrawTextA(canvas.dc, "Og", -1, &rect, HOST_DT_SINGLELINE);
        int full = 0, partial = 0, outside = 0;
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                // Grey level of the pixel's green channel, 0 to 255.
                const uint32_t level = c.bits == 32 ? (canvas.Pixel32(x, y) >> 8) & 0xFF
                                                    : ((canvas.Pixel16(x, y) >> 5) & 63) * 255 / 63;
                if (level == 0)
                    continue;
                // Even with slanted glyphs, nothing may be drawn outside the box.
                if (x < 4 || x >= 60 || y < 4 || y >= 36)
                    ++outside;
                // The text is white, so 255 is full coverage and a lower level is a blended edge.
                // Green of 5-6-5 is scaled first: 63 becomes 255 and 32 becomes 129.
                ++(level == 255 ? full : partial);
            }
        }
        EXPECT_GT(full, 0);
        if (c.quality == HOST_QUALITY_NONANTIALIASED) {
            EXPECT_EQ(partial, 0);
        } else {
            EXPECT_GT(partial, 0);
        }
        EXPECT_EQ(outside, 0);
        HostDcSelectFont(canvas.dc, HOST_STOCK_FONT);
    }
}

std::vector<std::string> g_traces;
// The sink receives nothing but the text, so the lines are gathered in a variable outside the
// test, copied as strings.
void Collect(const char* text) {
    g_traces.push_back(text);
}

TEST_F(HostFontTest, WithoutTheFontFileTextIsInFixedMetricsAndSaidOnce) {
    HostFontSetFixedMetrics(false);
    // Setting the folder does not fail by itself; the missing file shows when text is first
    // measured.
    HostFontSetFolder("/nonexistent/fonts");
    g_traces.clear();
    HostFontSetTraceSink(Collect);
    const HostDc dc = HostDcCreateMemory();
    // Two rounds, because the second must fall back again without adding another trace.
    for (int i = 0; i < 2; ++i) {
        HostRect rect{0, 0, 100, 100};
        HostDrawTextA(dc, "abc", -1, &rect, HOST_DT_CALCRECT | HOST_DT_SINGLELINE);
        EXPECT_EQ(rect.right, 24); // 8 x 16 cells of the stock font
        EXPECT_EQ(rect.bottom, 16);
    }
    // The test turned fixed metrics off, so the true here comes from the fallback.
    EXPECT_TRUE(HostFontUsesFixedMetrics());
    ASSERT_EQ(g_traces.size(), 1u);
    // The trace has to name the full path, so that a reader can tell which file was looked for.
    EXPECT_NE(g_traces[0].find("/nonexistent/fonts/DejaVuSans.ttf"), std::string::npos);
    HostDcDeleteMemory(dc);
}

} // namespace
