// The grid path finder: a walking route over an area's collision grid,
// planned once with an A* search and then walked along a spline.
//
// Planning searches the grid's cells inside a window of at most 255 x 255
// cells placed around start and goal. A cell is blocked when its first
// value's green channel (bits 16-23) is below the walk path's threshold, or
// when its flag is set in the grid's flag mask, where moving characters
// stamp the cells they stand on (ClGridStampObject). A blocked goal moves to
// the nearest free cell within the search radius. The cells of the route
// are thinned by line-of-sight tests over the grid, lifted onto the ground
// and over obstacle objects, and turned into a spline parametrised by
// distance (R0SplineCreate), which Advance then walks.
//
// The planning window with its node array, the scratch list and the route
// point list are single buffers shared by every plan: main thread only, one
// plan at a time. A walk path's spline is made from the shared route list,
// so the list may be reused by the next plan; releasing the spline is left
// to the walk path's owner (R0SplineDestroy).
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class ObPosition;
struct ClGrid;
struct R0Spline;

// Outcome of planning (ClWalkPath::status).
enum : int32_t {
    CL_WALK_PLANNED = 1,
    CL_WALK_PLANNED_NEAREST = 2, // the goal cell was blocked: to the nearest free cell
    CL_WALK_SHORT = 0,           // goal within two search steps: start, midpoint, goal
    CL_WALK_NO_ROUTE = -1,
    CL_WALK_TOO_FAR = -2, // farther apart along x or z than the window holds
};

// Results of ClWalkPath::Advance.
enum : int32_t {
    CL_WALK_MOVING = 0,
    CL_WALK_END = 1,
    CL_WALK_BLOCKED = 2, // the next position's cell is stamped
};

// Advance flag bit 0: the caller handles the walker's height (no ground
// lookup unless an obstacle decides it).
constexpr uint32_t CL_WALK_CALLER_HEIGHT = 0x1;

// The cost that marks a blocked cell.
constexpr float CL_WALK_BLOCKED_COST = 10000.0f;

// Heuristic modes.
enum : uint32_t {
    CL_WALK_EUCLIDEAN = 0,
    CL_WALK_CITY_BLOCK = 1,
    CL_WALK_LARGEST_AXIS = 2,
    CL_WALK_SQUARED_WITH_HEIGHT = 3, // squared distance plus squared height difference
};

// Node states; bit 0x1 is cleared whenever a node leaves the open list.
enum : uint16_t {
    CL_WALK_NODE_UNTOUCHED = 0,
    CL_WALK_NODE_OPEN = 1,
    CL_WALK_NODE_EXPANDED = 2,
    CL_WALK_NODE_BLOCKED = 3,
};
constexpr uint16_t CL_WALK_NO_NODE = 0xFFFF;

struct ClWalkNode {
    float g;        // cost from the start
    float f;        // g + heuristic
    uint16_t cell;  // window column in the low byte, window row in the high byte
    uint16_t index; // row x window width + column
    uint16_t state;
    uint16_t parent; // node index, CL_WALK_NO_NODE for none
    uint16_t next;   // open list links, CL_WALK_NO_NODE for none
    uint16_t previous;
};

// Window flag bit 2: the node array must be remade.
constexpr uint32_t CL_WALK_WINDOW_REMAKE = 0x4;
// The window's size before the first plan asks for another.
constexpr uint32_t CL_WALK_START_WINDOW = 150;
// The most cells a window spans along x or z.
constexpr uint32_t CL_WALK_MAX_WINDOW = 255;
// Entries of the scratch list and the route point list.
constexpr uint32_t CL_WALK_MAX_POINTS = 512;

// The planning window, one for the whole program. Its node array comes from
// memory heap 0 when the first plan runs and is remade whenever a plan needs
// another size.
struct ClWalkWindow {
    uint32_t flags;
    uint32_t nodeCount; // width x height
    uint32_t width;
    uint32_t height;
    uint32_t halfWidth; // width / 2
    uint32_t halfHeight;
    ClWalkNode* nodes;
};
const ClWalkWindow* ClWalkGetWindow();

// Heights above upper become upper, below lower become lower.
struct ClWalkHeightLimits {
    float upper;
    float lower;
};

// The route points of the latest plan (the shared route point list), start
// first; the walk path's point count says how many are valid.
const MpVector3D* ClWalkRoutePoints();

class ClWalkPath {
  public:
    // Clears the direction and the grid-unit coordinates, takes the
    // collision grid of the model's collision bounds and plans. Without a
    // model or a grid (and without a spline) the status is CL_WALK_NO_ROUTE.
    ClWalkPath(ObPosition* model, const MpVector3D& start, const MpVector3D& goal, float threshold,
               R0Spline* spline, const uint32_t* obstacles, float searchRadius,
               const ClWalkHeightLimits* heightLimits);

    // Plans a route from start to goal over the grid and answers the status
    // it leaves (see the CL_WALK_* outcomes). threshold (0..1) blocks cells
    // whose green channel is below trunc(threshold x 255). A spline given
    // becomes the route as it is. obstacles: zero-terminated object ids whose
    // models the route climbs over, or null. searchRadius (world units): how
    // far a blocked goal may move to a free cell (0: not at all). With status
    // CL_WALK_NO_ROUTE or CL_WALK_TOO_FAR no spline is made.
    int32_t Plan(ClGrid* grid, const MpVector3D& start, const MpVector3D& goal, float threshold,
                 R0Spline* spline, const uint32_t* obstacles, float searchRadius,
                 const ClWalkHeightLimits* heightLimits);

