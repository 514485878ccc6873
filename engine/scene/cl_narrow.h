// Narrow-phase tests: spheres, axis-aligned boxes and oriented boxes against
// each other, and spheres and oriented boxes against single triangles, at one
// place or swept along a displacement.
//
// All arithmetic is in 32-bit floats with CL_EPSILON (0.00001) as tolerance;
// nothing allocates. Every test answers yes or no and writes its contacts
// into the current results (cl_contact.h) as its result flags ask.
//
// A vector too short to normalise never yields a not-a-number value: a
// triangle of no area is degenerate (zero face normal) and touches nothing,
// and each test states its fallback where a direction is undefined.
#pragma once

#include "engine/scene/cl_intersect.h"
#include "engine/util/r0_math.h"

#include <cstdint>

struct ClContactResults;

// A triangle prepared for tests: its face plane, its corners and the three
// edge planes (each holding an edge and the face normal, normals pointing
// inwards), for the edges P0->P1, P1->P2, P2->P0.
struct ClTriangle {
    ClPlane plane;
    MpVector3D corners[3];
    ClPlane edges[3];
};

// A box in its own frame: local corners and the matrix (rows right, up, at,
// position) that carries it into the world. The matrix is the caller's and
// must outlive the box's use.
struct ClOrientedBox {
    MpVector3D min;
    MpVector3D max;
    const R0Matrix* matrix;
};

// --- Prepared forms ------------------------------------------------------------

// Prepares the triangle P0, P1, P2. A triangle whose face normal cannot be
// normalised (no area) gets a zero face normal and edge planes: it is
// degenerate and every test reports no contact with it.
void ClTriangleInit(ClTriangle* triangle, const MpVector3D* p0, const MpVector3D* p1,
                    const MpVector3D* p2);
bool ClTriangleIsDegenerate(const ClTriangle* triangle);
// The signed distance to each edge plane is at least -CL_EPSILON (false for
// a degenerate triangle).
bool ClPointInTriangle(const ClTriangle* triangle, const MpVector3D* p);
// The plane with normal n normalised through p (a zero normal and offset 0
// when n is too short).
void ClPlaneFromNormal(ClPlane* out, const MpVector3D* n, const MpVector3D* p);
// The plane through p holding the edge direction and the face normal, its
// normal normalise(faceNormal x edge).
void ClPlaneFromEdges(ClPlane* out, const MpVector3D* faceNormal, const MpVector3D* edge,
                      const MpVector3D* p);
// The matrix applied to the local midpoint.
void ClBoxCentre(const ClOrientedBox* box, MpVector3D* out);
// The eight local corners in the axis-aligned order, carried by the matrix.
void ClBoxCorners(const ClOrientedBox* box, MpVector3D out[8]);
// The axis-aligned box around the eight corners.
void ClBoxBounds(const ClOrientedBox* box, ClAxisBox* out);
// Flag 1 the edges, flag 2 the faces filled, in the current debug colour.
int32_t ClBoxDebugDraw(const ClOrientedBox* box, uint32_t flags);

// --- Shape pairs (each sets the results' count: 1 on contact, else 0) ---------

// Contact when the centres are at most rA + rB apart. Normal (flag normal or
// point) from B towards A, (0, 1, 0) for coincident centres; point between
// the surfaces; depth rA + rB - distance.
bool ClSphereSphere(const R0Sphere* a, const R0Sphere* b, ClContactResults* results);
// Touching boxes overlap; no details.
bool ClAxisBoxOverlap(const ClAxisBox* a, const ClAxisBox* b, ClContactResults* results);
// A centre outside the box: the box point nearest it, the normal from the
// box towards the sphere. A centre inside (on a face counts as inside): the
// centre itself, and normal and depth along the axis where the centre lies
// farthest from the middle.
bool ClAxisBoxSphere(const ClAxisBox* box, const R0Sphere* sphere, ClContactResults* results);
bool ClBoxSphere(const ClOrientedBox* box, const R0Sphere* sphere, ClContactResults* results);
// Separating axes: the three axes of each box, then the nine cross products
// (axes of A outer, of B inner). The contact lies on the axis of least
// penetration (earlier axes win ties; cross products too short to give a
// direction are skipped); its normal points from B towards A.
bool ClBoxBox(const ClOrientedBox* a, const ClOrientedBox* b, ClContactResults* results);
bool ClAxisBoxVsBox(const ClAxisBox* a, const ClOrientedBox* b, ClContactResults* results);

