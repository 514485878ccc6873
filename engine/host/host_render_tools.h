// The render kit's helper library: matrix helpers, vertex sizes, the shader
// assembler and compiler with their constant tables.
//
// Shaders are never executed. The assembler checks the version token and
// makes a token stream; the compiler checks the profile and the entry
// function and builds a constant table from the uniform declarations it can
// read at file scope (float, floatN, floatRxC and arrays of them; a
// "register(cN)" binding or the next free register). The table's setters
// write the device's constant registers: matrices go column by column (a
// float4x4 set from M lands as transpose(M) in four registers).
#pragma once

#include "engine/host/host_render_device.h"

#include <cstdint>

class HostXBuffer : public HostRenderObject {
  public:
    virtual const void* GetBufferPointer() = 0;
    virtual uint32_t GetBufferSize() = 0;
};

// Handle of a constant in a table: 0 none.
using HostXHandle = uint32_t;

struct HostXConstantDesc {
    char name[64];
    uint32_t registerIndex;
    uint32_t registerCount;
    uint32_t rows;     // 1 for scalars and vectors
    uint32_t columns;  // 1 for scalars
    uint32_t elements; // array length, 1 for none
};

class HostXConstantTable : public HostRenderObject {
  public:
    virtual uint32_t GetConstantCount() = 0;
    // parent must be 0 (no structures).
    virtual HostXHandle GetConstantByName(HostXHandle parent, const char* name) = 0;
    virtual HostXHandle GetConstant(HostXHandle parent, uint32_t index) = 0;
    virtual HostResult GetConstantDesc(HostXHandle constant, HostXConstantDesc* desc) = 0;
    virtual HostResult SetDefaults(HostRenderDevice* device) = 0;
    virtual HostResult SetMatrix(HostRenderDevice* device, HostXHandle constant,
                                 const HostMatrix* matrix) = 0;
    virtual HostResult SetVector(HostRenderDevice* device, HostXHandle constant,
                                 const float* vector4) = 0;
    virtual HostResult SetFloat(HostRenderDevice* device, HostXHandle constant, float value) = 0;
    virtual HostResult SetFloatArray(HostRenderDevice* device, HostXHandle constant,
                                     const float* values, uint32_t count) = 0;
};

// out = a x b; returns out. out may be a or b.
HostMatrix* HostXMatrixMultiply(HostMatrix* out, const HostMatrix* a, const HostMatrix* b);
HostMatrix* HostXMatrixTranspose(HostMatrix* out, const HostMatrix* m);

// Bytes of one vertex of a flexible vertex format.
uint32_t HostXGetFVFVertexSize(uint32_t fvf);

// Assembles shader text of length bytes. On success *code holds the tokens;
// on failure *errors (when asked for) holds the error text.
HostResult HostXAssembleShader(const char* source, uint32_t length, uint32_t flags,
                               HostXBuffer** code, HostXBuffer** errors);

// Compiles shader text for a profile ("vs_1_1", "vs_2_0", "vs_2_sw", "ps_1_1"
// to "ps_1_4", "ps_2_0", "ps_2_sw") with an entry function. table may be null.
HostResult HostXCompileShader(const char* source, uint32_t length, const char* entry,
                              const char* profile, uint32_t flags, HostXBuffer** code,
                              HostXBuffer** errors, HostXConstantTable** table);
