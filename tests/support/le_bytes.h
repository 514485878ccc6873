// Little-endian words written into test records.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// The vector must already reach at + 4, since nothing here resizes it.
inline void PutLE32(std::vector<uint8_t>* b, uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = uint8_t(value >> (8 * i));
}
inline void PutLEFloat(std::vector<uint8_t>* b, uint32_t at, float value) {
    uint32_t word;
    // Moves the bits unchanged: 1.0f becomes 0x3F800000.
    std::memcpy(&word, &value, 4);
    PutLE32(b, at, word);
}
