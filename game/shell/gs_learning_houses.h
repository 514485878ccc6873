// The learning house and the library house: their area inits.
#pragma once

#include "engine/platform/r0_application.h"
#include "learning/la_library_house.h"

#include <cstdint>

int32_t Init_LearningHouse(LevelInitInfo* info);
