// The math table: its stubs, its slots and the fixed matrix helpers.
#include "engine/render/pr_math.h"

#include "engine/host/host_process.h"
#include "engine/render/pr_core.h"

#include <cmath>
#include <cstring>

// Must not return, because the stubs that promise a float have no value to give back.
void PR_UninitializedProcedure() {
    PR_Log(PR_LOG_ERROR, "You tried to call a virtual procedure that hasn't been initialized.\n");
    HostExitProcess(1);
}

namespace {

// A stub of any slot's signature.
template <class R, class... A> R Stub(A...) {
    PR_UninitializedProcedure();
}

float ArcTangent(float x) {
    return std::atan(x);
}
// The argument must lie within -1 to 1, as for ArcSine; outside it the result is NaN.
float ArcCosine(float x) {
    return std::acos(x);
}
float ArcSine(float x) {
    return std::asin(x);
}
float SquareRoot(float x) {
    return std::sqrt(x);
}
float Absolute(float x) {
    return std::fabs(x);
}
float Ceiling(float x) {
    return std::ceil(x);
}
float Floor(float x) {
    return std::floor(x);
}
float Sine(float x) {
    return std::sin(x);
}
float Cosine(float x) {
    return std::cos(x);
}
float Tangent(float x) {
    return std::tan(x);
}

// The cosine goes first, into out[0], and the sine into out[1], the reverse of the name's order.
void SineCosine(float radians, float* out) {
    out[0] = std::cos(radians);
    out[1] = std::sin(radians);
}

// Computes b x a. Points are row vectors here, so the result applies b first and then a: with a
// translating x by 10 and b scaling by 2, x = 1 becomes 12, not 22. The local result lets out be
// the same matrix as a or b.
void MatrixProduct(const PR_Matrix* a, const PR_Matrix* b, PR_Matrix* out) {
    PR_Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += b->m[i][k] * a->m[k][j];
    *out = r;
}

// Sets components below 1e-6 in size to exactly zero, so rounding residue does not build up over
// repeated products.
void Snap(PR_Quaternion* q) {
    for (float* c : {&q->x, &q->y, &q->z, &q->w})
        if (std::fabs(*c) < 1e-6f)
            *c = 0.0f;
}

// The product a x b, in which the order matters. Both inputs are snapped in place, so the caller's
// quaternions may change.
void QuaternionProduct(PR_Quaternion* out, PR_Quaternion* a, PR_Quaternion* b) {
    Snap(a);
    Snap(b);
    PR_Quaternion r;
    r.w = a->w * b->w - a->x * b->x - a->y * b->y - a->z * b->z;
    r.x = a->w * b->x + b->w * a->x + a->y * b->z - a->z * b->y;
    r.y = a->w * b->y + b->w * a->y + a->z * b->x - a->x * b->z;
    r.z = a->w * b->z + b->w * a->z + a->x * b->y - a->y * b->x;
    Snap(&r);
    *out = r;
}

float Distance2D(float x1, float y1, float x2, float y2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

float Distance3D(float x1, float y1, float z1, float x2, float y2, float z2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2));
}

void Normalize(float* v) {
    float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Avoids dividing by zero. Components so small that their squares underflow to zero also end
    // up here and become zero.
    if (squared == 0.0f) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    float length = std::sqrt(squared);
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

// Treats p as a row vector with a fourth component of 1, so row 3 adds the translation. The fourth
// column is not used and there is no perspective division; only the three camera fields of out are
// written.
void PointByMatrix(const float* p, const PR_Matrix* m, PR_ScreenVertex* out) {
    float r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = p[0] * m->m[0][j] + p[1] * m->m[1][j] + p[2] * m->m[2][j] + m->m[3][j];
    out->cameraX = r[0];
    out->cameraY = r[1];
    out->cameraZ = r[2];
}

void NeverCalled() {}

// Every slot on the stub, as at program start.
constexpr PR_MathTable kStubbed = {
    Stub<float, float>,
    Stub<float, float>,
    Stub<float, float>,
    Stub<float, float>,
    Stub<float, float>,
    Stub<float, float>,
    Stub<float, float>,
    Stub<float, float>,
    Stub<float, float>,
    Stub<float, float>,
    Stub<void, float, float*>,
    Stub<void, const PR_Matrix*, const PR_Matrix*, PR_Matrix*>,
    Stub<void, PR_Quaternion*, PR_Quaternion*, PR_Quaternion*>,
    Stub<float, float, float, float, float>,
    Stub<float, float, float, float, float, float, float>,
    Stub<void, float*>,
    Stub<void, const float*, const PR_Matrix*, PR_ScreenVertex*>,
    Stub<void>,
    Stub<void>,
    Stub<void>,
    Stub<void>,
    Stub<void>,
    Stub<void>,
    Stub<void>,
    Stub<void>,
};

} // namespace

// Starts from a constant, so calls made before PR_FillMathTable reach the stub and not a null
// pointer.
PR_MathTable PR_Math = kStubbed;

void PR_ResetMathTable() {
    PR_Math = kStubbed;
}

// Slots not assigned here keep what they held, which is the stub at start or after
// PR_ResetMathTable.
void PR_FillMathTable() {
    PR_MathTable& t = PR_Math;
    t.arcTangent = ArcTangent;
    t.arcCosine = ArcCosine;
    t.arcSine = ArcSine;
    t.squareRoot = SquareRoot;
    t.absolute = Absolute;
    t.ceiling = Ceiling;
    t.floor = Floor;
    t.sine = Sine;
    t.cosine = Cosine;
    t.tangent = Tangent;
    t.sineCosine = SineCosine;
    t.matrixProduct = MatrixProduct;
    t.quaternionProduct = QuaternionProduct;
    t.distance2D = Distance2D;
    t.distance3D = Distance3D;
    t.normalize = Normalize;
    t.pointByMatrix = PointByMatrix;
    t.slot24 = NeverCalled;
}

void PR_ZeroMatrix(PR_Matrix* m) {
    *m = PR_Matrix{};
}

void PR_IdentityMatrix(PR_Matrix* m) {
    *m = PR_Matrix{};
    for (int i = 0; i < 4; ++i)
        m->m[i][i] = 1.0f;
}

void PR_ScaleMatrix(PR_Matrix* m, float sx, float sy, float sz) {
    PR_IdentityMatrix(m);
    m->m[0][0] = sx;
    m->m[1][1] = sy;
    m->m[2][2] = sz;
}

// The translation sits in row 3, where PointByMatrix reads it for row vectors.
void PR_TranslateMatrix(PR_Matrix* m, float tx, float ty, float tz) {
    PR_IdentityMatrix(m);
    m->m[3][0] = tx;
    m->m[3][1] = ty;
    m->m[3][2] = tz;
}

void PR_TransposeMatrix(const PR_Matrix* in, PR_Matrix* out) {
    // Built in a local so that in and out may be the same matrix; writing directly would overwrite
    // elements still to be read.
    PR_Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = in->m[j][i];
    *out = r;
}
