// The sound system's sounds and channels: stored descriptions, opening,
// playing, the channel operations and the kit's channel callback.
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/r0_sound_local.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_debug.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kSyncNameSize = 256;

HostAudioSystem* Kit() {
    return R0SoundState().system;
}

// A played channel's kit handle (0 when not played).
HostAudioChannel Played(R0SoundChannel* channel) {
    // A null channel and one not played both give 0, so the operations below need a single test
    // before they touch the kit or the record.
    return channel ? channel->channel : 0;
}

bool Within(uint32_t offset, uint32_t size, uint32_t available) {
    // The sum is made in 64 bits. In 32 bits an offset of 0xFFFFFFF0 with size 0x20 would wrap to
    // 0x10 and seem to fit.
    return uint64_t(offset) + size <= available;
}

// A description lies at any byte of its record: its fields are copied out,
// never read through the pointer.
R0SoundDescription Fields(const R0SoundDescription* description) {
    R0SoundDescription fields;
    std::memcpy(&fields, description, sizeof fields);
    return fields;
}

// Kit mode of a sound from the settings' mode bits.
uint32_t KitMode(uint16_t mode) {
    uint32_t kitMode = HOST_AUDIO_LOWMEM;
    // The hardware bit matters for 3D sounds only; a 2D sound gets neither placement flag and the
    // kit decides.
    if (mode & SN_SOUND_MODE_3D) {
        kitMode |= HOST_AUDIO_3D;
        if (!(mode & SN_SOUND_MODE_HARDWARE))
            kitMode |= HOST_AUDIO_SOFTWARE;
    }
    return kitMode;
}

// Takes over the kit sound: it ends up in the new record or, when no memory is left, is released
// here, so callers have nothing to clean up. The record starts zeroed, with no kit channel, cursor
// or custom rolloff.
R0SoundChannel* MakeChannel(HostAudioSound* sound, uint16_t mode, R0SoundSyncNotice syncNotice,
                            R0SoundEndNotice endNotice) {
    void* memory = R0MemAlloc(sizeof(R0SoundChannel));
    if (!memory) {
        HostAudioSoundRelease(sound);
        return nullptr;
    }
    R0SoundChannel* channel = new (memory) R0SoundChannel();
    channel->sound = sound;
    channel->mode = mode;
    channel->syncNotice = syncNotice;
    channel->endNotice = endNotice;
    return channel;
}

void TraceCreateFailure(int32_t error) {
    UtDebugPrint("FMOD_System_CreateStream() FAILED with error %d -- Possibly needs larger sound "
                 "memory pool!\n",
                 int(error));
}

float ClampVolume(float volume) {
    return std::clamp(volume, 0.0f, 1.0f);
}

// The kit knows only its own handle; the engine's record comes from the user data that
// R0SoundSystemPlay stored on the channel. Registered for two events, it treats whatever is not an
// end as a sync point, with value as the point's index. The record is not read again after a
// notice returns.
int32_t KitCallback(HostAudioChannel handle, int32_t type, int32_t value) {
    void* user = nullptr;
    HostAudioChannelGetUserData(Kit(), handle, &user);
    R0SoundChannel* channel = static_cast<R0SoundChannel*>(user);
    if (!channel)
        return 0;
    if (type == HOST_AUDIO_CALLBACK_END) {
        if (channel->endNotice)
            channel->endNotice(channel);
        return 0;
    }
    char name[kSyncNameSize] = {};
    if (HostAudioSoundGetSyncPoint(channel->sound, value, name, sizeof(name), nullptr) != 0)
        return 0;
    if (std::strcmp(name, R0_SOUND_END_PLAY_OFFSET) == 0) {
        // The channel is silenced, not stopped, so the kit goes on running it until the owner
        // stops it or the sound runs out. The owner gets an end notice here and no sync notice.
        HostAudioChannelSetVolume(Kit(), handle, 0.0f);
        if (channel->endNotice)
            channel->endNotice(channel);
    } else if (channel->syncNotice) {
        channel->syncNotice(channel, name, uint32_t(std::strlen(name)));
    }
    return 0;
}

} // namespace

