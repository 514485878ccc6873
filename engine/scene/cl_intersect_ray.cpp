// The ray record and the ray tests against planes, spheres, triangles and
// boxes.
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_intersect_local.h"
#include "engine/scene/cl_narrow.h"

#include <cmath>

using cl::Dot;

// Both inputs are copied before the first write, so they may point into the ray being filled. The
// direction has unit length only when the length exceeds CL_EPSILON; a shorter ray keeps its raw
// delta, which avoids dividing by almost zero, and t is then no longer a distance along it.
void ClRayInitDelta(ClRay* ray, const MpVector3D* start, const MpVector3D* delta) {
    const MpVector3D from = *start;
    const MpVector3D d = *delta;
    ray->start = from;
    ray->delta = d;
    ray->end = from + d;
    ray->length = cl::Length(d);
    ray->direction = ray->length > CL_EPSILON ? d * (1.0f / ray->length) : d;
}

// The end is copied first because it may be a field of this same ray, which the call below
// overwrites.
void ClRayInit(ClRay* ray, const MpVector3D* start, const MpVector3D* end) {
    const MpVector3D to = *end;
    const MpVector3D delta = to - *start;
    ClRayInitDelta(ray, start, &delta);
    // Adding the rounded difference back to the start can miss the given end by a little, so the
    // exact value is stored again.
    ray->end = to;
}

void ClRayPoint(const ClRay* ray, float t, MpVector3D* out) {
    *out = ray->start + ray->direction * t;
}

// The ray counts as an endless line here, so the result can lie before the start or past the end;
// ClSegmentClosestPoint is the clamped form.
void ClRayProjectPoint(const ClRay* ray, const MpVector3D* p, MpVector3D* out) {
    *out = ray->start + ray->direction * Dot(ray->direction, *p - ray->start);
}

// The first point added to an empty box becomes both corners and the second widens it, so the ray
// may run in any direction along each axis.
void ClRayBounds(const ClRay* ray, ClAxisBox* out) {
    ClBoxSetEmpty(out);
    ClBoxAddPoint(out, &ray->start);
    ClBoxAddPoint(out, &ray->end);
}

void ClSegmentClosestPoint(const ClRay* ray, const MpVector3D* p, MpVector3D* out,
                           int32_t* onSegment, float* distance, float* distanceSquared) {
    // With a unit direction t is the distance along the ray to the foot of the perpendicular from
    // p. For a ray from x = 0 to x = 10 and p at x = 12, t is 12, so the end is nearest and
    // onSegment is 0. A foot exactly on either end counts as on the segment.
    const float t = Dot(ray->direction, *p - ray->start);
    MpVector3D nearest;
    int32_t inside = 0;
    if (t < 0.0f) {
        nearest = ray->start;
    } else if (t > ray->length) {
        nearest = ray->end;
    } else {
        nearest = ray->start + ray->direction * t;
        inside = 1;
    }
    const float squared = cl::LengthSquared(*p - nearest);
    if (out != nullptr)
        *out = nearest;
    if (onSegment != nullptr)
        *onSegment = inside;
    if (distance != nullptr && distanceSquared != nullptr) {
        *distance = std::sqrt(squared);
        *distanceSquared = squared;
    } else if (distance != nullptr) {
        *distance = squared;
    } else if (distanceSquared != nullptr) {
        *distanceSquared = squared;
    }
}

// Solves s + t * v = 0, where s is the start's signed distance and v the rate at which it changes
// along the ray: 5 in front and heading straight in gives s = 5, v = -1, t = 5. Culling rejects a
// start behind the plane. Without limitToSegment, t may be negative or exceed the length. On
// failure t is left untouched.
bool ClRayPlane(const ClRay* ray, const ClPlane* plane, float* t, bool limitToSegment, bool cull) {
    const float s = cl::SignedDistance(*plane, ray->start);
    if (cull && s < -CL_EPSILON)
        return false;
    const float v = Dot(ray->direction, plane->normal);
    // A ray almost parallel to the plane has no usable crossing, and the division below would blow
    // up.
    if (std::fabs(v) < CL_EPSILON)
        return false;
    const float at = -s / v;
    if (limitToSegment && (at < 0.0f || at > ray->length))
        return false;
    *t = at;
    return true;
}

bool ClRaySphere(const ClRay* ray, const R0Sphere* sphere, float* t) {
    const MpVector3D w = sphere->centre - ray->start;
    const float b = Dot(w, ray->direction);
    // The bracket is the squared distance from the centre to the line, by Pythagoras, which needs
    // a unit direction. Centre 10 ahead with radius 2 gives 4 - (100 - 100) = 4, so t = 10 - 2 =
    // 8. Only the nearer crossing is returned, and it is negative when the start is inside the
    // sphere.
    const float disc = sphere->radius * sphere->radius - (cl::LengthSquared(w) - b * b);
    if (disc < 0.0f) {
        *t = 0.0f;
        return false;
    }
    *t = b - std::sqrt(disc);
    return true;
}

