// The nearest triangle of a world sector tree along a ray.
#include "engine/scene/ob_world_sectors.h"

namespace {

// Positive on the side the normal points to; a true length only if the normal has unit length.
float SignedDistance(const ClPlane& plane, const MpVector3D& p) {
    return plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z + plane.offset;
}

// The best hit so far, shared by the leaves of one walk. The fields after hit mean something only
// once hit is true.
struct RayQuery {
    const ClRay* ray;
    bool cull;
    bool hit = false;
    float nearest = 0;
    MpVector3D point;
    MpVector3D normal;
    uint32_t surface = 0;
};

// Returns 1 even after a hit, so the walk is not ended here: a later leaf may hold a nearer
// triangle.
int32_t RayLeaf(ObWorldSectors* tree, ObWorldSectorNode* node, int32_t, void* context) {
    RayQuery* q = static_cast<RayQuery*>(context);
    for (uint32_t k = 0; k < node->triangleCount; ++k) {
        const ObWorldSectorTriangle& t = tree->triangles[ObWorldSectorTriangleIndex(node, k)];
        float distance = 0;
        if (!ClRayPlane(q->ray, &t.triangle.plane, &distance, true, q->cull))
            continue;
        MpVector3D point;
        ClRayPoint(q->ray, distance, &point);
        bool inside = true;
        // The edge planes face inwards, so the point is inside when it lies behind none of them. A
        // point exactly on an edge has distance 0 and counts as inside.
        for (const ClPlane& edge : t.triangle.edges)
            inside = inside && SignedDistance(edge, point) >= 0.0f;
        // Only a strictly nearer hit replaces the kept one; at equal distance the first found
        // stays, so meeting the same triangle again changes nothing.
        if (!inside || (q->hit && distance >= q->nearest))
            continue;
        q->hit = true;
        q->nearest = distance;
        q->point = point;
        q->normal = t.triangle.plane.normal;
        q->surface = t.surfaceId;
    }
    return 1;
}

} // namespace

int32_t ObWorldSectorsRayTest(ObWorldSectors* tree, const ClRay* ray, ClContactResults* results) {
    // Cleared before the other checks, so a failed or empty test leaves no old contacts counted.
    if (results != nullptr)
        results->count = 0;
    if (tree == nullptr || ray == nullptr)
        return 0;
    RayQuery query;
    query.ray = ray;
    // Culling is asked for through the results' flags, so a caller without results gets none.
    query.cull = results != nullptr && (results->resultFlags & CL_RESULT_FIRST_SURFACE) != 0;
    ObWorldSectorsQueryRay(tree, ray, RayLeaf, &query);
    if (!query.hit)
        return 0;
    // A caller without room for a contact still gets 1 for a hit, with the count left at 0.
    if (results != nullptr && results->contacts != nullptr && results->capacity > 0) {
        ClContact& contact = results->contacts[0];
        contact.point = query.point;
        contact.normal = query.normal;
        contact.surfaceId = query.surface;
        contact.distance = query.nearest;
        results->count = 1;
    }
    return 1;
}
