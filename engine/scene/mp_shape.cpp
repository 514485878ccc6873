// The analytic collision shapes: containment, classification and transform.
#include "engine/scene/mp_shape.h"

#include "engine/graphics/r0_debug_draw.h"
#include "engine/scene/cl_intersect.h"

#include <cmath>

namespace {

// Tallies of points classified against a shape.
struct Tally {
    uint32_t inside = 0;  // 1: inside, in front
    uint32_t outside = 0; // -1: outside, behind
    uint32_t surface = 0; // 0: on the surface, in the plane

    // Only the sign matters, so the results of ContainsPoint can be passed straight in.
    void Add(int32_t classification) {
        if (classification > 0)
            ++inside;
        else if (classification < 0)
            ++outside;
        else
            ++surface;
    }
};

// Points split by a plane: F in front, B behind (the in-plane case is the
// caller's).
int32_t PlaneSplit(const Tally& t) {
    // Points in the plane do not vote: a box resting on the plane with four corners in it and four
    // in front is INSIDE. Otherwise the larger side wins: 5 in front and 3 behind is
    // MOSTLY_INSIDE, 4 and 4 is SPLIT.
    if (t.inside == 0)
        return MP_SHAPE_OUTSIDE;
    if (t.outside == 0)
        return MP_SHAPE_INSIDE;
    if (t.outside < t.inside)
        return MP_SHAPE_MOSTLY_INSIDE;
    if (t.inside < t.outside)
        return MP_SHAPE_MOSTLY_OUTSIDE;
    return MP_SHAPE_SPLIT;
}

// The plane's points counted, with all of them in the plane giving 0.
int32_t PlanePoints(const MpPlane& plane, const MpVector3D* points, uint32_t count) {
    Tally t;
    for (uint32_t i = 0; i < count; ++i)
        t.Add(plane.ContainsPoint(points[i]));
    // This test must precede PlaneSplit, which would take a set with no point in front for
    // OUTSIDE. A count of 0 would also pass it, so callers turn empty lists away first.
    if (t.surface == count)
        return MP_SHAPE_ON_SURFACE;
    return PlaneSplit(t);
}

float Dot(const MpVector3D& a, const MpVector3D& b) {
    return R0Vec3Dot(&a, &b);
}

} // namespace

// ---- MpGeometry ----

int32_t MpGeometry::Intersect(const MpGeometry& other) const {
    // The other shape's type picks the test, and the answer tells where the other shape lies
    // relative to this one. Swapping the two can therefore change the answer.
    switch (other.GetGeometryType()) {
    case MP_GEOMETRY_PLANE:
        return IntersectPlane(other);
    case MP_GEOMETRY_POLYGON:
        return IntersectPolygon(other);
    case MP_GEOMETRY_TRIANGLE:
        return IntersectTriangle(other);
    case MP_GEOMETRY_BOX:
        return IntersectBox(other);
    case MP_GEOMETRY_SPHERE:
        return IntersectSphere(other);
    default:
        // A type without a case counts as no contact.
        return MP_SHAPE_OUTSIDE;
    }
}

// The defaults from here on answer OUTSIDE, so a shape that does not override a test reports no
// contact for that pair.
int32_t MpGeometry::ContainsPoint(const MpVector3D&) const {
    return MP_SHAPE_OUTSIDE;
}
int32_t MpGeometry::IntersectPlane(const MpGeometry&) const {
    return MP_SHAPE_OUTSIDE;
}
int32_t MpGeometry::IntersectTriangle(const MpGeometry&) const {
    return MP_SHAPE_OUTSIDE;
}
int32_t MpGeometry::IntersectPolygon(const MpGeometry&) const {
    return MP_SHAPE_OUTSIDE;
}
int32_t MpGeometry::IntersectBox(const MpGeometry&) const {
    return MP_SHAPE_OUTSIDE;
}
int32_t MpGeometry::IntersectSphere(const MpGeometry&) const {
    return MP_SHAPE_OUTSIDE;
}
int32_t MpGeometry::DebugDraw(int32_t) const {
    return 0;
}
int32_t MpGeometry::Transform(const R0Matrix&) {
    return 0;
}
const MpVector3D* MpGeometry::GetPoints(uint32_t* count) const {
    *count = 0;
    return nullptr;
}

// ---- MpSphere ----

