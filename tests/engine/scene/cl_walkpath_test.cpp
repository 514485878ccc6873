// The grid path finder: planning over a collision grid (short routes,
// blocked goals, corridors, thinning, window limits), the line test, the
// walk along the route, the ground height and the stamps of moving objects.
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_walkpath.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/r0_spline.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/grid_record_writer.h"
#include "tests/support/heap_exhaustion.h"
#include "tests/support/model_record_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr float kThreshold = 0.5f; // blocks green below 127
constexpr uint32_t kFree = 0x00FF00FFu;
constexpr uint32_t kBlocked = 0x000000FFu;

// A grid layout from rows of text, row 0 (smallest z) first: '#' a cell
// whose green channel is 0, anything else a free cell.
GridRecordLayout Layout(const std::vector<std::string>& rows, float cellSize = 1.0f) {
    GridRecordLayout layout;
    layout.width = uint32_t(rows[0].size());
    layout.depth = uint32_t(rows.size());
    layout.cellSize = cellSize;
    layout.values.assign(2 * size_t(layout.width) * layout.depth, kFree);
    for (uint32_t row = 0; row < layout.depth; ++row)
        for (uint32_t column = 0; column < layout.width; ++column)
            if (rows[row][column] == '#')
                layout.values[2 * (column + row * size_t(layout.width))] = kBlocked;
    return layout;
}

std::vector<std::string> Open(uint32_t width, uint32_t depth) {
    return std::vector<std::string>(depth, std::string(width, '.'));
}

// Records are prepared on level heap 1, whose reset at the end drops their
// grids; the splines the plans make are destroyed at the end.
struct WalkTestParts {
    void BeginParts() {
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, ClGridPrepare);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
    }
    void EndParts() {
        for (R0Spline* spline : splines)
            R0SplineDestroy(spline);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
    }
    std::deque<std::vector<uint8_t>> records;
    std::vector<R0Spline*> splines;
};

class ClWalkPathTest : public ::testing::Test, protected WalkTestParts {
  protected:
    void SetUp() override { BeginParts(); }
    void TearDown() override {
        EndParts();
        R0MemHeapReset(1);
    }
    static void OnHeap1(const std::function<void()>& body) {
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        body();
        R0MemSetCurrentHeap(saved);
    }
    ClGrid* Grid(const GridRecordLayout& layout) {
        records.push_back(GridRecord(layout));
        RsRecord* record = reinterpret_cast<RsRecord*>(records.back().data());
        OnHeap1(
            [&] { EXPECT_EQ(RsRecordPrepareChecked(record, uint32_t(records.back().size())), 0); });
        return ClGridFromResource(record);
    }
    // A prepared heightfield bounds record holding the grid, as an area's
    // collision model.
    const void* AreaModel(const GridRecordLayout& layout) {
        BoundsShape volume;
        volume.kind = R0_BOUNDS_HEIGHTFIELD;
        volume.radius = volume.secondRadius = 1000;
        BoundsRecordWriter writer(volume);
        writer.Geometry(GridRecord(layout));
        records.push_back(writer.Bytes());
        RsRecord* record = reinterpret_cast<RsRecord*>(records.back().data());
        OnHeap1([&] { EXPECT_EQ(R0BoundsPrepareRecord(record), 0); });
        return record;
    }
    // A sphere volume of the radius, as a walker's collision model.
    const void* SphereModel(float radius) {
        BoundsShape volume;
        volume.kind = R0_BOUNDS_SPHERE;
        volume.radius = volume.secondRadius = radius;
        records.push_back(BoundsRecordWriter(volume).Bytes());
        RsRecord* record = reinterpret_cast<RsRecord*>(records.back().data());
        OnHeap1([&] { EXPECT_EQ(R0BoundsPrepareRecord(record), 0); });
        return record;
    }
    int32_t Plan(ClWalkPath* path, ClGrid* grid, MpVector3D start, MpVector3D goal,
                 float radius = 0, const ClWalkHeightLimits* limits = nullptr) {
        const int32_t status =
            path->Plan(grid, start, goal, kThreshold, nullptr, nullptr, radius, limits);
        if (path->spline != nullptr)
            splines.push_back(path->spline);
        return status;
    }
    std::vector<MpVector3D> Route(const ClWalkPath& path) {
        return std::vector<MpVector3D>(ClWalkRoutePoints(), ClWalkRoutePoints() + path.pointCount);
    }
    // Whether no leg of the route cuts through a blocked cell: passes
    // within a quarter cell of its centre (sampled finely). Clipping a
    // blocked cell's corner between two free cells is allowed.
    static bool LegsCrossFreeCells(const ClWalkPath& path, const std::vector<MpVector3D>& route) {
        for (size_t i = 1; i < route.size(); ++i) {
            for (int k = 0; k <= 400; ++k) {
                const MpVector3D p = route[i - 1] + (route[i] - route[i - 1]) * (float(k) / 400);
                const float x = (p.x - path.originX) / path.cellSize;
                const float z = (p.z - path.originZ) / path.cellSize;
                const float column = std::floor(x), row = std::floor(z);
                if (std::hypot(x - column - 0.5f, z - row - 0.5f) > 0.25f)
                    continue;
                if (path.CellCost(int32_t(column), int32_t(row)) != 0.0f)
                    return false;
            }
        }
        return true;
    }
};

