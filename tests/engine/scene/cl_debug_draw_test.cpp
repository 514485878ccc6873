// Debug drawing of frustums, boxes, spheres and splines through the debug
// lines.
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_debug_draw.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"
#include "engine/scene/mp_shape.h"
#include "engine/scene/ob_world_sectors.h"
#include "engine/scene/r0_spline.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/grid_record_writer.h"
#include "tests/support/sector_record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The tests read what was drawn from the global R0LineList, two vertices a line. Drawing appends
// to it, so a test sets its count to 0 before the next shape it wants to measure.
class ClDebugDrawTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        // A vertex is 16 bytes, a 12-byte position and then a 4-byte colour. Vertices and
        // VertexColour rely on that layout.
        R0VertexListInit(&R0LineList, 16, HOST_FVF_XYZ | HOST_FVF_DIFFUSE, R0_VERTEX_LIST_DOUBLES,
                         512);
        // Created but not made current, so a test can first check what drawing does without a
        // camera.
        camera = R0CameraCreate();
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override {
        // Unset before the camera is destroyed, so that no current camera points at freed memory.
        R0CameraSetCurrent(nullptr);
        R0CameraDestroy(camera);
        R0VertexListFree(&R0LineList);
        TextureDeviceTest::TearDown();
    }
    // The line list's vertex positions.
    static std::vector<MpVector3D> Vertices() {
        std::vector<MpVector3D> out;
        for (int32_t i = 0; i < R0LineList.count; ++i) {
            MpVector3D v;
            // Vertex i starts at byte 16 * i, so vertex 3 is read from byte 48; the colour after
            // the position is left out.
            std::memcpy(&v, R0LineList.vertices + i * 16, sizeof v);
            out.push_back(v);
        }
        return out;
    }
    R0Camera* camera = nullptr;
};

// For points that went through trigonometry or a matrix, where exact comparison would fail on
// rounding.
bool Near(const MpVector3D& a, const MpVector3D& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f &&
           std::fabs(a.z - b.z) < 1e-4f;
}

TEST_F(ClDebugDrawTest, AFrustumIsDrawnAsItsRectanglesAndTheLinesFromTheEye) {
    ClFrustum frustum;
    const MpVector3D eye(0, 0, 0), forward(0, 0, 1), up(0, 1, 0);
    // tan of the half angles: 1 across, 0.5 up.
    ClFrustumSetup(&frustum, &eye, &forward, &up, 1.5707964f, 2 * std::atan(0.5f), 1.0f, 10.0f);
    EXPECT_EQ(ClFrustumDebugDraw(&frustum, R0_DEBUG_OUTLINE), -1); // no camera
    EXPECT_EQ(R0LineList.count, 0);

    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    EXPECT_EQ(ClFrustumDebugDraw(&frustum, R0_DEBUG_OUTLINE), 0);
    const std::vector<MpVector3D> v = Vertices();
    ASSERT_EQ(v.size(), 24u); // 4 + 4 rectangle edges, 4 lines from the eye
    // The nine points a line may start from: the eye and the eight corners.
    std::vector<MpVector3D> expected = {eye};
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) {
            // A corner lies at its distance times the tangents: (1, 0.5, 1) on the near plane and
            // (10, 5, 10) on the far one.
            expected.push_back(MpVector3D(sx, 0.5f * sy, 1));
            expected.push_back(MpVector3D(10 * sx, 5 * sy, 10));
        }
    int fromEye = 0;
    // Steps a line at a time. The start must be a known point; the end is judged by its depth
    // alone.
    for (size_t i = 0; i < v.size(); i += 2) {
        bool known = false;
        for (const MpVector3D& p : expected)
            known = known || Near(v[i], p);
        EXPECT_TRUE(known) << v[i].x << " " << v[i].y << " " << v[i].z;
        // The lines from the eye must start there. One drawn the other way round would fail below,
        // as its ends lie at z 1 and 0.
        if (Near(v[i], eye)) {
            ++fromEye;
            EXPECT_NEAR(v[i + 1].z, 1.0f, 1e-4f); // to a near corner
        } else {
            EXPECT_NEAR(v[i + 1].z, v[i].z, 1e-4f); // along a rectangle
        }
    }
    EXPECT_EQ(fromEye, 4);

    // The filled sides are drawn at once, not as lines.
    R0LineList.count = 0;
    // The result has to be 0 here as well, because an empty line list alone would look the same as
    // a refused draw.
    EXPECT_EQ(ClFrustumDebugDraw(&frustum, R0_DEBUG_FILLED), 0);
    EXPECT_EQ(R0LineList.count, 0);
}