int32_t MpSphere::ContainsPoint(const MpVector3D& point) const {
    // Compares squared distances, which saves the square root. The tolerance therefore applies to
    // the squares: with radius 10 the surface is where d2 lies within MP_SHAPE_EPSILON of 100.
    const float d2 = R0Vec3DistanceSquared(&point, &centre);
    const float r2 = radius * radius;
    if (d2 < r2 - MP_SHAPE_EPSILON)
        return MP_SHAPE_INSIDE;
    if (d2 > r2 + MP_SHAPE_EPSILON)
        return MP_SHAPE_OUTSIDE;
    return MP_SHAPE_ON_SURFACE;
}

int32_t MpSphere::IntersectTriangle(const MpGeometry& other) const {
    uint32_t count = 0;
    const MpVector3D* points = other.GetPoints(&count);
    if (points == nullptr || count < 3)
        return MP_SHAPE_OUTSIDE;
    Tally t;
    // Only the first three points are classified, and the answer rests on them alone.
    for (uint32_t i = 0; i < 3; ++i)
        t.Add(ContainsPoint(points[i]));
    if (t.outside == 3)
        return MP_SHAPE_OUTSIDE;
    if (t.inside == 3)
        return MP_SHAPE_INSIDE;
    if (t.surface == 3)
        return MP_SHAPE_ON_SURFACE;
    // Mixed corners go by majority, and a tie falls to the outside: one inside, one outside and
    // one on the surface is MOSTLY_OUTSIDE.
    return t.inside > t.outside ? MP_SHAPE_MOSTLY_INSIDE : MP_SHAPE_MOSTLY_OUTSIDE;
}

int32_t MpSphere::IntersectSphere(const MpGeometry& other) const {
    const MpSphere* s = dynamic_cast<const MpSphere*>(&other);
    if (s == nullptr)
        return MP_SHAPE_OUTSIDE;
    const float reach = radius + s->radius;
    // The comparison is strict, so spheres that just touch are OUTSIDE: radii 1 and 2 at distance
    // 3 compare 9 with 9.
    return R0Vec3DistanceSquared(&centre, &s->centre) < reach * reach ? MP_SHAPE_INTERSECTS
                                                                      : MP_SHAPE_OUTSIDE;
}

int32_t MpSphere::IntersectBox(const MpGeometry& other) const {
    const MpBox* b = dynamic_cast<const MpBox*>(&other);
    if (b == nullptr)
        return MP_SHAPE_OUTSIDE;
    MpVector3D corners[8];
    b->GetCorners(corners);
    uint32_t counted = 0;
    // Corners on the surface count as held, along with those inside. A sphere is convex, so
    // holding all eight corners means holding the whole box.
    for (const MpVector3D& corner : corners)
        if (ContainsPoint(corner) >= MP_SHAPE_ON_SURFACE)
            ++counted;
    if (counted == 8)
        return MP_SHAPE_INSIDE;
    // With no corner held the sphere may still cut a face or lie within the box, which the corners
    // cannot show; SPLIT is the answer then.
    return counted > 0 ? MP_SHAPE_MOSTLY_INSIDE : MP_SHAPE_SPLIT;
}

int32_t MpSphere::DebugDraw(int32_t mode) const {
    // Mode 1 draws the plain sphere and mode 2 its outline; other modes draw nothing.
    if (mode == 1)
        R0DebugDrawSphere(&centre, radius, 0);
    else if (mode == 2)
        R0DebugDrawSphere(&centre, radius, R0_DEBUG_OUTLINE);
    return 0;
}

int32_t MpSphere::Transform(const R0Matrix& matrix) {
    // Starts from the local centre each time, so repeated calls do not pile up. The radius is not
    // scaled.
    R0MatrixTransformPoint(&matrix, &localCentre, &centre);
    return 0;
}

void MpSphere::Set(const MpVector3D& centreAt, float radiusOf) {
    // The given centre serves as both the placed and the local one, so the next Transform moves it
    // from here.
    centre = centreAt;
    localCentre = centreAt;
    radius = radiusOf;
}

// ---- MpBox ----

