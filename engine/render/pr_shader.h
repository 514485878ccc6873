// Vertex and pixel shader records of the rendering layer.
//
// The object-file reader allocates the records and fills them; they live in
// two singly linked lists in allocation order until PR_ShutdownDevice frees
// both lists. Owned blocks come from the layer's allocate hook.
#pragma once

#include "engine/host/host_render_device.h"
#include "engine/host/host_render_tools.h"

#include <cstdint>

struct PR_ShaderConstant {
    uint32_t registerIndex;
    uint32_t kind;
    uint32_t values[4];
    char name[64]; // compiled shaders only
};

enum : uint32_t {
    PR_SHADER_ASSEMBLY = 0,
    PR_SHADER_NONE = 1, // nothing to build
    PR_SHADER_HLSL = 2,
};

struct PR_VertexShader {
    char name[32];
    char* source;          // owned
    uint32_t sourceLength; // bytes with the terminating zero
    uint32_t declarationNumber;
    void* block; // owned
    uint32_t blockLength;
    char* declaration; // owned text
    uint32_t declarationLength;
    uint32_t constantCount;
    PR_ShaderConstant* constants; // owned
    PR_VertexShader* next;
    HostVertexShader* shader;
    HostVertexDeclaration* vertexDeclaration;
    uint32_t kind;
    HostXConstantTable* constantTable;
    uint32_t profile;
};

struct PR_PixelShader {
    char name[32];
    char* source; // owned
    uint32_t sourceLength;
    uint32_t formatNumber;
    uint32_t constantCount;
    PR_ShaderConstant* constants; // owned
    PR_PixelShader* next;
    HostPixelShader* shader;
    uint32_t kind;
    HostXConstantTable* constantTable;
    uint32_t profile;
};

// Release every record's device objects and owned blocks and empty the list.
void PR_FreeVertexShaders();
void PR_FreePixelShaders();
