// Converting segments into hardware buffers and drawing them.
#include "engine/graphics/r0_material.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_light.h"
#include "engine/util/ut_key.h"
#include "tests/engine/render/pr_device_fixture.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/support/material_entries.h"

#include <cstring>

namespace {

// Adds a small material table to the device fixture. Tests convert an object with
// PR_ConvertObjectToTnL, inspect the runs and nodes in its buffer records, and free those records
// themselves with PR_FreeBufferRecords.
class BufferTest : public RenderDeviceTest {
  protected:
    // The device fixture has to be up before the table is filled. The tests use the materials by
    // index, mostly 1, and change their fields directly.
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_EQ(R0MaterialTableInit(16), 0);
        for (const char* name : {"Zero", "One", "Two", "Three"})
            AddTestMaterial(name, 0);
    }
    void TearDown() override {
        R0MaterialTableShutdown(0);
        RenderDeviceTest::TearDown();
    }

    // A segment of count separate triangles with the given materials.
    static void Triangles(TestObject& o, int32_t count, const std::vector<uint16_t>& materials) {
        // Gives every face three points of its own (face f uses 3f to 3f + 2), all at different
        // positions, so no vertex can be shared and the expected vertex count is three times the
        // faces. Materials repeat along the faces: {3, 2, 1} over six faces gives 3, 2, 1, 3, 2,
        // 1.
        std::vector<std::array<float, 3>> points;
        std::vector<std::array<int32_t, 3>> corners;
        std::vector<uint16_t> faceMaterials;
        for (int32_t f = 0; f < count; ++f) {
            for (int k = 0; k < 3; ++k)
                points.push_back({float(f), float(k), float(f % 7)});
            corners.push_back({3 * f, 3 * f + 1, 3 * f + 2});
            faceMaterials.push_back(materials[size_t(f) % materials.size()]);
        }
        o.SetVertices(0, points);
        o.SetFaces(0, corners, faceMaterials);
    }

    // Flattens the linked list of one run in drawing order. The nodes still belong to the object's
    // records, so the pointers are dead after PR_FreeBufferRecords.
    static std::vector<const PR_BufferNode*> Nodes(const PR_MaterialRun& run) {
        std::vector<const PR_BufferNode*> nodes;
        for (const PR_BufferNode* n = run.nodes; n != nullptr; n = n->next)
            nodes.push_back(n);
        return nodes;
    }
};

// Faces are gathered into one run per material. The opaque runs come in material order, 1 and 3,
// and the transparent 2 follows them despite its lower number. transparentLast is the count of
// such runs at the end, and the totals cover all three: 6 triangles, 18 vertices.
TEST_F(BufferTest, TransparentRunsGoLast) {
    R0MaterialAt(2)->transparent = 1;
    TestObject o(1);
    Triangles(o, 6, {3, 2, 1});
    PR_ConvertObjectToTnL(&o.object);
    const PR_BufferRecord& b = o.object.buffers[0];
    ASSERT_EQ(b.runCount, 3);
    EXPECT_EQ(b.runs[0].material, 1);
    EXPECT_EQ(b.runs[1].material, 3);
    EXPECT_EQ(b.runs[2].material, 2);
    EXPECT_EQ(b.transparentLast, 1);
    EXPECT_EQ(b.triangleTotal, 6);
    EXPECT_EQ(b.vertexTotal, 18);
    EXPECT_TRUE(o.Segment(0).flags & PR_SEGMENT_CONVERTED);
    PR_FreeBufferRecords(&o.object);
    EXPECT_EQ(o.object.buffers, nullptr);
}

