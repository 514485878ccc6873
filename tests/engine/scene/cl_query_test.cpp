// The collision query layer: packed parts, the current results and their
// dispatch, the part loops, sweeps, rays and the world geometry of a grid.
#include "engine/graphics/r0_bounds.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_query.h"
#include "tests/support/grid_record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

// What the per-contact callback saw.
struct Seen {
    ClContact* contacts;
    uint8_t capacity;
    uint8_t count;
    uint32_t flags;
    int16_t partA;
    int16_t partB;
};
std::vector<Seen> g_seen;

int32_t Record(ClContactResults* results) {
    g_seen.push_back(Seen{results->contacts, results->capacity, results->count,
                          results->resultFlags, results->partA, results->partB});
    return 0;
}

// The callback is process-wide: every test starts and ends without one.
class ClQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen.clear();
        ClSetContactCallback(Record);
    }
    void TearDown() override { ClSetContactCallback(nullptr); }
};

R0Bounds Sphere(const MpVector3D& centre, float radius) {
    R0Bounds b;
    b.kind = R0_BOUNDS_SPHERE;
    b.centre = centre;
    b.radius = b.secondRadius = radius;
    b.min = centre - MpVector3D(radius, radius, radius);
    b.max = centre + MpVector3D(radius, radius, radius);
    return b;
}

R0Bounds Box(uint8_t kind, const MpVector3D& min, const MpVector3D& max) {
    R0Bounds b;
    b.kind = kind;
    b.min = min;
    b.max = max;
    b.centre = (min + max) * 0.5f;
    const MpVector3D half = (max - min) * 0.5f;
    b.radius = b.secondRadius = R0Vec3Length(&half);
    return b;
}

R0BoundsKey SpherePart(int16_t key, const MpVector3D& centre, float radius) {
    R0BoundsKey k;
    k.kind = R0_BOUNDS_SPHERE;
    k.key = key;
    k.centre = centre;
    k.radius = k.secondRadius = radius;
    return k;
}

// Links the parts in order into the volume.
void Chain(R0Bounds* volume, std::vector<R0BoundsKey>& parts) {
    volume->keys = parts.empty() ? nullptr : &parts[0];
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        parts[i].next = &parts[i + 1];
}

R0Matrix At(float x, float y = 0, float z = 0) {
    R0Matrix m;
    const MpVector3D t(x, y, z);
    R0MatrixTranslation(&m, &t);
    return m;
}

TEST(ClPackPartsTest, PartsPackAsKeysPlusTwo) {
    struct Case {
        int32_t a, b;
        uint32_t packed;
    };
    const Case cases[] = {{-1, -1, 0x00010001u}, {-1, 0, 0x00010002u}, {0, -1, 0x00020001u},
                          {-2, -2, 0u},          {5, 7, 0x00070009u},  {0x7FFD, -1, 0x7FFF0001u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        EXPECT_EQ(ClPackParts(c.a, c.b), c.packed);
        EXPECT_EQ(ClHitPartA(c.packed), c.a);
        EXPECT_EQ(ClHitPartB(c.packed), c.b);
    }
}

TEST_F(ClQueryTest, RecordsWithoutAnArrayGetTheSixteenScratchContacts) {
    ClContactInfo info; // no array of its own
    ClContactResults* current = ClBeginResults(info.GetResults(), 0x5);
    EXPECT_EQ(current, info.GetResults());
    ASSERT_NE(current->contacts, nullptr);
    EXPECT_EQ(current->capacity, 16);
    EXPECT_EQ(current->resultFlags, 0x5u);
    EXPECT_NE(info.GetContact(15), nullptr);
    EXPECT_EQ(info.GetContact(16), nullptr);
    // The default results share the same array.
    ClContactResults* shared = ClBeginResults(nullptr, 0);
    EXPECT_EQ(shared->contacts, current->contacts);
    EXPECT_EQ(shared->capacity, 16);
    // A record with its own array keeps it; extra flags keep their low 16 bits.
    ClContactInfo own(3);
    ClContactResults* mine = ClBeginResults(own.GetResults(), 0x30010);
    EXPECT_EQ(mine->contacts, own.contactArray);
    EXPECT_EQ(mine->capacity, 3);
    EXPECT_EQ(mine->resultFlags, 0x10u);
}

TEST_F(ClQueryTest, TheDefaultResultsForgetTheFlagsOfEarlierQueries) {
    const R0Bounds ball = Sphere(MpVector3D(), 1);
    const MpVector3D start(-5, 0, 0), end(5, 0, 0);
    const R0Matrix here = At(0);
    EXPECT_EQ(ClCollideRay(nullptr, &ball, &here, nullptr, &start, &end, nullptr, 0x10 | 0x4),
              0x00010001u);
    EXPECT_EQ(ClCollideRay(nullptr, &ball, &here, nullptr, &start, &end, nullptr, 0x4),
              0x00010001u);
    // Entry only, then entry and exit.
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].flags, 0x14u);
    EXPECT_EQ(g_seen[0].count, 1);
    EXPECT_EQ(g_seen[1].flags, 0x4u);
    EXPECT_EQ(g_seen[1].count, 2);
}