int32_t MpBox::Intersect(const MpGeometry& other) const {
    // The face normals point inwards, so being in front of all six planes means being inside. For
    // a box from 0 to 10 on each axis, a sphere of radius 1 at (5, 5, 5) is INSIDE, at (9.5, 5, 5)
    // it INTERSECTS, and at (12, 5, 5) the x = 10 face alone settles OUTSIDE.
    MpPlane planes[6];
    GetFacePlanes(planes);
    uint32_t inFront = 0;
    for (const MpPlane& plane : planes) {
        const int32_t result = plane.Intersect(other);
        if (result == MP_SHAPE_OUTSIDE)
            return MP_SHAPE_OUTSIDE;
        if (result == MP_SHAPE_INSIDE)
            ++inFront;
    }
    // INTERSECTS means that no single face ruled the other shape out and at least one did not have
    // it wholly in front.
    return inFront == 6 ? MP_SHAPE_INSIDE : MP_SHAPE_INTERSECTS;
}

int32_t MpBox::ContainsPoint(const MpVector3D& p) const {
    // The bounds are inclusive, so a point on a face is INSIDE; a box never answers ON_SURFACE.
    // Needs min not above max on each axis.
    const bool inside = min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y &&
                        min.z <= p.z && p.z <= max.z;
    return inside ? MP_SHAPE_INSIDE : MP_SHAPE_OUTSIDE;
}

int32_t MpBox::IntersectBox(const MpGeometry& other) const {
    const MpBox* b = dynamic_cast<const MpBox*>(&other);
    if (b == nullptr)
        return MP_SHAPE_OUTSIDE;
    // A gap on one axis is enough to part the boxes. Touching faces are no gap: max.x 1 against a
    // min.x of 1 goes on to the corner count.
    if (max.x < b->min.x || min.x > b->max.x || max.y < b->min.y || min.y > b->max.y ||
        max.z < b->min.z || min.z > b->max.z)
        return MP_SHAPE_OUTSIDE;
    MpVector3D corners[8];
    b->GetCorners(corners);
    uint32_t inside = 0;
    for (const MpVector3D& corner : corners)
        if (ContainsPoint(corner) == MP_SHAPE_INSIDE)
            ++inside;
    if (inside == 8)
        return MP_SHAPE_INSIDE;
    // The boxes overlap here even with no corner inside, as when the other box encloses this one
    // or passes right through it.
    return inside == 0 ? MP_SHAPE_NO_CORNER_INSIDE : MP_SHAPE_INTERSECTS;
}

int32_t MpBox::DebugDraw(int32_t mode) const {
    if (mode == 1) {
        R0DebugDrawBox(&min, &max, nullptr, 0);
    } else if (mode == 2) {
        // Two rings of four corners, then the four edges that join them. This relies on the order
        // in which ClAxisBoxCorners writes the corners.
        static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        MpVector3D corners[8];
        GetCorners(corners);
        for (const auto& edge : kEdges)
            R0DebugDrawLine(&corners[edge[0]], &corners[edge[1]]);
    }
    return 0;
}

int32_t MpBox::Transform(const R0Matrix& matrix) {
    // Both corners are placed from their local copies, so successive transforms do not add up.
    R0MatrixTransformPoint(&matrix, &localMin, &min);
    R0MatrixTransformPoint(&matrix, &localMax, &max);
    return 0;
}

void MpBox::Set(const MpVector3D& minCorner, const MpVector3D& maxCorner) {
    min = minCorner;
    max = maxCorner;
    localMin = minCorner;
    localMax = maxCorner;
}

void MpBox::GetCorners(MpVector3D out[8]) const {
    const ClAxisBox box{min, max};
    ClAxisBoxCorners(&box, out);
}

void MpBox::GetFacePlanes(MpPlane out[6]) const {
    const MpVector3D normals[6] = {MpVector3D(-1, 0, 0), MpVector3D(1, 0, 0),  MpVector3D(0, -1, 0),
                                   MpVector3D(0, 1, 0),  MpVector3D(0, 0, -1), MpVector3D(0, 0, 1)};
    // Each offset makes dot(p, normal) + offset the depth behind that face. For max.x 10 the first
    // plane gives 10 - p.x: 2 at x = 8, and -2 at x = 12, which is outside.
    const float offsets[6] = {max.x, -min.x, max.y, -min.y, max.z, -min.z};
    for (int i = 0; i < 6; ++i) {
        MpPlane& plane = out[i];
        plane.normal = normals[i];
        plane.offset = offsets[i];
        // The local copy is the same plane, so a later Transform re-places it.
        plane.localNormal = normals[i];
        // A unit normal times the negated offset is a point on the plane: (-1, 0, 0) with offset
        // 10 gives (10, 0, 0).
        plane.localPoint = normals[i] * -offsets[i];
    }
}

// ---- MpPlane ----

