// Vector functions and the MpVector3D operators.
#include "engine/util/r0_math.h"

#include "engine/util/ut_random.h"

#include <cmath>

namespace {
// The smallest squared length that is normalised.
constexpr float kMinLengthSquared = 9.9999994e-11f;
// Two different measures are held to this: a squared distance in R0Vec3Distance and a plain
// per-axis difference in R0Vec3NearlyEqual.
constexpr float kEpsilon = 0.00001f;
} // namespace

// The whole result is built before it is assigned, so out may be a or b; the other functions here
// that write through out keep to this too.
void R0Vec3Add(const MpVector3D* a, const MpVector3D* b, MpVector3D* out) {
    *out = MpVector3D(a->x + b->x, a->y + b->y, a->z + b->z);
}

void R0Vec3Subtract(const MpVector3D* a, const MpVector3D* b, MpVector3D* out) {
    *out = MpVector3D(a->x - b->x, a->y - b->y, a->z - b->z);
}

void R0Vec3Scale(const MpVector3D* v, float s, MpVector3D* out) {
    *out = MpVector3D(v->x * s, v->y * s, v->z * s);
}

void R0Vec3Negate(const MpVector3D* v, MpVector3D* out) {
    *out = MpVector3D(-v->x, -v->y, -v->z);
}

// Operand order matters: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them flips the sign.
void R0Vec3Cross(const MpVector3D* a, const MpVector3D* b, MpVector3D* out) {
    *out =
        MpVector3D(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
}

float R0Vec3Dot(const MpVector3D* a, const MpVector3D* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

float R0Vec3LengthSquared(const MpVector3D* v) {
    return R0Vec3Dot(v, v);
}

// The squares are summed in float, so components beyond about 1.8e19 overflow to infinity.
float R0Vec3Length(const MpVector3D* v) {
    return std::sqrt(R0Vec3LengthSquared(v));
}

// Returns 0 on success; returns 1 and leaves out unwritten when v is shorter than about 0.00001.
int32_t R0Vec3Normalize(const MpVector3D* v, MpVector3D* out) {
    float s = R0Vec3LengthSquared(v);
    // Written as a negated >= so that a NaN length is refused as well.
    if (!(s >= kMinLengthSquared))
        return 1;
    R0Vec3Scale(v, 1.0f / std::sqrt(s), out);
    return 0;
}

float R0Vec3DistanceSquared(const MpVector3D* a, const MpVector3D* b) {
    MpVector3D d;
    R0Vec3Subtract(a, b, &d);
    return R0Vec3LengthSquared(&d);
}

float R0Vec3Distance(const MpVector3D* a, const MpVector3D* b) {
    float s = R0Vec3DistanceSquared(a, b);
    // The bound applies to the square, so points closer than about 0.00316 count as coincident:
    // 0.003 apart gives 0.000009 and returns 0, while 0.004 gives 0.000016 and returns 0.004.
    return s > kEpsilon ? std::sqrt(s) : 0.0f;
}

bool R0Vec3NearlyEqual(const MpVector3D* a, const MpVector3D* b) {
    return std::fabs(a->x - b->x) < kEpsilon && std::fabs(a->y - b->y) < kEpsilon &&
           std::fabs(a->z - b->z) < kEpsilon;
}

int32_t R0Vec3RandomUnit(MpVector3D* out) {
    // The low byte, 0 to 255, maps to -1 through 127/128 in steps of 1/128.
    out->x = float((UtRand() & 255) - 128) / 128.0f;
    out->y = float((UtRand() & 255) - 128) / 128.0f;
    out->z = float((UtRand() & 255) - 128) / 128.0f;
    // Fails only when all three bytes are 128, which makes the zero vector; the Y axis then stands
    // in, so the result is still unit length.
    if (R0Vec3Normalize(out, out) != 0)
        *out = MpVector3D(0.0f, 1.0f, 0.0f);
    return 0;
}

void R0Vec2Subtract(const R0Vector2* a, const R0Vector2* b, R0Vector2* out) {
    *out = R0Vector2{a->x - b->x, a->y - b->y};
}

float R0Vec2Length(const R0Vector2* v) {
    return std::sqrt(v->x * v->x + v->y * v->y);
}

void R0Vec4Subtract(const R0Vector4* a, const R0Vector4* b, R0Vector4* out) {
    *out = R0Vector4{a->x - b->x, a->y - b->y, a->z - b->z, a->w - b->w};
}

// w is scaled along with the other three.
void R0Vec4Scale(const R0Vector4* v, float s, R0Vector4* out) {
    *out = R0Vector4{v->x * s, v->y * s, v->z * s, v->w * s};
}

void R0Vec4Negate(const R0Vector4* v, R0Vector4* out) {
    *out = R0Vector4{-v->x, -v->y, -v->z, -v->w};
}

float R0Vec4Dot(const R0Vector4* a, const R0Vector4* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

MpVector3D MpVector3D::Cross(const MpVector3D& other) const {
    MpVector3D out;
    R0Vec3Cross(this, &other, &out);
    return out;
}

MpVector3D MpVector3D::operator+(const MpVector3D& other) const {
    MpVector3D out;
    R0Vec3Add(this, &other, &out);
    return out;
}

MpVector3D MpVector3D::operator-(const MpVector3D& other) const {
    MpVector3D out;
    R0Vec3Subtract(this, &other, &out);
    return out;
}

MpVector3D MpVector3D::operator*(float s) const {
    MpVector3D out;
    R0Vec3Scale(this, s, &out);
    return out;
}
