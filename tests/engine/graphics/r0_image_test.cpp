// The image decoders, fed files written by the tests' own writers.
#include "engine/graphics/r0_image.h"

#include "engine/graphics/r0_jpeg.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_texture.h"
#include "engine/render/r0_memfile.h"
#include "tests/engine/graphics/r0_image_encode.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/image_file_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// What a decoder gave, copied out of its own memory. When ok is false the sizes stay 0 and rgba
// stays empty, whatever the decoder wrote to its outputs.
struct Decoded {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

using Decoder = uint8_t* (*)(R0MemFile*, uint32_t*, uint32_t*);

// Runs one 32-bit decoder over a memory stream. The stream is closed before the pixels are looked
// at, so the returned block must not depend on it.
Decoded Decode(Decoder decoder, std::vector<uint8_t> bytes) {
    Decoded out;
    R0MemFile* stream = R0MemFileOpen(bytes.data(), uint32_t(bytes.size()));
    uint32_t width = 0, height = 0;
    uint8_t* pixels = decoder(stream, &width, &height);
    R0MemFileClose(stream);
    if (pixels == nullptr)
        return out;
    out.ok = true;
    out.width = width;
    out.height = height;
    // Copies four bytes a pixel for the full reported size, then gives the decoder's block back
    // through R0MemFree, so callers have nothing to release.
    out.rgba.assign(pixels, pixels + size_t(width) * height * 4);
    R0MemFree(pixels);
    return out;
}

// The picture with every alpha 255.
std::vector<uint8_t> Opaque(const TestPicture& p) {
    std::vector<uint8_t> out = p.rgba;
    // Alpha is the fourth byte of a pixel, so the walk starts at 3 and steps by 4.
    for (size_t i = 3; i < out.size(); i += 4)
        out[i] = 255;
    return out;
}

// Describes p as a true-colour BMP. Tests change single fields of the result, such as compression
// or the sign of the height, before writing the file.
BmpPicture Bmp(const TestPicture& p, uint16_t bits) {
    BmpPicture picture;
    picture.width = int32_t(p.width);
    picture.height = int32_t(p.height);
    picture.bits = bits;
    picture.rgba = p.rgba;
    return picture;
}

// The descriptor defaults to 0, which in TGA means that the bottom row is stored first and columns
// run left to right.
TgaPicture Tga(const TestPicture& p, uint8_t depth, uint8_t type, uint8_t descriptor = 0) {
    TgaPicture picture;
    picture.width = uint16_t(p.width);
    picture.height = uint16_t(p.height);
    picture.depth = depth;
    picture.type = type;
    picture.descriptor = descriptor;
    picture.rgba = p.rgba;
    return picture;
}

// The indices of an 8-bit palette surface, row by row.
std::vector<uint8_t> SurfaceIndices(HostSurface* surface, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    int32_t pitch = 0;
    const uint8_t* bits = PR_LockSurface(surface, &pitch);
    if (bits == nullptr)
        return out;
    // Rows lie pitch bytes apart, which may be more than width, so width bytes are taken from each
    // row start and the rest is left out. Had the lock failed, the empty result would not match
    // the expected indices.
    for (uint32_t y = 0; y < height; ++y)
        out.insert(out.end(), bits + size_t(y) * uint32_t(pitch),
                   bits + size_t(y) * uint32_t(pitch) + width);
    PR_UnlockSurface(surface);
    return out;
}

// The surface belongs to whoever receives this and has to go back through PR_FreeSurface; it is
// null when the file was refused.
struct Bmp8Result {
    HostSurface* surface = nullptr;
    uint32_t width = 0, height = 0;
};

// Palette files need their own runner because their reader returns a surface instead of a block of
// pixels. It may also change the palette in the texture settings, which the tests read separately.
Bmp8Result RunBmp8(std::vector<uint8_t> bytes) {
    Bmp8Result out;
    R0MemFile* stream = R0MemFileOpen(bytes.data(), uint32_t(bytes.size()));
    out.surface = R0ImageReadBmp8(stream, &out.width, &out.height);
    R0MemFileClose(stream);
    return out;
}

using ImageTest = TextureDeviceTest;

// ---- BMP ----

TEST_F(ImageTest, TrueColourBmpRowsComeTopFirstWithoutDrift) {
    // 3 pixels of 3 bytes make rows of 9 bytes padded to 12.
    const TestPicture p = TestPictureMake(3, 4, false);
    // A 24-bit file has no alpha to give back, so the expected picture has 255 there.
    const Decoded d24 = Decode(R0ImageReadBmp32, BmpFileWrite(Bmp(p, 24)));
    ASSERT_TRUE(d24.ok);
    EXPECT_EQ(d24.width, 3u);
    EXPECT_EQ(d24.height, 4u);
    EXPECT_EQ(d24.rgba, Opaque(p));
    const Decoded d32 = Decode(R0ImageReadBmp32, BmpFileWrite(Bmp(p, 32)));
    ASSERT_TRUE(d32.ok);
    EXPECT_EQ(d32.rgba, p.rgba); // 32 bits keep their alpha
    // Other depths above 8 give the size, all transparent black.
    const Decoded d16 = Decode(R0ImageReadBmp32, BmpFileWrite(Bmp(p, 16)));
    ASSERT_TRUE(d16.ok);
    EXPECT_EQ(d16.rgba, std::vector<uint8_t>(3 * 4 * 4, 0));
}

TEST_F(ImageTest, TheBmpDepthIsReadWithoutMovingTheStream) {
    const TestPicture p = TestPictureMake(2, 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t depth;
    };
    BmpPicture compressed = Bmp(p, 24);
    compressed.compression = 1;
    std::vector<uint8_t> notBm = BmpFileWrite(Bmp(p, 24));
    // The file must begin with the letters BM; this spoils the second one.
    notBm[1] = 'A';
    const Case cases[] = {
        {"24-bit", BmpFileWrite(Bmp(p, 24)), 24},
        {"8-bit", BmpFileWrite(BmpPicture{2, 2, 8, 0, {}, {0, 1, 2, 3}, {}}), 8},
        {"compressed", BmpFileWrite(compressed), 0},
        {"not BM", notBm, 0},
        {"short header", std::vector<uint8_t>(notBm.begin(), notBm.begin() + 53), 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        R0MemFile* stream = R0MemFileOpen(bytes.data(), uint32_t(bytes.size()));
        // Puts the stream at 0, so that the position check below shows whether reading the depth
        // moved it.
        R0MemFileSeek(stream, 0, 0);
        EXPECT_EQ(R0ImageGetBmpDepth(stream), c.depth) << c.name;
        EXPECT_EQ(stream->position, 0u) << c.name;
        R0MemFileClose(stream);
    }
    // A null stream is allowed and gives the same 0 as a refused header.
    EXPECT_EQ(R0ImageGetBmpDepth(nullptr), 0u);
}

TEST_F(ImageTest, BmpSizesAndDataAreChecked) {
    const TestPicture p = TestPictureMake(4, 3);
    BmpPicture compressed = Bmp(p, 24);
    compressed.compression = 1; // run-length
    BmpPicture topDown = Bmp(p, 24);
    // In BMP a negative height means that the top row comes first; the reader is expected to
    // refuse such files.
    topDown.height = -3;
    BmpPicture noWidth = Bmp(p, 24);
    noWidth.width = 0;
    std::vector<uint8_t> tooWide = BmpFileWrite(Bmp(p, 24));
    tooWide[19] = 0x10; // 4096 pixels, above the device's 2048; all rows there
    tooWide.resize(54 + 4096 * 3 * 3);
    std::vector<uint8_t> offsetPastEnd = BmpFileWrite(Bmp(p, 24));
    // Bytes 10 and 11 are the low half of the pixel data offset, which becomes at least 65535, far
    // beyond this small file.
    offsetPastEnd[10] = 0xFF;
    offsetPastEnd[11] = 0xFF;
    std::vector<uint8_t> short24 = BmpFileWrite(Bmp(p, 24));
    // Four pixels of 3 bytes fill 12 bytes without padding, so the byte taken away belongs to the
    // last pixel.
    short24.pop_back();
    std::vector<uint8_t> huge = BmpFileWrite(Bmp(p, 32));
    // Bytes 18 to 21 are the width and 22 to 25 the height, lowest byte first. The width becomes
    // 0x7F7F7F7F and the height 0x007F7F7F, both still positive, so the sign check alone would not
    // stop them.
    for (int i : {18, 19, 20, 21, 22, 23, 24})
        huge[size_t(i)] = 0x7F; // sides whose pixels overflow 32 bits
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"compressed", BmpFileWrite(compressed)},
        {"top-down", BmpFileWrite(topDown)},
        {"no width", BmpFileWrite(noWidth)},
        {"too wide", tooWide},
        {"huge", huge},
        {"data offset past the end", offsetPastEnd},
        {"last row short", short24},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Decode(R0ImageReadBmp32, c.bytes).ok) << c.name;
}

