// 4x3 and 4x4 matrix functions (row-vector convention).
#include "engine/util/r0_math.h"

#include <cmath>
#include <cstring>

namespace {
// Builds, combines, inverts and takes apart affine transforms for row vectors, treating the
// missing fourth column of a 4x3 matrix as 0, 0, 0, 1. Most functions work row by row through Row,
// SetRow and Times3x3, and the 4x4 inverse goes through the 4x3 form. Where writing early would
// spoil an input that is still needed, the result is gathered in a local or the input copied
// first. There is no shared state and no required order of calls.
constexpr float kAxisUnitHigh = 1.00001f;
constexpr float kAxisUnitLow = 0.99999f;
constexpr float kEulerEpsilon = 0.00001f;
constexpr float kEulerPi = 3.14159f;

MpVector3D Row(const R0Matrix* m, int i) {
    return MpVector3D(m->m[i][0], m->m[i][1], m->m[i][2]);
}

void SetRow(R0Matrix* m, int i, const MpVector3D& v) {
    m->m[i][0] = v.x;
    m->m[i][1] = v.y;
    m->m[i][2] = v.z;
}

// v x the 3x3 part of m.
MpVector3D Times3x3(const MpVector3D& v, const R0Matrix* m) {
    const float(*a)[3] = m->m;
    return MpVector3D(v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0],
                      v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1],
                      v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2]);
}

// Unlike R0Vec3Normalize this has no case for short vectors: a zero vector becomes 0 times
// infinity, which is not a number.
MpVector3D Unit(const MpVector3D& v) {
    return v * (1.0f / R0Vec3Length(&v));
}

void FromAffine(const R0Matrix4x4* m, R0Matrix* out) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            out->m[i][j] = m->m[i][j];
}
} // namespace

int32_t R0MatrixIdentity(R0Matrix* m) {
    std::memset(m, 0, sizeof *m);
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
    return 0;
}

int32_t R0MatrixCopy(const R0Matrix* src, R0Matrix* dst) {
    // memmove allows src and dst to be the same matrix or to overlap.
    std::memmove(dst, src, sizeof *dst);
    return 0;
}

int32_t R0Matrix4x4Copy(const R0Matrix4x4* src, R0Matrix4x4* dst) {
    std::memmove(dst, src, sizeof *dst);
    return 0;
}

int32_t R0MatrixTranslation(R0Matrix* m, const MpVector3D* v) {
    // v may point into m, for example at its translation row, which the identity would clear
    // before it was read.
    MpVector3D t = *v;
    R0MatrixIdentity(m);
    SetRow(m, 3, t);
    return 0;
}

int32_t R0MatrixTranslate(R0Matrix* m, const MpVector3D* v) {
    // The sum ignores m's rotation and scale, so v is measured in the space m maps into, as if a
    // translation were multiplied on the right.
    SetRow(m, 3, Row(m, 3) + *v);
    return 0;
}

int32_t R0MatrixScaling(R0Matrix* m, const MpVector3D* s) {
    MpVector3D scale = *s;
    R0MatrixIdentity(m);
    m->m[0][0] = scale.x;
    m->m[1][1] = scale.y;
    m->m[2][2] = scale.z;
    return 0;
}

int32_t R0MatrixRotateX(R0Matrix* m, float a) {
    float c = std::cos(a), s = std::sin(a);
    R0MatrixIdentity(m);
    // Example: a quarter turn gives row 1 = (0, 0, -1) and row 2 = (0, 1, 0), so up turns to
    // backward and forward to up.
    SetRow(m, 1, MpVector3D(0.0f, c, -s));
    SetRow(m, 2, MpVector3D(0.0f, s, c));
    return 0;
}

int32_t R0MatrixRotateY(R0Matrix* m, float a) {
    float c = std::cos(a), s = std::sin(a);
    R0MatrixIdentity(m);
    SetRow(m, 0, MpVector3D(c, 0.0f, s));
    SetRow(m, 2, MpVector3D(-s, 0.0f, c));
    return 0;
}

