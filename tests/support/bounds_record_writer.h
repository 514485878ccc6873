// Bounds records (kind 3) for tests: a volume, its chain of keyed
// sub-volumes and an optional embedded record of finer geometry, laid out
// as {header, volume, sub-volumes in chain order, embedded record}. The
// offsets of each part are kept so a test can corrupt a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BoundsShape {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    float centre[3] = {0, 0, 0};
    float radius = 0;
    float secondRadius = 0;
    uint8_t kind = 0;
};

class BoundsRecordWriter {
  public:
    explicit BoundsRecordWriter(const BoundsShape& volume) : volume_(volume) {}
    BoundsRecordWriter& Key(int16_t key, const BoundsShape& shape);
    // The finer geometry: a whole record (header included).
    BoundsRecordWriter& Geometry(std::vector<uint8_t> record);

    std::vector<uint8_t> Bytes();
    // Offsets from the record's first byte, valid after Bytes().
    uint32_t KeyAt(size_t i) const { return keyAt_[i]; }
    uint32_t GeometryAt() const { return geometryAt_; }

    // Byte offsets of the stored fields.
    static constexpr uint32_t kVolume = 8;            // the volume's first byte
    static constexpr uint32_t kGeometryWord = 8 + 44; // finer geometry offset
    static constexpr uint32_t kFirstKeyWord = 8 + 52; // first sub-volume offset
    static constexpr uint32_t kNextWord = 44;         // in a sub-volume

  private:
    struct Keyed {
        int16_t key;
        BoundsShape shape;
    };
    BoundsShape volume_;
    std::vector<Keyed> keys_;
    std::vector<uint8_t> geometry_;
    std::vector<uint32_t> keyAt_;
    uint32_t geometryAt_ = 0;
};

// A record of the kind with `size` data bytes of `fill`.
std::vector<uint8_t> PlainRecord(uint8_t kind, uint32_t size, uint8_t fill = 0);
// Writes a 32-bit word at the byte offset.
void PutWord(std::vector<uint8_t>* bytes, uint32_t at, uint32_t value);
