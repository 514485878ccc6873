// The mini-games' state that the areas' set-up clears.
#pragma once

class GridGame;
class ObGroup;

// The grid game being played in the area, or null.
extern GridGame* CurrentGridGame;
// The group object of the area's catch-table game, or null.
extern ObGroup* CatchTableGroup;

// Whether the areas' fish show (true; the hide-and-seek game turns it off
// while it runs).
bool FishVisible();
