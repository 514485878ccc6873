/*
 * Checks skinning: mesh vertices are placed from bone matrices and weights, then normals are
 * rebuilt and vertex buffers refilled. The fixture holds a one-triangle mesh and a two-bone
 * skeleton, tied together by a skin record that points into the fixture's own vectors. A test
 * gives vertices their influences, calls CHR_DeformMesh and reads the mesh back. Wrong input is
 * covered too, with zero-area faces and a vertex count that must stop the program.
 */
#include "engine/host/host_process_fake.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_entity.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/engine/render/pr_test_fixture.h"
#include "tests/support/host_exit_catcher.h"

#include <cstring>
#include <vector>

namespace {

class CHRMeshTest : public RenderLayerTest {
  protected:
    // A mesh of one triangle and a skeleton of two bones; bone 1 is moved by
    // (10, 20, 30) and scaled by 2.
    CHRMeshTest() : mesh(1), skeleton(2) {
        mesh.SetVertices(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh.SetFaces(0, {{0, 1, 2}}, {0});
        for (int b = 0; b < 2; ++b)
            PR_IdentityMatrix(&skeleton.Segment(b).world);
        PR_Matrix& w = skeleton.Segment(1).world;
        w.m[0][0] = w.m[1][1] = w.m[2][2] = 2.0f;
        w.m[3][0] = 10.0f;
        w.m[3][1] = 20.0f;
        w.m[3][2] = 30.0f;
        entity.object = &skeleton.object;
        entries.resize(3);
        vertexCount = 3;
        // The skin keeps this raw pointer, so entries must not be resized afterwards; a
        // reallocation would leave weightsOfSegment pointing at freed memory.
        weightsOfSegment = entries.data();
        skin.segmentCount = 1;
        skin.weights = &weightsOfSegment;
        skin.vertexCounts = &vertexCount;
    }
    // Lists are kept in store because an entry holds just a count and a pointer. When store grows,
    // the inner vectors are moved and their buffers stay where they are, so earlier pointers
    // remain valid.
    void Influences(int32_t vertex, std::vector<PR_Influence> list) {
        store.push_back(std::move(list));
        entries[size_t(vertex)] = {int32_t(store.back().size()), store.back().data()};
    }
    TestObject mesh, skeleton;
    PR_Entity entity{};
    std::vector<PR_WeightEntry> entries;
    std::vector<std::vector<PR_Influence>> store;
    PR_WeightEntry* weightsOfSegment;
    int32_t vertexCount;
    PR_Skin skin{};
};

} // namespace

TEST_F(CHRMeshTest, VerticesFollowTheirBones) {
    Influences(0, {{1, {1, 2, 3}, 1.0f}});                         // follows bone 1
    Influences(1, {{0, {4, 0, 0}, 0.25f}, {1, {0, 0, 0}, 0.25f}}); // weights sum to 0.5
    Influences(2, {});
    // Bone 1 takes (1, 2, 3) to twice that plus (10, 20, 30), which is (12, 24, 36). Vertex 1 adds
    // 0.25 * (4, 0, 0) and 0.25 * (10, 20, 30); the sum is not divided by the total weight of 0.5.
    // The last argument, 1, keeps the old normals, and 0 rebuilds them.
    CHR_DeformMesh(&mesh.object, &entity, &skin, 1);
    const PR_Vertex* v = mesh.Segment(0).vertices;
    EXPECT_FLOAT_EQ(v[0].position[0], 12.0f);
    EXPECT_FLOAT_EQ(v[0].position[1], 24.0f);
    EXPECT_FLOAT_EQ(v[0].position[2], 36.0f);
    EXPECT_FLOAT_EQ(v[1].position[0], 0.25f * 4 + 0.25f * 10);
    EXPECT_FLOAT_EQ(v[1].position[1], 0.25f * 20);
    EXPECT_FLOAT_EQ(v[2].position[0], 0.0f);
    EXPECT_EQ(v[0].normal[2], 1024); // kept

    // Weights summing to 0.5 on an unmoved bone halve the position.
    Influences(2, {{0, {4, 6, 8}, 0.25f}, {0, {4, 6, 8}, 0.25f}});
    CHR_DeformMesh(&mesh.object, &entity, &skin, 1);
    EXPECT_FLOAT_EQ(v[2].position[0], 2.0f);
    EXPECT_FLOAT_EQ(v[2].position[1], 3.0f);
    EXPECT_FLOAT_EQ(v[2].position[2], 4.0f);
}

TEST_F(CHRMeshTest, NormalsAreRecomputedUnlessKept) {
    Influences(0, {{0, {0, 0, 0}, 1.0f}});
    Influences(1, {{0, {1, 0, 0}, 1.0f}});
    Influences(2, {{0, {0, 0, 1}, 1.0f}});
    CHR_DeformMesh(&mesh.object, &entity, &skin, 0);
    const PR_Segment& s = mesh.Segment(0);
    // (1,0,0) x ((0,0,1) - (1,0,0)) = (0, -1, 0)
    EXPECT_EQ(s.faces[0].normal[1], -1024);
    EXPECT_EQ(s.vertices[2].normal[1], -1024);
    EXPECT_EQ(s.vertices[2].normal[2], 0);
}

// Vertices 0 and 1 coincide, so both faces have no area and their normal has length zero. It must
// come out as 0 instead of being divided by that length. Vertex 3 is in no face and has nothing to
// average.
TEST_F(CHRMeshTest, DegenerateFacesAndUnusedVertices) {
    mesh.SetVertices(0, {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {5, 5, 5}});
    mesh.SetFaces(0, {{0, 1, 2}, {0, 2, 1}}, {0, 0});
    mesh.Segment(0).faces[1].normal[0] = 0;
    CHR_InitializeFaceNormals(&mesh.object);
    EXPECT_EQ(mesh.Segment(0).faces[0].normal[0], 0);
    EXPECT_EQ(mesh.Segment(0).faces[0].normal[2], 0);
    CHR_InitializeVertexNormals(&mesh.object);
    EXPECT_EQ(mesh.Segment(0).vertices[3].normal[2], 0); // no face
}

// The skin claims 4 vertices but has 3 weight entries, so the check must come before the weights
// are read. The segment has an empty name, which is why the message ends in "segment .".
TEST_F(CHRMeshTest, AMismatchedVertexCountIsFatal) {
    vertexCount = 4;
    EXPECT_EQ(CatchHostExit([&] { CHR_DeformMesh(&mesh.object, &entity, &skin, 1); }), 1);
    ASSERT_FALSE(HostMessageBoxLog().empty());
    EXPECT_EQ(HostMessageBoxLog()[0].text,
              "Number of vertices in mesh doesn't match animation data.  Was expecting 4 but got 3 "
              "from segment .");
    EXPECT_EQ(HostMessageBoxLog()[0].caption, "CHR_DeformMesh");
}

// Both layouts start with a 12-byte position. In the 24-byte one a normal follows, while in the
// 16-byte one a 4-byte colour does, and writing a normal there would overwrite the colour and run
// into the next vertex.
TEST_F(CHRMeshTest, BuffersGetNormalsOnlyWhereTheirLayoutHasThem) {
    StartDevice(nullptr);
    Influences(0, {{0, {1, 2, 3}, 1.0f}});
    Influences(1, {{0, {1, 0, 0}, 1.0f}});
    Influences(2, {{0, {0, 1, 0}, 1.0f}});
    struct Layout {
        uint32_t format, stride;
        bool normal;
    } layouts[] = {{0x012, 24, true}, {0x042, 16, false}};
    for (const Layout& layout : layouts) {
        uint32_t sources[3] = {0, 1, 2};
        PR_BufferNode node{};
        node.vertexCount = 3;
        node.format = layout.format;
        node.stride = layout.stride;
        node.sourceIndices = sources;
        node.stream0 = MakeVertexBuffer(layout.format, layout.stride, 3, 0);
        ASSERT_NE(node.stream0, nullptr);
        auto* bytes = static_cast<uint8_t*>(PR_LockVertexBuffer(node.stream0));
        // The fill pattern makes stray writes visible: a byte that still reads 0xAB was not
        // touched.
        std::memset(bytes, 0xAB, 3 * layout.stride);
        PR_UnlockVertexBuffer(node.stream0);
        PR_MaterialRun run{};
        run.nodes = &node;
        PR_BufferRecord record{};
        record.runCount = 1;
        record.runs = &run;
        mesh.object.buffers = &record;
        CHR_DeformMesh(&mesh.object, &entity, &skin, 0);
        bytes = static_cast<uint8_t*>(PR_LockVertexBuffer(node.stream0));
        float p[3], n[3];
        std::memcpy(p, bytes, 12);
        // In the 16-byte layout this reads on into the second vertex, still inside the 48-byte
        // buffer, and n is then not used.
        std::memcpy(n, bytes + 12, 12);
        EXPECT_FLOAT_EQ(p[2], 3.0f);
        if (layout.normal) {
            EXPECT_FLOAT_EQ(n[2], mesh.Segment(0).vertices[0].normal[2] / 1024.0f);
        } else {
            EXPECT_EQ(bytes[12], 0xAB); // the colour stays
            EXPECT_EQ(bytes[15], 0xAB);
        }
        PR_UnlockVertexBuffer(node.stream0);
        PR_FreeVertexBuffer(node.stream0);
        // The record, run and node are locals of this round, so the mesh must not keep a pointer
        // to them.
        mesh.object.buffers = nullptr;
    }
}
