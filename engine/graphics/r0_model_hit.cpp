// Hit tests of characters and entities: a ray against the model's triangles
// in model space, with the texture's alpha deciding on opaque-only hits.
#include "engine/graphics/r0_model_local.h"

#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_query.h"

#include <cmath>

namespace {

// A zero scale component divides as 1, so a flattened axis keeps finite coordinates instead of
// turning the local ray or the normal into infinities.
MpVector3D Divide(const MpVector3D& v, const MpVector3D& s) {
    auto safe = [](float f) { return f != 0 ? f : 1.0f; };
    return MpVector3D(v.x / safe(s.x), v.y / safe(s.y), v.z / safe(s.z));
}

MpVector3D Multiply(const MpVector3D& v, const MpVector3D& s) {
    return MpVector3D(v.x * s.x, v.y * s.y, v.z * s.z);
}

// A matrix that cannot be inverted gives infinities: no model space then.
bool Finite(const R0Matrix& m) {
    for (const auto& row : m.m)
        for (float f : row)
            if (!std::isfinite(f))
                return false;
    return true;
}

float Fraction(float value) {
    return value - std::floor(value);
}

} // namespace

int32_t R0ModelHitTestRay(R0Model* model, const ClRay* ray, const R0Matrix* matrix,
                          const MpVector3D* scale, ClContactInfo* info, uint32_t resultFlags) {
    if (model == nullptr || ray == nullptr)
        return 0;
    R0Matrix identity;
    R0MatrixIdentity(&identity);
    const R0Matrix& world = matrix != nullptr ? *matrix : identity;
    R0Matrix inverse;
    // A nonzero result means there is no inverse. The finite check also stops an inverse that was
    // reported as good but holds infinities or NaN.
    if (R0MatrixInverse(&world, &inverse) != 0 || !Finite(inverse))
        return 0;
    const MpVector3D s = scale != nullptr ? *scale : MpVector3D(1, 1, 1);
    MpVector3D start, end;
    // World space is reached by scaling first and applying the matrix second, so the ray undoes
    // the matrix first and the scale after it.
    R0MatrixTransformPoint(&inverse, &ray->start, &start);
    R0MatrixTransformPoint(&inverse, &ray->end, &end);
    start = Divide(start, s);
    end = Divide(end, s);
    ClRay local;
    ClRayInit(&local, &start, &end);

    // The caller's contacts, or one of our own for the alpha test.
    const bool opaqueOnly = (resultFlags & CL_RESULT_OPAQUE_ONLY) != 0;
    ClContact own{};
    ClContactResults results{};
    // The alpha test below reads the contact's texture coordinates, so they are requested even
    // when the caller did not ask for them.
    results.resultFlags = resultFlags | (opaqueOnly ? uint32_t(CL_RESULT_TEXCOORDS) : 0u);
    results.partA = results.partB = -2;
    results.owner = info;
    ClContactResults* caller = info != nullptr ? info->GetResults() : nullptr;
    // The caller's array is used in place, so the contact converted below is already where the
    // caller reads it. Without an info or room in it, one local contact serves.
    if (caller != nullptr && caller->contacts != nullptr && caller->capacity > 0) {
        results.contacts = caller->contacts;
        results.capacity = caller->capacity;
    } else {
        results.contacts = &own;
        results.capacity = 1;
    }
    if (ClRayTestModel(model, &local, &results) == 0 || results.count == 0)
        return 0;
    ClContact& hit = results.contacts[0];
    if (opaqueOnly) {
        const int32_t texture = R0ModelGetMaterialTexture(model, int32_t(hit.surfaceId));
        // A handle of 0 or less means there is no texture to ask, and the hit stands as opaque.
        if (texture > 0 && !R0TextureHitTestUV(texture, Fraction(hit.texU), Fraction(hit.texV))) {
            // The contact may already lie in the caller's array, so the caller's count is cleared
            // as well to make the rejected hit invisible.
            results.count = 0;
            if (caller != nullptr)
                caller->count = 0;
            return 0;
        }
    }
    const MpVector3D point = Multiply(hit.point, s);
    R0MatrixTransformPoint(&world, &point, &hit.point);
    // Normals take the inverse of the scale to stay perpendicular to the surface. With scale (2,
    // 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0), while the surface direction (1, -1, 0)
    // becomes (2, -1, 0), and their dot product is still 0.
    const MpVector3D normal = Divide(hit.normal, s);
    MpVector3D turned;
    R0MatrixTransformVector(&world, &normal, &turned);
    if (R0Vec3Normalize(&turned, &hit.normal) != 0)
        hit.normal = turned;
    if (caller != nullptr)
        caller->count = results.count;
    return R0_MODEL_HIT;
}
