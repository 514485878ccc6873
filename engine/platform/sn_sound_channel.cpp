// The sound manager's channels: choosing one, attaching, starting,
// stopping, pausing, detaching, and the sound system's notices.
#include "engine/platform/r0_sound_local.h"
#include "engine/platform/sn_sound_local.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"

namespace {

// Priority of a channel: its sound's while it has a sound-system channel.
uint16_t ChannelPriority(const SnChannel* channel) {
    // An empty channel counts as 0, the lowest value, so no request is too weak for it in
    // ChooseChannel.
    return (channel->systemChannel && channel->sound) ? channel->sound->priority : 0;
}

// Chooses the channel for a play request with a priority.
int32_t ChooseChannel(uint16_t channelId, uint16_t priority, SnChannel** out) {
    const SnSoundManagerState& state = SnState();
    *out = nullptr;
    // A channel asked for by id is taken or refused; no other is tried in its place.
    if (channelId != SN_CHANNEL_ANY) {
        SnChannel* channel = SnSoundManager::GetChannel(channelId);
        if (!channel)
            return SN_ERR_BAD_CHANNEL;
        // Equal priority is enough to take over a playing channel: 5 against 5 passes, 4 against 5
        // is busy. An idle channel is given up whatever its sound's priority, and a paused one
        // still counts as playing.
        if (channel->playing && priority < ChannelPriority(channel))
            return SN_ERR_BUSY;
        *out = channel;
        return 0;
    }
    // Empty channels come first, since taking one interrupts nothing. Both ends of the free range
    // are included.
    for (SnChannel* channel : SnChannelList()) {
        if (!channel->systemChannel && channel->id >= state.freeFirst &&
            channel->id <= state.freeLast) {
            *out = channel;
            return 0;
        }
    }
    // The lowest priority level up to the request's that any channel has:
    // its first idle channel, else its last one.
    bool found = false;
    uint16_t level = 0;
    for (SnChannel* channel : SnChannelList()) {
        uint16_t p = ChannelPriority(channel);
        // The found flag is needed because 0 is itself a valid level. For a request of 5 and
        // channels at 7, 3, 4 and 3, the level becomes 3; if all were above 5, nothing would be
        // found.
        if (p <= priority && (!found || p < level)) {
            level = p;
            found = true;
        }
    }
    if (!found)
        return SN_ERR_NO_CHANNEL;
    for (SnChannel* channel : SnChannelList()) {
        if (ChannelPriority(channel) != level)
            continue;
        *out = channel;
        // Stopping at an idle channel spares the playing ones. When all at this level play, the
        // loop runs out and the last one assigned stays in out.
        if (!channel->playing)
            break;
    }
    return 0;
}

// Chooses a channel, stops what it plays and gives it the settings and the
// 3D source. Without settings the channel goes back to the defaults, so a
// sound never inherits the loops or the 3D mode of the one played before.
int32_t PrepareChannel(uint16_t channelId, uint16_t priority, const SnSoundSettings* settings,
                       ObPosition* object, SnChannel** out) {
    int32_t result = ChooseChannel(channelId, priority, out);
    if (result != 0)
        return result;
    SnChannel* channel = *out;
    // This must come before the settings change. It raises an event, and with detachOnStop set it
    // may also detach the old sound, so callers cannot count on channel->sound afterwards.
    if (channel->playing)
        SnChannelStop(channel);
    if (settings)
        channel->settings = *settings;
    else
        channel->settings.Init();
    SnSoundManager::SetChannelObject(channel->id, object);
    return 0;
}

// Each sound goes back the way it came: file sounds are made with new in PlayFile, the others by
// the createSound service.
void DeleteSound(SnSound* sound) {
    if (sound->IsFileSound())
        delete sound;
    else
        SnServices().releaseSound(sound);
}

// Attaches a new sound to a channel that has none: SN_ERR_ATTACH when the
// sound system makes no channel (the sound is then deleted).
int32_t Attach(SnChannel* channel, SnSound* sound, bool detachOnStop) {
    channel->detachOnStop = detachOnStop ? 1 : 0;
    // The mode is fixed when the channel is opened, so PrepareChannel must have stored the
    // settings before this.
    channel->systemChannel =
        sound->Open(channel->settings.mode, SnChannelSyncNotice, SnChannelEndNotice);
    if (!channel->systemChannel) {
        DeleteSound(sound);
        return SN_ERR_ATTACH;
    }
    // From here the channel owns the sound. It is set before the event so that the callback
    // receives its id.
    channel->sound = sound;
    channel->syncCount = 0;
    SnChannelRaise(channel, SN_EVENT_ATTACHED, 0);
    return 0;
}

// Starts an attached channel.
int32_t Start(SnChannel* channel) {
    if (!channel->systemChannel)
        return SN_ERR_NOT_ATTACHED;
    const char* group = channel->hasGroup ? UtStrGetChars(channel->groupName.Buffer()) : nullptr;
    // When the start fails, the sound stays attached, the flags keep their values and no event is
    // raised.
    if (!R0SoundSystemPlay(channel->systemChannel, &channel->settings, &channel->position, group))
        return SN_ERR_START;
    UtDebugPrint("Play SoundID %x on ChannelID %d, Volume = %d, 3D? = %d\n",
                 unsigned(channel->sound->soundId), int(channel->id),
                 int(channel->settings.volume * 100.0f),
                 int(channel->settings.mode & SN_SOUND_MODE_3D));
    channel->playing = 1;
    channel->paused = 0;
    channel->ended = 0;
    // Lets SnChannelStop notice that a callback has started the channel again, even with the same
    // sound.
    ++channel->starts;
    SnChannelRaise(channel, SN_EVENT_STARTED, 0);
    return 0;
}

// Loads the settings of a settings id over the defaults; false for none.
int32_t LoadSettings(uint32_t settingsId, SnSoundSettings* settings, bool* have) {
    *have = false;
    // Having no settings is not an error: have stays false, and PrepareChannel then uses the
    // defaults.
    if (settingsId == SN_SETTINGS_NONE)
        return 0;
    settings->Init();
    int32_t result = SnServices().getSoundSettings(settingsId, settings);
    *have = result == 0;
    return result;
}

SnChannel* FindBySystemChannel(R0SoundChannel* systemChannel) {
    // The argument must not be null, because a channel with nothing attached would match it.
    for (SnChannel* channel : SnChannelList())
        if (channel->systemChannel == systemChannel)
            return channel;
    return nullptr;
}

} // namespace

