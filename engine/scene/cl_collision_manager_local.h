// The collision manager's global state and the steps its object and world
// passes share (engine/scene/cl_collision_manager*.cpp only).
#pragma once

#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/ob_ref.h"

#include <cstdint>

// What the object passes read of a cached object, taken when it is placed:
// its world matrix, its world sphere when its volume is a whole sphere,
// whether it takes part in object tests, whether it inherits its parent's
// transform and its instance id. A placement stands while its epoch is the
// state's: a new pass and every hit (the per-contact callback, a module's
// answer: code that may move, change, release or destroy objects) start a
// new epoch, so a stale placement is never read.
struct ClPlacedObject {
    const ObPosition* object = nullptr;
    uint64_t epoch = 0;
    R0Sphere world{};
    int32_t id = -1;
    bool sphere = false;
    bool takesPart = false;
    bool inherits = false;
    R0Matrix matrix{};
};

struct ClManagerState {
    ObRef world; // looked up on first need; forgotten by Init
    uint32_t worldFlags = 0;
    uint32_t objectFlags = 0;
    // The mover's own test and the partner's test of a pair (persistent heap).
    ClContactInfo* moverRecord = nullptr;
    ClContactInfo* partnerRecord = nullptr;
    ClCollCache cache;
    // The passes' placements by cache slot.
    uint64_t epoch = 0;
    ClPlacedObject placed[CL_CACHE_SLOTS];
};
ClManagerState& ClManager();

// One test of the mover against the other object's volume: swept from start
// to the proposal when start is given (on contact the proposal moves back to
// the last place before it), else static at the proposal. The
// record, when given and the mover has collision group bits, is bound to
// (mover, other) and receives the contacts; otherwise the test only answers.
// The packed parts touched, 0 without contact (or without either volume).
uint32_t ClManagerTest(ObPosition* mover, ObPosition* other, ClContactInfo* record,
                       const R0Matrix* start, R0Matrix* proposal);

// True while the slot (taken before a response) still holds the object: a
// response may release or destroy cached objects.
inline bool ClManagerStillHeld(int32_t slot, const ObPosition* object) {
    return ClManager().cache.Get(slot) == object;
}