// Corners become one vertex when position and attributes agree. Four points give vertices 0 to 3,
// and the changed u adds a fifth, so the indices read 0 1 2, 2 1 3, 4 2 1. sourceIndices leads
// from vertex 4 back to point 0.
TEST_F(BufferTest, DefaultLayoutAndSharedVertices) {
    TestObject o(1);
    o.SetVertices(0, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}});
    o.SetFaces(0, {{0, 1, 2}, {2, 1, 3}, {0, 2, 1}}, {1, 1, 1});
    o.Segment(0).faces[0].colours[0] = 0x00CCBBAA;
    o.Segment(0).faces[2].u[0] = 0.5f; // same position, another u: a vertex of its own
    PR_ConvertObjectToTnL(&o.object);
    std::vector<const PR_BufferNode*> nodes = Nodes(o.object.buffers[0].runs[0]);
    ASSERT_EQ(nodes.size(), 1u);
    const PR_BufferNode& n = *nodes[0];
    EXPECT_EQ(n.format, 0x152u);
    EXPECT_EQ(n.stride, 36u);
    EXPECT_EQ(n.vertexCount, 5);
    EXPECT_EQ(n.indexCount, 9);
    EXPECT_EQ(n.indexCopy[3], 2);
    EXPECT_EQ(n.indexCopy[6], 4);
    EXPECT_EQ(n.sourceIndices[4], 0u);
    HostBufferDesc desc{};
    n.stream0->GetDesc(&desc);
    EXPECT_EQ(desc.fvf, 0x152u);
    EXPECT_EQ(desc.pool, uint32_t(HOST_POOL_MANAGED));
    // The 36 bytes of a vertex hold position at 0, normal at 12, colour at 24 and texture
    // coordinates at 28. Offset 36 + 28 is therefore the u of vertex 1.
    auto* bytes = static_cast<uint8_t*>(PR_LockVertexBuffer(n.stream0));
    ASSERT_NE(bytes, nullptr);
    uint32_t colour;
    std::memcpy(&colour, bytes + 24, 4);
    // The source keeps red in the low byte, the buffer wants it in bits 16 to 23, and alpha is
    // filled in: 0x00CCBBAA becomes 0xFFAABBCC.
    EXPECT_EQ(colour, 0xFFAABBCCu);
    float normal[3], u;
    std::memcpy(normal, bytes + 12, 12);
    std::memcpy(&u, bytes + 36 + 28, 4);
    EXPECT_EQ(normal[2], 1.0f);
    EXPECT_FLOAT_EQ(u, 0.1f);
    PR_UnlockVertexBuffer(n.stream0);
    PR_FreeBufferRecords(&o.object);
}

// Without sharing, 40000 triangles need 120000 vertices, more than 16-bit indices can address. The
// first node closes at 21844 triangles (65532 vertices), as one more would reach 65535. The
// remaining 18156 triangles take 54468 vertices in a second node of the same run.
TEST_F(BufferTest, FortyThousandTrianglesFlushAtTheVertexLimit) {
    TestObject o(1);
    Triangles(o, 40000, {1});
    PR_ConvertObjectToTnL(&o.object);
    std::vector<const PR_BufferNode*> nodes = Nodes(o.object.buffers[0].runs[0]);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->vertexCount, 65532);
    EXPECT_EQ(nodes[0]->indexCount / 3, 21844);
    EXPECT_EQ(nodes[1]->vertexCount, 54468);
    EXPECT_EQ(nodes[1]->indexCount / 3, 18156);
    EXPECT_EQ(o.object.buffers[0].triangleTotal, 40000);
    // Scratch indices are not limited by the flush: the buffer grew to hold the whole run, three
    // for each triangle.
    EXPECT_GE(PR_State.segments.scratchIndexSize, 3 * 40000);
    PR_FreeBufferRecords(&o.object);

    // Freed scratch comes back at its minimum sizes.
    PR_FreeScratch();
    TestObject small(1);
    Triangles(small, 2, {1});
    PR_ConvertObjectToTnL(&small.object);
    EXPECT_EQ(PR_State.segments.scratchIndexSize, 10000);
    EXPECT_EQ(PR_State.segments.scratchVertexSize, 65535);
    EXPECT_EQ(PR_State.segments.runSize, 256);
    PR_FreeBufferRecords(&small.object);
}

// 70000 vertices are too many for 16-bit indices, so the request is turned down before the device
// is called. With index32 on it succeeds, but the buffer lands in system memory.
TEST_F(BufferTest, MakeVertexBufferRules) {
    EXPECT_EQ(MakeVertexBuffer(0x152, 36, 70000, 0), nullptr);
    EXPECT_EQ(HostRenderCountCalls("CreateVertexBuffer"), 0u);
    // A global setting, put back to 0 at the end of the test so that it does not carry over.
    PR_Settings.index32 = 1;
    HostVertexBuffer* big = MakeVertexBuffer(0x153, 36, 70000, 0);
    ASSERT_NE(big, nullptr);
    HostBufferDesc desc{};
    big->GetDesc(&desc);
    EXPECT_EQ(desc.pool, uint32_t(HOST_POOL_SYSTEMMEM));
    EXPECT_EQ(desc.fvf, 0u); // declaration formats reach the device as 0
    PR_FreeVertexBuffer(big);
    // The second argument asks for 32-bit indices, and such a buffer is marked for software vertex
    // processing.
    HostIndexBuffer* wide = MakeIndexBuffer(10, 1);
    wide->GetDesc(&desc);
    EXPECT_EQ(desc.format, uint32_t(HOST_FMT_INDEX32));
    EXPECT_EQ(desc.usage, uint32_t(HOST_USAGE_SOFTWAREPROCESSING));
    PR_FreeIndexBuffer(wide);
    PR_Settings.index32 = 0;
}

