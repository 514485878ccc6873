// The characters' behaviour: what it shares with the rest of the game.
#pragma once

#include "engine/util/ut_array.h"

#include <cstdint>

// The instance ids of the walkable ground objects of the area (water, bridges,
// floors) that characters and the avatar's ground search walk over: filled
// by the level base, emptied by the level clean-up.
constexpr uint32_t CH_WALKOVER_CAPACITY = 32;
using ChWalkOverList = UtArray<uint32_t, CH_WALKOVER_CAPACITY, 1>;
extern ChWalkOverList gNPCWalkOverObjectList;
