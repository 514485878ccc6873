/*
 * Checks the vector, quaternion and matrix helpers against small values worked out by hand. Points
 * are treated as rows, so in a product the left matrix acts first, and a 4x3 matrix keeps its
 * translation in row 3. General supplies a matrix with uneven scale, rotation and translation for
 * the tests that need more than a pure rotation. Many helpers are also called with the output
 * equal to an input, which they have to support. Helpers that report a status return 0 for
 * success, except R0MatrixClearNaN, which returns a count.
 */
#include "engine/util/r0_math.h"

#include "engine/util/ut_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {
constexpr float kPi = 3.14159265358979f;

void ExpectVec(const MpVector3D& v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Row 3 never meets the condition i == j, because j stops at 2, so the translation is expected to
// be zero as well.
void ExpectIdentity(const R0Matrix& m, float tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, tolerance) << i << "," << j;
}

// A scaled, rotated and translated matrix.
R0Matrix General() {
    R0Matrix scale, rx, rz, m;
    // The rotation axis need not have unit length. RotationsAndTheirConvention passes (0, 0, 5)
    // and still gets a plain quarter turn.
    MpVector3D s(2.0f, 0.5f, 3.0f), axis(1.0f, 2.0f, -1.0f), t(4.0f, -5.0f, 6.0f);
    // The three scale factors differ, so a transposed rotation part would not pass for the
    // inverse.
    R0MatrixScaling(&scale, &s);
    R0MatrixRotateAxis(&rx, &axis, 0.7f);
    R0MatrixRotateZ(&rz, -1.2f);
    R0MatrixMultiply(&scale, &rx, &m);
    // The left operand is also the output, so the product must not overwrite cells it still has to
    // read.
    R0MatrixMultiply(&m, &rz, &m);
    R0MatrixTranslate(&m, &t);
    return m;
}
} // namespace

TEST(R0Vec3, BasicsAndAliasing) {
    MpVector3D a(1, 2, 3), b(4, 5, 6), out;
    R0Vec3Add(&a, &b, &out);
    ExpectVec(out, 5, 7, 9);
    R0Vec3Subtract(&a, &b, &out);
    ExpectVec(out, -3, -3, -3);
    R0Vec3Scale(&a, 2, &out);
    ExpectVec(out, 2, 4, 6);
    R0Vec3Negate(&a, &out);
    ExpectVec(out, -1, -2, -3);
    EXPECT_FLOAT_EQ(R0Vec3Dot(&a, &b), 32);
    MpVector3D c = a;
    // If x were stored first, y would become 3*4 - (-3)*6 = 30 instead of 3*4 - 1*6 = 6.
    R0Vec3Cross(&c, &b, &c); // all inputs read before out is written
    ExpectVec(c, -3, 6, -3);
    ExpectVec(a.Cross(b), -3, 6, -3);
    ExpectVec(a + b, 5, 7, 9);
    ExpectVec(a - b, -3, -3, -3);
    ExpectVec(a * 3, 3, 6, 9);
    ExpectVec(MpVector3D(), 0, 0, 0);
    EXPECT_FLOAT_EQ(R0Vec3LengthSquared(&a), 14);
    R0Vector2 p{4, 6}, q{1, 2}, d;
    // The difference is (3, 4), which gives the length 5.
    R0Vec2Subtract(&p, &q, &d);
    EXPECT_FLOAT_EQ(R0Vec2Length(&d), 5);
}

TEST(R0Vec3, NormalizeDistanceAndNearlyEqual) {
    // A vector this short counts as having no direction: the call returns 1 and the sevens in the
    // output stay.
    MpVector3D tiny(0, 0, 0.000001f), out(7, 7, 7);
    EXPECT_EQ(R0Vec3Normalize(&tiny, &out), 1);
    ExpectVec(out, 7, 7, 7);
    MpVector3D v(3, 0, 4);
    EXPECT_EQ(R0Vec3Normalize(&v, &out), 0);
    ExpectVec(out, 0.6f, 0, 0.8f);
    // The zero vector is reported as a failure rather than divided by its length.
    MpVector3D zero;
    EXPECT_EQ(R0Vec3Normalize(&zero, &zero), 1);

    MpVector3D p(1, 1, 1), q(1.001f, 1, 1), r(4, 5, 1);
    // The true distance is about 0.001, but such a small squared distance is cut to exactly 0. The
    // point r differs by (3, 4, 0) and gives 5.
    EXPECT_EQ(R0Vec3Distance(&p, &q), 0.0f); // squared distance 0.000001
    EXPECT_FLOAT_EQ(R0Vec3Distance(&p, &r), 5);
    EXPECT_FLOAT_EQ(R0Vec3DistanceSquared(&p, &r), 25);
    // Components are compared with a small tolerance: a difference of 0.000005 passes and one of
    // 0.00002 does not.
    MpVector3D near(1.000005f, 0.999995f, 1), far(1.00002f, 1, 1);
    EXPECT_TRUE(R0Vec3NearlyEqual(&p, &near));
    EXPECT_FALSE(R0Vec3NearlyEqual(&p, &far));
}

