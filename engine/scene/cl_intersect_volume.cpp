// Frustums, plane classification, axis-aligned boxes, bounding spheres and
// the two numeric helpers.
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_intersect_local.h"
#include "engine/scene/cl_narrow.h"

#include <cmath>
#include <cstdint>

using cl::Dot;

// --- Frustums --------------------------------------------------------------------

void ClFrustumSetup(ClFrustum* frustum, const MpVector3D* eye, const MpVector3D* forward,
                    const MpVector3D* up, float horizontalFov, float verticalFov,
                    float nearDistance, float farDistance) {
    frustum->eye = *eye;
    cl::Normalized(*forward, &frustum->forward);
    cl::Normalized(*up, &frustum->up);
    // The given up need only be roughly right: right is built from it, then up is rebuilt from
    // forward and right, so the three axes end up perpendicular. With up = y and forward = z,
    // right is x. An up parallel to forward leaves right and up as zero vectors.
    cl::Normalized(frustum->up.Cross(frustum->forward), &frustum->right);
    cl::Normalized(frustum->forward.Cross(frustum->right), &frustum->up);
    frustum->horizontalFov = horizontalFov;
    frustum->verticalFov = verticalFov;
    frustum->nearDistance = nearDistance;
    frustum->farDistance = farDistance;
    ClFrustumUpdate(frustum);
}

// Call this after changing an angle or a distance by hand. The tangents must be refreshed before
// ClFrustumPlanes, which builds the side planes from them.
void ClFrustumUpdate(ClFrustum* frustum) {
    const float h = frustum->horizontalFov * 0.5f;
    const float v = frustum->verticalFov * 0.5f;
    frustum->sinHalfHorizontal = std::sin(h);
    frustum->cosHalfHorizontal = std::cos(h);
    frustum->tanHalfHorizontal = std::tan(h);
    frustum->sinHalfVertical = std::sin(v);
    frustum->cosHalfVertical = std::cos(v);
    frustum->tanHalfVertical = std::tan(v);
    ClFrustumPlanes(frustum);
}

// Rows 0 to 2 are taken as right, up and forward and row 3 as the eye, without normalising.
// Angles, tangents and distances are kept, so they must have been set before this call.
void ClFrustumFromMatrix(ClFrustum* frustum, const R0Matrix* matrix) {
    const float(*m)[3] = matrix->m;
    frustum->right = MpVector3D(m[0][0], m[0][1], m[0][2]);
    frustum->up = MpVector3D(m[1][0], m[1][1], m[1][2]);
    frustum->forward = MpVector3D(m[2][0], m[2][1], m[2][2]);
    frustum->eye = MpVector3D(m[3][0], m[3][1], m[3][2]);
    ClFrustumPlanes(frustum);
}

namespace {

// The plane through p with normal normalise(n).
ClPlane PlaneThrough(const MpVector3D& n, const MpVector3D& p) {
    ClPlane plane;
    ClPlaneFromNormal(&plane, &n, &p);
    return plane;
}

} // namespace

// All six normals point into the frustum, so a point inside is in front of each plane; the
// classifiers depend on this. The order of each cross product fixes that sign, and swapping its
// operands would turn the plane round.
void ClFrustumPlanes(ClFrustum* frustum) {
    const MpVector3D f = frustum->forward;
    const MpVector3D u = frustum->up * frustum->tanHalfVertical;
    const MpVector3D r = frustum->right * frustum->tanHalfHorizontal;
    const MpVector3D& eye = frustum->eye;
    ClPlane* planes = frustum->planes;
    planes[CL_FRUSTUM_NEAR].normal = f;
    // With the eye at the origin, near 1 and far 100, the offsets are -1 and 100. A point 50 ahead
    // then has distances 49 and 50, positive for both.
    planes[CL_FRUSTUM_NEAR].offset = -Dot(f, eye + f * frustum->nearDistance);
    planes[CL_FRUSTUM_FAR].normal = cl::Negated(f);
    planes[CL_FRUSTUM_FAR].offset = Dot(f, eye + f * frustum->farDistance);
    // f + u runs along the middle of the top side, so its cross product with r is perpendicular to
    // that side. The four side planes meet at the eye, which therefore serves as the point on
    // each.
    planes[CL_FRUSTUM_TOP] = PlaneThrough(r.Cross(f + u), eye);
    planes[CL_FRUSTUM_BOTTOM] = PlaneThrough((f - u).Cross(r), eye);
    planes[CL_FRUSTUM_RIGHT] = PlaneThrough((f + r).Cross(u), eye);
    planes[CL_FRUSTUM_LEFT] = PlaneThrough(u.Cross(f - r), eye);
}