void ExpectPoint(const MpVector3D& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
    EXPECT_NEAR(p.z, z, 1e-4f);
}

TEST_F(ClWalkPathTest, NearGoalsGiveTheThreePointRoute) {
    ClGrid* grid = Grid(Layout(Open(6, 6)));
    ASSERT_NE(grid, nullptr);
    struct Case {
        MpVector3D start, goal;
    } cases[] = {
        {MpVector3D(2.2f, 1, 2.3f), MpVector3D(2.8f, 3, 2.6f)}, // one cell
        {MpVector3D(2.5f, 0, 2.5f), MpVector3D(3.5f, 0, 3.5f)}, // diagonal neighbours
        {MpVector3D(2.5f, 0, 2.5f), MpVector3D(2.5f, 0, 1.2f)}, // neighbours along z
    };
    for (const Case& c : cases) {
        ClWalkPath path(nullptr, c.start, c.goal, kThreshold, nullptr, nullptr, 0, nullptr);
        ASSERT_EQ(Plan(&path, grid, c.start, c.goal), 0);
        const std::vector<MpVector3D> route = Route(path);
        ASSERT_EQ(route.size(), 3u);
        ExpectPoint(route[0], c.start.x, c.start.y, c.start.z);
        ExpectPoint(route[1], (c.start.x + c.goal.x) / 2, (c.start.y + c.goal.y) / 2,
                    (c.start.z + c.goal.z) / 2);
        ExpectPoint(route[2], c.goal.x, c.goal.y, c.goal.z);
        EXPECT_NE(path.spline, nullptr);
        EXPECT_NEAR(path.length,
                    R0Vec3Distance(&route[0], &route[1]) + R0Vec3Distance(&route[1], &route[2]),
                    1e-4f);
    }
}

TEST_F(ClWalkPathTest, AStraightFreeRouteIsThinnedToThreePoints) {
    ClGrid* grid = Grid(Layout(Open(30, 5)));
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    const MpVector3D start(0.5f, 0, 2.5f), goal(25.5f, 0, 2.5f);
    ASSERT_EQ(Plan(&path, grid, start, goal), 1);
    const std::vector<MpVector3D> route = Route(path);
    ASSERT_EQ(route.size(), 3u);
    ExpectPoint(route[0], 0.5f, 0, 2.5f);
    ExpectPoint(route[2], 25.5f, 0, 2.5f);
    // The middle point is a cell's centre, lifted 2.0 above its corner.
    EXPECT_EQ(route[1].z, 2.5f);
    EXPECT_EQ(route[1].y, 2.0f);
    ExpectPoint(path.direction, 1, 0, 0);
    EXPECT_GT(path.iterationCount, 3u);
}

TEST_F(ClWalkPathTest, ACorridorIsFollowedWithoutCuttingItsCorners) {
    // A one-cell corridor: right along row 1, up column 8, left along row 5.
    const std::vector<std::string> rows = {
        "##########", //
        "#........#", //
        "########.#", //
        "########.#", //
        "########.#", //
        "#........#", //
        "##########",
    };
    ClGrid* grid = Grid(Layout(rows));
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    const MpVector3D start(1.5f, 0, 1.5f), goal(1.5f, 0, 5.5f);
    ASSERT_EQ(Plan(&path, grid, start, goal), 1);
    const std::vector<MpVector3D> route = Route(path);
    EXPECT_TRUE(LegsCrossFreeCells(path, route));
    ASSERT_GE(route.size(), 4u);
    ExpectPoint(route.front(), 1.5f, 0, 1.5f);
    ExpectPoint(route.back(), 1.5f, 0, 5.5f);
    // The route reaches the far column before it turns back.
    float farthest = 0;
    for (const MpVector3D& p : route)
        farthest = std::max(farthest, p.x);
    EXPECT_EQ(farthest, 8.5f);
}

