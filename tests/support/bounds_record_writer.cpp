/*
 * Serialises a bounds record into one byte vector, with links between its parts stored as relative
 * offsets. Key and Geometry just collect input; Bytes computes the layout, copies each shape
 * through PutShape, then fills in the links and refreshes the positions that KeyAt and GeometryAt
 * return. Words are copied in native byte order.
 */
#include "tests/support/bounds_record_writer.h"

#include <cstring>

namespace {

// Fills 44 bytes from `at`, leaving the kind byte and the link word at offset 44 to the caller.
// The buffer must already be large enough.
void PutShape(std::vector<uint8_t>* b, uint32_t at, const BoundsShape& s) {
    std::memcpy(b->data() + at, s.min, 12);
    std::memcpy(b->data() + at + 12, s.max, 12);
    std::memcpy(b->data() + at + 24, s.centre, 12);
    std::memcpy(b->data() + at + 36, &s.radius, 4);
    std::memcpy(b->data() + at + 40, &s.secondRadius, 4);
}

} // namespace

void PutWord(std::vector<uint8_t>* bytes, uint32_t at, uint32_t value) {
    std::memcpy(bytes->data() + at, &value, 4);
}

std::vector<uint8_t> PlainRecord(uint8_t kind, uint32_t size, uint8_t fill) {
    std::vector<uint8_t> b(8 + size, fill);
    b[0] = kind;
    b[1] = b[2] = b[3] = 0;
    PutWord(&b, 4, size);
    return b;
}

BoundsRecordWriter& BoundsRecordWriter::Key(int16_t key, const BoundsShape& shape) {
    keys_.push_back({key, shape});
    return *this;
}

BoundsRecordWriter& BoundsRecordWriter::Geometry(std::vector<uint8_t> record) {
    geometry_ = std::move(record);
    return *this;
}

std::vector<uint8_t> BoundsRecordWriter::Bytes() {
    const uint32_t keysAt = 8 + 60;
    const uint32_t geometryAt = keysAt + uint32_t(keys_.size()) * 52;
    std::vector<uint8_t> b(geometryAt + geometry_.size(), 0);
    b[0] = 3; // bounds record
    PutWord(&b, 4, uint32_t(b.size() - 8));
    PutShape(&b, kVolume, volume_);
    b[kVolume + 57] = volume_.kind;
    // Cleared so that a repeated call doesn't append a second set of positions.
    keyAt_.clear();
    for (size_t i = 0; i < keys_.size(); ++i) {
        const uint32_t at = keysAt + uint32_t(i) * 52;
        keyAt_.push_back(at);
        PutShape(&b, at, keys_[i].shape);
        // The link counts from this sub-volume's own start, so the next one is 52 bytes on; 0 ends
        // the chain.
        PutWord(&b, at + kNextWord, i + 1 < keys_.size() ? 52 : 0);
        std::memcpy(b.data() + at + 48, &keys_[i].key, 2);
        b[at + 51] = keys_[i].shape.kind;
    }
    if (!keys_.empty())
        PutWord(&b, kFirstKeyWord, keysAt - kVolume);
    geometryAt_ = 0;
    if (!geometry_.empty()) {
        geometryAt_ = geometryAt;
        std::memcpy(b.data() + geometryAt, geometry_.data(), geometry_.size());
        // Stored relative to the volume, unlike geometryAt_: with two keys the geometry starts at
        // byte 172 and the word holds 164.
        PutWord(&b, kGeometryWord, geometryAt - kVolume);
    }
    return b;
}
