// Collision shapes: containment with its tolerances, the classification of
// one shape against another through the type dispatch, transforms from the
// local points, and the holder's ownership.
#include "engine/platform/r0_memory.h"
#include "engine/scene/mp_shape.h"
#include "tests/support/heap_exhaustion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

MpSphere Sphere(float x, float y, float z, float radius) {
    MpSphere s;
    s.Set(MpVector3D(x, y, z), radius);
    return s;
}

MpBox Box(MpVector3D min, MpVector3D max) {
    MpBox b;
    b.Set(min, max);
    return b;
}

MpBox UnitBox() {
    return Box(MpVector3D(0, 0, 0), MpVector3D(1, 1, 1));
}

// The plane dot(normal, p) + offset = 0 with its local copy.
MpPlane Plane(MpVector3D normal, float offset) {
    MpPlane p;
    p.normal = p.localNormal = normal;
    p.offset = offset;
    p.localPoint = normal * -offset;
    return p;
}

// A geometry of the point types that have no class of their own.
class Points : public MpGeometry {
  public:
    Points(int32_t type, std::vector<MpVector3D> points) : type_(type), points_(points) {}
    int32_t GetGeometryType() const override { return type_; }
    const MpVector3D* GetPoints(uint32_t* count) const override {
        *count = uint32_t(points_.size());
        return points_.data();
    }

  private:
    int32_t type_;
    std::vector<MpVector3D> points_;
};

Points Triangle(MpVector3D a, MpVector3D b, MpVector3D c) {
    return Points(MP_GEOMETRY_TRIANGLE, {a, b, c});
}

// A sphere that counts its destructions.
int g_destroyed = 0;
class CountedSphere : public MpSphere {
  public:
    ~CountedSphere() override { ++g_destroyed; }
};