TEST_F(ClQueryTest, DispatchMovesTheContactsPointerAndTheRoomLeftAndPutsThemBack) {
    ClContact contacts[3] = {};
    ClContactResults results{0x7, 3, 3, contacts, -1, -1, nullptr};
    EXPECT_FALSE(ClDispatchContacts(&results));
    ASSERT_EQ(g_seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_seen[i].contacts, contacts + i);
        EXPECT_EQ(g_seen[i].capacity, 3 - i);
    }
    EXPECT_EQ(results.contacts, contacts);
    EXPECT_EQ(results.capacity, 3);
    // An owner's accessor at index capacity - 1 during the last call would
    // reach past the array; the lowered room makes it null.
    ClContactInfo info;
    info.results = results;
    ClSetContactCallback([](ClContactResults* r) {
        EXPECT_EQ(r->owner == nullptr ? nullptr : r->owner->GetContact(r->capacity), nullptr);
        return 0;
    });
    info.results.owner = &info;
    ClDispatchContacts(info.GetResults());
    ClSetContactCallback(nullptr);
    EXPECT_FALSE(ClDispatchContacts(&results));
    EXPECT_FALSE(ClDispatchContacts(nullptr));
}

// B carries three sphere parts along x: keys 0 at x = -3, 3 at x = 0 and
// 5 at x = 0.5; the probe sphere at the origin touches the last two.
class ClQueryPartsTest : public ClQueryTest {
  protected:
    void SetUp() override {
        ClQueryTest::SetUp();
        parts = {SpherePart(0, MpVector3D(-3, 0, 0), 0.5f),
                 SpherePart(3, MpVector3D(0, 0, 0), 0.5f),
                 SpherePart(5, MpVector3D(0.5f, 0, 0), 0.5f)};
        body = Sphere(MpVector3D(), 4);
        Chain(&body, parts);
    }
    uint32_t Collide(const R0Bounds& probe, const R0Matrix& at, uint32_t flags, bool probeIsA) {
        ClContact contacts[4] = {};
        results = ClContactResults{flags, 4, 0, contacts, -2, -2, nullptr};
        const R0Matrix origin = At(0);
        if (probeIsA)
            return ClCollideShapes(nullptr, &probe, &at, nullptr, nullptr, &body, &origin, nullptr,
                                   &results);
        return ClCollideShapes(nullptr, &body, &origin, nullptr, nullptr, &probe, &at, nullptr,
                               &results);
    }
    std::vector<R0BoundsKey> parts;
    R0Bounds body;
    ClContactResults results{};
};