TEST_F(BufferTest, DrawsWithMaterialWorldScaleAndOnePassForAnUnknownNextPass) {
    PR_Material* m = R0MaterialAt(1);
    m->red = 255;
    m->alpha = 255;
    m->specularPower = 8;
    // A key that no material answers to: the lookup leaves nextPassIndex at -14 and the segment is
    // drawn in a single pass.
    m->nextPassKey = UtDictKeyFromName("Nowhere");
    TestObject o(1);
    Triangles(o, 2, {1});
    PR_ConvertObjectToTnL(&o.object);
    PR_Entity* e = PR_CreateEntity(&o.object, nullptr);
    // Scaling the world matrix would lengthen the normals, so the renderer has to turn
    // normalisation on for this draw and off again afterwards.
    PR_ScaleMatrix(&o.Segment(0).world, 2, 2, 2);
    o.Segment(0).flags |= PR_SEGMENT_VISIBLE;

    PR_BeginScene();
    HostRenderClearCallLog();
    HostRenderMark("draw");
    PR_RenderSegmentTnL(e, &o.Segment(0));
    std::vector<HostRenderCall> calls = HostRenderCallsBetween("draw", nullptr);
    std::vector<std::string> order;
    // Other calls are left out of the list. What counts is that the draw lies between the two
    // changes of the normalise state.
    for (const HostRenderCall& c : calls)
        if ((c.op == "SetRenderState" && c.args[0] == HOST_RS_NORMALIZENORMALS) ||
            c.op == "DrawIndexedPrimitive")
            order.push_back(std::string(c.op) +
                            (c.op == "SetRenderState" ? std::to_string(c.args[1]) : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"SetRenderState1", "DrawIndexedPrimitive",
                                               "SetRenderState0"}));
    EXPECT_EQ(HostRenderCountCalls("DrawIndexedPrimitive", HOST_PT_TRIANGLELIST), 1u);
    EXPECT_EQ(HostRenderCountCalls("SetMaterial"), 1u);
    EXPECT_EQ(m->nextPassIndex, -14);
    HostMaterial got{};
    PR_State.current.device->GetMaterial(&got);
    // Material colours are bytes and the device takes fractions, so 255 arrives as 1.0. A specular
    // power above zero also switches specular lighting on, once.
    EXPECT_EQ(got.diffuse.r, 1.0f);
    EXPECT_EQ(got.power, 8.0f);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_SPECULARENABLE, 1), 1u);
    EXPECT_EQ(PR_State.segments.triangleCount, 2u);
    EXPECT_TRUE(HostRenderErrors().empty()) << HostRenderErrors()[0].error;

    // Unit rows: nothing is switched.
    PR_IdentityMatrix(&o.Segment(0).world);
    HostRenderClearCallLog();
    PR_RenderSegmentTnL(e, &o.Segment(0));
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_NORMALIZENORMALS), 0u);
    PR_FreeEntity(e);
    PR_FreeBufferRecords(&o.object);
}

// One run of one node made by hand (the object reader's way).
struct HandNode {
    PR_BufferRecord record{};
    PR_MaterialRun run{};
    PR_BufferNode* node = nullptr;

