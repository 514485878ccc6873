// Shape pair tests: spheres, axis-aligned boxes and oriented boxes.
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_intersect_local.h"
#include "engine/scene/cl_narrow.h"

#include <cmath>

using cl::Dot;

namespace {

// The count is set whenever there are results, even with no flags, so a caller that only wants a
// yes or no may pass null or leave the flags at 0.
void SetCount(ClContactResults* results, uint8_t count) {
    if (results != nullptr)
        results->count = count;
}

uint32_t Flags(const ClContactResults* results) {
    return results != nullptr ? results->resultFlags : 0;
}

// Where details go: contact 0, when there are flags and an array.
ClContact* Slot(ClContactResults* results) {
    return results != nullptr && results->resultFlags != 0 ? results->contacts : nullptr;
}

MpVector3D Row(const R0Matrix* m, int row) {
    return MpVector3D(m->m[row][0], m->m[row][1], m->m[row][2]);
}

} // namespace

// Solves for the parameters at which the joining line is perpendicular to both directions; the
// formula holds only for unit directions. Lines from (0, 0, 0) along x and from (3, 4, 5) along y
// give c = 0, a = 3 and b = 4, so alpha = 3 and beta = -4: the points (3, 0, 0) and (3, 0, 5).
void ClLineClosestApproach(const MpVector3D* pa, const MpVector3D* ua, const MpVector3D* pb,
                           const MpVector3D* ub, float* alpha, float* beta) {
    const MpVector3D p = *pb - *pa;
    const float c = Dot(*ua, *ub);
    const float denominator = 1.0f - c * c;
    // Rounding can carry c slightly past 1 for parallel lines, so a negative value counts as
    // parallel too.
    if (denominator <= 0.0f) {
        *alpha = 0.0f;
        *beta = 0.0f;
        return;
    }
    const float a = Dot(*ua, p);
    const float b = Dot(*ub, p);
    *alpha = (a - c * b) / denominator;
    *beta = (c * a - b) / denominator;
}

float ClAxisSign(const MpVector3D* a, const MpVector3D* b) {
    return Dot(*a, *b) > 0.0f ? -1.0f : 1.0f;
}

bool ClSphereSphere(const R0Sphere* a, const R0Sphere* b, ClContactResults* results) {
    const MpVector3D v = a->centre - b->centre;
    const float reach = a->radius + b->radius;
    // Squares are compared so that a miss needs no square root; spheres that just touch are in
    // contact.
    if (cl::LengthSquared(v) > reach * reach) {
        SetCount(results, 0);
        return false;
    }
    SetCount(results, 1);
    ClContact* contact = Slot(results);
    if (contact == nullptr)
        return true;
    const uint32_t flags = results->resultFlags;
    const float e = cl::Length(v);
    if (flags & (CL_RESULT_NORMAL | CL_RESULT_POINT)) {
        // Coincident centres have no direction between them: up.
        MpVector3D normal;
        if (!cl::Normalized(v, &normal))
            normal = MpVector3D(0.0f, 1.0f, 0.0f);
        contact->normal = normal;
        // Halfway between A's surface point facing B and B's facing A. With A of radius 2 at x = 0
        // and B of radius 3 at x = 4, the normal is (-1, 0, 0) and the factor (3 - 2 - 4) / 2 =
        // -1.5, so the point is at x = 1.5, between the surfaces at 1 and 2.
        if (flags & CL_RESULT_POINT)
            contact->point = a->centre + normal * ((b->radius - a->radius - e) * 0.5f);
    }
    if (flags & CL_RESULT_DEPTH)
        contact->depth = reach - e;
    return true;
}

bool ClAxisBoxOverlap(const ClAxisBox* a, const ClAxisBox* b, ClContactResults* results) {
    for (int axis = 0; axis < 3; ++axis) {
        if (cl::Component(a->min, axis) > cl::Component(b->max, axis) ||
            cl::Component(b->min, axis) > cl::Component(a->max, axis)) {
            SetCount(results, 0);
            return false;
        }
    }
    SetCount(results, 1);
    return true;
}

