// The mountain games of MountainTavi.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

// A forward declaration is enough, because the functions below take ObBase only by pointer; code
// that uses its members needs the full header.
class ObBase;

int32_t Init_MountainTavi(LevelInitInfo* info);
void MountainCanoeInit(ObBase* object, int32_t argument);
void MountainCanoeKill(ObBase* object, int32_t argument);
int32_t MountainAreaProc(ObBase* object, uint32_t frameArgument);
int32_t MountainCanoeSteerProc(ObBase* object, uint32_t frameArgument);
