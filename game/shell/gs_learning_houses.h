// The learning house and the library house: their area inits.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

int32_t Init_LearningHouse(LevelInitInfo* info);
int32_t Init_LibraryHouse(LevelInitInfo* info);
