// The physics manager: the active and the pending physics module lists.
//
// Modules register in the list chosen by the calling thread's current heap:
// the pending list when it exists and came from that heap (the level-loading
// thread works in the next level's heap), else the active list. The loader
// makes and fills the pending list; the main thread fills the active one
// and touches the pending one only after the loader has ended (to promote
// it at the level set-up or to forget it after a failed load).
#pragma once

#include <cstdint>

class MpPhysicsModule;

// Both lists forgotten (nothing is freed); 0. The application value is
// not used.
int32_t MpPhysicsManagerReset(uint32_t applicationValue);
// The active list forgotten (first step of a level switch).
void MpPhysicsManagerClearActive();
// The pending list forgotten (after a failed background load).
void MpPhysicsManagerClearPending();
inline void MpPhysicsManagerResetLevel() {
    MpPhysicsManagerClearActive();
}
inline void MpPhysicsManagerDiscardPending() {
    MpPhysicsManagerClearPending();
}
// On the loader thread, in the next level's heap: a fresh pending list.
// 0, -8000 when a pending list exists (nothing changes), -4 without memory.
int32_t MpPhysicsManagerSetupNextLevel();
// At the level set-up: the pending list becomes the active one, or, when
// nothing was preloaded, a fresh list of the current heap does (none when
// that allocation fails). Returns 0.
int32_t MpPhysicsManagerSetupLevel();
// The chosen list's add or remove result; -5 when that list does not exist
// (nothing changes).
int32_t MpPhysicsManagerRegisterModule(MpPhysicsModule* module);
int32_t MpPhysicsManagerUnregisterModule(MpPhysicsModule* module);
// Physics pass 1 (PreCollisionUpdate) or 2 (PostCollisionUpdate) over the
// active list in list order. The list and its count are read again before
// each call, so a module may register or unregister modules meanwhile; one
// removed below the current slot makes the pass skip the module moved into
// it.
void MpPhysicsManagerUpdate(int32_t pass);
