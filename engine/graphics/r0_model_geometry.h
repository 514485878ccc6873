// Geometry routines of the model layer over an object's hardware buffers:
// its triangles, its skinned vertices written back, and a walk over its
// vertices.
#pragma once

#include "engine/render/pr_segment.h"

#include <cstdint>

// One triangle of a segment's index buffers: the segment number and three
// vertex indices with the running base added.
struct R0ModelTriangle {
    int32_t segment;
    int32_t vertex[3];
};

// The triangles of every segment's buffer nodes: a triangle list gives one
// per three indices, a strip (PR_NODE_STRIP) one per index after the second
// with alternating winding, skipping degenerate ones (two equal indices).
// With an output each triangle is written there (the caller sizes it by a
// first call without one). Indices are read in the width of each index
// buffer, never past its end. The base grows by the first segment's vertex
// count. The triangle count; 0 for an object without buffers.
int32_t R0ModelCollectTriangles(const PR_Object* object, R0ModelTriangle* out, int32_t* base);

// Writes each skinned vertex's position, and its normal (16-bit fixed point,
// 1024 = 1.0, written as floats), into the segments' vertex buffers. The
// number of vertices written.
int32_t R0ModelUploadSkinnedVertices(PR_Object* object);

// One output element of the vertex walk (40 bytes): position, normal and
// colour channels.
struct R0ModelVertexItem {
    float position[3];
    float normal[3];
    float red, green, blue, alpha;
};
static_assert(sizeof(R0ModelVertexItem) == 40);

// The addresses of one vertex in a locked buffer (offsets 0, 12, 24, 28, 36
// and 44); a field that does not fit the node's stride is null.
struct R0ModelVertexView {
    float* position;
    float* normal;
    uint32_t* colour;
    float* texture[3];
};

enum : int32_t {
    R0_MODEL_VISIT = 0,        // call the callback
    R0_MODEL_COUNT = 1,        // count only
    R0_MODEL_COUNT_BUFFER = 2, // count only
};

using R0ModelVertexCallback = void (*)(const R0ModelVertexView& vertex, R0ModelVertexItem* item,
                                       void* user);

// Visits the vertices of one segment (or of all for -1) of the object's
// buffers: mode 1 or 2 only counts; mode 0 locks each vertex buffer and calls
// the callback once per vertex with its view and the next output element
// (null without an output array). The number of vertices counted or
// visited; 0 for a segment out of range or a missing callback.
int32_t R0ModelForEachVertex(const PR_Object* object, int32_t segment,
                             R0ModelVertexCallback callback, int32_t mode,
                             R0ModelVertexItem* output, void* user);
// The same for the buffer nodes of the runs that draw with the material
// table index (-1: all).
int32_t R0ModelForEachMaterialVertex(const PR_Object* object, int32_t segment, int32_t material,
                                     R0ModelVertexCallback callback, int32_t mode,
                                     R0ModelVertexItem* output, void* user);

struct R0Model;
using R0ModelTexCoordVisit = void (*)(float* u, float* v, void* user);
// Calls visit(u, v, user) for coordinate set n of every buffer vertex of the
// material's runs, or of every corner of the material's faces for an object
// without buffers (material a table index, -1 all; segment -1 all; level as
// R0ModelGetVertices). An object with buffers has its faces' corners
// visited too (not counted), so what hit tests read of the faces moves with
// what is drawn. The number of pairs visited.
int32_t R0ModelWalkTexCoords(const R0Model* model, int32_t segment, int32_t material, int32_t level,
                             int32_t set, R0ModelTexCoordVisit visit, void* user);