namespace {

// Without flags or a contact array the tests still report hit and count, but write no contact.
bool Details(const ClContactResults* results) {
    return results != nullptr && results->resultFlags != 0 && results->contacts != nullptr;
}

void SetCount(ClContactResults* results, uint8_t count) {
    if (results != nullptr)
        results->count = count;
}

// A sphere contact at distance t along the ray. A point at the centre has
// no outward direction: the normal then faces back along the ray.
void WriteSphereContact(const ClRay* ray, const R0Sphere* sphere, float t, ClContact* contact,
                        uint32_t flags) {
    ClRayPoint(ray, t, &contact->point);
    // Depth is how much of the ray remains beyond the contact: length 10 with t = 8 gives 2.
    contact->depth = ray->length - t;
    if (flags & CL_RESULT_NORMAL) {
        if (!cl::Normalized(contact->point - sphere->centre, &contact->normal))
            cl::Normalized(cl::Negated(ray->direction), &contact->normal);
    }
}

} // namespace

// Solves the full quadratic in t. The count is cleared first, so each early return leaves it at 0.
// Centre 10 ahead with radius 2 gives a = 1, b = -20, c = 96, disc = 16 and roots 8 and 12.
bool ClRaySphereContacts(const ClRay* ray, const R0Sphere* sphere, ClContactResults* results) {
    SetCount(results, 0);
    const float a = Dot(ray->direction, ray->direction);
    if (a <= CL_EPSILON)
        return false;
    const MpVector3D w = ray->start - sphere->centre;
    const float b = 2.0f * Dot(ray->direction, w);
    const float c = cl::LengthSquared(w) - sphere->radius * sphere->radius;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return false;
    const bool details = Details(results);
    const uint32_t flags = results != nullptr ? results->resultFlags : 0;
    // The roots nearly coincide when the ray grazes the sphere, so they are merged into one
    // contact instead of two almost equal ones.
    if (disc < CL_EPSILON) {
        const float t = -b / (2.0f * a);
        if (t < -CL_EPSILON || t > ray->length)
            return false;
        SetCount(results, 1);
        if (details)
            WriteSphereContact(ray, sphere, t, &results->contacts[0], flags);
        return true;
    }
    const float root = std::sqrt(disc);
    const float nearRoot = (-b - root) / (2.0f * a);
    const float farRoot = (-b + root) / (2.0f * a);
    uint8_t written = 0;
    if (nearRoot > -CL_EPSILON && nearRoot <= ray->length) {
        if (details)
            WriteSphereContact(ray, sphere, nearRoot, &results->contacts[0], flags);
        written = 1;
        // With no results, or room for just one contact, the nearer surface is the answer and the
        // far root is not tried.
        if (results == nullptr || results->capacity < 2) {
            SetCount(results, 1);
            return true;
        }
    }
    // When the start is inside, the near root is negative and the exit becomes contact 0, since
    // written is still 0. With the first-surface flag that exit is ignored, and the ray reports no
    // hit.
    if (!(flags & CL_RESULT_FIRST_SURFACE) && farRoot > -CL_EPSILON && farRoot <= ray->length) {
        if (details)
            WriteSphereContact(ray, sphere, farRoot, &results->contacts[written], flags);
        ++written;
    }
    SetCount(results, written);
    return written > 0;
}

bool ClRayFace(const ClRay* ray, const ClPlane* plane, ClContactResults* results) {
    SetCount(results, 0);
    const uint32_t flags = results != nullptr ? results->resultFlags : 0;
    float t = 0.0f;
    // The segment limit is off, so a crossing outside the ray's length also counts; the
    // first-surface flag turns on culling of starts behind the plane.
    if (!ClRayPlane(ray, plane, &t, false, (flags & CL_RESULT_FIRST_SURFACE) != 0))
        return false;
    SetCount(results, 1);
    if (Details(results)) {
        ClContact* contact = &results->contacts[0];
        contact->normal = plane->normal;
        if (flags & (CL_RESULT_DEPTH | CL_RESULT_POINT)) {
            ClRayPoint(ray, t, &contact->point);
            contact->depth = ray->length - t;
        }
    }
    return true;
}

// One-sided: a start behind the triangle's plane is culled. The degenerate test comes first
// because the plane must be usable, and the plane test precedes the containment test because that
// needs the crossing point. t is written only on a hit.
bool ClRayTriangle(const ClRay* ray, const ClTriangle* triangle, float* t) {
    if (ClTriangleIsDegenerate(triangle))
        return false;
    float at = 0.0f;
    if (!ClRayPlane(ray, &triangle->plane, &at, true, true))
        return false;
    MpVector3D hit;
    ClRayPoint(ray, at, &hit);
    if (!ClPointInTriangle(triangle, &hit))
        return false;
    *t = at;
    return true;
}

