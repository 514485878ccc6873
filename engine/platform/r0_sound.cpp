// The sound system: start-up, shutdown, frame update, listener, pause and
// resume, and the named channel groups.
#include "engine/platform/r0_sound.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_sound_local.h"
#include "engine/util/ut_debug.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr float kDopplerScale = 0.0f;
constexpr float kDistanceFactor = 3.28f;
constexpr float kRolloffScale = 1.8f;

// Must run while the kit system still exists, because each kit group is released through it. The
// head is fetched afresh on each turn since its record is freed; the records were built with
// placement new, hence the explicit destructor call.
void ReleaseGroups() {
    R0SoundSystemState& state = R0SoundState();
    while (state.groups.head) {
        R0SoundGroup* group = static_cast<R0SoundGroup*>(state.groups.head);
        R0ListRemove(&state.groups, group);
        HostAudioChannelGroupRelease(group->group);
        group->~R0SoundGroup();
        R0MemFreeFromHeap(group, 0);
    }
}

// Gives the kit its own allocator back and frees the pool.
bool DropPool() {
    R0SoundSystemState& state = R0SoundState();
    // Without a pool the kit was never moved off its own allocator, so there is nothing to undo
    // and that counts as success.
    if (!state.pool)
        return true;
    // The kit has to let go of the pool before the memory is freed.
    bool ok = HostAudioMemoryInitialize(nullptr, 0) == HOST_AUDIO_OK;
    std::free(state.pool);
    state.pool = nullptr;
    return ok;
}

// Undoes a start-up that failed half-way.
int32_t FailInit(const char* trace) {
    UtDebugPrint("%s", trace);
    R0SoundSystemState& state = R0SoundState();
    // The system is released before the pool, because its memory may lie in there.
    if (state.system)
        HostAudioSystemRelease(state.system);
    state.system = nullptr;
    DropPool();
    return R0_ERR_FAILED;
}

// Pauses the playing, unpaused channels of a group and remembers them.
uint32_t PauseGroup(HostAudioChannelGroup* group) {
    R0SoundSystemState& state = R0SoundState();
    int32_t count = 0;
    if (!group || HostAudioChannelGroupGetNumChannels(group, &count) != HOST_AUDIO_OK)
        return 0;
    uint32_t pausedNow = 0;
    // A full table ends the walk: a channel that could not be remembered would never be resumed,
    // so it is left playing.
    for (int32_t i = 0; i < count && state.pausedCount < R0_SOUND_PAUSE_TABLE_SIZE; ++i) {
        HostAudioChannel channel = 0;
        // These starting values make a channel count as not eligible if the queries below leave
        // them unset.
        bool playing = false, paused = true;
        if (HostAudioChannelGroupGetChannel(group, i, &channel) != HOST_AUDIO_OK)
            continue;
        HostAudioChannelIsPlaying(state.system, channel, &playing);
        HostAudioChannelGetPaused(state.system, channel, &paused);
        if (!playing || paused)
            continue;
        if (HostAudioChannelSetPaused(state.system, channel, true) != HOST_AUDIO_OK)
            continue;
        // Only channels paused here are recorded, so a resume does not wake a sound that had been
        // paused on its own account earlier.
        state.paused[state.pausedCount++] = channel;
        ++pausedNow;
    }
    return pausedNow;
}

} // namespace

// The one state shared by the system functions here and the channel functions in
// r0_sound_channel.cpp. It is zeroed on first use, so the system reads as null until
// R0SoundSystemInit.
R0SoundSystemState& R0SoundState() {
    static R0SoundSystemState state{};
    return state;
}

HostAudioSystem* R0SoundSystemGetKit() {
    return R0SoundState().system;
}

