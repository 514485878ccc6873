// Helpers shared by the query layer's files.
#pragma once

#include "engine/graphics/r0_bounds.h"
#include "engine/scene/cl_query.h"
#include "engine/util/r0_math.h"

namespace clq {

// A null scale is 1 on every axis.
inline MpVector3D ScaleOf(const MpVector3D* scale) {
    return scale != nullptr ? *scale : MpVector3D(1, 1, 1);
}
inline MpVector3D Times(const MpVector3D& a, const MpVector3D& b) {
    return MpVector3D(a.x * b.x, a.y * b.y, a.z * b.z);
}
// 1 / s on each axis (a zero axis stays 1, so nothing becomes infinite).
inline MpVector3D Inverse(const MpVector3D& s) {
    auto safe = [](float f) { return f != 0 ? 1.0f / f : 1.0f; };
    return MpVector3D(safe(s.x), safe(s.y), safe(s.z));
}
// The matrix, or the identity for null.
inline R0Matrix MatrixOf(const R0Matrix* matrix) {
    R0Matrix m;
    if (matrix != nullptr)
        m = *matrix;
    else
        R0MatrixIdentity(&m);
    return m;
}
inline MpVector3D TranslationOf(const R0Matrix& m) {
    return MpVector3D(m.m[3][0], m.m[3][1], m.m[3][2]);
}
inline void SetTranslation(R0Matrix* m, const MpVector3D& t) {
    m->m[3][0] = t.x;
    m->m[3][1] = t.y;
    m->m[3][2] = t.z;
}

// A volume whose world geometry lies in its resource: a sector tree (kind
// 5) or a collision grid (kind 7) with its record.
inline bool HasResource(const R0Bounds* bounds) {
    return bounds != nullptr && bounds->geometry != nullptr &&
           (bounds->kind == R0_BOUNDS_SECTORS || bounds->kind == R0_BOUNDS_HEIGHTFIELD);
}

// The part touched is remembered by the part loops of the pair and ray
// queries.
struct PartHit {
    bool hit = false;
    int32_t key = CL_PART_WHOLE;
};

} // namespace clq