TEST(R0Vec3, RandomUnitDrawsThreeValues) {
    UtSrand(1);
    // Values in a braced list are evaluated from left to right, so r[0] is the first draw. As
    // function arguments the order would be open.
    int32_t r[3] = {UtRand(), UtRand(), UtRand()};
    // The same seed makes the function under test draw the same three numbers again.
    UtSrand(1);
    MpVector3D out;
    EXPECT_EQ(R0Vec3RandomUnit(&out), 0);
    // The low byte of a draw becomes a number from -1 to just below 1: 0 gives -1, 128 gives 0 and
    // 255 gives 127/128. Three bytes of 128 would give a zero vector, hence the ASSERT on the
    // normalising below.
    MpVector3D raw(((r[0] & 255) - 128) / 128.0f, ((r[1] & 255) - 128) / 128.0f,
                   ((r[2] & 255) - 128) / 128.0f);
    MpVector3D expected;
    ASSERT_EQ(R0Vec3Normalize(&raw, &expected), 0);
    ExpectVec(out, expected.x, expected.y, expected.z);
    EXPECT_NEAR(R0Vec3Length(&out), 1.0f, 1e-6f);
}

TEST(R0Vec4, QuaternionNamesShareTheVectorHelpers) {
    R0Quat a{1, 2, 3, 4}, b{4, 3, 2, 1}, out;
    EXPECT_FLOAT_EQ(R0QuatDot(&a, &b), 20);
    EXPECT_FLOAT_EQ(R0Vec4Dot(&a, &b), 20);
    R0QuatSubtract(&a, &b, &out);
    EXPECT_FLOAT_EQ(out.x, -3);
    EXPECT_FLOAT_EQ(out.w, 3);
    R0QuatScale(&a, 2, &out);
    EXPECT_FLOAT_EQ(out.z, 6);
    R0QuatNegate(&a, &a);
    EXPECT_FLOAT_EQ(a.w, -4);
}

TEST(R0Matrix, RotationsAndTheirConvention) {
    MpVector3D x(1, 0, 0), out;
    R0Matrix m;
    // A positive angle in RotateZ takes x to -y, while RotateAxis about the same axis takes x to
    // +y. Swapping one for the other turns things the wrong way.
    R0MatrixRotateZ(&m, kPi / 2);
    R0MatrixTransformPoint(&m, &x, &out);
    ExpectVec(out, 0, -1, 0);
    MpVector3D zAxis(0, 0, 5);
    R0MatrixRotateAxis(&m, &zAxis, kPi / 2);
    R0MatrixTransformPoint(&m, &x, &out);
    ExpectVec(out, 0, 1, 0);

    // RotateAxis is the transpose of RotateX/Y/Z.
    struct Case {
        int32_t (*rotate)(R0Matrix*, float);
        MpVector3D axis;
    } cases[] = {
        {R0MatrixRotateX, {1, 0, 0}}, {R0MatrixRotateY, {0, 1, 0}}, {R0MatrixRotateZ, {0, 0, 1}}};
    for (const Case& c : cases) {
        R0Matrix fixed, axis;
        c.rotate(&fixed, 0.4f);
        // The transpose of a rotation is the rotation by the opposite angle, so the negated angle
        // has to give equal matrices.
        R0MatrixRotateAxis(&axis, &c.axis, -0.4f);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(fixed.m[i][j], axis.m[i][j], 1e-6f);
    }

    R0Matrix pre, rx, expected;
    R0Matrix g = General();
    R0MatrixCopy(&g, &pre);
    // Rotating beforehand equals rx * g with the rotation on the left, so points are turned first
    // and then go through g.
    R0MatrixPreRotateX(&pre, 0.3f);
    R0MatrixRotateX(&rx, 0.3f);
    R0MatrixMultiply(&rx, &g, &expected);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(pre.m[i][j], expected.m[i][j]);
}

