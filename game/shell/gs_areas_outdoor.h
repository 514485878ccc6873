// The outdoor areas' inits and procedures.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

class ObBase;

int32_t Init_Beach(LevelInitInfo* info);
int32_t Init_Catacomb(LevelInitInfo* info);
int32_t Init_Neighborhood(LevelInitInfo* info);
int32_t Init_Neighborhood2(LevelInitInfo* info);
int32_t Init_MdTown(LevelInitInfo* info);
int32_t Init_Jungle(LevelInitInfo* info);
void BeachSplineWalkerInit(ObBase* object, int32_t argument);
void BeachSplineRidersInit(ObBase* object, int32_t argument);
int32_t CatacombDoorProc(ObBase* object, uint32_t frameArgument);
int32_t CatacombGameProc(ObBase* object, uint32_t frameArgument);
int32_t CatacombStartProc(ObBase* object, uint32_t frameArgument);