TEST_F(ImageTest, PaletteBmpsBecomeIndexSurfacesAndSetThePalette) {
    const uint32_t w = 9, h = 3; // rows of 1 and 4 bits cross byte borders
    // Values run from 0 to 182, more than 1 or 4 bits can hold, so the same list serves the three
    // depths once it is masked.
    std::vector<uint8_t> indices(w * h);
    for (uint32_t i = 0; i < w * h; ++i)
        indices[i] = uint8_t(i * 7);
    std::vector<uint8_t> palette(256 * 3);
    for (uint32_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(255 - i);
    for (uint16_t bits : {1, 4, 8}) {
        PR_TextureSettings before{};
        PR_GetTextureSettings(&before);
        // The reader sets the palette just when capture is on, so the palette checks below would
        // mean nothing without this.
        ASSERT_EQ(before.paletteCapture, 1);
        const Bmp8Result r = RunBmp8(
            BmpFileWrite(BmpPicture{int32_t(w), int32_t(h), bits, 0, {}, indices, palette}));
        ASSERT_NE(r.surface, nullptr) << bits;
        EXPECT_EQ(r.width, w);
        EXPECT_EQ(r.height, h);
        // A pixel keeps the low bits of its index: the fourth value, 21, becomes 1 at 1 bit, 5 at
        // 4 bits and stays 21 at 8 bits.
        std::vector<uint8_t> expected(indices);
        for (uint8_t& v : expected)
            v &= uint8_t((1u << bits) - 1);
        EXPECT_EQ(SurfaceIndices(r.surface, w, h), expected) << bits;
        // The surface can go before the palette is checked, because the palette is read from the
        // texture settings and not from the surface.
        PR_FreeSurface(r.surface);
        PR_TextureSettings after{};
        PR_GetTextureSettings(&after);
        if (bits == 1) { // black and white, whatever the file holds
            EXPECT_EQ(after.palette[0][0], 0);
            // Palette channels hold 6 bits here, so white is 63, which is 255 >> 2.
            EXPECT_EQ(after.palette[1][0], 63);
            EXPECT_EQ(after.palette[1][2], 63);
            EXPECT_EQ(after.palette[2][0], 0);
            continue;
        }
        // Entries the file's depth cannot reach must be cleared. At 4 bits entry 15 has the red
        // byte 210, stored as 210 >> 2 = 52, while entry 16 and those after it are 0.
        const uint32_t entries = 1u << bits;
        for (uint32_t i = 0; i < 256; ++i)
            for (uint32_t k = 0; k < 3; ++k)
                ASSERT_EQ(after.palette[i][k], i < entries ? palette[i * 3 + k] >> 2 : 0)
                    << bits << " entry " << i;
    }
}

TEST_F(ImageTest, APaletteStaysWhenCaptureIsOffOrTheFileIsRefused) {
    std::vector<uint8_t> palette(256 * 3, 200);
    const std::vector<uint8_t> file =
        BmpFileWrite(BmpPicture{2, 2, 8, 0, {}, {1, 2, 3, 4}, palette});
    PR_TextureSettings settings{};
    PR_GetTextureSettings(&settings);
    // The value 7 marks an untouched palette. The file's colours are 200, which would be stored as
    // 50, so an unwanted change shows.
    std::memset(settings.palette, 7, sizeof settings.palette);
    settings.paletteCapture = 0;
    PR_SetTextureSettings(&settings);
    Bmp8Result r = RunBmp8(file);
    ASSERT_NE(r.surface, nullptr);
    PR_FreeSurface(r.surface);
    PR_TextureSettings after{};
    PR_GetTextureSettings(&after);
    EXPECT_EQ(after.palette[1][0], 7);
    // Capture on, but the last row is missing: nothing made, palette kept.
    settings.paletteCapture = 1;
    // settings still holds the sevens, so this turns capture on and puts the marked palette back
    // in one call.
    PR_SetTextureSettings(&settings);
    EXPECT_EQ(RunBmp8(std::vector<uint8_t>(file.begin(), file.end() - 1)).surface, nullptr);
    PR_GetTextureSettings(&after);
    EXPECT_EQ(after.palette[1][0], 7);
    // Bit counts without a row rule, and more than 8 bits, give nothing.
    for (uint16_t bits : {2, 3, 5, 6, 7, 16})
        EXPECT_EQ(
            RunBmp8(BmpFileWrite(BmpPicture{2, 2, bits, 0, {}, {0, 1, 1, 0}, palette})).surface,
            nullptr)
            << bits;
}

// ---- TGA ----

TEST_F(ImageTest, TgaRowAndColumnOrdersGiveOnePicture) {
    // Two depths, raw (2) and run-length (10) data and four orders make 16 files. Bit 0x20 of the
    // descriptor stores the top row first and bit 0x10 stores columns right to left, yet the
    // decoded picture must be the same.
    const TestPicture p = TestPictureMake(5, 3, false);
    for (uint8_t depth : {24, 32})
        for (uint8_t type : {2, 10})
            for (uint8_t descriptor : {0x00, 0x20, 0x10, 0x30}) {
                TgaPicture picture = Tga(p, depth, type, descriptor);
                // The three id bytes lie between the header and the pixels. A reader that did not
                // skip them would be off by a whole pixel at 24 bits.
                picture.id = {'i', 'd', '!'};
                const Decoded d = Decode(R0ImageReadTga, TgaFileWrite(picture));
                ASSERT_TRUE(d.ok) << int(depth) << " " << int(type) << " " << int(descriptor);
                EXPECT_EQ(d.width, 5u);
                EXPECT_EQ(d.height, 3u);
                EXPECT_EQ(d.rgba, depth == 24 ? Opaque(p) : p.rgba)
                    << int(depth) << " " << int(type) << " " << int(descriptor);
            }
}

TEST_F(ImageTest, RunLengthTgaRowsRepeatAndStopAtTheRowsEnd) {
    // A 24-bit picture of runs: opaque, one colour a row.
    TestPicture p;
    p.width = 130; // one run of 128 and one of 2 per row
    p.height = 2;
    // Red is 10 in the first row and 11 in the second, so a run carried over the row border would
    // show. The source alpha is 0, so the 255 expected below must come from the decoder.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            p.rgba.insert(p.rgba.end(), {uint8_t(10 + y), 20, 30, 0});
    const Decoded d = Decode(R0ImageReadTga, TgaFileWrite(Tga(p, 24, 10)));
    ASSERT_TRUE(d.ok);
    for (size_t i = 0; i < d.rgba.size(); i += 4)
        ASSERT_EQ(d.rgba[i + 3], 255) << i;
    EXPECT_EQ(d.rgba, Opaque(p));
    // A packet of 4 in a row of 2 drops its last two pixels; the next row
    // starts with the next packet.
    std::vector<uint8_t> bytes = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20};
    // In a packet byte the high bit means a run and the low seven bits hold the count less one:
    // 0x83 is a run of 4. Colours are stored blue, green, red, so 1, 2, 3 reads back as 3, 2, 1.
    bytes.insert(bytes.end(), {0x83, 1, 2, 3});          // row 0: four of (3, 2, 1)
    // With the high bit clear, 0x01 means two pixels stored one by one.
    bytes.insert(bytes.end(), {0x01, 4, 5, 6, 7, 8, 9}); // row 1: two raw pixels
    const Decoded cut = Decode(R0ImageReadTga, bytes);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.rgba,
              (std::vector<uint8_t>{3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}));
    // Other depths leave run-length rows transparent black.
    bytes[16] = 16;
    // The header now claims 16 bits while the packets stay the same. Run-length data of that depth
    // still gives a picture of 2 by 2 by 4 zero bytes, unlike raw 16-bit data, which is refused.
    const Decoded other = Decode(R0ImageReadTga, bytes);
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(other.rgba, std::vector<uint8_t>(16, 0));
}