void ExpectVec(const MpVector3D& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(MpShapeTest, PointsAreClassifiedWithTheTolerances) {
    const MpSphere unit = Sphere(0, 0, 0, 1);
    struct {
        float distance;
        int32_t expected;
    } sphereCases[] = {{0.5f, 1}, {0.99999f, 1},  {0.999999f, 0},
                       {1.0f, 0}, {1.000001f, 0}, {1.001f, -1}};
    for (const auto& c : sphereCases) {
        EXPECT_EQ(unit.ContainsPoint(MpVector3D(0, c.distance, 0)), c.expected) << c.distance;
        EXPECT_EQ(unit.ContainsPoint(MpVector3D(-c.distance, 0, 0)), c.expected) << c.distance;
    }

    const MpBox box = UnitBox();
    EXPECT_EQ(box.ContainsPoint(MpVector3D(0.5f, 0.5f, 0.5f)), 1);
    EXPECT_EQ(box.ContainsPoint(MpVector3D(1, 0.5f, 0.5f)), 1); // on a face: inside
    EXPECT_EQ(box.ContainsPoint(MpVector3D(0, 0, 0)), 1);       // a corner
    EXPECT_EQ(box.ContainsPoint(MpVector3D(1.0001f, 0.5f, 0.5f)), -1);
    EXPECT_EQ(box.ContainsPoint(MpVector3D(0.5f, -0.0001f, 0.5f)), -1);

    const MpPlane floor = Plane(MpVector3D(0, 1, 0), -2); // y = 2
    EXPECT_EQ(floor.ContainsPoint(MpVector3D(5, 2, 5)), 0);
    EXPECT_EQ(floor.ContainsPoint(MpVector3D(5, 2.000005f, 5)), 0);
    EXPECT_EQ(floor.ContainsPoint(MpVector3D(5, 2.001f, 5)), 1);
    EXPECT_EQ(floor.ContainsPoint(MpVector3D(5, 1.999f, 5)), -1);

    EXPECT_EQ(MpGeometry().ContainsPoint(MpVector3D()), -1);
}

TEST(MpShapeTest, CornersAndFacePlanesFollowTheirOrder) {
    const MpBox box = Box(MpVector3D(1, 2, 3), MpVector3D(4, 5, 6));
    MpVector3D c[8];
    box.GetCorners(c);
    const float expected[8][3] = {{1, 2, 3}, {1, 2, 6}, {1, 5, 6}, {1, 5, 3},
                                  {4, 2, 3}, {4, 2, 6}, {4, 5, 6}, {4, 5, 3}};
    for (int i = 0; i < 8; ++i)
        ExpectVec(c[i], expected[i][0], expected[i][1], expected[i][2]);

    MpPlane planes[6];
    box.GetFacePlanes(planes);
    const float normals[6][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                 {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
    const float offsets[6] = {4, -1, 5, -2, 6, -3};
    for (int i = 0; i < 6; ++i) {
        ExpectVec(planes[i].normal, normals[i][0], normals[i][1], normals[i][2]);
        EXPECT_FLOAT_EQ(planes[i].offset, offsets[i]);
        EXPECT_EQ(planes[i].ContainsPoint(MpVector3D(2.5f, 3.5f, 4.5f)), 1) << i;
        EXPECT_EQ(planes[i].ContainsPoint(c[i % 2 == 0 ? 6 : 0]), 0) << i; // its own face
    }
    // The face planes keep their local copy: a translation moves them along.
    R0Matrix shift;
    const MpVector3D by(10, 0, 0);
    R0MatrixTranslation(&shift, &by);
    planes[1].Transform(shift);
    EXPECT_EQ(planes[1].ContainsPoint(MpVector3D(11, 0, 0)), 0);
}

TEST(MpShapeTest, BoxesClassifyOtherBoxesByTheirCorners) {
    const MpBox a = UnitBox();
    struct {
        MpVector3D min, max;
        int32_t expected;
    } cases[] = {
        {MpVector3D(0.2f, 0.2f, 0.2f), MpVector3D(0.8f, 0.8f, 0.8f), 1}, // inside
        {MpVector3D(0, 0, 0), MpVector3D(1, 1, 1), 1},                   // the same box
        {MpVector3D(1, 0, 0), MpVector3D(2, 1, 1), -3}, // touching at a face: 4 corners on it
        {MpVector3D(1, 0.2f, 0.2f), MpVector3D(2, 0.8f, 0.8f), -3},
        {MpVector3D(0.5f, 0.5f, 0.5f), MpVector3D(2, 2, 2), -3}, // one corner inside
        {MpVector3D(-1, -1, -1), MpVector3D(2, 2, 2), -4},       // around it
        {MpVector3D(0.2f, -1, -1), MpVector3D(0.8f, 2, 2), -4},  // a slab through it
        {MpVector3D(1.001f, 0, 0), MpVector3D(2, 1, 1), -1},     // apart on x
        {MpVector3D(0, 0, -2), MpVector3D(1, 1, -0.001f), -1},   // apart on z
    };
    for (const auto& c : cases) {
        const MpBox b = Box(c.min, c.max);
        EXPECT_EQ(a.IntersectBox(b), c.expected) << c.min.x << " " << c.max.x;
    }
    EXPECT_EQ(a.IntersectBox(Sphere(0, 0, 0, 1)), -1); // not a box
}

TEST(MpShapeTest, ABoxIntersectsThroughItsSixFacePlanes) {
    const MpBox box = Box(MpVector3D(0, 0, 0), MpVector3D(10, 10, 10));
    EXPECT_EQ(box.Intersect(Sphere(5, 5, 5, 1)), 1);     // in front of all six
    EXPECT_EQ(box.Intersect(Sphere(-3, 5, 5, 1)), -1);   // wholly outside one face
    EXPECT_EQ(box.Intersect(Sphere(0.5f, 5, 5, 1)), -3); // across a face
    EXPECT_EQ(box.Intersect(Sphere(5, 5, 10, 1)), -3);   // centred on a face
    EXPECT_EQ(box.Intersect(Box(MpVector3D(1, 1, 1), MpVector3D(9, 9, 9))), 1);
    EXPECT_EQ(box.Intersect(Box(MpVector3D(11, 1, 1), MpVector3D(12, 9, 9))), -1);
    EXPECT_EQ(box.Intersect(Box(MpVector3D(5, 1, 1), MpVector3D(12, 9, 9))), -3);
    // A plane through the box crosses four of the face planes.
    EXPECT_EQ(box.Intersect(Plane(MpVector3D(1, 0, 0), -5)), -3);
    EXPECT_EQ(
        box.Intersect(Triangle(MpVector3D(1, 1, 1), MpVector3D(2, 1, 1), MpVector3D(1, 2, 1))), 1);
}

TEST(MpShapeTest, AGenericGeometryIntersectsNothing) {
    const MpGeometry generic;
    const MpSphere sphere = Sphere(0, 0, 0, 1);
    const MpBox box = UnitBox();
    const MpPlane plane = Plane(MpVector3D(0, 1, 0), 0);
    for (const MpGeometry* g : std::vector<const MpGeometry*>{&generic, &sphere, &box, &plane})
        EXPECT_EQ(g->Intersect(generic), -1) << g->GetGeometryType();
    // The generic geometry offers no test of its own.
    for (const MpGeometry* other : std::vector<const MpGeometry*>{&sphere, &box, &plane})
        EXPECT_EQ(generic.Intersect(*other), -1);
    EXPECT_EQ(generic.GetGeometryType(), 99);
    EXPECT_EQ(sphere.GetGeometryType(), 5);
    EXPECT_EQ(box.GetGeometryType(), 4);
    EXPECT_EQ(plane.GetGeometryType(), 0);
}

TEST(MpShapeTest, SpheresClassifySpheresBoxesAndTriangles) {
    const MpSphere unit = Sphere(0, 0, 0, 1);
    EXPECT_EQ(unit.Intersect(Sphere(1.5f, 0, 0, 1)), -3);
    EXPECT_EQ(unit.Intersect(Sphere(2, 0, 0, 1)), -1); // touching is apart
    EXPECT_EQ(unit.Intersect(Sphere(0, 0, 0, 0.1f)), -3);
    EXPECT_EQ(unit.IntersectPlane(Plane(MpVector3D(0, 1, 0), 0)), -1); // not offered

    // Corners inside or on the surface count.
    const MpSphere big = Sphere(0, 0, 0, std::sqrt(3.0f));
    EXPECT_EQ(big.Intersect(Box(MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1))), 1); // all on it
    EXPECT_EQ(big.Intersect(Box(MpVector3D(0, 0, 0), MpVector3D(2, 2, 2))), 2);
    EXPECT_EQ(unit.Intersect(Box(MpVector3D(2, 2, 2), MpVector3D(3, 3, 3))), 3); // none

    const MpVector3D in(0, 0.5f, 0), on(1, 0, 0), out(0, 0, 3);
    struct {
        MpVector3D a, b, c;
        int32_t expected;
    } triangles[] = {
        {out, out, out, -1}, {in, in, in, 1},   {on, on, on, 0}, {in, in, out, 2},
        {in, out, out, -2},  {in, on, out, -2}, {in, on, on, 2}, {on, on, out, -2},
    };
    for (const auto& t : triangles)
        EXPECT_EQ(unit.Intersect(Triangle(t.a, t.b, t.c)), t.expected) << t.a.y << t.b.y << t.c.y;
    EXPECT_EQ(unit.Intersect(Points(MP_GEOMETRY_TRIANGLE, {in, in})), -1); // too few points
}

TEST(MpShapeTest, PlanesCountPointsInFrontAndBehind) {
    const MpPlane floor = Plane(MpVector3D(0, 1, 0), 0);
    const MpVector3D up(0, 1, 0), down(0, -1, 0), flat(3, 0, 0);
    struct {
        std::vector<MpVector3D> points;
        int32_t expected;
    } polygons[] = {
        {{flat, flat, flat}, 0},   {{down, down, flat}, -1},      {{up, up, flat}, 1},
        {{up, up, down}, 2},       {{up, down, down}, -2},        {{up, down, flat}, 3},
        {{up, down, up, down}, 3}, {{up, up, up, down, flat}, 2},
    };
    for (const auto& p : polygons) {
        EXPECT_EQ(floor.Intersect(Points(MP_GEOMETRY_POLYGON, p.points)), p.expected)
            << p.points.size();
        if (p.points.size() == 3) {
            EXPECT_EQ(floor.Intersect(Points(MP_GEOMETRY_TRIANGLE, p.points)), p.expected);
        }
    }
    EXPECT_EQ(floor.Intersect(Points(MP_GEOMETRY_POLYGON, {})), -1);

    // Boxes: the same counts, without an all-in-plane case.
    struct {
        MpVector3D min, max;
        int32_t expected;
    } boxes[] = {
        {MpVector3D(0, 1, 0), MpVector3D(1, 2, 1), 1},
        {MpVector3D(0, -2, 0), MpVector3D(1, -1, 1), -1},
        {MpVector3D(0, 0, 0), MpVector3D(1, 1, 1), 1}, // resting on the plane
        {MpVector3D(0, -1, 0), MpVector3D(1, 1, 1), 3},
        {MpVector3D(0, -1, 0), MpVector3D(1, 0, 1), -1},
        {MpVector3D(0, 0, 0), MpVector3D(1, 0, 1), -1}, // flat in the plane: none in front
    };
    for (const auto& b : boxes)
        EXPECT_EQ(floor.Intersect(Box(b.min, b.max)), b.expected) << b.min.y << " " << b.max.y;
    // Planes cutting the box: 4 corners on each side; 6 in front; 6 behind.
    EXPECT_EQ(
        Plane(MpVector3D(0, 1, 0), -0.5f).Intersect(Box(MpVector3D(0, 0, 0), MpVector3D(1, 1, 1))),
        3);
    EXPECT_EQ(
        Plane(MpVector3D(1, 1, 0), -0.5f).Intersect(Box(MpVector3D(0, 0, 0), MpVector3D(1, 1, 1))),
        2);
    EXPECT_EQ(
        Plane(MpVector3D(-1, -1, 0), 0.5f).Intersect(Box(MpVector3D(0, 0, 0), MpVector3D(1, 1, 1))),
        -2);

    // Spheres: the centre's side and whether the radius reaches the plane.
    struct {
        float y, radius;
        int32_t expected;
    } spheres[] = {{0, 1, 3},   {2, 1, 1},   {1, 1, 2},     {0.5f, 1, 2},
                   {-2, 1, -1}, {-1, 1, -2}, {-0.5f, 1, -2}};
    for (const auto& s : spheres)
        EXPECT_EQ(floor.Intersect(Sphere(4, s.y, 4, s.radius)), s.expected) << s.y;
}

TEST(MpShapeTest, ParallelPlanesClassifyByOffsetAndCrossingOnesIntersect) {
    const MpPlane floor = Plane(MpVector3D(0, 1, 0), 0);
    EXPECT_EQ(floor.Intersect(Plane(MpVector3D(0, 1, 0), -3)), 1); // y = 3, above
    EXPECT_EQ(floor.Intersect(Plane(MpVector3D(0, 1, 0), 3)), -1); // y = -3, below
    EXPECT_EQ(floor.Intersect(Plane(MpVector3D(0, -1, 0), 3)), 1); // y = 3, facing down
    EXPECT_EQ(floor.Intersect(Plane(MpVector3D(0, 1, 0), 0)), 0);  // the same plane
    EXPECT_EQ(floor.Intersect(Plane(MpVector3D(0, -2, 0), 0)), 0); // scaled normal
    EXPECT_EQ(floor.Intersect(Plane(MpVector3D(0, 2, 0), -6)), 1); // y = 3 again
    EXPECT_EQ(floor.Intersect(Plane(MpVector3D(1, 0, 0), -3)), -3);
    EXPECT_EQ(floor.Intersect(Plane(MpVector3D(0, 1, 0.01f), -3)), -3); // nearly parallel
    EXPECT_EQ(floor.Intersect(MpPlane()), -3); // a plane with no normal is not parallel
    EXPECT_EQ(floor.IntersectPlane(Sphere(0, 0, 0, 1)), -1); // not a plane
}

TEST(MpShapeTest, TransformsPlaceTheLocalPointsAfresh) {
    R0Matrix turn, shift, both;
    const MpVector3D by(5, 0, 0);
    R0MatrixRotateY(&turn, 3.14159265f);
    R0MatrixTranslation(&shift, &by);
    R0MatrixMultiply(&turn, &shift, &both); // turn, then shift

    MpSphere sphere = Sphere(1, 2, 3, 2);
    EXPECT_EQ(sphere.Transform(shift), 0);
    ExpectVec(sphere.centre, 6, 2, 3);
    EXPECT_EQ(sphere.radius, 2.0f);
    sphere.Transform(shift); // from the local centre again, not moved twice
    ExpectVec(sphere.centre, 6, 2, 3);

    // Half a turn about y swaps the x and z extremes: min ends above max.
    MpBox box = Box(MpVector3D(1, 2, 3), MpVector3D(4, 5, 6));
    EXPECT_EQ(box.Transform(both), 0);
    ExpectVec(box.min, 4, 2, -3);
    ExpectVec(box.max, 1, 5, -6);
    EXPECT_GT(box.min.x, box.max.x);
    EXPECT_GT(box.min.z, box.max.z);
    EXPECT_LT(box.min.y, box.max.y);
    ExpectVec(box.localMin, 1, 2, 3);
    ExpectVec(box.localMax, 4, 5, 6);
    EXPECT_EQ(box.ContainsPoint(MpVector3D(2.5f, 3.5f, -4.5f)), -1); // the turned box holds nothing

    // A plane turns its normal and moves with its point.
    MpPlane wall = Plane(MpVector3D(1, 0, 0), -1); // x = 1, facing +x
    EXPECT_EQ(wall.Transform(both), 0);
    ExpectVec(wall.normal, -1, 0, 0);
    EXPECT_NEAR(wall.offset, 4, 1e-5f); // x = 4, facing -x
    EXPECT_EQ(wall.ContainsPoint(MpVector3D(4, 7, 7)), 0);
    EXPECT_EQ(wall.ContainsPoint(MpVector3D(3, 0, 0)), 1);

    MpGeometry generic;
    EXPECT_EQ(generic.Transform(both), 0);
    EXPECT_EQ(generic.DebugDraw(1), 0);
}

TEST(MpShapeTest, AHolderDeletesOnlyWhatItOwns) {
    g_destroyed = 0;
    {
        CountedSphere borrowed;
        MpShape shape;
        shape.Set(&borrowed, 0);
        EXPECT_EQ(shape.GetType(), 5);
        EXPECT_EQ(shape.owns, 0u);
        shape.Release();
        EXPECT_EQ(shape.geometry, nullptr);
        EXPECT_EQ(g_destroyed, 0);
        shape.Set(&borrowed, 0);
    } // the holder goes first and leaves the borrowed sphere
    EXPECT_EQ(g_destroyed, 1);

    g_destroyed = 0;
    MpShape owner;
    owner.Set(new CountedSphere(), 1);
    EXPECT_EQ(owner.owns, 1u);
    owner.Set(new CountedSphere(), 1); // the first one is released
    EXPECT_EQ(g_destroyed, 1);
    owner.Release();
    EXPECT_EQ(g_destroyed, 2);
    owner.Set(nullptr, 1);
    EXPECT_EQ(owner.owns, 0u); // nothing held, nothing owned
    EXPECT_EQ(owner.GetType(), 99);
}

TEST(MpShapeTest, MadeGeometriesAreOwnedAndFreed) {
    const uint32_t heap = R0MemGetCurrentHeap();
    const uint32_t blocks = R0MemGetHeapStats(heap).blocks;
    {
        MpShape shape;
        MpSphere* sphere = shape.MakeSphere(Sphere(1, 2, 3, 4));
        ASSERT_NE(sphere, nullptr);
        EXPECT_EQ(shape.geometry, sphere);
        EXPECT_EQ(shape.owns, 1u);
        ExpectVec(sphere->localCentre, 1, 2, 3);
        EXPECT_EQ(sphere->radius, 4.0f);
        EXPECT_EQ(R0MemGetHeapStats(heap).blocks, blocks + 1);
        shape.Release();
        EXPECT_EQ(R0MemGetHeapStats(heap).blocks, blocks);
        shape.MakeBox(UnitBox());
        EXPECT_EQ(shape.GetType(), 4);
        EXPECT_EQ(R0MemGetHeapStats(heap).blocks, blocks + 1);
    } // destruction releases
    EXPECT_EQ(R0MemGetHeapStats(heap).blocks, blocks);

    MpShape shape;
    MpSphere* empty = shape.MakeEmptySphere();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->radius, 0.0f);
    MpBox* box = shape.MakeEmptyBox();
    ASSERT_NE(box, nullptr);
    ExpectVec(box->max, 0, 0, 0);
    EXPECT_EQ(shape.MakeGeneric()->GetGeometryType(), 99);
    EXPECT_EQ(R0MemGetHeapStats(heap).blocks, blocks + 1);

    // A copy of the geometry held: made before the old one goes.
    shape.MakeSphere(Sphere(7, 0, 0, 1));
    MpSphere* again = shape.MakeSphere(*static_cast<MpSphere*>(shape.geometry));
    ASSERT_NE(again, nullptr);
    ExpectVec(again->centre, 7, 0, 0);
    shape.CopyGeometry(*shape.geometry);
    ExpectVec(static_cast<MpSphere*>(shape.geometry)->centre, 7, 0, 0);
    EXPECT_EQ(R0MemGetHeapStats(heap).blocks, blocks + 1);
}

TEST(MpShapeTest, CopiesFollowTheGeometryType) {
    MpShape source;
    source.MakeBox(Box(MpVector3D(1, 2, 3), MpVector3D(4, 5, 6)));
    MpShape copy(source);
    ASSERT_NE(copy.geometry, nullptr);
    EXPECT_NE(copy.geometry, source.geometry);
    EXPECT_EQ(copy.owns, 1u);
    const MpBox* box = static_cast<const MpBox*>(copy.geometry);
    ExpectVec(box->max, 4, 5, 6);
    ExpectVec(box->localMin, 1, 2, 3);

    MpShape target;
    target.MakeSphere(Sphere(1, 1, 1, 1));
    target.Assign(MpShape()); // empty: nothing changes
    EXPECT_EQ(target.GetType(), 5);
    target.Assign(target);
    EXPECT_EQ(target.GetType(), 5);
    target = source;
    EXPECT_EQ(target.GetType(), 4);

    // Anything but a box or sphere copies as a generic geometry.
    MpShape other;
    const MpPlane plane = Plane(MpVector3D(0, 1, 0), 0);
    EXPECT_EQ(other.CopyGeometry(plane)->GetGeometryType(), 99);
    EXPECT_EQ(
        other.CopyGeometry(Triangle(MpVector3D(), MpVector3D(), MpVector3D()))->GetGeometryType(),
        99);
    const MpShape empty;
    const MpShape copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.geometry, nullptr);
}

TEST(MpShapeTest, WithoutMemoryTheHolderIsLeftEmpty) {
    MpGeometry* made[5] = {};
    MpShape shapes[5];
    WithoutMemory([&] {
        made[0] = shapes[0].MakeGeneric();
        made[1] = shapes[1].MakeSphere(Sphere(0, 0, 0, 1));
        made[2] = shapes[2].MakeBox(UnitBox());
        made[3] = shapes[3].MakeEmptySphere();
        made[4] = shapes[4].MakeEmptyBox();
    });
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(made[i], nullptr) << i;
        EXPECT_EQ(shapes[i].geometry, nullptr) << i;
        EXPECT_EQ(shapes[i].owns, 0u) << i;
    }
}

} // namespace