int32_t R0MatrixRotateZ(R0Matrix* m, float a) {
    float c = std::cos(a), s = std::sin(a);
    R0MatrixIdentity(m);
    SetRow(m, 0, MpVector3D(c, -s, 0.0f));
    SetRow(m, 1, MpVector3D(s, c, 0.0f));
    return 0;
}

int32_t R0MatrixPreRotateX(R0Matrix* m, float a) {
    R0Matrix r;
    R0MatrixRotateX(&r, a);
    // R0MatrixMultiply writes its output last, so m can be both operand and result. The turn
    // happens in m's local space, and its translation stays as it was.
    return R0MatrixMultiply(&r, m, m);
}

int32_t R0MatrixRotateAxis(R0Matrix* m, const MpVector3D* axis, float a) {
    MpVector3D n = Unit(*axis);
    float x = n.x, y = n.y, z = n.z;
    float c = std::cos(a), s = std::sin(a), C = 1.0f - c;
    // C is 1 - cos a. For axis (0, 0, 1) and a quarter turn this row is (0, 1, 0), whereas
    // R0MatrixRotateZ gives (0, -1, 0).
    SetRow(m, 0, MpVector3D(c + x * x * C, x * y * C + z * s, x * z * C - y * s));
    SetRow(m, 1, MpVector3D(x * y * C - z * s, c + y * y * C, y * z * C + x * s));
    SetRow(m, 2, MpVector3D(x * z * C + y * s, y * z * C - x * s, c + z * z * C));
    SetRow(m, 3, MpVector3D());
    return 0;
}

int32_t R0MatrixFromDirection(R0Matrix* m, const MpVector3D* dir, const MpVector3D* up) {
    MpVector3D forward = Unit(*dir);
    // up need not be perpendicular to dir: with dir (0, 0, 2) and up (0, 1, 1), side is (1, 0, 0)
    // and newUp (0, 1, 0). It must not be parallel to dir, since the cross product is then zero
    // and cannot be normalised.
    MpVector3D side = Unit(up->Cross(forward));
    MpVector3D newUp = forward.Cross(side);
    SetRow(m, 0, side);
    SetRow(m, 1, newUp);
    SetRow(m, 2, forward);
    SetRow(m, 3, MpVector3D());
    return 0;
}

int32_t R0MatrixMultiply(const R0Matrix* a, const R0Matrix* b, R0Matrix* out) {
    R0Matrix r;
    for (int i = 0; i < 4; ++i)
        SetRow(&r, i, Times3x3(Row(a, i), b));
    // Only row 3 takes b's translation, because the implied fourth column is 0 for the other rows.
    // If a moves by (1, 0, 0) and b doubles and then moves by (0, 5, 0), the result moves by (2,
    // 5, 0).
    SetRow(&r, 3, Row(&r, 3) + Row(b, 3));
    *out = r;
    return 0;
}

int32_t R0Matrix4x4Multiply(const R0Matrix4x4* a, const R0Matrix4x4* b, R0Matrix4x4* out) {
    R0Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] +
                        a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    *out = r;
    return 0;
}