void SnChannelRaise(SnChannel* channel, uint32_t event, uint32_t value) {
    if (!channel->callback)
        return;
    // A file sound reports 0xFFFFFFFF as well, so this value alone does not tell a callback that
    // the channel is empty.
    uint32_t soundId = channel->sound ? channel->sound->soundId : 0xFFFFFFFF;
    channel->callback(event, soundId, channel->id, channel->userData, value);
}

void SnChannelStop(SnChannel* channel) {
    channel->ended = 0;
    if (!channel->playing)
        return;
    // Asked before the stop, because afterwards a sound that ran out could not be told from one
    // cut short here.
    bool finished = !R0SoundChannelIsPlaying(channel->systemChannel);
    R0SoundChannelStop(channel->systemChannel);
    channel->playing = 0;
    channel->paused = 0;
    // The callback may start or replace a sound on this channel, so what was stopped is remembered
    // first.
    SnSound* sound = channel->sound;
    uint32_t starts = channel->starts;
    SnChannelRaise(channel, finished ? SN_EVENT_FINISHED : SN_EVENT_STOPPED, 0);
    // Detaches only if the callback left the channel alone. If it restarted the same sound, the
    // pointer still matches but starts went from, say, 4 to 5, and the new run is kept.
    if (channel->detachOnStop && channel->sound == sound && channel->starts == starts)
        SnChannelDetach(channel);
}

void SnChannelPause(SnChannel* channel) {
    if (!channel->playing || channel->paused)
        return;
    R0SoundChannelPause(channel->systemChannel);
    // The playing flag stays set during a pause, so the channel keeps its defence against requests
    // of lower priority.
    channel->paused = 1;
    SnChannelRaise(channel, SN_EVENT_PAUSED, 0);
}

void SnChannelResume(SnChannel* channel) {
    if (!channel->playing || !channel->paused)
        return;
    R0SoundChannelResume(channel->systemChannel);
    channel->paused = 0;
    SnChannelRaise(channel, SN_EVENT_RESUMED, 0);
}

void SnChannelDetach(SnChannel* channel) {
    if (channel->systemChannel) {
        R0SoundChannelRelease(channel->systemChannel);
        channel->systemChannel = nullptr;
        channel->playing = 0;
        channel->paused = 0;
        channel->ended = 0;
        channel->syncCount = 0;
        // Raised while channel->sound is still set, so the event carries the id of the sound being
        // detached.
        SnChannelRaise(channel, SN_EVENT_DETACHED, 0);
    }
    if (SnSound* sound = channel->sound) {
        // Cleared before the deletion, so the channel does not point at a sound that is going
        // away.
        channel->sound = nullptr;
        DeleteSound(sound);
    }
}

void SnChannelSyncNotice(R0SoundChannel* systemChannel, const char* name, uint32_t length) {
    SnChannel* channel = FindBySystemChannel(systemChannel);
    // A name is dropped when nobody listens or the queue is full; the bound keeps syncCount a
    // valid index for the write below.
    if (!channel || !channel->callback || channel->syncCount >= SN_SYNC_QUEUE_SIZE)
        return;
    channel->syncQueue[channel->syncCount++] = UtCrc32(name, length);
}

void SnChannelEndNotice(R0SoundChannel* systemChannel) {
    // Only leaves a mark: no event is raised here and playing stays set. SnChannelStop later
    // reports such an end as finished rather than stopped.
    if (SnChannel* channel = FindBySystemChannel(systemChannel))
        channel->ended = 1;
}

