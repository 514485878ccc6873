// The prepared forms: triangles, planes and the corners of oriented boxes.
#include "engine/scene/cl_intersect_local.h"
#include "engine/scene/cl_narrow.h"

using cl::Dot;

// The point is copied first because p may point at out->normal, which the next step overwrites.
// The offset is the negated distance along the unit normal: n (0, 2, 0) with p (5, 3, 1) gives
// offset -3.
void ClPlaneFromNormal(ClPlane* out, const MpVector3D* n, const MpVector3D* p) {
    const MpVector3D at = *p;
    cl::Normalized(*n, &out->normal);
    out->offset = -Dot(at, out->normal);
}

// The cross product points to the triangle's inner side when normal and edge follow the same
// corner order: (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
void ClPlaneFromEdges(ClPlane* out, const MpVector3D* faceNormal, const MpVector3D* edge,
                      const MpVector3D* p) {
    const MpVector3D n = faceNormal->Cross(*edge);
    ClPlaneFromNormal(out, &n, p);
}

void ClTriangleInit(ClTriangle* triangle, const MpVector3D* p0, const MpVector3D* p1,
                    const MpVector3D* p2) {
    // Copied before any write, so p0 to p2 may point into triangle->corners.
    const MpVector3D corners[3] = {*p0, *p1, *p2};
    for (int k = 0; k < 3; ++k)
        triangle->corners[k] = corners[k];
    const MpVector3D face = (corners[1] - corners[0]).Cross(corners[2] - corners[1]);
    if (!cl::Normalized(face, &triangle->plane.normal)) {
        triangle->plane.offset = 0.0f;
        for (ClPlane& edge : triangle->edges)
            edge = ClPlane{};
        return;
    }
    triangle->plane.offset = -Dot(corners[0], triangle->plane.normal);
    for (int k = 0; k < 3; ++k) {
        const MpVector3D edge = corners[(k + 1) % 3] - corners[k];
        ClPlaneFromEdges(&triangle->edges[k], &triangle->plane.normal, &edge, &corners[k]);
    }
}

bool ClTriangleIsDegenerate(const ClTriangle* triangle) {
    const MpVector3D& n = triangle->plane.normal;
    return n.x == 0.0f && n.y == 0.0f && n.z == 0.0f;
}

bool ClPointInTriangle(const ClTriangle* triangle, const MpVector3D* p) {
    // Cleared edge planes would reject no point in the loop below.
    if (ClTriangleIsDegenerate(triangle))
        return false;
    // Only the edge planes are tested, so a point far off the face still passes when it lies over
    // the triangle.
    for (const ClPlane& edge : triangle->edges) {
        if (cl::SignedDistance(edge, *p) < -CL_EPSILON)
            return false;
    }
    return true;
}

void ClBoxCentre(const ClOrientedBox* box, MpVector3D* out) {
    const MpVector3D middle = (box->min + box->max) * 0.5f;
    R0MatrixTransformPoint(box->matrix, &middle, out);
}

void ClBoxCorners(const ClOrientedBox* box, MpVector3D out[8]) {
    const ClAxisBox local{box->min, box->max};
    MpVector3D corners[8];
    ClAxisBoxCorners(&local, corners);
    R0MatrixTransformPoints(box->matrix, corners, 8, out);
}

void ClBoxBounds(const ClOrientedBox* box, ClAxisBox* out) {
    MpVector3D corners[8];
    ClBoxCorners(box, corners);
    // Emptied first, so nothing out held before widens the result.
    ClBoxSetEmpty(out);
    for (const MpVector3D& corner : corners)
        ClBoxAddPoint(out, &corner);
}
