// Sounds of the sound manager and their settings.
#include "engine/platform/sn_sound.h"

// Sets up playback settings, from defaults or from a stored record, and opens sound-system
// channels from a stored description or from a file name. Both Open methods share one signature,
// so channel code attaches a sound without asking which kind it holds.
void SnSoundSettings::Init() {
    loopCount = 0;
    mode = 0;
    volume = 1.0f;
    minDistance = 1.0f;
    maxDistance = 1e9f;
    x = y = z = 0.0f;
}

void SnSoundSettingsLoad(SnSoundSettings* settings, const SnSoundSettingsRecord* record) {
    settings->loopCount = record->loopCount;
    // Maps the stored 0 to 255 onto 0.0 to 1.0: 255 gives 1.0, 51 gives 0.2.
    settings->volume = float(record->volume) / 255.0f;
    settings->mode = record->mode;
    settings->minDistance = record->minDistance;
    settings->maxDistance = record->maxDistance;
    settings->x = record->x;
    settings->y = record->y;
    settings->z = record->z;
}

SnSound::SnSound(uint32_t soundId, uint16_t defaultChannel, uint32_t settingsId, uint16_t priority,
                 const R0SoundDescription* description)
    : soundId(soundId), description(description), lastChannel(defaultChannel),
      settingsId(settingsId), priority(priority) {}

R0SoundChannel* SnSound::Open(uint16_t mode, R0SoundSyncNotice syncNotice,
                              R0SoundEndNotice endNotice) {
    return R0SoundSystemOpenSound(description, mode, syncNotice, endNotice);
}

// The base gets no description because Open below works from location and name alone; id
// 0xFFFFFFFF marks a sound without a resource.
SnFileSound::SnFileSound(uint16_t priority, uint32_t location, const char* fileName)
    : SnSound(0xFFFFFFFF, 0, 0, priority, nullptr), location(location), fileName(fileName) {}

R0SoundChannel* SnFileSound::Open(uint16_t mode, R0SoundSyncNotice syncNotice,
                                  R0SoundEndNotice endNotice) {
    return R0SoundSystemOpenFile(location, UtStrGetChars(fileName.Buffer()), mode, syncNotice,
                                 endNotice);
}
