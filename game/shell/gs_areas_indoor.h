// The indoor areas' inits and procedures.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

class ObBase;

int32_t Init_AVCreator(LevelInitInfo* info);
int32_t Init_ArtHouse(LevelInitInfo* info);
int32_t Init_MovieHouse(LevelInitInfo* info);
void MovieHousePosterInit(ObBase* object, int32_t argument);
int32_t MovieHouseProc(ObBase* object, uint32_t frameArgument);
