// The grid path finder's route: the cells of the found path, thinned by
// line-of-sight tests over the grid, lifted over obstacle objects and made
// into a spline parametrised by distance.
#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_walkpath.h"
#include "engine/scene/cl_walkpath_local.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/r0_spline.h"

#include <algorithm>
#include <cmath>

namespace {

// Entry i is the share of the route's length reached at point i. One shared array serves all
// paths, so its values hold only until the next route is built.
float g_parameters[CL_WALK_MAX_POINTS];

// Route length per point that BuildRoute must exceed: a route of 3 points has to be longer than
// 0.00003. This keeps the division by the total away from zero.
constexpr float kDegenerate = 0.00001f;

} // namespace

// Both checks come before the first write, so on false the caller's obstacle is unchanged.
bool ClWalkObstacleOf(uint32_t id, ClWalkObstacle* out) {
    ObBase* object = RsResourceManager::GetObject(int32_t(id));
    if (object == nullptr || (object->GetClassMask() & OB_MASK_DRAW) == 0)
        return false;
    // The cast relies on the class mask test above; GetObject can answer with an object that is
    // not drawable.
    ObDraw* drawable = static_cast<ObDraw*>(object);
    if (drawable->GetModel() == nullptr)
        return false;
    float radius = 0;
    R0ModelGetBoundingSphere(drawable->GetModel(), drawable->GetWorldMatrix(), &out->centre,
                             &radius);
    const MpVector3D scale = drawable->GetScaleVec();
    // The largest axis scale is used, so an uneven scale is covered by its longest side: radius 2
    // with scale (1, 3, 2) becomes 6.
    out->radius = radius * std::max({scale.x, scale.y, scale.z});
    out->object = drawable;
    return true;
}

// Measured in the ground plane only, as the test that follows is a vertical ray and height does
// not matter yet. A point exactly at the radius is outside.
bool ClWalkObstacle::Reaches(const MpVector3D& point) const {
    return std::hypot(point.x - centre.x, point.z - centre.z) < radius;
}

bool ClWalkObstacleHit(ObDraw* object, const MpVector3D& from, const MpVector3D& to,
                       float* outHeight) {
    ClContactInfo info(1);
    info.SetResultFlags(CL_RESULT_POINT | CL_RESULT_FIRST_SURFACE);
    // A hit status alone is not enough: contact 0 is read below, so at least one contact must have
    // been stored. On false the height is not written.
    if (ClCollisionManager::GetRayContactInfo(from, to, object, &info, 0) != CL_RAY_HIT ||
        info.GetResults()->count == 0)
        return false;
    MpVector3D point;
    info.GetContactPoint(&point, 0);
    *outHeight = point.y;
    return true;
}

