// Vector and matrix math.
//
// All values are 32-bit floats. Points and directions are row vectors
// multiplied from the left: p' = p x M, so x' = x m00 + y m10 + z m20 + m30.
// A 4x3 matrix (R0Matrix) holds the 3x3 rotation and scale part in rows 0-2
// (row 0 the local side axis X, row 1 up Y, row 2 forward Z) and the
// translation in row 3. R0Matrix4x4 adds a fourth column (0, 0, 0, 1 for
// affine matrices). Angles are radians.
//
// Nothing checks its arguments: zero lengths and singular matrices give
// infinities or not-a-number values (R0MatrixClearNaN cleans matrices). Out
// arguments may be the same as inputs unless said otherwise.
#pragma once

#include <cstdint>

struct MpVector3D {
    float x, y, z;

    MpVector3D() : x(0.0f), y(0.0f), z(0.0f) {}
    MpVector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    MpVector3D Cross(const MpVector3D& other) const; // this x other
    MpVector3D operator+(const MpVector3D& other) const;
    MpVector3D operator-(const MpVector3D& other) const;
    MpVector3D operator*(float s) const;
};
static_assert(sizeof(MpVector3D) == 12, "three floats, as stored");

struct R0Vector2 {
    float x, y;
};

// Also a quaternion (x, y, z, w).
struct R0Vector4 {
    float x, y, z, w;
};
using R0Quat = R0Vector4;

struct R0Matrix {
    float m[4][3];
};
static_assert(sizeof(R0Matrix) == 48, "12 floats row by row");

struct R0Matrix4x4 {
    float m[4][4];
};
static_assert(sizeof(R0Matrix4x4) == 64, "16 floats row by row");

// --- Vectors -------------------------------------------------------------------

void R0Vec3Add(const MpVector3D* a, const MpVector3D* b, MpVector3D* out);
void R0Vec3Subtract(const MpVector3D* a, const MpVector3D* b, MpVector3D* out);
void R0Vec3Scale(const MpVector3D* v, float s, MpVector3D* out);
void R0Vec3Negate(const MpVector3D* v, MpVector3D* out);
void R0Vec3Cross(const MpVector3D* a, const MpVector3D* b, MpVector3D* out);
float R0Vec3Dot(const MpVector3D* a, const MpVector3D* b);
float R0Vec3LengthSquared(const MpVector3D* v);
float R0Vec3Length(const MpVector3D* v);
// 0 with out = v / length; 1 with out untouched when the squared length is
// below 1e-10.
int32_t R0Vec3Normalize(const MpVector3D* v, MpVector3D* out);
float R0Vec3DistanceSquared(const MpVector3D* a, const MpVector3D* b);
// The distance, or 0 when the squared distance is not above 0.00001.
float R0Vec3Distance(const MpVector3D* a, const MpVector3D* b);
// Each component differs by less than 0.00001.
bool R0Vec3NearlyEqual(const MpVector3D* a, const MpVector3D* b);
// A random direction from three draws of UtRand (components in [-1, 0.9921875]
// before normalising); (0, 1, 0) when too short. Returns 0.
int32_t R0Vec3RandomUnit(MpVector3D* out);

void R0Vec2Subtract(const R0Vector2* a, const R0Vector2* b, R0Vector2* out);
float R0Vec2Length(const R0Vector2* v);

void R0Vec4Subtract(const R0Vector4* a, const R0Vector4* b, R0Vector4* out);
void R0Vec4Scale(const R0Vector4* v, float s, R0Vector4* out);
void R0Vec4Negate(const R0Vector4* v, R0Vector4* out);
float R0Vec4Dot(const R0Vector4* a, const R0Vector4* b);

// Quaternion names of the 4-vector helpers.
inline float R0QuatDot(const R0Quat* a, const R0Quat* b) {
    return R0Vec4Dot(a, b);
}
// The rotation of a unit quaternion (x, y, z, w); components and products
// below 0.00001 in size count as 0; translation 0.
int32_t R0QuatToMatrix(const R0Quat* q, R0Matrix* out);
// Spherical interpolation from q1 (t = 0) to q2 (t = 1) the short way round
// (q2 negated when q1 . q2 < 0), linear when the two are within 0.00001;
// components below 0.00001 in size become 0; not normalised.
int32_t R0QuatSlerp(const R0Quat* q1, const R0Quat* q2, float t, R0Quat* out);
inline void R0QuatNegate(const R0Quat* q, R0Quat* out) {
    R0Vec4Negate(q, out);
}
inline void R0QuatSubtract(const R0Quat* a, const R0Quat* b, R0Quat* out) {
    R0Vec4Subtract(a, b, out);
}
inline void R0QuatScale(const R0Quat* q, float s, R0Quat* out) {
    R0Vec4Scale(q, s, out);
}

// --- Matrices (each returns 0 unless said otherwise) ------------------------------