TEST_F(ClDebugDrawTest, BoxesAndSpheresDrawThroughTheDebugShapes) {
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    const ClAxisBox box{MpVector3D(0, 0, 0), MpVector3D(1, 2, 3)};
    EXPECT_EQ(ClAxisBoxDebugDraw(&box, R0_DEBUG_OUTLINE), 0);
    // 12 edges of two vertices.
    EXPECT_EQ(R0LineList.count, 24);

    R0LineList.count = 0;
    R0Matrix m;
    const MpVector3D at(10, 0, 0);
    R0MatrixTranslation(&m, &at);
    // The box keeps a pointer to the matrix, so m has to outlive it.
    const ClOrientedBox moved{MpVector3D(0, 0, 0), MpVector3D(1, 1, 1), &m};
    EXPECT_EQ(ClBoxDebugDraw(&moved, R0_DEBUG_OUTLINE), 0);
    ASSERT_EQ(R0LineList.count, 24);
    // The corners' x of 0 and 1 moved by 10. An unmoved box would give 0 and 1.
    for (const MpVector3D& p : Vertices())
        EXPECT_TRUE(p.x == 10.0f || p.x == 11.0f) << p.x;

    R0LineList.count = 0;
    const R0Sphere sphere{MpVector3D(0, 5, 0), 2.0f};
    EXPECT_EQ(ClSphereDebugDraw(&sphere, R0_DEBUG_OUTLINE), 0);
    // 264 lines, 528 vertices.
    EXPECT_EQ(R0LineList.count, 2 * (8 * 15 + 7 * 16 + 2 * 16));
    for (const MpVector3D& p : Vertices()) {
        // Each vertex must lie on the surface, at radius 2 from the centre.
        const MpVector3D d = p - sphere.centre;
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 2.0f, 1e-4f);
    }
}

// Collision shapes draw in mode 2 only: mode 1 asks for the debug shape with
// no outline or fill flag, which draws nothing.
TEST_F(ClDebugDrawTest, CollisionShapesDrawTheirOutlineInMode2) {
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    MpBox box;
    box.Set(MpVector3D(0, 0, 0), MpVector3D(1, 2, 3));
    // The result is 0 whether or not something is drawn, so the line count checked below is what
    // tells the modes apart.
    for (int32_t mode : {0, 1, 3})
        EXPECT_EQ(box.DebugDraw(mode), 0);
    EXPECT_EQ(R0LineList.count, 0);
    EXPECT_EQ(box.DebugDraw(2), 0);
    const std::vector<MpVector3D> v = Vertices();
    ASSERT_EQ(v.size(), 24u);
    MpVector3D corners[8];
    // The corners come from the shape itself, which ties the drawn edges to its own corner
    // numbering.
    box.GetCorners(corners);
    // One ring of corners 0 to 3, one of 4 to 7, then the four edges joining corner i to i + 4.
    // The lines are compared in this order and direction, so a change in the drawing order fails
    // too.
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(Near(v[2 * i], corners[edges[i][0]])) << i;
        EXPECT_TRUE(Near(v[2 * i + 1], corners[edges[i][1]])) << i;
    }

    R0LineList.count = 0;
    MpSphere sphere;
    sphere.Set(MpVector3D(0, 5, 0), 2.0f);
    EXPECT_EQ(sphere.DebugDraw(1), 0);
    EXPECT_EQ(sphere.DebugDraw(3), 0);
    EXPECT_EQ(R0LineList.count, 0);
    EXPECT_EQ(sphere.DebugDraw(2), 0);
    EXPECT_EQ(R0LineList.count, 2 * (8 * 15 + 7 * 16 + 2 * 16));

    R0LineList.count = 0;
    // A plane draws nothing even in the mode that outlines the others.
    MpPlane plane;
    EXPECT_EQ(plane.DebugDraw(2), 0);
    EXPECT_EQ(R0LineList.count, 0);
    R0CameraSetCurrent(nullptr);
    EXPECT_EQ(box.DebugDraw(2), 0); // no camera: nothing drawn, still 0
    EXPECT_EQ(R0LineList.count, 0);
}

// The diffuse colour word of line vertex i.
uint32_t VertexColour(int32_t i) {
    uint32_t colour;
    // The colour is the last 4 bytes of the vertex: for vertex 2, bytes 44 to 47. Read as a word
    // it has alpha in the top byte, then red, green and blue, so opaque red is 0xFFFF0000.
    std::memcpy(&colour, R0LineList.vertices + i * 16 + 12, 4);
    return colour;
}

