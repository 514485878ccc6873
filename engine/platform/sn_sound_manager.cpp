// The sound manager: channels, life cycle, and the per-channel settings.
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_local.h"
#include "engine/scene/ob_position.h"

#include <algorithm>

namespace {

// The engine's services: positioned objects give their world position and
// their forward and up directions.
void WorldPosition(ObPosition* object, MpVector3D* position) {
    object->GetPosition(position, OB_SPACE_WORLD);
}
void WorldOrientation(ObPosition* object, MpVector3D* forward, MpVector3D* up) {
    // The forward direction is written through the pointer while the up direction comes back as a
    // result, hence the two forms.
    object->GetOrientationAt(forward);
    *up = object->GetOrientationUpVec();
}
// The result is 0 when both clock readings are equal; Update then sends no velocities instead of
// dividing by zero.
uint32_t FrameMilliseconds() {
    return EvEventManager::GetMilliseconds() - EvEventManager::GetPrevMilliseconds();
}
bool MixerSavingDisabled() {
    return R0ConfigHas(R0_CONFIG_DISABLE_SAVE_SOUND_SETTING);
}

const SnSoundManagerServices kEngineServices = {
    RsResourceManager::CreateSound,
    RsResourceManager::ReleaseSound,
    RsResourceManager::GetSoundSettings,
    WorldPosition,
    WorldOrientation,
    FrameMilliseconds,
    MixerSavingDisabled,
};

// The table in use, which is the engine's own until SnSoundManagerSetServices replaces it.
SnSoundManagerServices g_services = kEngineServices;

// Runs body with heap 0 current.
template <typename Body> void InHeap0(Body body) {
    // The current heap is global state, so the caller's choice is remembered here and put back
    // after body. Init and Shutdown both go through this, so channels are allocated and freed with
    // the same heap current.
    R0HeapIndex previous = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    body();
    R0MemSetCurrentHeap(previous);
}

} // namespace

SnSoundManagerState& SnState() {
    // Built on the first call, so no other file depends on the order in which statics are
    // initialised. Callers get a reference to the one instance and change it in place.
    static SnSoundManagerState state{};
    return state;
}

UtList<SnChannel*>& SnChannelList() {
    // The list holds plain pointers: Init allocates the channels and Shutdown deletes them.
    static UtList<SnChannel*> list;
    return list;
}

const SnSoundManagerServices& SnServices() {
    return g_services;
}

void SnSoundManagerSetServices(const SnSoundManagerServices* services) {
    // The table is copied, so the caller's struct need not outlive this call.
    g_services = services ? *services : kEngineServices;
}

SnChannel* SnSoundManager::GetChannel(uint16_t channelId) {
    // A linear walk that compares ids. An unknown id ends in null, which the setters below turn
    // into SN_ERR_BAD_CHANNEL.
    for (SnChannel* channel : SnChannelList())
        if (channel->id == channelId)
            return channel;
    return nullptr;
}

uint16_t SnSoundManager::GetChannelCount() {
    return SnState().count;
}
uint16_t SnSoundManager::GetMaxChannelsPlaying() {
    return SnState().maxPlaying;
}

int32_t SnSoundManager::Init(uint16_t count) {
    SnSoundManagerState& state = SnState();
    // A second Init keeps the existing channels and ignores the new count; a different number
    // needs Shutdown first.
    if (SnChannelList().GetCount() != 0)
        return 0;
    InHeap0([&] {
        for (uint16_t id = 0; id < count; ++id) {
            // The empty parentheses zero the plain fields, so a new channel starts with no sound,
            // object, callback or sound-system channel.
            SnChannel* channel = new (std::nothrow) SnChannel();
            if (!channel)
                break;
            channel->id = id;
            channel->settings.Init();
            channel->detachOnStop = 1;
            // A channel that could not be listed has no other owner, so it is deleted at once.
            // Channels made before it stay in use.
            if (SnChannelList().Append(channel) != 0) {
                delete channel;
                break;
            }
        }
    });
    state = SnSoundManagerState{};
    // Taken from the list and not from the argument, because the loop may have stopped early:
    // asking for 32 and getting 20 gives a count of 20 and a last free channel of 19.
    state.count = uint16_t(SnChannelList().GetCount());
    // Without the test a count of 0 would wrap to 65535.
    state.freeLast = state.count ? uint16_t(state.count - 1) : 0;
    if (!g_services.mixerSavingDisabled())
        R0SoundSystemMixer(1);
    return 0;
}

