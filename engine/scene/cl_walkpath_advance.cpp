// The grid path finder's walk along its route, the ground height under a
// point, and the stamps moving characters leave in the grid's flag mask.
#include "engine/graphics/r0_bounds.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_walkpath.h"
#include "engine/scene/cl_walkpath_local.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/r0_spline.h"

#include <cmath>

namespace {

// Vertical line through the point against the triangle (a, b, c): the
// line's height where it meets it. The determinant is the triangle's area
// seen from above; below 0.000001 the triangle is missed.
bool LineMeetsTriangle(const MpVector3D& point, const MpVector3D& a, const MpVector3D& b,
                       const MpVector3D& c, float* outHeight) {
    // A Möller-Trumbore ray test with a unit ray pointing straight down, so the ray parameter is
    // itself a height difference. Its sign is not tested: a triangle above the point is met as
    // well.
    const MpVector3D down(0.0f, -1.0f, 0.0f);
    const MpVector3D e1 = b - a;
    const MpVector3D e2 = c - a;
    const MpVector3D p = down.Cross(e2);
    const float determinant = R0Vec3Dot(&e1, &p);
    // The absolute value accepts either winding order. A triangle seen edge-on from above gives
    // about 0, which must not reach the division below.
    if (std::fabs(determinant) < 0.000001f)
        return false;
    const float inverse = 1.0f / determinant;
    const MpVector3D s = point - a;
    // u weighs corner b, v weighs c and 1 - u - v weighs a; the line passes inside only while none
    // of the three is negative.
    const float u = R0Vec3Dot(&s, &p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const MpVector3D q = s.Cross(e1);
    const float v = R0Vec3Dot(&down, &q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    *outHeight = point.y - R0Vec3Dot(&e2, &q) * inverse;
    return true;
}

constexpr uint32_t kStampColumnBits = 0x7FF; // bits 0-10; the row in 11-21
constexpr uint32_t kStampFirstMark = 22;     // bits 22-30, one per cell around

} // namespace

void ClWalkPath::GroundHeight(MpVector3D* point) const {
    point->y += 10.0f;
    int32_t column = 0, row = 0;
    if (grid == nullptr || !CellOf(point->x, point->z, &column, &row))
        return;
    const uint32_t j = uint32_t(column), i = uint32_t(row);
    const auto corner = [&](uint32_t cj, uint32_t ci) {
        return MpVector3D(originX + float(cj) * cellSize, ClGridGetCornerHeight(grid, cj, ci),
                          originZ + float(ci) * cellSize);
    };
    // The two triangles share the diagonal b-c. With heights a = 0, b = 2 and c = 4, a point a
    // quarter of the cell along both x and z falls in the first one: 0.5 x 0 + 0.25 x 2 + 0.25 x 4
    // = 1.5.
    const MpVector3D a = corner(j, i), b = corner(j + 1, i), c = corner(j, i + 1),
                     d = corner(j + 1, i + 1);
    float height = 0;
    if (LineMeetsTriangle(*point, b, a, c, &height) || LineMeetsTriangle(*point, c, b, d, &height))
        point->y = height;
}

float ClWalkPath::ObstacleHeight(const MpVector3D& position, float walkerHeight) const {
    // The ground under the point, unless an obstacle's surface there is
    // above it or nearer the walker's height; then the nearest such surface.
    MpVector3D placed = position;
    bool decided = false;
    // The list is read without a null test, so callers must check obstacles first, as Advance
    // does.
    for (const uint32_t* id = obstacles; *id != 0; ++id) {
        ClWalkObstacle obstacle;
        float h = 0;
        if (!ClWalkObstacleOf(*id, &obstacle) || !obstacle.Reaches(position) ||
            !ClWalkObstacleHit(obstacle.object,
                               MpVector3D(position.x, walkerHeight + 10.0f, position.z),
                               MpVector3D(position.x, -1000.0f, position.z), &h))
            continue;
        if (!decided) {
            MpVector3D ground = position;
            GroundHeight(&ground);
            placed.y = ground.y;
            // A surface below the ground can win too: walker 2, ground 5, surface 3 gives 1 < 3.
            // With the walker at 6 and the surface at 4, 2 < 1 fails, and the next obstacle is
            // again compared with the ground.
            if (ground.y < h || std::fabs(h - walkerHeight) < std::fabs(ground.y - walkerHeight)) {
                placed.y = h;
                decided = true;
            }
        } else if (std::fabs(h - walkerHeight) < std::fabs(placed.y - walkerHeight)) {
            // Once a surface is chosen only nearness counts: for walker 1, a surface at 3 replaces
            // one at 8 (2 < 7). A tie keeps the earlier one.
            placed.y = h;
        }
    }
    // Not-a-number tells Advance that no obstacle decides, since an ordinary number could be a
    // real height.
    return decided ? placed.y : NAN;
}

int32_t ClWalkPath::Advance(MpVector3D* outPosition, MpVector3D* outDirection, float distance,
                            uint32_t flags, ObPosition* walker) {
    if (spline == nullptr)
        return CL_WALK_END;
    const float old = travelled;
    travelled = old + distance;
    bool end = false;
    // The end is reported from within the last 1.0 unit: with length 50, a step from 48.5 to 49.1
    // ends the walk at 49.9.
    if (travelled + 1.0f > length) {
        end = true;
        travelled = length - 0.1f;
    }
    MpVector3D position;
    R0SplineGetPositionAtDistance(spline, travelled, &position);
    // The test looks at the distance before this step, so a step from 3.9 to 6.0 is not stopped.
    // It comes before the scripts run, so a blocked step triggers none, and it takes precedence
    // over reaching the end.
    if (old > 4.0f && ClGridGetCellFlag(grid, ClGridCellIndex(grid, position)) != 0) {
        travelled = old;
        R0SplineGetPositionAtDistance(spline, old, &position);
        if (outPosition != nullptr)
            *outPosition = position;
        if (outDirection != nullptr)
            *outDirection = direction;
        return CL_WALK_BLOCKED;
    }

    // A local copy is passed because the call takes a pointer. The span is travelled - old, not
    // distance, as the end may have shortened the step: 48.5 plus 5 with length 50 covers only
    // 1.4.
    float at = old;
    ObSpline::RunSplineScripts(walker, spline, &at, travelled - old, false);

    bool decided = false;
    if (obstacles != nullptr) {
        const float walkerHeight = walker != nullptr ? walker->GetPositionVec(2).y : position.y;
        const float h = ObstacleHeight(position, walkerHeight);
        if (!std::isnan(h)) {
            position.y = h;
            decided = true;
        }
    }
    if (!decided && (flags & CL_WALK_CALLER_HEIGHT) == 0)
        GroundHeight(&position);

    // At the end of the walk travelled is length - 0.1, so this look-ahead point still falls on
    // the route.
    MpVector3D ahead;
    R0SplineGetPositionAtDistance(spline, travelled + 0.1f, &ahead);
    MpVector3D towards = ahead - position;
    towards.y = 0;
    R0Vec3Normalize(&towards, &direction); // a zero vector keeps the direction
    if (outPosition != nullptr)
        *outPosition = position;
    if (outDirection != nullptr)
        *outDirection = direction;
    return end ? CL_WALK_END : CL_WALK_MOVING;
}

int32_t ClGridStampObject(ObPosition* object, ClGrid* grid, uint32_t* stamp, bool clearOnly) {
    if (object == nullptr || grid == nullptr || stamp == nullptr)
        return 0;
    const MpVector3D position = object->GetPositionVec(2);
    const int32_t column =
        ClWalkCellCoordinate((position.x - grid->originX) * grid->inverseCellSize);
    const int32_t row = ClWalkCellCoordinate((position.z - grid->originZ) * grid->inverseCellSize);
    const auto onGrid = [grid](int32_t j, int32_t i) {
        return j >= 0 && i >= 0 && uint32_t(j) < grid->width && uint32_t(i) < grid->depth;
    };

    if (*stamp != 0) {
        const int32_t oldColumn = int32_t(*stamp & kStampColumnBits);
        const int32_t oldRow = int32_t((*stamp >> 11) & kStampColumnBits);
        // While the centre cell stays the same the old marks are kept, even if the object has
        // moved within that cell.
        if (!clearOnly && oldColumn == column && oldRow == row)
            return 1;
        for (int32_t k = 0; k < 9; ++k) {
            // k = 5 gives 5 % 3 - 1 = 1 and 5 / 3 - 1 = 0, the next column in the same row. The
            // marking loop below must use the same numbering.
            const int32_t j = oldColumn + k % 3 - 1, i = oldRow + k / 3 - 1;
            if ((*stamp >> (kStampFirstMark + k)) & 1u && onGrid(j, i))
                ClGridSetCellFlag(grid, int32_t(uint32_t(j) + uint32_t(i) * grid->width), false);
        }
    }
    *stamp = 0;
    // A centre off the grid, or beyond what the stamp's 11 bits hold, would
    // mark cells under a wrapped centre that could never be cleared.
    if (clearOnly || !onGrid(column, row) || column > int32_t(kStampColumnBits) ||
        row > int32_t(kStampColumnBits))
        return 1;

    float radius = 0;
    if (const R0Bounds* bounds = object->GetCollisionBounds())
        R0BoundsGetSphere(bounds, -1, &radius, nullptr, nullptr);
    const float reach = radius * radius;
    const float half = grid->cellSize * 0.5f;
    uint32_t packed = uint32_t(column) | (uint32_t(row) << 11);
    for (int32_t k = 0; k < 9; ++k) {
        const int32_t j = column + k % 3 - 1, i = row + k / 3 - 1;
        if (!onGrid(j, i))
            continue;
        const float dx = position.x - (float(j) * grid->cellSize + grid->originX + half);
        const float dz = position.z - (float(i) * grid->cellSize + grid->originZ + half);
        // Each axis is tested alone, so the reach is a square. With cell size 10, radius 8 and the
        // object 2 from its cell's left edge, the x distances are 7 to the left centre (marked), 3
        // to its own (marked) and 13 to the right (not).
        if (dx * dx <= reach && dz * dz <= reach) {
            ClGridSetCellFlag(grid, int32_t(uint32_t(j) + uint32_t(i) * grid->width), true);
            packed |= 1u << (kStampFirstMark + k);
        }
    }
    *stamp = packed;
    return 1;
}

int32_t ClGridStampObjectOnModel(ObPosition* object, ObPosition* model, uint32_t* stamp,
                                 bool clearOnly) {
    return ClGridStampObject(object, ClWalkModelGrid(model), stamp, clearOnly);
}
