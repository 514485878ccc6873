// Triangles, skinned vertices and the vertex walk over an object's buffers.
#include "engine/graphics/r0_model_geometry.h"

#include "engine/graphics/r0_material.h"
#include "engine/render/pr_buffer.h"
#include "tests/engine/render/pr_device_fixture.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/support/material_entries.h"

#include <cstring>
#include <vector>

namespace {

// Checks how triangles are gathered from an object's buffer nodes, how a per-vertex callback is
// handed pointers into a vertex buffer, and how changed segment vertices are written into
// converted buffers. Some tests let PR_ConvertObjectToTnL build the buffers; others hang
// hand-filled nodes on the object, so that stride, flags and counts can be chosen freely.
// Hand-made records are only lent to the object, so those tests clear its buffers pointer before
// they end. The fixture brings the device up before the material table and takes them down in
// reverse.
class ModelGeometryTest : public RenderDeviceTest {
  protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_EQ(R0MaterialTableInit(4), 0);
        AddTestMaterial("Zero", 0);
    }
    void TearDown() override {
        R0MaterialTableShutdown(0);
        RenderDeviceTest::TearDown();
    }
};

// One hand-made buffer node, not owned by any converted object.
struct HandNode {
    PR_BufferNode node{};
    PR_MaterialRun run{};
    PR_BufferRecord record{};
    // The run points at this struct's own node and the record at its own run, so a HandNode has to
    // stay where it was built; a copy would share both buffers and free them twice.
    HandNode(uint32_t stride, int32_t vertices, const std::vector<uint16_t>& indices) {
        node.stride = stride;
        node.vertexCount = vertices;
        node.stream0 = MakeVertexBuffer(0, stride, uint32_t(vertices), 0);
        node.indexCount = int32_t(indices.size());
        node.indices = MakeIndexBuffer(uint32_t(indices.size()), 0);
        auto* raw = static_cast<uint16_t*>(PR_LockIndexBuffer(node.indices, 0));
        std::memcpy(raw, indices.data(), indices.size() * 2);
        PR_UnlockIndexBuffer(node.indices);
        run.nodes = &node;
        record.runCount = 1;
        record.runs = &run;
    }
    ~HandNode() {
        PR_FreeVertexBuffer(node.stream0);
        PR_FreeIndexBuffer(node.indices);
    }
};

TEST_F(ModelGeometryTest, TriangleListsGiveOneTrianglePerThreeIndicesPlusTheBase) {
    TestObject o(1);
    o.SetVertices(0, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}});
    o.SetFaces(0, {{0, 1, 2}, {2, 1, 3}}, {0, 0});
    PR_ConvertObjectToTnL(&o.object);
    int32_t base = 5;
    // Without an output array the call only counts, which lets a caller size the array first; the
    // base may be null too.
    EXPECT_EQ(R0ModelCollectTriangles(&o.object, nullptr, nullptr), 2);
    std::vector<R0ModelTriangle> out(2);
    ASSERT_EQ(R0ModelCollectTriangles(&o.object, out.data(), &base), 2);
    EXPECT_EQ(base, 9); // grown by the first segment's vertex count
    for (const R0ModelTriangle& t : out) {
        EXPECT_EQ(t.segment, 0);
        // Base 5 turns the segment's vertices 0 to 3 into 5 to 8. Only the range is checked, so
        // the conversion may order vertices as it likes.
        for (int32_t v : t.vertex) {
            EXPECT_GE(v, 5);
            EXPECT_LT(v, 9);
        }
    }
    PR_FreeBufferRecords(&o.object);
    EXPECT_EQ(R0ModelCollectTriangles(&o.object, nullptr, &base), 0);
    EXPECT_EQ(R0ModelCollectTriangles(nullptr, nullptr, &base), 0);
}

TEST_F(ModelGeometryTest, StripsAlternateTheirWindingAndSkipDegenerateTriangles) {
    TestObject o(1);
    o.SetVertices(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}});
    // Seven indices give five windows: (0,1,2), (1,2,2), (2,2,3), (2,3,4), (3,4,5). The two that
    // repeat vertex 2 are dropped but still count for the winding, so window 3 is odd and comes
    // out as 3, 2, 4.
    HandNode hand(36, 6, {0, 1, 2, 2, 3, 4, 5});
    hand.node.flags = PR_NODE_STRIP;
    hand.node.indexCount = 100; // more than the buffer holds: read only what it has
    o.object.buffers = &hand.record;
    std::vector<R0ModelTriangle> out(8);
    ASSERT_EQ(R0ModelCollectTriangles(&o.object, out.data(), nullptr), 3);
    const int32_t expected[3][3] = {{0, 1, 2}, {3, 2, 4}, {3, 4, 5}};
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out[size_t(t)].vertex[k], expected[t][k]) << t;
    o.object.buffers = nullptr;
}

struct Seen {
    std::vector<std::vector<ptrdiff_t>> offsets; // per vertex: field offsets, -1 for null
    const uint8_t* start = nullptr;
    uint32_t stride = 0;
};