TEST_F(ClQueryPartsTest, PartsAreTestedOnlyWhenAskedAndStopAtTheFirstUnlessAllAreWanted) {
    const R0Bounds probe = Sphere(MpVector3D(), 0.2f);
    struct Case {
        uint32_t flags;
        bool probeIsA;
        uint32_t packed;
        size_t dispatched;
    };
    const Case cases[] = {
        {0x1, true, 0x00010001u, 1},      // parts not asked for: the whole volume
        {0x20001, true, 0x00010005u, 1},  // the first part hit (key 3)
        {0x30001, true, 0x00010007u, 2},  // every part: the last hit (key 5)
        {0x20001, false, 0x00050001u, 1}, // the parts are A's
        {0x30001, false, 0x00070001u, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        g_seen.clear();
        EXPECT_EQ(Collide(probe, At(0), c.flags, c.probeIsA), c.packed);
        ASSERT_EQ(g_seen.size(), c.dispatched);
        // The whole-volume test of a part query answers only: its result
        // flags were 0 while it ran, and it was not dispatched.
        for (const Seen& s : g_seen)
            EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(results.resultFlags, c.flags);
    }
    // Nothing near: no contact, nothing dispatched.
    g_seen.clear();
    EXPECT_EQ(Collide(probe, At(20), 0x30001, true), 0u);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(ClQueryPartsTest, AHitOnThePartWithKeyZeroIsStillAContact) {
    const R0Bounds probe = Sphere(MpVector3D(), 0.2f);
    for (uint32_t flags : {0x20000u, 0x30000u}) {
        SCOPED_TRACE(flags);
        g_seen.clear();
        EXPECT_EQ(Collide(probe, At(-3), flags, true), 0x00010002u);
        EXPECT_EQ(Collide(probe, At(-3), flags, false), 0x00020001u);
        EXPECT_EQ(g_seen.size(), 2u);
    }
}

TEST_F(ClQueryPartsTest, PartsOnBothSidesPairUpAfterAYesOrNoTestOfTheWhole) {
    std::vector<R0BoundsKey> probeParts = {SpherePart(9, MpVector3D(-3, 0, 0), 0.2f),
                                           SpherePart(4, MpVector3D(0, 0, 0), 0.2f)};
    R0Bounds probe = Sphere(MpVector3D(), 4);
    Chain(&probe, probeParts);
    // Part 9 of A meets part 0 of B; part 4 meets parts 3 and 5.
    EXPECT_EQ(Collide(probe, At(0), 0x20001, true), ClPackParts(9, 0));
    g_seen.clear();
    EXPECT_EQ(Collide(probe, At(0), 0x30001, true), ClPackParts(-1, 5));
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].partA, 9);
    EXPECT_EQ(g_seen[0].partB, 0);
    EXPECT_EQ(g_seen[2].partA, 4);
    EXPECT_EQ(g_seen[2].partB, 5);
}

// Every pair of kinds, A to the left of B: the normal points towards A.
TEST_F(ClQueryTest, PairNormalsPointTowardsA) {
    const uint8_t kinds[] = {R0_BOUNDS_SPHERE, R0_BOUNDS_BOX, R0_BOUNDS_ORIENTED_BOX};
    auto volume = [](uint8_t kind) {
        return kind == R0_BOUNDS_SPHERE ? Sphere(MpVector3D(), 1)
                                        : Box(kind, MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1));
    };
    for (uint8_t a : kinds) {
        for (uint8_t b : kinds) {
            SCOPED_TRACE(testing::Message() << int(a) << " against " << int(b));
            const R0Bounds va = volume(a), vb = volume(b);
            const R0Matrix left = At(0, 0.1f, 0.2f), right = At(1.8f);
            ClContact contact{};
            ClContactResults results{CL_RESULT_NORMAL | CL_RESULT_POINT | CL_RESULT_DEPTH,
                                     1,
                                     0,
                                     &contact,
                                     -2,
                                     -2,
                                     nullptr};
            ASSERT_EQ(ClTestVolumes(nullptr, nullptr, &va, &left, nullptr, nullptr, nullptr, &vb,
                                    &right, nullptr, &results),
                      1);
            EXPECT_EQ(results.partA, -1);
            EXPECT_EQ(results.partB, -1);
            if (a == R0_BOUNDS_BOX && b == R0_BOUNDS_BOX)
                continue; // overlap only, no details
            EXPECT_LT(contact.normal.x, -0.5f);
        }
    }
    // Another kind never touches.
    const R0Bounds ellipsoid =
        Box(R0_BOUNDS_ELLIPSOID, MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1));
    const R0Bounds ball = Sphere(MpVector3D(), 1);
    const R0Matrix here = At(0);
    EXPECT_EQ(ClTestVolumes(nullptr, nullptr, &ellipsoid, &here, nullptr, nullptr, nullptr, &ball,
                            &here, nullptr, nullptr),
              0);
}

TEST_F(ClQueryTest, VolumesArePlacedByScaleAndMatrix) {
    const R0Bounds ball = Sphere(MpVector3D(1, 0, 0), 1);
    const R0Bounds box = Box(R0_BOUNDS_BOX, MpVector3D(0, -1, -1), MpVector3D(1, 1, 1));
    const MpVector3D doubled(2, 2, 2), mirrored(-1, 1, 1);
    // A turned quarter round y: a sphere's centre turns, an axis box's
    // corners never do.
    R0Matrix turned;
    R0MatrixIdentity(&turned);
    R0MatrixRotateY(&turned, 1.5707964f);
    const R0Matrix there = At(10);
    struct Case {
        const R0Bounds* volume;
        R0Matrix matrix;
        const MpVector3D* scale;
        MpVector3D probe;
        bool touches;
    };
    const Case cases[] = {
        {&ball, there, nullptr, MpVector3D(11, 0, 0), true},
        {&ball, there, &doubled, MpVector3D(13.5f, 0, 0), true}, // centre 12, radius 2
        {&ball, there, &doubled, MpVector3D(14.5f, 0, 0), false},
        {&box, there, &mirrored, MpVector3D(9.5f, 0, 0), true}, // corners swapped: -1 .. 0
        {&box, there, &mirrored, MpVector3D(10.5f, 0, 0), false},
        {&box, turned, nullptr, MpVector3D(0.5f, 0, -0.5f), true},
        {&ball, turned, nullptr, MpVector3D(0, 0, 1), true},
        {&ball, turned, nullptr, MpVector3D(1, 0, 0), false},
    };
    const R0Bounds point = Sphere(MpVector3D(), 0.01f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.probe.x << " " << c.probe.z);
        const R0Matrix at = At(c.probe.x, c.probe.y, c.probe.z);
        EXPECT_EQ(ClTestVolumes(nullptr, nullptr, c.volume, &c.matrix, c.scale, nullptr, nullptr,
                                &point, &at, nullptr, nullptr),
                  c.touches ? 1 : 0);
    }
}

