/*
 * Checks the contact tests between spheres, boxes, triangles, planes and rays against answers
 * worked out by hand. Small builders make the shapes, and a marked result record shows which
 * fields a call wrote and whether it reset the count. Table-driven tests cover static pairs first,
 * then sweeps, box corner contacts and the triangle measures those tests rest on. Normals of a
 * pair point from the second shape towards the first, and depth is the overlap along that normal.
 * The last test feeds seeded random, mostly awkward shapes through the same calls and asks just
 * for finite numbers.
 */
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Fits values that come from a few float operations. Comparisons that go through a rotated matrix
// or a sweep mostly pass 1e-4 instead, because the rounding there is larger.
constexpr float kTolerance = 1e-5f;

void ExpectVec(const MpVector3D& actual, const MpVector3D& expected, float tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Results over a small array of contacts marked so that untouched fields
// show.
struct Results {
    explicit Results(uint32_t flags, uint8_t capacity = 1) {
        for (ClContact& contact : contacts) {
            contact = ClContact{};
            contact.depth = -777.0f;
        }
        // The count starts at 99, more than the four contacts could give, so a later count of 0 or
        // 1 proves that the call wrote it. The record points into this object's own array, so a
        // copied Results would still write to the original's contacts.
        results = ClContactResults{flags, capacity, 99, contacts, -1, -1, nullptr};
    }
    // Four slots whatever capacity is announced, so a test can claim room for 0 to 4 contacts
    // while the storage behind it stays the same.
    ClContact contacts[4];
    ClContactResults results;
};

// The box sweep test also expects distance and positionAtContact under these flags, although none
// of the three names them.
constexpr uint32_t kAll = CL_RESULT_NORMAL | CL_RESULT_DEPTH | CL_RESULT_POINT;

R0Matrix Translation(float x, float y, float z) {
    R0Matrix m;
    const MpVector3D at(x, y, z);
    // The translation lands in row 3 of the matrix, which is why later tests can set m[3][0] or
    // m[3][1] directly on a rotation.
    R0MatrixTranslation(&m, &at);
    return m;
}

// A unit cube about the origin of its matrix.
ClOrientedBox Cube(const R0Matrix* m, float half = 0.5f) {
    // The box keeps the pointer, not a copy of the matrix, so the matrix has to be a named
    // variable that outlives the box. The default half of 0.5 gives edges of length 1.
    return ClOrientedBox{MpVector3D(-half, -half, -half), MpVector3D(half, half, half), m};
}

// Corner order decides the facing: the normal follows (b - a) x (c - a). Taking the corners by
// value gives temporaries an address to pass on.
ClTriangle Triangle(MpVector3D a, MpVector3D b, MpVector3D c) {
    ClTriangle t;
    ClTriangleInit(&t, &a, &b, &c);
    return t;
}

// The ground triangle y = 0, facing +y, covering x, z in [-10, 10] and more.
ClTriangle Ground() {
    // The long edge runs along x + z = 20, so the square's far corner (10, 0, 10) lies exactly on
    // it. Tests that need solid ground stay near the origin.
    return Triangle(MpVector3D(-10, 0, -10), MpVector3D(-10, 0, 30), MpVector3D(30, 0, -10));
}

TEST(ClNarrowTest, TriangleInitBuildsInwardEdgePlanes) {
    // (0, 0, 4) x (4, 0, 0) = (0, 16, 0), so this order faces +y. Several tests below reuse the
    // triangle; its long edge is x + z = 4.
    const ClTriangle t = Triangle(MpVector3D(0, 0, 0), MpVector3D(0, 0, 4), MpVector3D(4, 0, 0));
    ExpectVec(t.plane.normal, MpVector3D(0, 1, 0));
    EXPECT_NEAR(t.plane.offset, 0.0f, kTolerance);
    // The sums x + z are 2 and 6 against the limit 4, and the third point lies on the edge x = 0.
    // A point exactly on an edge counts as inside.
    const MpVector3D inside(1, 0, 1), beyondHypotenuse(3, 0, 3), onEdge(0, 0, 2);
    EXPECT_TRUE(ClPointInTriangle(&t, &inside));
    EXPECT_TRUE(ClPointInTriangle(&t, &onEdge));
    EXPECT_FALSE(ClPointInTriangle(&t, &beyondHypotenuse));
    // The sign convention of the edge planes: normal . p + offset is positive on the inner side,
    // so a point is inside when no edge gives a negative value.
    for (const ClPlane& edge : t.edges)
        EXPECT_GT(edge.normal.x * inside.x + edge.normal.y * inside.y + edge.normal.z * inside.z +
                      edge.offset,
                  0.0f);
    // Three equal corners give a zero cross product, hence no normal to divide out. Such a
    // triangle has to be recognised, not used.
    const ClTriangle point =
        Triangle(MpVector3D(1, 1, 1), MpVector3D(1, 1, 1), MpVector3D(1, 1, 1));
    EXPECT_TRUE(ClTriangleIsDegenerate(&point));
}

TEST(ClNarrowTest, SphereAgainstSphere) {
    struct Case {
        MpVector3D b;
        bool touch;
        MpVector3D normal, point;
        float depth;
    };
    // Both radii are 1, so the depth is 2 minus the distance between centres: 2 - 1.5 = 0.5 in the
    // first row. The point lies halfway between the centres, here 0.75. A distance of exactly 2
    // still touches, with depth 0.
    const Case cases[] = {
        {MpVector3D(1.5f, 0, 0), true, MpVector3D(-1, 0, 0), MpVector3D(0.75f, 0, 0), 0.5f},
        {MpVector3D(2, 0, 0), true, MpVector3D(-1, 0, 0), MpVector3D(1, 0, 0), 0.0f}, // touching
        {MpVector3D(0, 0, -1), true, MpVector3D(0, 0, 1), MpVector3D(0, 0, -0.5f), 1.0f},
        // Coincident centres: no direction between them, so up.
        {MpVector3D(0, 0, 0), true, MpVector3D(0, 1, 0), MpVector3D(0, 0, 0), 2.0f},
        {MpVector3D(2.01f, 0, 0), false, MpVector3D(), MpVector3D(), 0.0f},
    };
    const R0Sphere a{MpVector3D(0, 0, 0), 1.0f};
    for (const Case& c : cases) {
        const R0Sphere b{c.b, 1.0f};
        // A new record for each row, so that values left by the row before cannot satisfy the
        // checks.
        Results r(kAll);
        EXPECT_EQ(ClSphereSphere(&a, &b, &r.results), c.touch) << c.b.x << " " << c.b.z;
        EXPECT_EQ(r.results.count, c.touch ? 1 : 0);
        if (!c.touch)
            continue;
        ExpectVec(r.contacts[0].normal, c.normal);
        ExpectVec(r.contacts[0].point, c.point);
        EXPECT_NEAR(r.contacts[0].depth, c.depth, kTolerance);
    }
    // With no flags the hit and the count are still reported, but the depth keeps its marker.
    Results bare(0);
    const R0Sphere b{MpVector3D(1.5f, 0, 0), 1.0f};
    EXPECT_TRUE(ClSphereSphere(&a, &b, &bare.results));
    EXPECT_EQ(bare.results.count, 1);
    EXPECT_EQ(bare.contacts[0].depth, -777.0f);
}

TEST(ClNarrowTest, AxisBoxesAndSpheres) {
    const ClAxisBox a{MpVector3D(0, 0, 0), MpVector3D(1, 1, 1)};
    // Shares just the face x = 1 with the first box, and that counts as overlap. The other box
    // leaves a gap of 0.1 in y.
    const ClAxisBox touching{MpVector3D(1, 0, 0), MpVector3D(2, 1, 1)};
    const ClAxisBox apart{MpVector3D(0, 1.1f, 0), MpVector3D(1, 2, 1)};
    EXPECT_TRUE(ClAxisBoxOverlap(&a, &touching, nullptr));
    EXPECT_FALSE(ClAxisBoxOverlap(&a, &apart, nullptr));

    const ClAxisBox cube{MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1)};
    struct Case {
        MpVector3D centre;
        bool touch;
        MpVector3D point, normal;
        float depth;
    };
    // Outside, depth is the radius minus the distance to the box: 1 - 0.5. Inside, it is the
    // radius plus the way to the nearest face: at (0, 0.5, 0.25) the +y face is 0.5 away, giving
    // 1.5. On a face that way is 0, which leaves 1.
    const Case cases[] = {
        // Outside: the nearest box point, the normal from the box out.
        {MpVector3D(1.5f, 0.5f, 0), true, MpVector3D(1, 0.5f, 0), MpVector3D(1, 0, 0), 0.5f},
        {MpVector3D(0, 0, -3), false, MpVector3D(), MpVector3D(), 0},
        // Inside: the centre itself; at the middle the axis is x.
        {MpVector3D(0, 0, 0), true, MpVector3D(0, 0, 0), MpVector3D(-1, 0, 0), 2.0f},
        {MpVector3D(0, 0.5f, 0.25f), true, MpVector3D(0, 0.5f, 0.25f), MpVector3D(0, 1, 0), 1.5f},
        {MpVector3D(0.2f, 0.2f, -0.6f), true, MpVector3D(0.2f, 0.2f, -0.6f), MpVector3D(0, 0, -1),
         1.4f},
        // On a face: not clamped, so inside.
        {MpVector3D(1, 0, 0), true, MpVector3D(1, 0, 0), MpVector3D(1, 0, 0), 1.0f},
    };
    for (const Case& c : cases) {
        const R0Sphere sphere{c.centre, 1.0f};
        Results r(kAll);
        EXPECT_EQ(ClAxisBoxSphere(&cube, &sphere, &r.results), c.touch)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
        if (!c.touch)
            continue;
        ExpectVec(r.contacts[0].point, c.point);
        ExpectVec(r.contacts[0].normal, c.normal);
        EXPECT_NEAR(r.contacts[0].depth, c.depth, kTolerance);
    }

    // The oriented form gives world answers: the cube turned a quarter about
    // y and moved to (10, 0, 0).
    R0Matrix m;
    R0MatrixRotateY(&m, 1.5707964f);
    // Written after the rotation, so the cube turns about its own centre and is then moved; the
    // offset itself is not turned.
    m.m[3][0] = 10;
    const ClOrientedBox turned{MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1), &m};
    // A quarter turn maps the cube onto itself, so the world answer is easy to see: face z = 1,
    // sphere reaching down to z = 0.5. In the box's own space the sphere lies along x, so a normal
    // left unrotated would show up as an x normal.
    const R0Sphere beside{MpVector3D(10, 0, 1.5f), 1.0f};
    Results r(kAll);
    EXPECT_TRUE(ClBoxSphere(&turned, &beside, &r.results));
    ExpectVec(r.contacts[0].point, MpVector3D(10, 0, 1), 1e-4f);
    ExpectVec(r.contacts[0].normal, MpVector3D(0, 0, 1), 1e-4f);
    EXPECT_NEAR(r.contacts[0].depth, 0.5f, 1e-4f);
}