TEST(R0Matrix, MultiplyOrder) {
    R0Matrix t, r, out;
    MpVector3D v(1, 2, 3), p;
    R0MatrixTranslation(&t, &v);
    R0MatrixRotateZ(&r, kPi / 2);
    R0MatrixMultiply(&t, &r, &out); // translation moved through the rotation
    R0MatrixGetTranslation(&out, &p);
    // The quarter turn sends x = 1 to y = -1 and y = 2 to x = 2, and leaves z, so (1, 2, 3)
    // becomes (2, -1, 3).
    ExpectVec(p, 2, -1, 3, 1e-6f);
    R0MatrixMultiply(&r, &t, &out); // translation kept
    R0MatrixGetTranslation(&out, &p);
    ExpectVec(p, 1, 2, 3);

    R0Matrix4x4 a4, b4, o4;
    R0MatrixTo4x4(&t, &a4);
    // The parameter types tell source from destination here: b4 is filled from r, just as a4 was
    // filled from t.
    R0MatrixTo4x4(&b4, &r); // either argument order
    R0Matrix4x4Multiply(&a4, &b4, &o4);
    R0Matrix back;
    R0Matrix4x4To4x3(&o4, &back);
    // The variable out still holds the product in the other order, so t * r is computed again for
    // the comparison.
    R0MatrixMultiply(&t, &r, &out);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(back.m[i][j], out.m[i][j]);
    EXPECT_EQ(o4.m[3][3], 1.0f);
    EXPECT_EQ(o4.m[0][3], 0.0f);
}

