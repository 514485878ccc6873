// Shapes and rays against the world geometry held in a volume's resource: a
// sector tree (kind 5) or a collision grid (kind 7).
//
// The geometry lives in the resource's own frame: a world point p is there
// (p x inverse resource matrix) / resource scale, and comes back as
// (p x resource scale) x resource matrix. Normals go back through the
// inverse scale (what keeps them perpendicular to a stretched surface),
// then the matrix, and are made unit again.
#include "engine/scene/cl_query_local.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/ob_world_sectors.h"

#include <cmath>

namespace {

// The sweep's contacts may lie at most this far beyond the travel.
constexpr float CL_SWEEP_DEPTH_MARGIN = 0.05f;

float Largest(const MpVector3D& v) {
    const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    return x > y ? (x > z ? x : z) : (y > z ? y : z);
}

// The resource's geometry and frame.
struct Resource {
    ClGrid* grid = nullptr;
    ObWorldSectors* tree = nullptr;
    R0Matrix matrix;
    R0Matrix inverse;
    MpVector3D scale;
    MpVector3D inverseScale;

    // A world matrix carried into the resource's frame.
    R0Matrix Local(const R0Matrix* world) const {
        const R0Matrix m = clq::MatrixOf(world);
        R0Matrix out;
        R0MatrixMultiply(&m, &inverse, &out);
        for (auto& row : out.m) {
            row[0] *= inverseScale.x;
            row[1] *= inverseScale.y;
            row[2] *= inverseScale.z;
        }
        return out;
    }
    MpVector3D LocalPoint(const MpVector3D& p) const {
        MpVector3D out;
        R0MatrixTransformPoint(&inverse, &p, &out);
        return clq::Times(out, inverseScale);
    }
    MpVector3D WorldPoint(const MpVector3D& p) const {
        const MpVector3D scaled = clq::Times(p, scale);
        MpVector3D out;
        R0MatrixTransformPoint(&matrix, &scaled, &out);
        return out;
    }
    MpVector3D WorldVector(const MpVector3D& v) const {
        const MpVector3D scaled = clq::Times(v, scale);
        MpVector3D out;
        R0MatrixTransformVector(&matrix, &scaled, &out);
        return out;
    }
    MpVector3D WorldNormal(const MpVector3D& n) const {
        const MpVector3D scaled = clq::Times(n, inverseScale);
        MpVector3D turned, unit;
        R0MatrixTransformVector(&matrix, &scaled, &turned);
        return R0Vec3Normalize(&turned, &unit) == 0 ? unit : turned;
    }

    bool SweepSphere(const ClRay& ray, float radius, ClContactResults* results) const {
        return grid != nullptr ? ClGridSweepSphere(grid, ray, radius, results) != 0
                               : ObWorldSectorsSweepSphere(tree, &ray, radius, results) != 0;
    }
    // The final contacts of the last sphere sweep.
    bool SphereContacts(const R0Sphere& sphere, ClContactResults* results) const {
        const void* source = grid != nullptr ? static_cast<const void*>(grid) : tree;
        return ClContactsFromCandidates(source, sphere, results) != 0 && results->count > 0;
    }
};

// False when the volume holds no geometry or its matrix has no inverse.
bool Open(const R0Bounds* bounds, const R0Matrix* matrix, const MpVector3D* scale, Resource* out) {
    if (!clq::HasResource(bounds))
        return false;
    if (bounds->kind == R0_BOUNDS_HEIGHTFIELD)
        out->grid = R0BoundsGetHeightfield(bounds);
    else
        out->tree = R0BoundsGetSectors(bounds);
    if (out->grid == nullptr && out->tree == nullptr)
        return false;
    out->matrix = clq::MatrixOf(matrix);
    if (R0MatrixInverse(&out->matrix, &out->inverse) != 0)
        return false;
    for (const auto& row : out->inverse.m)
        for (float f : row)
            if (!std::isfinite(f))
                return false;
    out->scale = clq::ScaleOf(scale);
    out->inverseScale = clq::Inverse(out->scale);
    return true;
}

// The contacts found, back in world space.
void ToWorld(const Resource& resource, ClContactResults* results) {
    if (results->contacts == nullptr)
        return;
    for (uint8_t i = 0; i < results->count && i < results->capacity; ++i) {
        ClContact& contact = results->contacts[i];
        contact.point = resource.WorldPoint(contact.point);
        contact.positionAtContact = resource.WorldPoint(contact.positionAtContact);
        contact.normal = resource.WorldNormal(contact.normal);
    }
}

// The shape's box with its scaled corners under the matrix.
ClOrientedBox BoxOf(const R0Bounds* shape, const MpVector3D& scale, const R0Matrix* matrix) {
    ClAxisBox corners{shape->min, shape->max};
    ClBoxScale(&corners, &scale);
    return ClOrientedBox{corners.min, corners.max, matrix};
}

// Moves the centre out along the contacts' plane normals: by the distance,
// along that direction, from the centre to where the nearest contact (the
// smallest sweep distance, the first on ties) had the shape. The move in
// the resource's frame.
MpVector3D PushOut(const ClContactResults* contacts, const MpVector3D& centre) {
    const uint8_t count =
        contacts->count < contacts->capacity ? contacts->count : contacts->capacity;
    if (count == 0)
        return MpVector3D();
    MpVector3D n = contacts->contacts[0].planeNormal;
    uint8_t nearest = 0;
    for (uint8_t i = 1; i < count; ++i) {
        n = n + contacts->contacts[i].planeNormal;
        if (contacts->contacts[i].distance < contacts->contacts[nearest].distance)
            nearest = i;
    }
    if (count > 1) {
        MpVector3D unit;
        if (R0Vec3Normalize(&n, &unit) != 0)
            return MpVector3D(); // the normals cancel: no way out to take
        n = unit;
    }
    const MpVector3D toContact = contacts->contacts[nearest].positionAtContact - centre;
    return n * std::fabs(R0Vec3Dot(&toContact, &n));
}

} // namespace