TEST(ClNarrowTest, BoxPairsTakeTheAxisOfLeastPenetration) {
    const R0Matrix atOrigin = Translation(0, 0, 0);
    const R0Matrix halfAlong = Translation(0.5f, 0, 0);
    const ClOrientedBox a = Cube(&atOrigin), b = Cube(&halfAlong);
    Results r(kAll);
    // Along x the boxes span -0.5 to 0.5 and 0 to 1 and overlap by 0.5; along y and z they overlap
    // by 1. The smallest overlap, x, gives both depth and normal.
    EXPECT_TRUE(ClBoxBox(&a, &b, &r.results));
    EXPECT_EQ(r.results.count, 1);
    EXPECT_NEAR(r.contacts[0].depth, 0.5f, kTolerance);
    ExpectVec(r.contacts[0].normal, MpVector3D(-1, 0, 0));     // from B towards A
    // Four corners of B share x = 0 and are equally deep; the tie is settled in favour of the one
    // at +y, +z.
    ExpectVec(r.contacts[0].point, MpVector3D(0, 0.5f, 0.5f)); // B's corner inside A
    // Swapped, the normal turns round.
    EXPECT_TRUE(ClBoxBox(&b, &a, &r.results));
    ExpectVec(r.contacts[0].normal, MpVector3D(1, 0, 0));

    // The same through the axis-aligned entry.
    const ClAxisBox axisA{MpVector3D(-0.5f, -0.5f, -0.5f), MpVector3D(0.5f, 0.5f, 0.5f)};
    Results viaAxis(kAll);
    // The axis-aligned box takes the part of A, so the normal again points from b towards it.
    EXPECT_TRUE(ClAxisBoxVsBox(&axisA, &b, &viaAxis.results));
    EXPECT_NEAR(viaAxis.contacts[0].depth, 0.5f, kTolerance);
    ExpectVec(viaAxis.contacts[0].normal, MpVector3D(-1, 0, 0));

    const R0Matrix far = Translation(0, 1.2f, 0);
    const ClOrientedBox c = Cube(&far);
    // The record still holds the contact of the previous hit, so the miss has to bring the count
    // back to 0.
    EXPECT_FALSE(ClBoxBox(&a, &c, &r.results));
    EXPECT_EQ(r.results.count, 0);

    // Flags 0: an answer only.
    Results bare(0);
    EXPECT_TRUE(ClBoxBox(&a, &b, &bare.results));
    EXPECT_EQ(bare.results.count, 1);
    EXPECT_EQ(bare.contacts[0].depth, -777.0f);
}