TEST_F(ImageTest, TgaFilesThatCannotBeReadGiveNothing) {
    const TestPicture p = TestPictureMake(4, 4);
    // cut is the number of bytes taken off the end of the written file.
    struct Case {
        const char* name;
        TgaPicture picture;
        size_t cut;
    };
    TgaPicture mapped = Tga(p, 24, 2);
    mapped.colourMapType = 1;
    TgaPicture grey = Tga(p, 24, 2);
    grey.depth = 16; // raw 15/16-bit pixels are refused
    TgaPicture noWidth = Tga(p, 24, 2);
    noWidth.width = 0;
    // The 4 by 4 picture at 24 bits has 4 * 4 * 3 = 48 bytes of pixels, so cutting 48 leaves no
    // pixel data at all.
    const Case cases[] = {
        {"colour-mapped", mapped, 0},
        {"16-bit raw", grey, 0},
        {"no width", noWidth, 0},
        {"raw, last pixel short", Tga(p, 24, 2), 1},
        {"run-length, short", Tga(p, 32, 10), 1},
        {"header only", Tga(p, 24, 2), 48},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = TgaFileWrite(c.picture);
        bytes.resize(bytes.size() - c.cut);
        EXPECT_FALSE(Decode(R0ImageReadTga, bytes).ok) << c.name;
    }
    // A TGA header is 18 bytes long, so 17 is one too few.
    EXPECT_FALSE(Decode(R0ImageReadTga, std::vector<uint8_t>(17, 0)).ok);
}

