// Copies under the blit flags: clipping, mirrors, masks, the per-pixel
// combine, scaled and tiled stretches, copies into bitmaps and from camera
// targets. The copy rules run on plain surfaces in memory; handles and
// locks on the headless device.
#include "engine/graphics/r0_texture_blit.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_render_target.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/platform/r0_memory.h"
#include "tests/engine/graphics/r0_texture_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A surface in memory with a padded pitch; pixels start as `fill`.
struct MemorySurface {
    // The vector is sized from the format table before the view exists, because members initialise
    // in declaration order. With 4 pixels of 4 bytes and padding 3 a row takes 19 bytes, so code
    // that steps rows by width instead of pitch lands on wrong pixels.
    MemorySurface(uint32_t format, uint32_t width, uint32_t height, uint8_t fill = 0,
                  uint32_t padding = 3)
        : bytes(size_t(width * R0PixelFormatGet(format)->bytesPerPixel + padding) * height, fill) {
        view.width = width;
        view.height = height;
        view.bytesPerPixel = R0PixelFormatGet(format)->bytesPerPixel;
        view.pitch = width * view.bytesPerPixel + padding;
        // The view points into the vector's own heap block. Returning the struct by value moves
        // the vector and keeps this pointer good; a copy would leave its view aimed at the first
        // object's bytes.
        view.pixels = bytes.data();
        view.format = view.format2 = format;
    }
    uint8_t* At(uint32_t x, uint32_t y) {
        // Rows advance by pitch and columns by pixel size, with no bounds check: x and y must lie
        // inside the surface.
        return bytes.data() + size_t(y) * view.pitch + x * view.bytesPerPixel;
    }
    void Put(uint32_t x, uint32_t y, int32_t r, int32_t g, int32_t b, int32_t a) {
        R0PixelWrite(view.format, At(x, y), r, g, b, a);
    }
    int32_t Red(uint32_t x, uint32_t y) {
        int32_t r;
        // Channels the caller does not want are passed as null.
        R0PixelRead(view.format, At(x, y), &r, nullptr, nullptr, nullptr);
        return r;
    }
    // The red values row by row.
    std::vector<int32_t> Reds() {
        // Padding bytes never enter the list, so expected values can be written as plain width x
        // height tables.
        std::vector<int32_t> out;
        for (uint32_t y = 0; y < view.height; ++y)
            for (uint32_t x = 0; x < view.width; ++x)
                out.push_back(Red(x, y));
        return out;
    }
    std::vector<uint8_t> bytes;
    R0LockedSurface view{};
};

// A 4 x 4 source whose red is 10 x (y + 1) + x.
MemorySurface NumberedSource(uint32_t format = 8) {
    MemorySurface s(format, 4, 4);
    // Source (1, 2) holds 31 and (3, 3) holds 43. The red names its own origin, and no value
    // collides with the 0 or 1 that marks an untouched destination.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            s.Put(x, y, int32_t(10 * (y + 1) + x), 0, 0, 255);
    return s;
}

// The blit flags are global state that outlives a single test. They are saved before and put back
// after, so a test may set any flags without changing what later tests see.
class BlitFlags : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = R0TextureGetBlitFlags(); }
    void TearDown() override { R0TextureSetBlitFlags(saved_); }
    uint32_t saved_ = 0;
};

using R0SurfaceBlitTest = BlitFlags;

struct ClipCase {
    const char* name;
    // A width and height of 0 ask for the whole source. Starts may be negative or past the edge.
    int32_t srcX, srcY, width, height, dstX, dstY;
    std::vector<int32_t> reds; // the destination afterwards (1 = untouched)
};

