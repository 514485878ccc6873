// A model's vertices and texture coordinates through its buffer runs or
// its segments' vertices and faces.
#include "engine/graphics/r0_model.h"

#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/render/pr_buffer.h"
#include "tests/engine/render/pr_device_fixture.h"
#include "tests/engine/render/pr_object_builder.h"

#include <cstring>
#include <vector>

namespace {

// Full vertices: position, normal, packed colour and three coordinate
// pairs.
constexpr uint32_t kStride = 52;
// The fields sit at byte offsets 0, 12, 24 and 28 and add up to 12 + 12 + 4 + 24 = 52 bytes, so a
// locked buffer can be used directly as an array of this struct.
struct FullVertex {
    float position[3];
    float normal[3];
    uint32_t colour;
    float uv[3][2];
};
static_assert(sizeof(FullVertex) == kStride);

// One segment whose buffers hold two runs of two vertices each, drawn with
// material table indexes 3 and 8.
struct TwoRuns {
    // The record points at runs and the runs point at nodes, all inside this object. A copy would
    // still point into the original, so pass the fixture by reference.
    PR_BufferNode nodes[2]{};
    PR_MaterialRun runs[2]{};
    PR_BufferRecord record{};
    TwoRuns() {
        const int32_t materials[2] = {3, 8};
        for (int n = 0; n < 2; ++n) {
            nodes[n].stride = kStride;
            nodes[n].vertexCount = 2;
            nodes[n].stream0 = MakeVertexBuffer(0, kStride, 2, 0);
            auto* v = static_cast<FullVertex*>(PR_LockVertexBuffer(nodes[n].stream0));
            for (int k = 0; k < 2; ++k) {
                // Ids are 0 and 1 in the first run and 10 and 11 in the second, so a value read
                // back tells its run and vertex: id 11 sits at (11, 11.5, -11).
                const float id = float(10 * n + k);
                // The second value of each pair is its set number plus one, which shows later
                // which set a call picked.
                v[k] = {{id, id + 0.5f, -id}, {0, 1, 0}, 0x80FF4000u, {{id, 1}, {id, 2}, {id, 3}}};
            }
            PR_UnlockVertexBuffer(nodes[n].stream0);
            runs[n].material = materials[n];
            runs[n].nodes = &nodes[n];
        }
        record.runCount = 2;
        record.runs = runs;
    }
    // In the tests the object is declared before this fixture, so the fixture goes first. They
    // therefore set the object's buffers pointer to null before they end.
    ~TwoRuns() {
        for (PR_BufferNode& node : nodes)
            PR_FreeVertexBuffer(node.stream0);
    }
    // The vertex is copied while the buffer is locked, so the result stays valid after the unlock
    // and shows what the setters left in the buffer.
    FullVertex Read(int n, int k) const {
        FullVertex out;
        const auto* v = static_cast<const FullVertex*>(PR_LockVertexBuffer(nodes[n].stream0));
        out = v[k];
        PR_UnlockVertexBuffer(nodes[n].stream0);
        return out;
    }
};

using ModelVertexTest = RenderDeviceTest;

TEST_F(ModelVertexTest, BufferVerticesAreReadAndWrittenByMaterialRun) {
    TestObject o(1);
    TwoRuns runs;
    o.object.buffers = &runs.record;
    R0Model model{};
    model.object = &o.object;

    // With -1 for segment and material no run is left out: 2 + 2 = 4.
    EXPECT_EQ(R0ModelGetVertexCount(&model, -1, -1, -1), 4);
    EXPECT_EQ(R0ModelGetVertexCount(&model, 0, 8, 0), 2);
    EXPECT_EQ(R0ModelGetVertexCount(&model, 0, 5, 0), 0);
    EXPECT_EQ(R0ModelGetVertexCount(&model, 1, -1, 0), 0); // no such segment
    EXPECT_EQ(R0ModelGetTexCoordCount(&model, -1, 3, 0), 2);

    // Colours read as byte / 256 (0x80FF4000: alpha 128, red 255, green 64).
    std::vector<R0ModelVertexItem> items(4);
    // Material 8 selects the second run, and its vertices are packed from items[0] on. From the
    // lowest bit, the mask holds position x, y, z, normal x, y, z, then red, green, blue and
    // alpha.
    ASSERT_EQ(R0ModelGetVertices(&model, items.data(), 0x3FF, -1, 8, 0), 2);
    EXPECT_EQ(items[0].position[0], 10.0f);
    EXPECT_EQ(items[1].position[1], 11.5f);
    EXPECT_EQ(items[1].normal[1], 1.0f);
    EXPECT_EQ(items[0].red, 255.0f / 256.0f);
    EXPECT_EQ(items[0].green, 64.0f / 256.0f);
    EXPECT_EQ(items[0].blue, 0.0f);
    EXPECT_EQ(items[0].alpha, 0.5f);

    // The mask picks components: only z and blue.
    std::vector<R0ModelVertexItem> marked(2);
    // Position x and green are outside the mask and must keep the -7; blue is inside it and must
    // be overwritten with 0.
    marked[1].position[0] = marked[1].blue = -7;
    marked[1].green = -7;
    ASSERT_EQ(R0ModelGetVertices(&model, marked.data(), 0x4 | 0x100, 0, 8, 0), 2);
    EXPECT_EQ(marked[1].position[0], -7.0f);
    EXPECT_EQ(marked[1].position[2], -11.0f);
    EXPECT_EQ(marked[1].blue, 0.0f);
    EXPECT_EQ(marked[1].green, -7.0f);

    // Setting writes positions only; the masked variant what it selects,
    // colour channels x 255.
    items[0].position[0] = 99;
    items[0].normal[0] = 5;
    items[0].red = 0;
    items[0].alpha = 1;
    ASSERT_EQ(R0ModelSetVertices(&model, items.data(), -1, 8, 0), 2);
    FullVertex v = runs.Read(1, 0);
    EXPECT_EQ(v.position[0], 99.0f);
    EXPECT_EQ(v.normal[0], 0.0f);
    EXPECT_EQ(v.colour, 0x80FF4000u);
    EXPECT_EQ(runs.Read(0, 0).position[0], 0.0f); // the other run
    ASSERT_EQ(R0ModelSetVerticesMasked(&model, items.data(), 0x8 | 0x40 | 0x200, -1, 8, 0), 2);
    v = runs.Read(1, 0);
    EXPECT_EQ(v.normal[0], 5.0f);
    // Alpha 1 x 255 gives 0xFF and red becomes 0. Green 0x40 and blue 0 are not in the mask and
    // come through from the old 0x80FF4000.
    EXPECT_EQ(v.colour, 0xFF004000u);
    o.object.buffers = nullptr;
}

TEST_F(ModelVertexTest, BufferCoordinateSetsPickTheirPair) {
    TestObject o(1);
    TwoRuns runs;
    o.object.buffers = &runs.record;
    R0Model model{};
    model.object = &o.object;
    std::vector<float> uv(8, -1);
    // The result counts vertices, not floats. Set 2 holds {id, 3}, and the runs follow each other
    // in order, hence ids 0, 1, 10, 11.
    ASSERT_EQ(R0ModelGetTexCoords(&model, uv.data(), -1, -1, 0, 2), 4);
    EXPECT_EQ(uv, (std::vector<float>{0, 3, 1, 3, 10, 3, 11, 3}));
    EXPECT_EQ(R0ModelGetTexCoords(&model, uv.data(), -1, -1, 0, 3), 0);
    const float moved[4] = {7, 8, 9, 10};
    // The two vertices of the first run take (7, 8) and (9, 10), so vertex 1 ends with the second
    // pair in set 1.
    ASSERT_EQ(R0ModelSetTexCoords(&model, moved, 0, 3, 0, 1), 2);
    EXPECT_EQ(runs.Read(0, 1).uv[1][0], 9.0f);
    EXPECT_EQ(runs.Read(0, 1).uv[1][1], 10.0f);
    EXPECT_EQ(runs.Read(0, 1).uv[0][1], 1.0f); // set 0 untouched

    // Scrolling moves the buffer coordinates of the material's runs (set 0).
    R0Material entries[2] = {};
    entries[0].entryIndex = 3;
    entries[1].entryIndex = 8;
    R0MaterialList list{2, entries, 0};
    model.materials = &list;
    // The faces' copies move with them (hit tests read those), uncounted.
    o.SetVertices(0, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}});
    o.SetFaces(0, {{0, 1, 2}}, {8});
    // Material 8 matches the second run, whose two vertices make the count of 2; the face that
    // moves too adds nothing.
    EXPECT_EQ(R0ModelScrollTexCoords(&model, -600, 0, -1, 8), 2);
    EXPECT_EQ(runs.Read(1, 1).uv[0][0], 11.0f - 600.0f);
    EXPECT_EQ(runs.Read(0, 1).uv[0][0], 1.0f);
    // Corner 1 is the vertex at x = 100, so its u was 100 / 100 = 1 before the scroll.
    EXPECT_EQ(o.Segment(0).faces[0].u[1], 1.0f - 600.0f);
    // The offset kept in the material is not the plain sum: a scroll of -600 leaves 512 here,
    // while the coordinates above moved by the full -600.
    EXPECT_EQ(entries[1].offsetU, 512.0f);
    o.object.buffers = nullptr;
}