// ---- JPEG ----

// A picture of one colour, as three or one samples a pixel.
std::vector<uint8_t> Solid(uint32_t width, uint32_t height, std::vector<uint8_t> sample) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < width * height; ++i)
        out.insert(out.end(), sample.begin(), sample.end());
    return out;
}

// JPEG is lossy, so samples are compared with a margin of 3 either way: 203 passes for 200, 204
// does not.
bool Near(int a, int b) {
    return a - b <= 3 && b - a <= 3;
}

TEST_F(ImageTest, AJpegSitsTopLeftOnAPowerOfTwoCanvas) {
    // The sides 100 and 60 are not powers of two and grow to 128 and 64. A single colour keeps the
    // compression error small enough for Near.
    const std::vector<uint8_t> file = JpegFileWrite(100, 60, 3, Solid(100, 60, {200, 100, 50}));
    ASSERT_FALSE(file.empty());
    // The hook is cleared first, so finding it set after the decode shows that the decoder
    // installed it.
    R0JpegSetReadHook(nullptr);
    const Decoded d = Decode(R0ImageReadJpeg, file);
    ASSERT_TRUE(d.ok);
    EXPECT_NE(R0JpegGetReadHook(), nullptr); // reads went through the memory file
    EXPECT_EQ(d.width, 128u);
    EXPECT_EQ(d.height, 64u);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 128; ++x) {
            // Rows are those of the canvas, 128 pixels wide, not of the 100-pixel picture: pixel
            // (0, 1) starts at byte 512.
            const uint8_t* px = &d.rgba[(size_t(y) * 128 + x) * 4];
            if (x < 100 && y < 60) {
                ASSERT_TRUE(Near(px[0], 200) && Near(px[1], 100) && Near(px[2], 50) && px[3] == 255)
                    << x << "," << y;
            } else {
                // The bitwise or is 0 just when the four bytes are 0, so the border must be
                // transparent black with no compression error spilling into it.
                ASSERT_EQ(px[0] | px[1] | px[2] | px[3], 0) << x << "," << y;
            }
        }
}