namespace {

// Six plane answers to one: any plane with everything behind it is outside,
// all six with everything in front inside, anything else partly.
template <typename Shape, typename Classify>
int32_t ClassifyAgainstPlanes(const ClFrustum* frustum, const Shape* shape, Classify classify) {
    int32_t inFront = 0;
    for (int32_t i = 0; i < CL_FRUSTUM_PLANES; ++i) {
        const int32_t side = classify(&frustum->planes[i], shape);
        // One plane with the whole shape behind it settles the answer. The reverse does not hold:
        // a large shape near a corner can be outside without being wholly behind any single plane,
        // and is then reported as partly inside.
        if (side == CL_BEHIND)
            return CL_OUTSIDE;
        if (side == CL_IN_FRONT)
            ++inFront;
    }
    return inFront == CL_FRUSTUM_PLANES ? CL_INSIDE : CL_PARTLY;
}

} // namespace

int32_t ClFrustumClassifyPoint(const ClFrustum* frustum, const MpVector3D* p) {
    return ClassifyAgainstPlanes(frustum, p, ClPlaneClassifyPoint);
}

int32_t ClFrustumClassifySphere(const ClFrustum* frustum, const R0Sphere* sphere) {
    return ClassifyAgainstPlanes(frustum, sphere, ClPlaneClassifySphere);
}

int32_t ClFrustumClassifyAxisBox(const ClFrustum* frustum, const ClAxisBox* box) {
    return ClassifyAgainstPlanes(frustum, box, ClPlaneClassifyAxisBox);
}

int32_t ClFrustumClassifyBox(const ClFrustum* frustum, const ClOrientedBox* box) {
    return ClassifyAgainstPlanes(frustum, box, ClPlaneClassifyBox);
}

// --- Planes --------------------------------------------------------------------

int32_t ClPlaneClassifyPoint(const ClPlane* plane, const MpVector3D* p) {
    const float s = cl::SignedDistance(*plane, *p);
    if (s > CL_EPSILON)
        return CL_IN_FRONT;
    if (s < -CL_EPSILON)
        return CL_BEHIND;
    return CL_ON_PLANE;
}

// The centre picks the side and the radius decides whether the sphere is wholly there. With radius
// 2, a distance of 3 is in front, 1 is mostly in front and -3 is behind. Exactly one radius away
// still counts as mostly.
int32_t ClPlaneClassifySphere(const ClPlane* plane, const R0Sphere* sphere) {
    const float x = cl::SignedDistance(*plane, sphere->centre);
    if (x > CL_EPSILON)
        return x > sphere->radius ? CL_IN_FRONT : CL_MOSTLY_IN_FRONT;
    if (x < -CL_EPSILON)
        return x < -sphere->radius ? CL_BEHIND : CL_MOSTLY_BEHIND;
    return CL_ON_PLANE;
}

namespace {

int32_t ClassifyCorners(const ClPlane* plane, const MpVector3D corners[8]) {
    int32_t front = 0;
    int32_t back = 0;
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t side = ClPlaneClassifyPoint(plane, &corners[i]);
        if (side == CL_IN_FRONT)
            ++front;
        else if (side == CL_BEHIND)
            ++back;
    }
    // Corners on the plane count for neither side. This test comes first, so a box touching the
    // plane from behind, or lying flat in it, is behind; one touching from the front has front
    // corners and no back ones, and is in front.
    if (front == 0)
        return CL_BEHIND;
    if (back == 0)
        return CL_IN_FRONT;
    // The majority of corners decides: 5 in front and 3 behind is mostly in front, while an equal
    // count is a split.
    if (back < front)
        return CL_MOSTLY_IN_FRONT;
    if (front < back)
        return CL_MOSTLY_BEHIND;
    return CL_SPLIT;
}

} // namespace

