/*
 * Loads object files that carry ready-made vertex buffer blocks and checks what the loader builds
 * from them or refuses. A test writes chunks into a ChunkWriter, damages them where it wants a
 * refusal, and passes them to Load, which returns the PR_Object to inspect and delete. Form3
 * supplies the block that several tests start from, and patches measured from the end of its bytes
 * rely on its fixed tail. Codes sent to RecordError collect in g_errors, which SetUp empties for
 * each test.
 */
#include "engine/graphics/r0_material.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/pr_objfile.h"
#include "engine/render/pr_shader.h"
#include "engine/render/r0_memfile.h"
#include "tests/engine/render/pr_test_fixture.h"
#include "tests/support/material_entries.h"
#include "tools/content/chunk_writer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<int32_t> g_errors;
void RecordError(int32_t code) {
    g_errors.push_back(code);
}

// Starts a device because tests here lock and read real vertex buffers. "stone" is the one entry
// in the material table, so that material 0 in the written runs has an entry behind it.
class PRObjectBufferTest : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        g_errors.clear();
        StartDevice(RecordError);
        ASSERT_EQ(R0MaterialTableInit(4), 0);
        AddTestMaterial("stone", 0);
    }
    void TearDown() override {
        // Two tests switch to clear colour mode 1, which changes the vertex colours of a loaded
        // file; mode 0 is put back so that this does not carry over.
        R0GraphicsSetClearColor(0, nullptr);
        R0MaterialTableShutdown(0);
        RenderLayerTest::TearDown();
    }
    // The memory file is closed before the object is returned, so what the tests read afterwards
    // must not depend on an open stream. The caller deletes the object.
    static PR_Object* Load(ChunkWriter& w) {
        R0MemFile* f = R0MemFileOpen(w.Bytes().data(), uint32_t(w.Bytes().size()));
        PR_Object* o = PR_LoadObjectFromStream(f, 0);
        R0MemFileClose(f);
        return o;
    }
};

// One segment of n vertices and a form 3 block of one run and one node with
// a triangle (0, 1, n - 1); stride 28 with the colour at byte 24.
ChunkWriter Form3(uint32_t n, uint32_t colour = 0xFF804020u) {
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x1000).U32(1).ChunkName(0x1010, "s");
    std::vector<objfile::Vertex> vertices(n, objfile::Vertex{0, 0, 0});
    objfile::Vertices(w, vertices);
    w.Begin(0x1052).U32(0).U32(0).U32(1);
    w.U32(0).U32(1);                    // run: material 0, one node
    w.U32(n).S32(3).U32(0x042).U32(28); // vertices, indices, XYZ | DIFFUSE, stride
    for (uint32_t v = 0; v < n; ++v)
        w.U32(v);
    // Twelve bytes of position and twelve zero bytes bring the colour to byte 24, and its four
    // bytes complete the stride of 28. The x of a vertex is its number.
    for (uint32_t v = 0; v < n; ++v)
        w.F32(float(v)).F32(0).F32(0).Zeros(12).U32(colour);
    // Indices take 32 bits once n passes 65535, since n - 1 may no longer fit in 16: 70000 writes
    // 69999 as four bytes, while 3 writes three indices in six bytes.
    for (uint32_t i : {0u, 1u, n - 1})
        n > 0xFFFF ? w.U32(i) : w.U16(uint16_t(i));
    w.U32(0).U32(0).U32(n - 1); // no palette, smallest, largest
    w.End().End().End();
    return w;
}

} // namespace

TEST_F(PRObjectBufferTest, AFileWithoutBuffersIsConverted) {
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x1000).U32(1);
    objfile::TriangleSegment(w, "s");
    w.End().End();
    PR_Object* o = Load(w);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o->buffers, nullptr);
    PR_DeleteObject(o);
}