// A sphere of radius 0.5 moves along x towards a sphere of radius 1 at x = 3:
// the step is 0.5 and they touch from x = 1.5 on.
class ClQuerySweepTest : public ClQueryTest {
  protected:
    uint32_t Sweep(float from, float to, R0Matrix* moved) {
        const R0Bounds mover = Sphere(MpVector3D(), 0.5f);
        const R0Bounds other = Sphere(MpVector3D(), 1);
        const R0Matrix previous = At(from), partner = At(3);
        *moved = At(to);
        return ClSweepShapes(nullptr, &mover, &previous, moved, nullptr, nullptr, &other, &partner,
                             nullptr, nullptr);
    }
};

TEST_F(ClQuerySweepTest, TheFirstSampleTouchingStopsOneStepBehind) {
    struct Case {
        float from, to;
        uint32_t packed;
        float endsAt;
    };
    const Case cases[] = {
        {-2, 10, 0x00010001u, 1.0f},        // samples -2, -1.5, ... touch at 1.5
        {2, 10, 0x00010001u, 1.5f},         // the first sample touches: a step behind 2
        {-2, 1.2f, 0u, 1.2f},               // stops short: P1 held
        {-1.9f, 1.55f, 0x00010001u, 1.05f}, // P1 itself is the touching sample
        {1.2f, 1.6f, 0x00010001u, 1.2f},    // shorter than a step: back to P0
        {0, 0.4f, 0u, 0.4f},                // short and free: stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        R0Matrix moved;
        EXPECT_EQ(Sweep(c.from, c.to, &moved), c.packed);
        EXPECT_NEAR(moved.m[3][0], c.endsAt, 1e-5f);
        EXPECT_EQ(moved.m[3][1], 0.0f);
    }
}

TEST_F(ClQuerySweepTest, SweepsWithoutRadiusOrAWayToGoAreStaticOrNothing) {
    const R0Bounds point = Sphere(MpVector3D(), 0);
    const R0Bounds mover = Sphere(MpVector3D(), 0.5f);
    const R0Bounds other = Sphere(MpVector3D(), 1);
    const R0Matrix previous = At(0), partner = At(3);
    R0Matrix moved = At(1);
    EXPECT_EQ(ClSweepShapes(nullptr, &point, &previous, &moved, nullptr, nullptr, &other, &partner,
                            nullptr, nullptr),
              0u);
    EXPECT_EQ(moved.m[3][0], 1.0f);
    // No previous matrix: one static test where it is.
    moved = At(2);
    EXPECT_EQ(ClSweepShapes(nullptr, &mover, nullptr, &moved, nullptr, nullptr, &other, &partner,
                            nullptr, nullptr),
              0x00010001u);
    EXPECT_EQ(moved.m[3][0], 2.0f);
    // A way that is not a number is never sampled.
    moved = At(std::nanf(""));
    EXPECT_EQ(ClSweepShapes(nullptr, &mover, &previous, &moved, nullptr, nullptr, &other, &partner,
                            nullptr, nullptr),
              0u);
}

TEST_F(ClQueryTest, ASweepBoxHoldsTheSphereAtBothPlaces) {
    R0Bounds ball = Sphere(MpVector3D(0, 1, 0), 2);
    ball.secondRadius = 0.5f;
    const R0Matrix before = At(-1, 0, 3), after = At(4, -2, 3);
    MpVector3D max, min;
    EXPECT_EQ(ClSweepBox(&ball, &before, &after, &max, &min), 0);
    EXPECT_EQ(min.x, -1.5f);
    EXPECT_EQ(max.x, 4.5f);
    EXPECT_EQ(min.y, -3.0f);
    EXPECT_EQ(max.y, 3.0f);
    EXPECT_EQ(min.z, 2.5f);
    EXPECT_EQ(max.z, 3.5f);
}