    HandNode(const std::vector<uint16_t>& indices, bool strip, int32_t material) {
        // Comes from the engine's allocator because PR_FreeBufferRecords later gives it back
        // there. Clearing it makes next, palette and lines null, which the drawing and freeing
        // code depend on.
        node = static_cast<PR_BufferNode*>(PR_MemAlloc(sizeof(PR_BufferNode)));
        std::memset(node, 0, sizeof *node);
        node->vertexCount = 16;
        node->indexCount = int32_t(indices.size());
        node->format = 0x152;
        node->stride = 36;
        node->flags = strip ? uint32_t(PR_NODE_STRIP) : 0u;
        node->stream0 = MakeVertexBuffer(0x152, 36, 16, 0);
        // A second stream, so that tests can see it being set when drawing and released when
        // freeing.
        node->stream1 = MakeVertexBuffer(0x152, 36, 16, 0);
        node->indices = MakeIndexBuffer(uint32_t(indices.size()), 0);
        void* memory = PR_LockIndexBuffer(node->indices, 0);
        // The index buffer is made with 16-bit entries, hence two bytes for each index.
        std::memcpy(memory, indices.data(), indices.size() * 2);
        PR_UnlockIndexBuffer(node->indices);
        // A fixed range, whatever the indices: it matches the strip test, which uses 2 to 11.
        node->minIndex = 2;
        node->maxIndex = 11;
        run.material = material;
        run.nodes = node;
        record.runCount = 1;
        record.runs = &run;
    }
    // Frees like an object's records.
    void Free() {
        PR_Object o{};
        o.segmentCount = 1;
        o.buffers = static_cast<PR_BufferRecord*>(PR_MemAlloc(sizeof(PR_BufferRecord)));
        o.buffers[0] = record;
        o.buffers[0].runs = static_cast<PR_MaterialRun*>(PR_MemAlloc(sizeof(PR_MaterialRun)));
        o.buffers[0].runs[0] = run;
        PR_FreeBufferRecords(&o);
    }
};

TEST_F(BufferTest, StripsAndTheirWireframe) {
    const std::vector<uint16_t> strip = {2, 3, 4, 5, 6, 6, 7, 8, 9, 11};
    HandNode hand(strip, true, 1);
    PR_BeginScene();
    HostRenderClearCallLog();
    PR_DrawSegmentBuffer(&hand.record);
    EXPECT_EQ(HostRenderCountCalls("DrawIndexedPrimitive", HOST_PT_TRIANGLESTRIP), 1u);
    for (const HostRenderCall& c : HostRenderCallLog())
        if (c.op == "DrawIndexedPrimitive") {
            // The arguments after the type are base vertex 0, lowest index 2, vertex count 11 - 2
            // + 1 = 10, first index 0 and primitive count 10 - 2 = 8. A strip has two triangles
            // fewer than it has indices, counting the degenerate ones.
            EXPECT_EQ(c.args, (std::vector<uint32_t>{HOST_PT_TRIANGLESTRIP, 0, 2, 10, 0, 8}));
        }

    // The same node now draws as lines. Its line buffer is made at the first draw and kept in the
    // node, so two draws show two line lists but one created buffer.
    R0MaterialAt(1)->kind = R0_MATERIAL_LINES;
    HostRenderClearCallLog();
    PR_DrawSegmentBuffer(&hand.record);
    PR_DrawSegmentBuffer(&hand.record);
    ASSERT_NE(hand.node->lines, nullptr);
    // Six usable triples (two meet the repeated 6), two lines each, and the closing line.
    EXPECT_EQ(hand.node->lineCount, 6 * 2 + 1);
    HostBufferDesc desc{};
    hand.node->lines->GetDesc(&desc);
    // 13 lines with two indices of four bytes each need at least 104 bytes.
    EXPECT_GE(desc.size, uint32_t(hand.node->lineCount) * 2 * 4);
    EXPECT_EQ(HostRenderCountCalls("DrawIndexedPrimitive", HOST_PT_LINELIST), 2u);
    EXPECT_EQ(HostRenderCountCalls("CreateIndexBuffer"), 1u);
    EXPECT_EQ(PR_State.segments.debugColorCounter, 2u);
    HostMaterial got{};
    PR_State.current.device->GetMaterial(&got);
    EXPECT_EQ(got.emissive.r, 0.0f); // counter 1: red off
    EXPECT_EQ(got.emissive.g, 1.0f);
    EXPECT_TRUE(HostRenderErrors().empty()) << HostRenderErrors()[0].error;

    // The callback can skip a pass's geometry; streams are still set.
    PR_SetDeviceCallback([](PR_Material*) { return int32_t(1); });
    HostRenderClearCallLog();
    PR_DrawSegmentBuffer(&hand.record);
    EXPECT_EQ(HostRenderCountCalls("DrawIndexedPrimitive"), 0u);
    EXPECT_EQ(HostRenderCountCalls("SetStreamSource", 1), 1u);
    PR_SetDeviceCallback(nullptr);

    hand.Free();
    // Shut down here, ahead of the fixture, because the leak list is of use only when the device
    // has let go of its own objects.
    PR_ShutdownDevice();
    EXPECT_TRUE(HostRenderLeaks().empty()) << HostRenderLeaks()[0]; // stream 1 released too
}

