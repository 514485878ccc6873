// The headless audio kit: systems, sounds, channels, groups and virtual time.
#include "engine/host/host_audio_fake.h"
#include "engine/host/host_audio_local.h"
#include "engine/host/host_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// What each kind of kit object costs in the pool.
constexpr uint32_t kSystemCost = 16384;
// Costs are in the same unit as the pool size. Each channel is charged at init, whether or not it
// ever plays.
constexpr uint32_t kVoiceCost = 512;
// Charged for every sound, on top of either its PCM size or the fixed stream buffer.
constexpr uint32_t kSoundCost = 256;
constexpr uint32_t kStreamBufferCost = 32768;
constexpr uint32_t kGroupCost = 256;
// Loop turns one update plays with callbacks; beyond them it only skips ahead.
constexpr int kMaxLoopTurnsPerUpdate = 1000;

// One channel slot. Callers hold a handle made of slot number and generation, never a pointer to
// this.
struct Voice {
    // Raised each time the slot is freed, so handles to the earlier use stop matching.
    uint16_t generation = 0;
    bool used = false;
    bool ending = false; // inside its end callback
    HostAudioSound* sound = nullptr;
    bool paused = false;
    float volume = 1.0f;
    uint32_t mode = 0;
    // Turns still to go when the mode loops: -1 repeats without end, 0 stops at the next end.
    int32_t loopCount = -1;
    uint32_t positionMs = 0;
    bool freshPosition = true; // a sync point at positionMs is still ahead
    HostAudioVector position{};
    HostAudioVector velocity{};
    // Only the number of points is kept; the points themselves are not copied.
    int32_t rolloffPointCount = 0;
    // Set to the master group when a sound starts, and back to it when the voice's own group is
    // released.
    HostAudioChannelGroup* group = nullptr;
    void* userData = nullptr;
    // Indexed by the callback type, which is why HostAudioChannelSetCallback checks the type
    // first.
    HostAudioChannelCallback callbacks[2] = {};
};

} // namespace

// Created by listing its fields in order in HostAudioSystemCreateSound, so a reordered or inserted
// field must be matched there.
struct HostAudioSound {
    HostAudioSystem* system;
    uint32_t mode;
    HostAudioWave wave;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    // The exact amount charged at creation, kept so that release gives back the same.
    uint32_t cost;
};

// Also initialised by field order: system, name, master. The volume is only stored and read back.
struct HostAudioChannelGroup {
    HostAudioSystem* system;
    HostString name;
    bool master;
    float volume = 1.0f;
};

struct HostAudioSystem {
    bool initialised = false;
    // Sized once at init and not resized afterwards, so slot indexes and Voice pointers stay good
    // while the system lives.
    HostVector<Voice> voices;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    HostAudioVector listenerPosition{};
    HostAudioVector listenerVelocity{};
    HostAudioVector listenerForward{0, 0, 1};
    HostAudioVector listenerUp{0, 1, 0};
    // Kept out of the groups list, so releasing the listed groups leaves it standing for the
    // voices that move to it.
    HostAudioChannelGroup* master = nullptr;
    HostVector<HostAudioChannelGroup*> groups;
    HostVector<HostAudioSound*> sounds;
    // Time added by HostAudioAdvanceTime and not yet played by an update.
    uint64_t pendingMs = 0;
    // Covers the system, its voices and its master group. Sounds and other groups give back their
    // own charges.
    uint32_t cost = 0;
};