TEST_F(ClWalkPathTest, ABlockedGoalMovesToTheNearestFreeCellWithinTheRadius) {
    // The goal cell (3, 2) and its neighbours are blocked, except (1, 2) and
    // (3, 0); both lie two cells away, (3, 0)'s first corner is nearer the
    // goal's height.
    const std::vector<std::string> rows = {
        "........", //
        "..####..", //
        "..####..", //
        "..####..", //
        "........",
    };
    GridRecordLayout layout = Layout(rows);
    layout.heights.assign(size_t(layout.width + 1) * (layout.depth + 1), 0);
    layout.heights[1 + 2 * (layout.width + 1)] = 3.0f; // corner of (1, 2)
    layout.heights[3 + 0 * (layout.width + 1)] = 0.5f; // corner of (3, 0)
    ClGrid* grid = Grid(layout);
    const MpVector3D start(7.5f, 0, 0.5f), goal(3.5f, 0, 2.5f);

    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(Plan(&path, grid, start, goal, 0.0f), -1);
    EXPECT_EQ(path.spline, nullptr);
    // A radius under two cells reaches only blocked cells.
    EXPECT_EQ(Plan(&path, grid, start, goal, 1.5f), -1);
    ASSERT_EQ(Plan(&path, grid, start, goal, 2.0f), 2);
    const std::vector<MpVector3D> route = Route(path);
    ExpectPoint(route.back(), 3.5f, 2.5f, 0.5f);
    EXPECT_TRUE(LegsCrossFreeCells(path, route));
}

TEST_F(ClWalkPathTest, TheNearestFreeCellMayBeCellZeroOrBeyondColumn255) {
    // Cell (0, 0) is the only free cell near the blocked goal.
    std::vector<std::string> rows = Open(6, 6);
    rows[0] = ".##...";
    rows[1] = "###...";
    rows[2] = "###...";
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(
        Plan(&path, Grid(Layout(rows)), MpVector3D(0.5f, 0, 0.5f), MpVector3D(1.5f, 0, 1.5f), 2.0f),
        0);
    ExpectPoint(Route(path).back(), 0.5f, 2.0f, 0.5f);

    // On a grid 300 cells wide the free cell next to a blocked goal in
    // column 280 is column 281, not a column wrapped to 8 bits.
    rows = Open(300, 3);
    rows[1][280] = rows[0][280] = rows[2][280] = rows[1][279] = '#';
    ASSERT_EQ(Plan(&path, Grid(Layout(rows)), MpVector3D(290.5f, 0, 1.5f),
                   MpVector3D(280.5f, 0, 1.5f), 2.0f),
              2);
    ExpectPoint(Route(path).back(), 281.5f, 2.0f, 1.5f);
}

TEST_F(ClWalkPathTest, PlansThatCannotBeMadeSayWhy) {
    ClGrid* wide = Grid(Layout(Open(400, 3)));
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    // 300 cells apart along x: farther than the window's 255.
    EXPECT_EQ(Plan(&path, wide, MpVector3D(10.5f, 0, 1.5f), MpVector3D(310.5f, 0, 1.5f)), -2);
    // A start or goal off the grid.
    EXPECT_EQ(Plan(&path, wide, MpVector3D(-3, 0, 1.5f), MpVector3D(5, 0, 1.5f)), -1);
    EXPECT_EQ(Plan(&path, wide, MpVector3D(5, 0, 1.5f), MpVector3D(5, 0, 7)), -1);
    EXPECT_EQ(Plan(&path, wide, MpVector3D(NAN, 0, 1.5f), MpVector3D(5, 0, 1.5f)), -1);
    // A wall across the grid: the open list runs empty.
    std::vector<std::string> rows = Open(8, 4);
    for (std::string& row : rows)
        row[4] = '#';
    EXPECT_EQ(Plan(&path, Grid(Layout(rows)), MpVector3D(1.5f, 0, 1.5f), MpVector3D(6.5f, 0, 1.5f)),
              -1);
    EXPECT_EQ(path.spline, nullptr);
    // The same start and goal point: a route of no length.
    EXPECT_EQ(Plan(&path, wide, MpVector3D(5, 0, 1), MpVector3D(5, 0, 1)), -1);
    // No grid on the model.
    ObPosition bare;
    ClWalkPath none(&bare, MpVector3D(1, 0, 1), MpVector3D(3, 0, 1), kThreshold, nullptr, nullptr,
                    0, nullptr);
    EXPECT_EQ(none.status, -1);
}

TEST_F(ClWalkPathTest, TheModelsCollisionGridIsPlannedOn) {
    ObPosition area;
    area.SetCollisionModel(AreaModel(Layout(Open(12, 4))));
    ASSERT_NE(R0BoundsGetHeightfield(area.GetCollisionBounds()), nullptr);
    ClWalkPath path(&area, MpVector3D(0.5f, 0, 1.5f), MpVector3D(10.5f, 0, 2.5f), kThreshold,
                    nullptr, nullptr, 0, nullptr);
    splines.push_back(path.spline);
    EXPECT_EQ(path.status, 1);
    EXPECT_EQ(path.grid, R0BoundsGetHeightfield(area.GetCollisionBounds()));
    EXPECT_EQ(path.pointCount, 3u);
}

