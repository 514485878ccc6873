// Object files: vertex and pixel shader chunks, and the binding of the
// mapped materials' shaders by name.
//
// Layout read here (little-endian). A shader chunk is a u16 count, then per
// shader, where "block" is a u32 length and that many bytes:
//   vertex form 1  name; u32 declaration; block source; u32 n; n x 24-byte bindings
//   vertex form 2  name; u32 declaration; block source, second block,
//                  declaration text; u32 n; n x 24-byte bindings
//   vertex form 3  name; u32 word (declaration | HLSL profile << 16); u32 kind
//                  (0 assembly, 1 nothing to build, 2 HLSL); the three blocks;
//                  u32 n; n x 56-byte bindings
//   pixel form 1   name; u32 format; block source; u32 n; n x 24-byte bindings
//   pixel form 2   as form 1 with 56-byte bindings
//   pixel form 3   name; u32 word (format | HLSL profile << 16); u32 kind;
//                  block source; u32 n; n x 56-byte bindings
// A 24-byte binding holds register, kind and four values; the 56-byte one
// adds the HLSL constant's 32-byte name.
#include "engine/graphics/r0_material.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_objfile_local.h"
#include "engine/render/pr_shader.h"

#include <cstring>

namespace {

constexpr uint32_t SHORT_BINDING = 24, LONG_BINDING = 56, BINDING_NAME = 32;

struct Block {
    char* data = nullptr; // zero-terminated copy
    uint32_t length = 0;
};

Block ReadBlock() {
    Block b;
    uint32_t length = PR_ReadU32();
    if (PR_Loader.failed || !PR_CountFits(length, 1)) {
        PR_LoadFault();
        return b;
    }
    b.data = static_cast<char*>(PR_MemAlloc(length + 1));
    if (b.data == nullptr) {
        PR_LoadFault();
        return b;
    }
    PR_ReadBytes(b.data, length);
    b.data[length] = '\0';
    b.length = length;
    return b;
}

void Drop(Block& b) {
    if (b.data != nullptr)
        PR_MemFree(b.data);
    b = Block{};
}

struct Bindings {
    PR_ShaderConstant* rows = nullptr;
    uint32_t count = 0;
};

Bindings ReadBindings(uint32_t fileSize) {
    Bindings out;
    uint32_t count = PR_ReadU32();
    if (PR_Loader.failed || !PR_CountFits(count, fileSize)) {
        PR_LoadFault();
        return out;
    }
    if (count == 0)
        return out;
    out.rows = static_cast<PR_ShaderConstant*>(PR_AllocArray(count, sizeof(PR_ShaderConstant)));
    if (out.rows == nullptr)
        return out;
    out.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        PR_ShaderConstant& c = out.rows[i];
        c.registerIndex = PR_ReadU32();
        c.kind = PR_ReadU32();
        for (uint32_t& v : c.values)
            v = PR_ReadU32();
        if (fileSize == LONG_BINDING) {
            PR_ReadBytes(c.name, BINDING_NAME);
            c.name[BINDING_NAME - 1] = '\0';
        }
    }
    return out;
}

// The shader's name into the loader's buffer; shorter than 32 characters.
bool ReadShaderName() {
    if (!PR_ReadName())
        return false;
    if (std::strlen(PR_Loader.name) >= 32) {
        PR_LoadFault();
        return false;
    }
    return true;
}