namespace {

struct KitState {
    // Only remembered and reported: objects are not placed in this memory, but its presence turns
    // on the size limit in Charge.
    void* pool = nullptr;
    uint32_t poolSize = 0;
    uint32_t current = 0;
    uint32_t peak = 0;
    HostVector<HostAudioSystem*> systems;
    HostVector<HostAudioCreateRecord> createLog;
    // One pending error for each operation, with 0 for none.
    int32_t failNext[HOST_AUDIO_OP_COUNT] = {};
};

KitState& Kit() {
    // Built on first use, so the kit does not depend on the order in which static objects are
    // initialised.
    static KitState state;
    return state;
}

int32_t TakeFailure(HostAudioOperation operation) {
    int32_t error = Kit().failNext[operation];
    // The error is cleared as it is read, so a planned failure hits one call and the next goes
    // ahead.
    Kit().failNext[operation] = 0;
    return error;
}

bool Charge(uint32_t bytes) {
    KitState& kit = Kit();
    // Without a pool there is no limit. The comparison subtracts instead of adding, so it cannot
    // overflow: with a pool of 20000 and 16384 in use, a request for 4000 fails because 16384
    // exceeds 16000.
    if (kit.pool && (bytes > kit.poolSize || kit.current > kit.poolSize - bytes))
        return false;
    kit.current += bytes;
    kit.peak = std::max(kit.peak, kit.current);
    return true;
}

void Uncharge(uint32_t bytes) {
    // Clamped, so giving back more than is charged ends at 0 instead of wrapping.
    Kit().current -= std::min(bytes, Kit().current);
}

HostAudioChannel Handle(size_t index, uint16_t generation) {
    // The slot number is stored plus one, so 0 is never a real handle. Slot 2 in generation 5
    // gives 0x00050003.
    return (uint32_t(generation) << 16) | uint32_t(index + 1);
}

// Turns a handle back into its voice, or null when the system is not initialised, the slot is out
// of range or free, or the generation has moved on. The other channel functions rely on it to
// refuse stale handles.
Voice* Find(HostAudioSystem* system, HostAudioChannel channel) {
    if (!system || !system->initialised)
        return nullptr;
    uint32_t index = (channel & 0xFFFF);
    if (index == 0 || index > system->voices.size())
        return nullptr;
    Voice& voice = system->voices[index - 1];
    if (!voice.used || voice.generation != (channel >> 16))
        return nullptr;
    return &voice;
}

void FreeVoice(Voice& voice) {
    // Everything returns to its defaults except the generation, which goes up by one and wraps
    // after 65535. After slot 2 is freed, 0x00050003 no longer matches because the slot is in
    // generation 6. No callback is made.
    uint16_t generation = uint16_t(voice.generation + 1);
    voice = Voice();
    voice.generation = generation;
}

// Reads the whole file, or the region [offset, offset + length) of it.
int32_t ReadFile(const std::string& path, uint32_t offset, uint32_t length,
                 std::vector<uint8_t>* out) {
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file)
        return HOST_AUDIO_ERR_FILE_NOTFOUND;
    int32_t result = HOST_AUDIO_OK;
    long size = (std::fseek(file, 0, SEEK_END) == 0) ? std::ftell(file) : -1;
    if (size < 0) {
        result = HOST_AUDIO_ERR_FILE_BAD;
    } else if (length == 0) {
        // A length of 0 asks for the whole file, and the offset is then ignored.
        offset = 0;
        length = uint32_t(std::min<long>(size, long(UINT32_MAX)));
    } else if (uint64_t(offset) + length > uint64_t(size)) {
        result = HOST_AUDIO_ERR_FILE_BAD;
    }
    if (result == HOST_AUDIO_OK) {
        out->resize(length);
        // A short read counts as a bad file, so the caller gets either all the requested bytes or
        // an error.
        if (std::fseek(file, long(offset), SEEK_SET) != 0 ||
            std::fread(out->data(), 1, length, file) != length)
            result = HOST_AUDIO_ERR_FILE_BAD;
    }
    std::fclose(file);
    return result;
}

void ReleaseGroup(HostAudioChannelGroup* group) {
    HostAudioSystem* system = group->system;
    // Voices in the group keep playing under the master group; otherwise they would point at a
    // deleted object.
    for (Voice& voice : system->voices)
        if (voice.used && voice.group == group)
            voice.group = system->master;
    auto& groups = system->groups;
    groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
    Uncharge(kGroupCost);
    HostDeleteObject(group);
}

// Plays elapsed milliseconds on a voice: the sync points passed (indexes, in
// order) and whether the sound reached its end. A point is passed when the
// position reaches it; one at the very position a play or a loop turn starts
// from counts as well.
bool Step(Voice& voice, uint64_t elapsed, std::vector<int32_t>* passed) {
    const HostAudioWave& wave = voice.sound->wave;
    const uint64_t length = wave.lengthMs;
    // If both loop bits are set, the off bit wins.
    const bool looping =
        (voice.mode & HOST_AUDIO_LOOP_NORMAL) && !(voice.mode & HOST_AUDIO_LOOP_OFF);
    // No time means no progress, so points at the start are not reported yet. A sound of length 0
    // is the exception and ends at once.
    if (elapsed == 0 && length > 0)
        return false;
    uint64_t position = voice.positionMs;
    uint64_t remaining = elapsed;
    bool inclusive = voice.freshPosition;
    // Used up here, so a later step does not report the point at the current position a second
    // time.
    voice.freshPosition = false;
    // Each turn covers one pass to the end of the sound. With length 1000, position 900 and 300
    // elapsed, a looping voice first covers 900 to 1000, then 0 to 200, and stops at 200.
    for (int turn = 0;; ++turn) {
        uint64_t end = position + remaining;
        uint64_t stop = std::min(end, length);
        if (turn < kMaxLoopTurnsPerUpdate) {
            for (size_t k = 0; k < wave.syncPoints.size(); ++k) {
                // Points are collected in stored order within a turn, and turn after turn, so a
                // short loop can list the same index several times.
                uint64_t offset = wave.syncPoints[k].offsetMs;
                if ((inclusive ? offset >= position : offset > position) && offset <= stop)
                    passed->push_back(int32_t(k));
            }
        }
        // Reaching exactly the length counts as the end, not as a position inside the sound.
        if (end < length) {
            voice.positionMs = uint32_t(end);
            return false;
        }
        remaining = end - length;
        if (!looping || voice.loopCount == 0 || length == 0) {
            voice.positionMs = uint32_t(length);
            return true;
        }
        // A negative count is left alone, which keeps an endless loop endless.
        if (voice.loopCount > 0)
            --voice.loopCount;
        position = 0;
        // A new turn starts at 0, and a point placed at 0 has to be reported again.
        inclusive = true;
        // Past the limit whole turns are skipped by arithmetic, and their sync points are not
        // reported, which bounds the work of one huge time step.
        if (turn >= kMaxLoopTurnsPerUpdate) {
            if (voice.loopCount < 0) {
                remaining %= length;
            } else {
                // Skips no more turns than are left. With length 100, 250 remaining and one loop
                // left, it skips one turn, leaving 150 and a count of 0, so the next pass ends the
                // sound.
                uint64_t skip = std::min<uint64_t>(uint64_t(voice.loopCount), remaining / length);
                voice.loopCount -= int32_t(skip);
                remaining -= skip * length;
            }
        }
    }
}

} // namespace

