/*
 * Assembles an emitter record from a stored definition that setters patch by byte offset, plus
 * spawn points and a model kept apart until Bytes joins them. Bytes works on a copy of the
 * definition, so the writer can be changed and serialised again.
 */
#include "tests/support/emitter_record_writer.h"

#include <utility>

// Starts from zeros, so a field not set here or by the test stays 0.
EmitterRecordWriter::EmitterRecordWriter() : definition_(570, 0) {
    Flags(0x8 | 0x1);
    Rate(100);
    Life(1000);
    Vector(kMovement, 1, 1, 1);
    Curve<uint8_t>(kRed, [](uint32_t) { return 255; });
    Curve<uint8_t>(kGreen, [](uint32_t) { return 255; });
    Curve<uint8_t>(kBlue, [](uint32_t) { return 255; });
    Curve<uint8_t>(kAlpha, [](uint32_t) { return 255; });
    Curve<float>(kWidth, [](uint32_t) { return 1; });
    Curve<float>(kHeight, [](uint32_t) { return 1; });
    Set<int16_t>(568, -1);
}

EmitterRecordWriter& EmitterRecordWriter::Vector(uint32_t offset, float x, float y, float z) {
    Set(offset, x);
    Set(offset + 4, y);
    return Set(offset + 8, z);
}

EmitterRecordWriter& EmitterRecordWriter::Point(float x, float y, float z, float rate) {
    points_.insert(points_.end(), {x, y, z, rate});
    return *this;
}

EmitterRecordWriter& EmitterRecordWriter::SpawnCount(uint16_t count) {
    count_ = count;
    return *this;
}

EmitterRecordWriter& EmitterRecordWriter::Model(std::vector<uint8_t> record) {
    model_ = std::move(record);
    return *this;
}

std::vector<uint8_t> EmitterRecordWriter::Bytes() const {
    std::vector<uint8_t> data = definition_;
    // A negative count_ means no override. Each point takes four floats, so 12 floats give a count
    // of 3.
    const uint16_t count = count_ >= 0 ? uint16_t(count_) : uint16_t(points_.size() / 4);
    std::memcpy(data.data() + kSpawnCount, &count, 2);
    // The points follow the definition directly, so their offset in the data is its size, 570.
    // This word and the count are written last and replace whatever Set put there.
    const uint32_t pointsWord = kSpawnPoints;
    std::memcpy(data.data() + 556, &pointsWord, 4);
    const size_t at = data.size();
    data.resize(at + points_.size() * 4);
    if (!points_.empty())
        std::memcpy(data.data() + at, points_.data(), points_.size() * 4);
    data.insert(data.end(), model_.begin(), model_.end());

    std::vector<uint8_t> record(8, 0);
    record[0] = 9;
    // The size leaves out the 8-byte header.
    const uint32_t size = uint32_t(data.size());
    std::memcpy(record.data() + 4, &size, 4);
    record.insert(record.end(), data.begin(), data.end());
    return record;
}
