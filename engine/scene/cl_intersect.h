// Intersection maths: rays against planes, spheres, triangles and boxes;
// view frustums; axis-aligned boxes with an empty state; bounding spheres;
// plane classification of points, spheres and boxes.
//
// All values are 32-bit floats and CL_EPSILON (0.00001) is the tolerance
// throughout. Everything works on caller storage and allocates nothing.
// Tests that fill contact records write into the current results
// (ClContactResults, cl_contact.h): the result flags say which details
// (CL_RESULT_NORMAL, _DEPTH, _POINT) are asked for, and with flags 0 only the
// count is set.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

struct ClContactResults;
struct ClTriangle;
struct ClOrientedBox;

constexpr float CL_EPSILON = 0.00001f;

// The extremes that mark an empty box (min.x, max.x) and start searches.
constexpr float CL_BOX_EMPTY_MIN = 99999.0f;
constexpr float CL_BOX_EMPTY_MAX = -99999.0f;

// A ray or sweep from start to end. When the length is at most CL_EPSILON the
// direction holds the delta itself (zero for start = end), not a unit vector.
struct ClRay {
    MpVector3D start;
    MpVector3D delta; // end - start
    MpVector3D direction;
    MpVector3D end;
    float length;
};

// Points p with dot(normal, p) + offset = 0; that sum is the signed distance.
struct ClPlane {
    MpVector3D normal;
    float offset;
};

struct _R0Sphere {
    MpVector3D centre;
    float radius;
};
using R0Sphere = _R0Sphere;

// Empty when min.x is CL_BOX_EMPTY_MIN and max.x is CL_BOX_EMPTY_MAX (the
// other components are not looked at).
struct ClAxisBox {
    MpVector3D min;
    MpVector3D max;
};

// The view volume: six planes with inward normals, in the order near, far,
// the two bounding the vertical extent, the two bounding the horizontal one.
// Angles are full angles in radians.
enum : int32_t {
    CL_FRUSTUM_NEAR = 0,
    CL_FRUSTUM_FAR = 1,
    CL_FRUSTUM_TOP = 2,
    CL_FRUSTUM_BOTTOM = 3,
    CL_FRUSTUM_RIGHT = 4,
    CL_FRUSTUM_LEFT = 5,
    CL_FRUSTUM_PLANES = 6,
};
struct ClFrustum {
    MpVector3D eye;
    MpVector3D forward; // unit
    MpVector3D up;      // unit
    float verticalFov;
    float horizontalFov;
    float farDistance;
    float nearDistance;
    ClPlane planes[CL_FRUSTUM_PLANES];
    MpVector3D right; // unit
    float tanHalfHorizontal;
    float tanHalfVertical;
    float cosHalfHorizontal;
    float cosHalfVertical;
    float sinHalfHorizontal;
    float sinHalfVertical;
};

// Classifications. Planes: a point 1 in front, -1 behind, 0 on the plane
// (within CL_EPSILON); a sphere or box 2 mostly in front, -2 mostly behind,
// 3 split evenly (boxes). Frustums and boxes: 1 inside, -1 outside, -3 partly.
enum : int32_t {
    CL_IN_FRONT = 1,
    CL_BEHIND = -1,
    CL_ON_PLANE = 0,
    CL_MOSTLY_IN_FRONT = 2,
    CL_MOSTLY_BEHIND = -2,
    CL_SPLIT = 3,
    CL_INSIDE = 1,
    CL_OUTSIDE = -1,
    CL_PARTLY = -3,
};

// --- Rays ----------------------------------------------------------------------

// Both fill delta, end, length and direction from the two points given.
void ClRayInit(ClRay* ray, const MpVector3D* start, const MpVector3D* end);
void ClRayInitDelta(ClRay* ray, const MpVector3D* start, const MpVector3D* delta);
// start + t x direction.
void ClRayPoint(const ClRay* ray, float t, MpVector3D* out);
// The point of the ray's line nearest p (not limited to the segment).
void ClRayProjectPoint(const ClRay* ray, const MpVector3D* p, MpVector3D* out);
// The box around start and end.
void ClRayBounds(const ClRay* ray, ClAxisBox* out);
// The point of the segment nearest p; onSegment 1 when it lies between the
// ends, 0 when clamped to one. distance and distanceSquared may be null;
// when only one of them is given it receives the squared distance.
void ClSegmentClosestPoint(const ClRay* ray, const MpVector3D* p, MpVector3D* out,
                           int32_t* onSegment, float* distance, float* distanceSquared);