TEST_F(ClQueryTest, ARayOfNoLengthHitsOnlyWhatHoldsItsStart) {
    const R0Bounds ball = Sphere(MpVector3D(), 1);
    const R0Bounds box = Box(R0_BOUNDS_BOX, MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1));
    const R0Bounds oriented =
        Box(R0_BOUNDS_ORIENTED_BOX, MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1));
    const R0Matrix here = At(0, 0, 0);
    for (const R0Bounds* volume : {&ball, &box, &oriented}) {
        SCOPED_TRACE(int(volume->kind));
        for (const MpVector3D& p : {MpVector3D(0.2f, 0.9f, 0), MpVector3D(0, 1.5f, 0)}) {
            ClContact contact{};
            ClContactResults results{
                CL_RESULT_POINT | CL_RESULT_NORMAL, 1, 0, &contact, -2, -2, nullptr};
            const bool inside = p.y < 1;
            EXPECT_EQ(ClCollideRay(nullptr, volume, &here, nullptr, &p, &p, &results, 0),
                      inside ? 0x00010001u : 0u);
            if (!inside)
                continue;
            EXPECT_EQ(contact.point.y, p.y);
            EXPECT_EQ(contact.distance, 0.0f);
            EXPECT_GT(contact.normal.y, 0.4f); // the way out is up
        }
    }
}

TEST_F(ClQueryTest, RayContactsCarryTheirDistanceAlongTheRay) {
    const R0Bounds ball = Sphere(MpVector3D(), 1);
    const R0Bounds box = Box(R0_BOUNDS_BOX, MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1));
    const R0Bounds oriented =
        Box(R0_BOUNDS_ORIENTED_BOX, MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1));
    const R0Matrix here = At(0);
    const MpVector3D start(-10, 0, 0), end(10, 0, 0);
    for (const R0Bounds* volume : {&ball, &box, &oriented}) {
        SCOPED_TRACE(int(volume->kind));
        ClContact contacts[2] = {};
        ClContactResults results{CL_RESULT_POINT, 2, 0, contacts, -2, -2, nullptr};
        EXPECT_EQ(ClCollideRay(nullptr, volume, &here, nullptr, &start, &end, &results, 0),
                  0x00010001u);
        ASSERT_EQ(results.count, 2); // in and out
        EXPECT_NEAR(contacts[0].distance, 9.0f, 1e-4f);
        EXPECT_NEAR(contacts[1].distance, 11.0f, 1e-4f);
    }
}

TEST_F(ClQueryTest, RayPartsNameTheirKeysAndAMissNamesNone) {
    std::vector<R0BoundsKey> parts = {SpherePart(2, MpVector3D(0, 0, 0), 0.5f),
                                      SpherePart(6, MpVector3D(3, 0, 0), 0.5f)};
    R0Bounds body = Sphere(MpVector3D(), 5);
    Chain(&body, parts);
    const R0Matrix here = At(0);
    const MpVector3D start(-10, 0, 0), end(10, 0, 0), high(-10, 3, 0), highEnd(10, 3, 0);
    ClContact contacts[2] = {};
    ClContactResults results{0x20004, 2, 0, contacts, 7, 7, nullptr};
    EXPECT_EQ(ClCollideRay(nullptr, &body, &here, nullptr, &start, &end, &results, 0),
              ClPackParts(-1, 2));
    EXPECT_EQ(results.partA, -2);
    EXPECT_EQ(results.partB, 2);
    results.resultFlags = 0x30004;
    EXPECT_EQ(ClCollideRay(nullptr, &body, &here, nullptr, &start, &end, &results, 0),
              ClPackParts(-1, 6));
    EXPECT_EQ(ClCollideRay(nullptr, &body, &here, nullptr, &high, &highEnd, &results, 0), 0u);
    EXPECT_EQ(results.partA, -2);
    EXPECT_EQ(results.partB, -2);
    EXPECT_EQ(results.count, 0);
    // Without the parts flag (extra flags never carry it): the whole volume.
    results.resultFlags = 0x4;
    EXPECT_EQ(ClCollideRay(nullptr, &body, &here, nullptr, &high, &highEnd, &results, 0x30000),
              0x00010001u);
    EXPECT_EQ(results.partB, -1);
}