int32_t ClPlaneClassifyAxisBox(const ClPlane* plane, const ClAxisBox* box) {
    MpVector3D corners[8];
    ClAxisBoxCorners(box, corners);
    return ClassifyCorners(plane, corners);
}

int32_t ClPlaneClassifyBox(const ClPlane* plane, const ClOrientedBox* box) {
    MpVector3D corners[8];
    ClBoxCorners(box, corners);
    return ClassifyCorners(plane, corners);
}

// Steps back along the normal by the signed distance, from either side. The normal must have unit
// length, or the step has the wrong size.
void ClPlaneClosestPoint(const ClPlane* plane, const MpVector3D* p, MpVector3D* out) {
    *out = *p - plane->normal * cl::SignedDistance(*plane, *p);
}

// --- Boxes and spheres -----------------------------------------------------------

void ClBoxSetEmpty(ClAxisBox* box) {
    box->min = MpVector3D(CL_BOX_EMPTY_MIN, CL_BOX_EMPTY_MIN, CL_BOX_EMPTY_MIN);
    box->max = MpVector3D(CL_BOX_EMPTY_MAX, CL_BOX_EMPTY_MAX, CL_BOX_EMPTY_MAX);
}

// Only x is examined, so these two x values are reserved as the mark of an empty box.
bool ClBoxIsEmpty(const ClAxisBox* box) {
    return box->min.x == CL_BOX_EMPTY_MIN && box->max.x == CL_BOX_EMPTY_MAX;
}

bool ClBoxAddPoint(ClAxisBox* box, const MpVector3D* p) {
    // The first point replaces the marker values on every axis, so they never take part in the
    // comparisons below.
    if (ClBoxIsEmpty(box)) {
        box->min = *p;
        box->max = *p;
        return true;
    }
    bool grew = false;
    for (int axis = 0; axis < 3; ++axis) {
        const float c = cl::Component(*p, axis);
        if (c < cl::Component(box->min, axis)) {
            cl::Component(box->min, axis) = c;
            grew = true;
        }
        if (c > cl::Component(box->max, axis)) {
            cl::Component(box->max, axis) = c;
            grew = true;
        }
    }
    // True means that the box changed. A point inside it or on its surface returns false.
    return grew;
}

void ClBoxAddBox(ClAxisBox* box, const ClAxisBox* other) {
    // An empty other box adds nothing: its components beyond x are not
    // looked at, so they must not widen the union.
    if (ClBoxIsEmpty(other))
        return;
    if (ClBoxIsEmpty(box)) {
        *box = *other;
        return;
    }
    // The two extreme corners are enough: every other corner of the other box takes its
    // coordinates from these.
    ClBoxAddPoint(box, &other->min);
    ClBoxAddPoint(box, &other->max);
}

void ClBoxMove(ClAxisBox* box, const MpVector3D* v) {
    box->min = box->min + *v;
    box->max = box->max + *v;
}

// Scales about the origin, not about the box's centre. A null scale leaves the box unchanged.
void ClBoxScale(ClAxisBox* box, const MpVector3D* s) {
    if (s == nullptr)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        const float k = cl::Component(*s, axis);
        float lo = cl::Component(box->min, axis) * k;
        float hi = cl::Component(box->max, axis) * k;
        // A negative factor reverses the order of the ends: 1 to 3 times -2 gives -2 and -6,
        // swapped to -6 and -2 so that min stays below max.
        if (k < 0.0f) {
            const float swap = lo;
            lo = hi;
            hi = swap;
        }
        cl::Component(box->min, axis) = lo;
        cl::Component(box->max, axis) = hi;
    }
}

void ClAxisBoxCentre(const ClAxisBox* box, MpVector3D* out) {
    *out = (box->min + box->max) * 0.5f;
}