int32_t R0MatrixInverse(const R0Matrix* m, R0Matrix* out) {
    const float(*a)[3] = m->m;
    R0Matrix r;
    // adjugate (transposed cofactors) over the determinant
    r.m[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    r.m[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    r.m[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    r.m[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    r.m[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    r.m[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    r.m[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    r.m[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    r.m[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // The determinant reuses the cofactors in column 0 of r, so it must be taken before they are
    // scaled.
    float d = a[0][0] * r.m[0][0] + a[0][1] * r.m[1][0] + a[0][2] * r.m[2][0];
    float k = 1.0f / d;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] *= k;
    // p' = p A + t  =>  p = (p' - t) A^-1: the translation is -t A^-1.
    SetRow(&r, 3, Times3x3(Row(m, 3), &r) * -1.0f);
    *out = r;
    return 0;
}

int32_t R0Matrix4x4Inverse(const R0Matrix4x4* m, R0Matrix4x4* out) {
    R0Matrix affine;
    // Column 3 is dropped here, so the result is a true inverse only if that column held 0, 0, 0,
    // 1.
    FromAffine(m, &affine);
    R0MatrixInverse(&affine, &affine);
    return R0MatrixTo4x4(&affine, out);
}

int32_t R0MatrixInverseRigid(const R0Matrix* m, R0Matrix* out) {
    R0Matrix r;
    MpVector3D t = Row(m, 3);
    // Transposing inverts only rows that are unit length and perpendicular. A scale of 2 would
    // stay 2 instead of becoming 0.5; such matrices need R0MatrixInverse.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m->m[j][i];
    MpVector3D r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2);
    SetRow(&r, 3, MpVector3D(-R0Vec3Dot(&t, &r0), -R0Vec3Dot(&t, &r1), -R0Vec3Dot(&t, &r2)));
    *out = r;
    return 0;
}

int32_t R0MatrixTransformPoint(const R0Matrix* m, const MpVector3D* p, MpVector3D* out) {
    *out = Times3x3(*p, m) + Row(m, 3);
    return 0;
}

int32_t R0MatrixTransformVector(const R0Matrix* m, const MpVector3D* v, MpVector3D* out) {
    *out = Times3x3(*v, m);
    return 0;
}

int32_t R0MatrixTransformPoints(const R0Matrix* m, const MpVector3D* points, uint32_t count,
                                MpVector3D* out) {
    // out may be points itself, but not an array overlapping it at a later element, as points
    // would then be overwritten before they are read.
    for (uint32_t i = 0; i < count; ++i)
        R0MatrixTransformPoint(m, &points[i], &out[i]);
    return 0;
}

int32_t R0MatrixGetTranslation(const R0Matrix* m, MpVector3D* out) {
    *out = Row(m, 3);
    return 0;
}

int32_t R0MatrixGetAxes(const R0Matrix* m, MpVector3D* forward, MpVector3D* up, MpVector3D* side) {
    *forward = Row(m, 2);
    *up = Row(m, 1);
    // Only side is optional; forward and up are written without a test.
    if (side != nullptr)
        *side = Row(m, 0);
    return 0;
}

bool R0MatrixAxesNotUnit(const R0Matrix* m) {
    for (int i = 0; i < 3; ++i) {
        MpVector3D row = Row(m, i);
        float s = R0Vec3LengthSquared(&row);
        // The limits apply to the squared length, so a row may be off by about 0.000005. Whether
        // the rows are perpendicular is not tested.
        if (s >= kAxisUnitHigh || s <= kAxisUnitLow)
            return true;
    }
    return false;
}

int32_t R0MatrixRebuildSideAxis(const R0Matrix* m, R0Matrix* out) {
    // Both rows are read before out is written, so out may be m. The old row 0 is ignored, which
    // loses any mirroring, and the new one has unit length only if up and forward are
    // perpendicular.
    MpVector3D up = Unit(Row(m, 1));
    MpVector3D forward = Unit(Row(m, 2));
    SetRow(out, 0, up.Cross(forward));
    SetRow(out, 1, up);
    SetRow(out, 2, forward);
    return 0;
}

int32_t R0MatrixClearNaN(const R0Matrix* src, R0Matrix* dst) {
    int32_t replaced = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            float v = src->m[i][j];
            // Infinities are not replaced or counted.
            if (std::isnan(v)) {
                v = 0.0f;
                ++replaced;
            }
            dst->m[i][j] = v;
        }
    return replaced;
}

int32_t R0MatrixToEuler(const R0Matrix* m, float* rx, float* ry, float* rz) {
    const float(*a)[3] = m->m;
    float c = std::sqrt(a[0][0] * a[0][0] + a[1][0] * a[1][0]);
    // c near 0 means ry is close to a quarter turn either way. rx and rz then turn about the same
    // line and cannot be told apart, so rz is fixed and rx takes the whole turn.
    if (c > kEulerEpsilon) {
        *rx = std::atan2(a[2][1], a[2][2]);
        *ry = std::atan2(-a[2][0], c);
        *rz = kEulerPi - std::atan2(a[1][0], -a[0][0]);
    } else {
        *rx = std::atan2(-a[1][2], -a[1][1]);
        *ry = std::atan2(-a[2][0], c);
        *rz = kEulerPi;
    }
    return 0;
}

int32_t R0MatrixTo4x4(const R0Matrix* m4x3, R0Matrix4x4* m4x4) {
    // The copy allows both matrices to share memory: the fourth entry of a wide row lies where the
    // next narrow row begins.
    R0Matrix copy = *m4x3;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j)
            m4x4->m[i][j] = copy.m[i][j];
        m4x4->m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return 0;
}

int32_t R0Matrix4x4To4x3(const R0Matrix4x4* m4x4, R0Matrix* m4x3) {
    R0Matrix r;
    FromAffine(m4x4, &r);
    *m4x3 = r;
    return 0;
}

int32_t R0QuatToMatrix(const R0Quat* q, R0Matrix* out) {
    const auto zeroed = [](float v) { return std::fabs(v) < 0.00001f ? 0.0f : v; };
    const float x = zeroed(q->x), y = zeroed(q->y), z = zeroed(q->z), w = zeroed(q->w);
    const float x2 = zeroed(2 * x), y2 = zeroed(2 * y), z2 = zeroed(2 * z);
    const float wx = zeroed(w * x2), wy = zeroed(w * y2), wz = zeroed(w * z2);
    const float xx = zeroed(x * x2), xy = zeroed(x * y2), xz = zeroed(x * z2);
    const float yy = zeroed(y * y2), yz = zeroed(y * z2), zz = zeroed(z * z2);
    // Example: (0, 0, 0.7071, 0.7071) makes wz and zz about 1, so row 0 is (0, -1, 0) and row 1
    // (1, 0, 0), as R0MatrixRotateZ gives for a quarter turn.
    const float rows[4][3] = {{1 - (yy + zz), xy - wz, xz + wy},
                              {xy + wz, 1 - (zz + xx), yz - wx},
                              {xz - wy, yz + wx, 1 - (yy + xx)},
                              {0, 0, 0}};
    std::memcpy(out->m, rows, sizeof rows);
    return 0;
}

int32_t R0QuatSlerp(const R0Quat* q1, const R0Quat* q2, float t, R0Quat* out) {
    R0Quat to = *q2;
    float c = R0QuatDot(q1, &to);
    if (c < 0) {
        // A quaternion and its negative are the same rotation, so this only picks the shorter arc:
        // a dot product of -0.5 (120 degrees) becomes 0.5 (60 degrees).
        R0QuatNegate(&to, &to);
        c = -c;
    }
    float k1 = 1 - t, k2 = t;
    // Close inputs keep the linear weights, since sin a would be near 0 as a divisor. This also
    // catches a dot product rounded above 1, for which acos has no value.
    if (1 - c > 0.00001f) {
        const float a = std::acos(c);
        const float s = std::sin(a);
        k1 = std::sin((1 - t) * a) / s;
        k2 = std::sin(t * a) / s;
    }
    const auto zeroed = [](float v) { return std::fabs(v) < 0.00001f ? 0.0f : v; };
    // out may be q1, so q1 is copied before the first component is written; q2 was already copied
    // into to.
    const R0Quat from = *q1;
    out->x = zeroed(k1 * from.x + k2 * to.x);
    out->y = zeroed(k1 * from.y + k2 * to.y);
    out->z = zeroed(k1 * from.z + k2 * to.z);
    out->w = zeroed(k1 * from.w + k2 * to.w);
    return 0;
}

bool R0MatrixEquals(const R0Matrix* a, const R0Matrix* b) {
    // Entries are compared as numbers and not as bytes, so 0 and -0 are equal.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(a->m[i][j] == b->m[i][j]))
                return false;
    return true;
}