// ---- Memory ----

int32_t HostAudioMemoryInitialize(void* pool, uint32_t size) {
    // The planned failure is taken before any other check, so it is used up even by a call that
    // would have been refused anyway.
    if (int32_t error = TakeFailure(HOST_AUDIO_OP_MEMORY_INITIALIZE))
        return error;
    KitState& kit = Kit();
    // The counters are reset below, which would lose the charges of systems that are still alive.
    if (!kit.systems.empty())
        return HOST_AUDIO_ERR_INITIALIZED;
    // Pool and size go together: either both are given or neither, and neither removes the limit.
    if ((pool == nullptr) != (size == 0))
        return HOST_AUDIO_ERR_BADPARAM;
    kit.pool = pool;
    kit.poolSize = size;
    kit.current = 0;
    kit.peak = 0;
    return HOST_AUDIO_OK;
}

int32_t HostAudioMemoryGetStats(uint32_t* current, uint32_t* peak) {
    if (current)
        *current = Kit().current;
    if (peak)
        *peak = Kit().peak;
    return HOST_AUDIO_OK;
}

// ---- System ----

int32_t HostAudioSystemCreate(HostAudioSystem** out) {
    if (!out)
        return HOST_AUDIO_ERR_BADPARAM;
    *out = nullptr;
    // The output is already null at this point, so a failed creation does not leave an old pointer
    // behind.
    if (int32_t error = TakeFailure(HOST_AUDIO_OP_SYSTEM_CREATE))
        return error;
    HostAudioSystem* system = Charge(kSystemCost) ? HostNewObject<HostAudioSystem>() : nullptr;
    if (!system)
        return HOST_AUDIO_ERR_MEMORY;
    system->cost = kSystemCost;
    Kit().systems.push_back(system);
    *out = system;
    return HOST_AUDIO_OK;
}

int32_t HostAudioSystemInit(HostAudioSystem* system, int32_t maxChannels, uint32_t flags,
                            void* driverData) {
    // The upper limit keeps slot number plus one within the low 16 bits of a handle.
    if (!system || maxChannels <= 0 || maxChannels > 0xFFFE)
        return HOST_AUDIO_ERR_BADPARAM;
    if (system->initialised)
        return HOST_AUDIO_ERR_INITIALIZED;
    if (int32_t error = TakeFailure(HOST_AUDIO_OP_SYSTEM_INIT))
        return error;
    // For 32 channels this is 32 * 512 + 256 = 16640, the last part being the master group.
    uint32_t cost = uint32_t(maxChannels) * kVoiceCost + kGroupCost;
    if (!Charge(cost))
        return HOST_AUDIO_ERR_MEMORY;
    system->cost += cost;
    system->voices.assign(size_t(maxChannels), Voice());
    system->master = HostNewObject<HostAudioChannelGroup>(system, HostString("master"), true);
    if (!system->master)
        return HOST_AUDIO_ERR_MEMORY;
    // Set last, because Find and the creating functions take it to mean that voices and master
    // group exist.
    system->initialised = true;
    return HOST_AUDIO_OK;
}

int32_t HostAudioSystemRelease(HostAudioSystem* system) {
    KitState& kit = Kit();
    // The pointer is looked up in the list before it is used, so a system that was already
    // released is refused without being read.
    auto found = std::find(kit.systems.begin(), kit.systems.end(), system);
    if (!system || found == kit.systems.end())
        return HOST_AUDIO_ERR_BADPARAM;
    // Each release removes the sound from this list, which is what makes the loop end.
    while (!system->sounds.empty())
        HostAudioSoundRelease(system->sounds.back());
    // Groups go before the master group, since ReleaseGroup hands their voices over to it.
    while (!system->groups.empty())
        ReleaseGroup(system->groups.back());
    HostDeleteObject(system->master);
    // Returns the charges for the system, voices and master group; the loops above returned those
    // for sounds and groups.
    Uncharge(system->cost);
    kit.systems.erase(found);
    HostDeleteObject(system);
    return HOST_AUDIO_OK;
}