namespace {

// A crossing kept aside until both are known, because faces are visited in axis order and not by
// distance.
struct FaceHit {
    float t;
    MpVector3D point;
    MpVector3D normal;
};

} // namespace

bool ClRayAxisBox(const ClRay* ray, const ClAxisBox* box, ClContactResults* results) {
    SetCount(results, 0);
    int wanted = results != nullptr ? results->capacity : 1;
    // Null results and a capacity of 0 both ask for one hit; more than two is pointless, as a line
    // enters and leaves a box once.
    wanted = wanted < 1 ? 1 : wanted > 2 ? 2 : wanted;
    const uint32_t flags = results != nullptr ? results->resultFlags : 0;
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis) {
        const float s = cl::Component(ray->start, axis);
        const float d = cl::Component(ray->direction, axis);
        const float lo = cl::Component(box->min, axis);
        const float hi = cl::Component(box->max, axis);
        // A start outside a slab and not moving towards it can never reach the box, so the face
        // loop is skipped. Direction 0 on that axis is rejected too.
        if ((s < lo && !(d > 0.0f)) || (s > hi && !(d < 0.0f)))
            return false;
        if (!(s > lo && s < hi))
            inside = false;
    }
    if ((flags & CL_RESULT_FIRST_SURFACE) && inside)
        return false;

    // The faces -x, +x, -y, +y, -z, +z as planes with outward normals. With
    // the first-surface flag a face whose plane has the start behind it
    // (an exit face) is culled, as the face test does.
    const bool cull = (flags & CL_RESULT_FIRST_SURFACE) != 0;
    FaceHit hits[2];
    int found = 0;
    for (int face = 0; face < 6 && found < 2; ++face) {
        const int axis = face / 2;
        const bool positive = (face & 1) != 0;
        ClPlane plane{};
        cl::Component(plane.normal, axis) = positive ? 1.0f : -1.0f;
        // The signed distance becomes p - max for a positive face and min - p for a negative one.
        // With max = 4 and a start at 10, the distance is 6, in front of the face.
        plane.offset = positive ? -cl::Component(box->max, axis) : cl::Component(box->min, axis);
        float t = 0.0f;
        if (!ClRayPlane(ray, &plane, &t, false, cull))
            continue;
        if (!(t >= 0.0f && t < ray->length))
            continue;
        MpVector3D point;
        ClRayPoint(ray, t, &point);
        bool within = true;
        for (int other = 0; other < 3; ++other) {
            if (other == axis)
                continue;
            const float c = cl::Component(point, other);
            if (!(c > cl::Component(box->min, other) && c <= cl::Component(box->max, other)))
                within = false;
        }
        if (within)
            hits[found++] = FaceHit{t, point, plane.normal};
    }
    if (found == 0)
        return false;
    // Puts the nearer hit first, so a caller with room for one contact gets the entry even if the
    // exit face was found earlier.
    if (found == 2 && hits[1].t < hits[0].t) {
        const FaceHit nearer = hits[1];
        hits[1] = hits[0];
        hits[0] = nearer;
    }
    const uint8_t count = uint8_t(wanted == 2 && found == 2 ? 2 : 1);
    SetCount(results, count);
    if (Details(results)) {
        for (uint8_t i = 0; i < count; ++i) {
            ClContact* contact = &results->contacts[i];
            contact->point = hits[i].point;
            contact->normal = hits[i].normal;
            contact->depth = hits[i].t;
        }
    }
    return true;
}

// The ray is moved into the box's own space, where the box is axis-aligned, and rebuilt from its
// transformed ends so that length and direction suit that space. The axis-aligned test then does
// the work and sets the count used below.
bool ClRayBox(const ClRay* ray, const ClOrientedBox* box, ClContactResults* results) {
    R0Matrix inverse;
    R0MatrixInverse(box->matrix, &inverse);
    MpVector3D start, end;
    R0MatrixTransformPoint(&inverse, &ray->start, &start);
    R0MatrixTransformPoint(&inverse, &ray->end, &end);
    ClRay local;
    ClRayInit(&local, &start, &end);
    const ClAxisBox corners{box->min, box->max};
    if (!ClRayAxisBox(&local, &corners, results))
        return false;
    // Every point and normal written goes back into the world, whichever
    // detail was asked for.
    if (Details(results)) {
        for (uint8_t i = 0; i < results->count; ++i) {
            ClContact* contact = &results->contacts[i];
            R0MatrixTransformVector(box->matrix, &contact->normal, &contact->normal);
            R0MatrixTransformPoint(box->matrix, &contact->point, &contact->point);
        }
    }
    return true;
}
