// Sound descriptions (alone, at any byte of their record, and as a sound
// element converted from an archive's order) and wave data.
#include "engine/host/host_audio_local.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_endian.h"
#include "tests/fuzz/fz_target.h"

#include <cstdlib>
#include <cstring>

int FzSoundDescription(const uint8_t* data, size_t size) {
    FzStart();
    if (size < 1 || size > 0xFFFFFFFFu)
        return 0;
    // First byte: bits 0-1 the description's distance from an aligned
    // address, bit 2 a sound element (20-byte head first, big-endian) rather
    // than a description alone.
    const uint32_t shift = data[0] & 3;
    const bool element = (data[0] & 4) != 0;
    const uint32_t length = uint32_t(size - 1);
    auto* block = static_cast<uint8_t*>(std::malloc(length + shift + 1));
    uint8_t* at = block + shift;
    std::memcpy(at, data + 1, length);
    if (element) {
        RsSoundResConvert(at, length, UtEndianGetConverter(UT_BYTEORDER_BIG, UT_BYTEORDER_NATIVE));
    } else {
        auto* description = reinterpret_cast<R0SoundDescription*>(at);
        if (R0SoundDescriptionPrepare(description, length)) {
            R0SoundDescriptionGetData(description);
            R0SoundDescriptionGetTrack(description);
        }
    }
    std::free(block);
    return 0;
}

int FzWave(const uint8_t* data, size_t size) {
    FzStart();
    auto* block = static_cast<uint8_t*>(std::malloc(size + 1));
    std::memcpy(block, data, size);
    HostAudioWave wave;
    HostAudioDecodeWave(block, size, &wave);
    std::free(block);
    return 0;
}