TEST_F(BufferTest, SkinnedSegmentsKeepPalettesOfAtMost28Bones) {
    // 30 faces, each with its own bone on all three corners. The corners are
    // counted one by one, so a face asks for 3 slots: the node flushes at 26.
    TestObject o(1);
    Triangles(o, 30, {1});
    std::vector<PR_Influence> influences(90);
    std::vector<PR_WeightEntry> entries(90);
    for (int32_t v = 0; v < 90; ++v) {
        // Vertex v follows bone v / 3 alone with full weight, so face f is tied to bone f. The
        // entries point into the influences vector, which must not be resized from here on.
        influences[size_t(v)] = {uint32_t(v / 3), {0, 0, 0}, 1.0f};
        entries[size_t(v)] = {1, &influences[size_t(v)]};
    }
    PR_WeightEntry* perSegment[1] = {entries.data()};
    int32_t counts[1] = {90};
    std::vector<PR_Matrix> offsets(30);
    for (PR_Matrix& m : offsets)
        PR_IdentityMatrix(&m);
    PR_Skin skin{1, perSegment, counts, 30, offsets.data()};

    PR_VertexShader* shader = PR_AllocVertexShader();
    std::strcpy(shader->name, "Skin");
    // The layout comes from this text: position with two blend values (20 bytes), normal (12) and
    // one texture coordinate pair (8) make the 40-byte stride and the format 0x118.
    const char* format = "D3DFVF_XYZB2\nD3DFVF_NORMAL\nD3DFVF_TEX1\n";
    shader->block = PR_MemAlloc(uint32_t(std::strlen(format) + 1));
    std::strcpy(static_cast<char*>(shader->block), format);
    shader->blockLength = uint32_t(std::strlen(format) + 1);
    PR_Material* m = R0MaterialAt(1);
    std::strcpy(m->vertexShaderName, "Skin");
    m->vertexShader = shader;

    // The skin reaches the conversion through a global that points at a local variable, so it is
    // cleared as soon as the conversion is done.
    R0CurrentSkin = &skin;
    PR_ConvertObjectToTnL(&o.object);
    R0CurrentSkin = nullptr;
    std::vector<const PR_BufferNode*> nodes = Nodes(o.object.buffers[0].runs[0]);
    ASSERT_EQ(nodes.size(), 2u);
    ASSERT_NE(nodes[0]->palette, nullptr);
    // At 25 bones the next face asks for 25 + 3 = 28 slots and still fits. At 26 it would ask for
    // 29, so the node closes with bones 0 to 25. The second node starts a new palette with bones
    // 26 to 29, which puts bone 27 in slot 1.
    EXPECT_EQ(nodes[0]->palette->count, 26);
    EXPECT_EQ(nodes[0]->palette->firstRegister, 12u);
    EXPECT_EQ(nodes[1]->palette->count, 4);
    EXPECT_EQ(nodes[1]->palette->bones[1], 27u);
    EXPECT_EQ(nodes[0]->format, 0x118u);
    EXPECT_EQ(nodes[0]->stride, 20u + 12u + 8u);

    // Vertex 3 of node 0 belongs to bone 1, in slot 1: weight, then the packed slots.
    auto* bytes = static_cast<uint8_t*>(PR_LockVertexBuffer(nodes[0]->stream0));
    float weight;
    uint32_t packed;
    std::memcpy(&weight, bytes + 3 * 40 + 12, 4);
    std::memcpy(&packed, bytes + 3 * 40 + 16, 4);
    EXPECT_EQ(weight, 1.0f);
    // Each byte is a palette slot plus 4. Slot 1 becomes 05 in the third byte from the bottom,
    // where the first influence goes, and unused influences give 04.
    EXPECT_EQ(packed, 0x04050404u);
    PR_UnlockVertexBuffer(nodes[0]->stream0);
    PR_FreeBufferRecords(&o.object);

    // Bones already in a full palette never force a flush.
    PR_ResetPalette();
    for (int32_t b = 0; b < 28; ++b) {
        PR_Influence in{uint32_t(b), {0, 0, 0}, 1};
        PR_WeightEntry e{1, &in};
        AddNewMatrices(&e);
    }
    PR_Influence known{5, {0, 0, 0}, 1};
    PR_WeightEntry again{1, &known};
    // Bone 5 is in the palette already, so it asks for no new slot even though all 28 are taken.
    EXPECT_EQ(CountNewMatrices(&again), 0);
    EXPECT_EQ(PR_State.segments.paletteSize, 28);
    // Shows the byte order with four different slots: 1, 2 and 3 go to bytes 2, 1 and 0, and 9
    // goes to the top byte, each with 4 added.
    EXPECT_EQ(MakePackedBoneIndex(std::array<uint32_t, 4>{1, 2, 3, 9}.data(), 4), 0x0D050607u);
}