// A 6 x 6 grid floor of cells of size 1 at height 0 from the origin, as the
// world geometry of a kind-7 volume.
class ClQueryGridTest : public ClQueryTest {
  protected:
    void SetUp() override {
        ClQueryTest::SetUp();
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, ClGridPrepare);
        ground = Ground(6);
    }
    void TearDown() override {
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
        R0MemHeapReset(1);
        ClQueryTest::TearDown();
    }
    // A flat floor of cells x cells unit cells, values 0x11 (first
    // triangle) and 0x22 (second), prepared on heap 1.
    R0Bounds Ground(uint32_t cells) {
        GridRecordLayout layout;
        layout.width = layout.depth = cells;
        for (uint32_t i = 0; i < cells * cells; ++i) {
            layout.values.push_back(0x11);
            layout.values.push_back(0x22);
        }
        records.push_back(GridRecord(layout));
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        RsRecord* record = reinterpret_cast<RsRecord*>(records.back().data());
        EXPECT_EQ(RsRecordPrepareChecked(record, uint32_t(records.back().size())), 0);
        R0MemSetCurrentHeap(saved);
        R0Bounds volume = Box(R0_BOUNDS_HEIGHTFIELD, MpVector3D(0, -1, 0),
                              MpVector3D(float(cells), 1, float(cells)));
        volume.geometry = record;
        return volume;
    }
    std::deque<std::vector<uint8_t>> records; // the records stay where they are
    R0Bounds ground;
};

TEST_F(ClQueryGridTest, ASphereOnTheGroundGetsItsContactsInTheWorld) {
    // The ground is moved by 10 along x and scaled by 2: its cells span 2.
    const R0Matrix groundAt = At(10, 0, 0);
    const MpVector3D doubled(2, 2, 2);
    const R0Bounds ball = Sphere(MpVector3D(), 1);
    const R0Matrix ballAt = At(13, 0.8f, 3);
    ClContact contacts[8] = {};
    ClContactResults results{
        CL_RESULT_POINT | CL_RESULT_NORMAL | CL_RESULT_DEPTH, 8, 0, contacts, -2, -2, nullptr};
    EXPECT_EQ(ClCollideShapes(nullptr, &ball, &ballAt, nullptr, nullptr, &ground, &groundAt,
                              &doubled, &results),
              0x00010001u);
    ASSERT_GE(results.count, 1);
    bool below = false;
    for (uint8_t i = 0; i < results.count; ++i) {
        EXPECT_NEAR(contacts[i].point.y, 0.0f, 1e-4f);
        if (std::fabs(contacts[i].point.x - 13) < 1e-4f &&
            std::fabs(contacts[i].point.z - 3) < 1e-4f) {
            below = true;
            EXPECT_NEAR(contacts[i].normal.y, 1.0f, 1e-5f);
        }
    }
    EXPECT_TRUE(below);
    EXPECT_EQ(g_seen.size(), results.count);
    // The ground as A, the sphere as B: the same test.
    EXPECT_EQ(ClCollideShapes(nullptr, &ground, &groundAt, &doubled, nullptr, &ball, &ballAt,
                              nullptr, &results),
              0x00010001u);
    // Off the ground, nothing.
    const R0Matrix off = At(3, 0.8f, 3);
    EXPECT_EQ(ClCollideShapes(nullptr, &ball, &off, nullptr, nullptr, &ground, &groundAt, &doubled,
                              &results),
              0u);
}

TEST_F(ClQueryGridTest, ARecordWithoutArrayReceivesAtMostSixteenContacts) {
    const R0Bounds ball = Sphere(MpVector3D(), 2.5f);
    const R0Matrix ballAt = At(3, 0.5f, 3), groundAt = At(0);
    ClContactInfo info;
    info.SetResultFlags(CL_RESULT_POINT);
    EXPECT_EQ(ClCollideShapes(nullptr, &ball, &ballAt, nullptr, nullptr, &ground, &groundAt,
                              nullptr, info.GetResults()),
              0x00010001u);
    EXPECT_EQ(info.GetNumContacts(), 16);
    EXPECT_NE(info.GetContact(15), nullptr);
    EXPECT_EQ(info.GetContact(16), nullptr);
}