// ---- Descriptions ----

bool R0SoundDescriptionPrepare(R0SoundDescription* description, uint32_t available) {
    // The header itself must fit before its fields are copied out.
    if (!description || available < sizeof(R0SoundDescription))
        return false;
    const R0SoundDescription fields = Fields(description);
    if (fields.fileOffset < -1)
        return false;
    // With 100 bytes available and data at 28, a length of 72 fits and 73 is refused. An empty
    // sound passes without a look at its offset, as its data is never handed out; a bank sound is
    // not checked, as its bytes lie elsewhere.
    if (fields.fileOffset == -1 && fields.length != 0 &&
        !Within(fields.dataOffset, fields.length, available))
        return false;
    if (fields.trackSize != 0) {
        if (!Within(fields.trackOffset, fields.trackSize, available))
            return false;
        // The track takes what its kind claims (a string table counts
        // entries), which must lie within the track. Nothing reads the
        // track when the sound plays: a track whose contents cannot be
        // prepared stays unprepared and the sound is kept.
        auto* track = reinterpret_cast<RsRecord*>(reinterpret_cast<uint8_t*>(description) +
                                                  fields.trackOffset);
        // The size test comes first, so that the record header is only read when the track is
        // large enough to hold one.
        if (fields.trackSize < sizeof(RsRecord) || RsRecordClaimedBytes(track) > fields.trackSize)
            return false;
        if (RsRecordPrepare(track) < 0)
            UtDebugPrint("Sound description: its track is left unprepared\n");
    }
    return true;
}

const uint8_t* R0SoundDescriptionGetData(const R0SoundDescription* description) {
    if (!description)
        return nullptr;
    const R0SoundDescription fields = Fields(description);
    // An empty sound gives null like a bank sound does; R0SoundSystemOpenSound turns that null
    // into a failed open.
    if (fields.fileOffset != -1 || fields.length == 0)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(description) + fields.dataOffset;
}

const uint8_t* R0SoundDescriptionGetTrack(const R0SoundDescription* description) {
    if (!description)
        return nullptr;
    const R0SoundDescription fields = Fields(description);
    if (fields.trackSize == 0)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(description) + fields.trackOffset;
}

// ---- Opening ----

R0SoundChannel* R0SoundSystemOpenSound(const R0SoundDescription* description, uint16_t mode,
                                       R0SoundSyncNotice syncNotice, R0SoundEndNotice endNotice) {
    if (!description || !Kit())
        return nullptr;
    const R0SoundDescription fields = Fields(description);
    uint32_t kitMode = KitMode(mode);
    HostAudioCreateInfo info{};
    info.size = sizeof(info);
    info.length = fields.length;
    // Declared out here because the source may point into this string, which therefore has to last
    // until the kit has created the sound.
    UtString path;
    const void* source = nullptr;
    if (fields.fileOffset == -1) {
        kitMode |= HOST_AUDIO_OPENMEMORY;
        // 34463 bytes are decoded on opening, 34464 are streamed. The kit then reads from the
        // record itself, which is why the record must outlive the sound.
        if (fields.length >= R0_SOUND_STREAM_THRESHOLD)
            kitMode |= HOST_AUDIO_CREATESTREAM;
        source = R0SoundDescriptionGetData(description);
    } else {
        if (!R0SoundResolveBankFile(fields.bankNameId, &path)) {
            TraceCreateFailure(HOST_AUDIO_ERR_FILE_NOTFOUND);
            return nullptr;
        }
        // The bank holds many sounds in one file; the offset, with the length set above, picks out
        // this one.
        info.fileOffset = uint32_t(fields.fileOffset);
        kitMode |= HOST_AUDIO_CREATESTREAM;
        // Takes the mode by address and may change it, so the mode is passed to the kit only after
        // this call.
        source = R0SoundKitName(&path, &kitMode);
    }
    HostAudioSound* sound = nullptr;
    // A missing source skips the kit and is traced and refused like an error from the kit itself.
    int32_t result = source ? HostAudioSystemCreateSound(Kit(), source, kitMode, &info, &sound)
                            : HOST_AUDIO_ERR_BADPARAM;
    if (result != HOST_AUDIO_OK || !sound) {
        TraceCreateFailure(result);
        return nullptr;
    }
    return MakeChannel(sound, mode, syncNotice, endNotice);
}

