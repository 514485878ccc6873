// Shader records, building them, their constants, vertex formats and
// declarations.
#include "engine/graphics/r0_material.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/render/pr_shader.h"
#include "engine/render/pr_texture.h"
#include "tests/engine/render/pr_device_fixture.h"

#include <cstring>

namespace {

using ShaderTest = RenderDeviceTest;

// Gives a record its source in a block from the layer's own allocator, terminator included, since
// the record keeps the pointer.
char* Copy(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* block = static_cast<char*>(PR_MemAlloc(uint32_t(n)));
    std::memcpy(block, text, n);
    return block;
}

// Allocating the record also puts it at the end of the layer's list, so it can be found by name at
// once. The length stored with the source counts the terminator.
PR_VertexShader* VertexShader(const char* name, const char* source) {
    PR_VertexShader* s = PR_AllocVertexShader();
    std::strncpy(s->name, name, 31);
    s->source = Copy(source);
    s->sourceLength = uint32_t(std::strlen(source) + 1);
    return s;
}

// Copies the bindings, so the caller's can go out of scope. The old pointer is overwritten, so
// call it once for each record.
void Bind(PR_VertexShader* s, std::initializer_list<PR_ShaderConstant> bindings) {
    s->constants = static_cast<PR_ShaderConstant*>(
        PR_MemAlloc(uint32_t(sizeof(PR_ShaderConstant) * bindings.size())));
    std::memcpy(s->constants, bindings.begin(), sizeof(PR_ShaderConstant) * bindings.size());
    s->constantCount = uint32_t(bindings.size());
}

const char* kAssembly = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";

TEST_F(ShaderTest, RecordsAreListedInOrderAndFoundIgnoringCase) {
    PR_VertexShader* a = VertexShader("SKIN", kAssembly);
    PR_VertexShader* b = VertexShader("Tween", kAssembly);
    // The first record stays at the head and later ones are added behind it.
    EXPECT_EQ(PR_State.shaders.vertexShaders, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(PR_FindVertexShader("skin"), a);
    EXPECT_EQ(PR_FindVertexShader("TWEEN"), b);
    EXPECT_EQ(PR_FindVertexShader("none"), nullptr);
    PR_PixelShader* p = PR_AllocPixelShader();
    std::strcpy(p->name, "Water");
    EXPECT_EQ(PR_FindPixelShader("wATER"), p);
    EXPECT_EQ(a->weights, 0u);
}

TEST_F(ShaderTest, BuildsAssemblyAndReleasesWhatWasBuiltBefore) {
    PR_VertexShader* s = VertexShader("Plain", kAssembly);
    PR_InitializeVertexShader(s, PR_GetVertexDeclaration(1));
    ASSERT_NE(s->shader, nullptr);
    ASSERT_NE(s->vertexDeclaration, nullptr);
    EXPECT_EQ(s->vertexDeclaration->Elements().size(), 5u);
    HostVertexShader* first = s->shader;
    // The extra reference keeps the first shader alive through the rebuild, so that its count can
    // be read afterwards. A result of 0 from the test's own Release means the record held no other
    // reference.
    first->AddRef();
    PR_InitializeVertexShader(s, PR_GetVertexDeclaration(1));
    EXPECT_EQ(first->Release(), 0u); // the record let go of the first one
    EXPECT_TRUE(HostMessageBoxLog().empty());

    // Kind 1 builds nothing; a missing declaration neither.
    PR_VertexShader* none = VertexShader("None", kAssembly);
    none->kind = PR_SHADER_NONE;
    PR_InitializeVertexShader(none, PR_GetVertexDeclaration(1));
    PR_InitializeVertexShader(s, nullptr);
    EXPECT_EQ(none->shader, nullptr);
    PR_ShutdownDevice();
    // After the shutdown no host object may be left, neither those built first nor those that
    // replaced them.
    EXPECT_TRUE(HostRenderLeaks().empty());
}

TEST_F(ShaderTest, FailuresShowTheirBoxesAndLeaveTheShaderEmpty) {
    PR_VertexShader* bad = VertexShader("Bad", "hello\n");
    PR_InitializeVertexShader(bad, PR_GetVertexDeclaration(1));
    EXPECT_EQ(bad->shader, nullptr);
    ASSERT_EQ(HostMessageBoxLog().size(), 1u);
    EXPECT_EQ(HostMessageBoxLog()[0].caption, "Vertex Shader Compiler Error");
    EXPECT_NE(HostMessageBoxLog()[0].text.find("X5500"), std::string::npos);
    EXPECT_EQ(HostMessageBoxLog()[0].style, 0x11000u);

    // A length of 0 is an empty source, not a huge one.
    PR_VertexShader* empty = VertexShader("Empty", kAssembly);
    // The length counts the terminator, so taking one off 0 would wrap to 4294967295 in 32 bits.
    empty->sourceLength = 0;
    PR_InitializeVertexShader(empty, PR_GetVertexDeclaration(1));
    EXPECT_EQ(empty->shader, nullptr);
    EXPECT_EQ(HostMessageBoxLog().size(), 2u);

    HostMessageBoxClearLog();
    PR_VertexShader* s = VertexShader("Plain", kAssembly);
    // The source assembles, but the device is made to refuse the shader. This separates a creation
    // failure, whose caption is the error's name, from a compiler error.
    HostRenderFailCall("CreateVertexShader", HOST_ERR_OUTOFVIDEOMEMORY);
    PR_InitializeVertexShader(s, PR_GetVertexDeclaration(2));
    EXPECT_EQ(s->shader, nullptr);
    // The declaration is made even though the shader was refused.
    EXPECT_NE(s->vertexDeclaration, nullptr);
    ASSERT_EQ(HostMessageBoxLog().size(), 1u);
    EXPECT_EQ(HostMessageBoxLog()[0].text, "Invalid Shader!");
    EXPECT_EQ(HostMessageBoxLog()[0].caption, "D3DERR_OUTOFVIDEOMEMORY");

    PR_PixelShader* p = PR_AllocPixelShader();
    p->kind = PR_SHADER_HLSL;
    p->profile = 5;
    p->source = Copy("float4 main() : COLOR { return 1; }");
    p->sourceLength = uint32_t(std::strlen(p->source) + 1);
    PR_InitializePixelShader(p);
    EXPECT_NE(p->shader, nullptr);
    // The assembly shaders built earlier in this test are not counted, so they do not pass through
    // the HLSL compiler.
    EXPECT_EQ(HostRenderCountCalls("HostXCompileShader"), 1u);
    EXPECT_STREQ(PR_PixelShaderProfile(5), "ps_1_1");
    EXPECT_STREQ(PR_VertexShaderProfile(7), "vs_1_1");
    EXPECT_STREQ(PR_VertexShaderProfile(3), "vs_2_sw");
}

TEST_F(ShaderTest, ConstantKindsFromTheLayersState) {
    PR_VertexShader* s = VertexShader("Consts", kAssembly);
    // Each binding pairs a register with a kind that selects where its values come from: 37 the
    // fog range, 26 the combined matrix, 25 the values stored in the binding and 36 the current
    // material.
    PR_ShaderConstant fog{}, wvp{}, stored{}, far{}, material{};
    fog.registerIndex = 4;
    fog.kind = 37;
    wvp.registerIndex = 10;
    wvp.kind = 26;
    stored.registerIndex = 20;
    stored.kind = 25;
    float values[4] = {1, 2, 3, 4};
    std::memcpy(stored.values, values, sizeof values);
    // A matrix at 254 would fill registers 254 to 257, past the last one, 255.
    far.registerIndex = 254; // four registers do not fit
    far.kind = 26;
    material.registerIndex = 30;
    material.kind = 36;
    Bind(s, {fog, wvp, stored, far, material});

    PR_SetFogRange(10, 110);
    HostMatrix world{}, view{}, projection{};
    // The three matrices differ and do not commute, so multiplying them in the wrong order changes
    // the result.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            world.m[i][j] = float(i * 4 + j + 1);
            view.m[i][j] = float((i + j) % 3);
            projection.m[i][j] = float(i == j ? 2 : (i > j ? 1 : 0));
        }
    HostRenderDevice* device = PR_State.current.device;
    device->SetTransform(HOST_TS_WORLD, &world);
    device->SetTransform(HOST_TS_VIEW, &view);
    device->SetTransform(HOST_TS_PROJECTION, &projection);
    PR_Material m{};
    m.red = 255;
    m.alpha = 51;
    // The state now points at a local variable, which must stay alive until the constants have
    // been set.
    PR_State.segments.currentMaterial = &m;

    HostRenderClearCallLog();
    PR_SetVertexShaderConstants(s);
    float r[4];
    device->GetVertexShaderConstantF(4, r, 1);
    EXPECT_FLOAT_EQ(r[0], 10);
    EXPECT_FLOAT_EQ(r[1], 110);
    // The third value is one over the length of the range, 1 / (110 - 10) = 0.01.
    EXPECT_FLOAT_EQ(r[2], 0.01f);
    EXPECT_FLOAT_EQ(r[3], 0);

    HostMatrix expected;
    HostXMatrixMultiply(&expected, &world, &view);
    HostXMatrixMultiply(&expected, &expected, &projection);
    float got[16];
    device->GetVertexShaderConstantF(10, got, 4);
    // The registers hold the matrix transposed, so its columns are compared with the rows that
    // were uploaded.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(got[i * 4 + j], expected.m[j][i]) << i << j;
    device->GetVertexShaderConstantF(20, r, 1);
    EXPECT_EQ(r[3], 4);
    device->GetVertexShaderConstantF(30, r, 1);
    EXPECT_FLOAT_EQ(r[0], 1);
    // Material bytes are scaled to the range 0 to 1: 255 becomes 1 and 51 becomes 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(r[3], 0.2f);
    EXPECT_EQ(HostRenderCountCalls("SetVertexShaderConstantF"), 4u); // not the one at 254
    EXPECT_TRUE(HostRenderErrors().empty());
    // Five bindings are numbered 0 to 4, so 5 is the first number out of range.
    PR_InitializeVertexShaderConstant(s, 5); // past the count: nothing
    EXPECT_EQ(HostRenderCountCalls("SetVertexShaderConstantF"), 4u);
}

TEST(ShaderFormatTest, VertexFormatTexts) {
    // Strides are sums of the parts named: position, normal and one texture pair give 12 + 12 + 8
    // = 32. An EXTRA line adds its bytes to the stride, 12 + 24 = 36, and an unknown line adds
    // nothing. Case and line endings do not matter.
    const struct {
        const char* text;
        uint32_t fvf, stride;
    } cases[] = {
        {nullptr, 0x52, 28},
        {"", 0x52, 28},
        {"D3DFVF_XYZ\nD3DFVF_NORMAL\nD3DFVF_TEX1", 0x112, 32},
        {"d3dfvf_xyzb4 weights\r\nD3DFVF_UBYTE4\nD3DFVF_TEX2\n", 0x120C, 28 + 4 + 16},
        {"D3DFVF_XYZ\nEXTRA 24\nUNKNOWN 7\n", 0x3, 36},
    };
    for (const auto& c : cases) {
        // Starts at a wrong value, so that a stride which is never written shows up.
        uint32_t stride = 99;
        EXPECT_EQ(PR_ParseFVF(c.text, &stride), c.fvf) << (c.text ? c.text : "null");
        EXPECT_EQ(stride, c.stride) << (c.text ? c.text : "null");
    }
}

TEST(ShaderFormatTest, BuiltInDeclarations) {
    const HostVertexElement* d = PR_GetVertexDeclaration(3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[1].usage, HOST_DECLUSAGE_NORMAL);
    EXPECT_EQ(d[2].offset, 24);
    // The number asked for is the number of texture pairs. They follow the first 36 bytes at eight
    // bytes each, so number 3 puts them at 36, 44 and 52, with the end marker after them.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(d[3 + k].usage, HOST_DECLUSAGE_TEXCOORD);
        EXPECT_EQ(d[3 + k].usageIndex, k);
        EXPECT_EQ(d[3 + k].offset, 36 + 8 * k);
    }
    EXPECT_EQ(d[6].stream, 0xFF);
    EXPECT_EQ(d[6].type, HOST_DECLTYPE_UNUSED);
    EXPECT_EQ(PR_GetVertexDeclaration(0), nullptr);
    EXPECT_EQ(PR_GetVertexDeclaration(9), nullptr);
}