// Plays the pending time on every running channel and makes the callbacks. A callback may stop,
// start or pause channels, but must not release the system, which the loop goes on using.
int32_t HostAudioSystemUpdate(HostAudioSystem* system) {
    if (!system)
        return HOST_AUDIO_ERR_BADPARAM;
    if (!system->initialised)
        return HOST_AUDIO_ERR_UNINITIALIZED;
    uint64_t elapsed = system->pendingMs;
    // Cleared before any callback runs, so time added from inside a callback is kept for the next
    // update.
    system->pendingMs = 0;
    // Only the channels running now play; one started from a callback waits.
    std::vector<HostAudioChannel> running;
    // Handles are collected instead of pointers, so a slot that is freed and reused during the
    // callbacks is recognised as a different channel.
    for (size_t i = 0; i < system->voices.size(); ++i)
        if (system->voices[i].used && !system->voices[i].paused)
            running.push_back(Handle(i, system->voices[i].generation));
    std::vector<int32_t> passed;
    for (HostAudioChannel channel : running) {
        Voice* voice = Find(system, channel);
        // An earlier channel's callback may have stopped or paused this one; if so, it does not
        // play this update's time.
        if (!voice || voice->paused)
            continue;
        passed.clear();
        // The position is moved over the whole step before the first callback, so a callback that
        // asks for it sees the new position and not that of its sync point.
        bool ended = Step(*voice, elapsed, &passed);
        for (int32_t index : passed) {
            // Looked up again for each point, because the previous callback may have stopped the
            // channel; the remaining points are then dropped.
            voice = Find(system, channel);
            if (!voice)
                break;
            if (HostAudioChannelCallback callback = voice->callbacks[HOST_AUDIO_CALLBACK_SYNCPOINT])
                callback(channel, HOST_AUDIO_CALLBACK_SYNCPOINT, index);
        }
        voice = Find(system, channel);
        if (!ended || !voice)
            continue;
        // Set before the callback so that HostAudioChannelIsPlaying answers false inside it while
        // the handle still works.
        voice->ending = true;
        if (HostAudioChannelCallback callback = voice->callbacks[HOST_AUDIO_CALLBACK_END])
            callback(channel, HOST_AUDIO_CALLBACK_END, 0);
        // The callback may have stopped the channel and even started another sound in the slot.
        // The handle then no longer matches, and the new sound is left alone.
        if ((voice = Find(system, channel)) != nullptr)
            FreeVoice(*voice);
    }
    return HOST_AUDIO_OK;
}

int32_t HostAudioSystemSet3DSettings(HostAudioSystem* system, float dopplerScale,
                                     float distanceFactor, float rolloffScale) {
    // The distance factor must be above zero, while the doppler and rolloff scales may be zero.
    // The values are only stored for reading back.
    if (!system || distanceFactor <= 0.0f || dopplerScale < 0.0f || rolloffScale < 0.0f)
        return HOST_AUDIO_ERR_BADPARAM;
    system->dopplerScale = dopplerScale;
    system->distanceFactor = distanceFactor;
    system->rolloffScale = rolloffScale;
    return HOST_AUDIO_OK;
}

int32_t HostAudioSystemGet3DSettings(HostAudioSystem* system, float* dopplerScale,
                                     float* distanceFactor, float* rolloffScale) {
    if (!system)
        return HOST_AUDIO_ERR_BADPARAM;
    if (dopplerScale)
        *dopplerScale = system->dopplerScale;
    if (distanceFactor)
        *distanceFactor = system->distanceFactor;
    if (rolloffScale)
        *rolloffScale = system->rolloffScale;
    return HOST_AUDIO_OK;
}

int32_t HostAudioSystemSet3DListenerAttributes(HostAudioSystem* system, int32_t listener,
                                               const HostAudioVector* position,
                                               const HostAudioVector* velocity,
                                               const HostAudioVector* forward,
                                               const HostAudioVector* up) {
    // There is one listener, with index 0.
    if (!system || listener != 0)
        return HOST_AUDIO_ERR_BADPARAM;
    if (position)
        system->listenerPosition = *position;
    // A missing velocity means standing still, whereas a missing position, forward or up vector
    // keeps its old value.
    system->listenerVelocity = velocity ? *velocity : HostAudioVector{};
    if (forward)
        system->listenerForward = *forward;
    if (up)
        system->listenerUp = *up;
    return HOST_AUDIO_OK;
}

int32_t HostAudioSystemGet3DListenerAttributes(HostAudioSystem* system, int32_t listener,
                                               HostAudioVector* position, HostAudioVector* velocity,
                                               HostAudioVector* forward, HostAudioVector* up) {
    if (!system || listener != 0)
        return HOST_AUDIO_ERR_BADPARAM;
    if (position)
        *position = system->listenerPosition;
    if (velocity)
        *velocity = system->listenerVelocity;
    if (forward)
        *forward = system->listenerForward;
    if (up)
        *up = system->listenerUp;
    return HOST_AUDIO_OK;
}