TEST_F(ImageTest, GreyJpegsAreReadAsRgb) {
    // Both sides are already powers of two, so there is no border and the loop can check the whole
    // canvas.
    const std::vector<uint8_t> file = JpegFileWrite(16, 8, 1, Solid(16, 8, {90}));
    ASSERT_FALSE(file.empty());
    const Decoded d = Decode(R0ImageReadJpeg, file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 16u);
    EXPECT_EQ(d.height, 8u);
    for (size_t i = 0; i < d.rgba.size(); i += 4) {
        ASSERT_TRUE(Near(d.rgba[i], 90)) << i;
        // The grey value may be slightly off, but the three channels must be copies of one sample
        // and so match exactly.
        ASSERT_EQ(d.rgba[i], d.rgba[i + 1]);
        ASSERT_EQ(d.rgba[i], d.rgba[i + 2]);
        ASSERT_EQ(d.rgba[i + 3], 255);
    }
}

TEST_F(ImageTest, CorruptJpegsGiveNothingAndDecodingGoesOn) {
    const std::vector<uint8_t> good = JpegFileWrite(24, 24, 3, Solid(24, 24, {1, 2, 3}));
    ASSERT_FALSE(good.empty());
    // The first two bytes, the start marker, are kept, so the file looks like a JPEG until the
    // decoder reads on.
    std::vector<uint8_t> garbage = good;
    for (size_t i = 2; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 31);
    // Files that merely end early are refused as well, even when just the two bytes of the end
    // marker are gone; a partly filled picture does not count as a result.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {0xFF, 0xD8},
        garbage,
        std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), // ends early
        std::vector<uint8_t>(good.begin(), good.end() - 2),                       // no end marker
    };
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(Decode(R0ImageReadJpeg, bad[i]).ok) << i;
    // A good file decoded after the failures shows that they left nothing behind that would spoil
    // the next decode.
    EXPECT_TRUE(Decode(R0ImageReadJpeg, good).ok);
}

