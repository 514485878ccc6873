// The sector tree of a world: its ray test and its debug drawing.
#pragma once

#include "engine/scene/cl_contact.h"
#include "engine/util/r0_math.h"

#include <cstdint>

struct ObWorldSectors;

// The nearest triangle the ray meets: 1 with the hit in the results' contact
// 0, else 0.
int32_t ObWorldSectorsRayTest(ObWorldSectors* tree, const ClRay* ray, ClContactResults* results);
// Draws the node's subtree (0: the whole tree): its triangles in the
// triangle colour (null: none), carried by the matrix when given, and with
// box flag 1 the boxes in the box colour.
void ObWorldSectorsDebugDraw(const ObWorldSectors* tree, int32_t node, const float boxColour[4],
                             const float triangleColour[4], const R0Matrix* matrix, uint32_t flags,
                             uint32_t triangleFlags);
