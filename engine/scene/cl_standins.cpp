// Stand-ins of the collision query layer that the graphics runtime calls,
// until their own code lands. The model ray test and the ray against a
// volume do real tests on what is built (a model's triangles, a volume's
// sphere).
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"
#include "engine/scene/cl_query.h"
#include "engine/scene/ob_world_sectors.h"

namespace {

// The nearest hit of the model ray test.
struct RayScratch {
    const ClRay* ray = nullptr;
    bool hit = false;
    float nearest = 0;
    ClTriangle triangle{};
    R0Vector2 corners[3]{};
    uint32_t surface = 0;
};
RayScratch g_ray;

void VisitTriangle(R0Model*, const ClTriangle* triangle, const PR_Face* face) {
    float t = 0;
    if (!ClRayTriangle(g_ray.ray, triangle, &t) || (g_ray.hit && t >= g_ray.nearest))
        return;
    g_ray.hit = true;
    g_ray.nearest = t;
    g_ray.triangle = *triangle;
    g_ray.surface = R0ModelGetCurrentSurfaceId();
    R0ModelGetPolygonTexCoords(face, g_ray.corners);
}

} // namespace

uint32_t ClCollideRay(R0Model*, const R0Bounds* bounds, const R0Matrix* matrix,
                      const MpVector3D* scale, const MpVector3D* start, const MpVector3D* end,
                      ClContactResults* results, uint32_t extraFlags) {
    if (bounds == nullptr || matrix == nullptr || start == nullptr || end == nullptr)
        return 0;
    const MpVector3D s = scale != nullptr ? *scale : MpVector3D(1, 1, 1);
    const MpVector3D local(bounds->centre.x * s.x, bounds->centre.y * s.y, bounds->centre.z * s.z);
    R0Sphere sphere;
    R0MatrixTransformPoint(matrix, &local, &sphere.centre);
    sphere.radius = bounds->radius * s.x;
    if (sphere.radius < 0)
        sphere.radius = -sphere.radius;
    ClRay ray;
    ClRayInit(&ray, start, end);
    float t = 0;
    // The line's entry must lie on the segment, or the start inside.
    if (!ClRaySphere(&ray, &sphere, &t) || t > ray.length ||
        (t < 0 && R0Vec3DistanceSquared(start, &sphere.centre) > sphere.radius * sphere.radius))
        return 0;
    if (results != nullptr) {
        results->resultFlags |= extraFlags & 0xFFFF;
        if (results->contacts != nullptr && results->capacity > 0) {
            results->count = 1;
            ClRayPoint(&ray, t < 0 ? 0 : t, &results->contacts[0].point);
            results->contacts[0].distance = t;
            if (ClContactCallback callback = ClGetContactCallback())
                callback(results);
        }
    }
    return 0x00010001u; // the whole volume on both sides
}

int32_t ClRayTestModel(R0Model* model, const ClRay* ray, ClContactResults* results) {
    if (model == nullptr || ray == nullptr)
        return 0;
    g_ray = RayScratch{};
    g_ray.ray = ray;
    R0ModelForEachTriangle(model, 0, VisitTriangle);
    if (!g_ray.hit)
        return 0;
    if (results != nullptr && results->contacts != nullptr && results->capacity > 0) {
        ClContact& contact = results->contacts[0];
        results->count = 1;
        contact.distance = g_ray.nearest;
        ClRayPoint(ray, g_ray.nearest, &contact.point);
        contact.normal = g_ray.triangle.plane.normal;
        contact.triangle = g_ray.triangle;
        contact.surfaceId = uint32_t(R0ModelFindMaterial(model, int32_t(g_ray.surface)));
        R0Vector2 uv{};
        if ((results->resultFlags & CL_RESULT_TEXCOORDS) != 0 &&
            ClTriangleTexCoords(&g_ray.triangle, &contact.point, g_ray.corners, &uv)) {
            contact.texU = uv.x;
            contact.texV = uv.y;
        }
    }
    return 1;
}

// Until the query layer's own code: no contact.
uint32_t ClCollideShapes(R0Model*, const R0Bounds*, const R0Matrix*, const MpVector3D*, R0Model*,
                         const R0Bounds*, const R0Matrix*, const MpVector3D*, ClContactResults*) {
    return 0;
}
uint32_t ClSweepShapes(R0Model*, const R0Bounds*, const R0Matrix*, R0Matrix*, const MpVector3D*,
                       R0Model*, const R0Bounds*, const R0Matrix*, const MpVector3D*,
                       ClContactResults*) {
    return 0;
}
int32_t ClSweepBox(const R0Bounds*, const R0Matrix*, const R0Matrix*, MpVector3D*, MpVector3D*) {
    return 0;
}
int32_t ClTestVolumes(R0Model*, const R0BoundsKey*, const R0Bounds*, const R0Matrix*,
                      const MpVector3D*, R0Model*, const R0BoundsKey*, const R0Bounds*,
                      const R0Matrix*, const MpVector3D*, ClContactResults*) {
    return 0;
}
int32_t ClRayTestVolume(R0Model*, const R0BoundsKey*, const R0Bounds*, const R0Matrix*,
                        const MpVector3D*, const MpVector3D*, const MpVector3D*,
                        ClContactResults*) {
    return 0;
}
int32_t ClShapeTestResource(const R0Bounds*, const R0Bounds*, const R0Matrix*, const R0Matrix*,
                            const MpVector3D*, const MpVector3D*, ClContactResults*) {
    return 0;
}
int32_t ClShapeSweepResource(const R0Bounds*, const R0Bounds*, const R0Matrix*, R0Matrix*,
                             const MpVector3D*, const R0Matrix*, const MpVector3D*,
                             ClContactResults*) {
    return 0;
}
int32_t ClRayTestResource(const R0Bounds*, const R0Matrix*, const MpVector3D*, const MpVector3D*,
                          const MpVector3D*, ClContactResults*) {
    return 0;
}

// The sector tree's collision entries: no tree, no contact.
int32_t ObWorldSectorsCollideSphere(ObWorldSectors*, const R0Sphere*, ClContactResults*) {
    return 0;
}
int32_t ObWorldSectorsCollideBox(ObWorldSectors*, const ClOrientedBox*, ClContactResults*) {
    return 0;
}
int32_t ObWorldSectorsSweepSphere(ObWorldSectors*, const ClRay*, float, ClContactResults*) {
    return 0;
}
int32_t ObWorldSectorsSweepBox(ObWorldSectors*, const ClOrientedBox*, const R0Matrix*,
                               ClContactResults*) {
    return 0;
}
int32_t ObWorldSectorsBoxContacts(ObWorldSectors*, const ClOrientedBox*, ClContactResults*) {
    return 0;
}

// The collision grid's box and swept queries: no contact yet.
int32_t ClGridCollideBox(const ClGrid*, const ClOrientedBox&, ClContactResults*) {
    return 0;
}
int32_t ClGridSweepSphere(const ClGrid*, const ClRay&, float, ClContactResults*) {
    return 0;
}
int32_t ClGridSweepBox(const ClGrid*, const ClOrientedBox&, const R0Matrix&, ClContactResults*) {
    return 0;
}
int32_t ClGridBoxContacts(const ClGrid*, const ClOrientedBox&, ClContactResults*) {
    return 0;
}
int32_t ClContactsFromCandidates(const void*, const R0Sphere&, ClContactResults*) {
    return 0;
}
