// TGA decoding: the 18-byte header, the id field skipped, then true-colour
// pixels (blue, green, red and for 32 bits alpha), raw or run-length.
#include "engine/graphics/r0_image.h"
#include "engine/graphics/r0_image_local.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/r0_memfile.h"

#include <cstddef>

namespace {

constexpr uint32_t HEADER = 18;
constexpr uint8_t TYPE_RUN_LENGTH = 10;
constexpr uint8_t TOP_DOWN = 0x20;
constexpr uint8_t RIGHT_TO_LEFT = 0x10;

// One stored pixel to red, green, blue, alpha.
void Put(uint8_t* out, const uint8_t* in, uint32_t bytes) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = bytes == 4 ? in[3] : 255;
}

// The buffer pixel of stored column x in a row.
uint8_t* At(uint8_t* row, uint32_t x, uint32_t width, bool rightToLeft) {
    return row + size_t(rightToLeft ? width - 1 - x : x) * 4;
}

// One run-length row: packets until the row's width is reached; pixels of
// a packet past the row's end are read and dropped. False when the data
// ends inside the row.
bool ReadRunRow(R0MemFile* stream, uint8_t* row, uint32_t width, uint32_t bytes, bool rightToLeft) {
    uint32_t x = 0;
    while (x < width) {
        uint8_t packet = 0;
        if (R0MemFileRead(&packet, 1, 1, stream) != 1)
            return false;
        const uint32_t count = (packet & 0x7Fu) + 1;
        uint8_t pixel[4];
        if (packet & 0x80) {
            if (R0MemFileRead(pixel, 1, bytes, stream) != bytes)
                return false;
            for (uint32_t i = 0; i < count && x < width; ++i, ++x)
                Put(At(row, x, width, rightToLeft), pixel, bytes);
        } else {
            for (uint32_t i = 0; i < count; ++i, ++x) {
                if (R0MemFileRead(pixel, 1, bytes, stream) != bytes)
                    return false;
                if (x < width)
                    Put(At(row, x, width, rightToLeft), pixel, bytes);
            }
        }
    }
    return true;
}

} // namespace

uint8_t* R0ImageReadTga(R0MemFile* stream, uint32_t* width, uint32_t* height) {
    uint8_t h[HEADER];
    if (stream == nullptr || R0MemFileRead(h, 1, HEADER, stream) != HEADER)
        return nullptr;
    const uint8_t idLength = h[0], colourMap = h[1], type = h[2];
    const uint32_t w = R0ImageLe16(h + 12), rows = R0ImageLe16(h + 14);
    const uint8_t depth = h[16], descriptor = h[17];
    if (colourMap != 0)
        return nullptr;
    const uint32_t bytes = depth / 8u;
    const bool trueColour = depth == 24 || depth == 32;
    if (type != TYPE_RUN_LENGTH && !trueColour)
        return nullptr;
    R0MemFileSeek(stream, idLength, 1);
    if (type != TYPE_RUN_LENGTH && uint64_t(w) * bytes * rows > stream->size - stream->position)
        return nullptr; // raw rows past the end of the file
    uint8_t* pixels = R0ImageAllocPixels(w, rows);
    if (pixels == nullptr)
        return nullptr;
    const bool rightToLeft = (descriptor & RIGHT_TO_LEFT) != 0;
    bool whole = true;
    auto* stored = type == TYPE_RUN_LENGTH ? nullptr : static_cast<uint8_t*>(R0MemAlloc(w * bytes));
    if (type != TYPE_RUN_LENGTH && stored == nullptr)
        whole = false;
    for (uint32_t y = 0; whole && y < rows; ++y) {
        uint8_t* row = pixels + size_t(descriptor & TOP_DOWN ? y : rows - 1 - y) * w * 4;
        if (type == TYPE_RUN_LENGTH) {
            if (trueColour)
                whole = ReadRunRow(stream, row, w, bytes, rightToLeft);
            continue; // other depths leave the row as it is
        }
        if (R0MemFileRead(stored, 1, w * bytes, stream) != w * bytes) {
            whole = false;
            break;
        }
        for (uint32_t x = 0; x < w; ++x)
            Put(At(row, x, w, rightToLeft), stored + size_t(x) * bytes, bytes);
    }
    R0MemFree(stored);
    return R0ImageFinish(whole, pixels, w, rows, width, height);
}
