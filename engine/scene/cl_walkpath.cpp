// The grid path finder's planning: the shared window and lists, cell costs
// and heuristics, and the A* search over the window's nodes.
#include "engine/scene/cl_walkpath.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/platform/r0_memory.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_walkpath_local.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/r0_spline.h"

#include <algorithm>
#include <cmath>

namespace {

// Shared by all plans, so two plans cannot run at once. The size is preset while nodes is null,
// and SizeWindow tests nodes first, so the first plan still allocates even for a grid of exactly
// the starting size.
ClWalkWindow g_window{CL_WALK_WINDOW_REMAKE,
                      CL_WALK_START_WINDOW* CL_WALK_START_WINDOW,
                      CL_WALK_START_WINDOW,
                      CL_WALK_START_WINDOW,
                      CL_WALK_START_WINDOW / 2,
                      CL_WALK_START_WINDOW / 2,
                      nullptr};

// Working storage shared by every path; Plan clears it together with the nodes, but only once a
// grid search is really going to run.
ClWalkScratchEntry g_scratch[CL_WALK_MAX_POINTS];
MpVector3D g_route[CL_WALK_MAX_POINTS];

// The window for width x height cells with its node array (heap 0); the
// array is kept while the size stays. False when it cannot be made (the
// window then has none and is remade by the next plan).
bool SizeWindow(uint32_t width, uint32_t height) {
    // Only the allocation is reused here. The contents are still those of the last search, and
    // Plan zeroes them.
    if (g_window.nodes != nullptr && width == g_window.width && height == g_window.height)
        return true;
    R0MemFreeFromHeap(g_window.nodes, 0);
    g_window.width = width;
    g_window.height = height;
    g_window.halfWidth = width / 2;
    g_window.halfHeight = height / 2;
    g_window.nodeCount = width * height;
    g_window.nodes = static_cast<ClWalkNode*>(
        R0MemAllocFromHeap(uint32_t(g_window.nodeCount * sizeof(ClWalkNode)), 0));
    // After a failed allocation the new width and height stay stored, but the null nodes pointer
    // makes the next call try again instead of taking the size as ready.
    g_window.flags = g_window.nodes != nullptr ? 0 : CL_WALK_WINDOW_REMAKE;
    return g_window.nodes != nullptr;
}

// One step to an adjacent cell, with its length in cells. Later entries are pushed nearer the head
// of the open list, so among equal estimates from one expansion the later entry is tried first.
struct Neighbour {
    int8_t column;
    int8_t row;
    float cost;
};
// In the order of expansion.
constexpr Neighbour kNeighbours[8] = {{-1, -1, 1.414f}, {0, -1, 1.0f}, {1, -1, 1.414f},
                                      {-1, 0, 1.0f},    {1, 0, 1.0f},  {-1, 1, 1.414f},
                                      {0, 1, 1.0f},     {1, 1, 1.414f}};

} // namespace

// The window object stays put, but its nodes array is freed and replaced when a plan needs another
// size, so a nodes pointer must not be held across plans.
const ClWalkWindow* ClWalkGetWindow() {
    return &g_window;
}

const MpVector3D* ClWalkRoutePoints() {
    return g_route;
}

ClWalkScratchEntry* ClWalkScratch() {
    return g_scratch;
}

MpVector3D* ClWalkRoute() {
    return g_route;
}

// For example 3.9 gives 3, -0.7 gives 0, -1.5 gives -1 and not-a-number gives -2. The negative
// results are then refused by CellOf.
int32_t ClWalkCellCoordinate(float gridUnits) {
    // Truncation towards zero, as the grid's own cell lookup: up to a cell
    // before the first edge still counts as the first. Far values (and
    // not-a-number) land off the grid without overflowing.
    if (!(gridUnits > -2.0f))
        return -2;
    if (gridUnits > 1.0e9f)
        return 1000000000;
    return int32_t(gridUnits);
}

ClGrid* ClWalkModelGrid(const ObPosition* model) {
    return model != nullptr ? R0BoundsGetHeightfield(model->GetCollisionBounds()) : nullptr;
}

