// State of the sound manager shared by its source files.
#pragma once

#include "engine/platform/sn_sound_manager.h"

struct SnSoundManagerState {
    uint16_t count;
    uint16_t freeFirst;
    uint16_t freeLast;
    ObPosition* listener;
    MpVector3D listenerPosition;
    bool listenerVelocity;
    uint16_t playing;
    uint16_t maxPlaying;
};

SnSoundManagerState& SnState();
UtList<SnChannel*>& SnChannelList();
const SnSoundManagerServices& SnServices();

// Requests on one channel.
void SnChannelRaise(SnChannel* channel, uint32_t event, uint32_t value);
void SnChannelStop(SnChannel* channel);
void SnChannelPause(SnChannel* channel);
void SnChannelResume(SnChannel* channel);
void SnChannelDetach(SnChannel* channel);
// The sound system's notices.
void SnChannelSyncNotice(R0SoundChannel* channel, const char* name, uint32_t length);
void SnChannelEndNotice(R0SoundChannel* channel);