// Prepares the record on level heap 1 with the kind's preparation.
int32_t PrepareOnLevelHeap(std::vector<uint8_t>& bytes, uint8_t kind, RsRecordPreparer preparer) {
    // The record is the vector's own memory, so the caller must keep the bytes alive and unresized
    // while it uses what was prepared from them.
    RsRecord* record = reinterpret_cast<RsRecord*>(bytes.data());
    // The preparer is registered for this one call and removed again below, on failure too, so no
    // later test finds it in place.
    RsRecordSetPreparer(kind, preparer);
    const uint32_t saved = R0MemGetCurrentHeap();
    // What the preparation allocates goes to heap 1, and the caller drops it with
    // R0MemHeapReset(1) once it has finished with the object.
    R0MemSetCurrentHeap(1);
    const int32_t prepared = RsRecordPrepare(record);
    R0MemSetCurrentHeap(saved);
    RsRecordSetPreparer(kind, nullptr);
    return prepared;
}

TEST_F(ClDebugDrawTest, AGridDrawsItsEdgesAndDiagonalsInTheirColours) {
    GridRecordLayout layout;
    layout.width = 2;
    layout.depth = 1;
    // One diagonal bit a cell, and below two values a cell: cell 0 has 0xFF000000 and 0x00FF0000,
    // cell 1 has 0x0000FF00 and 0.
    layout.flags = {0, 1};
    layout.values = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0};
    std::vector<uint8_t> bytes = GridRecord(layout);
    ASSERT_EQ(PrepareOnLevelHeap(bytes, RS_RECORD_HEIGHTFIELD, ClGridPrepare), 0);
    const ClGrid* grid = ClGridFromResource(reinterpret_cast<RsRecord*>(bytes.data()));
    ASSERT_NE(grid, nullptr);

    ClGridDebugDraw(grid, nullptr, R0_DEBUG_OUTLINE);
    EXPECT_EQ(R0LineList.count, 0); // no camera
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    R0LineList.count = 0;
    // 0.5 becomes 127 of 255 when truncated, which is the 0x7F in the edge colour expected below.
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    R0DebugSetColor(grey);
    R0Matrix shift;
    const MpVector3D by(0, 0, 10);
    R0MatrixTranslation(&shift, &by);
    ClGridDebugDraw(grid, &shift, R0_DEBUG_OUTLINE);
    // Two edges and a diagonal a cell, the far x edge and both far z edges.
    ASSERT_EQ(R0LineList.count, 2 * 9);
    // Nine lines: two cells of three make 6, the far x edge adds 1 and the far z edges 2.
    const std::vector<MpVector3D> v = Vertices();
    int diagonals = 0;
    for (int32_t line = 0; line < 9; ++line) {
        const MpVector3D& a = v[2 * line];
        const MpVector3D& b = v[2 * line + 1];
        EXPECT_TRUE(a.z == 10.0f || a.z == 11.0f) << a.z; // moved by the matrix
        // An edge changes either x or z; a line that changes both is a diagonal.
        if (a.x != b.x && a.z != b.z) {
            ++diagonals;
            // Cell 0 runs from B to C, cell 1 (bit set) from A to D.
            const bool first = a.x < 1.0f || b.x < 1.0f;
            // The cell's first value gives the colour, drawn opaque: 0xFF000000 has red in its top
            // byte and becomes 0xFFFF0000, 0x0000FF00 has blue and becomes 0xFF0000FF. The second
            // values would give green and black.
            EXPECT_EQ(VertexColour(2 * line), first ? 0xFFFF0000u : 0xFF0000FFu) << line;
            if (!first) {
                EXPECT_TRUE(Near(a, MpVector3D(1, 0, 10)) && Near(b, MpVector3D(2, 0, 11)));
            }
        } else {
            EXPECT_EQ(VertexColour(2 * line), 0xFF7F7F7Fu) << line;
        }
    }
    EXPECT_EQ(diagonals, 2);
    float after[4];
    // The diagonals change the global debug colour, so the caller's grey has to be put back.
    R0DebugGetColor(after);
    EXPECT_EQ(after[0], 0.5f); // restored

    R0LineList.count = 0;
    ClGridDebugDraw(grid, nullptr, R0_DEBUG_FILLED); // drawn at once
    EXPECT_EQ(R0LineList.count, 0);
    // Drops the grid, which must not be used from here on.
    R0MemHeapReset(1);
}

