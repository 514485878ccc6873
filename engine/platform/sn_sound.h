// Sounds of the sound manager, and the stored records they come from.
//
// A sound resource is an "SnFm" record: a 20-byte head (settings id, default
// channel, priority) followed by the stored sound description of the sound
// system. Per-play settings come from "SsFm" records. Both are read in
// native order, after the archive's conversion.
#pragma once

#include "engine/platform/r0_sound.h"
#include "engine/platform/sn_sound_settings.h"
#include "engine/util/ut_string.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t SN_SETTINGS_NONE = 0xFFFFFFFF;     // no settings record: defaults
constexpr uint32_t SN_SETTINGS_OF_SOUND = 0xFFFFFFFE; // the sound's own settings id

// Head of an "SnFm" element; the sound description follows at offset 20.
struct SnSoundRecord {
    uint32_t settingsId; // SN_SETTINGS_NONE for none
    uint16_t defaultChannel;
    uint16_t priority;
    uint32_t reserved;       // not read
    uint32_t descriptionRef; // offset of the description from the element (20)
    uint32_t reserved2;
};
static_assert(sizeof(SnSoundRecord) == 20);
static_assert(offsetof(SnSoundRecord, defaultChannel) == 4);
static_assert(offsetof(SnSoundRecord, priority) == 6);
static_assert(offsetof(SnSoundRecord, descriptionRef) == 12);

// An "SsFm" element.
struct SnSoundSettingsRecord {
    uint16_t loopCount;
    uint16_t volume; // 0 to 255
    uint16_t mode;
    uint16_t reserved;
    float minDistance;
    float maxDistance;
    float x, y, z;
};
static_assert(sizeof(SnSoundSettingsRecord) == 28);
static_assert(offsetof(SnSoundSettingsRecord, minDistance) == 8);
static_assert(offsetof(SnSoundSettingsRecord, x) == 16);

// Loads a settings record over settings (volume / 255).
void SnSoundSettingsLoad(SnSoundSettings* settings, const SnSoundSettingsRecord* record);

// A sound made for one attach; the channel owns it while attached.
class SnSound {
  public:
    SnSound(uint32_t soundId, uint16_t defaultChannel, uint32_t settingsId, uint16_t priority,
            const R0SoundDescription* description);
    virtual ~SnSound() = default;
    SnSound(const SnSound&) = delete;
    SnSound& operator=(const SnSound&) = delete;

    // Asks the sound system for a channel; null on failure.
    virtual R0SoundChannel* Open(uint16_t mode, R0SoundSyncNotice syncNotice,
                                 R0SoundEndNotice endNotice);
    virtual bool IsFileSound() const { return false; }

    uint32_t soundId;                      // the "SnFm" resource id; -1 for a file
    const R0SoundDescription* description; // in the record; none for a file
    uint16_t lastChannel;
    uint32_t settingsId;
    uint16_t priority; // higher numbers win
};

// A plain sound file, opened as a stream.
class SnFileSound : public SnSound {
  public:
    SnFileSound(uint16_t priority, uint32_t location, const char* fileName);

    R0SoundChannel* Open(uint16_t mode, R0SoundSyncNotice syncNotice,
                         R0SoundEndNotice endNotice) override;
    bool IsFileSound() const override { return true; }

    uint32_t location;
    UtString fileName;
};
