/*
 * Plans a spline record's offsets first, then writes the bytes through ChunkWriter in the same
 * order: header, spline, keys, positions, orientations, events. The two passes must agree on order
 * and sizes, or the stored offsets point at the wrong bytes.
 */
#include "tests/support/spline_record_writer.h"

#include "tools/content/chunk_writer.h"

SplineRecord WriteSplineRecord(const SplineRecordLayout& layout) {
    SplineRecord out;
    const uint32_t count = uint32_t(layout.keys.size());
    out.keysAt = 8 + 32;
    uint32_t at = out.keysAt + 16 * count;
    // One key with both records puts the key array at 40, the position at 40 + 16 = 56, the
    // orientation at 56 + 36 = 92 and the end at 124, so the size word holds 116.
    for (const SplineRecordKey& key : layout.keys) {
        out.positionsAt.push_back(key.hasPosition ? at : 0);
        at += key.hasPosition ? 36 : 0;
    }
    for (const SplineRecordKey& key : layout.keys) {
        out.orientationsAt.push_back(key.hasOrientation ? at : 0);
        at += key.hasOrientation ? 32 : 0;
    }
    // Without events the caller's offset is stored as given and eventsAt stays 0.
    uint32_t eventsOffset = layout.eventsOffset;
    if (!layout.events.empty()) {
        out.eventsAt = eventsOffset = at; // every part is a whole number of words
        at += uint32_t(layout.events.size());
    }
    ChunkWriter b;
    b.U8(10).Zeros(3).U32(at - 8); // a spline record of its data's size
    b.U32(layout.flags).U32(count).F32(layout.length).U32(0);
    b.U32(count > 0 ? out.keysAt : 0).F32(layout.speed).F32(layout.current);
    b.U32(eventsOffset);
    for (uint32_t i = 0; i < count; ++i) {
        const SplineRecordKey& key = layout.keys[i];
        b.U32(out.positionsAt[i]).U32(out.orientationsAt[i]);
        b.F32(key.parameter).F32(key.inverseSpan);
    }
    for (const SplineRecordKey& key : layout.keys)
        for (int j = 0; key.hasPosition && j < 9; ++j)
            b.F32(key.position[j]);
    for (const SplineRecordKey& key : layout.keys)
        for (int j = 0; key.hasOrientation && j < 8; ++j)
            b.F32(key.orientation[j]);
    if (!layout.events.empty())
        b.Raw(layout.events.data(), layout.events.size());
    out.bytes = b.Bytes();
    return out;
}
