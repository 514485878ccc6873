// Debug drawing of the collision grid of a heightfield.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

struct ClGrid;

// Flag 1: the cell edges and diagonals as lines; flag 2: the cells' triangles
// filled. With a matrix every point is carried by it.
void ClGridDebugDraw(const ClGrid* grid, const R0Matrix* matrix, uint32_t flags);
