// The sound manager: numbered channels that play sounds from the archives'
// sound records or from sound files, with per-play settings, a 3D listener
// that follows a scene object, named sound groups, a per-channel event
// callback, and channel priorities with channel stealing.
//
// Channel ids are 16-bit; in a request 0xFFFF means any free channel (play)
// or every channel (stop, pause, resume), and 0xFFFE the sound's last
// channel. Main thread only; the sound system's notices arrive within
// SnSoundManager::Update and only set flags and queue sync values.
#pragma once

#include "engine/host/host_audio.h"
#include "engine/platform/sn_sound.h"
#include "engine/util/ut_list.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ObPosition;

constexpr uint16_t SN_CHANNEL_ANY = 0xFFFF;  // play: any free channel; stop: every channel
constexpr uint16_t SN_CHANNEL_LAST = 0xFFFE; // the sound's last channel
constexpr uint16_t SN_PRIORITY_OF_SOUND = 0xFFFF;
constexpr uint32_t SN_SYNC_QUEUE_SIZE = 5;

// Channel events.
enum : uint32_t {
    SN_EVENT_STARTED = 1,
    SN_EVENT_PAUSED = 2,
    SN_EVENT_RESUMED = 4,
    SN_EVENT_STOPPED = 8,   // on request, or at an end-play sync point
    SN_EVENT_FINISHED = 16, // stopped after the sound had finished by itself
    SN_EVENT_ATTACHED = 32,
    SN_EVENT_DETACHED = 64,
    SN_EVENT_SYNC = 128, // value = key id of the sync point's name
};

// Errors.
enum : int32_t {
    SN_ERR_GROUP = -8991,
    SN_ERR_FILE_SETTINGS = -8992,
    SN_ERR_START = -8993,
    SN_ERR_NOT_ATTACHED = -8994,
    SN_ERR_BAD_CHANNEL = -8995,
    SN_ERR_BUSY = -8997,
    SN_ERR_NO_CHANNEL = -8998,
    SN_ERR_ATTACH = -8999,
};

// Event callback: (event, sound id, channel id, user data, value); the
// result is not used.
using SnChannelCallback = int32_t (*)(uint32_t event, uint32_t soundId, uint16_t channelId,
                                      void* userData, uint32_t value);

struct SnChannel {
    uint16_t id;
    SnSound* sound;           // attached sound, or none
    SnSoundSettings settings; // as applied at the last attach
    UtString groupName;
    bool hasGroup;      // false: the master group
    ObPosition* object; // 3D source, or none
    MpVector3D position;
    SnChannelCallback callback;
    void* userData;
    uint8_t detachOnStop;
    uint8_t playing;
    uint8_t paused;
    uint8_t ended;                 // set by the sound system's end notice
    R0SoundChannel* systemChannel; // while attached
    uint32_t syncQueue[SN_SYNC_QUEUE_SIZE];
    uint32_t syncCount;
    uint32_t starts; // counts starts, to see a restart from a callback
};

// What the manager takes from the resource manager, the scene objects, the
// clock and the configuration. SnSoundManagerSetServices(null) puts back the
// engine's own.
struct SnSoundManagerServices {
    // Makes a sound from the "SnFm" record of the id and keeps the record
    // locked: 0, -4, or the lookup's error.
    int32_t (*createSound)(uint32_t soundId, SnSound** out);
    // Unlocks the sound's record and deletes the sound.
    int32_t (*releaseSound)(SnSound* sound);
    // Loads the "SsFm" record of the id over settings: 0 or the lookup's error.
    int32_t (*getSoundSettings)(uint32_t settingsId, SnSoundSettings* settings);
    // The object's world position.
    void (*getObjectPosition)(ObPosition* object, MpVector3D* position);
    // The forward and up directions of the object's world matrix.
    void (*getObjectOrientation)(ObPosition* object, MpVector3D* forward, MpVector3D* up);
    // Milliseconds between the previous frame and this one.
    uint32_t (*getFrameMilliseconds)();
    // True when the mixer must be neither saved nor restored.
    bool (*mixerSavingDisabled)();
};
void SnSoundManagerSetServices(const SnSoundManagerServices* services);

class SnSoundManager {
  public:
    // Makes channels 0 to count - 1 with heap 0 current and saves the mixer.
    static int32_t Init(uint16_t count);
    // At level activation: no listener, free range 0 to count - 1.
    static int32_t SetupLevel();
    // At a level switch: removes callbacks, stops and detaches every channel,
    // drops group names and objects, clears the user data.
    static void Reinit();
    // Reinit, then frees the channels with heap 0 current and restores the mixer.
    static void Shutdown();

    // Attaches the sound and starts the channel; the chosen channel id is
    // written back on success.
    static int32_t PlaySound(uint32_t soundId, uint16_t* channelId, uint32_t settingsId,
                             uint16_t priority, bool detachOnStop, ObPosition* object);
    // The sound's last channel, its own settings and priority, detach on
    // stop: the channel id, or 0xFFFF on failure.
    static uint16_t PlayDefault(uint32_t soundId, ObPosition* object);
    static int32_t PlayFile(uint32_t location, const char* fileName, uint16_t* channelId,
                            uint32_t settingsId, uint16_t priority, bool detachOnStop,
                            ObPosition* object);

    static int32_t Stop(uint16_t channelId);
    static int32_t Pause(uint16_t channelId);
    static int32_t Resume(uint16_t channelId);
    static uint8_t IsPlaying(uint16_t channelId);
    static uint32_t GetSoundID(uint16_t channelId); // -1 when none
    static float GetVolume(uint16_t channelId);
    // Above 1.0 becomes 1.0; the value is kept as given otherwise, and the
    // sound system gets it clamped to 0 to 1.
    static int32_t SetVolume(uint16_t channelId, float volume);
    static int32_t SetChannelGroup(uint16_t channelId, const char* groupName);
    static int32_t SetGroupVolume(const char* groupName, float volume);
    // The master group and every named group: 0, or SN_ERR_GROUP when one
    // refused.
    static int32_t SetAllGroupVolumes(float volume);
    static int32_t SetChannelCallback(uint16_t channelId, SnChannelCallback callback,
                                      void* userData = nullptr);
    static int32_t SetChannelObject(uint16_t channelId, ObPosition* object);
    static int32_t SetChannelPosition(uint16_t channelId, const MpVector3D& position);
    static void SetListener(ObPosition* object);
    static ObPosition* GetListener();
    static void SetListenerVelocity(bool on);
    static void SetRolloffScale(float scale);
    // Both clamped to count - 1 and written back.
    static void SetFreeChannelRange(uint16_t* first, uint16_t* last);
    static void Update();
    static void ObjectDestroyed(ObPosition* object);

    // The channel of an id, or null (for tests and the natives).
    static SnChannel* GetChannel(uint16_t channelId);
    static uint16_t GetChannelCount();
    static uint16_t GetMaxChannelsPlaying();
};