TEST(R0Matrix, InversesGiveTheIdentity) {
    R0Matrix m = General(), inverse, product;
    R0MatrixInverse(&m, &inverse);
    R0MatrixMultiply(&m, &inverse, &product);
    ExpectIdentity(product, 1e-5f);
    R0MatrixMultiply(&inverse, &m, &product);
    ExpectIdentity(product, 1e-5f);
    R0MatrixCopy(&m, &inverse);
    R0MatrixInverse(&inverse, &inverse); // out may be m
    R0MatrixMultiply(&m, &inverse, &product);
    ExpectIdentity(product, 1e-5f);

    R0Matrix4x4 m4, i4, p4;
    R0MatrixTo4x4(&m, &m4);
    R0Matrix4x4Inverse(&m4, &i4);
    R0Matrix4x4Multiply(&m4, &i4, &p4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(p4.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);

    R0Matrix rigid, rot;
    MpVector3D axis(0.3f, -1, 0.5f), t(3, 2, 1);
    R0MatrixRotateAxis(&rot, &axis, 1.1f);
    R0MatrixTranslate(&rot, &t);
    // The rigid inverse is meant for rotation and translation only, which is why this matrix is
    // built without the scale that General has.
    R0MatrixInverseRigid(&rot, &rigid);
    R0MatrixMultiply(&rot, &rigid, &product);
    ExpectIdentity(product, 1e-5f);
    R0MatrixInverseRigid(&rot, &rot);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(rot.m[i][j], rigid.m[i][j]);
}

TEST(R0Matrix, FramesAndAxes) {
    R0Matrix m;
    MpVector3D dir(0, 0, 2), up(0, 1, 0), forward, u, side;
    // The direction has length 2 and comes back as a unit vector. The side axis is up x forward:
    // (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    R0MatrixFromDirection(&m, &dir, &up);
    R0MatrixGetAxes(&m, &forward, &u, &side);
    ExpectVec(forward, 0, 0, 1);
    ExpectVec(u, 0, 1, 0);
    ExpectVec(side, 1, 0, 0);
    // An axis the caller does not want may be passed as null.
    R0MatrixGetAxes(&m, &forward, &u, nullptr);
    EXPECT_FALSE(R0MatrixAxesNotUnit(&m));

    struct Case {
        float rowScale;
        // The last case has a squared length of 1.000005, which is within the tolerance, while
        // 1.01 and 0.99 give 1.0201 and 0.9801.
        bool notUnit;
    } cases[] = {{1.0f, false}, {1.01f, true}, {0.99f, true}, {std::sqrt(1.000005f), false}};
    for (const Case& c : cases) {
        R0Matrix s;
        R0MatrixIdentity(&s);
        s.m[1][1] = c.rowScale;
        EXPECT_EQ(R0MatrixAxesNotUnit(&s), c.notUnit) << c.rowScale;
    }

    R0Matrix skew, rebuilt;
    R0MatrixIdentity(&skew);
    // The rows are already at right angles but have the lengths 9, 3 and 2, so only their lengths
    // have to change.
    skew.m[1][1] = 3;
    skew.m[2][2] = 2;
    skew.m[0][0] = 9;
    R0MatrixIdentity(&rebuilt);
    rebuilt.m[3][0] = 42;
    R0MatrixOrthonormalize(&skew, &rebuilt);
    EXPECT_FALSE(R0MatrixAxesNotUnit(&rebuilt));
    EXPECT_EQ(rebuilt.m[3][0], 42.0f); // translation of out untouched
    ExpectVec(MpVector3D(rebuilt.m[0][0], rebuilt.m[0][1], rebuilt.m[0][2]), 1, 0, 0);
}

TEST(R0Matrix, ClearNaNEulerAndPoints) {
    R0Matrix m, out;
    R0MatrixIdentity(&m);
    // One NaN sits in the rotation part and one in the translation, because both have to be
    // cleared and counted.
    m.m[0][1] = std::nanf("");
    m.m[3][2] = std::nanf("");
    EXPECT_EQ(R0MatrixClearNaN(&m, &out), 2);
    EXPECT_EQ(out.m[0][1], 0.0f);
    EXPECT_EQ(out.m[3][2], 0.0f);
    EXPECT_EQ(out.m[0][0], 1.0f);
    EXPECT_EQ(R0MatrixClearNaN(&m, &m), 2);
    EXPECT_EQ(R0MatrixClearNaN(&m, &m), 0);

    float rx, ry, rz;
    R0MatrixIdentity(&m);
    R0MatrixToEuler(&m, &rx, &ry, &rz);
    EXPECT_EQ(rx, 0.0f);
    EXPECT_EQ(ry, 0.0f);
    // The constant 3.14159 is shorter than the pi that atan2 returns, so the angle for the
    // identity is about -0.0000027 and not exactly 0.
    EXPECT_FLOAT_EQ(rz, 3.14159f - std::atan2(0.0f, -1.0f));
    R0MatrixGetEulerAngles(&m, &rx, &ry, &rz);
    EXPECT_FLOAT_EQ(rz, 3.14159f - std::atan2(0.0f, -1.0f));
    R0MatrixRotateY(&m, kPi / 2); // m00 = m10 = 0: the degenerate branch
    // The cosine of a float quarter turn leaves a tiny remainder, so the cell is set to an exact
    // zero by hand.
    m.m[0][0] = 0;
    R0MatrixToEuler(&m, &rx, &ry, &rz);
    EXPECT_FLOAT_EQ(rz, 3.14159f);
    EXPECT_FLOAT_EQ(ry, std::atan2(1.0f, 0.0f));

    MpVector3D t(1, 2, 3), points[2] = {{0, 0, 0}, {1, 0, 0}}, moved[2];
    R0MatrixTranslation(&m, &t);
    R0MatrixTransformPoints(&m, points, 2, moved);
    ExpectVec(moved[1], 2, 2, 3);
    // A vector is a direction and ignores the translation, so (1, 0, 0) stays as it is, while the
    // same point moved to (2, 2, 3).
    R0MatrixTransformVector(&m, &points[1], &moved[0]);
    ExpectVec(moved[0], 1, 0, 0);
    R0MatrixTransformPoint(&m, &points[1], &points[1]); // in place
    ExpectVec(points[1], 2, 2, 3);
}

TEST(R0MathQuat, QuaternionsGiveTheirRotationWithTinyPartsDropped) {
    // The square root of 0.5 is both sine and cosine of 45 degrees, the half angle of a quarter
    // turn.
    const float h = std::sqrt(0.5f);
    struct Case {
        R0Quat q;
        float rows[3][3];
    } cases[] = {
        {{0, 0, 0, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        // A quarter turn about y, as R0MatrixRotateY builds it.
        {{0, h, 0, h}, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
        {{h, 0, 0, h}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
        // Components below 0.00001 count as 0: exactly the identity.
        {{0.000009f, -0.000009f, 0, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        R0Matrix m;
        // The matrix is filled with junk first, so a cell the call forgets to write, in the
        // translation row too, cannot pass as zero.
        std::memset(&m, 0x7F, sizeof m);
        EXPECT_EQ(R0QuatToMatrix(&c.q, &m), 0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m.m[i][j], c.rows[i][j], 1e-6) << c.q.x << " " << i << j;
        EXPECT_EQ(m.m[3][0], 0.0f);
        EXPECT_EQ(m.m[3][2], 0.0f);
    }
}
