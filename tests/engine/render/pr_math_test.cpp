/*
 * Checks the PR_Math function table and the matrix and quaternion functions beside it. Matrices
 * are mostly judged by sending a point through them, which pins down the order and direction of
 * turns rather than the layout of the numbers. Points act as row vectors, so a translation sits in
 * row 3. Several functions are also called with an output that is one of their inputs.
 */
#include "pr_test_fixture.h"

#include <cmath>

namespace {

using PrMath = RenderLayerTest;

constexpr float kTolerance = 1e-5f;

// pointByMatrix writes into a screen vertex, so the plain transformed point is read back from its
// camera fields.
PR_Vector3 Transform(const PR_Matrix& m, PR_Vector3 p) {
    PR_ScreenVertex out{};
    const float point[3] = {p.x, p.y, p.z};
    PR_Math.pointByMatrix(point, &m, &out);
    return {out.cameraX, out.cameraY, out.cameraZ};
}

void ExpectPoint(PR_Vector3 got, PR_Vector3 want) {
    EXPECT_NEAR(got.x, want.x, kTolerance);
    EXPECT_NEAR(got.y, want.y, kTolerance);
    EXPECT_NEAR(got.z, want.z, kTolerance);
}

// Compares signs as well: q and -q are the same rotation but do not pass as equal here.
void ExpectQuaternion(PR_Quaternion got, PR_Quaternion want) {
    EXPECT_NEAR(got.x, want.x, kTolerance);
    EXPECT_NEAR(got.y, want.y, kTolerance);
    EXPECT_NEAR(got.z, want.z, kTolerance);
    EXPECT_NEAR(got.w, want.w, kTolerance);
}

void ExpectMatrix(const PR_Matrix& got, const PR_Matrix& want, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got.m[i][j], want.m[i][j], tolerance) << i << "," << j;
}

TEST_F(PrMath, ScalarSlots) {
    EXPECT_NEAR(PR_Math.arcTangent(1.0f), 0.7853982f, kTolerance);
    EXPECT_NEAR(PR_Math.arcCosine(0.0f), 1.5707964f, kTolerance);
    EXPECT_NEAR(PR_Math.arcSine(1.0f), 1.5707964f, kTolerance);
    EXPECT_EQ(PR_Math.squareRoot(9.0f), 3.0f);
    EXPECT_EQ(PR_Math.absolute(-2.5f), 2.5f);
    EXPECT_EQ(PR_Math.ceiling(1.2f), 2.0f);
    EXPECT_EQ(PR_Math.floor(-1.2f), -2.0f);
    EXPECT_NEAR(PR_Math.tangent(0.7853982f), 1.0f, kTolerance);
    float sc[2];
    // The angle is a sixth of pi, or 30 degrees.
    PR_Math.sineCosine(0.5235988f, sc);
    EXPECT_NEAR(sc[0], 0.8660254f, kTolerance); // cosine first
    EXPECT_NEAR(sc[1], 0.5f, kTolerance);
    EXPECT_EQ(PR_Math.distance2D(1, 1, 4, 5), 5.0f);
    EXPECT_EQ(PR_Math.distance3D(0, 0, 0, 2, 3, 6), 7.0f);
}

// A zero vector has no direction and dividing by its length would give NaN, so it must come back
// unchanged. The second vector has length 5, hence 0.6 and 0.8.
TEST_F(PrMath, NormaliseKeepsZeroAtZero) {
    float zero[3] = {0, 0, 0};
    PR_Math.normalize(zero);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
    float v[3] = {3, 0, 4};
    PR_Math.normalize(v);
    EXPECT_NEAR(v[0], 0.6f, kTolerance);
    EXPECT_NEAR(v[2], 0.8f, kTolerance);
}

