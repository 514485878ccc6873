// The headless audio kit's test side: readings the engine never asks for,
// failure injection, the create log, the pool and the live systems, and the
// reset. Tests and the headless demo include it; engine code does not.
#pragma once

#include "engine/host/host_audio.h"

// Readings of what the engine has set.
int32_t HostAudioSystemGet3DListenerAttributes(HostAudioSystem* system, int32_t listener,
                                               HostAudioVector* position, HostAudioVector* velocity,
                                               HostAudioVector* forward, HostAudioVector* up);
int32_t HostAudioSoundGetMode(HostAudioSound* sound, uint32_t* mode);
int32_t HostAudioSoundGetLength(HostAudioSound* sound, uint32_t* milliseconds);
int32_t HostAudioSoundGet3DMinMaxDistance(HostAudioSound* sound, float* minimum, float* maximum);
int32_t HostAudioSoundGetNumSyncPoints(HostAudioSound* sound, int32_t* count);
int32_t HostAudioChannelGetVolume(HostAudioSystem* system, HostAudioChannel channel, float* volume);
int32_t HostAudioChannelGetMode(HostAudioSystem* system, HostAudioChannel channel, uint32_t* mode);
int32_t HostAudioChannelGetLoopCount(HostAudioSystem* system, HostAudioChannel channel,
                                     int32_t* count);
int32_t HostAudioChannelGet3DAttributes(HostAudioSystem* system, HostAudioChannel channel,
                                        HostAudioVector* position, HostAudioVector* velocity);
int32_t HostAudioChannelGetChannelGroup(HostAudioSystem* system, HostAudioChannel channel,
                                        HostAudioChannelGroup** group);
int32_t HostAudioChannelGroupGetVolume(HostAudioChannelGroup* group, float* volume);
int32_t HostAudioChannelGroupGetName(HostAudioChannelGroup* group, char* name, int32_t nameSize);

// Operations whose next call can be made to fail.
enum HostAudioOperation : uint32_t {
    HOST_AUDIO_OP_MEMORY_INITIALIZE,
    HOST_AUDIO_OP_SYSTEM_CREATE,
    HOST_AUDIO_OP_SYSTEM_INIT,
    HOST_AUDIO_OP_CREATE_SOUND,
    HOST_AUDIO_OP_PLAY_SOUND,
    HOST_AUDIO_OP_CREATE_CHANNEL_GROUP,
    HOST_AUDIO_OP_COUNT
};
// The next call of the operation returns error (0 cancels).
void HostAudioFailNext(HostAudioOperation operation, int32_t error);

// One recorded create.
struct HostAudioCreateRecord {
    HostString name; // UTF-8 file name; empty for memory data
    uint32_t mode;
    bool hadInfo;
    uint32_t length;     // from the info, else 0
    uint32_t fileOffset; // from the info, else 0
    int32_t result;
};
const HostVector<HostAudioCreateRecord>& HostAudioCreateLog();

// The pool the kit was last given (null, 0 for its own allocator), and the
// number of live systems.
void HostAudioGetPool(void** pool, uint32_t* size);
int32_t HostAudioLiveSystemCount();

// Releases every system, forgets the pool, the statistics, the log and the
// injected failures, and sets virtual time aside.
void HostAudioReset();