// The playing counts and the listener velocity switch carry over from the previous level; only the
// listener and the free range are reset.
int32_t SnSoundManager::SetupLevel() {
    SnSoundManagerState& state = SnState();
    state.listener = nullptr;
    state.listenerPosition = MpVector3D{};
    state.freeFirst = 0;
    state.freeLast = state.count ? uint16_t(state.count - 1) : 0;
    return 0;
}

void SnSoundManager::Reinit() {
    for (SnChannel* channel : SnChannelList()) {
        // Cleared before the stop and the detach, so that neither can call into code of the level
        // being left.
        channel->callback = nullptr;
        SnChannelStop(channel);
        SnChannelDetach(channel);
        channel->groupName = UtString();
        channel->hasGroup = false;
        channel->object = nullptr;
        channel->userData = nullptr;
        channel->syncCount = 0;
    }
}

void SnSoundManager::Shutdown() {
    // The channels must be stopped and detached while they still exist, so this comes before the
    // deletion.
    Reinit();
    InHeap0([] {
        UtList<SnChannel*>& list = SnChannelList();
        while (list.GetCount() != 0) {
            // The first entry is fetched anew each time because the removal changes the list.
            // Unlinking before the delete keeps the list free of dangling pointers.
            SnChannel* channel = *list.begin();
            list.Remove(channel);
            delete channel;
        }
    });
    SnState() = SnSoundManagerState{};
    if (!g_services.mixerSavingDisabled())
        R0SoundSystemMixer(0);
}

uint16_t SnSoundManager::PlayDefault(uint32_t soundId, ObPosition* object) {
    // Goes in as a request for the sound's last channel and comes back as the id that was chosen.
    uint16_t channelId = SN_CHANNEL_LAST;
    if (PlaySound(soundId, &channelId, SN_SETTINGS_OF_SOUND, SN_PRIORITY_OF_SOUND, true, object) !=
        0)
        return 0xFFFF;
    return channelId;
}

namespace {

// Applies a request to one channel, or with 0xFFFF to every channel that has
// a sound-system channel.
int32_t ForChannels(uint16_t channelId, void (*request)(SnChannel*)) {
    // A single channel gets the request even without a sound-system channel, whereas the broadcast
    // skips such channels and returns 0 even if none matched.
    if (channelId != SN_CHANNEL_ANY) {
        SnChannel* channel = SnSoundManager::GetChannel(channelId);
        if (!channel)
            return SN_ERR_BAD_CHANNEL;
        request(channel);
        return 0;
    }
    for (SnChannel* channel : SnChannelList())
        if (channel->systemChannel)
            request(channel);
    return 0;
}

} // namespace

int32_t SnSoundManager::Stop(uint16_t channelId) {
    return ForChannels(channelId, SnChannelStop);
}
int32_t SnSoundManager::Pause(uint16_t channelId) {
    return ForChannels(channelId, SnChannelPause);
}
int32_t SnSoundManager::Resume(uint16_t channelId) {
    return ForChannels(channelId, SnChannelResume);
}

uint8_t SnSoundManager::IsPlaying(uint16_t channelId) {
    SnChannel* channel = GetChannel(channelId);
    // An unknown channel reads as not playing; the getters report no error.
    return channel ? channel->playing : 0;
}

uint32_t SnSoundManager::GetSoundID(uint16_t channelId) {
    SnChannel* channel = GetChannel(channelId);
    return (channel && channel->sound) ? channel->sound->soundId : 0xFFFFFFFF;
}

