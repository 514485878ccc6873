/*
 * Tests rays, planes, frustums, boxes, spheres and triangles by feeding them small hand-checkable
 * shapes and comparing the answers with known values. Ray and Plane build the inputs, ExpectVec
 * compares vectors, and Results supplies a contact array whose marker depths show which entries a
 * query wrote. The ray tests start with how a ray is filled, since the later queries depend on its
 * length and unit direction. The classification tests share signed codes: positive for in front or
 * inside, negative for behind, outside or only partly inside. The frustum tests run on a fixture
 * that is set up afresh before each one, so changing its frustum in one test does not affect
 * another.
 */
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// This is an absolute bound, not a relative one, so it suits the small coordinates used here.
// Tests that push values through a rotation may pass a wider one.
constexpr float kTolerance = 1e-5f;

void ExpectVec(const MpVector3D& actual, const MpVector3D& expected, float tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Results over a small array of contacts, filled with a marker so that
// fields left alone can be told apart.
struct Results {
    // The array holds four contacts, so a capacity above 4 would let a query write past its end.
    explicit Results(uint32_t flags, uint8_t capacity = 4) {
        for (ClContact& contact : contacts) {
            contact = ClContact{};
            contact.depth = -777.0f;
        }
        // The 99 is a count no test expects, so a query that forgot to write it would show up. The
        // pointer refers to this object's own array, so a copied Results would still write into
        // the original's contacts.
        results = ClContactResults{flags, capacity, 99, contacts, -1, -1, nullptr};
    }
    ClContact contacts[4];
    ClContactResults results;
};

ClRay Ray(MpVector3D start, MpVector3D end) {
    ClRay ray;
    ClRayInit(&ray, &start, &end);
    return ray;
}

ClPlane Plane(MpVector3D normal, float offset) {
    return ClPlane{normal, offset};
}

TEST(ClRayTest, InitFillsDeltaEndLengthAndUnitDirection) {
    const ClRay ray = Ray(MpVector3D(1, 2, 3), MpVector3D(1, 2, 7));
    ExpectVec(ray.start, MpVector3D(1, 2, 3));
    ExpectVec(ray.delta, MpVector3D(0, 0, 4));
    ExpectVec(ray.end, MpVector3D(1, 2, 7));
    ExpectVec(ray.direction, MpVector3D(0, 0, 1));
    EXPECT_FLOAT_EQ(ray.length, 4.0f);

    ClRay fromDelta;
    // The delta is a 3-4-5 triangle: length 5, so the direction is (3/5, 0, 4/5) and the end is
    // start plus delta.
    const MpVector3D start(1, 1, 1), delta(3, 0, 4);
    ClRayInitDelta(&fromDelta, &start, &delta);
    ExpectVec(fromDelta.end, MpVector3D(4, 1, 5));
    ExpectVec(fromDelta.direction, MpVector3D(0.6f, 0, 0.8f));
    EXPECT_FLOAT_EQ(fromDelta.length, 5.0f);

    // The ray's own fields may be handed in as the points.
    ClRay moved = ray;
    // Start and end are swapped in place. Both points must be read before either is stored:
    // writing the start first would also change the point passed as the end and leave a ray of no
    // length.
    ClRayInit(&moved, &moved.end, &moved.start);
    ExpectVec(moved.start, MpVector3D(1, 2, 7));
    ExpectVec(moved.end, MpVector3D(1, 2, 3));
    ExpectVec(moved.direction, MpVector3D(0, 0, -1));
}

// A ray no longer than CL_EPSILON is not normalised, which avoids dividing by a length near zero.
// Its direction stays so small that the plane test treats it as parallel.
TEST(ClRayTest, ARayTooShortKeepsItsDeltaAsDirectionAndIsParallelToEveryPlane) {
    const ClRay none = Ray(MpVector3D(5, 5, 5), MpVector3D(5, 5, 5));
    EXPECT_EQ(none.length, 0.0f);
    ExpectVec(none.direction, MpVector3D(0, 0, 0), 0.0f);
    const ClPlane floor = Plane(MpVector3D(0, 1, 0), 0);
    // The marker shows that a parallel ray leaves t unwritten, so a caller may not read t after a
    // false answer here.
    float t = 123.0f;
    EXPECT_FALSE(ClRayPlane(&none, &floor, &t, false, false));
    EXPECT_EQ(t, 123.0f);

    // The length is 0.000004, not zero but within the epsilon, so the direction equals the raw
    // delta rather than (1, 0, 0).
    const ClRay tiny = Ray(MpVector3D(0, 0, 0), MpVector3D(0.000004f, 0, 0));
    EXPECT_LE(tiny.length, CL_EPSILON);
    ExpectVec(tiny.direction, MpVector3D(0.000004f, 0, 0), 0.0f);
}

TEST(ClRayTest, PointsProjectionBoundsAndClosestSegmentPoint) {
    const ClRay ray = Ray(MpVector3D(0, 0, 0), MpVector3D(4, 0, 0));
    MpVector3D out;
    ClRayPoint(&ray, 2.5f, &out);
    ExpectVec(out, MpVector3D(2.5f, 0, 0));
    // The point lies past the ray's end at x = 4, and its projection falls at x = 9 on the
    // infinite line.
    const MpVector3D beyond(9, 3, 0);
    ClRayProjectPoint(&ray, &beyond, &out);
    ExpectVec(out, MpVector3D(9, 0, 0)); // not clamped

    ClAxisBox bounds;
    // The ray runs down in x and up in y, so the bounds must sort each axis by itself. In z both
    // ends are 2, which gives a box of no thickness there.
    const ClRay slanted = Ray(MpVector3D(3, -1, 2), MpVector3D(-1, 4, 2));
    ClRayBounds(&slanted, &bounds);
    ExpectVec(bounds.min, MpVector3D(-1, -1, 2));
    ExpectVec(bounds.max, MpVector3D(3, 4, 2));

    struct Case {
        MpVector3D p;
        MpVector3D nearest;
        // This is 0 when the nearest point had to be clamped to an end of the segment, and 1 when
        // the projection falls between the ends.
        int32_t onSegment;
        float squared;
    };
    // Squared distances by hand: (-2, 1, 0) to the start is 4 + 1 = 5, (6, 0, 2) to the end is 4 +
    // 4 = 8, and (1, 3, 0) drops straight onto the segment for 9.
    const Case cases[] = {
        {MpVector3D(-2, 1, 0), MpVector3D(0, 0, 0), 0, 5.0f},
        {MpVector3D(6, 0, 2), MpVector3D(4, 0, 0), 0, 8.0f},
        {MpVector3D(1, 3, 0), MpVector3D(1, 0, 0), 1, 9.0f},
    };
    for (const Case& c : cases) {
        int32_t on = -1;
        float distance = -1, squared = -1;
        // With both outputs supplied, the first takes the true distance and the second its square.
        ClSegmentClosestPoint(&ray, &c.p, &out, &on, &distance, &squared);
        ExpectVec(out, c.nearest);
        EXPECT_EQ(on, c.onSegment);
        EXPECT_FLOAT_EQ(squared, c.squared);
        EXPECT_FLOAT_EQ(distance, std::sqrt(c.squared));
        // One distance output alone receives the squared distance.
        float only = -1;
        // Passing null for either output changes what the other receives, so a caller wanting the
        // true distance has to pass both.
        ClSegmentClosestPoint(&ray, &c.p, &out, &on, &only, nullptr);
        EXPECT_FLOAT_EQ(only, c.squared);
        only = -1;
        ClSegmentClosestPoint(&ray, &c.p, &out, &on, nullptr, &only);
        EXPECT_FLOAT_EQ(only, c.squared);
    }
}

TEST(ClRayTest, PlaneCrossingHonoursCullingAndTheSegment) {
    const ClPlane floor = Plane(MpVector3D(0, 1, 0), 0); // y = 0, front above
    const ClRay down = Ray(MpVector3D(0, 2, 0), MpVector3D(0, -2, 0));
    const ClRay shortDown = Ray(MpVector3D(0, 2, 0), MpVector3D(0, 1, 0));
    const ClRay upFromBelow = Ray(MpVector3D(0, -2, 0), MpVector3D(0, 2, 0));
    float t = 0;
    // The first flag limits the hit to the segment and the second rejects planes met from behind.
    // The result t is a distance, not a fraction: the ray is 4 long and crosses after 2.
    EXPECT_TRUE(ClRayPlane(&down, &floor, &t, true, true));
    EXPECT_FLOAT_EQ(t, 2.0f);
    // This ray stops at y = 1, one unit above the plane. Without the segment limit its line is
    // extended, and t = 2 then exceeds the ray's length of 1.
    EXPECT_FALSE(ClRayPlane(&shortDown, &floor, &t, true, false));
    EXPECT_TRUE(ClRayPlane(&shortDown, &floor, &t, false, false));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FALSE(ClRayPlane(&upFromBelow, &floor, &t, true, true));
    EXPECT_TRUE(ClRayPlane(&upFromBelow, &floor, &t, true, false));
    EXPECT_FLOAT_EQ(t, 2.0f);
    // This ray stays at y = 1, so its direction has no part along the normal and even the
    // unlimited form finds no crossing.
    const ClRay along = Ray(MpVector3D(0, 1, 0), MpVector3D(5, 1, 0));
    EXPECT_FALSE(ClRayPlane(&along, &floor, &t, false, false));
}

TEST(ClRayTest, SphereEntryAndContacts) {
    const R0Sphere sphere{MpVector3D(5, 0, 0), 1.0f};
    const ClRay through = Ray(MpVector3D(0, 0, 0), MpVector3D(10, 0, 0));
    float t = -1;
    EXPECT_TRUE(ClRaySphere(&through, &sphere, &t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    const ClRay beside = Ray(MpVector3D(0, 2, 0), MpVector3D(10, 2, 0));
    // Set to -1 first to show that a miss writes 0 into t, unlike the parallel case of the plane
    // test.
    t = -1;
    EXPECT_FALSE(ClRaySphere(&beside, &sphere, &t));
    EXPECT_EQ(t, 0.0f);

    Results both(CL_RESULT_NORMAL | CL_RESULT_DEPTH | CL_RESULT_POINT, 2);
    EXPECT_TRUE(ClRaySphereContacts(&through, &sphere, &both.results));
    ASSERT_EQ(both.results.count, 2);
    ExpectVec(both.contacts[0].point, MpVector3D(4, 0, 0));
    ExpectVec(both.contacts[0].normal, MpVector3D(-1, 0, 0));
    // For a sphere the depth is the length of ray left beyond the contact: 10 - 4 = 6 at the entry
    // and 10 - 6 = 4 at the exit.
    EXPECT_FLOAT_EQ(both.contacts[0].depth, 6.0f);
    ExpectVec(both.contacts[1].point, MpVector3D(6, 0, 0));
    ExpectVec(both.contacts[1].normal, MpVector3D(1, 0, 0));
    EXPECT_FLOAT_EQ(both.contacts[1].depth, 4.0f);

    // With room for one contact the entry wins, the count stops at 1 and the second element keeps
    // its marker.
    Results one(CL_RESULT_POINT, 1);
    EXPECT_TRUE(ClRaySphereContacts(&through, &sphere, &one.results));
    EXPECT_EQ(one.results.count, 1);
    ExpectVec(one.contacts[0].point, MpVector3D(4, 0, 0));
    EXPECT_EQ(one.contacts[1].depth, -777.0f);

    // Flags 0: only the answer and the count.
    Results bare(0, 2);
    EXPECT_TRUE(ClRaySphereContacts(&through, &sphere, &bare.results));
    EXPECT_EQ(bare.results.count, 2);
    EXPECT_EQ(bare.contacts[0].depth, -777.0f);

    Results missed(CL_RESULT_POINT, 2);
    EXPECT_FALSE(ClRaySphereContacts(&beside, &sphere, &missed.results));
    EXPECT_EQ(missed.results.count, 0);
    // The entry is at distance 4, so a ray of length 3.5 ends before the surface, although its
    // line would hit.
    const ClRay stopsShort = Ray(MpVector3D(0, 0, 0), MpVector3D(3.5f, 0, 0));
    EXPECT_FALSE(ClRaySphereContacts(&stopsShort, &sphere, &missed.results));
}

// The entry lies behind the start and is dropped. The exit at y = 2 leaves 5 - 2 = 3 of the ray as
// depth, and its normal still points outward, along the ray.
TEST(ClRayTest, ARayStartingInsideASphereReportsOnlyTheExit) {
    const R0Sphere sphere{MpVector3D(0, 0, 0), 2.0f};
    const ClRay out = Ray(MpVector3D(0, 0, 0), MpVector3D(0, 5, 0));
    Results exit(CL_RESULT_POINT | CL_RESULT_NORMAL | CL_RESULT_DEPTH, 2);
    EXPECT_TRUE(ClRaySphereContacts(&out, &sphere, &exit.results));
    ASSERT_EQ(exit.results.count, 1);
    ExpectVec(exit.contacts[0].point, MpVector3D(0, 2, 0));
    ExpectVec(exit.contacts[0].normal, MpVector3D(0, 1, 0));
    EXPECT_FLOAT_EQ(exit.contacts[0].depth, 3.0f);

    // Asking for the first surface refuses an exit as a substitute for the entry, so a start
    // inside the sphere counts as a miss with no contacts.
    Results first(CL_RESULT_POINT | CL_RESULT_FIRST_SURFACE, 2);
    EXPECT_FALSE(ClRaySphereContacts(&out, &sphere, &first.results));
    EXPECT_EQ(first.results.count, 0);
}

TEST(ClRayTest, AGrazingHitThroughAPointSphereFacesBackAlongTheRay) {
    // A sphere of no size on the ray: the contact is its centre, which has no
    // outward direction.
    const R0Sphere point{MpVector3D(2, 0, 0), 0.0f};
    const ClRay ray = Ray(MpVector3D(0, 0, 0), MpVector3D(4, 0, 0));
    Results hit(CL_RESULT_POINT | CL_RESULT_NORMAL | CL_RESULT_DEPTH, 2);
    EXPECT_TRUE(ClRaySphereContacts(&ray, &point, &hit.results));
    // Entry and exit fall on the same point, and only one contact is reported although there is
    // room for two.
    ASSERT_EQ(hit.results.count, 1);
    ExpectVec(hit.contacts[0].point, MpVector3D(2, 0, 0));
    // Centre minus contact is zero here and cannot be normalised, so the normal falls back to the
    // reversed ray direction. Depth is the remaining 4 - 2 = 2.
    ExpectVec(hit.contacts[0].normal, MpVector3D(-1, 0, 0));
    EXPECT_FLOAT_EQ(hit.contacts[0].depth, 2.0f);
}

TEST(ClRayTest, FaceAndTriangleHits) {
    const ClPlane floor = Plane(MpVector3D(0, 1, 0), 0);
    const ClRay down = Ray(MpVector3D(1, 3, 0), MpVector3D(1, -1, 0));
    // Only the point is requested, yet the checks below also expect a normal and a depth: a face
    // hit fills them whatever the flags say. Depth is what remains past the plane, 4 - 3 = 1.
    Results face(CL_RESULT_POINT, 1);
    EXPECT_TRUE(ClRayFace(&down, &floor, &face.results));
    EXPECT_EQ(face.results.count, 1);
    ExpectVec(face.contacts[0].point, MpVector3D(1, 0, 0));
    ExpectVec(face.contacts[0].normal, MpVector3D(0, 1, 0));
    EXPECT_FLOAT_EQ(face.contacts[0].depth, 1.0f);
    const ClRay up = Ray(MpVector3D(1, -1, 0), MpVector3D(1, 3, 0));
    // For a face, the first-surface flag acts as back-face culling: the upward ray meets the plane
    // from behind and is refused. Clearing the flag on the same results lets it through.
    Results culled(CL_RESULT_POINT | CL_RESULT_FIRST_SURFACE, 1);
    EXPECT_FALSE(ClRayFace(&up, &floor, &culled.results));
    culled.results.resultFlags = CL_RESULT_POINT;
    EXPECT_TRUE(ClRayFace(&up, &floor, &culled.results));

    // The triangle faces +y.
    ClTriangle triangle;
    // The order of the corners sets the facing: (b - a) x (c - a) = (0, 0, 4) x (4, 0, 0) = (0,
    // 16, 0), which is +y. Swapping b and c would turn the triangle over.
    const MpVector3D a(0, 0, 0), b(0, 0, 4), c(4, 0, 0);
    ClTriangleInit(&triangle, &a, &b, &c);
    ExpectVec(triangle.plane.normal, MpVector3D(0, 1, 0));
    float t = -1;
    // This ray lands at (1, 0, 0), exactly on the edge from a to c, so a hit on that border counts
    // as inside.
    EXPECT_TRUE(ClRayTriangle(&down, &triangle, &t));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_FALSE(ClRayTriangle(&up, &triangle, &t)); // from behind
    // The plane is met at x = 3, z = 3, but the slanted edge is x + z = 4, so the hit falls
    // outside.
    const ClRay outside = Ray(MpVector3D(3, 3, 3), MpVector3D(3, -1, 3));
    EXPECT_FALSE(ClRayTriangle(&outside, &triangle, &t));
    // Aimed at the interior but ending at y = 1, so this also checks that the triangle test keeps
    // to the segment.
    const ClRay tooShort = Ray(MpVector3D(1, 3, 1), MpVector3D(1, 1, 1));
    EXPECT_FALSE(ClRayTriangle(&tooShort, &triangle, &t));

    ClTriangle flat;
    // All three corners lie on the line x = z, so the cross product vanishes and there is no
    // usable plane. Both queries must refuse such a triangle, even for a point that is one of its
    // corners.
    const MpVector3D d(2, 0, 2), e(4, 0, 4);
    ClTriangleInit(&flat, &a, &d, &e);
    EXPECT_TRUE(ClTriangleIsDegenerate(&flat));
    const ClRay onto = Ray(MpVector3D(2, 3, 2), MpVector3D(2, -1, 2));
    EXPECT_FALSE(ClRayTriangle(&onto, &flat, &t));
    EXPECT_FALSE(ClPointInTriangle(&flat, &d));
}

TEST(ClRayTest, AxisBoxGivesTheEntryThenTheExitFace) {
    const ClAxisBox box{MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1)};
    const ClRay ray = Ray(MpVector3D(-5, 0.5f, 0), MpVector3D(5, 0.5f, 0));
    // Depth is not requested, yet the distances are checked below. They also mean something
    // different from the sphere's depth: here 4 and 6 run from the ray's start to the contact.
    Results two(CL_RESULT_POINT | CL_RESULT_NORMAL, 2);
    EXPECT_TRUE(ClRayAxisBox(&ray, &box, &two.results));
    ASSERT_EQ(two.results.count, 2);
    ExpectVec(two.contacts[0].point, MpVector3D(-1, 0.5f, 0));
    ExpectVec(two.contacts[0].normal, MpVector3D(-1, 0, 0));
    EXPECT_FLOAT_EQ(two.contacts[0].depth, 4.0f); // the distance from the start
    ExpectVec(two.contacts[1].point, MpVector3D(1, 0.5f, 0));
    ExpectVec(two.contacts[1].normal, MpVector3D(1, 0, 0));
    EXPECT_FLOAT_EQ(two.contacts[1].depth, 6.0f);

    // Coming the other way the +x face is the entry.
    const ClRay back = Ray(MpVector3D(5, 0.5f, 0), MpVector3D(-5, 0.5f, 0));
    EXPECT_TRUE(ClRayAxisBox(&back, &box, &two.results));
    ExpectVec(two.contacts[0].normal, MpVector3D(1, 0, 0));
    ExpectVec(two.contacts[1].normal, MpVector3D(-1, 0, 0));

    Results one(CL_RESULT_POINT, 0); // capacity 0 counts as 1
    EXPECT_TRUE(ClRayAxisBox(&ray, &box, &one.results));
    EXPECT_EQ(one.results.count, 1);
    ExpectVec(one.contacts[0].point, MpVector3D(-1, 0.5f, 0));
    EXPECT_EQ(one.contacts[1].depth, -777.0f);
    // Null results are accepted when only the yes or no answer is wanted.
    EXPECT_TRUE(ClRayAxisBox(&ray, &box, nullptr));

    const ClRay fromInside = Ray(MpVector3D(0, 0.5f, 0), MpVector3D(5, 0.5f, 0));
    // The same results are used again without a reset, so the query itself has to bring the count
    // down from 2 to 1.
    EXPECT_TRUE(ClRayAxisBox(&fromInside, &box, &two.results));
    EXPECT_EQ(two.results.count, 1);
    ExpectVec(two.contacts[0].point, MpVector3D(1, 0.5f, 0));
    Results first(CL_RESULT_POINT | CL_RESULT_FIRST_SURFACE, 2);
    EXPECT_FALSE(ClRayAxisBox(&fromInside, &box, &first.results));

    // The three ways to miss: pointing away, passing above the top face at y = 1, and stopping at
    // x = -2 before the entry at x = -1.
    const ClRay away = Ray(MpVector3D(-5, 0, 0), MpVector3D(-9, 0, 0));
    const ClRay passing = Ray(MpVector3D(-5, 2, 0), MpVector3D(5, 2, 0));
    const ClRay shortOf = Ray(MpVector3D(-5, 0, 0), MpVector3D(-2, 0, 0));
    EXPECT_FALSE(ClRayAxisBox(&away, &box, &two.results));
    EXPECT_FALSE(ClRayAxisBox(&passing, &box, &two.results));
    EXPECT_FALSE(ClRayAxisBox(&shortOf, &box, &two.results));
}

TEST(ClRayTest, OrientedBoxCarriesTheContactsBackIntoTheWorld) {
    // A box turned a quarter about y and moved to (10, 0, 0): its local z
    // runs along world -x, so it spans x from 8 to 12.
    R0Matrix m;
    R0MatrixRotateY(&m, 1.5707964f);
    // Row 3 of the matrix holds the translation, so this moves the box along x.
    m.m[3][0] = 10;
    // The box keeps the address of the matrix, not its own copy, so the matrix has to outlive it.
    const ClOrientedBox box{MpVector3D(-1, -1, -2), MpVector3D(1, 1, 2), &m};
    const ClRay ray = Ray(MpVector3D(0, 0, 0), MpVector3D(20, 0, 0));
    Results two(CL_RESULT_POINT | CL_RESULT_NORMAL, 2);
    EXPECT_TRUE(ClRayBox(&ray, &box, &two.results));
    ASSERT_EQ(two.results.count, 2);
    // The points and normals pass through the rotation on their way back, so these checks allow
    // more rounding error.
    ExpectVec(two.contacts[0].point, MpVector3D(8, 0, 0), 1e-4f);
    ExpectVec(two.contacts[0].normal, MpVector3D(-1, 0, 0), 1e-4f);
    ExpectVec(two.contacts[1].point, MpVector3D(12, 0, 0), 1e-4f);
    ExpectVec(two.contacts[1].normal, MpVector3D(1, 0, 0), 1e-4f);
    const ClRay above = Ray(MpVector3D(0, 3, 0), MpVector3D(20, 3, 0));
    EXPECT_FALSE(ClRayBox(&above, &box, &two.results));
}

TEST(ClPlaneTest, ClassificationsOfPointsSpheresAndBoxes) {
    const ClPlane floor = Plane(MpVector3D(0, 1, 0), 0);
    struct PointCase {
        float y;
        int32_t expected;
    };
    // The last two heights lie within the tolerance on either side of the plane and count as on
    // it.
    for (const PointCase& c :
         {PointCase{1, 1}, PointCase{-1, -1}, PointCase{0.000005f, 0}, PointCase{-0.000005f, 0}}) {
        const MpVector3D p(3, c.y, 4);
        EXPECT_EQ(ClPlaneClassifyPoint(&floor, &p), c.expected) << c.y;
    }
    struct SphereCase {
        float y, radius;
        // The sign tells the side of the centre, and 2 in place of 1 says that the sphere also
        // reaches the plane. A centre on the plane gives 0. The last case only touches, with
        // height equal to radius, and counts as reaching.
        int32_t expected;
    };
    for (const SphereCase& c :
         {SphereCase{3, 1, 1}, SphereCase{0.5f, 1, 2}, SphereCase{-3, 1, -1},
          SphereCase{-0.5f, 1, -2}, SphereCase{0.000005f, 1, 0}, SphereCase{1, 1, 2}}) {
        const R0Sphere sphere{MpVector3D(0, c.y, 0), c.radius};
        EXPECT_EQ(ClPlaneClassifySphere(&floor, &sphere), c.expected) << c.y;
    }
    struct BoxCase {
        float lowY, highY;
        // With corners on both sides, the side holding more of them gives 2 or -2, and an even
        // split gives 3. Without such a split it is 1 or -1.
        int32_t expected;
    };
    // The plane y = 0.5 cuts the boxes below; corners count only off the plane.
    const ClPlane cut = Plane(MpVector3D(0, 1, 0), -0.5f);
    // The box from 0 to 1 has four corners on each side of 0.5, hence 3. The box from -1 to 0.5
    // has its top corners on the plane; they are left out, so the four below decide and it is
    // wholly behind.
    for (const BoxCase& c : {BoxCase{1, 2, 1}, BoxCase{-2, -1, -1}, BoxCase{0, 1, 3},
                             BoxCase{-1, 0.5f, -1}, BoxCase{0.5f, 1, 1}}) {
        const ClAxisBox box{MpVector3D(0, c.lowY, 0), MpVector3D(1, c.highY, 1)};
        EXPECT_EQ(ClPlaneClassifyAxisBox(&cut, &box), c.expected) << c.lowY << ".." << c.highY;
    }
    // A slanted plane puts more corners of the unit box on one side.
    const ClPlane slant = Plane(MpVector3D(0.70710677f, 0.70710677f, 0), -0.4f);
    // The distance of a corner is 0.707(x + y) - 0.4. It is negative only for the two corners with
    // x + y = 0 and positive for the other six, hence 2. Reversing the plane gives -2.
    const ClAxisBox unit{MpVector3D(0, 0, 0), MpVector3D(1, 1, 1)};
    EXPECT_EQ(ClPlaneClassifyAxisBox(&slant, &unit), 2);
    const ClPlane slantBack = Plane(MpVector3D(-0.70710677f, -0.70710677f, 0), 0.4f);
    EXPECT_EQ(ClPlaneClassifyAxisBox(&slantBack, &unit), -2);
    // The oriented form uses the corners carried by its matrix.
    R0Matrix lift;
    const MpVector3D up(0, 5, 0);
    R0MatrixTranslation(&lift, &up);
    // The matrix lifts the box to y from 5 to 6. Classified without it, the box would straddle the
    // plane and give 3.
    const ClOrientedBox raised{MpVector3D(0, 0, 0), MpVector3D(1, 1, 1), &lift};
    EXPECT_EQ(ClPlaneClassifyBox(&cut, &raised), 1);

    MpVector3D onPlane;
    const MpVector3D p(2, 7, -1);
    // The point is 7 - 0.5 = 6.5 above the plane and moves back by that much along the normal
    // only.
    ClPlaneClosestPoint(&cut, &p, &onPlane);
    ExpectVec(onPlane, MpVector3D(2, 0.5f, -1));
}

class ClFrustumTest : public ::testing::Test {
  protected:
    // The angles are full openings, so the planes lean out by half of them, 45 degrees sideways
    // and 30 degrees up and down. Near and far lie at 1 and 100 along +z.
    void SetUp() override {
        const MpVector3D eye(0, 0, 0), forward(0, 0, 1), up(0, 1, 0);
        // A quarter turn wide, a sixth of a turn high.
        ClFrustumSetup(&frustum, &eye, &forward, &up, 1.5707964f, 1.0471976f, 1.0f, 100.0f);
    }
    ClFrustum frustum;
};

TEST_F(ClFrustumTest, SetupBuildsInwardPlanesInOrder) {
    ExpectVec(frustum.right, MpVector3D(1, 0, 0));
    ExpectVec(frustum.up, MpVector3D(0, 1, 0));
    EXPECT_NEAR(frustum.tanHalfHorizontal, 1.0f, 1e-6f);
    EXPECT_NEAR(frustum.tanHalfVertical, 0.57735026f, 1e-6f);
    EXPECT_NEAR(frustum.cosHalfHorizontal, 0.70710677f, 1e-6f);
    EXPECT_NEAR(frustum.sinHalfVertical, 0.5f, 1e-6f);
    // Each plane's own inside: a point just inside its bound is in front.
    const MpVector3D insideOf[CL_FRUSTUM_PLANES] = {
        MpVector3D(0, 0, 1.1f),  MpVector3D(0, 0, 99),   MpVector3D(0, 0.5f, 1),
        MpVector3D(0, -0.5f, 1), MpVector3D(0.9f, 0, 1), MpVector3D(-0.9f, 0, 1)};
    // The pairs fix the plane order that callers index by: near, far, top, bottom, right, left. At
    // z = 1 the half height is 0.577, between 0.5 and 0.7, and the half width is 1, between 0.9
    // and 1.1.
    const MpVector3D outsideOf[CL_FRUSTUM_PLANES] = {
        MpVector3D(0, 0, 0.9f),  MpVector3D(0, 0, 101),  MpVector3D(0, 0.7f, 1),
        MpVector3D(0, -0.7f, 1), MpVector3D(1.1f, 0, 1), MpVector3D(-1.1f, 0, 1)};
    // Each point is tested against its own plane only. Several of them sit on the near plane, so a
    // whole-frustum test would not give the same answers.
    for (int i = 0; i < CL_FRUSTUM_PLANES; ++i) {
        EXPECT_EQ(ClPlaneClassifyPoint(&frustum.planes[i], &insideOf[i]), 1) << "plane " << i;
        EXPECT_EQ(ClPlaneClassifyPoint(&frustum.planes[i], &outsideOf[i]), -1) << "plane " << i;
        EXPECT_NEAR(std::sqrt(frustum.planes[i].normal.x * frustum.planes[i].normal.x +
                              frustum.planes[i].normal.y * frustum.planes[i].normal.y +
                              frustum.planes[i].normal.z * frustum.planes[i].normal.z),
                    1.0f, 1e-6f);
    }
}

TEST_F(ClFrustumTest, ClassifiesPointsSpheresAndBoxes) {
    struct Case {
        MpVector3D p;
        int32_t expected;
    };
    // At z = 10 the view reaches 10 to each side and about 5.77 up and down. So (3, 2, 10) is
    // inside while (0, 8, 10) is outside. Code -3 means on a boundary or partly inside.
    const Case points[] = {
        {MpVector3D(0, 0, 10), 1},
        {MpVector3D(3, 2, 10), 1},
        {MpVector3D(0, 0, -5), -1},
        {MpVector3D(0, 0, 150), -1},
        {MpVector3D(20, 0, 10), -1},
        {MpVector3D(0, 8, 10), -1},
        {MpVector3D(10, 0, 10), -3}, // on the right plane
        // Just outside the right plane, within the tolerance: still partly.
        {MpVector3D(10.000007f, 0, 10), -3},
        {MpVector3D(10.001f, 0, 10), -1},
        {MpVector3D(0, 0, 100), -3}, // on the far plane
    };
    for (const Case& c : points)
        EXPECT_EQ(ClFrustumClassifyPoint(&frustum, &c.p), c.expected)
            << c.p.x << " " << c.p.y << " " << c.p.z;

    const R0Sphere inside{MpVector3D(0, 0, 50), 2};
    // At z = 50 the right plane is at x = 50, so the centre lies on it and the sphere is half in
    // and half out.
    const R0Sphere straddling{MpVector3D(50, 0, 50), 2};
    const R0Sphere behind{MpVector3D(0, 0, -10), 2};
    EXPECT_EQ(ClFrustumClassifySphere(&frustum, &inside), 1);
    EXPECT_EQ(ClFrustumClassifySphere(&frustum, &straddling), -3);
    EXPECT_EQ(ClFrustumClassifySphere(&frustum, &behind), -1);

    const ClAxisBox near{MpVector3D(-1, -1, 10), MpVector3D(1, 1, 12)};
    const ClAxisBox crossingFar{MpVector3D(-1, -1, 99), MpVector3D(1, 1, 102)};
    // The box starts at x = 30, while even at its far side, z = 12, the view is only 12 wide to
    // the right.
    const ClAxisBox aside{MpVector3D(30, -1, 10), MpVector3D(32, 1, 12)};
    EXPECT_EQ(ClFrustumClassifyAxisBox(&frustum, &near), 1);
    EXPECT_EQ(ClFrustumClassifyAxisBox(&frustum, &crossingFar), -3);
    EXPECT_EQ(ClFrustumClassifyAxisBox(&frustum, &aside), -1);
    R0Matrix there;
    const MpVector3D at(0, 0, 20);
    R0MatrixTranslation(&there, &at);
    const ClOrientedBox moved{MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1), &there};
    EXPECT_EQ(ClFrustumClassifyBox(&frustum, &moved), 1);
}

TEST_F(ClFrustumTest, FromMatrixFollowsTheMatrixAndKeepsTheAngles) {
    // Turned a quarter about y, at (0, 0, 5): it now looks along -x.
    R0Matrix m;
    R0MatrixRotateY(&m, 1.5707964f);
    m.m[3][2] = 5;
    // The angles come from the earlier setup, so a frustum must have been set up before it can
    // follow a matrix.
    ClFrustumFromMatrix(&frustum, &m);
    ExpectVec(frustum.eye, MpVector3D(0, 0, 5));
    EXPECT_NEAR(frustum.tanHalfHorizontal, 1.0f, 1e-6f);
    // Row 2 of the matrix is the viewing direction, so this is ten units ahead of the new eye.
    // Taking it from the matrix keeps the check independent of the sign of the rotation.
    const MpVector3D ahead(10.0f * m.m[2][0], 0, 5 + 10.0f * m.m[2][2]);
    const MpVector3D behind(-10.0f * m.m[2][0], 0, 5 - 10.0f * m.m[2][2]);
    EXPECT_EQ(ClFrustumClassifyPoint(&frustum, &ahead), 1);
    EXPECT_EQ(ClFrustumClassifyPoint(&frustum, &behind), -1);
    // Ten units ahead of the eye along the old direction, this point would be in view had the
    // planes not been rebuilt.
    const MpVector3D oldAhead(0, 0, 15);
    EXPECT_EQ(ClFrustumClassifyPoint(&frustum, &oldAhead), -1);
}

TEST(ClBoxTest, EmptyBoxesGrowByPointsAndBoxes) {
    ClAxisBox box;
    ClBoxSetEmpty(&box);
    EXPECT_TRUE(ClBoxIsEmpty(&box));
    const MpVector3D p(1, 2, 3);
    EXPECT_TRUE(ClBoxAddPoint(&box, &p));
    EXPECT_FALSE(ClBoxIsEmpty(&box));
    ExpectVec(box.min, p, 0.0f);
    ExpectVec(box.max, p, 0.0f);
    // The return value tells whether the box grew, so adding a point it already holds gives false.
    EXPECT_FALSE(ClBoxAddPoint(&box, &p));
    const MpVector3D q(-1, 5, 3);
    EXPECT_TRUE(ClBoxAddPoint(&box, &q));
    ExpectVec(box.min, MpVector3D(-1, 2, 3), 0.0f);
    ExpectVec(box.max, MpVector3D(1, 5, 3), 0.0f);

    ClAxisBox other{MpVector3D(0, 0, 0), MpVector3D(2, 2, 10)};
    ClAxisBox none;
    ClBoxSetEmpty(&none);
    // Adding to an empty box must take over the other box exactly, with none of the empty markers
    // left in the result.
    ClBoxAddBox(&none, &other);
    ExpectVec(none.min, other.min, 0.0f);
    ExpectVec(none.max, other.max, 0.0f);
    ClBoxAddBox(&box, &other);
    ExpectVec(box.min, MpVector3D(-1, 0, 0), 0.0f);
    ExpectVec(box.max, MpVector3D(2, 5, 10), 0.0f);
    // An empty box whose other components were never set adds nothing.
    ClAxisBox stale{MpVector3D(CL_BOX_EMPTY_MIN, -500, -500),
                    MpVector3D(CL_BOX_EMPTY_MAX, 500, 500)};
    // Only x carries the empty markers, so emptiness has to be recognised from x before merging.
    // Otherwise y and z would stretch to -500 and 500.
    ClBoxAddBox(&box, &stale);
    ExpectVec(box.min, MpVector3D(-1, 0, 0), 0.0f);
    ExpectVec(box.max, MpVector3D(2, 5, 10), 0.0f);
}

TEST(ClBoxTest, MoveScaleCentreAndCorners) {
    ClAxisBox box{MpVector3D(0, 0, 0), MpVector3D(2, 4, 6)};
    // Scaling by a negative factor turns the ends round: x from 0 to 2 becomes 0 to -2, and min
    // and max must be swapped to stay in order.
    const MpVector3D flip(-1, 1, 1);
    ClBoxScale(&box, &flip);
    ExpectVec(box.min, MpVector3D(-2, 0, 0), 0.0f);
    ExpectVec(box.max, MpVector3D(0, 4, 6), 0.0f);
    // Each axis is handled by itself: x is doubled to -4..0 without a swap, while y from 0 to 4
    // becomes 0 to -2 and is swapped.
    const MpVector3D twice(2, -0.5f, 1);
    ClBoxScale(&box, &twice);
    ExpectVec(box.min, MpVector3D(-4, -2, 0), 0.0f);
    ExpectVec(box.max, MpVector3D(0, 0, 6), 0.0f);
    // A null scale leaves the box as it was.
    ClBoxScale(&box, nullptr);
    ExpectVec(box.min, MpVector3D(-4, -2, 0), 0.0f);
    const MpVector3D by(1, 1, 1);
    ClBoxMove(&box, &by);
    ExpectVec(box.min, MpVector3D(-3, -1, 1), 0.0f);
    ExpectVec(box.max, MpVector3D(1, 1, 7), 0.0f);
    MpVector3D centre;
    ClAxisBoxCentre(&box, &centre);
    ExpectVec(centre, MpVector3D(-1, 0, 4));

    const ClAxisBox unit{MpVector3D(0, 0, 0), MpVector3D(1, 1, 1)};
    MpVector3D corners[8];
    ClAxisBoxCorners(&unit, corners);
    // The order is fixed: four corners at the low x, going round in y and z, then the same round
    // at the high x. Code that joins corners by index depends on it.
    const MpVector3D order[8] = {MpVector3D(0, 0, 0), MpVector3D(0, 0, 1), MpVector3D(0, 1, 1),
                                 MpVector3D(0, 1, 0), MpVector3D(1, 0, 0), MpVector3D(1, 0, 1),
                                 MpVector3D(1, 1, 1), MpVector3D(1, 1, 0)};
    for (int i = 0; i < 8; ++i)
        ExpectVec(corners[i], order[i], 0.0f);
}

TEST(ClBoxTest, ClassifyAndSpheres) {
    // Code 1 needs the second box strictly within the first. Any shared face already gives -3,
    // from inside or outside, and -1 needs a gap on at least one axis.
    const ClAxisBox a{MpVector3D(0, 0, 0), MpVector3D(10, 10, 10)};
    struct Case {
        ClAxisBox b;
        int32_t expected;
    };
    const Case cases[] = {
        {{MpVector3D(1, 1, 1), MpVector3D(9, 9, 9)}, 1},
        {{MpVector3D(0, 1, 1), MpVector3D(9, 9, 9)}, -3}, // touching a face from inside
        {{MpVector3D(5, 5, 5), MpVector3D(15, 9, 9)}, -3},
        {{MpVector3D(10, 0, 0), MpVector3D(12, 2, 2)}, -3}, // touching from outside
        {{MpVector3D(11, 0, 0), MpVector3D(12, 2, 2)}, -1},
        {{MpVector3D(1, 1, -5), MpVector3D(2, 2, -1)}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClBoxClassify(&a, &c.b), c.expected) << c.b.min.x << " " << c.b.min.z;

    const ClAxisBox box{MpVector3D(0, 0, 0), MpVector3D(2, 4, 4)};
    R0Sphere sphere;
    // The enclosing sphere has half the diagonal as its radius: sqrt(4 + 16 + 16) / 2 = 3.
    ClBoxToSphere(&box, &sphere);
    ExpectVec(sphere.centre, MpVector3D(1, 2, 2));
    EXPECT_FLOAT_EQ(sphere.radius, 3.0f);
    ClBoxToInnerSphere(&box, &sphere);
    EXPECT_FLOAT_EQ(sphere.radius, 2.0f);
    ClAxisBox around;
    // The sphere now has radius 2 about (1, 2, 2), so x runs from 1 - 2 = -1 to 1 + 2 = 3.
    ClSphereToBox(&sphere, &around);
    ExpectVec(around.min, MpVector3D(-1, 0, 0));
    ExpectVec(around.max, MpVector3D(3, 4, 4));
    const MpVector3D centre(1, 2, 3);
    R0SphereInit(&sphere, &centre, 0.5f);
    ExpectVec(sphere.centre, centre, 0.0f);
    EXPECT_EQ(sphere.radius, 0.5f);
}

TEST(ClNumbersTest, RoundProductAndRotation) {
    struct Case {
        float a, b;
        int32_t expected;
    };
    // The tie 2.5 gives 2, not 3, while 2.6 rounds up to 3 and 0.4 down to 0. Products beyond the
    // int32 range are held at its limits, since converting them directly would be undefined.
    for (const Case& c : {Case{1.25f, 2, 2}, Case{1.3f, 2, 3}, Case{0.2f, 2, 0}, Case{3, 4, 12},
                          Case{1e30f, 1e10f, INT32_MAX}, Case{-1e30f, 1e10f, INT32_MIN}})
        EXPECT_EQ(ClRoundProduct(c.a, c.b), c.expected) << c.a << " x " << c.b;

    float x = 2, y = 1;
    // Relative to the pivot the point is (1, 0), which turns to (0, 1) and so ends at (1, 2). Both
    // coordinates are updated in place, so the new y must be worked out from the old x.
    ClRotatePoint2D(&x, &y, 1.5707964f, 1, 1); // a quarter turn about (1, 1)
    EXPECT_NEAR(x, 1.0f, 1e-6f);
    EXPECT_NEAR(y, 2.0f, 1e-6f);
}

} // namespace