// No buffers are set here, so the same calls work on the segments' own data. A vertex belongs to a
// material when a face of that material uses it.
TEST(ModelSegmentVertexTest, SegmentVerticesCarryFixedPointNormalsAndNoColour) {
    TestObject o(2);
    o.SetVertices(0, {{0, 0, 0}, {100, 0, 0}, {0, 200, 0}, {100, 200, 0}});
    o.SetFaces(0, {{0, 1, 2}, {1, 3, 2}}, {5, 6});
    o.SetVertices(1, {{1, 1, 1}});
    R0Model model{};
    model.object = &o.object;

    EXPECT_EQ(R0ModelGetVertexCount(&model, -1, -1, 0), 5);
    EXPECT_EQ(R0ModelGetVertexCount(&model, 0, 6, 0), 3); // vertices 1, 2, 3
    // Here a coordinate count is a count of faces, and each face stands for six floats.
    EXPECT_EQ(R0ModelGetTexCoordCount(&model, -1, 5, 0), 1);
    std::vector<R0ModelVertexItem> items(3);
    items[0].red = -3;
    ASSERT_EQ(R0ModelGetVertices(&model, items.data(), 0x3FF, 0, 6, 0), 3);
    EXPECT_EQ(items[0].position[0], 100.0f);
    EXPECT_EQ(items[2].position[1], 200.0f);
    EXPECT_EQ(items[0].normal[2], 1.0f);
    EXPECT_EQ(items[0].red, -3.0f); // no colour from segment data

    items[1].position[0] = 42;
    items[1].normal[0] = 0.5f;
    items[1].normal[2] = -1;
    ASSERT_EQ(R0ModelSetVerticesMasked(&model, items.data(), 0x3F, 0, 6, 0), 3);
    // items[1] reaches vertex 2 although the face lists its corners as 1, 3, 2: a material's
    // vertices are handed out in index order, not corner order.
    const PR_Vertex& second = o.Segment(0).vertices[2];
    EXPECT_EQ(second.position[0], 42.0f);
    // Normals are stored as integers with 1024 for 1.0, so 0.5 becomes 512 and -1 becomes -1024.
    EXPECT_EQ(second.normal[0], 512);
    EXPECT_EQ(second.normal[2], -1024);
    EXPECT_EQ(o.Segment(0).vertices[0].position[0], 0.0f); // not of the material

    // Coordinates come as the three pairs of each face.
    std::vector<float> uv(12, -1);
    ASSERT_EQ(R0ModelGetTexCoords(&model, uv.data(), 0, 5, 0, 0), 1);
    EXPECT_EQ(uv[2], 1.0f); // corner 1: u = 100 / 100
    EXPECT_EQ(uv[5], 2.0f); // corner 2: v = 200 / 100
    // One face fills uv[0] to uv[5]; the rest of the array must keep its -1.
    EXPECT_EQ(uv[6], -1.0f);
    const float pairs[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(R0ModelSetTexCoords(&model, pairs, 0, 6, 0, 2), 1);
    const PR_Face& face = o.Segment(0).faces[1];
    // A face stores its coordinates at 3 x set + corner: set 2 uses indexes 6 to 8, so corner 0
    // gets u = 1 and corner 2 gets v = 6.
    EXPECT_EQ(face.u[6], 1.0f);
    EXPECT_EQ(face.v[8], 6.0f);
    EXPECT_EQ(R0ModelGetTexCoords(&model, uv.data(), 0, 5, 0, 7), 0);
    EXPECT_EQ(R0ModelGetVertices(nullptr, items.data(), 0x7, -1, -1, 0), 0);
}

} // namespace