TEST_F(ClQueryGridTest, ARayMeetsTheGroundInTheWorld) {
    const R0Matrix groundAt = At(10, 1, 0);
    const MpVector3D doubled(2, 2, 2);
    const MpVector3D start(13, 5, 3), end(13, -5, 3);
    ClContact contact{};
    ClContactResults results{CL_RESULT_POINT | CL_RESULT_NORMAL, 1, 0, &contact, -2, -2, nullptr};
    EXPECT_EQ(ClCollideRay(nullptr, &ground, &groundAt, &doubled, &start, &end, &results, 0),
              0x00010001u);
    EXPECT_NEAR(contact.point.x, 13.0f, 1e-4f);
    EXPECT_NEAR(contact.point.y, 1.0f, 1e-4f);
    EXPECT_NEAR(contact.normal.y, 1.0f, 1e-5f);
    EXPECT_TRUE(contact.surfaceId == 0x11u || contact.surfaceId == 0x22u); // a cell's value
    ASSERT_EQ(g_seen.size(), 1u);
    const MpVector3D beside(30, 5, 3), besideEnd(30, -5, 3);
    EXPECT_EQ(ClCollideRay(nullptr, &ground, &groundAt, &doubled, &beside, &besideEnd, &results, 0),
              0u);
}

// A unit sphere dropped 5 from a centre at height 3 over a point 'gap'
// from the edge x = 1 of the floor's cell (1, 1): the triangle below meets
// it after 2, the one across the edge 1 - sqrt(1 - gap^2) later.
TEST_F(ClQueryGridTest, ASphereSweepKeepsTheTrianglesWithinAHundredthOfTheNearest) {
    ClGrid* grid = R0BoundsGetHeightfield(&ground);
    ASSERT_NE(grid, nullptr);
    struct Case {
        float gap;
        float later; // 1 - sqrt(1 - gap^2)
        uint8_t kept;
    };
    const Case cases[] = {{0.133862f, 0.009f, 2}, {0.198997f, 0.02f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.later);
        const MpVector3D from(1 + c.gap, 3, 1.3f), to(1 + c.gap, -2, 1.3f);
        ClRay ray;
        ClRayInit(&ray, &from, &to);
        ClContact contacts[4] = {};
        ClContactResults results{CL_RESULT_NORMAL, 4, 0, contacts, -2, -2, nullptr};
        EXPECT_EQ(ClGridSweepSphere(grid, ray, 1, &results), 1);
        ASSERT_EQ(results.count, c.kept);
        // In the walk's order: cell (0, 1) comes before cell (1, 1).
        const ClContact& below = contacts[c.kept - 1];
        EXPECT_NEAR(below.distance, 2.0f, 1e-4f);
        EXPECT_EQ(below.surfaceId, 0x11u); // the first triangle of cell (1, 1)
        EXPECT_NEAR(below.normal.y, 1.0f, 1e-5f);
        EXPECT_NEAR(below.depth, 1.0f - (-2.0f), 1e-4f); // radius - end's height
        EXPECT_NEAR(below.positionAtContact.y, 1.0f, 1e-4f);
        if (c.kept == 2) {
            EXPECT_NEAR(contacts[0].distance, 2.0f + c.later, 1e-4f);
            EXPECT_EQ(contacts[0].surfaceId, 0x22u); // the second of cell (0, 1)
        }
        // The sphere at the end, sunk 3 into the floor, touches both again.
        ClContact finals[4] = {};
        ClContactResults out{CL_RESULT_NORMAL, 4, 0, finals, -2, -2, nullptr};
        EXPECT_EQ(
            ClContactsFromCandidates(grid, R0Sphere{MpVector3D(1 + c.gap, 0.5f, 1.3f), 1}, &out),
            1);
        EXPECT_GE(out.count, 1);
        EXPECT_NEAR(finals[0].depth, 0.5f, 1e-4f);
        EXPECT_NEAR(finals[0].point.y, -0.5f, 1e-4f); // centre - radius x face normal
    }
    // Above the floor and moving away: no hit, and no contacts after it.
    const MpVector3D up(3, 2, 3), higher(3, 4, 3);
    ClRay away;
    ClRayInit(&away, &up, &higher);
    EXPECT_EQ(ClGridSweepSphere(grid, away, 1, nullptr), 0);
    ClContact contact{};
    ClContactResults one{0, 1, 0, &contact, -2, -2, nullptr};
    EXPECT_EQ(ClContactsFromCandidates(grid, R0Sphere{up, 1}, &one), 0);
}

TEST_F(ClQueryGridTest, TheCandidateListEndsAtOneHundredAndTwentyEight) {
    const R0Bounds wide = Ground(12); // 288 triangles
    ClGrid* grid = R0BoundsGetHeightfield(&wide);
    ASSERT_NE(grid, nullptr);
    const MpVector3D from(6, 30, 6), to(6, -1, 6);
    ClRay ray;
    ClRayInit(&ray, &from, &to);
    EXPECT_EQ(ClGridSweepSphere(grid, ray, 20, nullptr), 1);
    EXPECT_EQ(ClGetQueryScratch()->candidateCount, 128u);
}