TEST_F(ClWalkPathTest, AColumnPastTheGridIsBlockedNotTheNextRow) {
    // 255 columns: the window is placed one column to the right, so its last
    // column lies past the grid, where the cell index alone would read
    // column 0 of the next row. The only way round the wall goes there.
    std::vector<std::string> rows = Open(255, 3);
    rows[0][253] = rows[1][253] = rows[2][253] = rows[1][254] = '#';
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    ClGrid* grid = Grid(Layout(rows));
    EXPECT_EQ(Plan(&path, grid, MpVector3D(254.5f, 0, 0.5f), MpVector3D(254.5f, 0, 2.5f)), -1);
    EXPECT_EQ(path.windowOffset[0], 1);
    EXPECT_EQ(path.CellCost(255, 1), 10000.0f);
    EXPECT_EQ(path.CellCost(0, 2), 0.0f);
    EXPECT_EQ(path.CellCost(-1, 0), 10000.0f);
}

TEST_F(ClWalkPathTest, StampedCellsBlockPlans) {
    ClGrid* grid = Grid(Layout(Open(8, 1)));
    ObPosition avatar;
    avatar.SetCollisionModel(SphereModel(0.4f));
    avatar.SetPosition(MpVector3D(4.5f, 0, 0.5f), 2);
    uint32_t stamp = 0;
    EXPECT_EQ(ClGridStampObject(&avatar, grid, &stamp, false), 1);
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(Plan(&path, grid, MpVector3D(1.5f, 0, 0.5f), MpVector3D(6.5f, 0, 0.5f)), -1);
    EXPECT_EQ(ClGridStampObject(&avatar, grid, &stamp, true), 1);
    EXPECT_EQ(Plan(&path, grid, MpVector3D(1.5f, 0, 0.5f), MpVector3D(6.5f, 0, 0.5f)), 1);
}

