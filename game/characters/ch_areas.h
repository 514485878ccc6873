// The pet house and Zidodor: their area inits.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

int32_t Init_PetHouse(LevelInitInfo* info);
int32_t Init_Zidodor(LevelInitInfo* info);
