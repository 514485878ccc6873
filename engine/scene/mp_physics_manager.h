// The physics manager: the active and the pending physics module lists.
#pragma once

#include <cstdint>

int32_t MpPhysicsManagerReset(uint32_t applicationValue);
void MpPhysicsManagerResetLevel();
// Physics pass 1 or 2: that update operation of every module of the active
// module list, in list order; nothing without a list.
void MpPhysicsManagerUpdate(int32_t pass);
// Level set-up: physics builds the pending module list on the loader thread,
// makes it the active one at activation, or forgets it after a failed
// background load.
int32_t MpPhysicsManagerSetupNextLevel();
int32_t MpPhysicsManagerSetupLevel();
void MpPhysicsManagerDiscardPending();
