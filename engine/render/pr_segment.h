// Objects, segments and their transform.
//
// A PR_Object is an array of segments (meshes) linked into a hierarchy by
// first-child, next-sibling and parent links. Entities (pr_entity.h) keep a
// state per segment; the transform pass turns an entity's hierarchy into
// world matrices, camera-space box corners, clip codes and screen vertices
// for the active camera and the current viewport.
//
// Every record here is filled by the object reader; the transform never
// follows a link it did not check at load (PR_CheckSegmentLinks), so a
// hierarchy is a tree of in-range segments.
#pragma once

#include "engine/render/pr_state.h"
#include "engine/render/pr_types.h"

#include <cstddef>
#include <cstdint>

struct PR_BufferRecord;
struct PR_Entity;

// Segment flag bits.
enum : uint32_t {
    PR_SEGMENT_LINKED = 0x2,        // reached through another segment's link
    PR_SEGMENT_SOFT_NORMALS = 0x20, // normals transformed in software
    PR_SEGMENT_VISIBLE = 0x40,      // result of the last transform
    PR_SEGMENT_NEVER_CULLED = 0x80,
    PR_SEGMENT_SPRITE = 0x100,
    PR_SEGMENT_LOOPS = 0x200,
    PR_SEGMENT_UNCLIPPED = 0x400, // no vertex had a clip code
    PR_SEGMENT_CONVERTED = 0x800, // drawn from hardware buffers
    PR_SEGMENT_FILE_BUFFERS = 0x2000,
    PR_SEGMENT_SECOND_PASS = 0x4, // drawn after the others of its model
};

// Clip-code bits.
enum : uint32_t {
    PR_CLIP_FAR = 0x1,
    PR_CLIP_TOP = 0x2,    // perspective: y < -z
    PR_CLIP_BOTTOM = 0x4, // perspective: y > z
    PR_CLIP_LEFT = 0x8,
    PR_CLIP_RIGHT = 0x10,
    PR_CLIP_NEAR = 0x20,
};

constexpr uint16_t PR_SCREEN_STATUS = 0xFBFF;
// Out-of-date bit of an entity's cached local matrix of a segment.
constexpr uint32_t PR_SEGMENT_STALE = 0x1000;

struct PR_Vertex {
    float position[3];
    int16_t normal[3]; // units of 1/1024
    PR_ScreenVertex* screen;
    int16_t transformedNormal[3];
};

struct PR_Face {
    uint16_t material;
    uint16_t material2;
    PR_Vertex* corners[3];
    float u[21]; // 3 x channel + corner
    float v[21];
    uint32_t colours[3]; // 0x00BBGGRR
    int16_t normal[3];   // units of 1/1024
    uint8_t fileByte;
    int32_t vertexIndex[3];
};

// Read whole from object files: 61 floats.
struct PR_BoundingBlock {
    float extents[6]; // x0, x1, y0, y1, z0, z1
    PR_Vector3 corners[8];
    PR_Vector3 centre;
    PR_Vector3 transformed[8]; // camera space, written by the transform
    PR_Vector3 cameraCentre;   // sprites
    float radius;
};
static_assert(sizeof(PR_BoundingBlock) == 244);
static_assert(offsetof(PR_BoundingBlock, transformed) == 132);
static_assert(offsetof(PR_BoundingBlock, radius) == 240);

struct PR_RotationKey {
    int32_t time; // frames
    uint16_t flags;
    float values[5];
    PR_Quaternion rotation; // relative to the previous key
    uint8_t block[64];
    PR_Quaternion accumulated; // absolute, PRKF_BuildRotMatrix
};

// Position and scale keys.
constexpr uint16_t PR_KEY_LINEAR = 0x80; // linear from the previous key

struct PR_VectorKey {
    int32_t time;
    uint16_t flags;
    float values[5];
    PR_Vector3 value;
    uint8_t block[64];
};

