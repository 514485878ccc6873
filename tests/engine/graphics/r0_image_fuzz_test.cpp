// Every decoder fed cut and mutated copies of small valid files: each gives
// a picture or nothing, and never reads or writes outside its blocks (the
// sanitizer builds check that).
#include "engine/graphics/r0_image.h"

#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_load.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_texture.h"
#include "engine/render/r0_memfile.h"
#include "tests/engine/graphics/r0_image_encode.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/image_file_writer.h"

#include <string>
#include <vector>

namespace {

// One valid file and the name that goes with it. The tests alter copies of the bytes, so a fixture
// stays whole from one round to the next.
struct Fixture {
    std::string name; // the extension picks the decoder
    std::vector<uint8_t> bytes;
};

// Builds 15 files from 5 by 3 pictures: five BMP, four TGA, two JPEG and four PNG. They are kept
// small because the cut test decodes a file once for each of its shorter lengths.
std::vector<Fixture> Fixtures() {
    const TestPicture p = TestPictureMake(5, 3, false);
    std::vector<Fixture> out;
    for (uint16_t bits : {24, 32}) {
        BmpPicture picture;
        picture.width = 5;
        picture.height = 3;
        picture.bits = bits;
        picture.rgba = p.rgba;
        out.push_back({"true" + std::to_string(bits) + ".bmp", BmpFileWrite(picture)});
    }
    std::vector<uint8_t> indices(15), palette(256 * 3);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(i);
    for (uint16_t bits : {1, 4, 8})
        out.push_back({"index" + std::to_string(bits) + ".bmp",
                       BmpFileWrite(BmpPicture{5, 3, bits, 0, {}, indices, palette})});
    for (uint8_t depth : {24, 32})
        for (uint8_t type : {2, 10}) {
            TgaPicture picture;
            picture.width = 5;
            picture.height = 3;
            picture.depth = depth;
            picture.type = type;
            // Bit 0x20 says that the top row comes first, so the 24-bit files run bottom up and
            // the 32-bit files top down.
            picture.descriptor = depth == 32 ? 0x20 : 0;
            // A one-byte id field moves the pixel data off its usual place right after the 18-byte
            // header.
            picture.id = {'x'};
            picture.rgba = p.rgba;
            out.push_back({"t" + std::to_string(depth) + "_" + std::to_string(type) + ".tga",
                           TgaFileWrite(picture)});
        }
    std::vector<uint8_t> rgb(5 * 3 * 3), grey(5 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 13);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 17);
    out.push_back({"rgb.jpg", JpegFileWrite(5, 3, 3, rgb)});
    out.push_back({"grey.jpg", JpegFileWrite(5, 3, 1, grey)});
    out.push_back(
        {"rgba.png", PngFileWrite({5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, p.rgba, {}, {}})});
    out.push_back(
        {"interlaced.png", PngFileWrite({5, 3, PNG_COLOR_TYPE_RGB, 8, true, rgb, {}, {}})});
    out.push_back({"grey.png", PngFileWrite({5, 3, PNG_COLOR_TYPE_GRAY, 8, false, grey, {}, {}})});
    PngPicture indexed{5, 3, PNG_COLOR_TYPE_PALETTE, 8, false, {}, {{1, 2, 3}, {4, 5, 6}}, {7}};
    // The 15 pixels use palette entry 1, while the single transparency byte belongs to entry 0.
    indexed.samples.assign(15, 1);
    out.push_back({"palette.png", PngFileWrite(indexed)});
    return out;
}