// Works in stages that depend on each other: gather the points, limit the end heights, lift over
// obstacles, then measure, because the spline's parameters need the final positions. The result is
// returned and the status member is only read. A failure returns CL_WALK_NO_ROUTE and leaves
// length as it was.
int32_t ClWalkPath::BuildRoute(const MpVector3D& start, const MpVector3D& goal,
                               const ClWalkHeightLimits* heightLimits) {
    ClWalkScratchEntry* scratch = ClWalkScratch();
    MpVector3D* route = ClWalkRoute();
    // Starts from the search's status so that CL_WALK_PLANNED_NEAREST can survive to the end;
    // other values are replaced below.
    int32_t result = status;
    if (iterationCount < 3) {
        route[0] = start;
        // The midpoint gives even a straight route one inner point, which AdjustForObstacles needs
        // before it will do anything.
        route[1] = (start + goal) * 0.5f;
        route[2] = goal;
        pointCount = 3;
        result = CL_WALK_SHORT;
    } else {
        // Goal first, from the list's end; the start node (no parent) is
        // written as the exact start afterwards, so one entry stays for it.
        uint32_t first = CL_WALK_MAX_POINTS;
        const ClWalkNode* nodes = ClWalkGetWindow()->nodes;
        // goalCell counts from the window's corner, not the grid's. In a window 64 wide, column 5
        // of row 2 is node 2 * 64 + 5 = 133.
        const ClWalkNode* node =
            &nodes[uint32_t(goalCell[1]) * ClWalkGetWindow()->width + goalCell[0]];
        while (node->parent != CL_WALK_NO_NODE) {
            // The start still needs an entry below this one, so a path with more than
            // CL_WALK_MAX_POINTS - 1 nodes after the start gives no route.
            if (first == 1)
                return CL_WALK_NO_ROUTE;
            --first;
            // PrunePath only sets this flag, so it has to be cleared here or a mark from an
            // earlier route would drop the point.
            scratch[first].removed = 0;
            // Adding the window's offset turns the node's window cell into a grid cell, which
            // CellToWorld takes.
            scratch[first].point = CellToWorld(ClWalkNodeColumn(node) + windowOffset[0],
                                               ClWalkNodeRow(node) + windowOffset[1], heightLimits);
            node = &nodes[node->parent];
        }
        // The last entry was filled from the goal's cell; the exact goal replaces it.
        scratch[CL_WALK_MAX_POINTS - 1].point = goal;
        --first;
        scratch[first].removed = 0;
        scratch[first].point = start;
        PrunePath(first, CL_WALK_MAX_POINTS - first);
        pointCount = 0;
        // Copies the kept points forwards, so the route runs from start to goal although it was
        // gathered the other way round.
        for (uint32_t i = first; i < CL_WALK_MAX_POINTS; ++i) {
            if (scratch[i].removed == 0)
                route[pointCount++] = scratch[i].point;
        }
        if (result != CL_WALK_PLANNED_NEAREST)
            result = CL_WALK_PLANNED;
    }

    MpVector3D towards = route[1] - route[0];
    // Without the height the direction stays level, even when the first leg climbs.
    towards.y = 0;
    R0Vec3Normalize(&towards, &direction); // a zero vector keeps the direction
    // The ends are the caller's own points and have not been through CellToWorld with the limits.
    // They are limited before AdjustForObstacles, which reads both end heights.
    ClWalkLimitHeight(&route[0], heightLimits);
    ClWalkLimitHeight(&route[pointCount - 1], heightLimits);
    if (obstacles != nullptr)
        AdjustForObstacles();

    float total = 0;
    for (uint32_t i = 1; i < pointCount; ++i)
        total += R0Vec3Distance(&route[i - 1], &route[i]);
    // Written as a negated test so that a NaN total fails too. A single point has total 0 and also
    // ends here.
    if (!(total > float(pointCount) * kDegenerate))
        return CL_WALK_NO_ROUTE;
    float along = 0;
    g_parameters[0] = 0;
    for (uint32_t i = 1; i < pointCount; ++i) {
        along += R0Vec3Distance(&route[i - 1], &route[i]);
        // Legs of length 3 and 1 give the parameters 0, 0.75 and 1.
        g_parameters[i] = along / total;
    }
    spline = R0SplineCreate(pointCount, &route[0].x, nullptr, g_parameters, 0, total);
    if (spline == nullptr)
        return CL_WALK_NO_ROUTE;
    length = total;
    return result;
}

// Walks an anchor and a candidate along the points; while the anchor sees the candidate, the point
// just before the candidate is dropped. The first and last points are never dropped, and pruning
// stops with three left. Five points in clear view: 0 sees 2 and drops 1, 0 sees 3 and drops 2,
// leaving 0, 3 and 4.
void ClWalkPath::PrunePath(uint32_t first, uint32_t count) {
    if (count < 4)
        return;
    ClWalkScratchEntry* scratch = ClWalkScratch();
    const uint32_t end = first + count;
    uint32_t remaining = count;
    uint32_t anchor = first;
    uint32_t candidate = anchor + 2;
    while (candidate < end) {
        if (LineWalkable(scratch[anchor].point, scratch[candidate].point)) {
            scratch[candidate - 1].removed = 1;
            if (--remaining == 3)
                return;
        } else {
            // The anchor moves to the next point still kept. If 0 sees 2 but not 3, point 1 is
            // gone, so the anchor becomes 2 and the next candidate is 4.
            do
                ++anchor;
            while (anchor < candidate && scratch[anchor].removed != 0);
        }
        // Keeps the candidate at least two past the anchor, so there is a point between them to
        // drop.
        candidate += anchor == candidate ? 2 : 1;
    }
}

