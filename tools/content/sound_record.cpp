/*
 * Builds one buffer from a description and the sound bytes, so dataOffset counts from the buffer's
 * start.
 */
#include "tools/content/sound_record.h"

#include "engine/platform/r0_sound.h"

#include <cstring>

std::vector<uint8_t> TestSoundDescriptionBytes(const std::vector<uint8_t>& sound) {
    R0SoundDescription description{};
    description.fileOffset = -1;
    description.length = uint32_t(sound.size());
    description.dataOffset = sizeof(description);
    std::vector<uint8_t> bytes(sizeof(description) + sound.size());
    std::memcpy(bytes.data(), &description, sizeof(description));
    // An empty vector's data() may be null, which memcpy must not be given.
    if (!sound.empty())
        std::memcpy(bytes.data() + sizeof(description), sound.data(), sound.size());
    return bytes;
}