TEST(ClNarrowTest, BoxPairsWithParallelEdgesSkipTheCrossAxes) {
    // Every edge of B is parallel to one of A: six of the nine cross
    // products vanish. Whatever the offset, the answer comes from a face
    // axis, with a finite, unit normal.
    R0Matrix turned;
    // The float angle is not exactly a quarter turn, so some products of parallel edges come out
    // tiny instead of zero. Scaled to unit length they would be mere rounding noise, so a
    // near-zero length has to rule an axis out.
    R0MatrixRotateY(&turned, 1.5707964f);
    turned.m[3][1] = 0.75f;
    const R0Matrix atOrigin = Translation(0, 0, 0);
    const ClOrientedBox a = Cube(&atOrigin), b = Cube(&turned);
    Results r(kAll);
    EXPECT_TRUE(ClBoxBox(&a, &b, &r.results));
    // B's centre is 0.75 up and both half heights are 0.5, so they overlap by 0.25 in y, against 1
    // in x and z.
    EXPECT_NEAR(r.contacts[0].depth, 0.25f, 1e-4f);
    ExpectVec(r.contacts[0].normal, MpVector3D(0, -1, 0), 1e-4f);
}

TEST(ClNarrowTest, BoxPairsMeetingEdgeToEdgeUseTheCrossAxis) {
    // A's top is an edge along x at height 0.7071 (a cube turned 45 degrees
    // about x); B's bottom an edge along z (turned about z), 0.1 below it.
    R0Matrix ma, mb;
    R0MatrixRotateX(&ma, 0.78539819f);
    R0MatrixRotateZ(&mb, 0.78539819f);
    // Half the diagonal of a unit square: how far a cube turned by 45 degrees reaches above or
    // below its centre.
    const float reach = 0.70710677f;
    mb.m[3][1] = 2 * reach - 0.1f;
    const ClOrientedBox a = Cube(&ma), b = Cube(&mb);
    Results r(kAll);
    // The cross product of the two edges is the y axis, with an overlap of 0.1. The tilted face
    // axes overlap by about 0.42 and the untilted ones by more, so a test of face axes alone would
    // report a far deeper contact.
    EXPECT_TRUE(ClBoxBox(&a, &b, &r.results));
    EXPECT_NEAR(r.contacts[0].depth, 0.1f, 1e-4f);
    ExpectVec(r.contacts[0].normal, MpVector3D(0, -1, 0), 1e-4f);
    // Halfway between the two edges where they cross.
    ExpectVec(r.contacts[0].point, MpVector3D(0, reach - 0.05f, 0), 1e-4f);
}