// Tests the cells entered between the two ends. The cells holding the ends are not tested for
// cost, so a line may start or finish in a blocked cell.
bool ClWalkPath::LineWalkable(const MpVector3D& from, const MpVector3D& to) const {
    int32_t previousColumn = 0, previousRow = 0, targetColumn = 0, targetRow = 0;
    CellOf(from.x, from.z, &previousColumn, &previousRow);
    CellOf(to.x, to.z, &targetColumn, &targetRow);
    // Steps along the axis the line moves most on (|slope| decides), at most
    // one cell (and one unit) long, so no cell the line crosses on that axis
    // is skipped; the last step lands on to.
    const float dx = from.x - to.x;
    // A line with no movement in x gets a huge slope instead of a division by zero; it then steps
    // along z and x stays practically at its start.
    const float slope = dx == 0.0f ? 1.0e10f : (from.z - to.z) / dx;
    const bool alongZ = std::fabs(slope) > 1.0f;
    const float begin = alongZ ? from.z : from.x;
    const float finish = alongZ ? to.z : to.x;
    const float stride = std::min(1.0f, cellSize);
    // A cell size of zero or less would give no usable stride, and an infinite or NaN length no
    // usable step count.
    if (!(stride > 0.0f) || !std::isfinite(finish - begin))
        return false;
    const float distance = std::fabs(finish - begin);
    // The cap keeps the float within the range of the integer. A distance of 2.5 with stride 1
    // takes 3 steps, at 1, 2 and 2.5.
    const uint32_t steps = uint32_t(std::min(std::ceil(distance / stride), 1.0e7f));
    const float sign = finish >= begin ? 1.0f : -1.0f;
    for (uint32_t k = 1; k <= steps; ++k) {
        // Computed from the beginning each time, so rounding does not add up over a long line.
        const float at = k == steps ? finish : begin + sign * stride * float(k);
        float x = 0, z = 0;
        if (alongZ) {
            z = at;
            x = from.x + (z - from.z) / slope;
        } else {
            x = at;
            z = from.z + slope * (x - from.x);
        }
        int32_t column = 0, row = 0;
        CellOf(x, z, &column, &row);
        if (column == previousColumn && row == previousRow)
            continue;
        // Has to come before the cost test, or a goal in a blocked cell could never be seen.
        if (column == targetColumn && row == targetRow)
            return true;
        if (CellCost(column, row) >= CL_WALK_BLOCKED_COST)
            return false;
        previousColumn = column;
        previousRow = row;
    }
    return true;
}

// Scores the unblocked cells in a square around the goal cell and gives the position of the
// lowest. A radius shorter than one cell makes the square empty and the answer false.
bool ClWalkPath::NearestFreeCell(float radius, MpVector3D* outPoint,
                                 const ClWalkHeightLimits* limits) {
    const uint32_t savedMode = heuristicMode;
    // Changed for this scan only; the single restore after the loops must be reached on every way
    // out.
    heuristicMode = CL_WALK_SQUARED_WITH_HEIGHT;
    const float reach = radius * inverseCellSize;
    // The cap keeps the sums below within integer range. A radius of 3 over cells of 0.5 gives 6.
    const int32_t e = reach > 0.0f ? int32_t(std::min(reach, 1.0e6f)) : 0;
    const int32_t goalColumn = goalCell[0] + windowOffset[0];
    const int32_t goalRow = goalCell[1] + windowOffset[1];
    // The end values are exclusive and the range is clipped to the grid: goal column 10 with e = 2
    // scans columns 8 to 11.
    const int32_t firstColumn = std::max(goalColumn - e, 0);
    const int32_t endColumn = std::min(goalColumn + e, int32_t(gridWidth));
    const int32_t firstRow = std::max(goalRow - e, 0);
    const int32_t endRow = std::min(goalRow + e, int32_t(gridDepth));
    // A found flag with full-width column and row: cell (0, 0) can win, and
    // a grid wider or deeper than 256 cells gives the right cell.
    bool found = false;
    int32_t bestColumn = 0, bestRow = 0;
    float best = 100000.0f;
    for (int32_t row = firstRow; row < endRow; ++row) {
        for (int32_t column = firstColumn; column < endColumn; ++column) {
            if (CellCost(column, row) >= CL_WALK_BLOCKED_COST)
                continue;
            const float score = Heuristic(column, row);
            // Strictly less, so of equal scores the first in row order wins. A score of 100000 or
            // more never wins.
            if (score < best) {
                best = score;
                bestColumn = column;
                bestRow = row;
                found = true;
            }
        }
    }
    heuristicMode = savedMode;
    if (!found)
        return false;
    *outPoint = CellToWorld(bestColumn, bestRow, limits);
    return true;
}

void ClWalkPath::AdjustForObstacles() {
    MpVector3D* route = ClWalkRoute();
    if (pointCount < 3)
        return;
    const float reference = route[0].y + 0.5f * route[pointCount - 1].y;
    // The id list ends with a 0; ids that do not lead to a drawable with a model are skipped.
    for (const uint32_t* id = obstacles; *id != 0; ++id) {
        ClWalkObstacle obstacle;
        if (!ClWalkObstacleOf(*id, &obstacle))
            continue;
        // The first and last points keep their heights; only inner points are moved.
        for (uint32_t i = 1; i + 1 < pointCount; ++i) {
            MpVector3D& point = route[i];
            float h = 0;
            // The cheap circle test goes first, so the ray is cast only for points within the
            // obstacle's radius.
            if (!obstacle.Reaches(point) ||
                !ClWalkObstacleHit(obstacle.object, MpVector3D(point.x, 1000.0f, point.z),
                                   MpVector3D(point.x, point.y - 1000.0f, point.z), &h))
                continue;
            if (std::fabs(h - reference) < std::fabs(point.y - reference))
                point.y = h;
        }
    }
}