// The first four corners lie on the min x face and the last four on the max x face, each set going
// round its rectangle. Corners i and i + 4 share y and z.
void ClAxisBoxCorners(const ClAxisBox* box, MpVector3D out[8]) {
    const MpVector3D& a = box->min;
    const MpVector3D& b = box->max;
    out[0] = MpVector3D(a.x, a.y, a.z);
    out[1] = MpVector3D(a.x, a.y, b.z);
    out[2] = MpVector3D(a.x, b.y, b.z);
    out[3] = MpVector3D(a.x, b.y, a.z);
    out[4] = MpVector3D(b.x, a.y, a.z);
    out[5] = MpVector3D(b.x, a.y, b.z);
    out[6] = MpVector3D(b.x, b.y, b.z);
    out[7] = MpVector3D(b.x, b.y, a.z);
}

// Places b relative to a. A gap on one axis is enough for outside, while touching faces count as
// partly. With a from 0 to 10 on each axis, b from 2 to 5 is inside, but b from 0 to 5 is only
// partly in because it shares a face.
int32_t ClBoxClassify(const ClAxisBox* a, const ClAxisBox* b) {
    bool strictlyInside = true;
    for (int axis = 0; axis < 3; ++axis) {
        const float aLo = cl::Component(a->min, axis);
        const float aHi = cl::Component(a->max, axis);
        const float bLo = cl::Component(b->min, axis);
        const float bHi = cl::Component(b->max, axis);
        if (aHi < bLo || aLo > bHi)
            return CL_OUTSIDE;
        if (!(bLo > aLo && bHi < aHi))
            strictlyInside = false;
    }
    return strictlyInside ? CL_INSIDE : CL_PARTLY;
}

// Half the diagonal reaches every corner: sides 2, 4 and 4 give a diagonal of 6 and radius 3. The
// box is copied first, so the output may overlap it in memory.
void ClBoxToSphere(const ClAxisBox* box, R0Sphere* out) {
    const ClAxisBox copy = *box;
    ClAxisBoxCentre(&copy, &out->centre);
    out->radius = cl::Length(copy.max - copy.min) * 0.5f;
}

void ClBoxToInnerSphere(const ClAxisBox* box, R0Sphere* out) {
    const ClAxisBox copy = *box;
    ClAxisBoxCentre(&copy, &out->centre);
    const MpVector3D extent = copy.max - copy.min;
    // Half the longest side: sides 2, 4 and 4 give radius 2, against 3 from ClBoxToSphere.
    out->radius = std::fmax(extent.x, std::fmax(extent.y, extent.z)) * 0.5f;
}

void ClSphereToBox(const R0Sphere* sphere, ClAxisBox* out) {
    const R0Sphere copy = *sphere;
    const MpVector3D r(copy.radius, copy.radius, copy.radius);
    out->min = copy.centre - r;
    out->max = copy.centre + r;
}

void R0SphereInit(R0Sphere* sphere, const MpVector3D* centre, float radius) {
    sphere->centre = *centre;
    sphere->radius = radius;
}

// --- Numbers -------------------------------------------------------------------

int32_t ClRoundProduct(float a, float b) {
    const float product = a * b;
    // Truncation separates the whole part from the remainder, so the range can be checked before
    // the conversion, which is undefined for values that do not fit.
    const float whole = std::trunc(product);
    // Products outside the integer range saturate (not-a-number gives 0).
    if (!(std::fabs(whole) < 2147483520.0f))
        return whole > 0.0f ? INT32_MAX : whole < 0.0f ? INT32_MIN : 0;
    // A remainder above one half adds one: 2.6 gives 3 but 2.5 gives 2. The addition cannot
    // overflow, because floats close to the limit have no fractional part.
    return int32_t(whole) + (product - whole > 0.5f ? 1 : 0);
}

void ClRotatePoint2D(float* x, float* y, float angle, float cx, float cy) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Both offsets are taken before either output is written, since the new y also needs the old
    // x. Turning (3, 1) by a quarter turn about (1, 1) gives offsets 2 and 0, and so (1, 3).
    const float dx = *x - cx;
    const float dy = *y - cy;
    *x = cx + c * dx - s * dy;
    *y = cy + c * dy + s * dx;
}
