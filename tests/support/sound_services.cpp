/*
 * Serves sounds and sound settings to a sound manager from two maps that tests fill. A sound is
 * one byte block, a record followed by its description, and CreateSound builds an SnSound from a
 * pointer into that block. The locks count goes up with each sound created and down with each one
 * released. An entry should therefore not be replaced or erased while its count is above 0.
 */
#include "tests/support/sound_services.h"

#include "engine/platform/r0_sound.h"
#include "tools/content/sound_record.h"

#include <cstring>

std::map<uint32_t, TestSoundElement>& TestSounds() {
    static std::map<uint32_t, TestSoundElement> sounds;
    return sounds;
}

std::map<uint32_t, SnSoundSettingsRecord>& TestSoundSettings() {
    static std::map<uint32_t, SnSoundSettingsRecord> settings;
    return settings;
}

bool TestAddSound(uint32_t id, const std::vector<uint8_t>& wave, uint16_t priority,
                  uint16_t defaultChannel, uint32_t settingsId) {
    SnSoundRecord head{settingsId, defaultChannel, priority, 0, sizeof(SnSoundRecord), 0};
    TestSoundElement& element = TestSounds()[id];
    element.bytes.resize(sizeof(head));
    std::memcpy(element.bytes.data(), &head, sizeof(head));
    std::vector<uint8_t> description = TestSoundDescriptionBytes(wave);
    element.bytes.insert(element.bytes.end(), description.begin(), description.end());
    // Comes after the last insert, because growing the vector may move the bytes being prepared.
    return R0SoundDescriptionPrepare(
        reinterpret_cast<R0SoundDescription*>(element.bytes.data() + sizeof(head)),
        uint32_t(element.bytes.size() - sizeof(head)));
}

namespace {

int32_t CreateSound(uint32_t id, SnSound** out) {
    auto found = TestSounds().find(id);
    if (found == TestSounds().end())
        return -3008;
    const uint8_t* bytes = found->second.bytes.data();
    SnSoundRecord head;
    std::memcpy(&head, bytes, sizeof(head));
    *out = new SnSound(id, head.defaultChannel, head.settingsId, head.priority,
                       reinterpret_cast<const R0SoundDescription*>(bytes + head.descriptionRef));
    ++found->second.locks;
    return 0;
}

int32_t ReleaseSound(SnSound* sound) {
    // The id is read from the object, so the count has to go down before the delete.
    --TestSounds()[sound->soundId].locks;
    delete sound;
    return 0;
}

int32_t GetSoundSettings(uint32_t id, SnSoundSettings* settings) {
    auto found = TestSoundSettings().find(id);
    if (found == TestSoundSettings().end())
        return -3008;
    SnSoundSettingsLoad(settings, &found->second);
    return 0;
}

} // namespace

// Works on a copy of the given table and swaps in three entries; the rest keep calling what the
// caller supplied.
SnSoundManagerServices TestSoundServices(const SnSoundManagerServices& others) {
    SnSoundManagerServices services = others;
    services.createSound = CreateSound;
    services.releaseSound = ReleaseSound;
    services.getSoundSettings = GetSoundSettings;
    return services;
}