bool ClAxisBoxSphere(const ClAxisBox* box, const R0Sphere* sphere, ClContactResults* results) {
    const MpVector3D c = (box->min + box->max) * 0.5f;
    const MpVector3D h = (box->max - box->min) * 0.5f;
    const MpVector3D q = sphere->centre - c;
    MpVector3D k = q;
    bool clamped = false;
    for (int axis = 0; axis < 3; ++axis) {
        float& v = cl::Component(k, axis);
        const float limit = cl::Component(h, axis);
        if (v > limit) {
            v = limit;
            clamped = true;
        } else if (v < -limit) {
            v = -limit;
            clamped = true;
        }
    }
    const uint32_t flags = Flags(results);
    // Here k is the box point nearest the centre. If no axis was clamped, k equals q and the
    // difference gives no direction, so the inside case below needs its own rule.
    if (clamped) {
        const MpVector3D s = q - k;
        const float gap = cl::Length(s);
        if (sphere->radius - gap < 0.0f) {
            SetCount(results, 0);
            return false;
        }
        SetCount(results, 1);
        ClContact* contact = Slot(results);
        if (contact == nullptr)
            return true;
        // Depth and point are written under any flag; ClBoxSphere relies on the point being set
        // whenever there is a slot.
        contact->depth = sphere->radius - gap;
        contact->point = c + k;
        if (flags & CL_RESULT_NORMAL) {
            // A centre a hair outside: the normal of the face it is beyond.
            if (!cl::Normalized(s, &contact->normal)) {
                int axis = 0;
                for (int i = 1; i < 3; ++i)
                    if (std::fabs(cl::Component(s, i)) > std::fabs(cl::Component(s, axis)))
                        axis = i;
                contact->normal = MpVector3D();
                cl::Component(contact->normal, axis) = cl::Component(s, axis) > 0.0f ? 1.0f : -1.0f;
            }
        }
        return true;
    }
    SetCount(results, 1);
    ClContact* contact = Slot(results);
    if (contact == nullptr)
        return true;
    contact->point = sphere->centre;
    if (flags & (CL_RESULT_NORMAL | CL_RESULT_DEPTH)) {
        const float ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z);
        // Offsets from the middle are compared, not distances to the faces, and the earlier axis
        // wins ties. With half extents (10, 1, 1) and q = (2, 0.9, 0) the x axis is taken, and the
        // depth is the radius plus 8.
        const int axis = (az > ax && az > ay) ? 2 : (ax < ay ? 1 : 0);
        const float along = cl::Component(q, axis);
        contact->depth = sphere->radius + (cl::Component(h, axis) - std::fabs(along));
        if (flags & CL_RESULT_NORMAL) {
            contact->normal = MpVector3D();
            cl::Component(contact->normal, axis) = along > 0.0f ? 1.0f : -1.0f;
        }
    }
    return true;
}

// The sphere is carried into the box's frame and tested there as against an axis-aligned box. The
// radius goes in and the depth comes out unconverted, so both are world distances only while the
// matrix does not scale.
bool ClBoxSphere(const ClOrientedBox* box, const R0Sphere* sphere, ClContactResults* results) {
    R0Matrix inverse;
    R0MatrixInverse(box->matrix, &inverse);
    R0Sphere local = *sphere;
    R0MatrixTransformPoint(&inverse, &sphere->centre, &local.centre);
    const ClAxisBox corners{box->min, box->max};
    if (!ClAxisBoxSphere(&corners, &local, results))
        return false;
    // Every detail written goes back into the world.
    if (ClContact* contact = Slot(results)) {
        R0MatrixTransformPoint(box->matrix, &contact->point, &contact->point);
        if (results->resultFlags & CL_RESULT_NORMAL)
            R0MatrixTransformVector(box->matrix, &contact->normal, &contact->normal);
    }
    return true;
}

bool ClAxisBoxVsBox(const ClAxisBox* a, const ClOrientedBox* b, ClContactResults* results) {
    R0Matrix identity;
    R0MatrixIdentity(&identity);
    const ClOrientedBox oriented{a->min, a->max, &identity};
    return ClBoxBox(&oriented, b, results);
}

namespace {

// One oriented box in world terms.
struct BoxFrame {
    MpVector3D centre;
    MpVector3D half; // along the axes
    MpVector3D axes[3];
};

BoxFrame Frame(const ClOrientedBox* box) {
    BoxFrame frame;
    ClBoxCentre(box, &frame.centre);
    frame.half = (box->max - box->min) * 0.5f;
    for (int i = 0; i < 3; ++i)
        frame.axes[i] = Row(box->matrix, i);
    return frame;
}

// Half the length of the box's shadow on the axis, multiplied by the axis's own length when that
// is not 1.
float Reach(const BoxFrame& box, const MpVector3D& axis) {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
        sum += cl::Component(box.half, i) * std::fabs(Dot(box.axes[i], axis));
    return sum;
}

// The corner of the box reached from its centre by sign x (the sign of the
// normal along each axis) x half extent along each axis.
MpVector3D Corner(const BoxFrame& box, const MpVector3D& normal, float sign) {
    MpVector3D corner = box.centre;
    for (int i = 0; i < 3; ++i) {
        // The negated ClAxisSign is +1 for a box axis leaning along the normal, so sign 1 gives
        // the corner farthest along the normal and sign -1 the one farthest against it.
        const float s = -ClAxisSign(&normal, &box.axes[i]) * sign;
        corner = corner + box.axes[i] * (s * cl::Component(box.half, i));
    }
    return corner;
}

} // namespace