int32_t R0SoundSystemInit(uint32_t poolSize) {
    R0SoundSystemState& state = R0SoundState();
    if (state.system) {
        UtDebugPrint("ERROR: R0SoundSystemInit -- was already init'd!\n");
        return R0_ERR_FAILED;
    }
    // Reached only when no system exists, so no live group is dropped from the list.
    R0ListInit(&state.groups);
    state.pausedCount = 0;
    // The kit takes its memory pool before a system is created; once one exists it is too late to
    // change allocators.
    if (poolSize != 0) {
        state.pool = std::malloc(poolSize);
        if (!state.pool || HostAudioMemoryInitialize(state.pool, poolSize) != HOST_AUDIO_OK) {
            std::free(state.pool);
            state.pool = nullptr;
            UtDebugPrint("ERROR: R0SoundSystemInit -- FMOD_Memory_Initialize() failed.\n");
            return R0_ERR_FAILED;
        }
    }
    // From here on a failure goes through FailInit, which undoes both the system and the pool and
    // leaves the state ready for another attempt.
    if (HostAudioSystemCreate(&state.system) != HOST_AUDIO_OK || !state.system)
        return FailInit("ERROR: R0SoundSystemInit -- FMOD_System_Create() failed.\n");
    if (HostAudioSystemInit(state.system, R0_SOUND_KIT_CHANNELS, 0, nullptr) != HOST_AUDIO_OK)
        return FailInit("ERROR: R0SoundSystemInit -- FMOD_System_Init() failed\n");
    HostAudioSystemSet3DSettings(state.system, kDopplerScale, kDistanceFactor, kRolloffScale);
    return 0;
}

int32_t R0SoundSystemUninit() {
    R0SoundSystemState& state = R0SoundState();
    // Without a system this goes straight to the pool, so a second call finds nothing to do and
    // returns 0.
    if (state.system) {
        uint32_t current = 0, peak = 0;
        // The peak is read first, while the system and its groups still hold their memory.
        HostAudioMemoryGetStats(&current, &peak);
        UtDebugPrint("R0SoundSystemUninit -- Sound system peak memory usage was %f K.\n",
                     double(peak) / 1024.0);
        ReleaseGroups();
        HostAudioSystemRelease(state.system);
        state.system = nullptr;
    }
    // The remembered handles belong to the released system and must not reach a later resume.
    state.pausedCount = 0;
    if (!DropPool()) {
        UtDebugPrint("ERROR: R0SoundSystemUninit -- FMOD_Memory_Initialize() failed.\n");
        return R0_ERR_FAILED;
    }
    return 0;
}

void R0SoundSystemPause() {
    R0SoundSystemState& state = R0SoundState();
    if (!state.system)
        return;
    HostAudioChannelGroup* master = nullptr;
    HostAudioSystemGetMasterChannelGroup(state.system, &master);
    // A channel met in both the master and a named group is remembered once: by the second visit
    // it is paused and PauseGroup skips it.
    uint32_t count = PauseGroup(master);
    for (r0listnode* node = state.groups.head; node; node = node->next)
        count += PauseGroup(static_cast<R0SoundGroup*>(node)->group);
    UtDebugPrint("R0SoundSystemPause: %d channels paused\n", int(count));
}

void R0SoundSystemResume() {
    R0SoundSystemState& state = R0SoundState();
    UtDebugPrint("R0SoundSystemResume %d sounds\n", int(state.pausedCount));
    // A refusal by the kit, as for a channel that is gone by now, is ignored and the rest are
    // still resumed. With nothing remembered the loop does not run, so a missing system does no
    // harm.
    for (uint32_t i = 0; i < state.pausedCount; ++i)
        HostAudioChannelSetPaused(state.system, state.paused[i], false);
    state.pausedCount = 0;
}

void R0SoundSystemUpdate(uint32_t frameMilliseconds) {
    HostAudioSystem* system = R0SoundState().system;
    if (!system)
        return;
    // Time moves first, so that the update plays up to the new moment and calls the notices that
    // fall within this frame.
    HostAudioAdvanceTime(frameMilliseconds);
    HostAudioSystemUpdate(system);
}

