/*
 * Checks the 2D drawing layer by rendering into small surfaces and comparing pixels with
 * hand-worked coordinates or with the bits of the built-in font. The fixture starts a device, and
 * Dest then builds a surface of known fill and makes it the drawing target. After a draw call,
 * Changed lists the pixels that differ from the fill and PaddingIntact looks for writes past the
 * row ends. Colours are packed through the layout in PR_State.draw, which GetRGB16 derives from a
 * surface, so tests that depend on packed values call it first.
 */
#include "pr_test_fixture.h"

#include "engine/render/pr_draw2d.h"
#include "engine/render/pr_texture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

void IgnoreErrors(int32_t) {}

class PrDraw2D : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        StartDevice(IgnoreErrors);
    }
    // A surface filled with fill, made the destination.
    HostSurface* Dest(int32_t w, int32_t h, uint32_t format, uint32_t fill) {
        // One surface is alive at a time: a second Dest call frees the first, so a pointer
        // returned earlier must not be used afterwards.
        if (surface_ != nullptr)
            PR_FreeSurface(surface_);
        surface_ = PR_AllocateSurface(w, h, format);
        EXPECT_NE(surface_, nullptr);
        width_ = w;
        height_ = h;
        bytes_ = int32_t(HostFormatBytes(format));
        int32_t pitch = 0;
        uint8_t* bits = PR_LockSurface(surface_, &pitch);
        for (int32_t y = 0; y < h; ++y) {
            // Copies the low bytes_ bytes of fill, which on a little-endian host are the pixel
            // value itself, for 2-byte and 4-byte formats alike.
            for (int32_t x = 0; x < w; ++x)
                std::memcpy(bits + y * pitch + x * bytes_, &fill, size_t(bytes_));
            // The bytes between the last pixel and the pitch get a marker that PaddingIntact later
            // looks for.
            std::memset(bits + y * pitch + w * bytes_, 0xEE, size_t(pitch - w * bytes_));
        }
        PR_UnlockSurface(surface_);
        PR_SetDest(surface_);
        return surface_;
    }
    // Tests that never call Dest arrive here with a null surface_, so this relies on
    // PR_FreeSurface accepting null. The surface goes before the base class tears down what its
    // SetUp built.
    void TearDown() override {
        PR_FreeSurface(surface_);
        RenderLayerTest::TearDown();
    }
    uint32_t Pixel(int32_t x, int32_t y) const {
        int32_t pitch = 0;
        uint8_t* bits = PR_LockSurface(surface_, &pitch);
        // Starts at zero because a 16-bit pixel fills only two of the four bytes; the rest must be
        // clear for comparisons with values such as 0xFFFF.
        uint32_t value = 0;
        std::memcpy(&value, bits + y * pitch + x * bytes_, size_t(bytes_));
        PR_UnlockSurface(surface_);
        return value;
    }
    // Row padding untouched.
    bool PaddingIntact() const {
        int32_t pitch = 0;
        uint8_t* bits = PR_LockSurface(surface_, &pitch);
        bool intact = true;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t i = width_ * bytes_; i < pitch; ++i)
                intact = intact && bits[y * pitch + i] == 0xEE;
        PR_UnlockSurface(surface_);
        return intact;
    }
    // The coordinates of pixels that differ from fill.
    std::vector<std::pair<int32_t, int32_t>> Changed(uint32_t fill) const {
        // Scans row by row, so the result is ordered by y, then x. Expected lists must use that
        // order; Sorted produces it.
        std::vector<std::pair<int32_t, int32_t>> changed;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                if (Pixel(x, y) != fill)
                    changed.push_back({x, y});
        return changed;
    }
    HostSurface* surface_ = nullptr;
    int32_t width_ = 0, height_ = 0, bytes_ = 0;
};

