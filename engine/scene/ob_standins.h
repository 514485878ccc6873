// Entry points of the collision and physics managers that are not built yet.
// Whoever builds the real function removes it here and from ob_standins.cpp.
#pragma once

#include <cstdint>

int32_t ClCollisionManagerInit(uint32_t applicationValue);
void ClCollisionManagerShutDown();
int32_t MpPhysicsManagerReset(uint32_t applicationValue);
void MpPhysicsManagerResetLevel();
// The frame's collision step.
void ClCollisionManagerUpdate(uint32_t unused);
// Physics pass 1 or 2: that update operation of every module of the active
// module list, in list order; nothing without a list.
void MpPhysicsManagerUpdate(int32_t pass);
