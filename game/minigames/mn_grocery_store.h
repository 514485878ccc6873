// The grocery store.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

int32_t Init_GroceryStore(LevelInitInfo* info);
