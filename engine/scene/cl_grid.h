// The collision grid: a height grid over the x/z plane with a 32-bit value
// per cell triangle (its surface id, also read as a colour).
//
// A cell value read as a colour holds red in bits 24-31, green 16-23, blue
// 8-15 and alpha 0-7; a channel reads as channel x 0.003921569 and packs back
// as the truncation of component x 255.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

struct ClGrid;

// The cell value under the point (the first value of its cell): true, or
// false with nothing written for a point off the grid.
bool ClGridGetValueAt(const ClGrid* grid, const MpVector3D& point, uint32_t* value);
// Packs the colour into the first value of the cell under the point: true,
// or false with nothing written for a point off the grid.
bool ClGridSetColourAt(ClGrid* grid, const MpVector3D& point, const float rgba[4]);

// The four channels of a value as floats (red first).
void ClGridValueToColour(uint32_t value, float rgba[4]);
// The colour packed into a value. Each component is held to 0..1 first
// (not-a-number as 0), so none spills into its neighbour's channel.
uint32_t ClGridColourToValue(const float rgba[4]);