// Where the ray's line crosses the plane, as the distance t along the
// direction. False when parallel (within CL_EPSILON), with cull when the
// start lies behind the plane by more than CL_EPSILON, and with
// limitToSegment when t falls outside [0, length]. t is written only on a hit.
bool ClRayPlane(const ClRay* ray, const ClPlane* plane, float* t, bool limitToSegment, bool cull);
// The entry distance of the ray's line into the sphere (negative when the
// start is inside); false and t = 0 when the line misses it.
bool ClRaySphere(const ClRay* ray, const R0Sphere* sphere, float* t);
// The segment against the sphere with contacts: the entry and, unless the
// flag CL_RESULT_FIRST_SURFACE is set or there is room for one only, the exit
// point. A contact's depth is the part of the ray beyond it.
bool ClRaySphereContacts(const ClRay* ray, const R0Sphere* sphere, ClContactResults* results);
// The ray's line against one face plane (culled with CL_RESULT_FIRST_SURFACE):
// the plane normal and, with depth or point asked for, one contact at the
// crossing with depth = length - t.
bool ClRayFace(const ClRay* ray, const ClPlane* plane, ClContactResults* results);
// The segment against the front of the triangle; t the distance of the hit.
bool ClRayTriangle(const ClRay* ray, const ClTriangle* triangle, float* t);
// The segment against a box: up to two contacts (room permitting), the entry
// first, each with point, outward face normal and the distance from the
// start in its depth field. With CL_RESULT_FIRST_SURFACE a start inside the
// box is a miss.
bool ClRayAxisBox(const ClRay* ray, const ClAxisBox* box, ClContactResults* results);
bool ClRayBox(const ClRay* ray, const ClOrientedBox* box, ClContactResults* results);

// --- Frustums --------------------------------------------------------------------

void ClFrustumSetup(ClFrustum* frustum, const MpVector3D* eye, const MpVector3D* forward,
                    const MpVector3D* up, float horizontalFov, float verticalFov,
                    float nearDistance, float farDistance);
// The half-angle values and the planes from the stored angles and axes.
void ClFrustumUpdate(ClFrustum* frustum);
// In the current debug colour: flag 1 the edges of the near and far
// rectangles and the lines from the eye to the near corners, flag 2 the four
// side faces filled (from the eye to the far rectangle). 0, or -1 when
// nothing could be drawn (no current render camera).
int32_t ClFrustumDebugDraw(const ClFrustum* frustum, uint32_t flags);
// Eye and axes from a matrix (rows right, up, at, position); angles and
// distances kept.
void ClFrustumFromMatrix(ClFrustum* frustum, const R0Matrix* matrix);
void ClFrustumPlanes(ClFrustum* frustum);
int32_t ClFrustumClassifyPoint(const ClFrustum* frustum, const MpVector3D* p);
int32_t ClFrustumClassifySphere(const ClFrustum* frustum, const R0Sphere* sphere);
int32_t ClFrustumClassifyAxisBox(const ClFrustum* frustum, const ClAxisBox* box);
int32_t ClFrustumClassifyBox(const ClFrustum* frustum, const ClOrientedBox* box);

// --- Planes --------------------------------------------------------------------

int32_t ClPlaneClassifyPoint(const ClPlane* plane, const MpVector3D* p);
int32_t ClPlaneClassifySphere(const ClPlane* plane, const R0Sphere* sphere);
int32_t ClPlaneClassifyAxisBox(const ClPlane* plane, const ClAxisBox* box);
int32_t ClPlaneClassifyBox(const ClPlane* plane, const ClOrientedBox* box);
// p moved onto the plane along its normal.
void ClPlaneClosestPoint(const ClPlane* plane, const MpVector3D* p, MpVector3D* out);

// --- Boxes and spheres -----------------------------------------------------------

void ClBoxSetEmpty(ClAxisBox* box);
bool ClBoxIsEmpty(const ClAxisBox* box);
// Grows the box to hold p (an empty box becomes p); true when it grew.
bool ClBoxAddPoint(ClAxisBox* box, const MpVector3D* p);
// The union (an empty box becomes a copy of other).
void ClBoxAddBox(ClAxisBox* box, const ClAxisBox* other);
void ClBoxMove(ClAxisBox* box, const MpVector3D* v);
// Both corners times s componentwise, min and max swapped on every axis with
// a negative scale; a null s changes nothing.
void ClBoxScale(ClAxisBox* box, const MpVector3D* s);
void ClAxisBoxCentre(const ClAxisBox* box, MpVector3D* out);
// The eight corners: (x0 y0 z0), (x0 y0 z1), (x0 y1 z1), (x0 y1 z0), then the
// same with x1 (0 min, 1 max).
void ClAxisBoxCorners(const ClAxisBox* box, MpVector3D out[8]);
// Flag 1 the edges, flag 2 the faces filled, in the current debug colour.
int32_t ClAxisBoxDebugDraw(const ClAxisBox* box, uint32_t flags);
// -1 apart, 1 b strictly inside a, else -3.
int32_t ClBoxClassify(const ClAxisBox* a, const ClAxisBox* b);
// Centre the middle, radius half the diagonal (the enclosing sphere).
void ClBoxToSphere(const ClAxisBox* box, R0Sphere* out);
// Centre the middle, radius half the largest extent.
void ClBoxToInnerSphere(const ClAxisBox* box, R0Sphere* out);
void ClSphereToBox(const R0Sphere* sphere, ClAxisBox* out);
void R0SphereInit(R0Sphere* sphere, const MpVector3D* centre, float radius);
// Flag 1 a wire sphere, flag 2 a filled one, in the current debug colour.
int32_t ClSphereDebugDraw(const R0Sphere* sphere, uint32_t flags);

// --- Numbers -------------------------------------------------------------------

// The integer part of a x b, plus 1 when the fraction left exceeds 0.5.
int32_t ClRoundProduct(float a, float b);
// Turns (x, y) by angle (radians) about (cx, cy).
void ClRotatePoint2D(float* x, float* y, float angle, float cx, float cy);
