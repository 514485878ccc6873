#include "engine/scene/ob_standins.h"

int32_t ClCollisionManagerInit(uint32_t) { return 0; }
void ClCollisionManagerShutDown() {}
int32_t MpPhysicsManagerReset(uint32_t) { return 0; }
void MpPhysicsManagerResetLevel() {}
void ClCollisionManagerUpdate(uint32_t) {}
void MpPhysicsManagerUpdate(int32_t) {}