int32_t ClShapeTestResource(const R0Bounds* shapeBounds, const R0Bounds* resourceBounds,
                            const R0Matrix* shapeMatrix, const R0Matrix* resourceMatrix,
                            const MpVector3D* shapeScale, const MpVector3D* resourceScale,
                            ClContactResults* results) {
    if (results == nullptr)
        results = ClBeginResults(nullptr, 0);
    results->count = 0;
    Resource resource;
    if (shapeBounds == nullptr || !Open(resourceBounds, resourceMatrix, resourceScale, &resource))
        return 0;
    const R0Matrix local = resource.Local(shapeMatrix);
    const MpVector3D s = clq::ScaleOf(shapeScale);
    bool hit = false;
    if (shapeBounds->kind == R0_BOUNDS_SPHERE) {
        R0Sphere sphere;
        const MpVector3D centre = clq::Times(shapeBounds->centre, s);
        R0MatrixTransformPoint(&local, &centre, &sphere.centre);
        sphere.radius =
            std::fabs(shapeBounds->radius) * Largest(s) * Largest(resource.inverseScale);
        hit = resource.grid != nullptr
                  ? ClGridCollideSphere(resource.grid, sphere, results) != 0
                  : ObWorldSectorsCollideSphere(resource.tree, &sphere, results) != 0;
    } else if (shapeBounds->kind == R0_BOUNDS_ORIENTED_BOX) {
        const ClOrientedBox box = BoxOf(shapeBounds, s, &local);
        hit = resource.grid != nullptr
                  ? ClGridCollideBox(resource.grid, box, results) != 0
                  : ObWorldSectorsCollideBox(resource.tree, &box, results) != 0;
    }
    if (!hit)
        return 0;
    ToWorld(resource, results);
    return 1;
}

