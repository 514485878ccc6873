// Reading and writing the little-endian words of stored collision geometry
// (collision grids, world sector trees) byte by byte, whatever the host's
// order and the word's alignment.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>
#include <cstring>

inline uint32_t ClReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void ClWriteLE32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}
inline float ClReadLEFloat(const uint8_t* p) {
    const uint32_t word = ClReadLE32(p);
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}
inline MpVector3D ClReadLEVector(const uint8_t* p) {
    return MpVector3D(ClReadLEFloat(p), ClReadLEFloat(p + 4), ClReadLEFloat(p + 8));
}