void R0SoundSystemSetListener(const MpVector3D* position, const MpVector3D* velocity,
                              const MpVector3D* forward, const MpVector3D* up) {
    // The vector wrappers are temporaries that live until the call returns, so the pointers from
    // Get must not be kept in variables beyond it.
    if (HostAudioSystem* system = R0SoundState().system)
        HostAudioSystemSet3DListenerAttributes(
            system, 0, R0SoundKitVector(position).Get(), R0SoundKitVector(velocity).Get(),
            R0SoundKitVector(forward).Get(), R0SoundKitVector(up).Get());
}

void R0SoundSystemSetRolloffScale(float scale) {
    HostAudioSystem* system = R0SoundState().system;
    float doppler = kDopplerScale, distance = kDistanceFactor, rolloff = 0.0f;
    // The present settings are read because the kit takes all three at once; only the rolloff read
    // here is thrown away.
    if (!system || HostAudioSystemGet3DSettings(system, &doppler, &distance, &rolloff) != 0)
        return;
    HostAudioSystemSet3DSettings(system, doppler, distance, scale);
}

// Finds a named group or makes it on first use, so asking for an unknown name has a lasting
// effect: the new group stays until R0SoundSystemUninit. A null name is the master group, which is
// not in the list.
HostAudioChannelGroup* R0SoundFindGroup(const char* name) {
    R0SoundSystemState& state = R0SoundState();
    if (!state.system)
        return nullptr;
    if (!name) {
        HostAudioChannelGroup* master = nullptr;
        HostAudioSystemGetMasterChannelGroup(state.system, &master);
        return master;
    }
    char key[R0_SOUND_GROUP_NAME_SIZE];
    // Long names are cut to the buffer and compared in that form, so two names that differ only
    // beyond the cut share one group. strncpy writes no terminator when it cuts, hence the next
    // line.
    std::strncpy(key, name, sizeof(key) - 1);
    key[sizeof(key) - 1] = '\0';
    for (r0listnode* node = state.groups.head; node; node = node->next) {
        R0SoundGroup* group = static_cast<R0SoundGroup*>(node);
        if (std::strcmp(group->name, key) == 0)
            return group->group;
    }
    HostAudioChannelGroup* made = nullptr;
    if (HostAudioSystemCreateChannelGroup(state.system, key, &made) != HOST_AUDIO_OK || !made)
        return nullptr;
    void* memory = R0MemAllocFromHeap(sizeof(R0SoundGroup), 0);
    if (!memory) {
        // Without a record the kit group could not be found or released later, so it is given back
        // at once.
        HostAudioChannelGroupRelease(made);
        return nullptr;
    }
    R0SoundGroup* group = new (memory) R0SoundGroup();
    std::memcpy(group->name, key, sizeof(key));
    group->group = made;
    // Being in the list is what lets pause, the volume setters and the shutdown reach the group.
    R0ListAddTail(&state.groups, group);
    return made;
}

void R0SoundSystemSetChannelGroup(R0SoundChannel* channel, const char* name) {
    if (!channel || !channel->channel)
        return;
    if (HostAudioChannelGroup* group = R0SoundFindGroup(name))
        HostAudioChannelSetChannelGroup(R0SoundState().system, channel->channel, group);
}

// Can be called before any sound uses the name: the group is made here with its volume, and later
// channels join it.
bool R0SoundSystemSetGroupVolume(const char* name, float volume) {
    HostAudioChannelGroup* group = R0SoundFindGroup(name);
    return group && HostAudioChannelGroupSetVolume(group, volume) == HOST_AUDIO_OK;
}

bool R0SoundSystemSetAllGroupVolumes(float volume) {
    bool all = R0SoundSystemSetGroupVolume(nullptr, volume);
    for (r0listnode* node = R0SoundState().groups.head; node; node = node->next) {
        HostAudioChannelGroup* group = static_cast<R0SoundGroup*>(node)->group;
        // The kit call stands before "&& all" on purpose. The other way round, one refusal would
        // short-circuit the calls for the remaining groups.
        all = HostAudioChannelGroupSetVolume(group, volume) == HOST_AUDIO_OK && all;
    }
    return all;
}
