// Debug drawing of bounding volumes by kind.
#include "engine/graphics/r0_bounds.h"

#include "engine/graphics/r0_debug_draw.h"
#include "engine/graphics/r0_model.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/ob_world_sectors.h"

namespace {

// Draws one bounding volume as debug geometry, with the drawing call chosen by the volume's kind.
// A missing matrix or scale is first replaced by the identity or by ones, so the shape branches
// work on plain values. The scale acts on the volume's local extents before the matrix places
// them. The model and sector branches pass on a pointer as the caller gave it, null included.
constexpr int32_t kEllipseSegments = 16;
constexpr uint32_t kModelMode = 1;
constexpr uint32_t kTranslucent = 0x1;

MpVector3D Scaled(const MpVector3D& v, const MpVector3D& s) {
    return MpVector3D(v.x * s.x, v.y * s.y, v.z * s.z);
}

} // namespace

void R0BoundsDebugDraw(R0Model* model, const R0Bounds* volume, const R0Matrix* matrix,
                       const MpVector3D* scale, uint32_t flags) {
    if (volume == nullptr)
        return;
    R0Matrix identity;
    R0MatrixIdentity(&identity);
    const R0Matrix& m = matrix != nullptr ? *matrix : identity;
    const MpVector3D s = scale != nullptr ? *scale : MpVector3D(1, 1, 1);
    MpVector3D translation;
    R0MatrixGetTranslation(&m, &translation);
    switch (volume->kind) {
    case R0_BOUNDS_MODEL:
        if (model == nullptr)
            return;
        // The override is set back to 0 straight after the draw, so mode 1 lasts for this one
        // draw.
        R0ModelOverrideMaterialModeAll(model, kModelMode);
        R0ModelDraw(model, &m, scale, nullptr, 0);
        R0ModelOverrideMaterialModeAll(model, 0);
        return;
    case R0_BOUNDS_HEIGHTFIELD: {
        // The grid under the matrix with the scale applied first.
        R0Matrix scaled = m;
        const float k[3] = {s.x, s.y, s.z};
        // Row r is the image of local axis r, so scaling the rows scales the grid before the
        // matrix acts. Row 3, the position, is left out: a scale of (2, 1, 1) doubles steps along
        // local x and the grid's origin stays put.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                scaled.m[r][c] *= k[r];
        ClGridDebugDraw(R0BoundsGetHeightfield(volume), &scaled, R0_DEBUG_OUTLINE);
        return;
    }
    case R0_BOUNDS_SECTORS: {
        const float red[4] = {1, 0, 0, 1};
        const float white[4] = {1, 1, 1, (flags & kTranslucent) != 0 ? 0.5f : 1.0f};
        ObWorldSectorsDebugDraw(R0BoundsGetSectors(volume), 0, red, white, matrix, R0_DEBUG_OUTLINE,
                                flags);
        return;
    }
    case R0_BOUNDS_SPHERE: {
        MpVector3D centre;
        R0MatrixTransformPoint(&m, &volume->centre, &centre);
        R0DebugDrawSphere(&centre, volume->radius * s.x, R0_DEBUG_OUTLINE);
        return;
    }
    case R0_BOUNDS_BOX: {
        const MpVector3D low = Scaled(volume->min, s);
        const MpVector3D high = Scaled(volume->max, s);
        // The box stays axis aligned, so only the matrix's translation counts: min -1 and max 1
        // with scale 2 and translation 10 give 8 to 12.
        MpVector3D a, b;
        R0Vec3Add(&translation, &low, &a);
        R0Vec3Add(&translation, &high, &b);
        R0DebugDrawBoxAxisAligned(&a, &b, R0_DEBUG_OUTLINE);
        return;
    }
    case R0_BOUNDS_ORIENTED_BOX: {
        const MpVector3D low = Scaled(volume->min, s);
        const MpVector3D high = Scaled(volume->max, s);
        // The corners stay local here; the matrix turns and places them.
        R0DebugDrawBox(&low, &high, &m, R0_DEBUG_OUTLINE);
        return;
    }
    case R0_BOUNDS_ELLIPSOID: {
        const MpVector3D centre = Scaled(volume->centre, s);
        // The first radius serves x and z, the second y: radii 2 and 3 with scale (1, 2, 1) give
        // 2, 6, 2.
        R0DebugDrawEllipses(&centre, volume->radius * s.x, volume->secondRadius * s.y,
                            volume->radius * s.z, kEllipseSegments, &m, R0_DEBUG_OUTLINE);
        return;
    }
    default:
        return;
    }
}
