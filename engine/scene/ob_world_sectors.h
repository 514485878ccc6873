// The sector tree of a world: a hierarchy of axis-aligned boxes whose leaves
// hold lists of triangles. The world object keeps one sector object per
// leaf and culls sectors against view frustums with it; the collision layer
// finds the triangles near a sphere, a box, a sweep or a ray with it, and
// the sector objects near a moving object.
//
// A world-sector resource record (kind 8) stores the tree as
// ObWorldSectorsStored at the start of its data, little-endian whatever the
// host, with its arrays given as byte offsets from the record's first byte
// (header included). The record is prepared once (ObWorldSectorsPrepare):
// every offset, count and index is checked against the record's bytes, no
// node may be reached twice from the root, and a native ObWorldSectors with
// the nodes, the triangles (expanded into the prepared form of the narrow
// phase) and the vertices is kept beside the record (RsRecordSetNative). The
// record's bytes are never changed.
//
// Main thread only: the walks and queries share the query scratch state.
#pragma once

#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"
#include "engine/util/r0_math.h"

#include <cstddef>
#include <cstdint>

struct RsRecord;
class ObWorldSector;

// ---- Stored layouts (little-endian) ----

struct ObWorldSectorsStored {
    uint32_t nodes; // offset of the node array; 0 none
    uint32_t nodeCount;
    float boxMin[3]; // around the whole tree
    float boxMax[3];
    uint8_t ownership; // 0 in a resource; never read from it
    uint8_t reserved0[3];
    uint32_t triangleCount;
    uint32_t vertices; // offset of the vertex array (3 x f32 each); 0 none
    uint32_t vertexCount;
    uint32_t reserved1;
    uint32_t triangles; // offset of the triangle array; 0 none
};
static_assert(sizeof(ObWorldSectorsStored) == 56);
static_assert(offsetof(ObWorldSectorsStored, boxMin) == 8);
static_assert(offsetof(ObWorldSectorsStored, ownership) == 32);
static_assert(offsetof(ObWorldSectorsStored, triangleCount) == 36);
static_assert(offsetof(ObWorldSectorsStored, vertices) == 40);
static_assert(offsetof(ObWorldSectorsStored, triangles) == 52);

struct ObWorldSectorNodeStored {
    uint32_t word;       // not read
    int32_t firstChild;  // -1 for a leaf
    int32_t nextSibling; // -1 at the end of the list
    float boxMin[3];
    float boxMax[3];
    uint32_t segment;      // the world model's segment drawing the sector
    uint32_t triangleList; // offset of i32 triangle indexes; 0 none
    uint32_t triangleCount;
};
static_assert(sizeof(ObWorldSectorNodeStored) == 48);
static_assert(offsetof(ObWorldSectorNodeStored, boxMin) == 12);
static_assert(offsetof(ObWorldSectorNodeStored, segment) == 36);
static_assert(offsetof(ObWorldSectorNodeStored, triangleCount) == 44);

struct ObWorldSectorPlaneStored {
    float normal[3];
    float offset;
};
struct ObWorldSectorTriangleStored {
    ObWorldSectorPlaneStored face; // dot(normal, p) + offset = 0 on the plane
    uint32_t vertex[3];
    ObWorldSectorPlaneStored edges[3]; // normals pointing into the triangle
    uint32_t surfaceId;
};
static_assert(sizeof(ObWorldSectorTriangleStored) == 80);
static_assert(offsetof(ObWorldSectorTriangleStored, vertex) == 16);
static_assert(offsetof(ObWorldSectorTriangleStored, edges) == 28);
static_assert(offsetof(ObWorldSectorTriangleStored, surfaceId) == 76);

// ---- The native tree ----

// Ownership bits: what ObWorldSectorsFree and ObWorldSectorsDestroy free. A
// prepared tree has none: it lives with the heap it was prepared on.
enum : uint8_t {
    OB_SECTORS_OWN_NODES = 0x1,
    OB_SECTORS_OWN_TRIANGLES = 0x2,
    OB_SECTORS_OWN_VERTICES = 0x4,
    OB_SECTORS_OWN_TREE = 0x8,
};

struct ObWorldSectorTriangle {
    ClTriangle triangle; // stored planes, corners from the vertex array
    uint32_t surfaceId;
};

struct ObWorldSectorNode {
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    int32_t parent = -1; // -1 for the root and nodes not under it
    ClAxisBox box;
    int32_t segment = -1;            // as stored
    ObWorldSector* sector = nullptr; // the world's sector object of a leaf
    // The record's list of indexes into the tree's triangles (little-endian,
    // checked): read with ObWorldSectorTriangleIndex.
    const uint8_t* triangleList = nullptr;
    uint32_t triangleCount = 0;
};

struct ObWorldSectors {
    ObWorldSectorNode* nodes = nullptr; // node 0 is the root
    uint32_t nodeCount = 0;
    ClAxisBox box;
    uint8_t ownership = 0;
    ObWorldSectorTriangle* triangles = nullptr;
    uint32_t triangleCount = 0;
    MpVector3D* vertices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t leafCount = 0;
};

// The kind-8 preparation (installed with RsRecordSetPreparer when the
// collision manager starts). Refuses (-3010, a trace, nothing kept) a record
// shorter than its tree, an array (nodes x 48, triangles x 80, vertices x
// 12, each node's list x 4) that leaves the record, a child or sibling index
// or a list entry or vertex index past its array, and a node reached twice
// from the root (a cycle or a shared subtree); -4 without memory. A zero
// triangle or vertex offset (nodes too) means none; a node whose list offset
// or count is zero has no triangles.
int32_t ObWorldSectorsPrepare(RsRecord* record, uint32_t bytes);
// The tree of a prepared world-sector record; null for null, another kind, a
// record not prepared or refused. Look it up once and keep it: the side
// table takes a lock and a scan.
ObWorldSectors* ObWorldSectorsFromResource(RsRecord* record);
// Frees what ownership marks as allocated and keeps only OB_SECTORS_OWN_TREE;
// Destroy then frees the tree itself when that bit says so. Null is ignored.
void ObWorldSectorsFree(ObWorldSectors* tree);
void ObWorldSectorsDestroy(ObWorldSectors* tree);

