// Shader device objects released before a device reset and rebuilt after it
// from the records' sources and declarations.
#include "engine/graphics/r0_device_texture.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/pr_shader.h"
#include "tests/engine/render/pr_device_fixture.h"

#include <cstring>

namespace {

using DeviceShadersTest = RenderDeviceTest;

// The count includes the terminator, which matches the strlen + 1 lengths stored in the records
// below.
char* Copy(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* block = static_cast<char*>(PR_MemAlloc(uint32_t(n)));
    std::memcpy(block, text, n);
    return block;
}

TEST_F(DeviceShadersTest, ReleasedShadersAreRebuiltFromTheirRecords) {
    // The three records cover the different ways to build: a vertex shader with a numbered
    // declaration, one with its declaration as text, and a pixel shader without any.
    PR_VertexShader* numbered = PR_AllocVertexShader();
    std::strcpy(numbered->name, "Numbered");
    numbered->source = Copy("vs_1_1\ndcl_position v0\nmov oPos, v0\n");
    numbered->sourceLength = uint32_t(std::strlen(numbered->source) + 1);
    numbered->declarationNumber = 1;
    PR_VertexShader* declared = PR_AllocVertexShader();
    std::strcpy(declared->name, "Declared");
    declared->source = Copy(numbered->source);
    declared->sourceLength = numbered->sourceLength;
    declared->declaration = Copy("DX_STREAM 0\nTYPE_FLOAT3 METHOD_DEFAULT USAGE_POSITION 0\nEND\n");
    declared->declarationLength = uint32_t(std::strlen(declared->declaration) + 1);
    PR_PixelShader* pixel = PR_AllocPixelShader();
    std::strcpy(pixel->name, "Pixel");
    pixel->source = Copy("ps_1_1\nmov r0, v0\n");
    pixel->sourceLength = uint32_t(std::strlen(pixel->source) + 1);

    // Nothing has made device objects yet, so this first restore has to build them from the
    // records alone.
    R0ShadersRestore();
    ASSERT_NE(numbered->shader, nullptr);
    ASSERT_NE(declared->vertexDeclaration, nullptr);
    ASSERT_NE(pixel->shader, nullptr);
    // The size includes the end marker, so declaration 1 has four real elements.
    EXPECT_EQ(numbered->vertexDeclaration->Elements().size(), 5u);
    EXPECT_EQ(declared->vertexDeclaration->Elements().size(), 2u); // one element and the end

    // Only the device objects go. The source and declaration texts have to survive, since the next
    // restore builds from them.
    R0ShadersReleaseDevice();
    EXPECT_EQ(numbered->shader, nullptr);
    EXPECT_EQ(numbered->vertexDeclaration, nullptr);
    EXPECT_EQ(declared->shader, nullptr);
    EXPECT_EQ(pixel->shader, nullptr);
    ASSERT_NE(declared->source, nullptr); // the records stay whole
    ASSERT_NE(declared->declaration, nullptr);
    // The list still starts with the first vertex shader allocated, so releasing does not unlink
    // records.
    EXPECT_EQ(PR_State.shaders.vertexShaders, numbered);

    // Another heap is made current to show that the restore leaves the caller's choice as it found
    // it.
    R0MemSetCurrentHeap(1);
    R0ShadersRestore();
    EXPECT_EQ(R0MemGetCurrentHeap(), 1u);
    R0MemSetCurrentHeap(0);
    EXPECT_NE(numbered->shader, nullptr);
    ASSERT_NE(declared->vertexDeclaration, nullptr);
    EXPECT_EQ(declared->vertexDeclaration->Elements().size(), 2u);
    EXPECT_NE(pixel->shader, nullptr);
    EXPECT_TRUE(HostMessageBoxLog().empty());
    // The device is shut down first, because shaders still held would show up as leaks.
    PR_ShutdownDevice();
    EXPECT_TRUE(HostRenderLeaks().empty());
}

} // namespace