// --- Triangles -------------------------------------------------------------------

// The point of the triangle's three edges nearest p (earlier edge on ties);
// returns its squared distance. edge (0 for P0->P1, 1 for P1->P2, 2 for
// P2->P0) and inside (1 strictly between the edge's corners, 0 at a corner)
// may be null.
float ClTriangleClosestEdgePoint(const ClTriangle* triangle, const MpVector3D* p, MpVector3D* out,
                                 int32_t* edge, int32_t* inside);
// Whether the sphere reaches the triangle, with the triangle point nearest
// its centre.
bool ClSphereTouchesTriangle(const ClTriangle* triangle, const R0Sphere* sphere,
                             MpVector3D* nearest);
// Static sphere against triangle: the nearest triangle point, the normal
// from it towards the centre (the face normal for a centre on the triangle)
// and the depth.
bool ClSphereTriangle(const ClTriangle* triangle, const R0Sphere* sphere, MpVector3D* point,
                      MpVector3D* normal, float* depth);
// The sphere of the radius moving along centreRay against the front of the
// triangle: where its centre is at first contact, the contact normal and the
// distance along the ray (negative when it starts embedded).
bool ClSweepSphereTriangle(const ClTriangle* triangle, float radius, const ClRay* centreRay,
                           MpVector3D* centreAtContact, MpVector3D* normal, float* distance);
// Depth radius - signed distance; no contact when negative.
bool ClSpherePlane(const ClPlane* plane, const R0Sphere* sphere, MpVector3D* point,
                   MpVector3D* normal, float* depth);

// The ranges of the triangle's corners and of the box along an axis.
void ClTriangleProject(const ClTriangle* triangle, const MpVector3D* axis, float* min, float* max);
void ClBoxProject(const ClOrientedBox* box, const MpVector3D* axis, float* min, float* max);
// One axis of a sweep: the box range moving at speed (per unit of sweep
// distance) against the triangle's. Narrows entry (kept as the largest) and
// exit (kept as the smallest); false when this axis keeps them apart.
bool ClSweepInterval(float boxMin, float boxMax, float triangleMin, float triangleMax, float speed,
                     float* entry, float* exit);
// Static box against triangle by separating axes (face normal, the box's
// three axes, the three edges crossed with them); on overlap true, with the
// contacts of ClBoxTriangleContacts (possibly none).
bool ClBoxTriangle(const ClTriangle* triangle, const ClOrientedBox* box, ClContactResults* results);
// The box moved by displacement: one contact at the triangle's centroid with
// the face normal, the distance of first contact and the box's translation
// there. A displacement shorter than CL_EPSILON is the static test.
bool ClSweepBoxTriangle(const ClTriangle* triangle, const ClOrientedBox* box,
                        const MpVector3D* displacement, ClContactResults* results);
// Up to three contacts (the results' room, 1 to 3) at the box corners
// deepest behind the triangle's plane, each with the face normal.
bool ClBoxTriangleContacts(const ClTriangle* triangle, const ClOrientedBox* box,
                           ClContactResults* results);

// Corner mean.
void ClTriangleCentroid(const ClTriangle* triangle, MpVector3D* out);
float ClTriangleArea(const MpVector3D* a, const MpVector3D* b, const MpVector3D* c);
// The texture coordinates at a point of the triangle from its corners'
// (area weights); false, nothing written, for a triangle of no area.
bool ClTriangleTexCoords(const ClTriangle* triangle, const MpVector3D* point,
                         const R0Vector2 corners[3], R0Vector2* out);
// The parameters of the closest points pa + alpha ua and pb + beta ub of two
// lines with unit directions (both 0 for parallel lines).
void ClLineClosestApproach(const MpVector3D* pa, const MpVector3D* ua, const MpVector3D* pb,
                           const MpVector3D* ub, float* alpha, float* beta);
// -1 when dot(a, b) > 0, else +1.
float ClAxisSign(const MpVector3D* a, const MpVector3D* b);
