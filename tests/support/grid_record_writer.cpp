#include "tests/support/grid_record_writer.h"

#include <cstring>

namespace {

void Put(std::vector<uint8_t>* b, uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = uint8_t(value >> (8 * i));
}
void PutFloat(std::vector<uint8_t>* b, uint32_t at, float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    Put(b, at, word);
}

} // namespace

std::vector<uint8_t> GridRecord(const GridRecordSpec& spec) {
    const uint32_t cells = spec.width * spec.depth;
    const uint32_t corners = (spec.width + 1) * (spec.depth + 1);
    const uint32_t flagsAt = GridRecordAt::kArrays;
    const uint32_t valuesAt = flagsAt + (cells + 3) / 4 * 4;
    const uint32_t heightsAt = valuesAt + 8 * cells;
    std::vector<uint8_t> b(heightsAt + 4 * corners, 0);
    b[0] = 12; // heightfield record
    Put(&b, 4, uint32_t(b.size() - 8));
    const uint32_t g = GridRecordAt::kGrid;
    const float x1 = spec.origin[0] + spec.cellSize * float(spec.width);
    const float z1 = spec.origin[2] + spec.cellSize * float(spec.depth);
    float low = spec.origin[1], high = spec.origin[1];
    for (float h : spec.heights) {
        low = h + spec.origin[1] < low ? h + spec.origin[1] : low;
        high = h + spec.origin[1] > high ? h + spec.origin[1] : high;
    }
    const float box[6] = {spec.origin[0], low, spec.origin[2], x1, high, z1};
    for (int i = 0; i < 6; ++i)
        PutFloat(&b, g + 4 * i, box[i]);
    Put(&b, GridRecordAt::kWidth, spec.width);
    Put(&b, GridRecordAt::kDepth, spec.depth);
    PutFloat(&b, g + 32, spec.origin[0]);
    PutFloat(&b, g + 36, spec.origin[1]);
    PutFloat(&b, g + 40, spec.origin[2]);
    PutFloat(&b, GridRecordAt::kCellSize, spec.cellSize);
    Put(&b, GridRecordAt::kFlags, flagsAt);
    Put(&b, GridRecordAt::kValues, valuesAt);
    Put(&b, GridRecordAt::kHeights, heightsAt);
    PutFloat(&b, g + 80, spec.cellSize != 0 ? 1.0f / spec.cellSize : 0.0f);
    for (uint32_t i = 0; i < cells && i < spec.flags.size(); ++i)
        b[flagsAt + i] = spec.flags[i];
    for (uint32_t i = 0; i < 2 * cells && i < spec.values.size(); ++i)
        Put(&b, valuesAt + 4 * i, spec.values[i]);
    for (uint32_t i = 0; i < corners && i < spec.heights.size(); ++i)
        PutFloat(&b, heightsAt + 4 * i, spec.heights[i]);
    return b;
}
