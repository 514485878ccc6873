// Per-play sound settings, shared by the sound manager and the sound system.
#pragma once

#include <cstdint>

// Mode bits of SnSoundSettings::mode.
enum : uint16_t {
    SN_SOUND_MODE_3D = 0x1,
    SN_SOUND_MODE_HARDWARE = 0x2,        // a 3D sound may be mixed in hardware
    SN_SOUND_MODE_LINEAR_ROLLOFF = 0x10, // else logarithmic
};

// Loop count: 0 plays once, 0xFFFF loops for ever, n repeats n more times.
constexpr uint16_t SN_SOUND_LOOP_FOREVER = 0xFFFF;

struct SnSoundSettings {
    uint16_t loopCount;
    uint16_t mode;
    float volume;      // 0 to 1
    float minDistance; // of the 3D rolloff
    float maxDistance;
    float x, y, z; // as stored in the settings record

    // The defaults: once, 2D, volume 1, distances 1 and 1e9, origin.
    void Init();
};