bool ClBoxBox(const ClOrientedBox* boxA, const ClOrientedBox* boxB, ClContactResults* results) {
    const BoxFrame a = Frame(boxA);
    const BoxFrame b = Frame(boxB);
    const MpVector3D d = b.centre - a.centre;
    const uint32_t flags = Flags(results);

    float best = -99999.0f;
    int bestCode = 0;
    MpVector3D bestAxis;
    bool invert = false;
    // Codes 1 to 3 are A's axes, 4 to 6 B's, 7 to 15 the cross products: code 12 gives (12 - 7) /
    // 3 = 1 and (12 - 7) % 3 = 2, A's up crossed with B's at.
    for (int code = 1; code <= 15; ++code) {
        MpVector3D axis;
        if (code <= 3)
            axis = a.axes[code - 1];
        else if (code <= 6)
            axis = b.axes[code - 4];
        else
            axis = a.axes[(code - 7) / 3].Cross(b.axes[(code - 7) % 3]);
        float length = 1.0f;
        if (code >= 7) {
            // Parallel edges give no direction: nothing to test there.
            length = cl::Length(axis);
            if (length <= CL_EPSILON)
                continue;
        }
        const float projection = Dot(d, axis);
        // The gap between the two shadows, negative while they overlap. All its terms grow with
        // the axis's length, so its sign is right before any division.
        const float s = std::fabs(projection) - (Reach(a, axis) + Reach(b, axis));
        if (s > 0.0f) {
            SetCount(results, 0);
            return false;
        }
        if (flags == 0)
            continue;
        // Cross products are shorter than 1 unless the edges are perpendicular; dividing makes
        // penetrations comparable. An s of -0.1 on an axis of length 0.5 is a true depth of 0.2.
        const float scaled = s / length;
        if (scaled > best) {
            best = scaled;
            bestCode = code;
            bestAxis = axis * (1.0f / length);
            invert = projection < 0.0f;
        }
    }
    SetCount(results, 1);
    ClContact* contact = Slot(results);
    if (contact == nullptr || bestCode == 0)
        return true;
    contact->depth = -best;
    // Room for other than one contact brings the normal and the point even when the flags ask for
    // depth alone.
    const bool wantShape = (flags & (CL_RESULT_NORMAL | CL_RESULT_POINT)) || results->capacity != 1;
    if (!wantShape)
        return true;
    // n points from A towards B; the stored normal from B towards A.
    const MpVector3D n = invert ? cl::Negated(bestAxis) : bestAxis;
    contact->normal = cl::Negated(n);
    if (!((flags & CL_RESULT_POINT) || results->capacity != 1))
        return true;
    // On a face axis of A the contact is B's corner reaching deepest against n; on one of B's it
    // is A's corner farthest along n.
    if (bestCode <= 3) {
        contact->point = Corner(b, n, -1.0f);
    } else if (bestCode <= 6) {
        contact->point = Corner(a, n, 1.0f);
    } else {
        // The closest points of the two edges that meet.
        const MpVector3D& ua = a.axes[(bestCode - 7) / 3];
        const MpVector3D& ub = b.axes[(bestCode - 7) % 3];
        // The meeting edges run nearly at right angles to n, so either end of an edge may be
        // picked here; the closest approach works on whole lines and slides to the right place.
        const MpVector3D pa = Corner(a, n, 1.0f);
        const MpVector3D pb = Corner(b, n, -1.0f);
        MpVector3D unitA, unitB;
        cl::Normalized(ua, &unitA);
        cl::Normalized(ub, &unitB);
        float alpha = 0.0f, beta = 0.0f;
        ClLineClosestApproach(&pa, &unitA, &pb, &unitB, &alpha, &beta);
        contact->point = ((pa + unitA * alpha) + (pb + unitB * beta)) * 0.5f;
    }
    return true;
}