TEST(ClNarrowTest, LineClosestApproach) {
    const MpVector3D pa(0, 0, 0), ua(1, 0, 0), pb(3, 2, -4), ub(0, 0, 1);
    float alpha = -1, beta = -1;
    // The points (alpha, 0, 0) and (3, 2, -4 + beta) are nearest at alpha = 3 and beta = 4,
    // leaving the gap of 2 in y.
    ClLineClosestApproach(&pa, &ua, &pb, &ub, &alpha, &beta);
    EXPECT_NEAR(alpha, 3.0f, kTolerance);
    EXPECT_NEAR(beta, 4.0f, kTolerance);
    // Parallel lines have no single nearest pair, and the general solution would divide by zero.
    // Both parameters come back as 0, overwriting the 3 and 4 from the call before.
    ClLineClosestApproach(&pa, &ua, &pb, &ua, &alpha, &beta);
    EXPECT_EQ(alpha, 0.0f);
    EXPECT_EQ(beta, 0.0f);
    // Vectors pointing the same way give -1, and perpendicular ones give 1 rather than 0, so an
    // axis multiplied by the sign does not vanish.
    EXPECT_EQ(ClAxisSign(&ua, &ua), -1.0f);
    EXPECT_EQ(ClAxisSign(&ua, &ub), 1.0f);
}

TEST(ClNarrowTest, StaticSphereAgainstTriangleAndPlane) {
    const ClTriangle t = Triangle(MpVector3D(0, 0, 0), MpVector3D(0, 0, 4), MpVector3D(4, 0, 0));
    struct Case {
        MpVector3D centre;
        bool touch;
        MpVector3D point, normal;
        float depth;
    };
    // The static test is two-sided: a centre below the face gets a downward normal. Depth is the
    // radius minus the distance to the nearest point, so beside the edge 1 - 0.6 = 0.4. The last
    // row is 0.8 from the plane but sqrt(1.28), about 1.13, from the edge, and misses.
    const Case cases[] = {
        {MpVector3D(1, 0.5f, 1), true, MpVector3D(1, 0, 1), MpVector3D(0, 1, 0), 0.5f},
        {MpVector3D(1, -0.25f, 1), true, MpVector3D(1, 0, 1), MpVector3D(0, -1, 0), 0.75f},
        {MpVector3D(-0.6f, 0, 2), true, MpVector3D(0, 0, 2), MpVector3D(-1, 0, 0), 0.4f},
        // On the triangle: the face normal.
        {MpVector3D(1, 0, 1), true, MpVector3D(1, 0, 1), MpVector3D(0, 1, 0), 1.0f},
        {MpVector3D(1, 1.5f, 1), false, MpVector3D(), MpVector3D(), 0},
        {MpVector3D(-0.8f, 0.8f, 2), false, MpVector3D(), MpVector3D(), 0}, // off the edge
    };
    for (const Case& c : cases) {
        const R0Sphere sphere{c.centre, 1.0f};
        MpVector3D point, normal;
        float depth = -1;
        EXPECT_EQ(ClSphereTriangle(&t, &sphere, &point, &normal, &depth), c.touch)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
        if (!c.touch)
            continue;
        ExpectVec(point, c.point);
        ExpectVec(normal, c.normal);
        EXPECT_NEAR(depth, c.depth, kTolerance);
    }
    // Corners on one line enclose no area and give no normal, so the answer is no even with the
    // sphere's centre on that line.
    const ClTriangle flat = Triangle(MpVector3D(0, 0, 0), MpVector3D(1, 0, 1), MpVector3D(2, 0, 2));
    const R0Sphere onIt{MpVector3D(1, 0, 1), 1.0f};
    MpVector3D point, normal;
    float depth;
    EXPECT_FALSE(ClSphereTriangle(&flat, &onIt, &point, &normal, &depth));

    const ClPlane floor{MpVector3D(0, 1, 0), 0};
    const R0Sphere low{MpVector3D(2, 0.25f, 0), 1.0f};
    EXPECT_TRUE(ClSpherePlane(&floor, &low, &point, &normal, &depth));
    EXPECT_NEAR(depth, 0.75f, kTolerance);
    // For a plane the point is the sphere's deepest one, 0.25 - 1 = -0.75, whereas the triangle
    // test returns a point on the triangle.
    ExpectVec(point, MpVector3D(2, -0.75f, 0));
    ExpectVec(normal, MpVector3D(0, 1, 0));
    const R0Sphere high{MpVector3D(2, 1.5f, 0), 1.0f};
    EXPECT_FALSE(ClSpherePlane(&floor, &high, &point, &normal, &depth));
}

