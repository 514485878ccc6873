// The sound manager's frame: listener, sync events, ended channels, 3D
// sources, and the sound system's own update.
#include "engine/platform/r0_sound.h"
#include "engine/platform/sn_sound_local.h"
#include "engine/util/ut_debug.h"

namespace {

// (now - before) x 1000 / milliseconds.
MpVector3D Velocity(const MpVector3D& now, const MpVector3D& before, uint32_t milliseconds) {
    // Callers must rule out 0 milliseconds. A move of 0.5 units in 20 ms is scaled by 50 and gives
    // 25 units per second.
    return (now - before) * (1000.0f / float(milliseconds));
}

void UpdateListener(uint32_t milliseconds) {
    SnSoundManagerState& state = SnState();
    if (!state.listener)
        return;
    MpVector3D position{}, forward{}, up{};
    SnServices().getObjectPosition(state.listener, &position);
    SnServices().getObjectOrientation(state.listener, &forward, &up);
    MpVector3D velocity{};
    bool withVelocity = state.listenerVelocity && milliseconds != 0;
    if (withVelocity)
        velocity = Velocity(position, state.listenerPosition, milliseconds);
    // A null velocity is passed when velocities are off or no time has passed.
    R0SoundSystemSetListener(&position, withVelocity ? &velocity : nullptr, &forward, &up);
    state.listenerPosition = position;
}

void UpdateChannel(SnChannel* channel, uint32_t milliseconds) {
    // The queue is copied and emptied before any event is raised, because a callback may stop or
    // restart this channel. Values queued meanwhile are then not lost by the reset.
    uint32_t queued[SN_SYNC_QUEUE_SIZE];
    uint32_t count = channel->syncCount;
    for (uint32_t i = 0; i < count; ++i)
        queued[i] = channel->syncQueue[i];
    channel->syncCount = 0;
    for (uint32_t i = 0; i < count; ++i)
        SnChannelRaise(channel, SN_EVENT_SYNC, queued[i]);

    // Handled after the sync events, so those still reach the callback before the stop. The notice
    // only sets the flag; the actual stop happens here.
    if (channel->ended) {
        SnChannelStop(channel);
        return;
    }
    const SnSoundManagerState& state = SnState();
    // Sources are left alone while there is no listener, and so are channels placed by
    // SetChannelPosition, which have no object.
    if (!state.listener || !channel->playing || !(channel->settings.mode & SN_SOUND_MODE_3D) ||
        !channel->object)
        return;
    MpVector3D position{};
    SnServices().getObjectPosition(channel->object, &position);
    MpVector3D velocity{};
    bool withVelocity = state.listenerVelocity && milliseconds != 0;
    if (withVelocity)
        velocity = Velocity(position, channel->position, milliseconds);
    R0SoundChannelSet3DAttributes(channel->systemChannel, &position,
                                  withVelocity ? &velocity : nullptr);
    // Stored last, since the velocity above needs the previous frame's value.
    channel->position = position;
}

} // namespace

void SnSoundManager::Update() {
    uint32_t milliseconds = SnServices().getFrameMilliseconds();
    // The listener and the sources go first, so that the sound system's own update works with this
    // frame's positions.
    UpdateListener(milliseconds);
    for (SnChannel* channel : SnChannelList())
        UpdateChannel(channel, milliseconds);
    R0SoundSystemUpdate(milliseconds);

    SnSoundManagerState& state = SnState();
    uint16_t playing = 0;
    for (SnChannel* channel : SnChannelList())
        playing = uint16_t(playing + channel->playing);
    if (playing != state.playing)
        UtDebugPrint("*** %d sound channels playing\n", int(playing));
    state.playing = playing;
    // A high-water mark: it only rises here, and Init and Shutdown set it back to 0.
    if (playing > state.maxPlaying) {
        state.maxPlaying = playing;
        UtDebugPrint("*** max sound channels playing = %d\n", int(playing));
    }
}

void SnSoundManager::SetListener(ObPosition* object) {
    SnSoundManagerState& state = SnState();
    state.listener = object;
    // Samples the position at once, so the next velocity is not measured from the previous
    // listener's place.
    if (object)
        SnServices().getObjectPosition(object, &state.listenerPosition);
}

ObPosition* SnSoundManager::GetListener() {
    return SnState().listener;
}

// Objects are held as plain pointers, so this must run before an object's memory goes; the next
// Update would otherwise read it. Affected channels keep their sound but lose the source, and
// their stored position returns to the origin.
void SnSoundManager::ObjectDestroyed(ObPosition* object) {
    if (!object)
        return;
    if (SnState().listener == object)
        SetListener(nullptr);
    for (SnChannel* channel : SnChannelList())
        if (channel->object == object)
            SetChannelObject(channel->id, nullptr);
}