int32_t MpPlane::ContainsPoint(const MpVector3D& point) const {
    // The sign gives the side, with the normal pointing to the front. The value is a true distance
    // only for a normal of unit length, and so is the tolerance.
    const float s = Dot(point, normal) + offset;
    if (std::fabs(s) < MP_SHAPE_EPSILON)
        return MP_SHAPE_ON_SURFACE;
    return s > 0 ? MP_SHAPE_INSIDE : MP_SHAPE_OUTSIDE;
}

int32_t MpPlane::IntersectPlane(const MpGeometry& other) const {
    // The other plane's fields are a normal and an offset, not two points:
    // parallel planes classify by where the other one lies, crossing planes
    // intersect.
    const MpPlane* o = dynamic_cast<const MpPlane*>(&other);
    if (o == nullptr)
        return MP_SHAPE_OUTSIDE;
    MpVector3D a, b;
    // A normal that cannot be normalised has no direction to compare, so the pair counts as
    // intersecting.
    if (R0Vec3Normalize(&normal, &a) != 0 || R0Vec3Normalize(&o->normal, &b) != 0)
        return MP_SHAPE_INTERSECTS;
    // The absolute value lets normals that point opposite ways count as parallel too.
    if (std::fabs(Dot(a, b)) < 1.0f - MP_SHAPE_EPSILON)
        return MP_SHAPE_INTERSECTS;
    // The other plane's point nearest to the origin.
    const MpVector3D point = o->normal * (-o->offset / R0Vec3LengthSquared(&o->normal));
    // The planes are parallel here, so one point stands for the whole plane. A normal (0, 2, 0)
    // with offset -6 gives (0, 3, 0); dividing by the squared length allows for a normal that is
    // not of unit length.
    return ContainsPoint(point);
}

int32_t MpPlane::IntersectTriangle(const MpGeometry& other) const {
    uint32_t count = 0;
    const MpVector3D* points = other.GetPoints(&count);
    if (points == nullptr || count < 3)
        return MP_SHAPE_OUTSIDE;
    return PlanePoints(*this, points, 3);
}

int32_t MpPlane::IntersectPolygon(const MpGeometry& other) const {
    uint32_t count = 0;
    const MpVector3D* points = other.GetPoints(&count);
    // An empty list has to stop here, as PlanePoints would report it as lying in the plane.
    if (points == nullptr || count == 0)
        return MP_SHAPE_OUTSIDE;
    return PlanePoints(*this, points, count);
}

int32_t MpPlane::IntersectBox(const MpGeometry& other) const {
    const MpBox* b = dynamic_cast<const MpBox*>(&other);
    if (b == nullptr)
        return MP_SHAPE_OUTSIDE;
    MpVector3D corners[8];
    b->GetCorners(corners);
    Tally t;
    for (const MpVector3D& corner : corners)
        t.Add(ContainsPoint(corner));
    return PlaneSplit(t);
}

int32_t MpPlane::IntersectSphere(const MpGeometry& other) const {
    const MpSphere* s = dynamic_cast<const MpSphere*>(&other);
    if (s == nullptr)
        return MP_SHAPE_OUTSIDE;
    const int32_t side = ContainsPoint(s->centre);
    if (side == MP_SHAPE_ON_SURFACE)
        return MP_SHAPE_SPLIT;
    const float dist = std::fabs(Dot(s->centre, normal) + offset);
    // The centre picks the side and the radius tells whether the sphere reaches across. For the
    // plane z = 0 facing up and radius 2, a centre at z = 5 is INSIDE, at 1 MOSTLY_INSIDE and at
    // -1 MOSTLY_OUTSIDE; just touching counts as reaching.
    const bool reaches = s->radius >= dist;
    if (side == MP_SHAPE_INSIDE)
        return reaches ? MP_SHAPE_MOSTLY_INSIDE : MP_SHAPE_INSIDE;
    return reaches ? MP_SHAPE_MOSTLY_OUTSIDE : MP_SHAPE_OUTSIDE;
}

int32_t MpPlane::Transform(const R0Matrix& matrix) {
    // The normal must be placed first because the offset is worked out from it. Local normal (0,
    // 1, 0) and point (0, 3, 0) moved up by 2 give the point (0, 5, 0) and offset -5.
    R0MatrixTransformVector(&matrix, &localNormal, &normal);
    MpVector3D point;
    R0MatrixTransformPoint(&matrix, &localPoint, &point);
    offset = -Dot(point, normal);
    return 0;
}
