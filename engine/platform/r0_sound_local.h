// State of the sound system shared by its source files.
#pragma once

#include "engine/platform/r0_sound.h"
#include "engine/util/r0_list.h"
#include "engine/util/ut_string.h"

constexpr uint32_t R0_SOUND_KIT_CHANNELS = 100;
constexpr uint32_t R0_SOUND_PAUSE_TABLE_SIZE = 256;
constexpr uint32_t R0_SOUND_GROUP_NAME_SIZE = 256;

// A named channel group, allocated from heap 0.
struct R0SoundGroup : r0listnode {
    char name[R0_SOUND_GROUP_NAME_SIZE]; // longer names are cut
    HostAudioChannelGroup* group;
};

struct R0SoundSystemState {
    HostAudioSystem* system;
    void* pool;
    R0List groups;
    HostAudioChannel paused[R0_SOUND_PAUSE_TABLE_SIZE];
    uint32_t pausedCount;
};

R0SoundSystemState& R0SoundState();

// The kit group of that name, made on first use; the master group for null.
// Null when the group can be neither found nor made.
HostAudioChannelGroup* R0SoundFindGroup(const char* name);

// The full path of an existing sound file at a location.
bool R0SoundResolveFile(uint32_t location, const char* name, UtString* path);
// The full path of the bank file whose name is the string-table entry of
// stringId, at the resource path. False when either is missing.
bool R0SoundResolveBankFile(uint32_t stringId, UtString* path);
// The path as the kit takes it, adding HOST_AUDIO_UNICODE to the kit mode
// for a UTF-16 path; null for a path the kit cannot take.
const void* R0SoundKitName(UtString* path, uint32_t* kitMode);

// The kit's copy of an engine vector; a null vector stays null.
class R0SoundKitVector {
  public:
    explicit R0SoundKitVector(const MpVector3D* v)
        : m_given(v != nullptr),
          m_vector(v ? HostAudioVector{v->x, v->y, v->z} : HostAudioVector{}) {}
    const HostAudioVector* Get() const { return m_given ? &m_vector : nullptr; }

  private:
    bool m_given;
    HostAudioVector m_vector;
};
