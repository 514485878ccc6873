// Emitter definition records (kind 9) for tests: the 570-byte stored
// definition, the spawn points and an optional model record behind them.
// Fields are written at their stored byte offsets (native order), so a test
// can also set any word by its offset.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class EmitterRecordWriter {
  public:
    // Byte offsets in the definition (the record's data).
    enum : uint32_t {
        kFlags = 0,
        kRate = 4,
        kLifetime = 8,
        kParticleLife = 16,
        kLifeSpread = 20,
        kLifeModulus = 24,
        kSpawnCount = 28,
        kBoxHeight = 30,
        kBoxHeightModulus = 38,
        kDirectionSpread = 40,
        kDirectionModulus = 44,
        kSpeed = 46,
        kSpeedSpread = 50,
        kSpeedModulus = 54,
        kSizeSpread = 56,
        kHeightSpread = 60,
        kWidthScale = 64,
        kHeightScale = 68,
        kMovement = 72,
        kDirection = 84,
        kGravity = 96,
        kDrag = 100,
        kDampingX = 112,
        kDampingZ = 120,
        kNoiseFrequencies = 124,
        kNoiseAmplitudes = 140,
        kRed = 172,
        kGreen = 204,
        kBlue = 236,
        kAlpha = 268,
        kWidth = 300,
        kHeight = 428,
        kSpawnPoints = 570,
    };

    // Flags 0x8 | 0x1, rate 100, particle life 1000 ms, movement scale 1,
    // white opaque curves, width and height 1 throughout.
    EmitterRecordWriter();

    template <class T> EmitterRecordWriter& Set(uint32_t offset, T value) {
        std::memcpy(definition_.data() + offset, &value, sizeof value);
        return *this;
    }
    EmitterRecordWriter& Flags(uint32_t flags) { return Set(kFlags, flags); }
    EmitterRecordWriter& Rate(int32_t rate) { return Set(kRate, rate); }
    EmitterRecordWriter& Life(int32_t milliseconds) { return Set(kParticleLife, milliseconds); }
    EmitterRecordWriter& Vector(uint32_t offset, float x, float y, float z);
    // Each curve entry i gets value(i).
    template <class T, class F> EmitterRecordWriter& Curve(uint32_t offset, F value) {
        for (uint32_t i = 0; i < 32; ++i)
            Set(offset + i * sizeof(T), T(value(i)));
        return *this;
    }
    // A spawn point; the count word follows the points given (unless
    // SpawnCount sets another).
    EmitterRecordWriter& Point(float x, float y, float z, float rate);
    EmitterRecordWriter& SpawnCount(uint16_t count);
    // The model record (header included) behind the spawn points.
    EmitterRecordWriter& Model(std::vector<uint8_t> record);

    // The whole record: the 8-byte header {9, 0, 0, 0, size}, then the data.
    std::vector<uint8_t> Bytes() const;

  private:
    std::vector<uint8_t> definition_;
    std::vector<float> points_;
    std::vector<uint8_t> model_;
    int32_t count_ = -1;
};
