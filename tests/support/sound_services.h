// Sound and settings records as the resource manager would hold them, and
// the sound manager's record services over them: tests add sounds by id and
// see how often each sound's record is locked.
#pragma once

#include "engine/platform/sn_sound.h"
#include "engine/platform/sn_sound_manager.h"

#include <cstdint>
#include <map>
#include <vector>

struct TestSoundElement {
    std::vector<uint8_t> bytes; // "SnFm" element: head, description, sound
    int locks = 0;
};

// The records the services read; a test clears them in its set-up.
std::map<uint32_t, TestSoundElement>& TestSounds();
std::map<uint32_t, SnSoundSettingsRecord>& TestSoundSettings();

// A "SnFm" element of the wave (a whole wave file's bytes) under the id.
// False when the sound layer refuses its description.
bool TestAddSound(uint32_t id, const std::vector<uint8_t>& wave, uint16_t priority = 0,
                  uint16_t defaultChannel = 0, uint32_t settingsId = SN_SETTINGS_NONE);

// createSound, releaseSound and getSoundSettings over the records above
// (-3008 for an unknown id); the other services are the given ones.
SnSoundManagerServices TestSoundServices(const SnSoundManagerServices& others);