using Points = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(PrDraw2D, PixelLayoutsAndPacking) {
    const struct {
        uint32_t format;
        // For a channel of n bits, left is its shift within the pixel, right is 8 - n and max is
        // 2^n - 1. Red in R5G6B5 has 5 bits: 255 >> 3 = 31, and 31 << 11 = 0xF800. White in
        // A1R5G5B5 is 0x7FFF, with the alpha bit left clear.
        int32_t left[3], right[3], max[3];
        uint32_t white;
    } cases[] = {
        {HOST_FMT_R5G6B5, {11, 5, 0}, {3, 2, 3}, {31, 63, 31}, 0xFFFF},
        {HOST_FMT_X1R5G5B5, {10, 5, 0}, {3, 3, 3}, {31, 31, 31}, 0x7FFF},
        {HOST_FMT_A1R5G5B5, {10, 5, 0}, {3, 3, 3}, {31, 31, 31}, 0x7FFF},
        {HOST_FMT_X8R8G8B8, {16, 8, 0}, {0, 0, 0}, {255, 255, 255}, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        HostSurface* surface = PR_AllocateSurface(4, 4, c.format);
        EXPECT_EQ(GetRGB16(surface), 1);
        const PR_PixelLayout& p = PR_State.draw.layout;
        EXPECT_EQ((std::vector<int32_t>{p.leftRed, p.leftGreen, p.leftBlue}),
                  (std::vector<int32_t>{c.left[0], c.left[1], c.left[2]}));
        EXPECT_EQ((std::vector<int32_t>{p.rightRed, p.rightGreen, p.rightBlue}),
                  (std::vector<int32_t>{c.right[0], c.right[1], c.right[2]}));
        EXPECT_EQ((std::vector<int32_t>{p.maxRed, p.maxGreen, p.maxBlue}),
                  (std::vector<int32_t>{c.max[0], c.max[1], c.max[2]}));
        EXPECT_EQ(PR_PackColor(PR_MakeRGBA(255, 255, 255)), c.white) << c.format;
        PR_FreeSurface(surface);
    }
    EXPECT_EQ(PR_MakeRGBA(1, 2, 3), 0x010203FFu);
    HostSurface* surface = PR_AllocateSurface(1, 1, HOST_FMT_R5G6B5);
    // The loop ended on the 32-bit layout, so 565 has to be selected again. The surface is freed
    // before packing because the layout lives in PR_State, not in the surface.
    GetRGB16(surface);
    PR_FreeSurface(surface);
    EXPECT_EQ(PR_PackColor(PR_MakeRGBA(255, 0, 0)), 0xF800u);
    EXPECT_EQ(PR_PackColor(PR_MakeRGBA(0, 255, 0)), 0x07E0u);
}

TEST_F(PrDraw2D, LinesPlotTheirPointsInsideTheClip) {
    GetRGB16(PR_State.current.backBuffer); // 32-bit layout; the destination is 16-bit
    Dest(8, 4, HOST_FMT_R5G6B5, 0);
    // The minor coordinate moves only once a whole step has built up from the start point: y
    // advances by 1/3 per pixel, giving 0, 0.33, 0.67, 1, truncated to 0, 0, 0, 1.
    PRGFX_Line(0, 0, 3, 1, PR_MakeRGBA(255, 255, 255));
    EXPECT_EQ(Changed(0), (Points{{0, 0}, {1, 0}, {2, 0}, {3, 1}}));
    EXPECT_EQ(Pixel(0, 0), 0xFFFFu); // 16-bit writes into a 16-bit surface
    EXPECT_TRUE(PaddingIntact());

    Dest(8, 4, HOST_FMT_R5G6B5, 0);
    PRGFX_Line(5, 2, 5, 2, PR_MakeRGBA(0, 0, 255));
    EXPECT_EQ(Changed(0), (Points{{5, 2}}));

    // Steep and backwards.
    Dest(8, 4, HOST_FMT_R5G6B5, 0);
    // Here y is the major axis and the offset counts from (1, 3), so x stays 1 for rows 3, 2 and 1
    // and reaches 0 only at the end. Blue leaves nonzero low 16 bits in either layout, so the
    // pixels show up against a zero fill.
    PRGFX_Line(1, 3, 0, 0, PR_MakeRGBA(0, 0, 255));
    EXPECT_EQ(Changed(0), (Points{{0, 0}, {1, 1}, {1, 2}, {1, 3}}));

    Dest(8, 4, HOST_FMT_R5G6B5, 0);
    // The arguments are left, top, right, bottom with both ends inclusive, which is why x = 4 is
    // still drawn.
    PR_SetClipRect(2, 0, 4, 3);
    PRGFX_Line(0, 1, 7, 1, PR_MakeRGBA(0, 0, 255));
    EXPECT_EQ(Changed(0), (Points{{2, 1}, {3, 1}, {4, 1}}));

    // A clip larger than the surface draws only on the surface.
    Dest(8, 4, HOST_FMT_X8R8G8B8, 0);
    PR_SetClipRect(-100, -100, 1000, 1000);
    PRGFX_Line(-20, 2, 30, 2, PR_MakeRGBA(255, 0, 0));
    PRGFX_Line(3, -50, 3, 50, PR_MakeRGBA(255, 0, 0));
    // The row covers 8 pixels and the column 4, but they share (3, 2): 8 + 4 - 1 = 11.
    EXPECT_EQ(Changed(0).size(), 8u + 3u);
    EXPECT_TRUE(PaddingIntact());
}

// The pixels a glyph of the built-in font sets at (x, y).
Points GlyphPoints(char code, int32_t x, int32_t y) {
    Points points;
    // Skips the 17-byte header, the 12-byte records of lower codes and 4 bytes at the start of
    // this record; the 8 row bytes follow. 'A' (65) gives 17 + 780 + 4 = 801. The code must lie in
    // 0 to 127.
    const uint8_t* glyph = PR_BuiltInFont.data() + 17 + 12 * code + 4;
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t column = 0; column < 8; ++column)
            if (glyph[row] & (0x80 >> column))
                points.push_back({x + column, y + row});
    return points;
}

