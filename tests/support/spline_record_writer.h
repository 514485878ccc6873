// Spline records (kind 10) for tests: {header, stored spline, key array,
// position records, orientation records, events list}, little-endian,
// offsets from the record's first byte. The offsets are kept so a test can corrupt them.
#pragma once

#include <cstdint>
#include <vector>

struct SplineRecordKey {
    bool hasPosition = true;
    float position[9] = {}; // position, in-tangent, out-tangent
    bool hasOrientation = false;
    float orientation[8] = {0, 0, 0, 1, 0, 0, 0, 0}; // quaternion, tangent
    float parameter = 0;
    float inverseSpan = 1;
};

struct SplineRecordLayout {
    uint32_t flags = 0x10;
    float length = 0;
    float speed = 1;
    float current = 0.5f; // a prepared spline starts at 0 whatever is stored
    uint32_t eventsOffset = 0;
    std::vector<SplineRecordKey> keys;
    // An animation list placed after the key records; when given, the
    // events offset points at it.
    std::vector<uint8_t> events;
};

struct SplineRecord {
    std::vector<uint8_t> bytes;
    uint32_t keysAt = 0;                  // the key array
    std::vector<uint32_t> positionsAt;    // each key's position record (0 none)
    std::vector<uint32_t> orientationsAt; // each key's orientation record (0 none)
    uint32_t eventsAt = 0;                // the events list (0 none)
};

SplineRecord WriteSplineRecord(const SplineRecordLayout& layout);

// Byte offsets in the record of the stored spline's words.
struct SplineRecordAt {
    static constexpr uint32_t kSpline = 8;
    static constexpr uint32_t kFlags = kSpline + 0;
    static constexpr uint32_t kCount = kSpline + 4;
    static constexpr uint32_t kKeys = kSpline + 16;
    static constexpr uint32_t kEvents = kSpline + 28;
};
