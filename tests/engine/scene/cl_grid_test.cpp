// Collision grids: the checked preparation of heightfield records, cells
// and the flag mask, values read and written as colours, and the box walk
// over the cells' triangles.
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_narrow.h"
#include "tests/support/grid_record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Records are prepared on level heap 1, whose reset drops their grids.
class ClGridTest : public ::testing::Test {
  protected:
    // Prepare goes through the record manager, which finds ClGridPrepare by the record's kind, so
    // it has to be registered before a test makes a grid.
    void SetUp() override { RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, ClGridPrepare); }
    void TearDown() override {
        // A test's byte vectors are locals and already destroyed here, so nothing in this function
        // may go through a record.
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
        R0MemHeapReset(1);
    }
    static RsRecord* AsRecord(std::vector<uint8_t>& bytes) {
        // A view of the vector's own memory: what the grid writes shows up in the bytes, and the
        // vector must not be resized while the grid is in use.
        return reinterpret_cast<RsRecord*>(bytes.data());
    }
    static int32_t Prepare(std::vector<uint8_t>& bytes) {
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        // The real size is passed along, so a record that claims more than it has can be refused.
        const int32_t result = RsRecordPrepareChecked(AsRecord(bytes), uint32_t(bytes.size()));
        R0MemSetCurrentHeap(saved);
        return result;
    }
    // The grid of the record, prepared.
    ClGrid* Grid(std::vector<uint8_t>& bytes) {
        // A failed preparation is noted but does not stop the test, so callers assert that the
        // grid is not null before using it.
        EXPECT_EQ(Prepare(bytes), 0);
        return ClGridFromResource(AsRecord(bytes));
    }
};

// The offset is not checked: at + 4 must not pass the end of the vector.
void PutWord(std::vector<uint8_t>* b, uint32_t at, uint32_t value) {
    std::memcpy(b->data() + at, &value, 4); // the test host is little-endian
}
uint32_t GetWord(const std::vector<uint8_t>& b, uint32_t at) {
    uint32_t value;
    std::memcpy(&value, b.data() + at, 4);
    return value;
}

// The triangles a walk visits: corners and values.
struct Visit {
    MpVector3D corners[3];
    uint32_t value;
};
void Collect(const ClGrid*, const ClTriangle* triangle, uint32_t value, void* context) {
    Visit v;
    // The corners are copied, so a visit stays valid after the walk has moved on to its next
    // triangle.
    std::memcpy(v.corners, triangle->corners, sizeof v.corners);
    v.value = value;
    static_cast<std::vector<Visit>*>(context)->push_back(v);
}

// Exact comparison is enough here, since the tests that use it have small whole coordinates, which
// floats hold exactly.
bool Same(const MpVector3D& a, const MpVector3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

TEST_F(ClGridTest, PointsFindTheirCellByTruncation) {
    GridRecordLayout layout;
    // 4 x 3 cells of size 2 from (10, -4) reach to x 18 and z 2. A cell's index is its column plus
    // 4 times its row.
    layout.width = 4;
    layout.depth = 3;
    layout.origin[0] = 10;
    layout.origin[2] = -4;
    layout.cellSize = 2;
    std::vector<uint8_t> bytes = GridRecord(layout);
    ClGrid* grid = Grid(bytes);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->width, 4u);
    EXPECT_FLOAT_EQ(grid->inverseCellSize, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        // (15, 0.5) is 5 and 4.5 from the origin, which halved and truncated gives column 2 and
        // row 2, cell 10. At x 8.1 the column is -0.95, which truncates to 0, while x 8 gives
        // exactly -1 and is off the grid. NaN and 1e30 do not fit an integer, so they must be
        // turned away before the conversion.
        float x, z;
        int32_t cell;
    } cases[] = {
        {10, -4, 0},    {11.9f, -2.1f, 0},     {12, -4, 1},
        {17.9f, -4, 3}, {18, -4, -1}, // the far x edge has no cell
        {8.1f, -4, 0},                // up to a cell left of the origin: column 0
        {8, -4, -1},    {10, -5.9f, 0},        {10, 1.9f, 8},
        {10, 2, -1},    {15, 0.5f, 2 + 2 * 4}, {nan, 0, -1},
        {10, nan, -1},  {1e30f, 0, -1},        {-1e30f, 0, -1},
    };
    // The height of 7 plays no part in finding the cell.
    for (const auto& c : cases)
        EXPECT_EQ(ClGridCellIndex(grid, MpVector3D(c.x, 7, c.z)), c.cell) << c.x << " " << c.z;
    EXPECT_EQ(ClGridCellIndex(nullptr, MpVector3D()), -1);
    MpVector3D min, max, centre;
    float radius = 0;
    ClGridGetBox(grid, &min, &max);
    // 10 + 4 cells of size 2.
    EXPECT_EQ(max.x, 18.0f);
    ClGridGetSphere(grid, &centre, &radius);
    EXPECT_FLOAT_EQ(centre.x, 14.0f);
    EXPECT_FLOAT_EQ(radius, 5.0f); // half the diagonal of 8 x 0 x 6
}