// ---- PNG ----

TEST_F(ImageTest, PngsOfEveryKindBecomeRgba) {
    const TestPicture p = TestPictureMake(7, 5, false);
    // The samples for the different PNG kinds are all taken from the one picture p, so the
    // expected results can be worked out from its bytes.
    std::vector<uint8_t> rgb, grey, grey16, greyAlpha, rgba16, low;
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        rgb.insert(rgb.end(), {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]});
        grey.push_back(p.rgba[i]);
        grey16.insert(grey16.end(), {p.rgba[i], uint8_t(p.rgba[i + 1])}); // big-endian
        greyAlpha.insert(greyAlpha.end(), {p.rgba[i], p.rgba[i + 3]});
        // The filler 0x55 is the low byte of a 16-bit sample. The result must keep the high byte
        // unchanged, which makes the expected picture p itself.
        for (int k = 0; k < 4; ++k)
            rgba16.insert(rgba16.end(), {p.rgba[i + k], 0x55});
    }
    // 1-bit grey: rows of one byte (7 pixels), alternating bits.
    for (uint32_t y = 0; y < 5; ++y)
        low.push_back(y % 2 == 0 ? 0xAA : 0x54);
    std::vector<uint8_t> greyRgba, greyAlphaRgba, lowRgba;
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        const uint8_t g = p.rgba[i];
        greyRgba.insert(greyRgba.end(), {g, g, g, 255});
        greyAlphaRgba.insert(greyAlphaRgba.end(), {g, g, g, p.rgba[i + 3]});
    }
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x) {
            // The leftmost pixel is the highest bit, and seven pixels leave bit 0 unused. 0xAA
            // gives 255, 0, 255 and so on, 0x54 the opposite; a set bit must widen to 255 and not
            // to 1.
            const uint8_t v = (low[y] >> (7 - x)) & 1 ? 255 : 0;
            lowRgba.insert(lowRgba.end(), {v, v, v, 255});
        }
    struct Case {
        const char* name;
        PngPicture picture;
        std::vector<uint8_t> expected;
    };
    // The interlaced cases share samples and expected bytes with the plain ones, since interlacing
    // changes the order in the file and not the picture.
    const Case cases[] = {
        {"rgba", {7, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, p.rgba, {}, {}}, p.rgba},
        {"rgba interlaced", {7, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, p.rgba, {}, {}}, p.rgba},
        {"rgb", {7, 5, PNG_COLOR_TYPE_RGB, 8, false, rgb, {}, {}}, Opaque(p)},
        {"rgb interlaced", {7, 5, PNG_COLOR_TYPE_RGB, 8, true, rgb, {}, {}}, Opaque(p)},
        {"rgba 16-bit", {7, 5, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, rgba16, {}, {}}, p.rgba},
        {"grey", {7, 5, PNG_COLOR_TYPE_GRAY, 8, false, grey, {}, {}}, greyRgba},
        {"grey 16-bit", {7, 5, PNG_COLOR_TYPE_GRAY, 16, false, grey16, {}, {}}, greyRgba},
        {"grey and alpha",
         {7, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, greyAlpha, {}, {}},
         greyAlphaRgba},
        {"grey 1-bit", {7, 5, PNG_COLOR_TYPE_GRAY, 1, false, low, {}, {}}, lowRgba},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = PngFileWrite(c.picture);
        // Tells a picture the writer refused apart from one the decoder refused.
        ASSERT_FALSE(file.empty()) << c.name;
        const Decoded d = Decode(R0ImageReadPng, file);
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.width, 7u) << c.name;
        EXPECT_EQ(d.height, 5u) << c.name;
        EXPECT_EQ(d.rgba, c.expected) << c.name;
    }
}