TEST_F(ClWalkPathTest, TheLineTestVisitsEveryCellItCrosses) {
    struct Case {
        const char* what;
        float cellSize;
        std::vector<std::string> rows;
        MpVector3D from, to; // in cells
        bool walkable;
    } cases[] = {
        {"steep negative slope across a blocked cell",
         1.0f,
         {"..........", "..........", "..........", "..........", ".#........", "..........",
          "..........", "..........", "..........", ".........."},
         MpVector3D(0.5f, 0, 9.5f),
         MpVector3D(2.5f, 0, 0.5f),
         false},
        {"steep negative slope beside it",
         1.0f,
         {"..........", "..........", "..........", "..........", "..#.......", "..........",
          "..........", "..........", "..........", ".........."},
         MpVector3D(0.5f, 0, 9.5f),
         MpVector3D(2.5f, 0, 0.5f),
         true},
        {"cells smaller than a unit",
         0.25f,
         {"..........", "...#......", ".........."},
         MpVector3D(0.5f, 0, 1.5f),
         MpVector3D(8.5f, 0, 1.5f),
         false},
        {"along z",
         1.0f,
         {"...", ".#.", "..."},
         MpVector3D(1.5f, 0, 0.5f),
         MpVector3D(1.5f, 0, 2.5f),
         false},
        {"free diagonal", 1.0f, Open(5, 5), MpVector3D(0.5f, 0, 0.5f), MpVector3D(4.5f, 0, 4.5f),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
        ClGrid* grid = Grid(Layout(c.rows, c.cellSize));
        // A plan copies the grid's frame; its own result does not matter here.
        Plan(&path, grid, MpVector3D(0.1f, 0, 0.1f), MpVector3D(0.1f, 0, 0.1f));
        EXPECT_EQ(path.LineWalkable(c.from * c.cellSize, c.to * c.cellSize), c.walkable);
        EXPECT_EQ(path.LineWalkable(c.to * c.cellSize, c.from * c.cellSize), c.walkable);
    }
}

TEST_F(ClWalkPathTest, ADiagonalCorridorOfNegativeSlopeIsNotCutThrough) {
    // A wall across row 6 with a gap in the last column: the route from the
    // top left to the bottom left runs down through the gap, and the lines
    // from the start to the cells past the gap fall steeply to the right.
    std::vector<std::string> rows = Open(4, 12);
    rows[6] = "###.";
    ClGrid* grid = Grid(Layout(rows));
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(Plan(&path, grid, MpVector3D(0.5f, 0, 11.5f), MpVector3D(0.5f, 0, 0.5f)), 1);
    const std::vector<MpVector3D> route = Route(path);
    EXPECT_TRUE(LegsCrossFreeCells(path, route));
    // Every leg crosses the wall's row at the gap.
    for (size_t i = 1; i < route.size(); ++i) {
        for (int k = 0; k <= 400; ++k) {
            const MpVector3D p = route[i - 1] + (route[i] - route[i - 1]) * (float(k) / 400);
            if (p.z > 6.0f && p.z < 7.0f) {
                EXPECT_GT(p.x, 2.7f) << "leg " << i;
            }
        }
    }
}

TEST_F(ClWalkPathTest, HeightLimitsHoldTheRoutesPoints) {
    GridRecordLayout layout = Layout(Open(20, 3));
    layout.heights.assign(size_t(layout.width + 1) * (layout.depth + 1), 50.0f);
    ClGrid* grid = Grid(layout);
    const ClWalkHeightLimits limits{10.0f, -5.0f};
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(
        Plan(&path, grid, MpVector3D(0.5f, -20, 1.5f), MpVector3D(18.5f, 0, 1.5f), 0, &limits), 1);
    const std::vector<MpVector3D> route = Route(path);
    EXPECT_EQ(route.front().y, -5.0f);
    EXPECT_EQ(route[1].y, 10.0f); // a cell's height 52
    EXPECT_EQ(route.back().y, 0.0f);
}

TEST_F(ClWalkPathTest, WithoutMemoryForTheNodesThereIsNoRoute) {
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    ClGrid* small = Grid(Layout(Open(4, 4)));
    ClGrid* large = Grid(Layout(Open(200, 180)));
    ASSERT_EQ(Plan(&path, small, MpVector3D(0.5f, 0, 0.5f), MpVector3D(3.5f, 0, 3.5f)), 1);
    int32_t status = 0;
    WithoutHeap0Memory([&] {
        status = path.Plan(large, MpVector3D(0.5f, 0, 0.5f), MpVector3D(150.5f, 0, 3.5f),
                           kThreshold, nullptr, nullptr, 0, nullptr);
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(path.spline, nullptr);
    EXPECT_EQ(ClWalkGetWindow()->nodes, nullptr);
    EXPECT_EQ(Plan(&path, large, MpVector3D(0.5f, 0, 0.5f), MpVector3D(150.5f, 0, 3.5f)), 1);
    EXPECT_EQ(ClWalkGetWindow()->width, 200u);
    EXPECT_EQ(ClWalkGetWindow()->height, 180u);
}

// ---- Walking the route ----

TEST_F(ClWalkPathTest, AdvancingStopsAtStampedCellsOnlyAfterTheFirstFourUnits) {
    ClGrid* grid = Grid(Layout(Open(20, 3)));
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(Plan(&path, grid, MpVector3D(0.5f, 0, 1.5f), MpVector3D(19.5f, 0, 1.5f)), 1);
    ObPosition early, late;
    early.SetCollisionModel(SphereModel(0.4f));
    late.SetCollisionModel(SphereModel(0.4f));
    early.SetPosition(MpVector3D(2.5f, 0, 1.5f), 2);
    late.SetPosition(MpVector3D(9.5f, 0, 1.5f), 2);
    uint32_t stamps[2] = {0, 0};
    ClGridStampObject(&early, grid, &stamps[0], false);
    ClGridStampObject(&late, grid, &stamps[1], false);

    MpVector3D position, direction;
    int32_t result = 0;
    float before = 0;
    for (int step = 0; step < 40 && result == 0; ++step) {
        before = path.travelled;
        result = path.Advance(&position, &direction, 0.5f, CL_WALK_CALLER_HEIGHT, nullptr);
    }
    ASSERT_EQ(result, 2);
    EXPECT_EQ(path.travelled, before);
    EXPECT_GT(before, 4.0f);
    EXPECT_LT(position.x, 9.0f);
    EXPECT_GT(position.x, 8.0f);
    ExpectPoint(direction, 1, 0, 0);
    // Still blocked on the next call; free once the stamp is cleared.
    EXPECT_EQ(path.Advance(&position, &direction, 0.5f, CL_WALK_CALLER_HEIGHT, nullptr), 2);
    ClGridStampObject(&late, grid, &stamps[1], true);
    EXPECT_EQ(path.Advance(&position, &direction, 0.5f, CL_WALK_CALLER_HEIGHT, nullptr), 0);
    EXPECT_GT(path.travelled, before);
}

TEST_F(ClWalkPathTest, AdvancingPastTheEndStopsJustBeforeIt) {
    ClGrid* grid = Grid(Layout(Open(10, 3)));
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(Plan(&path, grid, MpVector3D(0.5f, 0, 1.5f), MpVector3D(8.5f, 0, 1.5f)), 1);
    MpVector3D position, direction;
    EXPECT_EQ(path.Advance(&position, &direction, 2.0f, 0, nullptr), 0);
    EXPECT_EQ(path.travelled, 2.0f);
    // Within a unit of the end counts as the end.
    EXPECT_EQ(path.Advance(&position, &direction, path.length - 2.5f, 0, nullptr), 1);
    EXPECT_FLOAT_EQ(path.travelled, path.length - 0.1f);
    EXPECT_EQ(path.Advance(&position, &direction, 100.0f, 0, nullptr), 1);
    EXPECT_FLOAT_EQ(path.travelled, path.length - 0.1f);
    // On the route, put on the flat ground of height 0.
    MpVector3D onRoute;
    R0SplineGetPositionAtDistance(path.spline, path.length - 0.1f, &onRoute);
    ExpectPoint(position, onRoute.x, 0, onRoute.z);
    EXPECT_GT(position.x, 8.3f);
    ExpectPoint(direction, 1, 0, 0);
}

TEST_F(ClWalkPathTest, AGivenSplineIsTheRouteAsItIs) {
    // A straight spline 10 long along z, walked without a grid.
    const float points[] = {0, 0, 0, 0, 0, 5, 0, 0, 10};
    const float parameters[] = {0, 0.5f, 1};
    R0Spline* given = R0SplineCreate(3, points, nullptr, parameters, 0, 10.0f);
    ASSERT_NE(given, nullptr);
    splines.push_back(given);
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), kThreshold, given, nullptr, 0, nullptr);
    EXPECT_EQ(path.status, 1);
    EXPECT_EQ(path.spline, given);
    EXPECT_EQ(path.length, 10.0f);
    MpVector3D position, direction;
    // The curve's point at the distance (its parameter is distance / length).
    MpVector3D onCurve;
    EXPECT_EQ(path.Advance(&position, &direction, 3.0f, CL_WALK_CALLER_HEIGHT, nullptr), 0);
    R0SplineGetPositionAtDistance(given, 3.0f, &onCurve);
    ExpectPoint(position, 0, 0, onCurve.z);
    EXPECT_NEAR(position.z, 3.0f, 0.5f);
    ExpectPoint(direction, 0, 0, 1);
    EXPECT_EQ(path.Advance(&position, &direction, 3.0f, 0, nullptr), 0);
    R0SplineGetPositionAtDistance(given, 6.0f, &onCurve);
    ExpectPoint(position, 0, 10, onCurve.z); // no grid: raised by 10.0 only
}

TEST_F(ClWalkPathTest, AWalkWithoutASplineDoesNotMove) {
    ClGrid* grid = Grid(Layout(Open(6, 6)));
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(Plan(&path, grid, MpVector3D(0.5f, 0, 0.5f), MpVector3D(-4, 0, 0.5f)), -1);
    MpVector3D position(7, 7, 7), direction(8, 8, 8);
    EXPECT_EQ(path.Advance(&position, &direction, 1.0f, 0, nullptr), 1);
    ExpectPoint(position, 7, 7, 7);
    ExpectPoint(direction, 8, 8, 8);
    EXPECT_EQ(path.travelled, 0.0f);
}

TEST_F(ClWalkPathTest, TheGroundHeightFollowsTheCellsTriangles) {
    // Heights rising by 1 per column along x and 2 per row along z.
    GridRecordLayout layout = Layout(Open(4, 4), 2.0f);
    layout.origin[0] = -4;
    layout.origin[1] = 100; // the base height is not added
    layout.heights.resize(size_t(layout.width + 1) * (layout.depth + 1));
    for (uint32_t i = 0; i <= layout.depth; ++i)
        for (uint32_t j = 0; j <= layout.width; ++j)
            layout.heights[j + i * (layout.width + 1)] = float(j) + 2.0f * float(i);
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    Plan(&path, Grid(layout), MpVector3D(-3, 0, 1), MpVector3D(-3, 0, 1));
    struct Case {
        MpVector3D point;
        float height;
    } cases[] = {
        {MpVector3D(-4, 50, 0), 0.0f},        // the first corner
        {MpVector3D(-3, 0, 1), 1.5f},         // the middle of cell (0, 0)
        {MpVector3D(-0.5f, -9, 3.5f), 5.25f}, // inside cell (1, 1)
        {MpVector3D(3.9f, 0, 7.9f), 11.85f},  // near the far corner
        {MpVector3D(4.5f, 0, 1), 10.0f},      // off the grid: raised only
        {MpVector3D(0, 0, -2.5f), 10.0f},
    };
    for (const Case& c : cases) {
        MpVector3D p = c.point;
        path.GroundHeight(&p);
        EXPECT_NEAR(p.y, c.height, 1e-4f) << c.point.x << ", " << c.point.z;
        EXPECT_EQ(p.x, c.point.x);
        EXPECT_EQ(p.z, c.point.z);
    }
}

// ---- Stamps ----

class ClGridStampTest : public ClWalkPathTest {
  protected:
    // The cells whose flags are set, as column + row x width.
    static std::vector<int32_t> Flagged(const ClGrid* grid) {
        std::vector<int32_t> cells;
        for (int32_t cell = 0; cell < int32_t(grid->width * grid->depth); ++cell)
            if (ClGridGetCellFlag(grid, cell) != 0)
                cells.push_back(cell);
        return cells;
    }
};

TEST_F(ClGridStampTest, AStampPacksItsCentreAndTheCellsItMarks) {
    ClGrid* grid = Grid(Layout(Open(6, 6)));
    ObPosition walker;
    walker.SetCollisionModel(SphereModel(0.9f));
    walker.SetPosition(MpVector3D(2.2f, 0, 3.5f), 2);
    uint32_t stamp = 0;
    EXPECT_EQ(ClGridStampObject(&walker, grid, &stamp, false), 1);
    // Centre (2, 3); the cell to its left (k = 3) and itself (k = 4).
    EXPECT_EQ(stamp, 2u | (3u << 11) | (1u << 25) | (1u << 26));
    EXPECT_EQ(Flagged(grid), std::vector<int32_t>({1 + 3 * 6, 2 + 3 * 6}));

    // Within its cell nothing changes, though the marks would differ now.
    walker.SetPosition(MpVector3D(2.8f, 0, 3.5f), 2);
    EXPECT_EQ(ClGridStampObject(&walker, grid, &stamp, false), 1);
    EXPECT_EQ(stamp, 2u | (3u << 11) | (1u << 25) | (1u << 26));
    EXPECT_EQ(Flagged(grid), std::vector<int32_t>({1 + 3 * 6, 2 + 3 * 6}));

    // Into the next cell the old marks go and new ones are set.
    walker.SetPosition(MpVector3D(3.2f, 0, 4.5f), 2);
    EXPECT_EQ(ClGridStampObject(&walker, grid, &stamp, false), 1);
    EXPECT_EQ(stamp, 3u | (4u << 11) | (1u << 25) | (1u << 26));
    EXPECT_EQ(Flagged(grid), std::vector<int32_t>({2 + 4 * 6, 3 + 4 * 6}));

    // A radius of a whole cell marks all nine; at the grid's corner the
    // cells outside are skipped.
    ObPosition wide;
    wide.SetCollisionModel(SphereModel(1.0f));
    wide.SetPosition(MpVector3D(0.5f, 0, 0.5f), 2);
    uint32_t corner = 0;
    ClGridStampObject(&wide, grid, &corner, false);
    EXPECT_EQ(corner, (1u << 26) | (1u << 27) | (1u << 29) | (1u << 30));

    // Clearing empties the stamp and its cells.
    EXPECT_EQ(ClGridStampObject(&walker, grid, &stamp, true), 1);
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(ClGridStampObject(&wide, grid, &corner, true), 1);
    EXPECT_TRUE(Flagged(grid).empty());
}

TEST_F(ClGridStampTest, AStampOffTheGridLeavesNoFlagBehind) {
    ClGrid* grid = Grid(Layout(Open(6, 6)));
    ObPosition walker;
    walker.SetCollisionModel(SphereModel(1.0f));
    walker.SetPosition(MpVector3D(5.5f, 0, 2.5f), 2);
    uint32_t stamp = 0;
    ClGridStampObject(&walker, grid, &stamp, false);
    EXPECT_EQ(Flagged(grid).size(), 6u);
    for (const MpVector3D& off : {MpVector3D(6.5f, 0, 2.5f), MpVector3D(-3, 0, 2.5f),
                                  MpVector3D(2.5f, 0, NAN), MpVector3D(2.5f, 0, -1e30f)}) {
        walker.SetPosition(off, 2);
        EXPECT_EQ(ClGridStampObject(&walker, grid, &stamp, false), 1);
        EXPECT_EQ(stamp, 0u);
        EXPECT_TRUE(Flagged(grid).empty());
        walker.SetPosition(MpVector3D(5.5f, 0, 2.5f), 2);
        ClGridStampObject(&walker, grid, &stamp, false);
    }

    // Beyond the 2047 columns a stamp holds.
    std::vector<std::string> rows = Open(2100, 1);
    ClGrid* broad = Grid(Layout(rows));
    walker.SetPosition(MpVector3D(2050.5f, 0, 0.5f), 2);
    uint32_t far = 0;
    EXPECT_EQ(ClGridStampObject(&walker, broad, &far, false), 1);
    EXPECT_EQ(far, 0u);
    EXPECT_TRUE(Flagged(broad).empty());
    walker.SetPosition(MpVector3D(2046.5f, 0, 0.5f), 2);
    ClGridStampObject(&walker, broad, &far, false);
    EXPECT_EQ(far & 0x7FFu, 2046u);
    EXPECT_EQ(Flagged(broad), std::vector<int32_t>({2045, 2046, 2047}));
}

TEST_F(ClGridStampTest, TheModelsGridIsStamped) {
    ObPosition area;
    area.SetCollisionModel(AreaModel(Layout(Open(4, 4))));
    ObPosition walker;
    walker.SetPosition(MpVector3D(1.5f, 0, 2.5f), 2);
    uint32_t stamp = 0;
    // Without collision bounds the radius is 0: the position's own cell
    // only when it sits on the cell's centre.
    EXPECT_EQ(ClGridStampObjectOnModel(&walker, &area, &stamp, false), 1);
    EXPECT_EQ(stamp, 1u | (2u << 11) | (1u << 26));
    EXPECT_EQ(Flagged(R0BoundsGetHeightfield(area.GetCollisionBounds())),
              std::vector<int32_t>({9}));
    EXPECT_EQ(ClGridStampObjectOnModel(&walker, &walker, &stamp, true), 0);
    EXPECT_EQ(ClGridStampObjectOnModel(&walker, &area, &stamp, true), 1);
    EXPECT_TRUE(Flagged(R0BoundsGetHeightfield(area.GetCollisionBounds())).empty());
}

} // namespace

