// Entry points of the collision and physics managers that are not built yet.
// Whoever builds the real function removes it here and from ob_standins.cpp.
#pragma once

#include <cstdint>

int32_t ClCollisionManagerInit(uint32_t applicationValue);
void ClCollisionManagerShutDown();
int32_t MpPhysicsManagerReset(uint32_t applicationValue);