// Decodes a sound from memory or a file and registers it with the system. Each attempt that gets
// past the null checks is logged with its result, including the failed ones.
int32_t HostAudioSystemCreateSound(HostAudioSystem* system, const void* nameOrData, uint32_t mode,
                                   const HostAudioCreateInfo* info, HostAudioSound** out) {
    if (!system || !nameOrData || !out)
        return HOST_AUDIO_ERR_BADPARAM;
    *out = nullptr;
    const bool memory = (mode & HOST_AUDIO_OPENMEMORY) != 0;
    HostAudioCreateRecord record{};
    record.mode = mode;
    record.hadInfo = info != nullptr;
    if (info) {
        record.length = info->length;
        record.fileOffset = info->fileOffset;
    }
    std::string path;
    if (!memory) {
        // File names are brought to UTF-8 from either wide or ANSI text, so both the log and the
        // file access see one form.
        path = (mode & HOST_AUDIO_UNICODE)
                   ? HostTextUtf8FromWide(static_cast<const char16_t*>(nameOrData))
                   : HostTextUtf8FromAnsi(static_cast<const char*>(nameOrData));
        record.name.assign(path.data(), path.size());
    }

    // The work sits in a lambda so that each of its early returns still passes through the logging
    // below.
    auto create = [&]() -> int32_t {
        if (!system->initialised)
            return HOST_AUDIO_ERR_UNINITIALIZED;
        // The caller states the size of its structure, and a mismatch is refused before the
        // remaining fields are used for loading.
        if (info && info->size != int32_t(sizeof(HostAudioCreateInfo)))
            return HOST_AUDIO_ERR_BADPARAM;
        // Taken only after the checks above, so a call they refuse leaves the planned failure
        // waiting.
        if (int32_t error = TakeFailure(HOST_AUDIO_OP_CREATE_SOUND))
            return error;
        HostAudioWave wave{};
        int32_t result;
        if (memory) {
            // Data in memory carries no size of its own, so the info with its length is required
            // here, though it is optional for files.
            if (!info || info->length == 0)
                return HOST_AUDIO_ERR_BADPARAM;
            result =
                HostAudioDecodeWave(static_cast<const uint8_t*>(nameOrData), info->length, &wave);
        } else {
            std::vector<uint8_t> bytes;
            // Without info the offset and length are 0, which makes ReadFile take the whole file.
            result = ReadFile(path, info ? info->fileOffset : 0, info ? info->length : 0, &bytes);
            if (result == HOST_AUDIO_OK)
                result = HostAudioDecodeWave(bytes.data(), bytes.size(), &wave);
        }
        if (result != HOST_AUDIO_OK)
            return result;
        // A stream pays for a fixed buffer whatever its size: 1000 bytes of PCM cost 1256 as a
        // plain sound and 33024 as a stream. This is worked out before the wave is moved into the
        // sound.
        uint32_t cost =
            kSoundCost + ((mode & HOST_AUDIO_CREATESTREAM) ? kStreamBufferCost : wave.pcmBytes);
        if (!Charge(cost))
            return HOST_AUDIO_ERR_MEMORY;
        HostAudioSound* sound =
            HostNewObject<HostAudioSound>(system, mode, std::move(wave), 1.0f, 10000.0f, cost);
        if (!sound) {
            // The charge was made before the allocation, so it has to be undone when no object
            // comes of it.
            Uncharge(cost);
            return HOST_AUDIO_ERR_MEMORY;
        }
        system->sounds.push_back(sound);
        *out = sound;
        return HOST_AUDIO_OK;
    };
    record.result = create();
    Kit().createLog.push_back(record);
    return record.result;
}

int32_t HostAudioSystemPlaySound(HostAudioSystem* system, int32_t channelIndex,
                                 HostAudioSound* sound, bool paused, HostAudioChannel* out) {
    if (!system || !sound || !out || sound->system != system)
        return HOST_AUDIO_ERR_BADPARAM;
    *out = 0;
    if (!system->initialised)
        return HOST_AUDIO_ERR_UNINITIALIZED;
    if (int32_t error = TakeFailure(HOST_AUDIO_OP_PLAY_SOUND))
        return error;
    size_t index = 0;
    // A negative index takes the first free slot and fails when there is none, without stopping
    // another sound.
    if (channelIndex < 0) {
        while (index < system->voices.size() && system->voices[index].used)
            ++index;
        if (index == system->voices.size())
            return HOST_AUDIO_ERR_NO_CHANNEL;
    } else {
        index = size_t(channelIndex);
        if (index >= system->voices.size())
            return HOST_AUDIO_ERR_BADPARAM;
        // Naming a busy slot replaces its sound. Freeing it first makes the old handle stale and
        // resets the settings, and no end callback is made.
        if (system->voices[index].used)
            FreeVoice(system->voices[index]);
    }
    // A free slot already holds the default settings, so the sound starts at position 0 with a
    // sync point there still to be reported.
    Voice& voice = system->voices[index];
    voice.used = true;
    voice.sound = sound;
    voice.paused = paused;
    // The mode is copied, so changing it on the channel leaves the sound and its other channels as
    // they were.
    voice.mode = sound->mode;
    voice.group = system->master;
    *out = Handle(index, voice.generation);
    return HOST_AUDIO_OK;
}

int32_t HostAudioSystemGetMasterChannelGroup(HostAudioSystem* system, HostAudioChannelGroup** out) {
    if (!system || !out)
        return HOST_AUDIO_ERR_BADPARAM;
    *out = system->master;
    // Before init there is no master group; the caller then gets null together with the error.
    return system->master ? HOST_AUDIO_OK : HOST_AUDIO_ERR_UNINITIALIZED;
}

int32_t HostAudioSystemCreateChannelGroup(HostAudioSystem* system, const char* name,
                                          HostAudioChannelGroup** out) {
    if (!system || !name || !out)
        return HOST_AUDIO_ERR_BADPARAM;
    *out = nullptr;
    if (!system->initialised)
        return HOST_AUDIO_ERR_UNINITIALIZED;
    if (int32_t error = TakeFailure(HOST_AUDIO_OP_CREATE_CHANNEL_GROUP))
        return error;
    // Charged before the object is made and given back below if that fails. Once created,
    // ReleaseGroup returns the charge.
    if (!Charge(kGroupCost))
        return HOST_AUDIO_ERR_MEMORY;
    HostAudioChannelGroup* group =
        HostNewObject<HostAudioChannelGroup>(system, HostString(name), false);
    if (!group) {
        Uncharge(kGroupCost);
        return HOST_AUDIO_ERR_MEMORY;
    }
    system->groups.push_back(group);
    *out = group;
    return HOST_AUDIO_OK;
}

