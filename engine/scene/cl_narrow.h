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
