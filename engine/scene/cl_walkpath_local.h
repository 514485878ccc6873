// What the path finder's source files share: the scratch list, the route
// point list and small helpers.
#pragma once

#include "engine/scene/cl_walkpath.h"

#include <cstdint>

class ObDraw;
class ObPosition;
struct ClGrid;

// A scratch list entry: route cells are written from the list's end towards
// its beginning, then thinned by marking entries removed.
struct ClWalkScratchEntry {
    int32_t removed;
    MpVector3D point;
};

ClWalkScratchEntry* ClWalkScratch(); // CL_WALK_MAX_POINTS entries
MpVector3D* ClWalkRoute();           // CL_WALK_MAX_POINTS points

// The column (or row) of a coordinate in grid units, by truncation; a value
// at or below -1, not-a-number included, gives a negative column.
int32_t ClWalkCellCoordinate(float gridUnits);
// The collision grid of the model's collision bounds; null without.
ClGrid* ClWalkModelGrid(const ObPosition* model);
// Holds the point's height within the limits when given.
void ClWalkLimitHeight(MpVector3D* point, const ClWalkHeightLimits* limits);

// The window column and row of a node.
inline uint8_t ClWalkNodeColumn(const ClWalkNode* node) {
    return uint8_t(node->cell & 0xFF);
}
inline uint8_t ClWalkNodeRow(const ClWalkNode* node) {
    return uint8_t(node->cell >> 8);
}

// An obstacle: the drawable object of an id, with a model, and its model's
// bounding sphere in the world (the radius times the object's largest scale
// component).
struct ClWalkObstacle {
    ObDraw* object = nullptr;
    MpVector3D centre;
    float radius = 0;
    // Whether the point lies horizontally within the radius of the centre.
    bool Reaches(const MpVector3D& point) const;
};
// False for an id of no drawable object with a model.
bool ClWalkObstacleOf(uint32_t id, ClWalkObstacle* out);
// The height where the ray from from to to first meets the object's front
// surface; false on a miss.
bool ClWalkObstacleHit(ObDraw* object, const MpVector3D& from, const MpVector3D& to,
                       float* outHeight);