int32_t ClShapeSweepResource(const R0Bounds* shapeBounds, const R0Bounds* resourceBounds,
                             const R0Matrix* previous, R0Matrix* current,
                             const MpVector3D* shapeScale, const R0Matrix* resourceMatrix,
                             const MpVector3D* resourceScale, ClContactResults* results) {
    if (results == nullptr)
        results = ClBeginResults(nullptr, 0);
    results->count = 0;
    Resource resource;
    if (shapeBounds == nullptr || current == nullptr ||
        !Open(resourceBounds, resourceMatrix, resourceScale, &resource))
        return 0;
    const R0Matrix before = resource.Local(previous != nullptr ? previous : current);
    const R0Matrix after = resource.Local(current);
    const MpVector3D s = clq::ScaleOf(shapeScale);
    const MpVector3D moved = clq::TranslationOf(after) - clq::TranslationOf(before);
    const float depthLimit = R0Vec3Length(&moved) + CL_SWEEP_DEPTH_MARGIN;

    const ClContactResults* pushed = results;
    MpVector3D centre;
    if (shapeBounds->kind == R0_BOUNDS_SPHERE) {
        // The swept sphere is the one tested at the end: both with the
        // radius scaled into the resource's frame.
        const float radius =
            std::fabs(shapeBounds->radius) * Largest(s) * Largest(resource.inverseScale);
        const MpVector3D offset = clq::Times(shapeBounds->centre, s);
        MpVector3D start;
        R0MatrixTransformPoint(&before, &offset, &start);
        R0MatrixTransformPoint(&after, &offset, &centre);
        ClRay ray;
        ClRayInit(&ray, &start, &centre);
        if (!resource.SweepSphere(ray, radius, results) ||
            !resource.SphereContacts(R0Sphere{centre, radius}, results))
            return 0;
    } else if (shapeBounds->kind == R0_BOUNDS_ORIENTED_BOX) {
        const ClOrientedBox from = BoxOf(shapeBounds, s, &before);
        const ClOrientedBox to = BoxOf(shapeBounds, s, &after);
        const bool swept = resource.grid != nullptr
                               ? ClGridSweepBox(resource.grid, from, after, results) != 0
                               : ObWorldSectorsSweepBox(resource.tree, &from, &after, results) != 0;
        if (!swept)
            return 0;
        const bool touching = resource.grid != nullptr
                                  ? ClGridBoxContacts(resource.grid, to, results) != 0
                                  : ObWorldSectorsBoxContacts(resource.tree, &to, results) != 0;
        if (!touching || results->count == 0)
            return 0;
        // An inner sphere swept along the centre's path finds the way out
        // more steadily than the box's corner contacts.
        const MpVector3D extent(std::fabs(to.max.x - to.min.x), std::fabs(to.max.y - to.min.y),
                                std::fabs(to.max.z - to.min.z));
        const float innerRadius = (extent.x + extent.y + extent.z - Largest(extent)) * 0.25f;
        MpVector3D start;
        ClBoxCentre(&from, &start);
        ClBoxCentre(&to, &centre);
        ClQueryScratch* scratch = ClGetQueryScratch();
        ClContactResults* inner = &scratch->boxResults;
        *inner = ClContactResults{results->resultFlags,
                                  uint8_t(CL_SCRATCH_BOX_CONTACTS),
                                  0,
                                  scratch->boxContacts,
                                  int16_t(CL_PART_NONE),
                                  int16_t(CL_PART_NONE),
                                  nullptr};
        ClRay ray;
        ClRayInit(&ray, &start, &centre);
        if (resource.SweepSphere(ray, innerRadius, inner) &&
            resource.SphereContacts(R0Sphere{centre, innerRadius}, inner))
            pushed = inner;
    } else {
        return 0;
    }

    const MpVector3D out = PushOut(pushed, centre);
    const MpVector3D t = clq::TranslationOf(*current) + resource.WorldVector(out);
    clq::SetTranslation(current, t);
    ToWorld(resource, results);
    for (uint8_t i = 0; i < results->count && i < results->capacity; ++i)
        if (results->contacts[i].depth > depthLimit)
            results->contacts[i].depth = depthLimit;
    return 1;
}

int32_t ClRayTestResource(const R0Bounds* bounds, const R0Matrix* matrix, const MpVector3D* scale,
                          const MpVector3D* start, const MpVector3D* end,
                          ClContactResults* results) {
    if (results != nullptr)
        results->count = 0;
    Resource resource;
    if (start == nullptr || end == nullptr || !Open(bounds, matrix, scale, &resource))
        return 0;
    const MpVector3D from = resource.LocalPoint(*start);
    const MpVector3D to = resource.LocalPoint(*end);
    ClRay ray;
    ClRayInit(&ray, &from, &to);
    const bool hit = resource.grid != nullptr
                         ? ClGridRayTest(resource.grid, ray, results) != 0
                         : ObWorldSectorsRayTest(resource.tree, &ray, results) != 0;
    if (!hit)
        return 0;
    if (results != nullptr)
        ToWorld(resource, results);
    return 1;
}