TEST_F(PRObjectBufferTest, FormThreeIndexWidthFollowsTheVertexCount) {
    // The wide file comes first on purpose: if its 32-bit index setting stayed on, the
    // 60000-vertex file after it would be read with the wrong index width.
    for (uint32_t n : {70000u, 60000u}) {
        ChunkWriter w = Form3(n);
        PR_Object* o = Load(w);
        ASSERT_NE(o, nullptr) << n;
        ASSERT_NE(o->buffers, nullptr);
        const PR_BufferNode* node = o->buffers[0].runs[0].nodes;
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->maxIndex, n - 1); // the fields after the indices line up
        EXPECT_EQ(node->sourceIndices[n - 1], n - 1);
        EXPECT_EQ(PR_Settings.index32, 0); // restored after the node
        EXPECT_TRUE(o->segments[0].flags & PR_SEGMENT_CONVERTED);
        PR_DeleteObject(o);
    }
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(PRObjectBufferTest, ClearColourModeOneScalesVertexColours) {
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    R0GraphicsSetClearColor(1, half);
    ChunkWriter w = Form3(3);
    PR_Object* o = Load(w);
    ASSERT_NE(o, nullptr);
    HostVertexBuffer* vb = o->buffers[0].runs[0].nodes->stream0;
    auto* bytes = static_cast<uint8_t*>(PR_LockVertexBuffer(vb));
    uint32_t colour;
    // Vertex 1 starts at byte 28, so its colour is at byte 52.
    std::memcpy(&colour, bytes + 28 + 24, 4);
    PR_UnlockVertexBuffer(vb);
    // Each byte of 0xFF804020 is halved and cut to a whole number, alpha included: 255 gives 127
    // (0x7F), 0x80 gives 0x40, 0x40 gives 0x20 and 0x20 gives 0x10.
    EXPECT_EQ(colour, 0x7F402010u);
    PR_DeleteObject(o);
}

TEST_F(PRObjectBufferTest, SoftwareMeshesAreStoredAndMarked) {
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x1000).U32(1);
    objfile::TriangleSegment(w, "s");
    w.Begin(0x1051).U32(0).U32(0).U32(1).U32(0).U32(1);
    w.U32(3).S32(-3).U32(0x112).U32(24);
    w.U32(0).U32(1).U32(2);
    for (int v = 0; v < 3; ++v)
        w.F32(float(v)).F32(1).F32(2).F32(0).F32(0).F32(1);
    w.U16(0).U16(1).U16(2).U32(0).U32(0).U32(2);
    w.End().End().End();
    PR_Object* o = Load(w);
    ASSERT_NE(o, nullptr);
    const PR_MeshNode* node = o->buffers[0].runs[0].meshNodes;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->flags & 0x2, 0x2u);
    EXPECT_EQ(node->flags >> 28, 1u);
    // The interleaved vertices are split into separate arrays of three floats each, so
    // positions[6] is the x of vertex 2 and normals[5] the z of vertex 1.
    EXPECT_FLOAT_EQ(node->positions[6], 2.0f);
    EXPECT_FLOAT_EQ(node->normals[5], 1.0f);
    EXPECT_EQ(static_cast<const uint16_t*>(node->indices)[2], 2);
    EXPECT_TRUE(o->segments[0].flags & PR_SEGMENT_FILE_BUFFERS);
    PR_DeleteObject(o);
}

TEST_F(PRObjectBufferTest, BadBuffersAreRefused) {
    ChunkWriter bigIndex = Form3(3);
    // Index data: the last index of the triangle points past the vertices.
    std::vector<uint8_t>& b = bigIndex.Bytes();
    // The file ends with twelve bytes of palette, smallest and largest index, and the two bytes
    // before them are the last 16-bit index. Setting its low byte to 9 turns index 2 into 9, with
    // three vertices present.
    size_t at = b.size() - 12 - 2;
    b[at] = 9;
    EXPECT_EQ(Load(bigIndex), nullptr);
    EXPECT_EQ(g_errors, std::vector<int32_t>{-12});
    g_errors.clear();
    ChunkWriter cut = Form3(3);
    // The node's vertex count, before its 16-byte header's other fields and
    // its data: source indices, vertices, indices, palette and range.
    const size_t data = 3 * 4 + 3 * 28 + 3 * 2 + 12;
    // The data adds up to 12 + 84 + 6 + 12 = 114 bytes, so the 16-byte node header, whose first
    // field is the vertex count, starts 130 bytes before the end.
    cut.PatchU32(cut.Bytes().size() - data - 16, 0x10000000);
    EXPECT_EQ(Load(cut), nullptr);
    EXPECT_EQ(PR_Settings.index32, 0);
    ChunkWriter runs = Form3(3);
    runs.PatchU32(runs.Bytes().size() - data - 16 - 4, 0x10000000); // the run's node count
    EXPECT_EQ(Load(runs), nullptr);
}