TEST(ShaderFormatTest, DeclarationTextsAreBoundedAndComplete) {
    HostMessageBoxClearLog();
    HostVertexElement e[PR_DECL_CAPACITY];
    // Filled with a pattern so that a field expected to be 0 has really been written and is not a
    // leftover.
    std::memset(e, 0xAB, sizeof e);
    int32_t n = PR_ParseVertexDecl("DX_STREAM 0\n"
                                   "TYPE_FLOAT3 METHOD_DEFAULT USAGE_POSITION 0\n"
                                   "TYPE_BOGUS METHOD_DEFAULT USAGE_NORMAL 0\n"
                                   "TYPE_FLOAT2 METHOD_NONE USAGE_TEXCOORD 1\n"
                                   "DX_STREAM 1\n"
                                   "TYPE_D3DCOLOR METHOD_DEFAULT USAGE_COLOR 0\n"
                                   "END\n",
                                   e);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(e[1].type, 0); // unknown type: 0, no size
    // FLOAT3 takes twelve bytes and the unknown type none, so the third element starts at 12.
    EXPECT_EQ(e[2].offset, 12);
    EXPECT_EQ(e[2].method, 0); // unknown method: 0
    EXPECT_EQ(e[2].usageIndex, 1);
    EXPECT_EQ(e[3].stream, 1);
    // Offsets start again from 0 in each stream.
    EXPECT_EQ(e[3].offset, 0);
    // The end marker is placed after the four elements and is not part of the returned count.
    EXPECT_EQ(e[4].stream, 0xFF);
    EXPECT_TRUE(HostMessageBoxLog().empty());

    // Far more lines than the array holds: capped, still terminated.
    std::string many = "DX_STREAM 0\n";
    for (int i = 0; i < 200; ++i)
        many += "TYPE_FLOAT4 METHOD_DEFAULT USAGE_TEXCOORD 0\n";
    // One slot is held back for the end marker, so the count stops at the capacity less one.
    EXPECT_EQ(PR_ParseVertexDecl(many.c_str(), e), PR_DECL_CAPACITY - 1);
    EXPECT_EQ(e[PR_DECL_CAPACITY - 1].stream, 0xFF);

    // The older form, with its box.
    n = PR_ParseVertexDecl("STREAM 0\nREG 0 FLOAT3\nREG 1 D3DCOLOR\nEND", e);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(e[1].type, HOST_DECLTYPE_D3DCOLOR);
    EXPECT_EQ(e[1].offset, 12);
    // A REG line names no usage, and even the colour register comes out as a position.
    EXPECT_EQ(e[1].usage, HOST_DECLUSAGE_POSITION);
    ASSERT_EQ(HostMessageBoxLog().size(), 1u);
    EXPECT_EQ(HostMessageBoxLog()[0].caption, "Vertex Declaration");
    EXPECT_EQ(PR_ParseVertexDecl("", e), 0);
}

} // namespace

