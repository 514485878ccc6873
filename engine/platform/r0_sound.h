// The sound system: the platform layer's wrapper of the audio kit.
//
// It owns the kit's memory pool and system, turns the engine's stored sound
// descriptions into kit sounds (bytes in a record, a region of a sound bank
// file, or a plain sound file), plays them with the sound manager's settings,
// keeps named channel groups, reports a channel's end and its sync points
// back through the notices given when the sound was opened, pauses and
// resumes everything while the program is in the background, and saves and
// restores the machine's mixer levels.
//
// Everything runs on the main thread; the notices are called only from
// within R0SoundSystemUpdate.
#pragma once

#include "engine/host/host_audio.h"
#include "engine/platform/sn_sound_settings.h"
#include "engine/util/r0_math.h"

#include <cstddef>
#include <cstdint>

// Length from which a sound held in memory is streamed rather than decoded.
constexpr uint32_t R0_SOUND_STREAM_THRESHOLD = 34464;
// Name of the sync point that ends a sound where it stands.
#define R0_SOUND_END_PLAY_OFFSET "***EndPlayOffset***"

struct R0SoundChannel;
// A sync point was passed: its name and the name's length.
using R0SoundSyncNotice = void (*)(R0SoundChannel* channel, const char* name, uint32_t length);
// The sound ended (or reached its end-play sync point).
using R0SoundEndNotice = void (*)(R0SoundChannel* channel);

// One opened sound, allocated from the current heap.
struct R0SoundChannel {
    HostAudioSound* sound;
    HostAudioChannel channel;             // 0 until played
    const HostAudioVector* rolloffPoints; // custom rolloff: never set
    uint32_t rolloffPointCount;
    uint16_t mode;       // SN_SOUND_MODE_* of the settings
    uint32_t syncCursor; // milliseconds
    R0SoundSyncNotice syncNotice;
    R0SoundEndNotice endNotice;
};

// The stored sound description (28 bytes, native order after the record's
// conversion). The offsets count from the description's first byte.
struct R0SoundDescription {
    uint32_t reserved;
    int32_t fileOffset;  // in the bank file; -1: the bytes follow in the record
    uint32_t bankNameId; // string id of the bank file's name
    uint32_t trackSize;  // embedded event track, 0 for none
    uint32_t trackOffset;
    uint32_t length;     // of the sound in bytes
    uint32_t dataOffset; // of the sound bytes when fileOffset is -1
};
static_assert(sizeof(R0SoundDescription) == 28);
static_assert(offsetof(R0SoundDescription, fileOffset) == 4);
static_assert(offsetof(R0SoundDescription, bankNameId) == 8);
static_assert(offsetof(R0SoundDescription, trackSize) == 12);
static_assert(offsetof(R0SoundDescription, trackOffset) == 16);
static_assert(offsetof(R0SoundDescription, length) == 20);
static_assert(offsetof(R0SoundDescription, dataOffset) == 24);

// ---- System ----

// 0, or -1 when a system exists already (left working) or the kit fails.
// poolSize 0 leaves the kit on its own allocator.
int32_t R0SoundSystemInit(uint32_t poolSize);
// 0, or -1 when the kit refuses to give the pool back. Releases the groups
// and the system and frees the pool.
int32_t R0SoundSystemUninit();
// Pauses every playing channel that is not paused and remembers it; a
// second pause adds the channels it pauses to those already remembered.
void R0SoundSystemPause();
// Unpauses every remembered channel and forgets them.
void R0SoundSystemResume();
// Once a frame: moves the kit on by the frame's milliseconds and lets it
// play them; the channels' notices are called from here. (The headless
// kit's time is virtual and moves only here, so sounds last as long as the
// engine clock says; a kit that plays in real time has no use for it.)
void R0SoundSystemUpdate(uint32_t frameMilliseconds);
// The kit listener 0; velocity may be null.
void R0SoundSystemSetListener(const MpVector3D* position, const MpVector3D* velocity,
                              const MpVector3D* forward, const MpVector3D* up);
// Keeps the doppler scale and distance factor.
void R0SoundSystemSetRolloffScale(float scale);

// ---- Sounds ----

// Checks a description lying in the first available bytes of its record:
// the embedded track and the sound bytes must lie within them, and the file
// offset must be -1 or not negative. A track is prepared as a record (one
// that cannot be prepared stays unprepared: it is never read when the sound
// plays). False for a description that breaks these rules; only one that passed
// may be opened. The record must stay loaded while its sounds exist.
bool R0SoundDescriptionPrepare(R0SoundDescription* description, uint32_t available);
// The sound bytes of a prepared description held in its record, else null.
const uint8_t* R0SoundDescriptionGetData(const R0SoundDescription* description);
// The embedded track of a prepared description, else null.
const uint8_t* R0SoundDescriptionGetTrack(const R0SoundDescription* description);

// Opens a prepared description with the settings' mode bits; null on failure.
R0SoundChannel* R0SoundSystemOpenSound(const R0SoundDescription* description, uint16_t mode,
                                       R0SoundSyncNotice syncNotice, R0SoundEndNotice endNotice);
// Opens a plain sound file as a stream; null when the path does not resolve
// or the kit fails.
R0SoundChannel* R0SoundSystemOpenFile(uint32_t location, const char* fileName, uint16_t mode,
                                      R0SoundSyncNotice syncNotice, R0SoundEndNotice endNotice);
// Starts the channel with the settings (may be null), at the position (may
// be null; 3D sounds only), in the named group (null: the master group).
bool R0SoundSystemPlay(R0SoundChannel* channel, const SnSoundSettings* settings,
                       const MpVector3D* position, const char* groupName);

// Channel operations: nothing happens, and the result is 0 or false, for a
// null channel or one not played yet.
void R0SoundChannelStop(R0SoundChannel* channel);
// Stops, releases the kit sound and frees the record (null: nothing).
void R0SoundChannelRelease(R0SoundChannel* channel);
void R0SoundChannelPause(R0SoundChannel* channel);
void R0SoundChannelResume(R0SoundChannel* channel);
bool R0SoundChannelIsPlaying(R0SoundChannel* channel);
uint32_t R0SoundChannelGetPosition(R0SoundChannel* channel);         // milliseconds
void R0SoundChannelSetVolume(R0SoundChannel* channel, float volume); // above 1.0: 1.0
// Velocity may be null; 3D channels only.
void R0SoundChannelSet3DAttributes(R0SoundChannel* channel, const MpVector3D* position,
                                   const MpVector3D* velocity);
uint32_t R0SoundChannelGetSyncCursor(R0SoundChannel* channel);
void R0SoundChannelSetSyncCursor(R0SoundChannel* channel, uint32_t milliseconds);

// ---- Groups ----

// Moves a played channel into the named group (null: the master group).
void R0SoundSystemSetChannelGroup(R0SoundChannel* channel, const char* name);
// False when the group was neither found nor made.
bool R0SoundSystemSetGroupVolume(const char* name, float volume);
// The master group and every named group made so far take the volume; false
// when one refuses (the others are set all the same).
bool R0SoundSystemSetAllGroupVolumes(float volume);

// ---- Mixer ----

// save 1 saves the levels of up to five mixer devices, 0 writes back the
// values that were saved.
void R0SoundSystemMixer(int32_t save);

// The kit system, null before R0SoundSystemInit (for tests and the demo).
HostAudioSystem* R0SoundSystemGetKit();