TEST_F(ClDebugDrawTest, ASectorTreeDrawsItsBoxesAndTriangles) {
    SectorRecord built = SectorTreeRecord(SectorStripLayout(2));
    ASSERT_EQ(PrepareOnLevelHeap(built.bytes, RS_RECORD_SECTORS, ObWorldSectorsPrepare), 0);
    const ObWorldSectors* tree =
        ObWorldSectorsFromResource(reinterpret_cast<RsRecord*>(built.bytes.data()));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    R0DebugSetColor(grey);
    // Both colours differ from the grey set above, so lines drawn in the caller's colour would be
    // noticed.
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    R0Matrix shift;
    const MpVector3D by(0, 0, 10);
    R0MatrixTranslation(&shift, &by);

    // Three boxes of 12 edges in red, four triangles of 3 edges in green,
    // all moved by the matrix.
    R0LineList.count = 0;
    ObWorldSectorsDebugDraw(tree, 0, red, green, &shift, 1, R0_DEBUG_OUTLINE);
    // 36 box lines and 12 triangle lines make 96 vertices.
    ASSERT_EQ(R0LineList.count, 2 * (3 * 12 + 4 * 3));
    int redLines = 0;
    for (int32_t line = 0; line < R0LineList.count / 2; ++line) {
        const uint32_t colour = VertexColour(2 * line);
        EXPECT_TRUE(colour == 0xFFFF0000u || colour == 0xFF00FF00u) << line;
        redLines += colour == 0xFFFF0000u ? 1 : 0;
    }
    // Three boxes of 12, which leaves the other 12 lines green.
    EXPECT_EQ(redLines, 36);
    for (const MpVector3D& v : Vertices())
        EXPECT_TRUE(v.z >= 10.0f && v.z <= 11.0f) << v.z;

    // A leaf alone; box flag 2 fills each box (drawn at once) and outlines
    // it in white; no triangle colour, no triangles.
    R0LineList.count = 0;
    // Drawing starts at node 2, so its parent and sibling are left out; the null matrix leaves it
    // where it is.
    ObWorldSectorsDebugDraw(tree, 2, red, nullptr, nullptr, 2, R0_DEBUG_OUTLINE);
    ASSERT_EQ(R0LineList.count, 2 * 12);
    // White although red was passed, since red goes to the filled sides.
    EXPECT_EQ(VertexColour(0), 0xFFFFFFFFu);
    // Leaf 2 covers the part of the strip from x 1 on, so a vertex below that would belong to
    // another box.
    EXPECT_GE(Vertices()[0].x, 1.0f);
    float after[4];
    R0DebugGetColor(after);
    EXPECT_EQ(after[0], 0.5f); // restored
    R0MemHeapReset(1);
}

void ExpectSplineVertex(const MpVector3D& a, const MpVector3D& b) {
    EXPECT_TRUE(Near(a, b)) << a.x << " " << a.y << " " << a.z;
}

TEST_F(ClDebugDrawTest, ASplineIsDrawnAlongItsPathThenItsKeysAxes) {
    // Two keys at x 0 and x 10, with parameters 0 and 1.
    const float positions[] = {0, 0, 0, 10, 0, 0};
    const float parameters[] = {0, 1};
    R0Spline* spline = R0SplineCreate(2, positions, nullptr, parameters, 0, 10);
    ASSERT_NE(spline, nullptr);
    R0Matrix up;
    // The lift is along y and the scale along x, so each shows in its own coordinate.
    const MpVector3D lift(0, 5, 0);
    R0MatrixTranslation(&up, &lift);
    const MpVector3D scale(2, 1, 1);
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    // The 4 is the number of lines the path is cut into.
    ASSERT_EQ(R0SplineDebugDraw(spline, 4, nullptr, &up, &scale), 0);
    const std::vector<MpVector3D> v = Vertices();
    // 4 lines along the path, 3 axes for each of the 2 keys.
    ASSERT_EQ(v.size(), 2u * (4 + 6));
    ExpectSplineVertex(v[0], MpVector3D(0, 5, 0));
    // Each line starts where the one before it ended, so the path has no gaps.
    for (int i = 1; i < 4; ++i)
        ExpectSplineVertex(v[2 * i], v[2 * i - 1]); // joined
    // The path does take the scale: the last key's x of 10 is doubled to 20, and the matrix lifts
    // y to 5.
    ExpectSplineVertex(v[7], MpVector3D(20, 5, 0));
    // The key axes are carried by the matrix, not scaled: key 1's z axis is 2 long.
    ExpectSplineVertex(v[8 + 6], MpVector3D(10, 5, 0));
    // The path takes vertices 0 to 7 and key 0's three axes 8 to 13, so key 1 starts at 14 and its
    // third axis ends at 19.
    ExpectSplineVertex(v[8 + 11], MpVector3D(10, 5, 2));
    R0SplineDestroy(spline);
}

} // namespace
