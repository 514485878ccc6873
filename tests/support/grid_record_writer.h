// Heightfield records (kind 12) for tests: a collision grid laid out as
// {header, stored grid, cell flags, cell values, heights}, little-endian,
// with the arrays' offsets from the record's first byte. The offsets of the
// stored words are kept so a test can corrupt them.
#pragma once

#include <cstdint>
#include <vector>

struct GridRecordLayout {
    uint32_t width = 2;
    uint32_t depth = 2;
    float origin[3] = {0, 0, 0}; // x, base height, z
    float cellSize = 1;
    std::vector<uint8_t> flags;   // width x depth; zeros when empty
    std::vector<uint32_t> values; // 2 x width x depth; zeros when empty
    std::vector<float> heights;   // (width + 1) x (depth + 1); zeros when empty
};

std::vector<uint8_t> GridRecord(const GridRecordLayout& layout);

// Byte offsets in the record of the stored grid's words.
struct GridRecordAt {
    static constexpr uint32_t kGrid = 8;
    static constexpr uint32_t kWidth = kGrid + 24;
    static constexpr uint32_t kDepth = kGrid + 28;
    static constexpr uint32_t kCellSize = kGrid + 44;
    static constexpr uint32_t kFlags = kGrid + 48;
    static constexpr uint32_t kValues = kGrid + 52;
    static constexpr uint32_t kFurther = kGrid + 60;
    static constexpr uint32_t kHeights = kGrid + 68;
    static constexpr uint32_t kArrays = kGrid + 92; // the first array
};