int32_t SnSoundManager::PlaySound(uint32_t soundId, uint16_t* channelId, uint32_t settingsId,
                                  uint16_t priority, bool detachOnStop, ObPosition* object) {
    if (!channelId)
        return SN_ERR_BAD_CHANNEL;
    SnSound* sound = nullptr;
    int32_t result = SnServices().createSound(soundId, &sound);
    // Success without a sound is treated as a failure too, and reported as -4.
    if (result != 0 || !sound) {
        UtDebugPrint("Attach Sound error: sound ID = %x, status = %d\n", unsigned(soundId),
                     int(result));
        return result != 0 ? result : -4;
    }
    // SN_SETTINGS_NONE also replaces the sound's own id, which is how a caller asks for the
    // defaults.
    if (settingsId != SN_SETTINGS_OF_SOUND)
        sound->settingsId = settingsId;
    SnSoundSettings settings;
    bool haveSettings = false;
    result = LoadSettings(sound->settingsId, &settings, &haveSettings);
    uint16_t wanted = (*channelId == SN_CHANNEL_LAST) ? sound->lastChannel : *channelId;
    if (priority != SN_PRIORITY_OF_SOUND)
        sound->priority = priority;
    SnChannel* channel = nullptr;
    if (result == 0)
        result = PrepareChannel(wanted, sound->priority, haveSettings ? &settings : nullptr, object,
                                &channel);
    if (result != 0) {
        UtDebugPrint("Attach Sound error: sound ID = %x, status = %d\n", unsigned(soundId),
                     int(result));
        // No channel has taken the sound yet, so it must be deleted here.
        DeleteSound(sound);
        return result;
    }
    // The null test matters because stopping the channel may already have detached its sound.
    if (channel->sound && channel->sound->soundId == sound->soundId) {
        DeleteSound(sound); // the attached one stays; nothing is reloaded
    } else {
        // Attach expects an empty channel; without this the old sound and its system channel would
        // be lost.
        SnChannelDetach(channel);
        // Attach takes over the sound even when it fails, so the error path below must not delete
        // it again.
        result = Attach(channel, sound, detachOnStop);
        if (result != 0) {
            UtDebugPrint("Attach Sound error: sound ID = %x, status = %d\n", unsigned(soundId),
                         int(result));
            return result;
        }
    }
    *channelId = channel->id;
    channel->sound->lastChannel = channel->id;
    // If this fails, the sound remains attached and the caller already has the channel's id.
    return Start(channel);
}

int32_t SnSoundManager::PlayFile(uint32_t location, const char* fileName, uint16_t* channelId,
                                 uint32_t settingsId, uint16_t priority, bool detachOnStop,
                                 ObPosition* object) {
    UtString path;
    int32_t result = 0;
    SnSoundSettings settings;
    bool haveSettings = false;
    // Only checks that the name resolves; path is not used further, and the sound is built from
    // the original location and name. The null test here also guards the reads of channelId below.
    if (!channelId || !R0SoundResolveFile(location, fileName, &path))
        result = SN_ERR_ATTACH;
    else if (settingsId == SN_SETTINGS_OF_SOUND)
        result = SN_ERR_FILE_SETTINGS;
    else
        result = LoadSettings(settingsId, &settings, &haveSettings);
    // A file has no stored channel or priority to fall back on, so both must be given.
    if (result == 0 && (*channelId == SN_CHANNEL_LAST || priority == SN_PRIORITY_OF_SOUND))
        result = SN_ERR_ATTACH;
    SnChannel* channel = nullptr;
    if (result == 0) {
        result = PrepareChannel(*channelId, priority, haveSettings ? &settings : nullptr, object,
                                &channel);
        if (result == SN_ERR_NO_CHANNEL) {
            UtDebugPrint("Sound file could not be attached to a channel; no free channels.\n");
        } else if (result == SN_ERR_BAD_CHANNEL) {
            UtDebugPrint("Sound file not attached to channel %d - channel %d is an invalid "
                         "channel\n",
                         int(*channelId), int(*channelId));
        } else if (result == SN_ERR_BUSY) {
            // Not null here, since the busy result arises only for an id that GetChannel has just
            // found.
            SnChannel* busy = GetChannel(*channelId);
            UtDebugPrint("Sound file not attached to channel %d because sound %x is playing\n",
                         int(*channelId), unsigned(busy->sound ? busy->sound->soundId : 0));
        }
    }
    if (result == 0) {
        if (channel->sound)
            UtDebugPrint("Sound %x interrupted to attach new sound file to channel %d\n",
                         unsigned(channel->sound->soundId), int(channel->id));
        // Unlike PlaySound, a file is reopened each time, even if the same one is attached.
        SnChannelDetach(channel);
        SnFileSound* sound = new (std::nothrow) SnFileSound(priority, location, fileName);
        // If there is no memory for the sound, the channel is left empty, as its old sound is
        // already gone.
        result = sound ? Attach(channel, sound, detachOnStop) : -4;
    }
    if (result != 0) {
        UtDebugPrint("Attach Sound error: sound file = %s, status = %d\n", fileName ? fileName : "",
                     int(result));
        return result;
    }
    *channelId = channel->id;
    channel->sound->lastChannel = channel->id;
    return Start(channel);
}
