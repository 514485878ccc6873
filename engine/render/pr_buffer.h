// Hardware buffers of segments: conversion of a segment's faces into vertex
// and index buffers grouped by material, bone palettes of skinned segments,
// tangent frames, and drawing a converted segment pass by pass.
//
// A segment's buffer record holds one run per material; a run holds nodes,
// each one vertex buffer (at most 65534 vertices unless the object reader
// asks for 32-bit indices) with its index buffer and, for skinned segments,
// the palette of the bones its vertices use (at most 28, from register 12).
// Transparent runs are moved to the end so they draw last.
#pragma once

#include "engine/render/pr_segment.h"

#include <cstdint>

struct PR_Material;

// ---- Skins (bone weights of a character layer) ----

struct PR_Influence {
    uint32_t bone;     // bone segment index
    float position[3]; // in the bone's space
    float weight;
};

struct PR_WeightEntry {
    int32_t count;
    PR_Influence* influences;
};

struct PR_Skin {
    int32_t segmentCount;
    PR_WeightEntry** weights; // per segment: one entry per segment vertex
    int32_t* vertexCounts;    // entries of each segment's array
    int32_t boneCount;
    PR_Matrix* offsets; // one per bone segment
};

// ---- Buffer records ----

enum : uint32_t {
    PR_NODE_SOFTWARE = 0x1, // vertices need software vertex processing
    PR_NODE_STRIP = 0x2,    // the index buffer holds a triangle strip
};

constexpr int32_t PR_PALETTE_MAX = 28;
constexpr uint32_t PR_PALETTE_REGISTER = 12;

struct PR_Palette {
    uint32_t* bones; // owned
    int32_t count;
    uint32_t firstRegister;
};

struct PR_BufferNode {
    int32_t vertexCount;
    int32_t indexCount;
    HostVertexBuffer* stream0;
    HostVertexBuffer* stream1; // morph target, filled by the object reader only
    HostIndexBuffer* indices;
    HostIndexBuffer* lines; // built on the first wireframe draw
    int32_t lineCount;
    uint16_t* indexCopy;
    uint32_t format; // FVF; bit 0: read through a vertex declaration
    uint32_t stride;
    PR_BufferNode* next;
    uint32_t flags;
    uint32_t* sourceIndices; // segment vertex of each buffer vertex
    uint32_t minIndex, maxIndex;
    PR_Palette* palette;
};

// Software mesh node of the object reader's second list.
struct PR_MeshNode {
    uint32_t flags; // bit 1 strip, bit 5 32-bit indices, bits 28-31 texture sets
    uint32_t format;
    int32_t vertexCount;
    uint32_t stride;
    int32_t indexCount;
    uint32_t minIndex, maxIndex;
    uint32_t reserved[2];
    void* indices; // owned
    uint32_t reserved2;
    uint32_t* colours;   // owned unless the vertex count is 0 (shared with the first node)
    float* positions;    // likewise
    float* normals;      // likewise
    float* texcoords;    // likewise
    PR_Palette* palette; // owned
    PR_MeshNode* next;
};

struct PR_MaterialRun {
    int32_t material; // index into the material table
    PR_BufferNode* nodes;
    PR_MeshNode* meshNodes;
};

struct PR_BufferRecord {
    int32_t runCount;
    PR_MaterialRun* runs;
    int32_t vertexTotal;
    int32_t triangleTotal;
    uint16_t transparentLast;
    uint16_t sharedVertexBuffer; // runs after the first draw from the first run's buffer
};

// One scratch entry of the converter.
struct PR_ConversionVertex {
    float position[3];
    float normal[3];
    uint32_t colour; // 0xAARRGGBB
    float u[8], v[8];
    uint32_t source;
    uint32_t slots[4];
};

// ---- Buffers ----

// Null (after PR_Error -8) when the device refuses; null without a call for
// more than 65535 vertices without 32-bit indices, or a size past 32 bits.
HostVertexBuffer* MakeVertexBuffer(uint32_t format, uint32_t stride, uint32_t count,
                                   int32_t software);
// 16-bit indices, or 32-bit while the layer's 32-bit index flag is set.
HostIndexBuffer* MakeIndexBuffer(uint32_t count, int32_t software);
void PR_FreeVertexBuffer(HostVertexBuffer* buffer);
void PR_FreeIndexBuffer(HostIndexBuffer* buffer);
// The whole buffer's memory, or null.
void* PR_LockVertexBuffer(HostVertexBuffer* buffer);
void PR_UnlockVertexBuffer(HostVertexBuffer* buffer);
void* PR_LockIndexBuffer(HostIndexBuffer* buffer, uint32_t size);
void PR_UnlockIndexBuffer(HostIndexBuffer* buffer);
// Software or hardware vertex processing for a node; 0 when a shader
// cannot be used on this device (the caller draws with the fixed function).
int32_t PR_SelectVertexProcessing(int32_t wantsShader, uint32_t nodeFlags);

// Frees every record of the object (buffers, indices, palettes, nodes) and
// clears its reference.
void PR_FreeBufferRecords(PR_Object* object);
// Releases the converter's scratch arrays; the next conversion grows them
// again to their minimum sizes.
void PR_FreeScratch();

// ---- Conversion ----

void PR_ConvertObjectToTnL(PR_Object* object);
void PR_ConvertSegmentToTnL(PR_Segment* segment, PR_BufferRecord* record, PR_Skin* skin);
void ConvertBufferToDX(PR_MaterialRun* run);
void PR_SortMaterials(PR_Segment* segment);
int32_t ReturnNumberOfMaterials(PR_Segment* segment);
int32_t PR_IsMaterialTransparent(int32_t material);
// Tangent frames of a buffer in the 72-byte layout with its index list.
void PR_CreateBasisVectors(HostVertexBuffer* vertices, HostIndexBuffer* indices);
int32_t CountNewMatrices(const PR_WeightEntry* entry);
void AddNewMatrices(const PR_WeightEntry* entry);
void PR_ResetPalette();
// The packed palette-slot word of a vertex with count influences.
uint32_t MakePackedBoneIndex(const uint32_t* slots, int32_t count);

// ---- Drawing ----

void PR_RenderSegmentTnL(PR_Entity* entity, PR_Segment* segment);
// Clears the segment renderer's counter word (before each model is drawn).
void PR_ResetSegmentCounter();
void PR_DrawSegmentBuffer(PR_BufferRecord* record);
void PR_SetMatrixPalette(const PR_Palette* palette);
void SetD3DMaterial(const PR_Material* material);
void ConvertPRtoD3DMatrix(const PR_Matrix* source, HostMatrix* destination);
void SetTnLWorldMatrix(const PR_Matrix* matrix);
void PR_ResetDebugColor();
// Sends the scene lights once per scene.
void PR_UploadLights();
