// Euler rotation, re-orthonormalisation, the work vector and the quaternion
// helpers of keyframe animation. Products and trigonometry go through the
// math table.
#include "engine/render/pr_math.h"

#include "engine/render/pr_state.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kEpsilon = 1e-6f;

void Snap(PR_Quaternion* q) {
    for (float* c : {&q->x, &q->y, &q->z, &q->w})
        if (std::fabs(*c) < kEpsilon)
            *c = 0.0f;
}

// a x b through slot 11, which computes its second argument first.
PR_Matrix Product(const PR_Matrix& a, const PR_Matrix& b) {
    PR_Matrix out;
    PR_Math.matrixProduct(&b, &a, &out);
    return out;
}

// The result is built in r first, so out may be the same array as a or b.
void Cross(const float* a, const float* b, float* out) {
    float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

} // namespace

// Points are row vectors, so the leftmost factor rx acts first. With ax = 90 the row (0, 1, 0)
// becomes row 1 of rx, (0, 0, 1): +y turns to +z. In the same way ry turns +z to +x and rz turns
// +x to +y. The fourth row and column are those of the identity, so a translation held in m is
// lost.
void PR_EulerMatrix(PR_Matrix* m, float ax, float ay, float az) {
    float x[2], y[2], z[2]; // cosine, sine
    PR_Math.sineCosine(ax * kPi / 180.0f, x);
    PR_Math.sineCosine(ay * kPi / 180.0f, y);
    PR_Math.sineCosine(az * kPi / 180.0f, z);
    PR_Matrix rx, ry, rz;
    PR_IdentityMatrix(&rx);
    rx.m[1][1] = x[0];
    rx.m[1][2] = x[1];
    rx.m[2][1] = -x[1];
    rx.m[2][2] = x[0];
    PR_IdentityMatrix(&ry);
    ry.m[0][0] = y[0];
    ry.m[0][2] = -y[1];
    ry.m[2][0] = y[1];
    ry.m[2][2] = y[0];
    PR_IdentityMatrix(&rz);
    rz.m[0][0] = z[0];
    rz.m[0][1] = z[1];
    rz.m[1][0] = -z[1];
    rz.m[1][1] = z[0];
    *m = Product(Product(rx, ry), rz);
}

void PR_Reorthonormalize(PR_Matrix* m) {
    float column[3][3];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            column[c][r] = m->m[r][c];
    // z keeps its direction and y only fixes the plane, as y is rebuilt from z and x below. The
    // old first column has no influence, so a mirrored basis comes out right-handed. If z or y has
    // zero length, both cross products are zero. Row 3, the translation, is not touched.
    float z[3] = {column[2][0], column[2][1], column[2][2]};
    float y[3] = {column[1][0], column[1][1], column[1][2]};
    PR_Math.normalize(z);
    PR_Math.normalize(y);
    float x[3];
    Cross(y, z, x);
    Cross(z, x, y);
    for (int r = 0; r < 3; ++r) {
        m->m[r][0] = x[r];
        m->m[r][1] = y[r];
        m->m[r][2] = z[r];
    }
}

void PR_TransformWorkVector(const PR_Matrix* m) {
    float* v = PR_State.segments.workVector;
    // The slot writes into a screen vertex, so the work vector is overwritten only after the
    // product is complete.
    PR_ScreenVertex out{};
    PR_Math.pointByMatrix(v, m, &out);
    v[0] = out.cameraX;
    v[1] = out.cameraY;
    v[2] = out.cameraZ;
}

void PR_QuaternionToMatrix(PR_Quaternion* q, PR_Matrix* m) {
    Snap(q);
    float sum = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
    // Dividing by the squared length lets q have any length but zero: (0, 0, 1, 1) has sum 2, s =
    // 1, zz = wz = 1 and first row (0, -1, 0), a quarter turn. A zero quaternion gets s = 0 and so
    // the identity. The sine signs are opposite to those in PR_EulerMatrix.
    float s = sum != 0.0f ? 2.0f / sum : 0.0f;
    float xx = q->x * q->x * s, yy = q->y * q->y * s, zz = q->z * q->z * s;
    float xy = q->x * q->y * s, xz = q->x * q->z * s, yz = q->y * q->z * s;
    float wx = q->w * q->x * s, wy = q->w * q->y * s, wz = q->w * q->z * s;
    *m = PR_Matrix{{{1 - (yy + zz), xy - wz, xz + wy, 0},
                    {xy + wz, 1 - (xx + zz), yz - wx, 0},
                    {xz - wy, yz + wx, 1 - (xx + yy), 0},
                    {0, 0, 0, 1}}};
}

