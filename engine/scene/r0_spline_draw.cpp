// Debug drawing of a spline: lines along the path and each key's axes.
#include "engine/graphics/r0_debug_draw.h"
#include "engine/scene/r0_spline.h"

#include <cmath>

namespace {

// Lines are never finer than this, so a drawing stays bounded.
constexpr float FINEST_STEP = 0.0001f;

MpVector3D Place(const MpVector3D& p, const R0Matrix* matrix, const MpVector3D* scale) {
    MpVector3D out =
        scale != nullptr ? MpVector3D(p.x * scale->x, p.y * scale->y, p.z * scale->z) : p;
    if (matrix != nullptr)
        R0MatrixTransformPoint(matrix, &out, &out);
    return out;
}

// The parameter step: 1 / steps, else by the eye's distance from the path's
// end (finer near it).
float StepOf(const R0Spline* spline, int32_t steps, const MpVector3D* eye) {
    // Without a step count, one line spans 2% of the eye's distance from the path's end, or half a
    // unit when the eye is null or within 2 units. With length 100, an eye 50 away gives 0.01 (100
    // lines) and no eye gives 0.005 (200 lines).
    if (steps > 0)
        return 1.0f / float(steps);
    const float length = R0SplineGetLength(spline);
    if (!(length > R0_SPLINE_TINY))
        return 0.01f;
    MpVector3D last;
    float d = 0;
    if (eye != nullptr && R0SplineGetPosition(spline, 1.0f, &last) == 0)
        d = std::sqrt(R0Vec3DistanceSquared(eye, &last));
    return d > 2 ? d * (1.0f / length) * 0.02f : 0.5f / length;
}

} // namespace

int32_t R0SplineDebugDraw(const R0Spline* spline, int32_t steps, const MpVector3D* eye,
                          const R0Matrix* matrix, const MpVector3D* scale) {
    MpVector3D from;
    // A spline without positions ends here, so one with orientations only draws no axes either.
    if (R0SplineGetPosition(spline, 0.0f, &from) != 0)
        return R0_SPLINE_NO_RESULT;
    float step = StepOf(spline, steps, eye);
    // The negated test also catches a NaN step. 20000 steps would give 0.00005, which is raised to
    // 0.0001, or about 10000 lines.
    if (!(step >= FINEST_STEP))
        step = FINEST_STEP;
    from = Place(from, matrix, scale);
    for (int32_t i = 1;; ++i) {
        // Multiplying instead of adding up keeps rounding errors from growing, and the last line
        // ends at exactly 1.
        const float t = float(i) * step;
        const bool last = !(t < 1.0f);
        MpVector3D to;
        // A sample without a result leaves from alone, so the next line bridges the gap.
        if (R0SplineGetPosition(spline, last ? 1.0f : t, &to) == 0) {
            to = Place(to, matrix, scale);
            R0DebugDrawLine(&from, &to);
            from = to;
        }
        if (last)
            break;
    }
    const MpVector3D lengths(1, 1, 2);
    for (uint32_t i = 0; i < spline->keyCount; ++i) {
        R0Matrix key;
        R0MatrixIdentity(&key);
        if (R0SplineGetMatrix(spline, spline->keys[i].parameter, &key) != 0)
            continue;
        if (matrix != nullptr)
            R0MatrixMultiply(&key, matrix, &key);
        R0DebugDrawAxes(&lengths, &key);
    }
    return 0;
}