// Lights 0 and 2 are on and 1 stays off, so two are sent, and they are packed: scene light 2
// becomes device light 1. The second upload in the same scene sends nothing.
TEST_F(BufferTest, LightsAreSentOncePerScene) {
    PR_AllocLights(&PR_State.lights.scene, 4);
    PR_LightList& scene = PR_State.lights.scene;
    scene.used = 3;
    PR_SetLightOn(&scene, 0);
    PR_SetLightType(&scene, 0, PR_LIGHT_DIRECTIONAL);
    PR_SetLightPosition(&scene, 0, 1, 2, 3);
    PR_SetLightOn(&scene, 2);
    PR_SetLightType(&scene, 2, PR_LIGHT_SPOT);
    PR_SetLightTarget(&scene, 2, 0, 0, 10);
    PR_SetLightCone(&scene, 2, 0.25f, 0.5f);
    PR_UploadLights();
    PR_UploadLights();
    EXPECT_EQ(HostRenderCountCalls("SetLight"), 2u);
    EXPECT_EQ(HostRenderCountCalls("LightEnable", 1, 1), 1u);
    HostLight light{};
    PR_State.current.device->GetLight(0, &light);
    EXPECT_EQ(light.type, uint32_t(HOST_LIGHT_DIRECTIONAL));
    // A directional light has no place on the device; its position (1, 2, 3) is turned into a
    // direction, of which z is -3.
    EXPECT_EQ(light.direction.z, -3.0f);
    PR_State.current.device->GetLight(1, &light);
    EXPECT_EQ(light.type, uint32_t(HOST_LIGHT_SPOT));
    EXPECT_EQ(light.falloff, 1.0f);
    EXPECT_EQ(light.phi, 0.5f);
    PR_BeginScene(); // empties the scene list and opens the latch
    // Beginning the scene reset the number of lights in use but not the lights themselves, so
    // restoring the number is enough to send the same two again.
    scene.used = 3;
    PR_UploadLights();
    EXPECT_EQ(HostRenderCountCalls("SetLight"), 4u);
    PR_FreeLights(&PR_State.lights.scene);
}

} // namespace

