// Queries of a collision grid that need no sweep state: a ray and a sphere
// at one place.
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_narrow.h"

namespace {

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
    if (!ClRayTriangle(walk->ray, triangle, &t) || (walk->hit && t >= walk->nearest))
        return;
    walk->hit = true;
    walk->nearest = t;
    walk->normal = triangle->plane.normal;
    walk->surface = value;
}

struct SphereWalk {
    const R0Sphere* sphere;
    ClContactResults* results;
};

void SphereTriangle(const ClGrid*, const ClTriangle* triangle, uint32_t value, void* context) {
    SphereWalk* walk = static_cast<SphereWalk*>(context);
    ClContactResults* results = walk->results;
    if (results->count >= results->capacity)
        return;
    MpVector3D point, normal;
    float depth = 0;
    if (!ClSphereTriangle(triangle, walk->sphere, &point, &normal, &depth))
        return;
    ClContact& contact = results->contacts[results->count++];
    contact.point = point; // the triangle's point nearest the centre
    contact.normal = normal;
    contact.planeNormal = triangle->plane.normal;
    contact.planeOffset = triangle->plane.offset;
    contact.depth = depth;
    contact.surfaceId = value;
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
    if (results == nullptr || results->contacts == nullptr)
        return 0;
    results->count = 0;
    const MpVector3D reach(sphere.radius, sphere.radius, sphere.radius);
    const ClAxisBox box{sphere.centre - reach, sphere.centre + reach};
    SphereWalk walk{&sphere, results};
    ClGridWalkBox(grid, box, SphereTriangle, &walk);
    return results->count > 0 ? 1 : 0;
}
