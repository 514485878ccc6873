// Internals of the animated object's tracks, shared by its source files.
#pragma once

#include "engine/platform/ev_event_queue.h"
#include "engine/scene/ob_anim.h"

#include <cstdint>

struct R0Model;

// No animation: time scale 1, everything else 0; the offsets go. Kind,
// owner and the settings count stay.
void ObAnimTrackReset(ObAnimTrack* track);
// Starts the model's animation on the track (blend > 0: the model blends
// into it over min(length, blend) steps) in the state, at fraction x length
// (0 for a fraction outside 0 to 1), and poses it there. -3 (the track
// reset) for an id the model lacks, -4 without memory for the offsets.
int32_t ObAnimTrackStart(ObAnimTrack* track, R0Model* model, int32_t id, uint8_t state,
                         float fraction, int32_t blend, int16_t loops, float scale);
// One frame of the track over the elapsed engine milliseconds.
void ObAnimTrackUpdate(ObAnimTrack* track, uint32_t elapsed);

// Visits the children in queue order without disturbing a walk in progress
// over the queue.
template <typename F> void ObAnimForEachChild(EvEventQueue* children, F&& visit) {
    if (children == nullptr)
        return;
    EvEventQueue::State saved;
    children->SaveState(&saved);
    children->Reset();
    ObBase* child = nullptr;
    while (children->Next(&child) == 0)
        visit(child);
    children->RestoreState(&saved);
}