// Runs the decoder of the name's type on the bytes; the picture, if any,
// is checked for its size and freed.
void Decode(const std::string& name, std::vector<uint8_t> bytes) {
    // bytes is this function's own copy and outlives the stream, which is closed at the end. A
    // length of 0 must still open a stream.
    R0MemFile* stream = R0MemFileOpen(bytes.data(), uint32_t(bytes.size()));
    ASSERT_NE(stream, nullptr);
    uint32_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
    switch (R0TextureGetFileType(name.c_str())) {
    case R0_IMAGE_BMP:
        // A depth of 0, which a refused header gives, is not above 8 either, so such files go on
        // to the palette reader and test its checks too.
        if (R0ImageGetBmpDepth(stream) > 8) {
            pixels = R0ImageReadBmp32(stream, &width, &height);
        } else if (HostSurface* surface = R0ImageReadBmp8(stream, &width, &height)) {
            EXPECT_EQ(uint32_t(PR_GetSurfaceWidth(surface)), width);
            PR_FreeSurface(surface);
        }
        break;
    case R0_IMAGE_TGA:
        pixels = R0ImageReadTga(stream, &width, &height);
        break;
    case R0_IMAGE_JPG:
        pixels = R0ImageReadJpeg(stream, &width, &height);
        break;
    case R0_IMAGE_PNG:
        pixels = R0ImageReadPng(stream, &width, &height);
        break;
    default:
        ADD_FAILURE() << name;
    }
    if (pixels != nullptr) {
        EXPECT_TRUE(R0ImageSizeAllowed(width, height)) << name;
        // Reads the last byte the reported size promises, byte 59 for 5 by 3, so that a sanitizer
        // notices a block that is too small. volatile keeps the read from being dropped, and the
        // size_t cast keeps the product from wrapping at 32 bits.
        volatile uint8_t last = pixels[size_t(width) * height * 4 - 1];
        (void)last;
        R0MemFree(pixels);
    }
    R0MemFileClose(stream);
}

using ImageFuzzTest = TextureDeviceTest;

TEST_F(ImageFuzzTest, EveryDecoderSurvivesCutFiles) {
    for (const Fixture& f : Fixtures()) {
        // An empty fixture means that its writer failed; without this check the loop below would
        // run zero times and pass.
        ASSERT_FALSE(f.bytes.empty()) << f.name;
        for (size_t length = 0; length < f.bytes.size(); ++length)
            Decode(f.name, std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + long(length)));
    }
}

TEST_F(ImageFuzzTest, EveryDecoderSurvivesMutatedFiles) {
    // The seed is fixed, so a failing run can be repeated exactly.
    uint32_t seed = 0x2545F491u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after a short period, so they are shifted out;
        // 24 bits remain.
        return seed >> 8;
    };
    const uint8_t interesting[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0x10, 0x20, 0xFE};
    for (const Fixture& f : Fixtures()) {
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes = f.bytes;
            // One to four changes, which may fall on the same byte.
            const uint32_t changes = 1 + next() % 4;
            for (uint32_t k = 0; k < changes; ++k) {
                uint8_t& b = bytes[next() % bytes.size()];
                switch (next() % 3) {
                case 0:
                    b = uint8_t(next());
                    break;
                case 1:
                    b ^= uint8_t(1u << (next() % 8));
                    break;
                default:
                    // Values at the edges of signed and unsigned bytes, and single bits, which
                    // random bytes would hit rarely.
                    b = interesting[next() % sizeof interesting];
                }
            }
            // About one round in four also cuts the file. The new length is below the old one and
            // may be 0.
            if (next() % 4 == 0)
                bytes.resize(next() % bytes.size());
            Decode(f.name, bytes);
        }
    }
}

TEST_F(ImageFuzzTest, MutatedFilesMakeATextureOrNothing) {
    uint32_t seed = 7;
    for (const Fixture& f : Fixtures()) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint8_t> bytes = f.bytes;
            seed = seed * 1103515245u + 12345u;
            // The shift binds tighter than the or, so the mask is the top byte of seed with bit 0
            // set: 0x40 becomes 0x41. It is thus never 0, and the chosen byte does change.
            bytes[(seed >> 8) % bytes.size()] ^= uint8_t(seed >> 24 | 1);
            const int32_t handle =
                R0TextureCreateFromMemory(f.name.c_str(), bytes.data(), uint32_t(bytes.size()));
            // Handle 0 stands for no texture and is an accepted outcome. Another handle must have
            // a texture behind it and is released at once, so that the rounds do not pile up
            // textures.
            if (handle != 0) {
                EXPECT_NE(R0TextureEntry(handle)->texture, nullptr) << f.name;
                EXPECT_EQ(R0TextureRelease(handle), 0);
            }
        }
    }
}

} // namespace