    // Moves the walk by distance along the route: the new position and the
    // unit horizontal walking direction (kept when it cannot be computed).
    // CL_WALK_END once the end is reached (the position 0.1 before it);
    // CL_WALK_BLOCKED, with the position and distance kept, when the walk
    // has gone beyond its first 4.0 units and the new position's cell is
    // stamped; else CL_WALK_MOVING. The spline's scripts between the old and
    // the new distance run on the walker (which may be null). Without a
    // spline: CL_WALK_END and nothing moves or is written.
    int32_t Advance(MpVector3D* outPosition, MpVector3D* outDirection, float distance,
                    uint32_t flags, ObPosition* walker);

    // The cost of the absolute cell: CL_WALK_BLOCKED_COST for a cell off the
    // grid, a stamped cell or one whose green channel is below the
    // threshold; else 0.
    float CellCost(int32_t column, int32_t row) const;
    // The heuristic of the absolute cell against the goal cell, in cells.
    float Heuristic(int32_t column, int32_t row) const;
    // The world point of the absolute cell: its centre, at the stored height
    // of its first corner + 2.0, within the height limits when given.
    MpVector3D CellToWorld(int32_t column, int32_t row, const ClWalkHeightLimits* limits) const;
    // Whether the straight line crosses only free cells before it reaches
    // the cell of to (stepping at most one cell, or one unit, at a time).
    bool LineWalkable(const MpVector3D& from, const MpVector3D& to) const;
    // The free cell nearest to the goal (squared distance plus squared
    // height difference) within the radius: its world point, or false.
    bool NearestFreeCell(float radius, MpVector3D* outPoint, const ClWalkHeightLimits* limits);
    // The point, raised by 10.0, put on the grid's ground under it; off the
    // grid it stays raised.
    void GroundHeight(MpVector3D* point) const;

    // Fields, in order.
    MpVector3D direction; // unit horizontal direction
    uint32_t threshold = 0;
    int32_t status = CL_WALK_NO_ROUTE;
    float length = 0;
    float travelled = 0;
    uint32_t pointCount = 0;
    const uint32_t* obstacles = nullptr;
    ClGrid* grid = nullptr;
    R0Spline* spline = nullptr;
    ClWalkNode* openTail = nullptr;
    ClWalkNode* openHead = nullptr;
    ClWalkNode* bestNode = nullptr;
    uint16_t bestIndex = 0;
    uint32_t iterationCount = 0;
    uint32_t openCount = 0;
    uint32_t gridWidth = 0;
    uint32_t gridDepth = 0;
    float originX = 0;
    float originZ = 0;
    float cellSize = 0;
    float inverseCellSize = 0;
    float halfCell = 0;
    uint32_t heuristicMode = CL_WALK_EUCLIDEAN;
    float goalHeight = 0;
    float startGridX = 0;
    float startGridZ = 0;
    float goalGridX = 0;
    float goalGridZ = 0;
    int32_t windowOffset[2] = {0, 0}; // first column and row of the window
    uint8_t startCell[2] = {0, 0};    // window column, row
    uint8_t goalCell[2] = {0, 0};
    int32_t searchState = 0; // 1 searching, 2 goal reached, 3 open list exhausted

  private:
    int32_t StartSearch(const MpVector3D& start, const MpVector3D& goal);
    bool PlaceGoal(const MpVector3D& goal);
    void Search();
    void Expand(ClWalkNode* node);
    void OpenPush(ClWalkNode* node);
    void OpenRemove(ClWalkNode* node);
    ClWalkNode* OpenBest();
    int32_t BuildRoute(const MpVector3D& start, const MpVector3D& goal,
                       const ClWalkHeightLimits* heightLimits);
    void PrunePath(uint32_t first, uint32_t count);
    void AdjustForObstacles();
    float ObstacleHeight(const MpVector3D& position, float walkerHeight) const;
    bool CellOf(float x, float z, int32_t* column, int32_t* row) const;
};

// Moves the object's stamp in the grid's flag mask to the cells around the
// object's current position (or, with clearOnly, only clears it). The stamp
// (kept by the object) packs the centre cell's column in bits 0-10 and row in
// bits 11-21, and in bits 22-30 one bit for each of the nine cells around it
// that were marked (bit 22 + k, k = 0..8 over rows -1, 0, +1 and, within a
// row, columns -1, 0, +1); 0 means nothing stamped. A cell is marked when the
// object's position lies within the radius of its collision bounds of the
// cell's centre along both x and z. An object whose cell is off the grid, or
// beyond the 2047 columns and rows a stamp holds, has its old marks cleared
// and stamps nothing (stamp 0). 1, or 0 (nothing changed) without object,
// grid or stamp.
int32_t ClGridStampObject(ObPosition* object, ClGrid* grid, uint32_t* stamp, bool clearOnly);
// The same on the collision grid of the model's collision bounds.
int32_t ClGridStampObjectOnModel(ObPosition* object, ObPosition* model, uint32_t* stamp,
                                 bool clearOnly);
