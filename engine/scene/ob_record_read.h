// Reads of an instance record's class fields (stored in native order).
#pragma once

#include "engine/platform/rs_record.h"

#include <cstdint>
#include <cstring>

inline float ObRecordFloat(const uint8_t* record, uint32_t offset) {
    const uint32_t word = RsReadU32(record + offset);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// count floats in a row (a colour).
inline void ObRecordFloats(const uint8_t* record, uint32_t offset, float* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        out[i] = ObRecordFloat(record, offset + 4 * i);
}