// Start and end are places of the sphere's centre. The distance is how far the centre travels
// before touching, in world units, and may be negative.
struct SweepCase {
    const char* name;
    MpVector3D start, end;
    bool hit;
    float distance;
    MpVector3D normal;
};

TEST(ClNarrowTest, SweptSphereAgainstTriangle) {
    const ClTriangle t = Triangle(MpVector3D(0, 0, 0), MpVector3D(0, 0, 4), MpVector3D(4, 0, 0));
    const float rise = 0.8660254f; // height of a unit sphere touching a line 0.5 aside
    // Over the face the centre stops at height 1. The slanted path falls 6 while moving 3 across,
    // so falling 3 moves it 1.5: sqrt(2.25 + 9). The embedded sphere starts at 0.5 and is moved
    // back, giving -0.5. The corner row is 0.5 aside, as (0.3, 0.4) has length 0.5. Unlike the
    // static test, a centre starting behind the plane misses, even when the sphere overlaps it.
    const SweepCase cases[] = {
        {"face", MpVector3D(1, 5, 1), MpVector3D(1, -5, 1), true, 4.0f, MpVector3D(0, 1, 0)},
        {"slanted onto the face", MpVector3D(0, 4, 1), MpVector3D(3, -2, 1), true,
         std::sqrt(2.25f + 9.0f), MpVector3D(0, 1, 0)},
        {"embedded", MpVector3D(1, 0.5f, 1), MpVector3D(1, -5, 1), true, -0.5f,
         MpVector3D(0, 1, 0)},
        {"edge", MpVector3D(-0.5f, 5, 2), MpVector3D(-0.5f, -5, 2), true, 5 - rise,
         MpVector3D(-0.5f, rise, 0)},
        {"corner", MpVector3D(-0.3f, 5, -0.4f), MpVector3D(-0.3f, -5, -0.4f), true, 5 - rise,
         MpVector3D(-0.3f, rise, -0.4f)},
        {"behind the plane", MpVector3D(1, -0.5f, 1), MpVector3D(1, 5, 1), false, 0, MpVector3D()},
        {"behind, moving down", MpVector3D(1, -2, 1), MpVector3D(1, -9, 1), false, 0, MpVector3D()},
        {"short of it", MpVector3D(1, 5, 1), MpVector3D(1, 2, 1), false, 0, MpVector3D()},
        {"moving away", MpVector3D(1, 1.5f, 1), MpVector3D(1, 5, 1), false, 0, MpVector3D()},
        {"along the plane", MpVector3D(1, 2, 1), MpVector3D(5, 2, 1), false, 0, MpVector3D()},
        {"wide of the edge", MpVector3D(-1.5f, 5, 2), MpVector3D(-1.5f, -5, 2), false, 0,
         MpVector3D()},
    };
    for (const SweepCase& c : cases) {
        ClRay ray;
        ClRayInit(&ray, &c.start, &c.end);
        MpVector3D centre, normal;
        float distance = 0;
        EXPECT_EQ(ClSweepSphereTriangle(&t, 1.0f, &ray, &centre, &normal, &distance), c.hit)
            << c.name;
        if (!c.hit)
            continue;
        EXPECT_NEAR(distance, c.distance, 1e-4f) << c.name;
        ExpectVec(normal, c.normal, 1e-4f);
        MpVector3D expected;
        // Uses the expected distance, not the returned one, so the centre is checked on its own.
        // For the embedded row this point lies before the ray's start.
        ClRayPoint(&ray, c.distance, &expected);
        ExpectVec(centre, expected, 1e-4f);
    }
}

TEST(ClNarrowTest, StaticBoxAgainstTriangle) {
    const ClTriangle t = Triangle(MpVector3D(0, 0, 0), MpVector3D(0, 0, 4), MpVector3D(4, 0, 0));
    struct Case {
        const char* name;
        MpVector3D at;
        bool touch;
        uint8_t count;
    };
    // With a half size of 0.5, the box spans at.y - 0.5 to at.y + 0.5, and touching means reaching
    // y = 0 within the triangle. Beyond the hypotenuse the box overlaps the triangle along x, y
    // and z; just the direction (1, 0, 1) parts them, since its nearest corner has x + z = 4.4
    // against 4.
    const Case cases[] = {
        {"sunk into the face", MpVector3D(1, 0.25f, 1), true, 1},
        {"above", MpVector3D(1, 0.6f, 1), false, 0},
        {"beside an edge", MpVector3D(-0.6f, 0, 2), false, 0},
        {"beyond the hypotenuse", MpVector3D(2.7f, 0, 2.7f), false, 0}, // an edge cross axis
        {"mostly under it", MpVector3D(1, -0.4f, 1), true, 1},
        {"wholly under it", MpVector3D(1, -0.6f, 1), false, 0},
    };
    for (const Case& c : cases) {
        const R0Matrix m = Translation(c.at.x, c.at.y, c.at.z);
        const ClOrientedBox box = Cube(&m);
        Results r(kAll, 1);
        EXPECT_EQ(ClBoxTriangle(&t, &box, &r.results), c.touch) << c.name;
        if (c.touch) {
            EXPECT_GE(r.results.count, c.count) << c.name;
        } else {
            EXPECT_EQ(r.results.count, 0) << c.name;
        }
    }
}