// The outcome is left in status. A null model gives a null grid, which ends as CL_WALK_NO_ROUTE
// unless a spline is supplied.
ClWalkPath::ClWalkPath(ObPosition* model, const MpVector3D& start, const MpVector3D& goal,
                       float threshold, R0Spline* givenSpline, const uint32_t* obstacleIds,
                       float searchRadius, const ClWalkHeightLimits* heightLimits) {
    ClGrid* collisionGrid = ClWalkModelGrid(model);
    Plan(collisionGrid, start, goal, threshold, givenSpline, obstacleIds, searchRadius,
         heightLimits);
}

// Resets the path, then either adopts the given spline or searches the grid: size and clear the
// window, place start and goal, swap a blocked goal for a free cell, search, build the route. The
// returned value is also kept in status.
int32_t ClWalkPath::Plan(ClGrid* planGrid, const MpVector3D& start, const MpVector3D& goal,
                         float thresholdArgument, R0Spline* givenSpline,
                         const uint32_t* obstacleIds, float searchRadius,
                         const ClWalkHeightLimits* heightLimits) {
    length = 0;
    travelled = 0;
    pointCount = 0;
    status = CL_WALK_NO_ROUTE;
    iterationCount = 0;
    openCount = 0;
    openTail = openHead = bestNode = nullptr;
    bestIndex = 0;
    heuristicMode = CL_WALK_EUCLIDEAN;
    direction = MpVector3D();
    startGridX = startGridZ = goalGridX = goalGridZ = 0;
    grid = planGrid;
    obstacles = obstacleIds;
    spline = nullptr;
    // Brings the argument to the 0 to 255 scale of the cell byte: 0.5 becomes 127, so 126 is
    // blocked and 127 is free. Zero, negative and not-a-number give 0, which blocks no cell by
    // value; the cap keeps the integer conversion in range.
    const float scaled = thresholdArgument * 255.0f;
    threshold = scaled > 0.0f ? uint32_t(std::min(scaled, 4096.0f)) : 0;
    if (grid != nullptr) {
        gridWidth = grid->width;
        gridDepth = grid->depth;
        originX = grid->originX;
        originZ = grid->originZ;
        cellSize = grid->cellSize;
        inverseCellSize = grid->inverseCellSize;
        halfCell = cellSize * 0.5f;
    }

    // A given spline wins over the grid and needs none; the shared window is left untouched.
    if (givenSpline != nullptr) {
        spline = givenSpline;
        length = R0SplineGetLength(givenSpline);
        status = CL_WALK_PLANNED;
        return status;
    }
    if (grid == nullptr)
        return status;

    if (!SizeWindow(std::min(gridWidth, CL_WALK_MAX_WINDOW),
                    std::min(gridDepth, CL_WALK_MAX_WINDOW)))
        return status;
    // A zero state means a cell not yet reached. Without the clearing, open, expanded or blocked
    // marks of the previous search would be taken for this one's.
    R0MemZero(g_window.nodes, uint32_t(g_window.nodeCount * sizeof(ClWalkNode)));
    R0MemZero(g_scratch, sizeof g_scratch);

    status = StartSearch(start, goal);
    if (status != CL_WALK_PLANNED)
        return status;
    MpVector3D target = goal;
    // StartSearch has set the window offset, so the goal cell can be turned back into grid
    // coordinates. Only the goal is tested: a start on a blocked cell is still expanded.
    if (CellCost(goalCell[0] + windowOffset[0], goalCell[1] + windowOffset[1]) >=
        CL_WALK_BLOCKED_COST) {
        // Moving the goal leaves the start node's estimate measured to the old one. That does no
        // harm, as the start is alone on the open list and gets picked whatever its estimate.
        if (!(searchRadius > 0.0f) || !NearestFreeCell(searchRadius, &target, heightLimits) ||
            !PlaceGoal(target)) {
            status = CL_WALK_NO_ROUTE;
            return status;
        }
        status = CL_WALK_PLANNED_NEAREST;
    }

    Search();
    if (searchState != 2) {
        status = CL_WALK_NO_ROUTE;
        return status;
    }
    status = BuildRoute(start, target, heightLimits);
    return status;
}

