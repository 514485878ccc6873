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

// The doors of the areas (click callbacks): each plays the door sound and
// changes to its area.
bool ClickOn_AvatarTent();
bool ClickOn_MovieHouse();
bool ClickOn_LibraryHouse();
bool ClickOn_LearningHouse();
bool ClickOn_ArtHouse();
bool ClickOn_MountainTavi();
bool ClickOn_GroceryStore();
bool ClickOn_Catacomb();