// ---- Sounds ----

int32_t HostAudioSoundRelease(HostAudioSound* sound) {
    if (!sound)
        return HOST_AUDIO_ERR_BADPARAM;
    HostAudioSystem* system = sound->system;
    // Voices playing this sound are freed first, since they hold a pointer to it that an update
    // would read. Their end callbacks are not made.
    for (Voice& voice : system->voices)
        if (voice.used && voice.sound == sound)
            FreeVoice(voice);
    auto& sounds = system->sounds;
    sounds.erase(std::remove(sounds.begin(), sounds.end(), sound), sounds.end());
    // The cost is read from the sound, so this has to come before the delete.
    Uncharge(sound->cost);
    HostDeleteObject(sound);
    return HOST_AUDIO_OK;
}

int32_t HostAudioSoundGetMode(HostAudioSound* sound, uint32_t* mode) {
    if (!sound || !mode)
        return HOST_AUDIO_ERR_BADPARAM;
    *mode = sound->mode;
    return HOST_AUDIO_OK;
}

int32_t HostAudioSoundGetLength(HostAudioSound* sound, uint32_t* milliseconds) {
    if (!sound || !milliseconds)
        return HOST_AUDIO_ERR_BADPARAM;
    *milliseconds = sound->wave.lengthMs;
    return HOST_AUDIO_OK;
}

int32_t HostAudioSoundSet3DMinMaxDistance(HostAudioSound* sound, float minimum, float maximum) {
    // Equal distances are accepted; a maximum below the minimum or a negative minimum is not.
    if (!sound || minimum < 0.0f || maximum < minimum)
        return HOST_AUDIO_ERR_BADPARAM;
    sound->minDistance = minimum;
    sound->maxDistance = maximum;
    return HOST_AUDIO_OK;
}

int32_t HostAudioSoundGet3DMinMaxDistance(HostAudioSound* sound, float* minimum, float* maximum) {
    if (!sound)
        return HOST_AUDIO_ERR_BADPARAM;
    if (minimum)
        *minimum = sound->minDistance;
    if (maximum)
        *maximum = sound->maxDistance;
    return HOST_AUDIO_OK;
}

int32_t HostAudioSoundGetNumSyncPoints(HostAudioSound* sound, int32_t* count) {
    if (!sound || !count)
        return HOST_AUDIO_ERR_BADPARAM;
    *count = int32_t(sound->wave.syncPoints.size());
    return HOST_AUDIO_OK;
}

int32_t HostAudioSoundGetSyncPoint(HostAudioSound* sound, int32_t index, char* name,
                                   int32_t nameSize, uint32_t* offsetMilliseconds) {
    // The buffer size matters only when a name is asked for, so a caller after just the offset can
    // pass null and 0.
    if (!sound || index < 0 || size_t(index) >= sound->wave.syncPoints.size() ||
        (name && nameSize <= 0))
        return HOST_AUDIO_ERR_BADPARAM;
    const HostAudioWaveSyncPoint& point = sound->wave.syncPoints[size_t(index)];
    if (name) {
        // A long name is cut to leave room for the terminator: "marker" in a buffer of 4 becomes
        // "mar".
        size_t count = std::min(point.name.size(), size_t(nameSize - 1));
        std::memcpy(name, point.name.data(), count);
        name[count] = '\0';
    }
    if (offsetMilliseconds)
        *offsetMilliseconds = point.offsetMs;
    return HOST_AUDIO_OK;
}

// ---- Channels ----

#define HOST_AUDIO_FIND_VOICE(voice)                                                               \
    Voice* voice = Find(system, channel);                                                          \
    if (!voice)                                                                                    \
    return system ? HOST_AUDIO_ERR_INVALID_HANDLE : HOST_AUDIO_ERR_BADPARAM