// Both outputs are written even when the result is false. The sign tests come before the unsigned
// casts, which would turn -1 into a huge number.
bool ClWalkPath::CellOf(float x, float z, int32_t* column, int32_t* row) const {
    *column = ClWalkCellCoordinate((x - originX) * inverseCellSize);
    *row = ClWalkCellCoordinate((z - originZ) * inverseCellSize);
    return *column >= 0 && *row >= 0 && uint32_t(*column) < gridWidth && uint32_t(*row) < gridDepth;
}

// Needs windowOffset to be set already. On failure goalCell keeps its old value, though goalGridX
// and goalGridZ have changed.
bool ClWalkPath::PlaceGoal(const MpVector3D& goal) {
    goalGridX = (goal.x - originX) * inverseCellSize;
    goalGridZ = (goal.z - originZ) * inverseCellSize;
    int32_t column = 0, row = 0;
    if (!CellOf(goal.x, goal.z, &column, &row))
        return false;
    column -= windowOffset[0];
    row -= windowOffset[1];
    // A cell outside the window would wrap its 8-bit window coordinates.
    if (column < 0 || row < 0 || uint32_t(column) >= g_window.width ||
        uint32_t(row) >= g_window.height)
        return false;
    goalCell[0] = uint8_t(column);
    goalCell[1] = uint8_t(row);
    return true;
}

// Lays the window over both ends, then makes the start the only open node. Checking both cells
// against the grid first also keeps the integer conversions below within bounds.
int32_t ClWalkPath::StartSearch(const MpVector3D& start, const MpVector3D& goal) {
    startGridX = (start.x - originX) * inverseCellSize;
    startGridZ = (start.z - originZ) * inverseCellSize;
    goalGridX = (goal.x - originX) * inverseCellSize;
    goalGridZ = (goal.z - originZ) * inverseCellSize;
    goalHeight = goal.y;
    int32_t startColumn = 0, startRow = 0, goalColumn = 0, goalRow = 0;
    if (!CellOf(start.x, start.z, &startColumn, &startRow) ||
        !CellOf(goal.x, goal.z, &goalColumn, &goalRow))
        return CL_WALK_NO_ROUTE;

    const float from[2] = {startGridX, startGridZ};
    const float to[2] = {goalGridX, goalGridZ};
    const uint32_t size[2] = {g_window.width, g_window.height};
    const uint32_t half[2] = {g_window.halfWidth, g_window.halfHeight};
    const uint32_t cells[2] = {gridWidth, gridDepth};
    for (int axis = 0; axis < 2; ++axis) {
        const int32_t span = int32_t(std::fabs(to[axis] - from[axis]));
        if (span > int32_t(size[axis]))
            return CL_WALK_TOO_FAR;
        // Centres the window on the middle of the span, then pushes it back inside the grid. With
        // a window of 100 on 200 cells, 30 to 90 gives centre 60 and offset 10; 170 to 190 gives
        // centre 180, pulled back to 150, and offset 100.
        int32_t centre = int32_t(std::min(from[axis], to[axis]) + float(span / 2));
        if (centre + int32_t(half[axis]) > int32_t(cells[axis]))
            centre = int32_t(cells[axis]) - int32_t(half[axis]);
        windowOffset[axis] = std::max(0, centre - int32_t(half[axis]));
    }
    const int32_t column = startColumn - windowOffset[0];
    const int32_t row = startRow - windowOffset[1];
    if (column < 0 || row < 0 || uint32_t(column) >= g_window.width ||
        uint32_t(row) >= g_window.height || !PlaceGoal(goal))
        return CL_WALK_NO_ROUTE;
    startCell[0] = uint8_t(column);
    startCell[1] = uint8_t(row);

    // The goal must be placed by now, since Heuristic reads goalCell and windowOffset. Column 3,
    // row 2 in a window 100 wide gets cell 0x0203 and index 203.
    ClWalkNode* node = &g_window.nodes[uint32_t(row) * g_window.width + uint32_t(column)];
    node->cell = uint16_t(startCell[0] | (startCell[1] << 8));
    node->index = uint16_t(uint32_t(row) * g_window.width + uint32_t(column));
    node->g = 0;
    node->f = Heuristic(startColumn, startRow);
    node->parent = CL_WALK_NO_NODE;
    node->state = CL_WALK_NODE_OPEN;
    OpenPush(node);
    searchState = 1;
    return CL_WALK_PLANNED;
}

