// Small BMP and TGA files for the image decoders' tests, written byte by
// byte from a picture held as top-down rows of red, green, blue, alpha.
#pragma once

#include <cstdint>
#include <vector>

struct TestPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // width x height x 4, top row first
};

// A picture whose every pixel differs from its neighbours (alpha varies too
// unless opaque).
TestPicture TestPictureMake(uint32_t width, uint32_t height, bool opaque = true);

struct BmpPicture {
    int32_t width = 0;
    int32_t height = 0; // negative: rows stored top-down
    uint16_t bits = 24; // 1, 2, 4, 8 (indices), 24, 32 (colours); others: zero rows
    uint32_t compression = 0;
    std::vector<uint8_t> rgba;    // 24 and 32 bits: top-down rows
    std::vector<uint8_t> indices; // 1 to 8 bits: width x height, top-down rows
    std::vector<uint8_t> palette; // red, green, blue per entry (2^bits entries written)
};
// The 54-byte headers, the palette for 8 bits and fewer, then the rows
// bottom-up (or top-down for a negative height), padded to 4 bytes.
std::vector<uint8_t> BmpFileWrite(const BmpPicture& picture);

struct TgaPicture {
    uint16_t width = 0, height = 0;
    uint8_t depth = 24;     // 24 or 32 (other depths write 4-byte pixels as 32)
    uint8_t type = 2;       // 2 raw, 10 run-length
    uint8_t descriptor = 0; // 0x20 top-down rows, 0x10 right-to-left columns
    uint8_t colourMapType = 0;
    std::vector<uint8_t> id;   // the id field
    std::vector<uint8_t> rgba; // top-down rows, left to right
};
// The 18-byte header, the id field, then the pixels in the order the
// descriptor gives; run-length rows pack runs of equal pixels (at most 128
// a packet, never across a row).
std::vector<uint8_t> TgaFileWrite(const TgaPicture& picture);