// ---- Accessors ----

// The node of the index; null out of range (or without a tree).
ObWorldSectorNode* ObWorldSectorsGetNode(const ObWorldSectors* tree, int32_t index);
bool ObWorldSectorIsLeaf(const ObWorldSectorNode* node);
// Entry k (below the node's triangle count) of the node's triangle list.
uint32_t ObWorldSectorTriangleIndex(const ObWorldSectorNode* node, uint32_t k);
void ObWorldSectorGetCentre(const ObWorldSectorNode* node, MpVector3D* out);
// The sphere around the tree's box, and the box.
void ObWorldSectorsGetSphere(const ObWorldSectors* tree, MpVector3D* outCentre, float* outRadius);
void ObWorldSectorsGetBox(const ObWorldSectors* tree, MpVector3D* outMin, MpVector3D* outMax);

// ---- Walks ----

// Called for a leaf met by a walk; a box walk stops when it answers 0.
using ObWorldSectorsLeafFn = int32_t (*)(ObWorldSectors* tree, ObWorldSectorNode* node,
                                         int32_t index, void* context);
// From the root: a node whose box misses the query box is skipped with its
// subtree; one strictly inside it is taken whole, with no box test below;
// leaves met go to leafFn, in sibling order. The number of leaves handed to
// leafFn (the one that stopped the walk counted).
uint32_t ObWorldSectorsQueryBox(ObWorldSectors* tree, const ClAxisBox* box,
                                ObWorldSectorsLeafFn leafFn, void* context);
// The same against a view frustum (ClFrustumClassifyAxisBox); leafFn's answer
// is not looked at.
uint32_t ObWorldSectorsWalkFrustum(ObWorldSectors* tree, const ClFrustum* frustum,
                                   ObWorldSectorsLeafFn leafFn, void* context);
// Every leaf in array order (also leaves not under the root); their number.
uint32_t ObWorldSectorsForEachLeaf(ObWorldSectors* tree, ObWorldSectorsLeafFn fn, void* context);
// The box walk with the box around the ray's segment.
uint32_t ObWorldSectorsQueryRay(ObWorldSectors* tree, const ClRay* ray, ObWorldSectorsLeafFn leafFn,
                                void* context);

// ---- Collision ----
//
// Each writes into the given results (count set; contacts need an array)
// and the query scratch state (cl_query.h); 1 when something was found,
// else 0. Walks end when the results are full, or at CL_MAX_CANDIDATES
// candidates for the sweeps.

// The static sphere against the triangles: per triangle touched the
// triangle's point nearest the centre, the normal towards the centre, face
// plane, depth and surface id.
int32_t ObWorldSectorsCollideSphere(ObWorldSectors* tree, const R0Sphere* sphere,
                                    ClContactResults* results);
// The static oriented box: each box contact with the surface id, face plane
// and triangle.
int32_t ObWorldSectorsCollideBox(ObWorldSectors* tree, const ClOrientedBox* box,
                                 ClContactResults* results);
// The sphere of the radius swept along the ray: the candidates of the sweep
// whose distance is less than CL_CANDIDATE_TOLERANCE beyond the nearest are
// copied into the results with their position at contact on the ray, the
// face normal as normal and depth = radius - signed distance of the ray's
// end to the face plane. 1 when one was kept.
int32_t ObWorldSectorsSweepSphere(ObWorldSectors* tree, const ClRay* ray, float radius,
                                  ClContactResults* results);
// The box swept from its matrix's translation to the current matrix's: every
// candidate copied (room permitting), depth = travel - distance. 1 on a hit.
int32_t ObWorldSectorsSweepBox(ObWorldSectors* tree, const ClOrientedBox* box,
                               const R0Matrix* current, ClContactResults* results);
// After a box sweep that hit: the box at its final place against each
// candidate's triangle (ClBoxTriangleContacts), each contact with the
// candidate's triangle, plane, distance, position at contact and surface id.
// 1 whenever the last sweep hit (the count may be 0), else 0.
int32_t ObWorldSectorsBoxContacts(ObWorldSectors* tree, const ClOrientedBox* box,
                                  ClContactResults* results);
// The nearest triangle the ray's segment crosses (from the front only with
// result flag CL_RESULT_FIRST_SURFACE: a start behind the face plane by more
// than CL_EPSILON misses it), the crossing on the inner side of all three
// edge planes: 1 with point, face normal, surface id and distance in contact
// 0 (count 1) when the results have room, else 0.
int32_t ObWorldSectorsRayTest(ObWorldSectors* tree, const ClRay* ray, ClContactResults* results);

// ---- Debug drawing ----

// Draws the node's subtree (0: the whole tree): each node's triangles in the
// triangle colour (null: none) with the triangle flags, carried by the matrix
// when given; with box flag 1 each box in the box colour; with box flag 2
// each box filled in the next colour of a cycle of six (restarting at the
// node drawn first) and outlined in white. The debug colour is restored.
void ObWorldSectorsDebugDraw(const ObWorldSectors* tree, int32_t node, const float boxColour[4],
                             const float triangleColour[4], const R0Matrix* matrix, uint32_t flags,
                             uint32_t triangleFlags);