TEST_F(PrMath, MatrixProductAppliesTheSecondArgumentFirst) {
    PR_Matrix a, b, out;
    PR_TranslateMatrix(&a, 1, 2, 3);
    PR_ScaleMatrix(&b, 2, 2, 2);
    PR_Math.matrixProduct(&a, &b, &out); // b then a: scale, then translate
    // Scaling first gives (2, 2, 2), and the translation then (3, 4, 5). The other order would
    // give (4, 6, 8).
    ExpectPoint(Transform(out, {1, 1, 1}), {3, 4, 5});
    // The output is also an input here, so the product must not read elements of a that it has
    // already overwritten.
    PR_Math.matrixProduct(&a, &b, &a); // in place
    ExpectPoint(Transform(a, {1, 1, 1}), {3, 4, 5});
}

TEST_F(PrMath, FixedMatrices) {
    PR_Matrix m;
    PR_ScaleMatrix(&m, 2, 3, 4);
    EXPECT_EQ(m.m[1][1], 3.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    PR_TranslateMatrix(&m, 5, 6, 7);
    EXPECT_EQ(m.m[3][1], 6.0f);
    PR_Matrix t;
    PR_TransposeMatrix(&m, &t);
    EXPECT_EQ(t.m[1][3], 6.0f);
    // Transposing in place has to swap pairs or use a copy; a plain element-by-element write would
    // lose half of the values.
    PR_TransposeMatrix(&t, &t);
    ExpectMatrix(t, m);
    PR_ZeroMatrix(&m);
    EXPECT_EQ(m.m[0][0], 0.0f);
    PR_State.segments.workVector[0] = 1;
    PR_State.segments.workVector[1] = 1;
    PR_State.segments.workVector[2] = 1;
    PR_TranslateMatrix(&m, 1, 2, 3);
    // Reads and writes the shared work vector in PR_State, so it has to be filled beforehand. Its
    // z becomes 1 + 3 = 4.
    PR_TransformWorkVector(&m);
    EXPECT_EQ(PR_State.segments.workVector[2], 4.0f);
}

TEST_F(PrMath, EulerMatrixTurnsRxThenRyThenRz) {
    PR_Matrix m;
    PR_EulerMatrix(&m, 0, 90, 0);
    ExpectPoint(Transform(m, {1, 0, 0}), {0, 0, -1});
    PR_EulerMatrix(&m, 90, 0, 0);
    ExpectPoint(Transform(m, {0, 1, 0}), {0, 0, 1});
    PR_EulerMatrix(&m, 0, 0, 90);
    ExpectPoint(Transform(m, {1, 0, 0}), {0, 1, 0});
    // x first: (0, 1, 0) -> (0, 0, 1) by x, then (-1, 0, 0)... by y
    PR_EulerMatrix(&m, 90, 90, 0);
    // The turn about x takes (0, 1, 0) to (0, 0, 1), and the turn about y takes that to (1, 0, 0).
    // With y first the point would stay put and then end at (0, 0, 1).
    ExpectPoint(Transform(m, {0, 1, 0}), {1, 0, 0});
}

TEST_F(PrMath, ReorthonormaliseRebuildsTheColumns) {
    PR_Matrix m;
    PR_EulerMatrix(&m, 20, 35, 50);
    m.m[0][0] *= 1.01f;
    m.m[1][2] += 0.02f;
    m.m[2][2] *= 3.0f;
    PR_Reorthonormalize(&m);
    // Sums over the rows, so a and b pick columns. Length is checked for column 2 alone; the other
    // columns are checked for right angles.
    auto dot = [&](int a, int b) {
        float sum = 0;
        for (int r = 0; r < 3; ++r)
            sum += m.m[r][a] * m.m[r][b];
        return sum;
    };
    EXPECT_NEAR(dot(2, 2), 1.0f, 1e-5f); // z is normalised
    EXPECT_NEAR(dot(0, 1), 0.0f, 1e-5f); // the columns are at right angles
    EXPECT_NEAR(dot(0, 2), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(1, 2), 0.0f, 1e-5f);
}

TEST_F(PrMath, QuaternionProductAndSnapping) {
    PR_Quaternion i{1, 0, 0, 0}, j{0, 1, 0, 0}, out;
    PR_Math.quaternionProduct(&out, &i, &j);
    ExpectQuaternion(out, {0, 0, 1, 0}); // i j = k
    // 5e-7 is small enough to be snapped to exactly zero. The product changes its inputs, so a
    // caller must not count on them staying as they were.
    PR_Quaternion tiny{5e-7f, 0, 0, 1};
    PR_Quaternion one{0, 0, 0, 1};
    PR_Math.quaternionProduct(&out, &tiny, &one);
    EXPECT_EQ(tiny.x, 0.0f); // inputs are snapped in place
    EXPECT_EQ(out.x, 0.0f);
}

TEST_F(PrMath, QuaternionToMatrix) {
    PR_Quaternion q{0, 0.70711f, 0, 0.70711f};
    PR_Matrix m;
    PR_QuaternionToMatrix(&q, &m);
    // A quarter turn about y that runs opposite to PR_EulerMatrix with 90, which takes the same
    // point to (0, 0, -1).
    ExpectPoint(Transform(m, {1, 0, 0}), {0, 0, 1});
    PR_Quaternion zero{0, 0, 0, 0};
    // A zero quaternion describes no rotation and is turned into the identity.
    PR_QuaternionToMatrix(&zero, &m);
    PR_Matrix identity;
    PR_IdentityMatrix(&identity);
    ExpectMatrix(m, identity);
}

TEST_F(PrMath, SlerpTakesTheShortWay) {
    PR_Quaternion q{0, 0.38268f, 0, 0.92388f};
    for (float t : {0.0f, 0.3f, 1.0f}) {
        PR_Quaternion a = q, b = q, out;
        PR_Slerp(&out, &a, &b, t, 0);
        ExpectQuaternion(out, q);
        // The same rotation with the signs reversed. The result must be q even at t = 1, so the
        // second input is negated on the way instead of being reached by the long way round.
        PR_Quaternion minus{-q.x, -q.y, -q.z, -q.w};
        a = q;
        PR_Slerp(&out, &a, &minus, t, 0);
        ExpectQuaternion(out, q);
    }
    PR_Quaternion identity{0, 0, 0, 1}, quarter{0, 0.70711f, 0, 0.70711f}, out;
    PR_Slerp(&out, &identity, &quarter, 0.5f, 0);
    // Halfway to a quarter turn is 45 degrees, and the quaternion holds the sine and cosine of
    // half of that, 22.5 degrees.
    ExpectQuaternion(out, {0, 0.38268f, 0, 0.92388f});
}

TEST_F(PrMath, MatrixToQuaternionHandlesHalfTurns) {
    PR_Matrix m;
    PR_Quaternion q;
    PR_IdentityMatrix(&m);
    PR_MatrixToQuaternion(&m, &q);
    ExpectQuaternion(q, {0, 0, 0, 1});
    PR_EulerMatrix(&m, 0, 180, 0); // m00 = m22 = -1
    PR_MatrixToQuaternion(&m, &q);
    // The trace is -1 + 1 - 1 = -1, which makes w zero, so the axis can't be found by dividing by
    // w.
    ExpectQuaternion(q, {0, 1, 0, 0});
    // Round trips, half turns about other axes among them.
    const float turns[][3] = {{180, 0, 0},  {0, 0, 180},  {30, 0, 0},    {0, 75, 0},
                              {10, 20, 30}, {90, 180, 0}, {179.9f, 0, 0}};
    for (const auto& t : turns) {
        PR_EulerMatrix(&m, t[0], t[1], t[2]);
        PR_MatrixToQuaternion(&m, &q);
        PR_Matrix back;
        PR_QuaternionToMatrix(&q, &back);
        // Comparing matrices avoids the sign question, since q and -q give the same matrix. The
        // looser tolerance allows for two conversions.
        ExpectMatrix(back, m, 1e-4f);
    }
    // A trace a rounding step above 3 stays a valid angle.
    PR_IdentityMatrix(&m);
    // (trace - 1) / 2 comes out slightly above 1, where an arc cosine is NaN.
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0000002f;
    PR_MatrixToQuaternion(&m, &q);
    EXPECT_FALSE(std::isnan(q.w));
    ExpectQuaternion(q, {0, 0, 0, 1});
}

} // namespace