uint32_t g_largestBlock = 0;
PR_AllocateHook g_allocateBefore = nullptr;
// Notes the largest request and passes it on to the hook that was set before, or to malloc if
// there was none.
void* RecordingAllocate(uint32_t size) {
    g_largestBlock = size > g_largestBlock ? size : g_largestBlock;
    return g_allocateBefore != nullptr ? g_allocateBefore(size) : std::malloc(size);
}

// A count of 0x1FFFFFFF would need almost 2 GiB for four-byte source indices alone. With stride 0,
// count times stride is 0, so a check of the vertex bytes alone would let that count through.
TEST_F(PRObjectBufferTest, AVertexCountTheFileCannotHoldCostsNoTableOfThatSize) {
    struct Case {
        uint16_t form;
        uint32_t stride;
    } cases[] = {{0x1050, 0}, {0x1050, 28}, {0x1052, 0}};
    for (const Case& c : cases) {
        ChunkWriter w;
        w.Begin(0x0303).Begin(0x1000).U32(1).ChunkName(0x1010, "s");
        objfile::Vertices(w, std::vector<objfile::Vertex>(3, objfile::Vertex{0, 0, 0}));
        w.Begin(c.form).U32(0);
        if (c.form != 0x1050)
            w.U32(0);
        w.U32(1).U32(0).U32(1);                            // one run of one node
        w.U32(0x1FFFFFFF).S32(0).U32(0x042).U32(c.stride); // far more vertices than bytes
        w.Zeros(64);
        w.End().End().End();
        g_largestBlock = 0;
        g_allocateBefore = PR_Settings.allocate;
        PR_Settings.allocate = RecordingAllocate;
        PR_Object* object = Load(w);
        // The hook is restored before the checks, so that a failing expectation cannot leave the
        // recorder installed.
        PR_Settings.allocate = g_allocateBefore;
        EXPECT_EQ(object, nullptr) << c.form << " " << c.stride;
        EXPECT_LT(g_largestBlock, 65536u) << c.form << " " << c.stride;
    }
}

TEST_F(PRObjectBufferTest, TwoFilesNamingOneVertexShaderMakeOneRecord) {
    auto file = [] {
        ChunkWriter w;
        w.Begin(0x0303).Begin(0x3100).U16(1).Name("skin_vs").U32(1);
        const char source[] = "vs_1_1\n";
        // The length counts the terminator, 8 bytes for this text, so the stored source can be
        // compared as a C string.
        w.U32(sizeof source).Raw(source, sizeof source);
        w.U32(1).U32(4).U32(7).U32(1).U32(2).U32(3).U32(4);
        w.End().Begin(0x1000).U32(0).End().End();
        return w;
    };
    for (int i = 0; i < 2; ++i) {
        ChunkWriter w = file();
        // The first object is gone before the second file is loaded. The shader record must
        // outlive it in PR_State, and the second load must find it by name instead of adding
        // another.
        PR_DeleteObject(Load(w));
    }
    int records = 0;
    for (PR_VertexShader* s = PR_State.shaders.vertexShaders; s != nullptr; s = s->next)
        ++records;
    EXPECT_EQ(records, 1);
    PR_VertexShader* s = PR_FindVertexShader("skin_vs");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->constantCount, 1u);
    EXPECT_EQ(s->constants[0].kind, 7u);
    EXPECT_STREQ(s->source, "vs_1_1\n");
}

TEST_F(PRObjectBufferTest, CutAndMutatedBufferFilesStayInsideTheirData) {
    // Mode 1 makes the colour scaling run over the damaged vertices as well.
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    R0GraphicsSetClearColor(1, half);
    ChunkWriter whole = Form3(4);
    const std::vector<uint8_t> bytes = whole.Bytes();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ChunkWriter part;
        part.Raw(bytes.data(), cut);
        PR_DeleteObject(Load(part));
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        ChunkWriter bad;
        bad.Raw(bytes.data(), bytes.size());
        // Flipping all eight bits guarantees a changed byte, which writing a fixed value would
        // not. Some changes still leave a loadable file, so the result is not checked, just that
        // the index width setting is back to 0.
        bad.Bytes()[at] ^= 0xFF;
        PR_DeleteObject(Load(bad));
        EXPECT_EQ(PR_Settings.index32, 0);
    }
}
