// Debug drawing of frustums, boxes and spheres in the current debug colour.
#include "engine/graphics/r0_debug_draw.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"

namespace {

// The four corners of the frustum's cross-section at a distance along its
// forward axis, in turn round the rectangle.
void Rectangle(const ClFrustum* frustum, float distance, MpVector3D out[4]) {
    // Half-width and half-height are the distance times the tangents of the half angles, so the
    // rectangle grows in proportion: a tangent of 0.5 at distance 10 reaches 5 to each side. The
    // tangents must already be filled in.
    const MpVector3D middle = frustum->eye + frustum->forward * distance;
    const MpVector3D r = frustum->right * (distance * frustum->tanHalfHorizontal);
    const MpVector3D u = frustum->up * (distance * frustum->tanHalfVertical);
    out[0] = middle + u - r;
    out[1] = middle + u + r;
    out[2] = middle - u + r;
    out[3] = middle - u - r;
}

} // namespace

// Both rectangles use the same corner order, so index i lies on the same edge of the pyramid near
// and far. A failed draw is remembered as -1 while the loop carries on with the other corners.
int32_t ClFrustumDebugDraw(const ClFrustum* frustum, uint32_t flags) {
    MpVector3D nearCorners[4], farCorners[4];
    Rectangle(frustum, frustum->nearDistance, nearCorners);
    Rectangle(frustum, frustum->farDistance, farCorners);
    int32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        // Wraps the last corner to the first (3 gives 0), which closes each rectangle.
        const int next = (i + 1) % 4;
        if (flags & R0_DEBUG_OUTLINE) {
            if (R0DebugDrawLine(&nearCorners[i], &nearCorners[next]) < 0 ||
                R0DebugDrawLine(&farCorners[i], &farCorners[next]) < 0 ||
                R0DebugDrawLine(&frustum->eye, &nearCorners[i]) < 0)
                result = -1;
        }
        // The triangles share the eye as apex and form the pyramid's four sides; the far rectangle
        // gets no fill.
        if (flags & R0_DEBUG_FILLED) {
            if (R0DebugDrawTriangle(&frustum->eye, &farCorners[i], &farCorners[next],
                                    R0_DEBUG_FILLED) < 0)
                result = -1;
        }
    }
    return result;
}

int32_t ClAxisBoxDebugDraw(const ClAxisBox* box, uint32_t flags) {
    return R0DebugDrawBoxAxisAligned(&box->min, &box->max, flags);
}

int32_t ClBoxDebugDraw(const ClOrientedBox* box, uint32_t flags) {
    return R0DebugDrawBox(&box->min, &box->max, box->matrix, flags);
}

int32_t ClSphereDebugDraw(const R0Sphere* sphere, uint32_t flags) {
    return R0DebugDrawSphere(&sphere->centre, sphere->radius, flags);
}
