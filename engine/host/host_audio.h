// The audio kit.
//
// A kit system owns a fixed number of voices ("channels"), sounds made from
// RIFF WAVE data (a file, a region of a file, or bytes in memory), channel
// groups and the 3D listener. The engine's sound system is its only user.
//
// The headless kit is deterministic: it mixes nothing, but it decodes the
// WAVE data for real (PCM format, length, "cue " points named by
// "LIST"/"adtl"/"labl"), so durations and sync points come from the data.
// Time is virtual: HostAudioAdvanceTime moves it (the sound system's frame
// update does, by the frame's milliseconds), and HostAudioSystemUpdate
// plays the elapsed time on every running channel and raises the channel
// callbacks (sync points passed, then the end). Callbacks are raised only
// inside HostAudioSystemUpdate. Every create is recorded, and tests can make
// the next call of an operation fail with a chosen kit error
// (host_audio_fake.h). The kit's records take C-library memory, never the
// engine heap current at a call.
//
// Results are kit error codes: 0 success, positive errors (HOST_AUDIO_ERR_*).
#pragma once

#include "engine/host/host_allocator.h"

#include <cstdint>

// Kit error codes.
enum : int32_t {
    HOST_AUDIO_OK = 0,
    HOST_AUDIO_ERR_BADPARAM = 1,       // a null or out-of-range argument
    HOST_AUDIO_ERR_INVALID_HANDLE = 2, // a channel that has ended or was stopped
    HOST_AUDIO_ERR_MEMORY = 3,         // the memory pool is exhausted
    HOST_AUDIO_ERR_FORMAT = 4,         // not RIFF WAVE PCM, or a damaged file
    HOST_AUDIO_ERR_INITIALIZED = 5,    // memory set-up after a system exists; second init
    HOST_AUDIO_ERR_UNINITIALIZED = 6,  // the system was not initialised
    HOST_AUDIO_ERR_NO_CHANNEL = 7,     // every channel is in use
    HOST_AUDIO_ERR_FILE_BAD = 8,       // a file that cannot be read (region past its end)
    HOST_AUDIO_ERR_NEEDS3D = 9,        // a 3D operation on a channel of a 2D sound
    HOST_AUDIO_ERR_FILE_NOTFOUND = 23,
};

// Mode bits of a sound and of a channel.
enum : uint32_t {
    HOST_AUDIO_LOOP_OFF = 0x00000001,
    HOST_AUDIO_LOOP_NORMAL = 0x00000002,
    HOST_AUDIO_3D = 0x00000010,
    HOST_AUDIO_SOFTWARE = 0x00000040,
    HOST_AUDIO_CREATESTREAM = 0x00000080,
    HOST_AUDIO_OPENMEMORY = 0x00000800,
    HOST_AUDIO_3D_LOGROLLOFF = 0x00100000,
    HOST_AUDIO_3D_LINEARROLLOFF = 0x00200000,
    HOST_AUDIO_UNICODE = 0x01000000, // the name is UTF-16 (char16_t)
    HOST_AUDIO_3D_CUSTOMROLLOFF = 0x04000000,
    HOST_AUDIO_LOWMEM = 0x08000000,
};

// Channel callback types.
enum : int32_t {
    HOST_AUDIO_CALLBACK_END = 0,       // value 0
    HOST_AUDIO_CALLBACK_SYNCPOINT = 1, // value = the sync point's index in the sound
};

// Extended information of a create: size must be 100; length is the byte
// count of memory data or of a file region; fileOffset starts the region.
struct HostAudioCreateInfo {
    int32_t size;
    uint32_t length;
    uint32_t fileOffset;
    uint8_t reserved[88];
};
static_assert(sizeof(HostAudioCreateInfo) == 100);

struct HostAudioVector {
    float x, y, z;
};

struct HostAudioSystem;
struct HostAudioSound;
struct HostAudioChannelGroup;
// A channel handle: 0 is none; a handle dies when its channel ends or stops,
// and calls with a dead handle give HOST_AUDIO_ERR_INVALID_HANDLE.
using HostAudioChannel = uint32_t;

using HostAudioChannelCallback = int32_t (*)(HostAudioChannel channel, int32_t type, int32_t value);

// Memory: before any system exists, hands the kit a pool (pool and size) or
// returns it to its own allocator (null, 0). With a pool every allocation of
// the kit is counted against the pool's size.
int32_t HostAudioMemoryInitialize(void* pool, uint32_t size);
int32_t HostAudioMemoryGetStats(uint32_t* current, uint32_t* peak);

// System.
int32_t HostAudioSystemCreate(HostAudioSystem** out);
int32_t HostAudioSystemInit(HostAudioSystem* system, int32_t maxChannels, uint32_t flags,
                            void* driverData);
int32_t HostAudioSystemRelease(HostAudioSystem* system); // releases its sounds and groups
int32_t HostAudioSystemUpdate(HostAudioSystem* system);
int32_t HostAudioSystemSet3DSettings(HostAudioSystem* system, float dopplerScale,
                                     float distanceFactor, float rolloffScale);
int32_t HostAudioSystemGet3DSettings(HostAudioSystem* system, float* dopplerScale,
                                     float* distanceFactor, float* rolloffScale);