// A sphere or a box swept into the floor is pushed out along its normal;
// no depth exceeds the travel + 0.05.
TEST_F(ClQueryGridTest, ShapesSweptIntoTheGroundArePushedOut) {
    const R0Bounds ball = Sphere(MpVector3D(), 0.5f);
    const R0Bounds box =
        Box(R0_BOUNDS_ORIENTED_BOX, MpVector3D(-0.5f, -0.5f, -0.5f), MpVector3D(0.5f, 0.5f, 0.5f));
    const MpVector3D doubled(2, 2, 2);
    const R0Matrix groundAt = At(0);
    struct Case {
        const R0Bounds* shape;
        const MpVector3D* scale;
        float from, to, restsAt;
    };
    const Case cases[] = {
        {&ball, nullptr, 3, -0.4f, 0.5f},
        // Scaled by 2 the sphere's radius is 1 for the sweep as for the
        // contacts: it stops before the end of its way.
        {&ball, &doubled, 3, 0.8f, 1.0f},
        {&box, nullptr, 3, 0.2f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.shape->kind) << " to " << c.to);
        g_seen.clear();
        const R0Matrix previous = At(3, c.from, 3);
        R0Matrix moved = At(3, c.to, 3);
        ClContact contacts[8] = {};
        ClContactResults results{
            CL_RESULT_NORMAL | CL_RESULT_DEPTH | CL_RESULT_POINT, 8, 0, contacts, -2, -2, nullptr};
        EXPECT_EQ(ClSweepShapes(nullptr, c.shape, &previous, &moved, c.scale, nullptr, &ground,
                                &groundAt, nullptr, &results),
                  0x00010001u);
        EXPECT_NEAR(moved.m[3][1], c.restsAt, 1e-3f);
        EXPECT_NEAR(moved.m[3][0], 3.0f, 1e-4f);
        EXPECT_NEAR(moved.m[3][2], 3.0f, 1e-4f);
        ASSERT_GE(results.count, 1);
        EXPECT_EQ(g_seen.size(), results.count);
        for (uint8_t i = 0; i < results.count; ++i) {
            EXPECT_LE(contacts[i].depth, (c.from - c.to) + 0.05f + 1e-4f);
            EXPECT_NEAR(contacts[i].planeNormal.y, 1.0f, 1e-5f);
        }
    }
    // Moving above the ground: nothing touched, the matrix where it was sent.
    const R0Matrix previous = At(3, 3, 3);
    R0Matrix moved = At(3, 2, 3);
    EXPECT_EQ(ClSweepShapes(nullptr, &ball, &previous, &moved, nullptr, nullptr, &ground, &groundAt,
                            nullptr, nullptr),
              0u);
    EXPECT_EQ(moved.m[3][1], 2.0f);
}

TEST_F(ClQueryGridTest, ABoxOnTheGroundTouchesItWithItsLowCorners) {
    const R0Bounds box =
        Box(R0_BOUNDS_ORIENTED_BOX, MpVector3D(-0.5f, -0.5f, -0.5f), MpVector3D(0.5f, 0.5f, 0.5f));
    const R0Matrix groundAt = At(0), sunk = At(3, 0.4f, 3), above = At(3, 0.7f, 3);
    ClContact contacts[8] = {};
    ClContactResults results{
        CL_RESULT_NORMAL | CL_RESULT_DEPTH | CL_RESULT_POINT, 8, 0, contacts, -2, -2, nullptr};
    EXPECT_EQ(ClCollideShapes(nullptr, &box, &sunk, nullptr, nullptr, &ground, &groundAt, nullptr,
                              &results),
              0x00010001u);
    ASSERT_GE(results.count, 1);
    for (uint8_t i = 0; i < results.count; ++i) {
        EXPECT_NEAR(contacts[i].point.y, -0.1f, 1e-4f); // a corner below the floor
        EXPECT_NEAR(contacts[i].normal.y, 1.0f, 1e-5f);
        EXPECT_NEAR(contacts[i].depth, 0.1f, 1e-4f);
        EXPECT_TRUE(contacts[i].surfaceId == 0x11u || contacts[i].surfaceId == 0x22u);
    }
    EXPECT_EQ(ClCollideShapes(nullptr, &box, &above, nullptr, nullptr, &ground, &groundAt, nullptr,
                              &results),
              0u);
}

} // namespace