TEST_F(ImageTest, PalettePngsExpandWithTheirTransparency) {
    PngPicture picture;
    picture.width = 4;
    picture.height = 2;
    picture.colourType = PNG_COLOR_TYPE_PALETTE;
    // The first three pixels use entries 0, 1 and 2 in turn, so the first 12 bytes of the result
    // show the whole palette.
    picture.samples = {0, 1, 2, 1, 2, 2, 0, 0};
    picture.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const std::vector<uint8_t> opaque = PngFileWrite(picture);
    // Two alphas for three entries: entry 0 becomes clear, entry 1 half clear, and entry 2, having
    // none, stays at 255.
    picture.transparency = {0, 128};
    const std::vector<uint8_t> clear = PngFileWrite(picture);
    const Decoded a = Decode(R0ImageReadPng, opaque);
    const Decoded b = Decode(R0ImageReadPng, clear);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(std::vector<uint8_t>(a.rgba.begin(), a.rgba.begin() + 12),
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(b.rgba.begin(), b.rgba.begin() + 12),
              (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}));
}

TEST_F(ImageTest, PngsThatAreNoPngsOrEndEarlyGiveNothing) {
    const TestPicture p = TestPictureMake(8, 8);
    const std::vector<uint8_t> good =
        PngFileWrite({8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, p.rgba, {}, {}});
    // The whole file must decode first, so that the refusals below can be put down to the damage.
    ASSERT_TRUE(Decode(R0ImageReadPng, good).ok);
    std::vector<uint8_t> signature = good;
    signature[1] = 'Q';
    std::vector<uint8_t> crc = good;
    // Byte 20 is the highest byte of the height, after 8 signature bytes, 8 of chunk length and
    // type, and 4 of width. The chunk's checksum is left as it was and no longer matches.
    crc[20] ^= 0x40; // inside the header chunk
    // The closing chunk takes the last 12 bytes, so cutting 20 also removes the checksum of the
    // last data chunk and four bytes of its data.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 4), // the signature only
        signature,
        crc,
        std::vector<uint8_t>(good.begin(), good.end() - 20), // the data ends early
    };
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(Decode(R0ImageReadPng, bad[i]).ok) << i;
}

} // namespace
