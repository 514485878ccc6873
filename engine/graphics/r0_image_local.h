// What the image decoders share: little-endian fields of stored headers
// and the zeroed pixel block of a checked size.
#pragma once

#include <cstdint>

inline uint16_t R0ImageLe16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t R0ImageLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A zeroed block of width x height x 4 bytes from the current heap; null
// when the size is refused (R0ImageSizeAllowed) or memory runs out.
uint8_t* R0ImageAllocPixels(uint32_t width, uint32_t height);

// The end of a decode: the pixels with their size given out when done,
// else null with the pixels freed.
uint8_t* R0ImageFinish(bool done, uint8_t* pixels, uint32_t w, uint32_t h, uint32_t* width,
                       uint32_t* height);