struct PR_Segment {
    char* name;
    int32_t index;
    int32_t faceCount;
    int32_t vertexCount;
    PR_Face* faces;
    PR_Vertex* vertices;
    PR_ScreenVertex* screenVertices;
    float* channels[7]; // per face: u0, u1, u2, v0, v1, v2
    int32_t channelCount;
    PR_Segment* child;
    PR_Segment* sibling;
    PR_Segment* parent;
    PR_BoundingBlock box;
    PR_LightList lights;
    PR_Matrix world;
    PR_Matrix parentNormal;
    uint32_t flags;
    PR_Vector3 pivot;
    PR_Matrix initial; // translation row: the initial position
    int32_t rotationKeyCount;
    PR_RotationKey* rotationKeys;
    int32_t positionKeyCount;
    PR_VectorKey* positionKeys;
    int32_t scaleKeyCount;
    PR_VectorKey* scaleKeys;
    // Keys the three arrays hold room for when a character's bone motions
    // are loaded into them (0 otherwise).
    int32_t keyCapacity[3];
};

struct PR_Object {
    char* name;
    PR_Segment* segments;
    int32_t segmentCount;
    PR_BoundingBlock box;
    PR_BufferRecord* buffers; // one per segment; null until converted
    int32_t animationLength;  // largest key time, -1 without keys
    uint32_t extra;
};

struct PR_SegmentState {
    PR_Vector3 position;
    PR_Vector3 scale;
    PR_Vector3 angles; // degrees; a sprite reads z
    PR_Matrix rotation;
};

// ---- Segment state of an entity ----

void PR_MoveSegment(PR_Entity* entity, int32_t segment, float dx, float dy, float dz);
void PR_PositionSegment(PR_Entity* entity, int32_t segment, float x, float y, float z);
void PR_ScaleSegmentAbs(PR_Entity* entity, int32_t segment, float sx, float sy, float sz);

// ---- Transform ----

// The viewport the transform projects into (a copy; PR_SetViewport sets it).
void PR_SetCurrentViewport(const PR_Viewport* viewport);

// Positions by matrix into camera space, clip codes and screen positions;
// the codes of the vertices are ORed into the layer's accumulator.
void PR_TransformVertexList(const PR_Vertex* vertices, PR_ScreenVertex* out, int32_t count,
                            const PR_Matrix* matrix);
// count points into camera space (three floats each) and one code per point.
void PR_TransformBoundingBox(const PR_Vector3* points, PR_Vector3* out, uint32_t* codes,
                             int32_t count, const PR_Matrix* matrix);
// The segment, its next siblings and its children.
void PR_TransformSegment(PR_Entity* entity, PR_Segment* segment, const PR_Matrix* parentWorld,
                         const PR_Matrix* parentNormal, const PR_Matrix* view);
// The same for a sprite segment: a centre (vertex 0) and four corners.
void PR_TransformSprite(PR_Entity* entity, PR_Segment* segment, const PR_Matrix* parentWorld,
                        const PR_Matrix* parentNormal, const PR_Matrix* view);
// Index of a vertex in its array; PR_NO_VERTEX for a null argument.
constexpr int32_t PR_NO_VERTEX = -1;
int32_t PR_GetVertexNumber(const PR_Vertex* vertices, const PR_Vertex* vertex);

// Checks an object's hierarchy: every link names a segment of the object,
// and following children and siblings from the top segments (those without
// the linked flag) reaches no segment twice. Sets the linked flag on every
// segment reached through a link. 0, or PR_SEGMENT_ERR_LINKS for a bad
// hierarchy (nothing is changed then). A sprite segment needs five vertices:
// PR_SEGMENT_ERR_SPRITE otherwise.
enum : int32_t {
    PR_SEGMENT_ERR_LINKS = -1,
    PR_SEGMENT_ERR_SPRITE = -2,
};
int32_t PR_CheckSegmentLinks(PR_Object* object);