void PR_Slerp(PR_Quaternion* out, PR_Quaternion* a, PR_Quaternion* b, float t, int32_t spins) {
    Snap(a);
    Snap(b);
    float c = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
    // q and -q are the same rotation, so the angle is taken from the magnitude and the sign is put
    // back on k1 below. This treats c as a cosine, so a and b should have unit length.
    float magnitude = std::fabs(c);
    float k0, k1;
    // Nearly equal or opposite inputs make sin(omega) almost 0, so they are blended linearly and
    // spins has no effect. The test also keeps the arc cosine's argument below 1.
    if (1.0f - magnitude < kEpsilon) {
        k0 = 1.0f - t;
        k1 = t;
    } else {
        float omega = PR_Math.arcCosine(magnitude);
        float s = PR_Math.sine(omega);
        // With c = 0, t = 0.5 and no spins, omega is pi/2, phi is pi/4 and both weights are about
        // 0.707. With spins = 1 and t = 1, k0 is 0 and k1 is -1: the path ends on -b, the same
        // rotation as b.
        float phi = t * (omega + float(spins) * kPi);
        k0 = PR_Math.sine(omega - phi) / s;
        k1 = PR_Math.sine(phi) / s;
    }
    if (c < 0.0f)
        k1 = -k1;
    // Built apart from out, so out may be a or b.
    PR_Quaternion r{k0 * a->x + k1 * b->x, k0 * a->y + k1 * b->y, k0 * a->z + k1 * b->z,
                    k0 * a->w + k1 * b->w};
    Snap(&r);
    *out = r;
}

void PR_MatrixToQuaternion(const PR_Matrix* m, PR_Quaternion* q) {
    const float(&a)[4][4] = m->m;
    // Rounding can push the cosine past 1 in magnitude.
    float cosine = (a[0][0] + a[1][1] + a[2][2] - 1.0f) / 2.0f;
    cosine = cosine > 1.0f ? 1.0f : cosine < -1.0f ? -1.0f : cosine;
    float angle = PR_Math.arcCosine(cosine);
    // For a rotation these differences are the axis times 2 sin(angle). They vanish at both 0 and
    // 180 degrees, and the sign of the cosine tells the two apart. The order matches the signs of
    // PR_QuaternionToMatrix.
    float axis[3] = {a[2][1] - a[1][2], a[0][2] - a[2][0], a[1][0] - a[0][1]};
    for (float& c : axis)
        if (std::fabs(c) < kEpsilon)
            c = 0.0f;
    float length = PR_Math.squareRoot(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // Stays the identity when there is no rotation to extract.
    PR_Quaternion r{0, 0, 0, 1};
    if (length >= kEpsilon) {
        float half[2];
        PR_Math.sineCosine(angle / 2.0f, half);
        r = {axis[0] / length * half[1], axis[1] / length * half[1], axis[2] / length * half[1],
             half[0]};
    } else if (cosine < 0.0f) {
        // A half turn: the differences vanish, but the symmetric matrix
        // 2 u u^T - I still holds the axis u. Take it from the largest
        // diagonal entry and its row.
        int i = 0;
        // The largest diagonal entry belongs to the largest axis component, so the division by
        // u[i] below stays far from zero. A diagonal of (-1, -1, 1) picks i = 2 with squared = 1,
        // giving the axis (0, 0, 1).
        for (int k = 1; k < 3; ++k)
            if (a[k][k] > a[i][i])
                i = k;
        float u[3];
        float squared = (a[i][i] + 1.0f) / 2.0f;
        u[i] = PR_Math.squareRoot(squared > 0.0f ? squared : 0.0f);
        for (int k = 0; k < 3; ++k)
            if (k != i)
                u[k] = u[i] > 0.0f ? (a[i][k] + a[k][i]) / (4.0f * u[i]) : 0.0f;
        PR_Math.normalize(u);
        r = {u[0], u[1], u[2], 0.0f};
    }
    Snap(&r);
    *q = r;
}
