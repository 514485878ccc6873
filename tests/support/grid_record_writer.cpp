/*
 * Lays out a heightfield record in one pass: array offsets are computed first, the buffer is sized
 * from them and zeroed, then the stored grid and the arrays are filled in. A 2 x 2 grid has 4
 * cells and 9 corners, which puts flags at 100, values at 104 and heights at 136, for 172 bytes in
 * all.
 */
#include "tests/support/grid_record_writer.h"

#include "tests/support/le_bytes.h"

std::vector<uint8_t> GridRecord(const GridRecordLayout& layout) {
    const uint32_t cells = layout.width * layout.depth;
    const uint32_t corners = (layout.width + 1) * (layout.depth + 1);
    const uint32_t flagsAt = GridRecordAt::kArrays;
    // Rounds the one-byte flags up to whole words so the arrays behind them stay aligned: 9 cells
    // take 12 bytes.
    const uint32_t valuesAt = flagsAt + (cells + 3) / 4 * 4;
    const uint32_t heightsAt = valuesAt + 8 * cells;
    std::vector<uint8_t> b(heightsAt + 4 * corners, 0);
    b[0] = 12; // heightfield record
    PutLE32(&b, 4, uint32_t(b.size() - 8));
    const uint32_t g = GridRecordAt::kGrid;
    const float x1 = layout.origin[0] + layout.cellSize * float(layout.width);
    const float z1 = layout.origin[2] + layout.cellSize * float(layout.depth);
    // Both limits start at the base height, so the box includes it even without heights. With base
    // 10 and heights -2 and 3, the box runs from 8 to 13.
    float low = layout.origin[1], high = layout.origin[1];
    for (float h : layout.heights) {
        low = h + layout.origin[1] < low ? h + layout.origin[1] : low;
        high = h + layout.origin[1] > high ? h + layout.origin[1] : high;
    }
    const float box[6] = {layout.origin[0], low, layout.origin[2], x1, high, z1};
    for (int i = 0; i < 6; ++i)
        PutLEFloat(&b, g + 4 * i, box[i]);
    PutLE32(&b, GridRecordAt::kWidth, layout.width);
    PutLE32(&b, GridRecordAt::kDepth, layout.depth);
    PutLEFloat(&b, g + 32, layout.origin[0]);
    PutLEFloat(&b, g + 36, layout.origin[1]);
    PutLEFloat(&b, g + 40, layout.origin[2]);
    PutLEFloat(&b, GridRecordAt::kCellSize, layout.cellSize);
    PutLE32(&b, GridRecordAt::kFlags, flagsAt);
    PutLE32(&b, GridRecordAt::kValues, valuesAt);
    PutLE32(&b, GridRecordAt::kHeights, heightsAt);
    // The reciprocal of the cell size, with 0 stored for a zero size to avoid the division.
    PutLEFloat(&b, g + 80, layout.cellSize != 0 ? 1.0f / layout.cellSize : 0.0f);
    // A short input array leaves the remaining entries zero, and extra entries are ignored; the
    // same holds for values and heights below.
    for (uint32_t i = 0; i < cells && i < layout.flags.size(); ++i)
        b[flagsAt + i] = layout.flags[i];
    for (uint32_t i = 0; i < 2 * cells && i < layout.values.size(); ++i)
        PutLE32(&b, valuesAt + 4 * i, layout.values[i]);
    for (uint32_t i = 0; i < corners && i < layout.heights.size(); ++i)
        PutLEFloat(&b, heightsAt + 4 * i, layout.heights[i]);
    return b;
}