namespace {

TEST_F(ShaderTest, CompiledShadersSetTheirConstantsByName) {
    // The matrix is tied to register 4, while the place of tint is left to the compiler.
    const char* source = "float4x4 wvp : register(c4);\n"
                         "float4 tint;\n"
                         "float4 main(float4 p : POSITION) : POSITION { return mul(p, wvp); }\n";
    PR_VertexShader* s = VertexShader("Compiled", source);
    s->kind = PR_SHADER_HLSL;
    // No register numbers are filled in: for a compiled shader the constants are found by name
    // through its constant table.
    PR_ShaderConstant world{}, tint{}, missing{};
    world.kind = 27;
    std::strcpy(world.name, "wvp");
    tint.kind = 25;
    float values[4] = {0.5f, 0.25f, 0, 1};
    std::memcpy(tint.values, values, sizeof values);
    // Five bytes take in the terminator.
    std::memcpy(tint.name, "tint", 5);
    missing.kind = 25;
    std::memset(missing.name, 'x', sizeof missing.name); // unterminated: no such constant
    Bind(s, {world, tint, missing});
    PR_InitializeVertexShader(s, PR_GetVertexDeclaration(1));
    ASSERT_NE(s->shader, nullptr);
    ASSERT_NE(s->constantTable, nullptr);

    HostMatrix m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = float(i * 4 + j);
    PR_State.current.device->SetTransform(HOST_TS_WORLD, &m);
    PR_SetVertexShaderConstants(s);
    float got[16];
    PR_State.current.device->GetVertexShaderConstantF(4, got, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(got[i * 4 + j], m.m[j][i]) << i << j; // the table transposes
    // The register given to tint is not known beforehand, so the table is asked for it before the
    // value is read back.
    HostXHandle handle = s->constantTable->GetConstantByName(0, "tint");
    HostXConstantDesc desc{};
    s->constantTable->GetConstantDesc(handle, &desc);
    float r[4];
    PR_State.current.device->GetVertexShaderConstantF(desc.registerIndex, r, 1);
    EXPECT_EQ(r[0], 0.5f);
    EXPECT_EQ(r[3], 1.0f);
    // The first error is looked up only when the check fails, and then the list has at least one
    // entry.
    EXPECT_TRUE(HostRenderErrors().empty()) << HostRenderErrors()[0].error;
}

} // namespace
