// The mini-games' state that the areas' set-up clears.
#pragma once

#include <cstdint>

class GridGame;
class ObBase;
class ObGroup;

// The grid game being played in the area, or null.
extern GridGame* CurrentGridGame;
// The group object of the area's catch-table game, or null.
extern ObGroup* CatchTableGroup;

// Whether the areas' fish show (true; the hide-and-seek game turns it off
// while it runs).
bool FishVisible();

// Starts a click mini-game (catching, fishing) from its game table; the two
// first values are the game's start settings.
void StartClickGame(uint32_t first, uint32_t second, uint32_t gameTableId, uint32_t kind);
// Starts hide-and-seek with the character of the picked object.
void StartHideAndSeek(ObBase* picked);