int32_t R0MatrixIdentity(R0Matrix* m);
int32_t R0MatrixCopy(const R0Matrix* src, R0Matrix* dst);
int32_t R0Matrix4x4Copy(const R0Matrix4x4* src, R0Matrix4x4* dst);
int32_t R0MatrixTranslation(R0Matrix* m, const MpVector3D* v); // identity with translation v
int32_t R0MatrixTranslate(R0Matrix* m, const MpVector3D* v);   // adds v to the translation
int32_t R0MatrixScaling(R0Matrix* m, const MpVector3D* s);
// Rotations about the principal axes:
//   X: row 1 = (0, cos a, -sin a), row 2 = (0, sin a, cos a)
//   Y: row 0 = (cos a, 0, sin a), row 2 = (-sin a, 0, cos a)
//   Z: row 0 = (cos a, -sin a, 0), row 1 = (sin a, cos a, 0)
int32_t R0MatrixRotateX(R0Matrix* m, float a);
int32_t R0MatrixRotateY(R0Matrix* m, float a);
int32_t R0MatrixRotateZ(R0Matrix* m, float a);
int32_t R0MatrixPreRotateX(R0Matrix* m, float a); // m := RotateX(a) x m
// Rotation by a about the (normalised) axis, counter-clockwise looking from
// the tip of the axis: the transpose of what RotateX/Y/Z build for the same
// axis and angle. Translation zero.
int32_t R0MatrixRotateAxis(R0Matrix* m, const MpVector3D* axis, float a);
// Rows: side = up x forward (normalised), up' = forward x side, forward =
// dir normalised; translation zero.
int32_t R0MatrixFromDirection(R0Matrix* m, const MpVector3D* dir, const MpVector3D* up);
// out = a x b (a applied first; a's translation carried through b).
int32_t R0MatrixMultiply(const R0Matrix* a, const R0Matrix* b, R0Matrix* out);
int32_t R0Matrix4x4Multiply(const R0Matrix4x4* a, const R0Matrix4x4* b, R0Matrix4x4* out);
// General inverse of an affine matrix: inverse of the 3x3 part, translation
// -t x that inverse. The 4x4 form writes 0, 0, 0, 1 into the fourth column.
int32_t R0MatrixInverse(const R0Matrix* m, R0Matrix* out);
int32_t R0Matrix4x4Inverse(const R0Matrix4x4* m, R0Matrix4x4* out);
// Inverse of rotation plus translation: 3x3 transposed, translation
// -(t . row 0, t . row 1, t . row 2).
int32_t R0MatrixInverseRigid(const R0Matrix* m, R0Matrix* out);
int32_t R0MatrixTransformPoint(const R0Matrix* m, const MpVector3D* p, MpVector3D* out);
int32_t R0MatrixTransformVector(const R0Matrix* m, const MpVector3D* v, MpVector3D* out);
int32_t R0MatrixTransformPoints(const R0Matrix* m, const MpVector3D* points, uint32_t count,
                                MpVector3D* out);
int32_t R0MatrixGetTranslation(const R0Matrix* m, MpVector3D* out);
// forward = row 2, up = row 1, side = row 0 (side may be null).
int32_t R0MatrixGetAxes(const R0Matrix* m, MpVector3D* forward, MpVector3D* up, MpVector3D* side);
// True when a squared row length (rows 0, 1, 2) is >= 1.00001 or <= 0.99999.
bool R0MatrixAxesNotUnit(const R0Matrix* m);
// Rows 1 and 2 normalised, row 0 = row 1 x row 2; out's translation untouched.
int32_t R0MatrixRebuildSideAxis(const R0Matrix* m, R0Matrix* out);
inline int32_t R0MatrixOrthonormalize(const R0Matrix* m, R0Matrix* out) {
    return R0MatrixRebuildSideAxis(m, out);
}
// True when every entry of a equals b's (a not-a-number entry never does).
bool R0MatrixEquals(const R0Matrix* a, const R0Matrix* b);
// Copies src to dst with 0 for every not-a-number entry; returns how many.
int32_t R0MatrixClearNaN(const R0Matrix* src, R0Matrix* dst);
// Euler angles, with c = sqrt(m00^2 + m10^2):
//   c > 0.00001: rx = atan2(m21, m22), ry = atan2(-m20, c), rz = 3.14159 - atan2(m10, -m00)
//   otherwise:   rx = atan2(-m12, -m11), ry = atan2(-m20, c), rz = 3.14159
int32_t R0MatrixToEuler(const R0Matrix* m, float* rx, float* ry, float* rz);
inline int32_t R0MatrixGetEulerAngles(const R0Matrix* m, float* rx, float* ry, float* rz) {
    return R0MatrixToEuler(m, rx, ry, rz);
}
// Widening and narrowing; the argument types fix the direction, so either
// order of arguments is accepted.
int32_t R0MatrixTo4x4(const R0Matrix* m4x3, R0Matrix4x4* m4x4);
int32_t R0Matrix4x4To4x3(const R0Matrix4x4* m4x4, R0Matrix* m4x3);
inline int32_t R0MatrixTo4x4(R0Matrix4x4* m4x4, const R0Matrix* m4x3) {
    return R0MatrixTo4x4(m4x3, m4x4);
}
inline int32_t R0Matrix4x4To4x3(R0Matrix* m4x3, const R0Matrix4x4* m4x4) {
    return R0Matrix4x4To4x3(m4x4, m4x3);
}
