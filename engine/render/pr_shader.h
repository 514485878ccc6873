// Vertex and pixel shader records of the rendering layer, vertex formats and
// vertex declarations.
//
// The object-file reader allocates the records and fills them; they live in
// two singly linked lists in allocation order until PR_ShutdownDevice frees
// both lists. Owned blocks come from the layer's allocate hook. A vertex
// shader's second block is its vertex-format text (PR_ParseFVF); its weight
// field gives the skinning weight count + 1 of vertex declarations (0: none).
//
// Building a shader shows a box and leaves the device object empty when the
// source does not assemble or compile; drawing treats an empty shader as
// absent. Building again releases the objects built before.
#pragma once

#include "engine/host/host_render_device.h"
#include "engine/host/host_render_tools.h"

#include <cstddef>
#include <cstdint>

// 56 bytes, as object files store a binding (their 24-byte form fills the
// fields before the name).
struct PR_ShaderConstant {
    uint32_t registerIndex;
    uint32_t kind;
    uint32_t values[4];
    char name[32]; // compiled shaders only; not always terminated
};
static_assert(sizeof(PR_ShaderConstant) == 56);
static_assert(offsetof(PR_ShaderConstant, name) == 24);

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
    void* block; // owned: the vertex-format text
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
    uint32_t weights; // low 4 bits: weight count + 1 (0 none)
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
// Releases only the device objects of both lists (shaders, declarations,
// constant tables); every record keeps its source, vertex-format text,
// declaration text and bindings, so its objects can be built again.
void PR_ReleaseShaderObjects();
// The elements a vertex shader is built with: those of its declaration text
// when the text parses to at least one element (a text starting with a
// carriage return counts as none when crIsNone is set), else the built-in
// declaration of its number (null for an unknown number). scratch holds
// PR_DECL_CAPACITY entries.
const HostVertexElement* PR_VertexShaderElements(const PR_VertexShader* shader, bool crIsNone,
                                                 HostVertexElement* scratch);

// ---- Records ----

// A zeroed record appended to its list; null without memory.
PR_VertexShader* PR_AllocVertexShader();
PR_PixelShader* PR_AllocPixelShader();
// First record whose name equals name ignoring case; null when none.
PR_VertexShader* PR_FindVertexShader(const char* name);
PR_PixelShader* PR_FindPixelShader(const char* name);

// ---- Building the device objects ----

// Kind 1 builds nothing, kind 2 goes to the compiled form. The source is
// its first sourceLength - 1 bytes (up to a terminating zero); a length of
// 0 is an empty source.
void PR_InitializeVertexShader(PR_VertexShader* shader, const HostVertexElement* elements);
void PR_InitializePixelShader(PR_PixelShader* shader);
void PR_InitializeHLSLVertexShader(PR_VertexShader* shader, const HostVertexElement* elements);
void PR_InitializeHLSLPixelShader(PR_PixelShader* shader);
// The compiler profile of a record's profile number.
const char* PR_VertexShaderProfile(uint32_t profile);
const char* PR_PixelShaderProfile(uint32_t profile);

// ---- Constants ----

constexpr uint32_t PR_VERTEX_REGISTERS = 256;
constexpr uint32_t PR_PIXEL_REGISTERS = 32;

// Sends count registers of four floats; a range past the registers sends
// nothing (HOST_ERR_INVALIDCALL).
HostResult PR_SetVertexShaderConstant(uint32_t first, const float* values, uint32_t count);
HostResult PR_SetPixelShaderConstant(uint32_t first, const float* values, uint32_t count);
// Refreshes binding row from the layer's state into its register's shadow
// and sends it; a row past the count, or a binding whose registers do not
// fit, does nothing.
void PR_InitializeVertexShaderConstant(PR_VertexShader* shader, uint32_t row);
void PR_InitializePixelShaderConstant(PR_PixelShader* shader, uint32_t row);
void PR_InitializeHLSLVertexShaderConstant(PR_VertexShader* shader, uint32_t row);
void PR_InitializeHLSLPixelShaderConstant(PR_PixelShader* shader, uint32_t row);
// By name through the constant table: a matrix for count 16, a vector for
// 4, a float for 1, else count floats. Nothing without a table or name.
void PR_SetHLSLVertexShaderConstant(PR_VertexShader* shader, const char* name, const float* values,
                                    uint32_t count);
void PR_SetHLSLPixelShaderConstant(PR_PixelShader* shader, const char* name, const float* values,
                                   uint32_t count);
// Every binding of the shader (assembled: one by one; compiled: the table's
// defaults first).
void PR_SetVertexShaderConstants(PR_VertexShader* shader);

// ---- Vertex formats and declarations ----

// FVF code and stride of a vertex-format text; 0x52 and 28 for none.
uint32_t PR_ParseFVF(const char* text, uint32_t* stride);

// Room of a declaration array: 64 elements and the end marker.
constexpr int32_t PR_DECL_CAPACITY = 65;
// Parses declaration text into elements (PR_DECL_CAPACITY entries). Every
// element written is complete (unknown names give 0) and the list always
// ends with the end marker. The element count without the marker; 0 for an
// empty text (elements untouched then).
int32_t PR_ParseVertexDecl(const char* text, HostVertexElement* elements);
// Built-in declaration n (1 to 8 texture sets); null for other n.
const HostVertexElement* PR_GetVertexDeclaration(int32_t n);
