// A ray against every triangle of a model, through the model's triangle
// walk, with the nearest hit kept in the query scratch state.
#include "engine/scene/cl_query.h"

#include "engine/graphics/r0_model.h"

namespace {

void VisitTriangle(R0Model*, const ClTriangle* triangle, const PR_Face* face) {
    ClQueryScratch* scratch = ClGetQueryScratch();
    float t = 0;
    if (!ClRayTriangle(&scratch->ray, triangle, &t))
        return;
    // The first hit is taken whatever its distance; later ones must be strictly nearer, so a tie
    // keeps the first visited. Of hits at 5, 3 and 3, the second stays.
    if (scratch->hit != 0 && !(t < scratch->nearest))
        return;
    scratch->hit = 1;
    scratch->nearest = t;
    ClRayPoint(&scratch->ray, t, &scratch->hitPoint);
    scratch->hitNormal = triangle->plane.normal;
    // Read during the walk, while the current surface is still this triangle's.
    scratch->hitSurface = R0ModelGetCurrentSurfaceId();
    scratch->hitTriangle = *triangle;
    R0ModelGetPolygonTexCoords(face, scratch->hitTexCoords);
}

} // namespace

// Answers 1 on a hit even without a record or room for a contact, so null results make a yes/no
// test. A miss leaves the record untouched, its old count included.
int32_t ClRayTestModel(R0Model* model, const ClRay* ray, ClContactResults* results) {
    if (model == nullptr || ray == nullptr)
        return 0;
    ClQueryScratch* scratch = ClGetQueryScratch();
    // The scratch state outlives a query, so an earlier hit must be cleared before the walk.
    scratch->hit = 0;
    scratch->ray = *ray;
    scratch->nearest = ray->length + 1;
    R0ModelForEachTriangle(model, 0, VisitTriangle);
    if (scratch->hit == 0)
        return 0;
    if (results != nullptr && results->contacts != nullptr && results->capacity > 0) {
        ClContact& contact = results->contacts[0];
        results->count = 1;
        contact.distance = scratch->nearest;
        contact.point = scratch->hitPoint;
        contact.normal = scratch->hitNormal;
        contact.triangle = scratch->hitTriangle;
        // The position of the material in the model's list (-1 missing).
        contact.surfaceId = uint32_t(R0ModelFindMaterial(model, int32_t(scratch->hitSurface)));
        R0Vector2 uv{};
        // Without the flag, texU and texV keep their earlier values.
        if ((results->resultFlags & CL_RESULT_TEXCOORDS) != 0 &&
            ClTriangleTexCoords(&scratch->hitTriangle, &contact.point, scratch->hitTexCoords,
                                &uv)) {
            contact.texU = uv.x;
            contact.texV = uv.y;
        }
    }
    return 1;
}
