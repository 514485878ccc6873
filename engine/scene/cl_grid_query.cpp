// Queries of a collision grid that need no sweep state: a ray and a sphere
// at one place.
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_narrow.h"
#include "engine/scene/cl_world_geometry.h"

namespace {

// Answers a ray and a resting sphere by boxing the shape, walking the cells under that box and
// handing each triangle to a callback. The ray keeps its best hit in the walk's context and writes
// one contact afterwards. The sphere's callback gets no results, so its walk must run between
// ClWorldBegin and ClWorldEnd.
struct RayWalk {
    const ClRay* ray;
    bool hit = false;
    float nearest = 0;
    MpVector3D normal;
    uint32_t surface = 0;
};

void RayTriangle(const ClGrid*, const ClTriangle* triangle, uint32_t value, void* context) {
    RayWalk* walk = static_cast<RayWalk*>(context);
    float t = 0;
    // The flag lets the first hit in at any distance; on a tie the earlier triangle stays, so hits
    // at 5, 3 and 3 keep the second.
    if (!ClRayTriangle(walk->ray, triangle, &t) || (walk->hit && t >= walk->nearest))
        return;
    walk->hit = true;
    walk->nearest = t;
    walk->normal = triangle->plane.normal;
    walk->surface = value;
}

// A static sphere through the world-geometry step the sector trees use.
void SphereTriangle(const ClGrid*, const ClTriangle* triangle, uint32_t value, void* context) {
    ClWorldSphereTriangle(*triangle, value, *static_cast<const R0Sphere*>(context));
}

} // namespace

int32_t ClGridRayTest(const ClGrid* grid, const ClRay& ray, ClContactResults* results) {
    if (results != nullptr)
        results->count = 0;
    RayWalk walk;
    walk.ray = &ray;
    ClAxisBox box;
    ClRayBounds(&ray, &box);
    ClGridWalkBox(grid, box, RayTriangle, &walk);
    if (!walk.hit)
        return 0;
    // Without room for a contact a hit still returns 1, with count left at 0.
    if (results != nullptr && results->capacity > 0 && results->contacts != nullptr) {
        ClContact& contact = results->contacts[0];
        ClRayPoint(&ray, walk.nearest, &contact.point);
        contact.normal = walk.normal;
        contact.surfaceId = walk.surface;
        contact.distance = walk.nearest;
        results->count = 1;
    }
    return 1;
}

int32_t ClGridCollideSphere(const ClGrid* grid, const R0Sphere& sphere, ClContactResults* results) {
    if (!ClWorldBegin(results))
        return 0;
    const MpVector3D reach(sphere.radius, sphere.radius, sphere.radius);
    const ClAxisBox box{sphere.centre - reach, sphere.centre + reach};
    // The cast only fits the untyped context; SphereTriangle reads the sphere as const again.
    ClGridWalkBox(grid, box, SphereTriangle, const_cast<R0Sphere*>(&sphere));
    return ClWorldEnd(results);
}