namespace {

// Adds a vertex shader built from source and attached to material 1, so that draws with that
// material take the shader path.
class ShaderDrawTest : public BufferTest {
  protected:
    void SetUp() override {
        BufferTest::SetUp();
        shader = PR_AllocVertexShader();
        std::strcpy(shader->name, "Bend");
        const char* source = "vs_1_1\nmov oPos, v0\n";
        shader->source = static_cast<char*>(PR_MemAlloc(uint32_t(std::strlen(source) + 1)));
        std::strcpy(shader->source, source);
        shader->sourceLength = uint32_t(std::strlen(source) + 1);
        shader->weights = 3;
        // Builds the device shader from the source text set just above, so the source and its
        // length, which includes the terminator, have to be in place first.
        PR_InitializeVertexShader(shader, PR_GetVertexDeclaration(1));
        ASSERT_NE(shader->shader, nullptr);
        PR_Material* m = R0MaterialAt(1);
        std::strcpy(m->vertexShaderName, "Bend");
        m->vertexShader = shader;
        // Opens a scene and then empties the call log, so the counts in the tests leave out what
        // building the shader and starting the scene did.
        PR_BeginScene();
        HostRenderClearCallLog();
    }
    PR_VertexShader* shader = nullptr;
};

// A node with a declaration format is set up through SetVertexDeclaration and not SetFVF. The
// shader's 3 weights reach the segment state as 2.
TEST_F(ShaderDrawTest, ShaderPathSetsShaderDeclarationAndWeightCount) {
    HandNode hand({0, 1, 2}, false, 1);
    hand.node->format = 0x153; // read through the declaration
    PR_DrawSegmentBuffer(&hand.record);
    EXPECT_EQ(HostRenderCountCalls("SetVertexDeclaration"), 1u);
    EXPECT_EQ(HostRenderCountCalls("SetFVF"), 0u);
    EXPECT_EQ(PR_State.segments.weightCount, 2);
    EXPECT_EQ(HostRenderCountCalls("DrawIndexedPrimitive"), 1u);

    // Switched off: the fixed function with the format's bit 0 removed.
    PR_State.shaders.vertexShadersOff = 1;
    HostRenderClearCallLog();
    PR_DrawSegmentBuffer(&hand.record);
    EXPECT_EQ(HostRenderCountCalls("SetFVF", 0x152), 1u);
    EXPECT_EQ(HostRenderCountCalls("SetVertexDeclaration"), 0u);
    PR_State.shaders.vertexShadersOff = 0;

    // An assembled shader that did not build ends the draw.
    HostVertexShader* built = shader->shader;
    shader->shader = nullptr;
    HostRenderClearCallLog();
    PR_DrawSegmentBuffer(&hand.record);
    EXPECT_EQ(HostRenderCountCalls("DrawIndexedPrimitive"), 0u);
    shader->shader = built;
    EXPECT_TRUE(HostRenderErrors().empty()) << HostRenderErrors()[0].error;
    hand.Free();
}

// The first argument says whether a vertex shader is wanted, the second carries the node's flags,
// and a result of 0 means the draw cannot be done that way. The chosen mode is remembered, so the
// device is called only when it changes.
TEST_F(ShaderDrawTest, VertexProcessingFollowsTheNodeAndTheDevice) {
    // Undetermined at first: the first call reaches the device.
    EXPECT_EQ(PR_SelectVertexProcessing(0, 0), 1);
    EXPECT_EQ(HostRenderCountCalls("SetSoftwareVertexProcessing", 0), 1u);
    EXPECT_EQ(PR_SelectVertexProcessing(0, 0), 1);
    EXPECT_EQ(HostRenderCountCalls("SetSoftwareVertexProcessing"), 1u);
    EXPECT_EQ(PR_SelectVertexProcessing(1, PR_NODE_SOFTWARE), 1);
    EXPECT_EQ(HostRenderCountCalls("SetSoftwareVertexProcessing", 1), 1u);
    // A device without vertex shaders: the shader path is refused.
    PR_State.devices.caps.vertexShaderVersion = 0;
    EXPECT_EQ(PR_SelectVertexProcessing(1, 0), 0);
    EXPECT_EQ(PR_State.segments.vertexProcessing, 0u);
    // Without hardware transform even the fixed function has to run in software, which the state
    // shows as 1.
    PR_State.devices.caps.hardwareTnL = 0;
    EXPECT_EQ(PR_SelectVertexProcessing(0, 0), 1);
    EXPECT_EQ(PR_State.segments.vertexProcessing, 1u);
}

// EXTRA 36 in the layout text enlarges the usual 36-byte vertex to 72. The added half holds three
// vectors of 12 bytes, at 36, 48 and 60, and bit 0 in the format (0x153) marks that it is read
// through a declaration.
TEST_F(ShaderDrawTest, TangentFramesOfTheBasisLayout) {
    const char* format = "D3DFVF_XYZ\nD3DFVF_NORMAL\nD3DFVF_DIFFUSE\nD3DFVF_TEX1\nEXTRA 36\n";
    shader->block = PR_MemAlloc(uint32_t(std::strlen(format) + 1));
    std::strcpy(static_cast<char*>(shader->block), format);
    shader->blockLength = uint32_t(std::strlen(format) + 1);
    R0MaterialAt(1)->kind = R0_MATERIAL_BASIS;
    TestObject o(1);
    o.SetVertices(0, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}});
    o.SetFaces(0, {{0, 1, 2}}, {1});
    PR_ConvertObjectToTnL(&o.object);
    const PR_BufferNode* n = o.object.buffers[0].runs[0].nodes;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->stride, 72u);
    EXPECT_EQ(n->format, 0x153u);
    auto* bytes = static_cast<uint8_t*>(PR_LockVertexBuffer(n->stream0));
    float tangent[3], binormal[3], third[3];
    std::memcpy(tangent, bytes + 36, 12);
    std::memcpy(binormal, bytes + 48, 12);
    std::memcpy(third, bytes + 60, 12);
    PR_UnlockVertexBuffer(n->stream0);
    // u grows with x and v with y: tangent x, binormal y, third axis z.
    EXPECT_FLOAT_EQ(tangent[0], 1);
    EXPECT_FLOAT_EQ(binormal[1], 1);
    EXPECT_FLOAT_EQ(third[2], 1);
    PR_FreeBufferRecords(&o.object);
}

} // namespace