namespace {

// Obstacles are looked up by instance id, so these plans run in a level.
class ClWalkObstacleTest : public SceneTest, protected WalkTestParts {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        BeginParts();
    }
    void TearDown() override {
        EndParts();
        SceneTest::TearDown();
        R0MemHeapReset(1);
    }
    RsRecord* Prepared(std::vector<uint8_t> bytes) {
        records.push_back(std::move(bytes));
        RsRecord* record = reinterpret_cast<RsRecord*>(records.back().data());
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        EXPECT_EQ(RsRecordPrepareChecked(record, uint32_t(records.back().size())), 0);
        R0MemSetCurrentHeap(saved);
        return record;
    }
};

TEST_F(ClWalkObstacleTest, RoutesAndWalkersClimbOntoObstacles) {
    ClGrid* grid = ClGridFromResource(Prepared(GridRecord(Layout(Open(20, 3)))));
    ASSERT_NE(grid, nullptr);
    // A box 1 high and 4 wide, its model's sphere reaching the whole route.
    BoundsShape box;
    box.kind = R0_BOUNDS_BOX;
    box.min[0] = box.min[2] = -2;
    box.max[0] = box.max[2] = 2;
    box.max[1] = 1;
    box.radius = box.secondRadius = 3;
    std::vector<uint8_t> modelBytes = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    ObDraw* obstacle = new ObDraw();
    obstacle->instanceId = RsResourceManager::NewInstanceId();
    ASSERT_EQ(RsResourceManager::RegisterObject(obstacle), 0);
    obstacle->model = R0ModelCreate(reinterpret_cast<RsRecord*>(modelBytes.data()), nullptr);
    ASSERT_NE(obstacle->model, nullptr);
    obstacle->model->radius = 30;
    obstacle->SetCollisionModel(Prepared(BoundsRecordWriter(box).Bytes()));
    const uint32_t obstacles[] = {uint32_t(obstacle->GetID()), 0};

    // The box goes under the middle point of the route planned without it.
    ClWalkPath path(nullptr, MpVector3D(), MpVector3D(), 0, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(path.Plan(grid, MpVector3D(0.5f, 0, 1.5f), MpVector3D(19.5f, 0, 1.5f), kThreshold,
                        nullptr, nullptr, 0, nullptr),
              1);
    splines.push_back(path.spline);
    const float middle = ClWalkRoutePoints()[1].x;
    obstacle->SetPosition(MpVector3D(middle, 0, 1.5f), OB_SPACE_WORLD);
    ASSERT_EQ(path.Plan(grid, MpVector3D(0.5f, 0, 1.5f), MpVector3D(19.5f, 0, 1.5f), kThreshold,
                        nullptr, obstacles, 0, nullptr),
              1);
    splines.push_back(path.spline);
    const MpVector3D* route = ClWalkRoutePoints();
    ASSERT_EQ(path.pointCount, 3u);
    // The middle point (2.0 above the ground) comes down onto the box's top,
    // nearer the ends' height; the ends stay.
    EXPECT_FLOAT_EQ(route[1].y, 1.0f);
    EXPECT_EQ(route[0].y, 0.0f);
    EXPECT_EQ(route[2].y, 0.0f);

    // A walker over the box stands on its top, beside it on the ground.
    MpVector3D position, direction;
    bool onTop = false, onGround = false;
    while (path.Advance(&position, &direction, 0.5f, 0, nullptr) == 0) {
        if (position.x > middle - 1.9f && position.x < middle + 1.9f) {
            EXPECT_NEAR(position.y, 1.0f, 1e-4f) << position.x;
            onTop = true;
        } else if (position.x < middle - 2.1f || position.x > middle + 2.1f) {
            EXPECT_NEAR(position.y, 0.0f, 1e-4f) << position.x;
            onGround = true;
        }
    }
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(onGround);
    obstacle->Kill();
}

} // namespace