int32_t HostAudioChannelStop(HostAudioSystem* system, HostAudioChannel channel) {
    // The macro declares the voice and returns from the function when there is none: a bad
    // parameter for a null system, otherwise an invalid handle.
    HOST_AUDIO_FIND_VOICE(voice);
    // Stopping frees the slot at once and makes no end callback; that callback is only for sounds
    // that play to their end.
    FreeVoice(*voice);
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelIsPlaying(HostAudioSystem* system, HostAudioChannel channel,
                                  bool* playing) {
    if (!playing)
        return HOST_AUDIO_ERR_BADPARAM;
    *playing = false;
    HOST_AUDIO_FIND_VOICE(voice);
    *playing = !voice->ending;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelSetPaused(HostAudioSystem* system, HostAudioChannel channel, bool paused) {
    HOST_AUDIO_FIND_VOICE(voice);
    // A paused voice keeps its slot and position but is left out of updates, so time that passes
    // meanwhile is not made up later.
    voice->paused = paused;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGetPaused(HostAudioSystem* system, HostAudioChannel channel, bool* paused) {
    if (!paused)
        return HOST_AUDIO_ERR_BADPARAM;
    HOST_AUDIO_FIND_VOICE(voice);
    *paused = voice->paused;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelSetVolume(HostAudioSystem* system, HostAudioChannel channel, float volume) {
    HOST_AUDIO_FIND_VOICE(voice);
    // Stored as given, without clamping, and separate from the group's volume.
    voice->volume = volume;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGetVolume(HostAudioSystem* system, HostAudioChannel channel,
                                  float* volume) {
    if (!volume)
        return HOST_AUDIO_ERR_BADPARAM;
    HOST_AUDIO_FIND_VOICE(voice);
    *volume = voice->volume;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelSetMode(HostAudioSystem* system, HostAudioChannel channel, uint32_t mode) {
    HOST_AUDIO_FIND_VOICE(voice);
    const uint32_t loopBits = HOST_AUDIO_LOOP_OFF | HOST_AUDIO_LOOP_NORMAL;
    const uint32_t rolloffBits =
        HOST_AUDIO_3D_LOGROLLOFF | HOST_AUDIO_3D_LINEARROLLOFF | HOST_AUDIO_3D_CUSTOMROLLOFF;
    // Only loop and rolloff bits can change here, and each set is replaced only if the new mode
    // names one of its bits. Passing just the normal loop bit keeps the rolloff, and the 3D bit
    // always stays as the sound was created.
    if (mode & loopBits)
        voice->mode = (voice->mode & ~loopBits) | (mode & loopBits);
    if (mode & rolloffBits)
        voice->mode = (voice->mode & ~rolloffBits) | (mode & rolloffBits);
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGetMode(HostAudioSystem* system, HostAudioChannel channel, uint32_t* mode) {
    if (!mode)
        return HOST_AUDIO_ERR_BADPARAM;
    HOST_AUDIO_FIND_VOICE(voice);
    *mode = voice->mode;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelSetLoopCount(HostAudioSystem* system, HostAudioChannel channel,
                                     int32_t count) {
    if (count < -1)
        return HOST_AUDIO_ERR_BADPARAM;
    HOST_AUDIO_FIND_VOICE(voice);
    // Counts repeats after the first pass, so 2 plays a looping sound three times. It has no
    // effect unless the mode loops, and Step counts it down.
    voice->loopCount = count;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGetLoopCount(HostAudioSystem* system, HostAudioChannel channel,
                                     int32_t* count) {
    if (!count)
        return HOST_AUDIO_ERR_BADPARAM;
    // Returns the turns still left, which may be lower than the number that was set.
    HOST_AUDIO_FIND_VOICE(voice);
    *count = voice->loopCount;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelSetPosition(HostAudioSystem* system, HostAudioChannel channel,
                                    uint32_t milliseconds) {
    HOST_AUDIO_FIND_VOICE(voice);
    // The exact length is accepted; the next update that has time to play then ends or loops the
    // sound.
    if (milliseconds > voice->sound->wave.lengthMs)
        return HOST_AUDIO_ERR_BADPARAM;
    voice->positionMs = milliseconds;
    // A sync point exactly at the new position is still to be reported by the next step.
    voice->freshPosition = true;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGetPosition(HostAudioSystem* system, HostAudioChannel channel,
                                    uint32_t* milliseconds) {
    if (!milliseconds)
        return HOST_AUDIO_ERR_BADPARAM;
    HOST_AUDIO_FIND_VOICE(voice);
    *milliseconds = voice->positionMs;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelSet3DAttributes(HostAudioSystem* system, HostAudioChannel channel,
                                        const HostAudioVector* position,
                                        const HostAudioVector* velocity) {
    HOST_AUDIO_FIND_VOICE(voice);
    // Depends on the mode the sound was created with, because HostAudioChannelSetMode does not
    // touch the 3D bit.
    if (!(voice->mode & HOST_AUDIO_3D))
        return HOST_AUDIO_ERR_NEEDS3D;
    if (position)
        voice->position = *position;
    // As with the listener, a missing velocity resets it to zero while a missing position is left
    // unchanged.
    voice->velocity = velocity ? *velocity : HostAudioVector{};
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGet3DAttributes(HostAudioSystem* system, HostAudioChannel channel,
                                        HostAudioVector* position, HostAudioVector* velocity) {
    HOST_AUDIO_FIND_VOICE(voice);
    if (!(voice->mode & HOST_AUDIO_3D))
        return HOST_AUDIO_ERR_NEEDS3D;
    if (position)
        *position = voice->position;
    if (velocity)
        *velocity = voice->velocity;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelSet3DCustomRolloff(HostAudioSystem* system, HostAudioChannel channel,
                                           const HostAudioVector* points, int32_t count) {
    // A count above zero needs points; a count of 0 clears the curve.
    if (count < 0 || (count > 0 && !points))
        return HOST_AUDIO_ERR_BADPARAM;
    HOST_AUDIO_FIND_VOICE(voice);
    voice->rolloffPointCount = points ? count : 0;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelSetChannelGroup(HostAudioSystem* system, HostAudioChannel channel,
                                        HostAudioChannelGroup* group) {
    HOST_AUDIO_FIND_VOICE(voice);
    // A group belongs to one system, and its voices are found through that system, so a foreign
    // group is refused.
    if (group && group->system != system)
        return HOST_AUDIO_ERR_BADPARAM;
    // Null sends the channel back to the master group, so the voice's group does not become null.
    voice->group = group ? group : system->master;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGetChannelGroup(HostAudioSystem* system, HostAudioChannel channel,
                                        HostAudioChannelGroup** group) {
    if (!group)
        return HOST_AUDIO_ERR_BADPARAM;
    HOST_AUDIO_FIND_VOICE(voice);
    *group = voice->group;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelSetUserData(HostAudioSystem* system, HostAudioChannel channel,
                                    void* userData) {
    HOST_AUDIO_FIND_VOICE(voice);
    // The pointer is only kept and handed back. It is dropped when the slot is freed, and whatever
    // it points to stays the caller's.
    voice->userData = userData;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGetUserData(HostAudioSystem* system, HostAudioChannel channel,
                                    void** userData) {
    if (!userData)
        return HOST_AUDIO_ERR_BADPARAM;
    HOST_AUDIO_FIND_VOICE(voice);
    *userData = voice->userData;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelSetCallback(HostAudioSystem* system, HostAudioChannel channel, int32_t type,
                                    HostAudioChannelCallback callback) {
    if (type != HOST_AUDIO_CALLBACK_END && type != HOST_AUDIO_CALLBACK_SYNCPOINT)
        return HOST_AUDIO_ERR_BADPARAM;
    HOST_AUDIO_FIND_VOICE(voice);
    // Null removes the callback. Callbacks are set for one use of a channel, since freeing the
    // slot clears them.
    voice->callbacks[type] = callback;
    return HOST_AUDIO_OK;
}

#undef HOST_AUDIO_FIND_VOICE

// ---- Channel groups ----

int32_t HostAudioChannelGroupGetNumChannels(HostAudioChannelGroup* group, int32_t* count) {
    if (!group || !count)
        return HOST_AUDIO_ERR_BADPARAM;
    *count = 0;
    // Counted anew on each call from the voices themselves, so there is no separate member list to
    // keep in step. Paused channels count too.
    for (const Voice& voice : group->system->voices)
        if (voice.used && voice.group == group)
            ++*count;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGroupGetChannel(HostAudioChannelGroup* group, int32_t index,
                                        HostAudioChannel* channel) {
    if (!group || !channel || index < 0)
        return HOST_AUDIO_ERR_BADPARAM;
    *channel = 0;
    const auto& voices = group->system->voices;
    for (size_t i = 0; i < voices.size(); ++i) {
        if (!voices[i].used || voices[i].group != group)
            continue;
        // The index counts only this group's voices, in slot order. With members in slots 1 and 4,
        // index 1 gives the handle for slot 4; when a channel stops, those after it move down.
        if (index-- == 0) {
            *channel = Handle(i, voices[i].generation);
            return HOST_AUDIO_OK;
        }
    }
    return HOST_AUDIO_ERR_BADPARAM;
}

int32_t HostAudioChannelGroupSetVolume(HostAudioChannelGroup* group, float volume) {
    if (!group)
        return HOST_AUDIO_ERR_BADPARAM;
    // Kept on the group only; the volumes of its channels are not changed.
    group->volume = volume;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGroupGetVolume(HostAudioChannelGroup* group, float* volume) {
    if (!group || !volume)
        return HOST_AUDIO_ERR_BADPARAM;
    *volume = group->volume;
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGroupGetName(HostAudioChannelGroup* group, char* name, int32_t nameSize) {
    if (!group || !name || nameSize <= 0)
        return HOST_AUDIO_ERR_BADPARAM;
    // Cut to the buffer with room for the terminator, as for sync point names.
    size_t count = std::min(group->name.size(), size_t(nameSize - 1));
    std::memcpy(name, group->name.data(), count);
    name[count] = '\0';
    return HOST_AUDIO_OK;
}

int32_t HostAudioChannelGroupRelease(HostAudioChannelGroup* group) {
    // The master group cannot be released on its own, since voices fall back to it; it goes with
    // its system.
    if (!group || group->master)
        return HOST_AUDIO_ERR_BADPARAM;
    ReleaseGroup(group);
    return HOST_AUDIO_OK;
}

// ---- Headless control ----

void HostAudioAdvanceTime(uint32_t milliseconds) {
    // Only adds up time, and nothing plays until HostAudioSystemUpdate. Two calls with 16 make one
    // step of 32, and a system created later does not receive earlier time.
    for (HostAudioSystem* system : Kit().systems)
        system->pendingMs += milliseconds;
}

void HostAudioFailNext(HostAudioOperation operation, int32_t error) {
    // A second call for the same operation replaces the waiting error, and an error of 0 cancels
    // it.
    if (operation < HOST_AUDIO_OP_COUNT)
        Kit().failNext[operation] = error;
}

const HostVector<HostAudioCreateRecord>& HostAudioCreateLog() {
    // Refers to the live log, so its contents change with later creations and are dropped by
    // HostAudioReset.
    return Kit().createLog;
}

void HostAudioGetPool(void** pool, uint32_t* size) {
    if (pool)
        *pool = Kit().pool;
    if (size)
        *size = Kit().poolSize;
}

int32_t HostAudioLiveSystemCount() {
    return int32_t(Kit().systems.size());
}

void HostAudioReset() {
    // Systems are released while the state still lists them; replacing the state first would lose
    // the only list of them. The assignment then clears the pool, counters, log and planned
    // failures.
    while (!Kit().systems.empty())
        HostAudioSystemRelease(Kit().systems.back());
    Kit() = KitState();
}