void Record(const R0ModelVertexView& v, R0ModelVertexItem* item, void* user) {
    auto* seen = static_cast<Seen*>(user);
    // The vertex number is the count of earlier calls, so the offsets are right only if vertices
    // arrive in buffer order with none skipped.
    size_t index = seen->offsets.size();
    const uint8_t* vertex = seen->start + index * seen->stride;
    auto at = [&](const void* p) {
        return p == nullptr ? ptrdiff_t(-1) : static_cast<const uint8_t*>(p) - vertex;
    };
    seen->offsets.push_back({at(v.position), at(v.normal), at(v.colour), at(v.texture[0]),
                             at(v.texture[1]), at(v.texture[2])});
    if (item != nullptr)
        item->red = float(index);
}

TEST_F(ModelGeometryTest, TheVertexWalkPassesEachFieldOfEachVertex) {
    TestObject o(2);
    HandNode wide(52, 3, {0, 1, 2});
    o.object.buffers = nullptr;
    std::vector<PR_BufferRecord> records(2);
    // The copied record still leads to wide's own run and node, so later edits of wide.node show
    // through it. Record 0 stays empty, and the walk has to step over it.
    records[1] = wide.record;
    o.object.buffers = records.data();
    EXPECT_EQ(R0ModelForEachVertex(&o.object, -1, nullptr, R0_MODEL_COUNT, nullptr, nullptr), 3);
    EXPECT_EQ(R0ModelForEachVertex(&o.object, 0, nullptr, R0_MODEL_COUNT_BUFFER, nullptr, nullptr),
              0);
    EXPECT_EQ(R0ModelForEachVertex(&o.object, 2, nullptr, R0_MODEL_COUNT, nullptr, nullptr), 0);
    EXPECT_EQ(R0ModelForEachVertex(&o.object, -1, nullptr, R0_MODEL_VISIT, nullptr, nullptr), 0);

    Seen seen;
    seen.stride = 52;
    // Locked just to learn the address, which Record compares pointers with; the walk's own lock
    // has to return the same one.
    seen.start = static_cast<const uint8_t*>(PR_LockVertexBuffer(wide.node.stream0));
    PR_UnlockVertexBuffer(wide.node.stream0);
    std::vector<R0ModelVertexItem> items(3);
    ASSERT_EQ(R0ModelForEachVertex(&o.object, 1, Record, R0_MODEL_VISIT, items.data(), &seen), 3);
    ASSERT_EQ(seen.offsets.size(), 3u);
    // The three coordinate pairs take 8 bytes each from 28 on, ending at 52, the whole stride.
    for (const auto& v : seen.offsets)
        EXPECT_EQ(v, (std::vector<ptrdiff_t>{0, 12, 24, 28, 36, 44}));
    EXPECT_EQ(items[2].red, 2.0f);

    // A narrower vertex hands out only the fields it holds.
    wide.node.stride = 36;
    wide.node.vertexCount = 2;
    seen = Seen{};
    seen.stride = 36;
    seen.start = static_cast<const uint8_t*>(PR_LockVertexBuffer(wide.node.stream0));
    PR_UnlockVertexBuffer(wide.node.stream0);
    ASSERT_EQ(R0ModelForEachVertex(&o.object, -1, Record, R0_MODEL_VISIT, nullptr, &seen), 2);
    // The first pair ends at 28 + 8 = 36, the end of the vertex, so the other two pointers are
    // null.
    EXPECT_EQ(seen.offsets[1], (std::vector<ptrdiff_t>{0, 12, 24, 28, -1, -1}));
    o.object.buffers = nullptr;
}

TEST_F(ModelGeometryTest, SkinnedVerticesReachTheBuffersWithTheirNormals) {
    TestObject o(1);
    o.SetVertices(0, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    o.SetFaces(0, {{0, 1, 2}}, {0});
    PR_ConvertObjectToTnL(&o.object);
    PR_Vertex& moved = o.Segment(0).vertices[1];
    moved.position[0] = 42;
    // Normals are stored as integers with 1024 for one: 512 arrives as 0.5 and -1024 as -1.
    moved.normal[0] = 512;
    moved.normal[2] = -1024;
    EXPECT_EQ(R0ModelUploadSkinnedVertices(&o.object), 3);
    const PR_BufferNode* node = o.object.buffers[0].runs[0].nodes;
    const auto* bytes = static_cast<const uint8_t*>(PR_LockVertexBuffer(node->stream0));
    bool found = false;
    for (int32_t v = 0; v < node->vertexCount; ++v) {
        // Buffer vertices need not follow the segment's order, so the moved one is found through
        // its source index.
        if (node->sourceIndices[v] != 1)
            continue;
        float f[6];
        std::memcpy(f, bytes + size_t(v) * node->stride, sizeof f);
        EXPECT_EQ(f[0], 42.0f);
        EXPECT_EQ(f[3], 0.5f);
        EXPECT_EQ(f[5], -1.0f);
        found = true;
    }
    PR_UnlockVertexBuffer(node->stream0);
    // Fails if no buffer vertex came from vertex 1, when the checks in the loop would never have
    // run.
    EXPECT_TRUE(found);
    PR_FreeBufferRecords(&o.object);
    EXPECT_EQ(R0ModelUploadSkinnedVertices(&o.object), 0);
}

} // namespace