R0SoundChannel* R0SoundSystemOpenFile(uint32_t location, const char* fileName, uint16_t mode,
                                      R0SoundSyncNotice syncNotice, R0SoundEndNotice endNotice) {
    UtString path;
    if (!Kit() || !R0SoundResolveFile(location, fileName, &path))
        return nullptr;
    uint32_t kitMode = KitMode(mode) | HOST_AUDIO_CREATESTREAM;
    const void* name = R0SoundKitName(&path, &kitMode);
    HostAudioSound* sound = nullptr;
    // No creation info is given, so the whole file is the sound, unlike a region of a bank.
    if (!name || HostAudioSystemCreateSound(Kit(), name, kitMode, nullptr, &sound) != HOST_AUDIO_OK)
        return nullptr;
    return MakeChannel(sound, mode, syncNotice, endNotice);
}

// ---- Playing ----

bool R0SoundSystemPlay(R0SoundChannel* channel, const SnSoundSettings* settings,
                       const MpVector3D* position, const char* groupName) {
    HostAudioSystem* kit = Kit();
    if (!channel || !kit)
        return false;
    if (channel->channel)
        HostAudioChannelStop(kit, channel->channel); // one kit channel at most
    // Cleared before the new start, so that a failure below leaves the record as not played
    // instead of holding a stopped handle.
    channel->channel = 0;
    channel->syncCursor = 0;
    const bool is3D = (channel->mode & SN_SOUND_MODE_3D) != 0;
    if (settings && is3D)
        HostAudioSoundSet3DMinMaxDistance(channel->sound, settings->minDistance,
                                          settings->maxDistance);
    HostAudioChannel handle = 0;
    // Started paused, so that volume, loop, position, group and callbacks are in place before
    // anything is heard. The last kit call below lets it go.
    if (HostAudioSystemPlaySound(kit, -1, channel->sound, true, &handle) != HOST_AUDIO_OK)
        return false;
    channel->channel = handle;
    if (settings) {
        HostAudioChannelSetVolume(kit, handle, ClampVolume(settings->volume));
        // A count of 0 plays the sound once without looping. SN_SOUND_LOOP_FOREVER becomes -1, the
        // kit's value for no end; other counts are passed on as they are.
        if (settings->loopCount == 0) {
            HostAudioChannelSetMode(kit, handle, HOST_AUDIO_LOOP_OFF);
        } else {
            HostAudioChannelSetMode(kit, handle, HOST_AUDIO_LOOP_NORMAL);
            HostAudioChannelSetLoopCount(
                kit, handle,
                settings->loopCount == SN_SOUND_LOOP_FOREVER ? -1 : settings->loopCount);
            HostAudioChannelSetPosition(kit, handle, 0);
        }
        // Only the rolloff bit follows the settings. The 3D and hardware bits were fixed when the
        // kit sound was created, so they keep their opening values.
        channel->mode = uint16_t((channel->mode & ~SN_SOUND_MODE_LINEAR_ROLLOFF) |
                                 (settings->mode & SN_SOUND_MODE_LINEAR_ROLLOFF));
        if (is3D) {
            HostAudioChannelSet3DAttributes(kit, handle, R0SoundKitVector(position).Get(), nullptr);
            HostAudioChannelSet3DCustomRolloff(kit, handle, channel->rolloffPoints,
                                               int32_t(channel->rolloffPointCount));
            // Set after the custom rolloff call and taken from the mode just merged, so each play
            // can choose linear or logarithmic anew.
            HostAudioChannelSetMode(kit, handle,
                                    (channel->mode & SN_SOUND_MODE_LINEAR_ROLLOFF)
                                        ? HOST_AUDIO_3D_LINEARROLLOFF
                                        : HOST_AUDIO_3D_LOGROLLOFF);
        }
    }
    uint32_t at = 0;
    // Makes sure the sound starts at its beginning, whatever the steps above did to the position;
    // a channel already at 0 is not touched.
    if (HostAudioChannelGetPosition(kit, handle, &at) == HOST_AUDIO_OK && at != 0)
        HostAudioChannelSetPosition(kit, handle, 0);
    // A null name needs no call, as a new channel starts in the master group.
    if (groupName)
        R0SoundSystemSetChannelGroup(channel, groupName);
    // Stored before the callbacks are set, because KitCallback ignores a channel without user
    // data.
    HostAudioChannelSetUserData(kit, handle, channel);
    HostAudioChannelSetCallback(kit, handle, HOST_AUDIO_CALLBACK_END, KitCallback);
    HostAudioChannelSetCallback(kit, handle, HOST_AUDIO_CALLBACK_SYNCPOINT, KitCallback);
    HostAudioChannelSetPaused(kit, handle, false);
    return true;
}

