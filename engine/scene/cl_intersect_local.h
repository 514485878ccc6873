// Small vector helpers shared by the intersection and narrow-phase files.
#pragma once

#include "engine/scene/cl_intersect.h"
#include "engine/util/r0_math.h"

#include <cmath>

namespace cl {

inline float Dot(const MpVector3D& a, const MpVector3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float LengthSquared(const MpVector3D& v) {
    return Dot(v, v);
}
inline float Length(const MpVector3D& v) {
    return std::sqrt(LengthSquared(v));
}
inline MpVector3D Negated(const MpVector3D& v) {
    return MpVector3D(-v.x, -v.y, -v.z);
}
// v normalised; false with a zero vector when v is too short to normalise,
// so no caller ever meets an unset or not-a-number direction.
inline bool Normalized(const MpVector3D& v, MpVector3D* out) {
    MpVector3D unit;
    if (R0Vec3Normalize(&v, &unit) != 0) {
        *out = MpVector3D();
        return false;
    }
    *out = unit;
    return true;
}
inline float SignedDistance(const ClPlane& plane, const MpVector3D& p) {
    return Dot(plane.normal, p) + plane.offset;
}
inline float Component(const MpVector3D& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
inline float& Component(MpVector3D& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace cl