TEST(ClNarrowTest, SweptBoxAgainstTriangle) {
    const ClTriangle ground = Ground();
    const R0Matrix m = Translation(1, 3, 1);
    const ClOrientedBox box = Cube(&m);
    const MpVector3D down(0, -5, 0), shortDown(0, -2, 0), up(0, 5, 0);
    Results r(kAll);
    EXPECT_TRUE(ClSweepBoxTriangle(&ground, &box, &down, &r.results));
    EXPECT_EQ(r.results.count, 1);
    // The underside starts at 3 - 0.5 = 2.5 above the ground, so the centre comes to rest at 0.5.
    // The shorter move of 2 below ends before it arrives.
    EXPECT_NEAR(r.contacts[0].distance, 2.5f, kTolerance);
    ExpectVec(r.contacts[0].normal, MpVector3D(0, 1, 0));
    ExpectVec(r.contacts[0].positionAtContact, MpVector3D(1, 0.5f, 1));
    MpVector3D centroid;
    ClTriangleCentroid(&ground, &centroid);
    // A swept box reports the triangle's centroid, (10/3, 0, 10/3) here, not the spot under the
    // box at (1, 0, 1). Callers that need the touching place have to use positionAtContact.
    ExpectVec(r.contacts[0].point, centroid);
    EXPECT_FALSE(ClSweepBoxTriangle(&ground, &box, &shortDown, &r.results));
    EXPECT_FALSE(ClSweepBoxTriangle(&ground, &box, &up, &r.results));

    // Already touching and moving in: entry 0.
    const R0Matrix resting = Translation(1, 0.25f, 1);
    const ClOrientedBox sunk = Cube(&resting);
    EXPECT_TRUE(ClSweepBoxTriangle(&ground, &sunk, &down, &r.results));
    // A box that already overlaps gets 0, where the sphere sweep gives a negative distance.
    EXPECT_NEAR(r.contacts[0].distance, 0.0f, kTolerance);
}

TEST(ClNarrowTest, ASweepWithoutDisplacementIsTheStaticTest) {
    const ClTriangle ground = Ground();
    // A millionth of a unit is too short to give a dependable direction, so it has to take the
    // same path as no movement.
    const MpVector3D none(0, 0, 0), tiny(0, -0.000001f, 0);
    // The heights stand for sunk, barely touching (0.0001 deep), clear by 0.1, and mostly below
    // the ground.
    for (float height : {0.25f, 0.4999f, 0.6f, -0.3f}) {
        const R0Matrix m = Translation(1, height, 1);
        const ClOrientedBox box = Cube(&m);
        for (const MpVector3D* displacement : {&none, &tiny}) {
            Results swept(kAll, 3), still(kAll, 3);
            EXPECT_EQ(ClSweepBoxTriangle(&ground, &box, displacement, &swept.results),
                      ClBoxTriangle(&ground, &box, &still.results))
                << height;
            // Stops the test on a mismatch, since the loop below compares the two arrays entry by
            // entry.
            ASSERT_EQ(swept.results.count, still.results.count) << height;
            for (uint8_t i = 0; i < swept.results.count; ++i) {
                ExpectVec(swept.contacts[i].point, still.contacts[i].point);
                // Exact equality is meant: both calls should run the same arithmetic, not merely
                // agree closely.
                EXPECT_EQ(swept.contacts[i].depth, still.contacts[i].depth);
            }
        }
    }
}