// Takes grid coordinates, not window ones. The result is a pass or block answer: Expand compares
// it with CL_WALK_BLOCKED_COST and never adds it to the path cost.
float ClWalkPath::CellCost(int32_t column, int32_t row) const {
    // A column or row outside the grid is blocked: the index alone would
    // wrap a column past the width into the next row.
    if (grid == nullptr || column < 0 || row < 0 || uint32_t(column) >= gridWidth ||
        uint32_t(row) >= gridDepth)
        return CL_WALK_BLOCKED_COST;
    const int32_t cell = int32_t(uint32_t(column) + uint32_t(row) * gridWidth);
    if (ClGridGetCellFlag(grid, cell) != 0)
        return CL_WALK_BLOCKED_COST;
    const uint32_t green = (ClGridGetCellValue(grid, cell) >> 16) & 0xFF;
    return green < threshold ? CL_WALK_BLOCKED_COST : 0.0f;
}

// Column and row are grid coordinates, so the window offset is added to the goal cell. For a goal
// 3 and 4 cells away the modes give 5 (Euclidean), 7 (city block), 4 (largest axis) and 25 plus
// the squared height difference.
float ClWalkPath::Heuristic(int32_t column, int32_t row) const {
    const float dx = float(column - (goalCell[0] + windowOffset[0]));
    const float dz = float(row - (goalCell[1] + windowOffset[1]));
    switch (heuristicMode) {
    case CL_WALK_CITY_BLOCK:
        return std::fabs(dx) + std::fabs(dz);
    case CL_WALK_LARGEST_AXIS:
        return std::max(std::fabs(dx), std::fabs(dz));
    case CL_WALK_SQUARED_WITH_HEIGHT: {
        const float dy =
            ClGridGetCornerHeight(grid, uint32_t(std::max(column, 0)), uint32_t(std::max(row, 0))) -
            goalHeight;
        return dx * dx + dz * dz + dy * dy;
    }
    default:
        return std::sqrt(dx * dx + dz * dz);
    }
}

// With cells of 10 and an origin of 100, column 3 lands at x = 135, the cell's middle. The height
// is the one at the cell's corner, and the lift of 2 is added before the limits, so they bound the
// final height.
MpVector3D ClWalkPath::CellToWorld(int32_t column, int32_t row,
                                   const ClWalkHeightLimits* limits) const {
    MpVector3D point(
        float(column) * cellSize + halfCell + originX,
        ClGridGetCornerHeight(grid, uint32_t(std::max(column, 0)), uint32_t(std::max(row, 0))) +
            2.0f,
        float(row) * cellSize + halfCell + originZ);
    ClWalkLimitHeight(&point, limits);
    return point;
}

// The lower limit is applied last and wins if the two cross: with upper 5 and lower 8, a height of
// 10 ends at 8.
void ClWalkLimitHeight(MpVector3D* point, const ClWalkHeightLimits* limits) {
    if (limits == nullptr)
        return;
    if (point->y > limits->upper)
        point->y = limits->upper;
    if (point->y < limits->lower)
        point->y = limits->lower;
}

// ---- The open list: unsorted, linked by node index, pushed at the head ----

void ClWalkPath::OpenPush(ClWalkNode* node) {
    // The node's index must be set before the push, because neighbours link to it by that number.
    // Index 0 is a real node, so list ends need the explicit marker, not a zero.
    node->previous = CL_WALK_NO_NODE;
    node->next = openHead != nullptr ? openHead->index : CL_WALK_NO_NODE;
    if (openHead != nullptr)
        openHead->previous = node->index;
    openHead = node;
    if (openTail == nullptr)
        openTail = node;
    ++openCount;
}