TEST_F(R0SurfaceBlitTest, ClipsAgainstBothSurfaces) {
    // When one side is clipped, the other side's start moves by the same amount. Destination start
    // (-1, -2) shifts the source start to (1, 2), so the first visible red is 10 x 3 + 1 = 31. A 3
    // x 3 copy to (2, 3) keeps two columns and one row: 10 and 11.
    const ClipCase cases[] = {
        {"sizes 0 copy the whole source",
         0,
         0,
         0,
         0,
         0,
         0,
         {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 40, 41, 42, 43}},
        {"a start at the source's width copies nothing",
         4,
         0,
         0,
         0,
         0,
         0,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"a negative destination start moves the source start",
         0,
         0,
         0,
         0,
         -1,
         -2,
         {31, 32, 33, 1, 41, 42, 43, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"a negative source start moves the destination start",
         -1,
         0,
         2,
         1,
         0,
         0,
         {1, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"the right and bottom edges cut",
         0,
         0,
         3,
         3,
         2,
         3,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 10, 11}},
        {"a rectangle ending at 0 does nothing",
         0,
         0,
         2,
         2,
         -2,
         0,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    // The two values differ in the alpha mode, copy against keep. The table compares red alone, so
    // one list of expected values serves both.
    for (uint32_t flags : {0x10200u, 0x10000u}) { // the fast path and the general one
        R0TextureSetBlitFlags(flags);
        for (const ClipCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " flags " << std::hex << flags);
            MemorySurface src = NumberedSource();
            MemorySurface dst(8, 4, 4);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    dst.Put(x, y, 1, 0, 0, 0);
            // The result is 0 even for the cases where clipping leaves nothing to copy; an empty
            // copy is not an error.
            EXPECT_EQ(R0SurfaceBlit(src.view, c.srcX, c.srcY, c.width, c.height, dst.view, c.dstX,
                                    c.dstY, nullptr, 0, 0),
                      0);
            EXPECT_EQ(dst.Reds(), c.reds);
        }
    }
}

TEST_F(R0SurfaceBlitTest, BothMirrorBitsTurnAPictureUpsideDown) {
    // Bits 0x10 and 0x20 are the mirrors. Both together give a half turn: 1 2 over 3 4 becomes 4 3
    // over 2 1.
    R0TextureSetBlitFlags(0x10230);
    MemorySurface src(8, 2, 2), dst(8, 2, 2);
    src.Put(0, 0, 1, 0, 0, 255);
    src.Put(1, 0, 2, 0, 0, 255);
    src.Put(0, 1, 3, 0, 0, 255);
    src.Put(1, 1, 4, 0, 0, 255);
    ASSERT_EQ(R0SurfaceBlit(src.view, 0, 0, 2, 2, dst.view, 0, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(dst.Reds(), (std::vector<int32_t>{4, 3, 2, 1}));
    // One bit mirrors one axis.
    R0TextureSetBlitFlags(0x10210);
    ASSERT_EQ(R0SurfaceBlit(src.view, 0, 0, 2, 2, dst.view, 0, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(dst.Reds(), (std::vector<int32_t>{3, 4, 1, 2}));
}

TEST_F(R0SurfaceBlitTest, MasksAreNeverReadOutside) {
    // A 2 x 2 mask at (-1, -1) covers only destination pixel (0, 0); a 1 x 1
    // mask at (3, 3) only (3, 3). Everything else lies outside: skipped.
    R0Bitmap* small = R0BitmapCreate(2, 2, 8);
    R0Bitmap* tiny = R0BitmapCreate(1, 1, 8);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(tiny, nullptr);
    std::memset(small->pixels, 0, size_t(small->rowBytes) * small->height);
    // This is mask pixel (1, 1), one row down and one across. With the mask placed at (-1, -1) it
    // falls on destination (0, 0); the other three mask pixels fall off the surface.
    small->pixels[small->rowBytes + 1] = 1;
    tiny->pixels[0] = 9;
    for (uint32_t flags : {0x10200u, 0x10000u}) {
        R0TextureSetBlitFlags(flags);
        MemorySurface src = NumberedSource();
        MemorySurface dst(8, 4, 4);
        // The mask position is in destination coordinates. Both copies go to the same zero-filled
        // destination, so the final picture shows the corner pixel from each: 10 from source (0,
        // 0) and 43 from source (3, 3).
        ASSERT_EQ(R0SurfaceBlit(src.view, 0, 0, 0, 0, dst.view, 0, 0, small, -1, -1), 0);
        ASSERT_EQ(R0SurfaceBlit(src.view, 0, 0, 0, 0, dst.view, 0, 0, tiny, 3, 3), 0);
        EXPECT_EQ(dst.Reds(),
                  (std::vector<int32_t>{10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 43}))
            << std::hex << flags;
    }
    // With the low nibble 1 an 8-bit mask's value is the source alpha.
    R0TextureSetBlitFlags(0x10201);
    MemorySurface src = NumberedSource();
    MemorySurface dst(10, 4, 4); // another format: not the byte copy
    // The source alpha here is 255, so finding 9 in the stored alpha byte shows that the value
    // came from the mask.
    ASSERT_EQ(R0SurfaceBlit(src.view, 3, 3, 1, 1, dst.view, 3, 3, tiny, 3, 3), 0);
    EXPECT_EQ(dst.At(3, 3)[3], 9);
    R0BitmapFree(small);
    R0BitmapFree(tiny);
}

// ---- The per-pixel combine ----

struct BlendCase {
    const char* name;
    // Two separate fields matter here: bits 16 to 19 choose how colour is combined and bits 8 to
    // 11 how alpha is. A case that sets one leaves the other at 0, which keeps the stored value.
    uint32_t flags;
    int32_t src[4];  // red, green, blue, alpha (-1: none)
    int32_t dst[4];  // as stored, format 8
    int32_t want[4]; // format 8 afterwards
};

TEST_F(R0SurfaceBlitTest, BlendModesCombineColourAndAlpha) {
    // Products are divided by 255 and cut to whole numbers: 128 x 128 / 255 gives 64, and a full
    // screen of 100 on 168 gives 268 - 65 = 203. Between stored values 128 and 168 the screen
    // fades in: at 148 it is half there, so white moves 148 halfway to 255, giving 201. Alpha from
    // brightness matches the average of the channels, (30 + 60 + 90) / 3 = 60.
    const BlendCase cases[] = {
        {"keep", 0x00000, {9, 9, 9, 9}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"copy with source alpha", 0x10200, {9, 8, 7, 6}, {1, 2, 3, 4}, {9, 8, 7, 6}},
        {"add saturates", 0x20000, {100, 10, 0, 0}, {200, 10, 0, 50}, {255, 20, 0, 50}},
        {"multiply", 0x30000, {128, 255, 0, 0}, {128, 100, 100, 9}, {64, 100, 0, 9}},
        {"screen below mid-grey keeps",
         0x40000,
         {255, 0, 0, 0},
         {128, 128, 128, 7},
         {128, 128, 128, 7}},
        {"screen at 168 is the full screen",
         0x40000,
         {100, 50, 0, 0},
         {168, 168, 168, 7},
         {203, 186, 168, 7}},
        {"screen in between mixes",
         0x40000,
         {255, 255, 255, 0},
         {148, 148, 148, 7},
         {201, 201, 201, 7}},
        {"blend by source alpha", 0x50000, {255, 255, 255, 128}, {0, 0, 0, 9}, {128, 128, 128, 9}},
        {"constant opacity is the source", 0x60000, {5, 6, 7, 0}, {100, 100, 100, 1}, {5, 6, 7, 1}},
        {"source alpha as grey", 0x70000, {1, 2, 3, 77}, {100, 100, 100, 1}, {77, 77, 77, 1}},
        {"grey without source alpha keeps",
         0x70000,
         {1, 2, 3, -1},
         {100, 90, 80, 1},
         {100, 90, 80, 1}},
        {"an unlisted colour mode keeps",
         0x90000,
         {1, 2, 3, 4},
         {100, 90, 80, 1},
         {100, 90, 80, 1}},
        {"alpha keep", 0x00000, {0, 0, 0, 128}, {0, 0, 0, 100}, {0, 0, 0, 100}},
        {"alpha inverted", 0x00300, {0, 0, 0, 200}, {0, 0, 0, 100}, {0, 0, 0, 55}},
        {"alpha cleared where the source is 0",
         0x00400,
         {0, 0, 0, 0},
         {0, 0, 0, 100},
         {0, 0, 0, 0}},
        {"alpha kept where the source is not 0",
         0x00400,
         {0, 0, 0, 1},
         {0, 0, 0, 100},
         {0, 0, 0, 100}},
        {"alpha add saturates", 0x00500, {0, 0, 0, 200}, {0, 0, 0, 100}, {0, 0, 0, 255}},
        {"alpha multiply", 0x00600, {0, 0, 0, 128}, {0, 0, 0, 255}, {0, 0, 0, 128}},
        {"alpha from brightness", 0x00700, {30, 60, 90, 0}, {0, 0, 0, 1}, {0, 0, 0, 60}},
        {"alpha opaque", 0x00800, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 255}},
        {"an unlisted alpha mode keeps", 0x00900, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"a source without alpha counts as opaque",
         0x00200,
         {0, 0, 0, -1},
         {0, 0, 0, 1},
         {0, 0, 0, 255}},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        R0TextureSetBlitFlags(c.flags);
        uint8_t pixel[4];
        // The combine reads its destination from stored bytes, so the starting value is packed
        // first and the result unpacked afterwards.
        R0PixelWrite(8, pixel, c.dst[0], c.dst[1], c.dst[2], c.dst[3]);
        // Alpha is the first argument although the table lists it last. An alpha of -1 means the
        // source format has none. The last two arguments are the mask value and whether the mask
        // serves as an alpha source; here it does not.
        R0PixelBlend(c.src[3], c.src[0], c.src[1], c.src[2], 8, pixel, 0, false);
        int32_t got[4];
        R0PixelRead(8, pixel, &got[0], &got[1], &got[2], &got[3]);
        // Copying the arrays into vectors compares all four channels at once and prints them
        // together on failure.
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), std::vector<int32_t>(c.want, c.want + 4));
    }
}

TEST_F(R0SurfaceBlitTest, MaskValuesAndFormatsWithoutAlpha) {
    // With the low nibble 1 and a mask given, the mask value is m...
    R0TextureSetBlitFlags(0x50201);
    uint8_t pixel[4];
    R0PixelWrite(8, pixel, 0, 0, 0, 0);
    R0PixelBlend(255, 255, 255, 255, 8, pixel, 128, true);
    EXPECT_EQ(pixel[0], 128);
    EXPECT_EQ(pixel[3], 128);
    // ...but not when the mask is not an alpha source.
    R0PixelWrite(8, pixel, 0, 0, 0, 0);
    R0PixelBlend(255, 255, 255, 255, 8, pixel, 128, false);
    // The source's own alpha of 255 applies again, so the colour is replaced in full.
    EXPECT_EQ(pixel[0], 255);
    // A destination without alpha gets the colour only.
    R0TextureSetBlitFlags(0x10800);
    uint8_t packed[2] = {0, 0};
    R0PixelBlend(0, 255, 255, 255, 2, packed, 0, false);
    // The two bytes are joined low byte first; white sets all 16 bits.
    EXPECT_EQ(packed[0] | packed[1] << 8, 0xFFFF);
}

// ---- Stretches ----

// A 2 x 1 source: A (red 10) and B (red 20).
MemorySurface TwoPixels() {
    MemorySurface s(8, 2, 1);
    s.Put(0, 0, 10, 0, 0, 255);
    s.Put(1, 0, 20, 0, 0, 255);
    return s;
}

TEST_F(R0SurfaceBlitTest, TilesRepeatTheSourceFromTheCornerOrTheAnchor) {
    MemorySurface src = TwoPixels();
    // Bit 0x1000000 turns on tiling, counted from the destination rectangle's corner. Five pixels
    // from a two pixel source give A B A B A.
    R0TextureSetBlitFlags(0x1010200);
    MemorySurface five(8, 5, 1);
    ASSERT_EQ(R0SurfaceStretchBlit(src.view, 0, 0, 2, 1, five.view, 0, 0, 5, 1, nullptr, 0, 0), 0);
    EXPECT_EQ(five.Reds(), (std::vector<int32_t>{10, 20, 10, 20, 10}));

    // Adding bit 0x2000000 counts the tiles from the surface's origin instead of the rectangle's
    // corner. The rectangle starts at x 1, and 1 modulo 2 selects B; x 0 lies outside the
    // rectangle and stays 0.
    R0TextureSetBlitFlags(0x3010200);
    MemorySurface six(8, 6, 1);
    ASSERT_EQ(R0SurfaceStretchBlit(src.view, 0, 0, 2, 1, six.view, 1, 0, 5, 1, nullptr, 0, 0), 0);
    EXPECT_EQ(six.Reds(), (std::vector<int32_t>{0, 20, 10, 20, 10, 20}));

    // The same size with the tile flag still tiles: anchored at x 1 the
    // picture starts with B, where a plain copy would start with A.
    MemorySurface two(8, 3, 1);
    ASSERT_EQ(R0SurfaceStretchBlit(src.view, 0, 0, 2, 1, two.view, 1, 0, 2, 1, nullptr, 0, 0), 0);
    EXPECT_EQ(two.Reds(), (std::vector<int32_t>{0, 20, 10}));
    // Without the tile bit equal sizes take the plain copy, which overwrites the earlier result
    // and starts with A.
    R0TextureSetBlitFlags(0x10200);
    ASSERT_EQ(R0SurfaceStretchBlit(src.view, 0, 0, 2, 1, two.view, 1, 0, 2, 1, nullptr, 0, 0), 0);
    EXPECT_EQ(two.Reds(), (std::vector<int32_t>{0, 10, 20}));

    // Tiles clipped at a negative start keep their phase.
    R0TextureSetBlitFlags(0x1010200);
    MemorySurface clipped(8, 3, 1);
    // The rectangle starts at x -1, where A would go. The first visible pixel is therefore the
    // second of the pattern, B, and the cut at the right edge does not disturb the order.
    ASSERT_EQ(R0SurfaceStretchBlit(src.view, 0, 0, 2, 1, clipped.view, -1, 0, 9, 1, nullptr, 0, 0),
              0);
    EXPECT_EQ(clipped.Reds(), (std::vector<int32_t>{20, 10, 20}));
}

TEST_F(R0SurfaceBlitTest, ScalingSamplesBilinearlyAndRepeatsTheLastColumn) {
    MemorySurface src = TwoPixels();
    R0TextureSetBlitFlags(0x10200);
    MemorySurface wide(8, 4, 1);
    ASSERT_EQ(R0SurfaceStretchBlit(src.view, 0, 0, 2, 1, wide.view, 0, 0, 4, 1, nullptr, 0, 0), 0);
    // The source step is 2 / 4 = 0.5, giving positions 0, 0.5, 1 and 1.5. The second lies midway
    // between 10 and 20; the last has no right neighbour, so column 1 is used again and the result
    // is 20 instead of a read past the row.
    EXPECT_EQ(wide.Reds(), (std::vector<int32_t>{10, 15, 20, 20}));

    // Down to half: every second pixel; through the combine for another
    // destination format.
    MemorySurface big = NumberedSource();
    MemorySurface half(5, 2, 2);
    R0TextureSetBlitFlags(0x10000);
    ASSERT_EQ(R0SurfaceStretchBlit(big.view, 0, 0, 4, 4, half.view, 0, 0, 2, 2, nullptr, 0, 0), 0);
    int32_t r;
    R0PixelRead(5, half.At(1, 1), &r, nullptr, nullptr, nullptr);
    // Destination (1, 1) samples source (2, 2), whose red is 10 x 3 + 2 = 32. The tolerance covers
    // the trip through format 5 and back.
    EXPECT_NEAR(r, 32, 4);

    // A destination rectangle hanging over every edge stays inside.
    MemorySurface small(8, 3, 3);
    R0TextureSetBlitFlags(0x10200);
    // Here the source rectangle also overhangs, from -2 to 6 on a 4 x 4 picture. Clipping must not
    // change the scale, which stays 8 / 16 = 0.5 in both directions.
    ASSERT_EQ(
        R0SurfaceStretchBlit(big.view, -2, -2, 8, 8, small.view, -5, -5, 16, 16, nullptr, 0, 0), 0);
    // Destination (0, 0) is 5 pixels in: source position (0.5, 0.5), between
    // reds 10, 11, 20 and 21.
    EXPECT_EQ(small.Red(0, 0), 16);
}

TEST_F(R0SurfaceBlitTest, AStretchToTheSameSizeIsABlit) {
    MemorySurface src = NumberedSource();
    MemorySurface dst(8, 4, 4);
    R0TextureSetBlitFlags(0x10230); // the blit mirrors, a scaled stretch would not
    ASSERT_EQ(R0SurfaceStretchBlit(src.view, 0, 0, 4, 4, dst.view, 0, 0, 4, 4, nullptr, 0, 0), 0);
    // Mirroring on both axes brings source (3, 3), red 43, to the first pixel, which proves that
    // the call went through the blit.
    EXPECT_EQ(dst.Red(0, 0), 43);
    ASSERT_EQ(R0SurfaceStretchBlit(src.view, 0, 0, 4, 4, dst.view, 0, 0, 0, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(dst.Red(3, 3), 10);
    // No pixels: 1.
    R0LockedSurface none{};
    EXPECT_EQ(R0SurfaceStretchBlit(none, 0, 0, 4, 4, dst.view, 0, 0, 8, 8, nullptr, 0, 0), 1);
    EXPECT_EQ(R0SurfaceBlit(src.view, 0, 0, 4, 4, none, 0, 0, nullptr, 0, 0), 1);
}

TEST_F(R0SurfaceBlitTest, RandomRectanglesFlagsAndMasksStayInside) {
    // Surfaces without row padding: any byte outside is outside the block.
    uint32_t state = 12345;
    auto next = [&state](int32_t low, int32_t high) {
        state = state * 214013u + 2531011u;
        // Both ends are included: next(0, 10) has 11 outcomes. The upper 16 bits are used because
        // the low bits of such a generator repeat after short periods.
        return low + int32_t((state >> 16) % uint32_t(high - low + 1));
    };
    // The bounds of the draws below are written out by hand: 0 to 10 for these 11 formats and 0 to
    // 13 for the 14 flag values. Change them together with the lists.
    const uint32_t formats[] = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint32_t flags[] = {0x10200,   0x10230,   0x10000, 0x50601,   0x40500,
                              0x20300,   0x70800,   0x30410, 0x1010200, 0x3050220,
                              0x1000000, 0x2010200, 0x60700, 0x90900};
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        MemorySurface src(formats[next(0, 10)], uint32_t(next(1, 9)), uint32_t(next(1, 9)), 0x5A,
                          0);
        MemorySurface dst(formats[next(0, 10)], uint32_t(next(1, 9)), uint32_t(next(1, 9)), 0xA5,
                          0);
        // About a third of the rounds run without a mask. The others use masks of 1 to 5 pixels a
        // side, often smaller than the destination, so lookups beside the mask are common.
        R0Bitmap* mask = next(0, 2) == 0
                             ? nullptr
                             : R0BitmapCreate(uint32_t(next(1, 5)), uint32_t(next(1, 5)), 8);
        if (mask != nullptr)
            for (uint32_t i = 0; i < mask->rowBytes * mask->height; ++i)
                mask->pixels[i] = uint8_t(next(0, 1) * 200);
        R0TextureSetBlitFlags(flags[next(0, 13)]);
        // Braced initialisers are evaluated left to right, so the order of these draws is fixed.
        // The ranges reach well beyond surfaces of at most 9 x 9, and sizes may be zero or
        // negative.
        const int32_t v[12] = {next(-12, 12),
                               next(-12, 12),
                               next(-3, 12),
                               next(-3, 12),
                               next(-12, 12),
                               next(-12, 12),
                               next(-3, 14),
                               next(-3, 14),
                               next(-8, 8),
                               next(-8, 8),
                               0,
                               0};
        // Both surfaces have pixels, so the result is 0 however much is clipped away. The return
        // code is all that is compared; a memory checker such as AddressSanitizer is what would
        // report a stray access.
        EXPECT_EQ(
            R0SurfaceBlit(src.view, v[0], v[1], v[2], v[3], dst.view, v[4], v[5], mask, v[8], v[9]),
            0);
        EXPECT_EQ(R0SurfaceStretchBlit(src.view, v[0], v[1], v[2], v[3], dst.view, v[4], v[5], v[6],
                                       v[7], mask, v[8], v[9]),
                  0);
        R0BitmapFree(mask);
    }
}

// ---- Textures ----

using R0TextureBlitTest = TextureBlitFlagsTest;

TEST_F(R0TextureBlitTest, TheFlagsSetBeforeTheTableStartsAreKept) {
    // The order matters: the flags go in first, and starting the table must not reset them to a
    // default.
    R0TextureSetBlitFlags(0x50000);
    ASSERT_EQ(R0TextureTableInit(0, 100), 0);
    EXPECT_EQ(R0TextureGetBlitFlags(), 0x50000u);
}

TEST_F(R0TextureBlitTest, TexturesCopyAndStayUnlocked) {
    const float red[4] = {1, 0, 0, 1};
    const int32_t src = R0TextureCreate("from", 4, 4, 8, 0, 1);
    const int32_t dst = R0TextureCreate("to", 8, 8, 5, 0, 1);
    ASSERT_EQ(R0TextureFill(src, red), 0);
    R0TextureSetBlitFlags(0x10200);
    // Sizes 0 copy all 4 x 4 pixels to (2, 2), so red covers 2 to 5 on both axes. Pixel (5, 5) is
    // the last inside and (6, 6) the first outside.
    EXPECT_EQ(R0TextureBlit(src, 0, 0, 0, 0, dst, 2, 2, nullptr, 0, 0), 0);
    float colour[4];
    ASSERT_EQ(R0TextureGetPixel(dst, 5, 5, colour), 0);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    // Green tells the two apart: a new texture is white, so its red is 1 as well.
    EXPECT_FLOAT_EQ(colour[1], 0.0f);
    ASSERT_EQ(R0TextureGetPixel(dst, 6, 6, colour), 0);
    EXPECT_FLOAT_EQ(colour[1], 1.0f); // white outside
    EXPECT_EQ(R0TextureStretchBlit(src, 0, 0, 4, 4, dst, 0, 0, 8, 8, nullptr, 0, 0), 0);
    ASSERT_EQ(R0TextureGetPixel(dst, 7, 7, colour), 0);
    // The stretch covers the whole 8 x 8 texture, so the far corner, white until now, has turned
    // red.
    EXPECT_FLOAT_EQ(colour[1], 0.0f);

    // A bad side gives 1 and leaves the other unlocked.
    EXPECT_EQ(R0TextureBlit(src, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(R0TextureBlit(99, 0, 0, 0, 0, dst, 0, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(R0TextureStretchBlit(src, 0, 0, 4, 4, -3, 0, 0, 8, 8, nullptr, 0, 0), 1);
    R0LockedSurface lock;
    // A lock left behind by one of the failed copies would show here, as the source was a valid
    // side in two of them.
    ASSERT_EQ(R0TextureLock(src, &lock), 0);
    EXPECT_NE(lock.pixels, nullptr);
    R0TextureUnlock(&lock);
    R0TextureRelease(src);
    R0TextureRelease(dst);
}

TEST_F(R0TextureBlitTest, CopyToBitmapMakesAMaskFromTheAlpha) {
    const int32_t handle = R0TextureCreate("shape", 8, 8, 8, 0, 1);
    const float clear[4] = {1, 1, 1, 0};
    // The numbers are columns 0 to 7, then rows 4 to 7. Alpha 0 there becomes mask value 0, while
    // the untouched upper rows keep their opaque alpha.
    ASSERT_EQ(R0TextureFillRect(handle, 0, 7, 4, 7, clear), 0); // bottom half transparent
    R0Bitmap* bitmap = R0BitmapCreate(7, 7, 8);                 // rows of 8 bytes for 7 pixels
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->rowBytes, 8u);
    // The filler 0x55 is neither 0 nor 255, so a pixel that was skipped and a padding byte that
    // was written both stand out.
    std::memset(bitmap->pixels, 0x55, size_t(bitmap->rowBytes) * bitmap->height);
    R0TextureSetBlitFlags(0x10200);
    // The 8 x 8 source is larger than the bitmap, so this copy is also clipped to 7 x 7.
    ASSERT_EQ(R0TextureCopyToBitmap(handle, 0, 0, 0, 0, bitmap, 0, 0, nullptr, 0, 0), 0);
    for (uint32_t y = 0; y < 7; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            EXPECT_EQ(bitmap->pixels[y * 8 + x], y < 4 ? 255 : 0) << x << "," << y;
    EXPECT_EQ(bitmap->pixels[7], 0x55); // the row's padding byte is not a pixel
    R0Bitmap* deep = R0BitmapCreate(4, 4, 32);
    // The bitmap must be 8 bits deep; a 32-bit one is refused with 1, as is a null one.
    EXPECT_EQ(R0TextureCopyToBitmap(handle, 0, 0, 0, 0, deep, 0, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(R0TextureCopyToBitmap(handle, 0, 0, 0, 0, nullptr, 0, 0, nullptr, 0, 0), 1);
    R0BitmapFree(deep);
    R0BitmapFree(bitmap);
    R0TextureRelease(handle);
}

TEST_F(R0TextureBlitTest, CopyFromCameraScalesWithPlainCopyFlags) {
    // A camera drawing into a render-target slot of 4 x 4 texels.
    R0RenderTarget record;
    record.slot = R0TargetSlotCreate(4, 4, "camera", 0);
    ASSERT_GT(record.slot, 0);
    R0Camera camera;
    // The camera holds a bare pointer to the local record, which must stay alive until the last
    // copy.
    camera.target = &record;
    R0LockedSurface locked{};
    ASSERT_EQ(R0CameraTargetLock(&camera, &locked), 0);
    // Sixteen bytes are four texels of 4 bytes. Rows are filled one at a time because the pitch
    // may be wider than that.
    for (int y = 0; y < 4; ++y)
        std::memset(locked.pixels + y * locked.pitch, 0x40, 16);
    R0CameraTargetUnlock(&locked);

    const int32_t handle = R0TextureCreate("photo", 8, 8, 8, 0, 1);
    // These flags ask for blending and alpha multiply, so using them by mistake would show: at
    // alpha 64, grey 64 over white would come out near 207 instead of 64.
    R0TextureSetBlitFlags(0x50600);
    EXPECT_EQ(R0TextureCopyFromCamera(handle, &camera, 0, 0, 4, 4, 0, 0, 8, 8), 0);
    EXPECT_EQ(R0TextureGetBlitFlags(), 0x50600u); // the caller's flags come back
    float colour[4];
    ASSERT_EQ(R0TextureGetPixel(handle, 7, 7, colour), 0);
    EXPECT_NEAR(colour[0], 64.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(colour[3], 1.0f); // colour copy keeps the destination's alpha

    // A camera that was given no target, a null camera and texture handle 0 each answer 1.
    R0Camera without;
    EXPECT_EQ(R0TextureCopyFromCamera(handle, &without, 0, 0, 4, 4, 0, 0, 8, 8), 1);
    EXPECT_EQ(R0TextureCopyFromCamera(handle, nullptr, 0, 0, 4, 4, 0, 0, 8, 8), 1);
    EXPECT_EQ(R0TextureCopyFromCamera(0, &camera, 0, 0, 4, 4, 0, 0, 8, 8), 1);
    R0TextureRelease(handle);
    R0TargetSlotFree(record.slot, 1);
}

} // namespace
