// The grid games of the catacomb: a board of tiles played level by level.
#pragma once

#include <cstdint>

class UtData;

// A grid game; its owner sets the mode and what it plays before it starts.
class GridGame {
  public:
    uint32_t mode = 0;
    UtData* gridData = nullptr;    // the grid record handed over, or null
    uint32_t tableId = 0xFFFFFFFF; // the grid table, -1 none
};

// A new grid game, or null.
GridGame* GridGameCreate();
// The game's two per-frame operations.
void GridGameUpdate(GridGame* game);
void GridGameLateUpdate(GridGame* game);
// Starts the game at the level of the grid level table.
void GridGameStart(GridGame* game, uint32_t levelTableId, uint32_t extra, uint32_t flag);
// The state of the game's current board (0 without a board; 1 while the
// board's doors move).
uint32_t GridGameBoardState(const GridGame* game);
