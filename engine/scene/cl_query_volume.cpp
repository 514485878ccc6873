// One volume (or one keyed part of it) placed in the world and tested
// against another, or against a ray.
//
// Placement: a sphere's centre is scaled componentwise and carried by the
// part's bone matrix (model space) and then the world matrix, or by the
// world matrix alone for the whole volume; its radius is scaled by the x
// scale. An axis-aligned box keeps its own corners, scaled, and is moved by
// the translation of that same matrix (a part's: the bone's position carried
// by the world matrix), never rotated. An oriented box takes its scaled
// corners with the matrix.
#include "engine/scene/cl_query_local.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_intersect_local.h"
#include "engine/scene/cl_narrow.h"

#include <cmath>

namespace {

// One side of a test, in world space. The oriented box points at the
// side's own matrix, so a side is never copied.
struct Side {
    uint8_t kind = R0_BOUNDS_NONE;
    R0Matrix matrix; // bone x world for a part, else the world matrix
    R0Sphere sphere{};
    ClAxisBox axisBox{};
    ClOrientedBox box{};

    Side() = default;
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;
};

void Place(R0Model* model, const R0BoundsKey* part, const R0Bounds* bounds, const R0Matrix* matrix,
           const MpVector3D* scale, Side* side) {
    const MpVector3D s = clq::ScaleOf(scale);
    side->matrix = clq::MatrixOf(matrix);
    side->kind = bounds->kind;
    MpVector3D min = bounds->min, max = bounds->max, centre = bounds->centre;
    float radius = bounds->radius;
    if (part != nullptr) {
        side->kind = part->kind;
        min = part->min;
        max = part->max;
        centre = part->centre;
        radius = part->radius;
        // The part's key names the bone that carries it; a model without
        // that bone leaves the part in model space.
        R0Matrix bone;
        if (model == nullptr || R0ModelGetBoneWorldPosition(model, part->key, &bone) != 0)
            R0MatrixIdentity(&bone);
        const R0Matrix world = side->matrix;
        R0MatrixMultiply(&bone, &world, &side->matrix);
    }
    // Only the shape of the side's kind is placed: the tests read no other.
    switch (side->kind) {
    case R0_BOUNDS_SPHERE: {
        const MpVector3D scaled = clq::Times(centre, s);
        R0MatrixTransformPoint(&side->matrix, &scaled, &side->sphere.centre);
        side->sphere.radius = std::fabs(radius * s.x);
        break;
    }
    case R0_BOUNDS_BOX: {
        ClAxisBox corners{min, max};
        ClBoxScale(&corners, &s);
        const MpVector3D t = clq::TranslationOf(side->matrix);
        ClBoxMove(&corners, &t);
        side->axisBox = corners;
        break;
    }
    case R0_BOUNDS_ORIENTED_BOX: {
        ClAxisBox corners{min, max};
        ClBoxScale(&corners, &s);
        side->box = ClOrientedBox{corners.min, corners.max, &side->matrix};
        break;
    }
    default:
        break;
    }
}

void NegateNormals(ClContactResults* results) {
    if (results == nullptr || results->contacts == nullptr ||
        (results->resultFlags & CL_RESULT_NORMAL) == 0)
        return;
    for (uint8_t i = 0; i < results->count && i < results->capacity; ++i) {
        MpVector3D& n = results->contacts[i].normal;
        n = MpVector3D(-n.x, -n.y, -n.z);
    }
}

// The pair by kinds; normals point towards A. Kinds other than the sphere
// and the two boxes never touch.
bool TestPair(Side& a, Side& b, ClContactResults* results) {
    if (results != nullptr)
        results->count = 0;
    bool hit = false;
    bool negate = false;
    switch (a.kind * 16 + b.kind) {
    case R0_BOUNDS_SPHERE * 16 + R0_BOUNDS_SPHERE:
        hit = ClSphereSphere(&a.sphere, &b.sphere, results);
        break;
    case R0_BOUNDS_SPHERE * 16 + R0_BOUNDS_BOX:
        hit = ClAxisBoxSphere(&b.axisBox, &a.sphere, results);
        break;
    case R0_BOUNDS_SPHERE * 16 + R0_BOUNDS_ORIENTED_BOX:
        hit = ClBoxSphere(&b.box, &a.sphere, results);
        break;
    case R0_BOUNDS_BOX * 16 + R0_BOUNDS_SPHERE:
        hit = ClAxisBoxSphere(&a.axisBox, &b.sphere, results);
        negate = true;
        break;
    case R0_BOUNDS_BOX * 16 + R0_BOUNDS_BOX:
        hit = ClAxisBoxOverlap(&a.axisBox, &b.axisBox, results);
        break;
    case R0_BOUNDS_BOX * 16 + R0_BOUNDS_ORIENTED_BOX:
        hit = ClAxisBoxVsBox(&a.axisBox, &b.box, results);
        break;
    case R0_BOUNDS_ORIENTED_BOX * 16 + R0_BOUNDS_SPHERE:
        hit = ClBoxSphere(&a.box, &b.sphere, results);
        negate = true;
        break;
    case R0_BOUNDS_ORIENTED_BOX * 16 + R0_BOUNDS_BOX:
        // The box pair's normal points from its second box (A here)
        // towards its first: turned round, as in the mirrored case.
        hit = ClAxisBoxVsBox(&b.axisBox, &a.box, results);
        negate = true;
        break;
    case R0_BOUNDS_ORIENTED_BOX * 16 + R0_BOUNDS_ORIENTED_BOX:
        hit = ClBoxBox(&a.box, &b.box, results);
        break;
    default:
        return false;
    }
    if (hit && negate)
        NegateNormals(results);
    return hit;
}

int16_t KeyOf(const R0BoundsKey* part) {
    return part != nullptr ? part->key : int16_t(CL_PART_WHOLE);
}

// A ray of no length meets what holds its start: one contact there, with
// the normal of the box face nearest it (the way out).
bool BoxHoldsStart(const ClAxisBox& box, const MpVector3D& start, MpVector3D* normal) {
    float best = -1;
    for (int axis = 0; axis < 3; ++axis) {
        const float p = axis == 0 ? start.x : axis == 1 ? start.y : start.z;
        const float lo = axis == 0 ? box.min.x : axis == 1 ? box.min.y : box.min.z;
        const float hi = axis == 0 ? box.max.x : axis == 1 ? box.max.y : box.max.z;
        if (p < lo || p > hi)
            return false;
        const float toLow = p - lo, toHigh = hi - p;
        const float nearer = toLow < toHigh ? toLow : toHigh;
        if (best < 0 || nearer < best) {
            best = nearer;
            MpVector3D n;
            (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = toLow < toHigh ? -1.0f : 1.0f;
            *normal = n;
        }
    }
    return true;
}

bool PointRay(Side& side, const ClRay& ray, ClContactResults* results) {
    MpVector3D normal(0, 1, 0);
    bool inside = false;
    switch (side.kind) {
    case R0_BOUNDS_SPHERE: {
        const MpVector3D away = ray.start - side.sphere.centre;
        inside = R0Vec3LengthSquared(&away) <= side.sphere.radius * side.sphere.radius;
        MpVector3D unit;
        if (inside && R0Vec3Normalize(&away, &unit) == 0)
            normal = unit;
        break;
    }
    case R0_BOUNDS_BOX:
        inside = BoxHoldsStart(side.axisBox, ray.start, &normal);
        break;
    case R0_BOUNDS_ORIENTED_BOX: {
        R0Matrix inverse;
        if (R0MatrixInverse(&side.matrix, &inverse) != 0)
            return false;
        MpVector3D local, n;
        R0MatrixTransformPoint(&inverse, &ray.start, &local);
        inside = BoxHoldsStart(ClAxisBox{side.box.min, side.box.max}, local, &n);
        if (inside) {
            R0MatrixTransformVector(&side.matrix, &n, &normal);
            if (R0Vec3Normalize(&normal, &n) == 0)
                normal = n;
        }
        break;
    }
    default:
        return false;
    }
    if (!inside)
        return false;
    if (results != nullptr) {
        results->count = 1;
        if (results->contacts != nullptr && results->capacity > 0 && results->resultFlags != 0) {
            ClContact& contact = results->contacts[0];
            contact.point = ray.start;
            contact.normal = normal;
            contact.depth = 0;
            contact.distance = 0;
        }
    }
    return true;
}

// The model's own triangles through its hit test, which answers into a
// contact record: the results' owner when they are its own, else a record
// lent the results' contacts.
bool ModelRay(R0Model* model, const ClRay& ray, const R0Matrix* matrix, const MpVector3D* scale,
              ClContactResults* results) {
    if (model == nullptr)
        return false;
    if (results == nullptr)
        return R0ModelHitTest(model, &ray, 0, 0, matrix, scale, nullptr, 0) == R0_MODEL_HIT;
    results->count = 0;
    ClContactInfo* owner = results->owner;
    if (owner != nullptr && owner->GetResults() == results)
        return R0ModelHitTest(model, &ray, 0, 0, matrix, scale, owner, results->resultFlags) ==
               R0_MODEL_HIT;
    ClContactInfo lent;
    *lent.GetResults() = *results;
    lent.GetResults()->owner = &lent;
    const bool hit = R0ModelHitTest(model, &ray, 0, 0, matrix, scale, &lent,
                                    results->resultFlags) == R0_MODEL_HIT;
    results->count = lent.GetResults()->count;
    return hit;
}

uint8_t KindOf(const R0BoundsKey* part, const R0Bounds* bounds) {
    return part != nullptr     ? part->kind
           : bounds != nullptr ? bounds->kind
                               : uint8_t(R0_BOUNDS_NONE);
}

// The distance along the ray of each contact, which the narrow phase leaves
// in the depth: the part of the ray beyond a sphere's hit, the distance from
// the start of a box's.
void SetRayDistances(ClContactResults* results, uint8_t kind, float length) {
    if (results == nullptr || results->contacts == nullptr || results->resultFlags == 0)
        return;
    if (kind != R0_BOUNDS_SPHERE && kind != R0_BOUNDS_BOX && kind != R0_BOUNDS_ORIENTED_BOX)
        return;
    for (uint8_t i = 0; i < results->count && i < results->capacity; ++i) {
        ClContact& contact = results->contacts[i];
        contact.distance = kind == R0_BOUNDS_SPHERE ? length - contact.depth : contact.depth;
    }
}

} // namespace

int32_t ClTestVolumes(R0Model* modelA, const R0BoundsKey* partA, const R0Bounds* boundsA,
                      const R0Matrix* matrixA, const MpVector3D* scaleA, R0Model* modelB,
                      const R0BoundsKey* partB, const R0Bounds* boundsB, const R0Matrix* matrixB,
                      const MpVector3D* scaleB, ClContactResults* results) {
    if (boundsA == nullptr || boundsB == nullptr)
        return 0;
    Side a, b;
    Place(modelA, partA, boundsA, matrixA, scaleA, &a);
    Place(modelB, partB, boundsB, matrixB, scaleB, &b);
    if (!TestPair(a, b, results))
        return 0;
    if (results != nullptr) {
        results->partA = KeyOf(partA);
        results->partB = KeyOf(partB);
    }
    return 1;
}

bool ClPlaceSphereVolume(const R0Bounds* bounds, const R0Matrix* matrix, const MpVector3D* scale,
                         R0Sphere* out) {
    if (bounds == nullptr || bounds->kind != R0_BOUNDS_SPHERE || bounds->keys != nullptr)
        return false;
    const MpVector3D s = clq::ScaleOf(scale);
    const MpVector3D p = clq::Times(bounds->centre, s);
    if (matrix == nullptr) {
        out->centre = p;
    } else {
        // The point carried by the matrix (row vector), as
        // R0MatrixTransformPoint carries it, term by term.
        const float(*a)[3] = matrix->m;
        out->centre = MpVector3D(p.x * a[0][0] + p.y * a[1][0] + p.z * a[2][0] + a[3][0],
                                 p.x * a[0][1] + p.y * a[1][1] + p.z * a[2][1] + a[3][1],
                                 p.x * a[0][2] + p.y * a[1][2] + p.z * a[2][2] + a[3][2]);
    }
    out->radius = std::fabs(bounds->radius * s.x);
    return true;
}

uint32_t ClCollidePlacedSpheres(const R0Sphere* a, const R0Sphere* b, ClContactResults* results) {
    results = ClBeginResults(results, 0);
    results->count = 0;
    // The sphere test's own miss, without the call: most pairs are apart.
    const MpVector3D v(a->centre.x - b->centre.x, a->centre.y - b->centre.y,
                       a->centre.z - b->centre.z);
    const float reach = a->radius + b->radius;
    if (cl::LengthSquared(v) > reach * reach)
        return CL_NO_CONTACT;
    if (!ClSphereSphere(a, b, results))
        return CL_NO_CONTACT;
    results->partA = results->partB = int16_t(CL_PART_WHOLE);
    ClDispatchContacts(results);
    return ClPackParts(CL_PART_WHOLE, CL_PART_WHOLE);
}

int32_t ClRayTestVolume(R0Model* model, const R0BoundsKey* part, const R0Bounds* bounds,
                        const R0Matrix* matrix, const MpVector3D* scale, const MpVector3D* start,
                        const MpVector3D* end, ClContactResults* results) {
    if (results != nullptr) {
        results->partA = int16_t(CL_PART_NONE);
        results->partB = KeyOf(part);
    }
    bool hit = false;
    ClRay ray{};
    if (bounds != nullptr && start != nullptr && end != nullptr) {
        ClRayInit(&ray, start, end);
        const uint8_t kind = part != nullptr ? part->kind : bounds->kind;
        if (kind == R0_BOUNDS_MODEL) {
            hit = ModelRay(model, ray, matrix, scale, results);
        } else {
            Side side;
            Place(model, part, bounds, matrix, scale, &side);
            if (ray.length <= CL_EPSILON)
                hit = PointRay(side, ray, results);
            else if (side.kind == R0_BOUNDS_SPHERE)
                hit = ClRaySphereContacts(&ray, &side.sphere, results);
            else if (side.kind == R0_BOUNDS_BOX)
                hit = ClRayAxisBox(&ray, &side.axisBox, results);
            else if (side.kind == R0_BOUNDS_ORIENTED_BOX)
                hit = ClRayBox(&ray, &side.box, results);
        }
    }
    if (hit) {
        if (ray.length > CL_EPSILON)
            SetRayDistances(results, KindOf(part, bounds), ray.length);
        return 1;
    }
    if (results != nullptr) {
        results->count = 0;
        results->partA = results->partB = int16_t(CL_PART_NONE);
    }
    return 0;
}

int32_t ClSweepBox(const R0Bounds* bounds, const R0Matrix* previousMatrix, const R0Matrix* matrix,
                   MpVector3D* outMax, MpVector3D* outMin) {
    if (bounds == nullptr)
        return 0;
    const MpVector3D reach(bounds->secondRadius, bounds->radius, bounds->secondRadius);
    ClAxisBox box;
    ClBoxSetEmpty(&box);
    for (const R0Matrix* m : {previousMatrix, matrix}) {
        const MpVector3D centre = clq::TranslationOf(clq::MatrixOf(m)) + bounds->centre;
        const ClAxisBox around{centre - reach, centre + reach};
        ClBoxAddBox(&box, &around);
    }
    if (outMax != nullptr)
        *outMax = box.max;
    if (outMin != nullptr)
        *outMin = box.min;
    return 0;
}