TEST_F(ClGridTest, CellValuesReadAndWriteAsColours) {
    GridRecordLayout layout;
    // Two values a cell: the first pair belongs to cell 0, the second to cell 1.
    layout.values = {0xFF8000FFu, 0x11111111u, 0x80FF0001u, 0x22222222u, 0, 0, 0, 0};
    std::vector<uint8_t> bytes = GridRecord(layout);
    ClGrid* grid = Grid(bytes);
    ASSERT_NE(grid, nullptr);
    uint32_t value = 0;
    ASSERT_TRUE(ClGridGetValueAt(grid, MpVector3D(0.5f, 0, 0.5f), &value));
    EXPECT_EQ(value, 0xFF8000FFu); // the first value of the cell
    float rgba[4];
    ClGridValueToColour(value, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 1.0f);
    // 0x80 is 128, and 128 / 255 = 0.50196.
    EXPECT_FLOAT_EQ(rgba[1], 0.5019608f);
    EXPECT_EQ(rgba[2], 0.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
    EXPECT_EQ(ClGridGetCellValue(grid, 1), 0x80FF0001u);

    const float colour[4] = {1.5f, 0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    ASSERT_TRUE(ClGridSetColourAt(grid, MpVector3D(1.5f, 0, 0.5f), colour));
    // Values start 4 bytes into the arrays and take 8 bytes a cell, so cell 1's first is at 8 and
    // its second at 12. The colour 1.5, 0.5, -1, NaN is stored as FF, 7F, 00, 00.
    EXPECT_EQ(GetWord(bytes, GridRecordAt::kArrays + 4 + 8), 0xFF7F0000u);  // in the record
    EXPECT_EQ(GetWord(bytes, GridRecordAt::kArrays + 4 + 12), 0x22222222u); // second kept

    // Off the grid nothing is read or written.
    const std::vector<uint8_t> before = bytes;
    // A marker, to show that the output is left alone when there is no cell.
    value = 7;
    EXPECT_FALSE(ClGridGetValueAt(grid, MpVector3D(-5, 0, 0), &value));
    EXPECT_EQ(value, 7u);
    // x 2 is the far edge of this grid, which has two columns of size 1.
    EXPECT_FALSE(ClGridSetColourAt(grid, MpVector3D(2, 0, 0), colour));
    // The four cells are 0 to 3, so 4 is the first index past the end.
    ClGridSetCellColour(grid, 4, colour);
    ClGridSetCellColour(grid, -1, colour);
    EXPECT_EQ(bytes, before);
    EXPECT_EQ(ClGridGetCellValue(grid, 4), 0u);
}

TEST(ClGridColourTest, ChannelsReadAsFloatsFromTheHighestByte) {
    float rgba[4];
    ClGridValueToColour(0xFF8000FFu, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(rgba[1], 0.5019608f);
    EXPECT_EQ(rgba[2], 0.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
    // Every channel value comes back whole when truncated after x 255.
    for (uint32_t c = 0; c < 256; ++c) {
        // The same byte in all four channels. The division by 255 rounds, and a result a hair
        // under c would truncate to c - 1, so each of the 256 bytes is tried.
        ClGridValueToColour(c << 24 | c << 16 | c << 8 | c, rgba);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(uint32_t(rgba[i] * 255.0f), c) << c;
        EXPECT_EQ(ClGridColourToValue(rgba), c << 24 | c << 16 | c << 8 | c);
    }
    // Four different bytes, which would expose swapped channels where the loop above could not.
    ClGridValueToColour(0x80FF0001u, rgba);
    EXPECT_EQ(uint32_t(rgba[0] * 255.0f), 128u);
    EXPECT_EQ(uint32_t(rgba[1] * 255.0f), 255u);
    EXPECT_EQ(uint32_t(rgba[2] * 255.0f), 0u);
    EXPECT_EQ(uint32_t(rgba[3] * 255.0f), 1u);
}

TEST(ClGridColourTest, ComponentsOutsideZeroToOneStayInTheirChannel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Unclamped, the 2.0 in the third channel would become 510, or 0x1FE, and carry into the
    // channel above it. Infinities go to the ends of the range, NaN and -0 to 0.
    const float cases[][4] = {{1.5f, 0.5f, -1.0f, nan}, {inf, -inf, 2.0f, -0.0f}};
    EXPECT_EQ(ClGridColourToValue(cases[0]), 0xFF7F0000u);
    EXPECT_EQ(ClGridColourToValue(cases[1]), 0xFF00FF00u);
    const float exact[4] = {1.0f, 0.0f, 0.999f, 0.5f};
    // 0.999 * 255 = 254.7 gives 0xFE and 0.5 * 255 = 127.5 gives 0x7F; rounding to nearest would
    // give 0xFF and 0x80.
    EXPECT_EQ(ClGridColourToValue(exact), 0xFF00FE7Fu); // truncation
}

TEST_F(ClGridTest, TheFlagMaskHasABitPerCell) {
    GridRecordLayout layout;
    layout.width = 3;
    layout.depth = 11; // 33 cells: the flag of cell 32 is in a second word
    std::vector<uint8_t> bytes = GridRecord(layout);
    ClGrid* grid = Grid(bytes);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->flagBits, 1);
    // The mask was allocated during the preparation, so it sits on the heap that was current then.
    EXPECT_EQ(R0MemGetBlockHeap(grid->flagMask), 1u);
    EXPECT_EQ(ClGridGetCellFlag(grid, 32), 0u);
    ClGridSetCellFlag(grid, 32, true);
    // Cells 31 and 32 are neighbours on either side of a word boundary.
    ClGridSetCellFlag(grid, 31, true);
    EXPECT_EQ(ClGridGetCellFlag(grid, 32), 1u);
    // Cell 32 is bit 0 of word 1. Cell 31, the top bit of word 0, does not show here.
    EXPECT_EQ(grid->flagMask[1], 1u);
    ClGridSetCellFlag(grid, 31, false);
    EXPECT_EQ(ClGridGetCellFlag(grid, 31), 0u);
    // The second word has room for a bit 33, so it is the check against the cell count, not the
    // size of the mask, that refuses it.
    ClGridSetCellFlag(grid, 33, true); // off the grid: nothing
    EXPECT_EQ(ClGridGetCellFlag(grid, 33), 0u);

    uint32_t* mask = grid->flagMask;
    EXPECT_EQ(ClGridSetFlagBits(grid, 1), 0); // the same width keeps the mask
    EXPECT_EQ(grid->flagMask, mask);
    // Asking for the record's grid again returns the same object, with the flags set so far.
    EXPECT_EQ(ClGridFromResource(AsRecord(bytes)), grid);
    EXPECT_EQ(ClGridGetCellFlag(grid, 32), 1u);
    EXPECT_EQ(ClGridSetFlagBits(grid, 4), 0);
    EXPECT_EQ(ClGridGetCellFlag(grid, 32), 0u); // a new, zeroed mask
    ClGridSetCellFlag(grid, 32, true);
    // 32 cells of 4 bits come before it, so the flag starts at bit 128, bit 0 of word 4.
    EXPECT_EQ(grid->flagMask[4], 1u); // 4 bits a cell: bit 128
    // A width of 0 drops the mask, and every flag then reads as 0.
    EXPECT_EQ(ClGridSetFlagBits(grid, 0), 0);
    EXPECT_EQ(grid->flagMask, nullptr);
    EXPECT_EQ(ClGridGetCellFlag(grid, 32), 0u);
}

TEST_F(ClGridTest, TheDiagonalBitChoosesTheCellsTriangles) {
    GridRecordLayout layout;
    layout.flags = {0, 1, 0, 0};
    layout.values = {1, 2, 3, 4, 5, 6, 7, 8};
    // 2 x 2 cells have 3 x 3 heights, stored row by row along x, so the second row starts with 3.
    layout.heights = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    layout.origin[1] = 10; // base height
    std::vector<uint8_t> bytes = GridRecord(layout);
    ClGrid* grid = Grid(bytes);
    ASSERT_NE(grid, nullptr);
    std::vector<Visit> visits;
    // x from 0.2 to 1.5 covers columns 0 and 1, and z from 0.2 to 0.5 stays in row 0.
    ClGridWalkBox(grid, ClAxisBox{MpVector3D(0.2f, -100, 0.2f), MpVector3D(1.5f, 100, 0.5f)},
                  Collect, &visits);
    ASSERT_EQ(visits.size(), 4u); // cells 0 and 1
    // A is the cell's lowest corner, B one step along x, C one along z and D both. Each height is
    // the base of 10 plus the stored one, so C of cell 0 is at 13.
    const MpVector3D a0(0, 10, 0), b0(1, 11, 0), c0(0, 13, 1), d0(1, 14, 1);
    const MpVector3D a1(1, 11, 0), b1(2, 12, 0), c1(1, 14, 1), d1(2, 15, 1);
    // With the bit clear the two triangles share the edge from B to C, with it set the edge from A
    // to D. All four are wound so that their front faces look up.
    const MpVector3D expected[4][3] = {{a0, c0, b0}, {b0, c0, d0}, {a1, d1, b1}, {a1, c1, d1}};
    for (int t = 0; t < 4; ++t) {
        // The first triangle takes the cell's first value and the second its second, so a walk in
        // cell order counts from 1 to 4.
        EXPECT_EQ(visits[t].value, uint32_t(t + 1));
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(Same(visits[t].corners[k], expected[t][k])) << t << " " << k;
    }
}

TEST_F(ClGridTest, TheBoxWalkTruncatesToWholeCells) {
    GridRecordLayout layout;
    layout.width = 4;
    layout.depth = 3;
    layout.cellSize = 2;
    layout.origin[0] = 1;
    // 12 cells of two values.
    layout.values.resize(24);
    for (uint32_t i = 0; i < 12; ++i)
        layout.values[2 * i] = i; // first value: the cell index
    std::vector<uint8_t> bytes = GridRecord(layout);
    ClGrid* grid = Grid(bytes);
    ASSERT_NE(grid, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        // Cells are 2 wide from x 1 to 9 and from z 0 to 6. In the first case x 2 and 3.5 are 0.5
        // and 1.25 cells from the origin, so columns 0 and 1 are walked. In the last-row case z
        // 4.5 is 2.25 cells in, row 2, whose first cell is 8.
        float x0, z0, x1, z1;
        std::vector<uint32_t> cells;
    } cases[] = {
        {2, 0.5f, 3.5f, 1, {0, 1}},
        {-50, 0.5f, 1.5f, 1, {0}},     // from left of the grid: column 0
        {7.5f, 0.5f, 7.5f, 1, {3}},    // past the last edge minus a cell: the last column
        {6.5f, 0.5f, 6.9f, 1, {2}},    // 5.9 from the origin: short of the last edge minus a cell
        {6.6f, 0.5f, 7.1f, 1, {2, 3}}, // 6.1 from the origin: past it
        {9, 0, 20, 1, {}},             // min at the far edge
        {-5, 0, 1, 1, {}},             // max at the origin
        {2, 4.5f, 2.5f, 100, {8}},     // the last row
        {nan, 0, 2, 1, {}},
    };
    for (const auto& c : cases) {
        std::vector<Visit> visits;
        ClGridWalkBox(grid, ClAxisBox{MpVector3D(c.x0, 0, c.z0), MpVector3D(c.x1, 0, c.z1)},
                      Collect, &visits);
        std::vector<uint32_t> cells;
        // A cell gives two triangles, and the first of them carries the cell index.
        for (size_t i = 0; i < visits.size(); i += 2)
            cells.push_back(visits[i].value);
        EXPECT_EQ(cells, c.cells) << c.x0 << " " << c.x1;
    }
}

TEST_F(ClGridTest, RecordsThatLeaveTheirBytesAreRefused) {
    GridRecordLayout layout;
    layout.width = 3;
    layout.depth = 2;
    const std::vector<uint8_t> good = GridRecord(layout);
    const uint32_t size = uint32_t(good.size());
    // Bit patterns, because the fields are overwritten as plain words.
    const uint32_t nanBits = 0x7FC00000u, infBits = 0x7F800000u;
    struct {
        // The six cells need 48 bytes of values, so from size - 47 they would end one byte past
        // the record. A width of 0x40000000 by depth 2 needs 2^34 bytes of values, which is 0 in
        // 32-bit arithmetic, so the size has to be worked out without wrapping. A depth of
        // 0xFFFFFFFF wraps to 0 when the extra row of heights is added.
        uint32_t at, value;
    } cases[] = {
        {GridRecordAt::kCellSize, 0},        {GridRecordAt::kCellSize, 0xBF800000u}, // -1
        {GridRecordAt::kCellSize, nanBits},  {GridRecordAt::kCellSize, infBits},
        {GridRecordAt::kWidth, 0x40000000u}, {GridRecordAt::kDepth, 0xFFFFFFFFu},
        {GridRecordAt::kWidth, 4}, // heights then pass the end
        {GridRecordAt::kFlags, size - 5},    {GridRecordAt::kFlags, 0},
        {GridRecordAt::kValues, size - 47},  {GridRecordAt::kValues, 4},
        {GridRecordAt::kHeights, size - 4},  {GridRecordAt::kHeights, 0xFFFFFFF0u},
        {GridRecordAt::kFurther, size + 1},  {4, 80}, // the record claims less than its grid
    };
    for (const auto& c : cases) {
        // A fresh copy each time, so that a case is refused for its own change alone.
        std::vector<uint8_t> bytes = good;
        PutWord(&bytes, c.at, c.value);
        EXPECT_EQ(Prepare(bytes), -3010) << c.at << " " << c.value;
        // A refused record must not count as prepared, or later users would reach a grid that was
        // never made.
        EXPECT_FALSE(RsRecordIsPrepared(AsRecord(bytes)));
        EXPECT_EQ(ClGridFromResource(AsRecord(bytes)), nullptr);
    }
    std::vector<uint8_t> bytes = good;
    // The unchanged record is accepted, so the refusals above come from the changes.
    EXPECT_EQ(Prepare(bytes), 0);
    EXPECT_NE(ClGridFromResource(AsRecord(bytes)), nullptr);
    EXPECT_EQ(ClGridFromResource(nullptr), nullptr);
    std::vector<uint8_t> other = good;
    // The kind is the first byte, and a record of another kind gives no grid.
    other[0] = RS_RECORD_BOUNDS;
    EXPECT_EQ(ClGridFromResource(AsRecord(other)), nullptr);
}

// Mutated records are refused or give a grid whose every cell can be read
// and walked within the record (the sanitizer checks the reads).
TEST_F(ClGridTest, MutatedRecordsNeverReadOutsideThemselves) {
    GridRecordLayout layout;
    layout.width = 3;
    layout.depth = 4;
    const std::vector<uint8_t> good = GridRecord(layout);
    // A fixed seed gives the same mutations on every run, so a failure can be repeated.
    std::mt19937 random(20261217);
    int prepared = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        // One to three changes. Two may hit the same byte, or write the value already there, so
        // some records stay valid.
        const int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; ++k) {
            // From byte 4 up to the arrays: the kind is kept so that the grid preparation is
            // reached, and the fields that describe the arrays are the ones disturbed.
            const uint32_t at = 4 + random() % (GridRecordAt::kArrays - 4);
            bytes[at] = uint8_t(random());
        }
        // Claiming more bytes than there are must be refused. For the other mutations either
        // outcome is accepted.
        if (RsRecordClaimedBytes(AsRecord(bytes)) > bytes.size()) {
            EXPECT_EQ(Prepare(bytes), -3010);
            continue;
        }
        if (Prepare(bytes) != 0)
            continue;
        ClGrid* grid = ClGridFromResource(AsRecord(bytes));
        if (grid == nullptr)
            continue;
        ++prepared;
        // The product is taken in 64 bits, as mutated sizes could wrap in 32 and end the loop
        // early.
        for (int32_t cell = 0; uint64_t(cell) < uint64_t(grid->width) * grid->depth; ++cell) {
            // The result is not looked at; reading it is the test.
            ClGridGetCellValue(grid, cell);
            ClGridSetCellFlag(grid, cell, true);
        }
        std::vector<Visit> visits;
        ClGridWalkBox(grid,
                      ClAxisBox{MpVector3D(-1e9f, -1e9f, -1e9f), MpVector3D(1e9f, 1e9f, 1e9f)},
                      Collect, &visits);
    }
    // Without this, a preparation that refused every record would pass.
    EXPECT_GT(prepared, 0);
}

// A flat floor of 4 x 4 cells at height 0 from (-2, -2), the first
// triangles' value 0x11, the second ones' 0x22.
GridRecordLayout Floor() {
    GridRecordLayout layout;
    layout.width = layout.depth = 4;
    layout.origin[0] = layout.origin[2] = -2;
    // 16 cells, with a pair of values pushed for each.
    for (int i = 0; i < 16; ++i) {
        layout.values.push_back(0x11);
        layout.values.push_back(0x22);
    }
    return layout;
}

TEST_F(ClGridTest, ARayHitsTheNearestFrontFace) {
    std::vector<uint8_t> bytes = GridRecord(Floor());
    ClGrid* grid = Grid(bytes);
    ASSERT_NE(grid, nullptr);
    ClContact contacts[2] = {};
    // The count starts at a stale 9, above the capacity of 2, so the query has to set it itself.
    ClContactResults results{CL_RESULT_POINT | CL_RESULT_NORMAL, 2, 9, contacts, -1, -1, nullptr};
    ClRay ray;
    // In its cell, (0.3, 0.4) adds up to 0.7, short of the diagonal where x + z = 1, so the first
    // triangle is hit. (0.9, 0.8) adds up to 1.7 and lies on the second.
    const MpVector3D top(0.3f, 5, 0.4f), bottom(0.3f, -5, 0.4f), beside(0.9f, 5, 0.8f);
    ClRayInit(&ray, &top, &bottom);
    EXPECT_EQ(ClGridRayTest(grid, ray, &results), 1);
    ASSERT_EQ(results.count, 1);
    EXPECT_NEAR(contacts[0].point.x, 0.3f, 1e-5f);
    EXPECT_NEAR(contacts[0].point.y, 0.0f, 1e-5f);
    EXPECT_NEAR(contacts[0].normal.y, 1.0f, 1e-5f);
    // Measured from the ray's start at height 5.
    EXPECT_NEAR(contacts[0].distance, 5.0f, 1e-4f);
    EXPECT_EQ(contacts[0].surfaceId, 0x11u); // below the cell's diagonal
    ClRayInit(&ray, &beside, &bottom);
    // Without results the query still says whether there was a hit.
    EXPECT_EQ(ClGridRayTest(grid, ray, nullptr), 1);
    const MpVector3D corner(0.9f, -5, 0.8f);
    ClRayInit(&ray, &beside, &corner);
    EXPECT_EQ(ClGridRayTest(grid, ray, &results), 1);
    EXPECT_EQ(contacts[0].surfaceId, 0x22u); // past the diagonal
    // From below the floor's back faces are not hit; off the grid nothing is.
    ClRayInit(&ray, &bottom, &top);
    EXPECT_EQ(ClGridRayTest(grid, ray, &results), 0);
    // The count of 1 left by the earlier hit is cleared by a miss.
    EXPECT_EQ(results.count, 0);
    // x 9 is well past the floor's edge at 2.
    const MpVector3D far(9, 5, 0), farBelow(9, -5, 0);
    ClRayInit(&ray, &far, &farBelow);
    EXPECT_EQ(ClGridRayTest(grid, ray, &results), 0);
}

TEST_F(ClGridTest, ASphereOnTheFloorGetsContactsOnItsTriangles) {
    std::vector<uint8_t> bytes = GridRecord(Floor());
    ClGrid* grid = Grid(bytes);
    ASSERT_NE(grid, nullptr);
    ClContact contacts[8] = {};
    ClContactResults results{
        CL_RESULT_POINT | CL_RESULT_NORMAL | CL_RESULT_DEPTH, 8, 0, contacts, -1, -1, nullptr};
    // The centre is 0.5 above the floor, so the radius of 0.6 gives a depth of 0.1 and reaches
    // about 0.33 to each side. That crosses the cell's diagonal, 0.18 away, and its edge at z 0,
    // 0.25 away.
    const R0Sphere resting{MpVector3D(0.5f, 0.5f, 0.25f), 0.6f};
    EXPECT_EQ(ClGridCollideSphere(grid, resting, &results), 1);
    ASSERT_GE(results.count, 2); // the triangle below and neighbours within reach
    int below = 0;
    for (uint8_t i = 0; i < results.count; ++i) {
        const ClContact& c = contacts[i];
        EXPECT_NEAR(c.point.y, 0.0f, 1e-5f) << int(i); // on the triangle
        EXPECT_NEAR(c.planeNormal.y, 1.0f, 1e-5f);
        EXPECT_GT(c.depth, 0.0f);
        // No triangle is nearer than the one straight below, so its depth is the largest.
        EXPECT_LE(c.depth, 0.1f + 1e-5f);
        EXPECT_TRUE(c.surfaceId == 0x11u || c.surfaceId == 0x22u);
        // Towards the centre from the point.
        const MpVector3D to = resting.centre - c.point;
        EXPECT_GT(R0Vec3Dot(&to, &c.normal), 0.0f);
        // Picks the contact straight below the centre. Neighbouring triangles touch at a point on
        // their own edges, elsewhere on the floor.
        if (std::fabs(c.point.x - 0.5f) < 1e-5f && std::fabs(c.point.z - 0.25f) < 1e-5f) {
            ++below;
            EXPECT_NEAR(c.normal.y, 1.0f, 1e-5f);
            EXPECT_NEAR(c.depth, 0.1f, 1e-5f);
            EXPECT_EQ(c.surfaceId, 0x11u);
        }
    }
    EXPECT_EQ(below, 1);
    // A full output ends the collection.
    results.capacity = 1;
    // The return value says that there was contact; it is not the number of contacts.
    EXPECT_EQ(ClGridCollideSphere(grid, resting, &results), 1);
    EXPECT_EQ(results.count, 1);
    // 2 above the floor with a radius of 0.6, so over the grid but out of reach. The second sphere
    // is beside the grid.
    const R0Sphere above{MpVector3D(0.5f, 2, 0.25f), 0.6f};
    const R0Sphere away{MpVector3D(9, 0, 9), 0.6f};
    results.capacity = 8;
    EXPECT_EQ(ClGridCollideSphere(grid, above, &results), 0);
    EXPECT_EQ(ClGridCollideSphere(grid, away, &results), 0);
    EXPECT_EQ(results.count, 0);
}

} // namespace