void ReadVertexShader(uint16_t id) {
    if (!ReadShaderName())
        return;
    char name[32];
    std::memcpy(name, PR_Loader.name, sizeof name);
    uint32_t declaration = 0, profile = 0, kind = PR_SHADER_ASSEMBLY;
    if (id == PR_CHUNK_VERTEX_SHADERS_3) {
        uint32_t word = PR_ReadU32();
        declaration = word & 0xFFFF;
        profile = word >> 16;
        kind = PR_ReadU32();
    } else {
        declaration = PR_ReadU32();
    }
    Block source = ReadBlock(), second, text;
    if (id != PR_CHUNK_VERTEX_SHADERS_1) {
        second = ReadBlock();
        text = ReadBlock();
    }
    Bindings bindings =
        ReadBindings(id == PR_CHUNK_VERTEX_SHADERS_3 ? LONG_BINDING : SHORT_BINDING);
    PR_VertexShader* shader = nullptr;
    if (!PR_Loader.failed && PR_FindVertexShader(name) == nullptr)
        shader = PR_AllocVertexShader();
    if (shader == nullptr) { // already loaded, or the file is bad
        Drop(source);
        Drop(second);
        Drop(text);
        if (bindings.rows != nullptr)
            PR_MemFree(bindings.rows);
        return;
    }
    std::memcpy(shader->name, name, sizeof name);
    shader->declarationNumber = declaration;
    shader->profile = profile;
    shader->kind = kind;
    shader->source = source.data;
    shader->sourceLength = source.length;
    shader->block = second.data;
    shader->blockLength = second.length;
    shader->declaration = text.data;
    shader->declarationLength = text.length;
    shader->constants = bindings.rows;
    shader->constantCount = bindings.count;
    HostVertexElement elements[PR_DECL_CAPACITY];
    const HostVertexElement* used =
        PR_VertexShaderElements(shader, id == PR_CHUNK_VERTEX_SHADERS_3, elements);
    if (kind == PR_SHADER_ASSEMBLY || kind == PR_SHADER_HLSL)
        PR_InitializeVertexShader(shader, used);
}

void ReadPixelShader(uint16_t id) {
    if (!ReadShaderName())
        return;
    char name[32];
    std::memcpy(name, PR_Loader.name, sizeof name);
    uint32_t format = 0, profile = 0, kind = PR_SHADER_ASSEMBLY;
    if (id == PR_CHUNK_PIXEL_SHADERS_3) {
        uint32_t word = PR_ReadU32();
        format = word & 0xFFFF;
        profile = word >> 16;
        kind = PR_ReadU32();
    } else {
        format = PR_ReadU32();
    }
    Block source = ReadBlock();
    Bindings bindings = ReadBindings(id == PR_CHUNK_PIXEL_SHADERS_1 ? SHORT_BINDING : LONG_BINDING);
    PR_PixelShader* shader = nullptr;
    if (!PR_Loader.failed && PR_FindPixelShader(name) == nullptr)
        shader = PR_AllocPixelShader();
    if (shader == nullptr) {
        Drop(source);
        if (bindings.rows != nullptr)
            PR_MemFree(bindings.rows);
        return;
    }
    std::memcpy(shader->name, name, sizeof name);
    shader->formatNumber = format;
    shader->profile = profile;
    shader->kind = kind;
    shader->source = source.data;
    shader->sourceLength = source.length;
    shader->constants = bindings.rows;
    shader->constantCount = bindings.count;
    if (kind == PR_SHADER_ASSEMBLY)
        PR_InitializePixelShader(shader);
    else if (kind == PR_SHADER_HLSL)
        PR_InitializeHLSLPixelShader(shader);
}

} // namespace

void PR_ReadShaderChunk(uint16_t id) {
    const bool vertex = id == PR_CHUNK_VERTEX_SHADERS_1 || id == PR_CHUNK_VERTEX_SHADERS_2 ||
                        id == PR_CHUNK_VERTEX_SHADERS_3;
    uint16_t count = PR_ReadU16();
    for (uint16_t i = 0; i < count && !PR_Loader.failed; ++i) {
        if (vertex)
            ReadVertexShader(id);
        else
            ReadPixelShader(id);
    }
}

void PR_BindMaterialShaders() {
    const PR_ObjectLoader& l = PR_Loader;
    for (int32_t i = 0; i < l.mapCount; ++i) {
        PR_Material* m = R0MaterialAt(l.materialMap[i]);
        if (m == nullptr)
            continue;
        m->vertexShader = PR_FindVertexShader(m->vertexShaderName);
        m->pixelShader = PR_FindPixelShader(m->pixelShaderName);
    }
}