Points Sorted(Points points) {
    std::sort(points.begin(), points.end(), [](auto a, auto b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return points;
}

TEST_F(PrDraw2D, TextSetsExactlyTheGlyphBits) {
    GetRGB16(PR_State.current.backBuffer);
    Dest(40, 32, HOST_FMT_X8R8G8B8, 0x00123456);
    PRGFX_SetColor(PR_MakeRGBA(255, 255, 255));
    PRGFX_SetTextMode(0);
    PRGFX_OutTextXY(10, 20, "AB");
    Points expected = GlyphPoints('A', 10, 20);
    Points b = GlyphPoints('B', 18, 20);
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(Changed(0x00123456), Sorted(expected));
    // A fixed pixel inside 'A', checked without going through GlyphPoints, so the test does not
    // rest on the font table alone.
    EXPECT_EQ(Pixel(10 + 1, 20 + 1), 0xFFFFFFu);
    // Two glyphs of 8 pixels each: 10 + 16 = 26.
    EXPECT_EQ(PR_State.draw.cursorX, 26);
    EXPECT_TRUE(PaddingIntact());
}

TEST_F(PrDraw2D, TextModesAndClipping) {
    GetRGB16(PR_State.current.backBuffer);
    const uint32_t fill = 0x00123456, fore = 0xFFFFFF, back = 0x0000FF;
    PRGFX_SetColor(PR_MakeRGBA(255, 255, 255));
    PRGFX_SetBackColor(PR_MakeRGBA(0, 0, 255));
    Points set = GlyphPoints('H', 0, 0);
    auto isSet = [&](int32_t x, int32_t y) {
        return std::find(set.begin(), set.end(), std::make_pair(x, y)) != set.end();
    };
    for (int32_t mode : {1, 2}) {
        Dest(8, 8, HOST_FMT_X8R8G8B8, fill);
        PRGFX_SetTextMode(mode);
        PRGFX_OutTextXY(0, 0, "H");
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // Mode 1 paints only the background and leaves the glyph bits as holes showing the
                // fill; mode 2 paints both. Mode 0, used elsewhere, paints only the glyph bits.
                uint32_t want = isSet(x, y) ? (mode == 1 ? fill : fore) : back;
                EXPECT_EQ(Pixel(x, y), want) << mode << " " << x << "," << y;
            }
    }

    // Glyphs cut by the clip (and the surface) on every side.
    PRGFX_SetTextMode(0);
    Dest(8, 8, HOST_FMT_X8R8G8B8, fill);
    PR_SetClipRect(-50, 2, 200, 5);
    // PRGFX_DrawChar draws only while the destination is locked, so direct calls are bracketed
    // here; PRGFX_OutTextXY is called without a lock.
    EXPECT_EQ(PR_LockDest() != nullptr, true);
    EXPECT_EQ(PRGFX_DrawChar('H', -3, 0, nullptr), 8);
    EXPECT_EQ(PRGFX_DrawChar('H', 6, 4, nullptr), 8);
    EXPECT_EQ(PRGFX_DrawChar('H', 100, 100, nullptr), 8); // hidden, still advances
    EXPECT_EQ(PRGFX_DrawChar(128, 0, 0, nullptr), 0);
    EXPECT_EQ(PRGFX_DrawChar(-1, 0, 0, nullptr), 0);
    PR_UnlockDest();
    Points expected;
    for (auto [x, y] : GlyphPoints('H', -3, 0))
        if (x >= 0 && y >= 2 && y <= 5)
            expected.push_back({x, y});
    for (auto [x, y] : GlyphPoints('H', 6, 4))
        if (x < 8 && y <= 5)
            expected.push_back({x, y});
    EXPECT_EQ(Changed(fill), Sorted(expected));

    // Bytes of 128 and above draw nothing and do not advance.
    Dest(16, 8, HOST_FMT_X8R8G8B8, fill);
    // The hex escape ends at 'I' because that is not a hex digit; a letter from A to F would be
    // absorbed into it. The full glyph is expected, so the narrow clip set above must not outlast
    // Dest.
    PRGFX_OutTextXY(0, 0, "\xC0I");
    EXPECT_EQ(Changed(fill), Sorted(GlyphPoints('I', 0, 0)));
    // Not locked: nothing drawn.
    EXPECT_EQ(PRGFX_DrawChar('I', 8, 0, nullptr), 8);
    // The surface is 16 wide, so a glyph wrongly drawn at x = 8 would be visible here.
    EXPECT_EQ(Changed(fill), Sorted(GlyphPoints('I', 0, 0)));
}

TEST_F(PrDraw2D, BuiltInFontBlock) {
    const uint8_t* font = PR_BuiltInFont.data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(font), 15), "ZEB Font File  ");
    // Little-endian position of the offset table, right behind the glyph records: 17 + 12 * 128 =
    // 1553.
    EXPECT_EQ(font[15] | (font[16] << 8), 1553);
    for (int32_t code = 0; code < 128; ++code) {
        int32_t offset = font[1553 + 2 * code] | (font[1554 + 2 * code] << 8);
        // Asserts rather than expects, because the reads below index the font with this offset.
        ASSERT_EQ(offset, 17 + 12 * code);
        EXPECT_EQ(font[offset], 8);
        EXPECT_EQ(font[offset + 2], 8);
        bool blank = true;
        for (int32_t row = 0; row < 8; ++row)
            blank = blank && font[offset + 4 + row] == 0;
        EXPECT_EQ(blank, code <= 32 || code == 127) << code;
    }
}

TEST_F(PrDraw2D, ClosestColorPrefersTheLowerIndex) {
    uint8_t palette[768] = {};
    for (int32_t i = 0; i < 256; ++i)
        palette[3 * i] = uint8_t(i);
    palette[3 * 40] = 41; // 40 and 41 identical
    EXPECT_EQ(PR_ClosestColor(41, 0, 0, palette), 40);
    EXPECT_EQ(PR_ClosestColor(200, 0, 0, palette), 200);
    // Every entry has zero green and blue, so only red separates them, and index 0 matches it
    // exactly.
    EXPECT_EQ(PR_ClosestColor(0, 255, 255, palette), 0);
    EXPECT_EQ(PR_ClosestColor(1, 2, 3, nullptr), 0);
}

} // namespace