// Velocity may be null (zero). Only listener 0 exists.
int32_t HostAudioSystemSet3DListenerAttributes(HostAudioSystem* system, int32_t listener,
                                               const HostAudioVector* position,
                                               const HostAudioVector* velocity,
                                               const HostAudioVector* forward,
                                               const HostAudioVector* up);

// Makes a sound. nameOrData is a full file path (8-bit Windows-1252, or
// UTF-16 with HOST_AUDIO_UNICODE) or, with HOST_AUDIO_OPENMEMORY, the data itself, which
// the kit reads in place and which must outlive the sound. info is required
// for memory data (its length) and optional for a file (length and offset of
// a region; no info or length 0 = the whole file).
int32_t HostAudioSystemCreateSound(HostAudioSystem* system, const void* nameOrData, uint32_t mode,
                                   const HostAudioCreateInfo* info, HostAudioSound** out);

// Starts the sound on channel index channelIndex, or on the first free one
// for -1. The new channel takes the sound's mode, volume 1, loop count -1,
// position 0 and the master group.
int32_t HostAudioSystemPlaySound(HostAudioSystem* system, int32_t channelIndex,
                                 HostAudioSound* sound, bool paused, HostAudioChannel* out);

int32_t HostAudioSystemGetMasterChannelGroup(HostAudioSystem* system, HostAudioChannelGroup** out);
int32_t HostAudioSystemCreateChannelGroup(HostAudioSystem* system, const char* name,
                                          HostAudioChannelGroup** out);

// Sounds.
int32_t HostAudioSoundRelease(HostAudioSound* sound); // stops its channels first
int32_t HostAudioSoundSet3DMinMaxDistance(HostAudioSound* sound, float minimum, float maximum);
// Sync point index (in offset order): its name, cut to nameSize - 1 bytes and
// terminated (name may be null), and its offset in milliseconds (may be null).
int32_t HostAudioSoundGetSyncPoint(HostAudioSound* sound, int32_t index, char* name,
                                   int32_t nameSize, uint32_t* offsetMilliseconds);

// Channels.
int32_t HostAudioChannelStop(HostAudioSystem* system, HostAudioChannel channel);
int32_t HostAudioChannelIsPlaying(HostAudioSystem* system, HostAudioChannel channel, bool* playing);
int32_t HostAudioChannelSetPaused(HostAudioSystem* system, HostAudioChannel channel, bool paused);
int32_t HostAudioChannelGetPaused(HostAudioSystem* system, HostAudioChannel channel, bool* paused);
int32_t HostAudioChannelSetVolume(HostAudioSystem* system, HostAudioChannel channel, float volume);
int32_t HostAudioChannelSetMode(HostAudioSystem* system, HostAudioChannel channel, uint32_t mode);
// -1 loops for ever, 0 plays once, n repeats n more times (with LOOP_NORMAL).
int32_t HostAudioChannelSetLoopCount(HostAudioSystem* system, HostAudioChannel channel,
                                     int32_t count);
int32_t HostAudioChannelSetPosition(HostAudioSystem* system, HostAudioChannel channel,
                                    uint32_t milliseconds);
int32_t HostAudioChannelGetPosition(HostAudioSystem* system, HostAudioChannel channel,
                                    uint32_t* milliseconds);
// Velocity may be null (zero). For a channel of a 3D sound only.
int32_t HostAudioChannelSet3DAttributes(HostAudioSystem* system, HostAudioChannel channel,
                                        const HostAudioVector* position,
                                        const HostAudioVector* velocity);
// Custom rolloff points (distance, volume pairs); null and 0 remove them.
int32_t HostAudioChannelSet3DCustomRolloff(HostAudioSystem* system, HostAudioChannel channel,
                                           const HostAudioVector* points, int32_t count);
int32_t HostAudioChannelSetChannelGroup(HostAudioSystem* system, HostAudioChannel channel,
                                        HostAudioChannelGroup* group);
int32_t HostAudioChannelSetUserData(HostAudioSystem* system, HostAudioChannel channel,
                                    void* userData);
int32_t HostAudioChannelGetUserData(HostAudioSystem* system, HostAudioChannel channel,
                                    void** userData);
// Installs the callback of one type (null removes it).
int32_t HostAudioChannelSetCallback(HostAudioSystem* system, HostAudioChannel channel, int32_t type,
                                    HostAudioChannelCallback callback);

// Channel groups. The master group cannot be released; releasing another
// moves its channels to the master group.
int32_t HostAudioChannelGroupGetNumChannels(HostAudioChannelGroup* group, int32_t* count);
int32_t HostAudioChannelGroupGetChannel(HostAudioChannelGroup* group, int32_t index,
                                        HostAudioChannel* channel);
int32_t HostAudioChannelGroupSetVolume(HostAudioChannelGroup* group, float volume);
int32_t HostAudioChannelGroupRelease(HostAudioChannelGroup* group);

// Moves virtual time on for every system; the next update plays it (the
// sound system's frame update calls it with the frame's milliseconds).
void HostAudioAdvanceTime(uint32_t milliseconds);