namespace {

// One face has a corner pointing at a vertex outside the segment and another has a null corner.
// Each is dropped as a whole, not just the bad corner, so only face 0 remains, with 3 vertices and
// 3 indices.
TEST_F(BufferTest, FacesWithForeignCornersAreLeftOut) {
    TestObject o(1);
    Triangles(o, 3, {1});
    PR_Vertex stray{};
    o.Segment(0).faces[1].corners[2] = &stray;
    o.Segment(0).faces[2].corners[0] = nullptr;
    PR_ConvertObjectToTnL(&o.object);
    const PR_BufferNode* n = o.object.buffers[0].runs[0].nodes;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->vertexCount, 3);
    EXPECT_EQ(n->indexCount, 3);
    PR_FreeBufferRecords(&o.object);
}

// The table that shares vertices while a segment converts takes its memory
// from the heap current then: converting on a level heap, resetting that heap
// and converting again must not touch the released memory.
TEST_F(BufferTest, AConversionAfterALevelHeapResetUsesNoMemoryOfThatHeap) {
    R0HeapIndex previous = R0MemGetCurrentHeap();
    // Makes heap 1 current so that whatever the conversion allocates on the current heap comes
    // from there.
    R0MemSetCurrentHeap(1);
    {
        // The block ends the object's life before the heap is reset, so its destructor does not
        // give memory back to a heap that has been emptied.
        TestObject o(1);
        Triangles(o, 64, {1});
        PR_ConvertObjectToTnL(&o.object);
        EXPECT_EQ(o.object.buffers[0].vertexTotal, 192);
        PR_FreeBufferRecords(&o.object);
    }
    R0MemSetCurrentHeap(previous);
    R0MemHeapReset(1);
    TestObject o(1);
    Triangles(o, 64, {1});
    PR_ConvertObjectToTnL(&o.object);
    // 64 triangles with three vertices each, the same as before the reset, so the sharing table
    // started empty and still works.
    EXPECT_EQ(o.object.buffers[0].vertexTotal, 192);
    PR_FreeBufferRecords(&o.object);
}

} // namespace

namespace {

// Two separate triangles give 2 * 3 = 6 lines, with no closing line as for a strip. The line
// buffer holds 32-bit indices although the node's own are 16-bit; its first six entries are the
// first triangle's edges 0-1, 0-2 and 2-1.
TEST_F(BufferTest, ListWireframeHasThreeLinesATriangle) {
    HandNode hand({0, 1, 2, 3, 4, 5}, false, 1);
    R0MaterialAt(1)->kind = R0_MATERIAL_LINES;
    PR_BeginScene();
    PR_DrawSegmentBuffer(&hand.record);
    ASSERT_NE(hand.node->lines, nullptr);
    EXPECT_EQ(hand.node->lineCount, 6);
    auto* lines = static_cast<const uint32_t*>(PR_LockIndexBuffer(hand.node->lines, 0));
    EXPECT_EQ(std::vector<uint32_t>(lines, lines + 6), (std::vector<uint32_t>{0, 1, 0, 2, 2, 1}));
    PR_UnlockIndexBuffer(hand.node->lines);
    hand.Free();
}

TEST_F(BufferTest, SetViewportMakesItTheTransformsViewport) {
    PR_Viewport v{};
    // The right and bottom edges belong to the viewport, so it is 329 - 10 + 1 = 320 wide and its
    // centre is 10 + 160 = 170.
    PR_OpenViewport(&v, 10, 20, 329, 259, 8);
    ASSERT_EQ(PR_SetViewport(&v), HOST_OK);
    EXPECT_EQ(PR_State.segments.viewport.centreX, 170);
    EXPECT_EQ(PR_State.segments.viewport.bottom, 259);
}

} // namespace