// The node must be on the list. Only the open bit is cleared; the caller sets the state that
// follows.
void ClWalkPath::OpenRemove(ClWalkNode* node) {
    ClWalkNode* nodes = g_window.nodes;
    ClWalkNode* previous = node->previous != CL_WALK_NO_NODE ? &nodes[node->previous] : nullptr;
    ClWalkNode* next = node->next != CL_WALK_NO_NODE ? &nodes[node->next] : nullptr;
    if (previous != nullptr)
        previous->next = node->next;
    else
        openHead = next;
    if (next != nullptr)
        next->previous = node->previous;
    else
        openTail = previous;
    node->next = node->previous = CL_WALK_NO_NODE;
    node->state = uint16_t(node->state & ~CL_WALK_NODE_OPEN);
    --openCount;
}

// Scans the whole list and leaves the winner linked; Expand unlinks it later. The strict
// comparison keeps the first of equals, which is the most recently pushed.
ClWalkNode* ClWalkPath::OpenBest() {
    ClWalkNode* best = openHead;
    for (ClWalkNode* node = openHead; node != nullptr;
         node = node->next != CL_WALK_NO_NODE ? &g_window.nodes[node->next] : nullptr) {
        if (node->f < best->f)
            best = node;
    }
    bestNode = best;
    bestIndex = best != nullptr ? best->index : 0;
    return best;
}

// Runs while searchState is 1, ending at 2 when the goal is reached or 3 when no open node is
// left. The goal counts only when picked as best, not when first pushed, so a cheaper way to it
// can still replace its parent. On success bestNode is the goal's node.
void ClWalkPath::Search() {
    const uint16_t goal = uint16_t(goalCell[0] | (goalCell[1] << 8));
    while (searchState == 1) {
        ++iterationCount;
        ClWalkNode* best = OpenBest();
        if (best == nullptr) {
            searchState = 3;
            break;
        }
        if (best->cell == goal) {
            searchState = 2;
            break;
        }
        Expand(best);
        if (openCount == 0)
            searchState = 3;
    }
}

void ClWalkPath::Expand(ClWalkNode* node) {
    ClWalkNode* nodes = g_window.nodes;
    for (const Neighbour& step : kNeighbours) {
        // 8-bit arithmetic: left of column 0 is 255, outside the window.
        const uint8_t column = uint8_t(ClWalkNodeColumn(node) + step.column);
        const uint8_t row = uint8_t(ClWalkNodeRow(node) + step.row);
        if (column >= g_window.width || row >= g_window.height)
            continue;
        const uint16_t index = uint16_t(uint32_t(row) * g_window.width + column);
        ClWalkNode* next = &nodes[index];
        if (next->state == CL_WALK_NODE_BLOCKED)
            continue;
        // The verdict is stored in the node, so later expansions skip this cell without asking the
        // grid again.
        if (CellCost(column + windowOffset[0], row + windowOffset[1]) >= CL_WALK_BLOCKED_COST) {
            next->state = CL_WALK_NODE_BLOCKED;
            continue;
        }
        const float g = node->g + step.cost;
        // An open node is unlinked before being pushed again with its lower cost; otherwise it
        // would sit in the list twice. An expanded node is already off the list and is simply
        // reopened when a cheaper way turns up.
        if (next->state == CL_WALK_NODE_OPEN) {
            if (g >= next->g)
                continue;
            OpenRemove(next);
        } else if (next->state == CL_WALK_NODE_EXPANDED && g >= next->g) {
            continue;
        }
        next->state = CL_WALK_NODE_OPEN;
        next->cell = uint16_t(column | (row << 8));
        next->index = index;
        next->g = g;
        next->parent = node->index;
        next->f = g + Heuristic(column + windowOffset[0], row + windowOffset[1]);
        OpenPush(next);
    }
    // The node was still linked while its neighbours were pushed ahead of it, and OpenRemove finds
    // it through its own links. The expanded state is written afterwards, replacing what
    // OpenRemove left.
    OpenRemove(node);
    node->state = CL_WALK_NODE_EXPANDED;
}