float SnSoundManager::GetVolume(uint16_t channelId) {
    SnChannel* channel = GetChannel(channelId);
    return channel ? channel->settings.volume : 0.0f;
}

int32_t SnSoundManager::SetVolume(uint16_t channelId, float volume) {
    SnChannel* channel = GetChannel(channelId);
    if (!channel)
        return SN_ERR_BAD_CHANNEL;
    // Only the upper end is limited here: 1.5 is stored as 1.0, while -0.25 is stored as it is.
    // The sound system is handed the unmodified argument.
    channel->settings.volume = std::min(volume, 1.0f);
    if (channel->systemChannel)
        R0SoundChannelSetVolume(channel->systemChannel, volume);
    return 0;
}

int32_t SnSoundManager::SetChannelGroup(uint16_t channelId, const char* groupName) {
    SnChannel* channel = GetChannel(channelId);
    if (!channel)
        return SN_ERR_BAD_CHANNEL;
    // Kept apart from the name so that a null name, meaning the master group, differs from an
    // empty one.
    channel->hasGroup = groupName != nullptr;
    channel->groupName = groupName ? UtString(groupName) : UtString();
    if (channel->systemChannel)
        R0SoundSystemSetChannelGroup(channel->systemChannel, groupName);
    return 0;
}

int32_t SnSoundManager::SetGroupVolume(const char* groupName, float volume) {
    return R0SoundSystemSetGroupVolume(groupName, volume) ? 0 : SN_ERR_GROUP;
}

int32_t SnSoundManager::SetAllGroupVolumes(float volume) {
    return R0SoundSystemSetAllGroupVolumes(volume) ? 0 : SN_ERR_GROUP;
}

int32_t SnSoundManager::SetChannelCallback(uint16_t channelId, SnChannelCallback callback,
                                           void* userData) {
    SnChannel* channel = GetChannel(channelId);
    if (!channel)
        return SN_ERR_BAD_CHANNEL;
    channel->callback = callback;
    channel->userData = userData;
    return 0;
}

int32_t SnSoundManager::SetChannelObject(uint16_t channelId, ObPosition* object) {
    SnChannel* channel = GetChannel(channelId);
    if (!channel)
        return SN_ERR_BAD_CHANNEL;
    channel->object = object;
    // The position is also the starting point for the next velocity in UpdateChannel, so it is
    // taken from the new object now. Otherwise the first frame would show a jump from the old
    // place. Without an object it becomes the origin.
    channel->position = MpVector3D{};
    if (object)
        g_services.getObjectPosition(object, &channel->position);
    return 0;
}

int32_t SnSoundManager::SetChannelPosition(uint16_t channelId, const MpVector3D& position) {
    SnChannel* channel = GetChannel(channelId);
    if (!channel)
        return SN_ERR_BAD_CHANNEL;
    // The object is dropped because Update would otherwise overwrite the fixed position with the
    // object's own.
    channel->object = nullptr;
    channel->position = position;
    if (channel->systemChannel && (channel->settings.mode & SN_SOUND_MODE_3D))
        R0SoundChannelSet3DAttributes(channel->systemChannel, &channel->position, nullptr);
    return 0;
}

void SnSoundManager::SetListenerVelocity(bool on) {
    // Despite its name the switch also governs the velocities of the 3D sources in UpdateChannel.
    SnState().listenerVelocity = on;
}

void SnSoundManager::SetRolloffScale(float scale) {
    R0SoundSystemSetRolloffScale(scale);
}

void SnSoundManager::SetFreeChannelRange(uint16_t* first, uint16_t* last) {
    SnSoundManagerState& state = SnState();
    // With 32 channels the top is 31, so a request for 10 to 40 becomes 10 to 31. With no channels
    // both ends become 0.
    uint16_t top = state.count ? uint16_t(state.count - 1) : 0;
    *first = std::min(*first, top);
    *last = std::min(*last, top);
    state.freeFirst = *first;
    state.freeLast = *last;
}