// ---- Channel operations ----

void R0SoundChannelStop(R0SoundChannel* channel) {
    // The handle stays in the record, so the channel still counts as played; only the next
    // R0SoundSystemPlay replaces it.
    if (HostAudioChannel handle = Played(channel))
        HostAudioChannelStop(Kit(), handle);
}

void R0SoundChannelRelease(R0SoundChannel* channel) {
    if (!channel)
        return;
    // The order matters: the channel stops while its sound exists, then the sound goes, then the
    // record that holds both. Without a kit only the record is freed.
    R0SoundChannelStop(channel);
    if (Kit())
        HostAudioSoundRelease(channel->sound);
    channel->~R0SoundChannel();
    R0MemFree(channel); // a block goes back to the heap it came from
}

void R0SoundChannelPause(R0SoundChannel* channel) {
    if (HostAudioChannel handle = Played(channel))
        HostAudioChannelSetPaused(Kit(), handle, true);
}

// Acts on the kit channel alone; the list kept by R0SoundSystemPause is not changed.
void R0SoundChannelResume(R0SoundChannel* channel) {
    if (HostAudioChannel handle = Played(channel))
        HostAudioChannelSetPaused(Kit(), handle, false);
}

bool R0SoundChannelIsPlaying(R0SoundChannel* channel) {
    // Stays false when the channel was not played, or when the kit leaves it unset.
    bool playing = false;
    if (HostAudioChannel handle = Played(channel))
        HostAudioChannelIsPlaying(Kit(), handle, &playing);
    return playing;
}

uint32_t R0SoundChannelGetPosition(R0SoundChannel* channel) {
    uint32_t position = 0;
    if (HostAudioChannel handle = Played(channel))
        HostAudioChannelGetPosition(Kit(), handle, &position);
    return position;
}

void R0SoundChannelSetVolume(R0SoundChannel* channel, float volume) {
    if (HostAudioChannel handle = Played(channel))
        HostAudioChannelSetVolume(Kit(), handle, ClampVolume(volume));
}

void R0SoundChannelSet3DAttributes(R0SoundChannel* channel, const MpVector3D* position,
                                   const MpVector3D* velocity) {
    HostAudioChannel handle = Played(channel);
    // The handle is tested first: it is 0 for a null channel, so the mode is read only from a real
    // record.
    if (handle && (channel->mode & SN_SOUND_MODE_3D))
        HostAudioChannelSet3DAttributes(Kit(), handle, R0SoundKitVector(position).Get(),
                                        R0SoundKitVector(velocity).Get());
}

uint32_t R0SoundChannelGetSyncCursor(R0SoundChannel* channel) {
    return Played(channel) ? channel->syncCursor : 0;
}

void R0SoundChannelSetSyncCursor(R0SoundChannel* channel, uint32_t milliseconds) {
    // The cursor is a plain note for the caller and does not move the playback. It must be set
    // after R0SoundSystemPlay, which zeroes it; before the first play the value is dropped.
    if (Played(channel))
        channel->syncCursor = milliseconds;
}