TEST(ClNarrowTest, BoxContactsAgainstATrianglePlane) {
    const ClTriangle ground = Ground();
    // A 2 x 2 x 2 box resting flat, sunk 0.1: three corners at one depth.
    const R0Matrix flat = Translation(0, 0.9f, 0);
    const ClOrientedBox box = Cube(&flat, 1.0f);
    Results three(kAll, 3);
    // The underside is at 0.9 - 1 = -0.1, so four corners tie and three are kept. The point is the
    // corner itself, below the plane, not its projection onto it.
    EXPECT_TRUE(ClBoxTriangleContacts(&ground, &box, &three.results));
    ASSERT_EQ(three.results.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(three.contacts[i].depth, 0.1f, 1e-5f) << i;
        EXPECT_NEAR(three.contacts[i].point.y, -0.1f, 1e-5f) << i;
        ExpectVec(three.contacts[i].normal, MpVector3D(0, 1, 0));
    }
    // Equal depths would also pass if one corner were reported three times, so the points are
    // compared in pairs.
    EXPECT_FALSE(R0Vec3NearlyEqual(&three.contacts[0].point, &three.contacts[1].point));
    EXPECT_FALSE(R0Vec3NearlyEqual(&three.contacts[0].point, &three.contacts[2].point));
    EXPECT_FALSE(R0Vec3NearlyEqual(&three.contacts[1].point, &three.contacts[2].point));

    // The room decides how many: 0 counts as 1, more than 3 as 3.
    for (uint8_t capacity : {0, 1, 2, 4}) {
        // A capacity of 0 still yields one contact, so a caller must provide a slot even then;
        // here four stand behind the record.
        Results r(kAll, capacity);
        EXPECT_TRUE(ClBoxTriangleContacts(&ground, &box, &r.results));
        EXPECT_EQ(r.results.count, capacity == 0 ? 1 : capacity > 3 ? 3 : capacity);
    }

    // Tilted a little about z: each contact's depth is its own corner's
    // distance behind the plane.
    R0Matrix tilted;
    const float a = 0.1f;
    R0MatrixRotateZ(&tilted, a);
    // The lowest corners lie sin(a) + cos(a) below the centre, so this height puts them at exactly
    // -0.5.
    tilted.m[3][1] = std::sin(a) + std::cos(a) - 0.5f;
    const ClOrientedBox leaning = Cube(&tilted, 1.0f);
    EXPECT_TRUE(ClBoxTriangleContacts(&ground, &leaning, &three.results));
    ASSERT_EQ(three.results.count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(three.contacts[i].depth, -three.contacts[i].point.y, 1e-5f) << i;
    EXPECT_NEAR(three.contacts[0].depth, 0.5f, 1e-5f);
    // Contacts come deepest first. Two corners, one at each end in z, share 0.5; the next pair is
    // higher by 2 sin(a), about 0.2, which leaves about 0.3.
    EXPECT_NEAR(three.contacts[2].depth, 0.5f - 2 * std::sin(a), 1e-5f);

    const R0Matrix above = Translation(0, 1.1f, 0);
    const ClOrientedBox clear = Cube(&above, 1.0f);
    EXPECT_FALSE(ClBoxTriangleContacts(&ground, &clear, &three.results));
    EXPECT_EQ(three.results.count, 0);
}

TEST(ClNarrowTest, TextureCoordinatesAndTriangleMeasures) {
    const ClTriangle t = Triangle(MpVector3D(0, 0, 0), MpVector3D(0, 0, 4), MpVector3D(4, 0, 0));
    const R0Vector2 uv[3] = {{0, 0}, {0, 1}, {1, 0}};
    R0Vector2 out{-1, -1};
    // The second point is a quarter of the first corner, half of the second and a quarter of the
    // third, so the mix of coordinates is (0.25, 0.5).
    const MpVector3D atCorner(0, 0, 4), middle(1, 0, 2);
    EXPECT_TRUE(ClTriangleTexCoords(&t, &atCorner, uv, &out));
    EXPECT_NEAR(out.x, 0.0f, kTolerance);
    EXPECT_NEAR(out.y, 1.0f, kTolerance);
    EXPECT_TRUE(ClTriangleTexCoords(&t, &middle, uv, &out));
    EXPECT_NEAR(out.x, 0.25f, kTolerance);
    EXPECT_NEAR(out.y, 0.5f, kTolerance);
    const ClTriangle flat = Triangle(MpVector3D(0, 0, 0), MpVector3D(1, 0, 1), MpVector3D(2, 0, 2));
    // Reset so that the failing call can be seen to leave the output untouched.
    out = R0Vector2{-1, -1};
    EXPECT_FALSE(ClTriangleTexCoords(&flat, &middle, uv, &out));
    EXPECT_EQ(out.x, -1.0f);

    EXPECT_NEAR(ClTriangleArea(&t.corners[0], &t.corners[1], &t.corners[2]), 8.0f, kTolerance);
    EXPECT_EQ(ClTriangleArea(&t.corners[0], &t.corners[0], &t.corners[2]), 0.0f);
    MpVector3D centroid;
    ClTriangleCentroid(&t, &centroid);
    ExpectVec(centroid, MpVector3D(4.0f / 3, 0, 4.0f / 3));

    MpVector3D onEdge;
    int32_t edge = -1, inside = -1;
    const MpVector3D p(2, 5, -1);
    // The result is the squared distance, 5 * 5 + 1 * 1 = 26. Edge i starts at corner i, so edge 2
    // runs from (4, 0, 0) back to the origin. The last output is 1 when the nearest point falls
    // within the edge and 0 when it is held at an end.
    EXPECT_NEAR(ClTriangleClosestEdgePoint(&t, &p, &onEdge, &edge, &inside), 26.0f, kTolerance);
    ExpectVec(onEdge, MpVector3D(2, 0, 0));
    EXPECT_EQ(edge, 2);
    EXPECT_EQ(inside, 1);
    const MpVector3D nearCorner(-1, 0, -1);
    ClTriangleClosestEdgePoint(&t, &nearCorner, &onEdge, &edge, &inside);
    ExpectVec(onEdge, MpVector3D(0, 0, 0));
    EXPECT_EQ(edge, 0); // the earlier edge on a tie
    EXPECT_EQ(inside, 0);

    float lo, hi;
    const MpVector3D x(1, 0, 0);
    ClTriangleProject(&t, &x, &lo, &hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 4.0f);
    const R0Matrix m = Translation(3, 0, 0);
    const ClOrientedBox box = Cube(&m);
    // The interval is in world space: the centre at 3 plus and minus the half size.
    ClBoxProject(&box, &x, &lo, &hi);
    EXPECT_NEAR(lo, 2.5f, kTolerance);
    EXPECT_NEAR(hi, 3.5f, kTolerance);
}

bool Finite(const MpVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Coincident, touching and degenerate inputs: no field a test writes may
// become not-a-number (or infinite).
TEST(ClNarrowTest, CoincidentTouchingAndDegenerateInputsGiveNoNotANumber) {
    // A fixed seed and a plain modulo, rather than a library distribution, make a failing round
    // repeat on the next run. The order in which call arguments are evaluated is up to the
    // compiler, so another one may see other shapes.
    std::mt19937 random(20261217);
    // Zero appears twice to make coincident points and flat shapes common; the last value is
    // nearly zero, which gets past checks for exact zero.
    const float values[] = {0.0f, 0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 0.000001f};
    auto pick = [&] { return values[random() % (sizeof values / sizeof values[0])]; };
    auto point = [&] { return MpVector3D(pick(), pick(), pick()); };
    // Looks at all four slots whatever the count, which works because the marker depth is itself
    // finite.
    auto check = [](const Results& r, const char* what) {
        for (const ClContact& c : r.contacts) {
            EXPECT_TRUE(Finite(c.point)) << what;
            EXPECT_TRUE(Finite(c.normal)) << what;
            EXPECT_TRUE(Finite(c.positionAtContact)) << what;
            EXPECT_TRUE(std::isfinite(c.depth)) << what;
            EXPECT_TRUE(std::isfinite(c.distance)) << what;
        }
    };
    for (int round = 0; round < 3000; ++round) {
        R0Matrix ma, mb;
        // Steps of 45 and 90 degrees make parallel and diagonal edges frequent, the cases where
        // cross axes vanish.
        R0MatrixRotateY(&ma, pick() * 0.78539819f);
        R0MatrixRotateX(&mb, pick() * 1.5707964f);
        const MpVector3D ta = point(), tb = point();
        R0MatrixTranslate(&ma, &ta);
        R0MatrixTranslate(&mb, &tb);
        // The absolute value keeps min from exceeding max. A zero still flattens the box to a
        // sheet, a line or a point.
        const MpVector3D e = MpVector3D(std::fabs(pick()), std::fabs(pick()), std::fabs(pick()));
        const ClOrientedBox a{e * -0.5f, e * 0.5f, &ma};
        const ClOrientedBox b{MpVector3D(0, 0, 0), e, &mb};
        const ClAxisBox axis{e * -1.0f, e};
        const R0Sphere s1{point(), std::fabs(pick())};
        const R0Sphere s2{point(), std::fabs(pick())};
        const ClTriangle t = Triangle(point(), point(), point());
        const uint8_t capacity = uint8_t(random() % 4);

        Results r(kAll, capacity);
        ClSphereSphere(&s1, &s2, &r.results);
        ClAxisBoxSphere(&axis, &s1, &r.results);
        ClBoxSphere(&a, &s2, &r.results);
        check(r, "sphere pairs");
        Results boxes(kAll, capacity);
        ClBoxBox(&a, &b, &boxes.results);
        ClAxisBoxVsBox(&axis, &b, &boxes.results);
        check(boxes, "box pairs");
        Results tri(kAll, capacity);
        ClBoxTriangle(&t, &a, &tri.results);
        const MpVector3D displacement = point();
        ClSweepBoxTriangle(&t, &b, &displacement, &tri.results);
        ClBoxTriangleContacts(&t, &a, &tri.results);
        check(tri, "box and triangle");

        MpVector3D p, n;
        float depth = 0;
        // The outputs are read after a hit alone, since p and n have no expected value on a miss.
        if (ClSphereTriangle(&t, &s1, &p, &n, &depth)) {
            EXPECT_TRUE(Finite(p) && Finite(n) && std::isfinite(depth));
        }
        ClRay ray;
        const MpVector3D from = point(), to = point();
        // Start and end may coincide; even then the direction has to be finite, so the length
        // cannot be divided by unchecked.
        ClRayInit(&ray, &from, &to);
        EXPECT_TRUE(Finite(ray.direction));
        if (ClSweepSphereTriangle(&t, s1.radius, &ray, &p, &n, &depth)) {
            EXPECT_TRUE(Finite(p) && Finite(n) && std::isfinite(depth));
        }
        Results rays(kAll, capacity);
        ClRaySphereContacts(&ray, &s1, &rays.results);
        ClRayAxisBox(&ray, &axis, &rays.results);
        ClRayBox(&ray, &a, &rays.results);
        check(rays, "rays");
        float t0 = 0;
        if (ClRayTriangle(&ray, &t, &t0)) {
            EXPECT_TRUE(std::isfinite(t0));
        }
    }
}

} // namespace
