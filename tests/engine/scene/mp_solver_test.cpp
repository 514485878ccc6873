/*
 * Drives SCWorld and rigid_body through small scenes and compares the results with numbers worked
 * out by hand: mass properties, sub-steps, contacts, impulses, rest, springs and removal. The
 * world calls back through plain functions that carry no user data, so they reach the running
 * test's Recorder through g_rec, which the fixture sets before a test and clears after it. A
 * body's newest state is the configuration at targetIndex; tests set it up there and read it back
 * there. Some tests run whole steps, while others queue contacts by hand and resolve them
 * directly, which leaves integration out of the sums.
 */
#include "engine/scene/mp_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// What the callbacks of one test see; cleared by each fixture.
struct Recorder {
    std::vector<float> steps; // current step length at each post-integration call
    int penetrateCalls = 0;   // collision calls still to answer with state 0
    float floorY = 0.0f;      // the static floor of the floor callback
};
// Set only while a SolverTest runs. The callbacks use it without a null check, so a world that has
// them installed must not be stepped outside the fixture.
Recorder* g_rec = nullptr;

// A sub-step that is rejected and tried again adds an entry for each try, so the list holds
// attempts and not only the lengths that were taken.
void RecordStep(rigid_body*, SCBodyConfiguration*, SCWorld* world) {
    g_rec->steps.push_back(world->currentStep);
}

// Reports the static floor under spheres and under every box corner below it.
void FloorContacts(rigid_body* body, uint32_t*, SCWorld* world) {
    const SCBodyConfiguration& c = body->config[world->targetIndex];
    const MpVector3D up(0.0f, 1.0f, 0.0f);
    if (body->type == SC_BODY_SPHERE) {
        // Negative once the sphere has sunk in: a centre at 0.45 with radius 0.5 over a floor at 0
        // gives -0.05, reported as a depth of 0.05.
        const float gap = c.position.y - body->radius - g_rec->floorY;
        if (gap < 0.0f) {
            world->AddContact(body, nullptr, -gap, up,
                              MpVector3D(c.position.x, g_rec->floorY, c.position.z));
        }
        return;
    }
    // The low three bits of i choose the side on x, y and z, so i = 5 is the corner at +x, -y, +z.
    // The factor is 0.5 because sizes holds full edge lengths.
    for (int i = 0; i < 8; ++i) {
        const float sx = (i & 1) ? 0.5f : -0.5f, sy = (i & 2) ? 0.5f : -0.5f,
                    sz = (i & 4) ? 0.5f : -0.5f;
        // Centre plus orientation times the local offset, with m indexed by row and then column;
        // swapping the two would turn the box the opposite way.
        MpVector3D corner = c.position;
        for (int r = 0; r < 3; ++r) {
            const float d = c.orientation.m[r][0] * sx * body->sizes.x +
                            c.orientation.m[r][1] * sy * body->sizes.y +
                            c.orientation.m[r][2] * sz * body->sizes.z;
            (r == 0 ? corner.x : r == 1 ? corner.y : corner.z) += d;
        }
        // The comparison is strict, so a corner exactly on the floor reports no contact.
        if (corner.y < g_rec->floorY) {
            world->AddContact(body, nullptr, g_rec->floorY - corner.y, up, corner);
        }
    }
}

// With the counter at 0 the state is left as the world set it, so a test decides exactly how many
// collision calls in a row are refused.
void Penetrate(rigid_body*, uint32_t*, SCWorld* world) {
    if (g_rec->penetrateCalls > 0) {
        --g_rec->penetrateCalls;
        world->state = SC_STATE_PENETRATING;
    }
}

bool Finite(const MpVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const SCBodyConfiguration& c) {
    // One NaN in a velocity or an inertia spreads to the position within a few steps, so the
    // derived values are checked along with the state itself.
    bool ok = Finite(c.position) && Finite(c.velocity) && Finite(c.angularMomentum) &&
              Finite(c.angularVelocity);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            ok = ok && std::isfinite(c.orientation.m[r][k]) &&
                 std::isfinite(c.worldInverseInertia.m[r][k]);
    return ok;
}

class SolverTest : public ::testing::Test {
  protected:
    void SetUp() override { g_rec = &rec; }
    void TearDown() override { g_rec = nullptr; }

    // The index is read at each call. A reference taken before a Step need not be the newest
    // configuration after it, so ask again instead of keeping it.
    SCBodyConfiguration& Now(rigid_body& b) { return b.config[world.targetIndex]; }

    Recorder rec;
    SCWorld world;
};

TEST_F(SolverTest, DefaultsAndInitBody) {
    float x, y, z;
    world.GetGravity(&x, &y, &z);
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(-32.0f, y);
    EXPECT_EQ(0.0f, z);
    EXPECT_TRUE(world.IsGravityOn());
    EXPECT_EQ(0u, world.sourceIndex);
    EXPECT_EQ(1u, world.targetIndex);

    rigid_body b;
    world.AddBody(&b, true);
    EXPECT_EQ(1u, world.bodyCount);
    EXPECT_EQ(&b, world.bodies);
    EXPECT_FLOAT_EQ(1.0f, b.inverseMass);
    EXPECT_FLOAT_EQ(0.25f, b.radius);
    // 3 / (1 x (0.0625 + 0.0625))
    EXPECT_FLOAT_EQ(24.0f, b.inverseInertia.m[1][1]);
    EXPECT_FLOAT_EQ(0.04f, b.linearDamping);
    EXPECT_FLOAT_EQ(0.01f, b.angularDamping);
    EXPECT_EQ(1u, b.awake);
    EXPECT_EQ(1, b.config[0].free);

    rigid_body c;
    // The false makes the 2 a density: 1 x 2 x 4 is a volume of 8, hence mass 16 and inverse mass
    // 1/16. The radius is half the longest edge, 4 / 2. The position goes into both
    // configurations, and the newest body becomes the head of the list.
    world.InitBody(&c, SC_BODY_BOX, false, 2.0f, 0.5f, 0.7f, 1.0f, 2.0f, 4.0f, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(&c, world.bodies);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, c.inverseMass);
    EXPECT_FLOAT_EQ(2.0f, c.radius);
    EXPECT_FLOAT_EQ(3.0f, c.config[0].position.z);
    EXPECT_FLOAT_EQ(3.0f, c.config[1].position.z);
}

TEST_F(SolverTest, MassPropertiesPerType) {
    struct Case {
        int32_t type;
        float ix, iy, iz;
    } cases[] = {
        // sizes (2, 4, 6), mass 2: h = (1, 2, 3)
        {SC_BODY_SPHERE, 5.0f / 4.0f, 5.0f / 16.0f, 5.0f / 36.0f},
        {SC_BODY_BOX, 12.0f / (2.0f * 52.0f), 12.0f / (2.0f * 40.0f), 12.0f / (2.0f * 20.0f)},
        {SC_BODY_BOX_HALF_SIZES, 3.0f / (2.0f * 13.0f), 3.0f / (2.0f * 10.0f),
         3.0f / (2.0f * 5.0f)},
    };
    // With half sizes h, the sphere row is 5 / (2 x mass x h squared) on each axis, so x gives 5 /
    // (2 x 2 x 1). The box rows use the two other axes: 4 x 4 + 6 x 6 = 52 from the full sizes, or
    // 2 x 2 + 3 x 3 = 13 from the halves, which come to the same inertia.
    for (const Case& k : cases) {
        rigid_body b;
        b.inverseMass = 1.0f;
        b.SetShapeType(k.type, 2.0f, 4.0f, 6.0f);
        // The shape has to be set first, because mass from a density, inertia and radius all come
        // from the sizes.
        b.ComputeMassProperties(true, 2.0f);
        EXPECT_FLOAT_EQ(0.5f, b.inverseMass);
        EXPECT_FLOAT_EQ(k.ix, b.inverseInertia.m[0][0]) << k.type;
        EXPECT_FLOAT_EQ(k.iy, b.inverseInertia.m[1][1]) << k.type;
        EXPECT_FLOAT_EQ(k.iz, b.inverseInertia.m[2][2]) << k.type;
        EXPECT_FLOAT_EQ(3.0f, b.radius);
        // A density fills the volume of the sizes.
        b.ComputeMassProperties(false, 0.5f);
        // 2 x 4 x 6 x 0.5 is a mass of 24 for the sphere too, since the volume is that of the
        // enclosing sizes and not of the ball.
        EXPECT_FLOAT_EQ(1.0f / 24.0f, b.inverseMass);
    }

    // A static body keeps no inertia through a change of shape.
    rigid_body s;
    s.inverseMass = 0.0f;
    s.inverseInertia = SCMatrix3{};
    s.SetShapeType(SC_BODY_BOX, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(0.0f, s.inverseInertia.m[0][0]);
}

// Infinity and NaN belong here as well: infinity passes a test for being positive, and NaN fails
// every comparison, so a check for zero or less would let both through.
TEST_F(SolverTest, MassesThatAreNotPositiveMakeStaticBodies) {
    const float masses[] = {0.0f, -1.0f, INFINITY, NAN};
    for (float m : masses) {
        rigid_body b;
        b.SetShapeType(SC_BODY_SPHERE, 1.0f, 1.0f, 1.0f);
        b.ComputeMassProperties(true, m);
        EXPECT_EQ(0.0f, b.inverseMass) << m;
        EXPECT_EQ(0.0f, b.inverseInertia.m[0][0]) << m;
    }
    // Zero sizes with a mass give no division by zero.
    rigid_body flat;
    // About z both other sizes are 0 and the divisor would vanish, so that entry has to be 0.
    // About x the length of 1 remains, which gives 12 / (1 x (0 + 1)).
    flat.SetShapeType(SC_BODY_BOX, 0.0f, 0.0f, 1.0f);
    flat.ComputeMassProperties(true, 1.0f);
    EXPECT_FLOAT_EQ(1.0f, flat.inverseMass);
    EXPECT_EQ(0.0f, flat.inverseInertia.m[2][2]);
    EXPECT_FLOAT_EQ(12.0f, flat.inverseInertia.m[0][0]);
}

TEST_F(SolverTest, StepRunsSubStepsOfAtMostFiveMilliseconds) {
    rigid_body b;
    world.AddBody(&b, true);
    world.SetPostIntegrationCallback(RecordStep);
    // 12 ms splits into 5 + 5 + 2, one post-integration call for each.
    world.Step(0.012f);
    ASSERT_EQ(3u, rec.steps.size());
    EXPECT_FLOAT_EQ(0.005f, rec.steps[0]);
    EXPECT_FLOAT_EQ(0.005f, rec.steps[1]);
    EXPECT_NEAR(0.002f, rec.steps[2], 1e-6f);
}

TEST_F(SolverTest, PenetrationHalvesTheSubStepAndStillEnds) {
    rigid_body b;
    world.AddBody(&b, true);
    world.SetPostIntegrationCallback(RecordStep);
    world.SetCollisionCallback(Penetrate);
    // One body means one collision call per try, so the tries at 5, 2.5 and 1.25 ms are refused
    // and 0.625 ms is accepted. The remaining 4.375 ms then go in a single sub-step, which shows
    // that the halving is not carried over.
    rec.penetrateCalls = 3;
    world.Step(0.005f);
    // The sub-step is tried again at half length until it is clear; only the
    // length taken is counted against the step.
    const float expected[] = {0.005f, 0.0025f, 0.00125f, 0.000625f, 0.004375f};
    // Has to stop the test on failure, because the loop below indexes five entries.
    ASSERT_EQ(5u, rec.steps.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(expected[i], rec.steps[i], 1e-6f) << i;

    // Penetrating whatever the length: below 0.001 the sub-step is taken as
    // colliding, so the step still ends.
    rec.steps.clear();
    rec.penetrateCalls = 1000000;
    world.Step(0.01f);
    // A loose ceiling. A sub-step is taken after at most four tries and covers at least about half
    // a millisecond until the last remainder, so 10 ms need no more than about 80 calls.
    EXPECT_LT(rec.steps.size(), 200u);
    EXPECT_NEAR(0.000625f, rec.steps[3], 1e-7f);
}

TEST_F(SolverTest, FreeSphereFallsWithGravityAndDamping) {
    rigid_body b;
    world.InitBody(&b, SC_BODY_SPHERE, true, 2.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 100.0f,
                   0.0f);
    Now(b).velocity = MpVector3D(0.0f, 3.0f, 0.0f);
    float v = 3.0f;
    for (int i = 0; i < 4; ++i) {
        world.Step(0.005f);
        // Damping is a force and is divided by the mass of 2, while gravity is an acceleration and
        // is not. The velocity used is the one from the start of the sub-step: 3 + 0.005 x (-32 -
        // 0.06) = 2.8397 after the first.
        v += 0.005f * (-32.0f - 0.04f * v / 2.0f);
        EXPECT_NEAR(v, Now(b).velocity.y, 1e-4f) << i;
    }
    EXPECT_EQ(0.0f, Now(b).velocity.x);
}

TEST_F(SolverTest, ForcesAddToTheNewestConfiguration) {
    rigid_body b;
    world.InitBody(&b, SC_BODY_SPHERE, true, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    b.gravityOn = 0;
    b.AddForceAtPoint(MpVector3D(0.0f, 0.0f, 10.0f), MpVector3D(1.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(10.0f, Now(b).force.z);
    EXPECT_FLOAT_EQ(10.0f, Now(b).torque.x); // (0, 1, 0) x (0, 0, 10)
    world.Step(0.005f);
    EXPECT_NEAR(0.05f, Now(b).velocity.z, 1e-6f);
    EXPECT_NEAR(0.05f, Now(b).angularMomentum.x, 1e-6f);
    // Pushed once: the accumulators start empty for the next sub-step.
    const float vz = Now(b).velocity.z;
    world.Step(0.005f);
    // The tolerance leaves room for damping, which takes about 0.00001, while a push applied a
    // second time would add 0.05.
    EXPECT_NEAR(vz, Now(b).velocity.z, 1e-4f);
    b.SetPosition(MpVector3D(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(6.0f, Now(b).position.y);
}

TEST_F(SolverTest, SphereBouncesWithRestitutionOrRests) {
    // With a restitution of 0.5 an impact at 1 leaves at 0.5. The impact at 0.3 is slow enough to
    // be stopped outright and registered as a resting contact.
    struct Case {
        float speed;
        float leaves;
        uint32_t resting;
    } cases[] = {{1.0f, 0.5f, 0}, {0.3f, 0.0f, 1}};
    for (const Case& k : cases) {
        SCWorld w;
        rigid_body b;
        w.InitBody(&b, SC_BODY_SPHERE, true, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.45f, 0.0f);
        SCBodyConfiguration& t = b.config[w.targetIndex];
        t.velocity = MpVector3D(0.0f, -k.speed, 0.0f);
        w.contactCount = 0;
        // The depth of 0.3 is wrong on purpose. The centre is 0.45 above the point and the radius
        // is 0.5, so 0.05 must be stored, and the push is that depth along the normal.
        w.AddContact(&b, nullptr, 0.3f, MpVector3D(0.0f, 1.0f, 0.0f), MpVector3D(0.0f, 0.0f, 0.0f));
        // A sphere's depth is measured from its centre, whatever was reported.
        EXPECT_NEAR(0.05f, w.contacts[0].depth, 1e-6f);
        EXPECT_NEAR(0.05f, t.largestPush.y, 1e-6f);
        w.ResolveCollisions(w.targetIndex);
        EXPECT_NEAR(k.leaves, t.velocity.y, 1e-5f) << k.speed;
        EXPECT_EQ(k.resting, w.restingCount) << k.speed;
        EXPECT_EQ(k.resting, t.registeredCount) << k.speed;
    }
}

TEST_F(SolverTest, FrictionSlowsASlidingContactAndSkipsAHeadOnOne) {
    rigid_body b;
    world.InitBody(&b, SC_BODY_SPHERE, true, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.0f);
    SCBodyConfiguration& t = Now(b);
    t.velocity = MpVector3D(2.0f, -1.0f, 0.0f);
    world.AddContact(&b, nullptr, 0.0f, MpVector3D(0.0f, 1.0f, 0.0f), MpVector3D());
    world.ResolveCollisions(world.targetIndex);
    EXPECT_NEAR(0.0f, t.velocity.y, 1e-5f);
    EXPECT_LT(t.velocity.x, 2.0f);
    EXPECT_TRUE(Finite(t));

    rigid_body c;
    world.InitBody(&c, SC_BODY_SPHERE, true, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.0f);
    // Straight down there is no sliding direction. Normalising a zero tangent would give NaN,
    // which is why the result is tested for being finite.
    Now(c).velocity = MpVector3D(0.0f, -1.0f, 0.0f);
    // Drops the contact of the first sphere, which would otherwise be resolved a second time along
    // with this one.
    world.contactCount = 0;
    world.AddContact(&c, nullptr, 0.0f, MpVector3D(0.0f, 1.0f, 0.0f), MpVector3D());
    world.ResolveCollisions(world.targetIndex);
    EXPECT_TRUE(Finite(Now(c)));
    EXPECT_EQ(0.0f, Now(c).velocity.x);
}

TEST_F(SolverTest, TwoBodiesShareTheImpulse) {
    rigid_body a, b;
    world.InitBody(&a, SC_BODY_SPHERE, true, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    world.InitBody(&b, SC_BODY_SPHERE, true, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    Now(a).velocity = MpVector3D(0.0f, -1.0f, 0.0f);
    // The normal points from the second body towards the first, here up from b to a.
    world.AddContact(&a, &b, 0.0f, MpVector3D(0.0f, 1.0f, 0.0f), MpVector3D(0.0f, 0.5f, 0.0f));
    world.ResolveCollisions(world.targetIndex);
    // Equal masses, elastic: the velocities swap.
    EXPECT_NEAR(0.0f, Now(a).velocity.y, 1e-5f);
    EXPECT_NEAR(-1.0f, Now(b).velocity.y, 1e-5f);
    EXPECT_EQ(0u, world.restingCount);
}

TEST_F(SolverTest, BodyOnThreeContactsWhosePushesCancelStops) {
    rigid_body b;
    world.InitBody(&b, SC_BODY_BOX, true, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.0f);
    SCBodyConfiguration& t = Now(b);
    t.velocity = MpVector3D(0.3f, 0.1f, 0.0f);
    t.angularMomentum = MpVector3D(0.2f, 0.0f, 0.1f);
    t.angularVelocity = MpVector3D(0.2f, 0.0f, 0.1f);
    // Planted by hand as the contacts of an earlier sub-step would leave them. The pushes of 0.5
    // and -0.5 along x cancel, and the 0.1 left on y is small enough for the body to be stopped.
    t.registeredCount = 3;
    t.largestPush = MpVector3D(0.5f, 0.1f, 0.0f);
    t.mostNegativePush = MpVector3D(-0.5f, 0.0f, 0.0f);
    world.Step(0.005f);
    EXPECT_EQ(0u, b.awake);
    EXPECT_EQ(1.0f, b.restFactor);
    const SCBodyConfiguration& n = Now(b);
    EXPECT_EQ(0.0f, R0Vec3Length(&n.velocity));
    EXPECT_EQ(0.0f, R0Vec3Length(&n.angularMomentum));
    EXPECT_FLOAT_EQ(0.5f, n.position.y);

    // Pushes that do not cancel leave the body moving.
    rigid_body c;
    world.InitBody(&c, SC_BODY_BOX, true, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.0f);
    // Damping alone takes only about 0.00006 from 0.3 in one sub-step, so a result above 0.29
    // means that the body was not braked.
    Now(c).velocity = MpVector3D(0.3f, 0.0f, 0.0f);
    Now(c).registeredCount = 3;
    Now(c).largestPush = MpVector3D(0.5f, 0.0f, 0.0f);
    world.Step(0.005f);
    EXPECT_EQ(1u, c.awake);
    EXPECT_GT(Now(c).velocity.x, 0.29f);
}

TEST_F(SolverTest, ContactsBeyondTheLastSlotReplaceIt) {
    rigid_body b;
    world.InitBody(&b, SC_BODY_BOX_HALF_SIZES, true, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f, 3.0f,
                   4.0f);
    // One contact too many, each marked by its x. The last one, 1024, overwrites 1023 in the final
    // slot and 1022 stays where it was, while the body's own count still goes up to 1025.
    for (uint32_t i = 0; i < SC_MAX_CONTACTS + 1; ++i) {
        world.AddContact(&b, nullptr, 0.0f, MpVector3D(0.0f, 1.0f, 0.0f),
                         MpVector3D(static_cast<float>(i), 0.0f, 0.0f));
    }
    EXPECT_EQ(SC_MAX_CONTACTS, world.contactCount);
    EXPECT_EQ(1024.0f, world.contacts[SC_MAX_CONTACTS - 1].point.x);
    EXPECT_EQ(1022.0f, world.contacts[SC_MAX_CONTACTS - 2].point.x);
    EXPECT_EQ(SC_MAX_CONTACTS + 1, Now(b).contactCount);
    EXPECT_EQ(0, Now(b).free);
    EXPECT_EQ(SC_STATE_COLLIDING, world.state);
    // A box of half sizes has its position as the reference point and no push.
    EXPECT_EQ(4.0f, world.contacts[0].referencePoint.z);
    EXPECT_EQ(0.0f, Now(b).largestPush.y);
}

TEST_F(SolverTest, BoxLeftOnTheFloorStaysFinite) {
    rigid_body box;
    world.InitBody(&box, SC_BODY_BOX, true, 1.0f, 0.2f, 0.6f, 1.0f, 1.0f, 1.0f, 0.0f, 0.6f, 0.0f);
    box.ComputeMassProperties(true, 1.0f);
    // Tilted a little so that it lands on a corner first.
    Now(box).angularMomentum = MpVector3D(0.01f, 0.0f, 0.02f);
    world.SetCollisionCallback(FloorContacts);
    for (int i = 0; i < 600; ++i) {
        world.Step(1.0f / 60.0f);
        // Stops at the first bad frame, so that the message names the frame where the values broke
        // down.
        ASSERT_TRUE(Finite(Now(box))) << i;
    }
    // Settled on its face and put to rest.
    EXPECT_NEAR(0.5f, Now(box).position.y, 0.01f);
    EXPECT_NEAR(1.0f, Now(box).orientation.m[1][1], 0.001f);
    EXPECT_EQ(0u, box.awake);
}

TEST_F(SolverTest, RemovingABodyWithRestingContactsLeavesNoReference) {
    // On the heap so that it can be freed after its removal; a pointer left in the world then
    // becomes a read of freed memory.
    auto* b = new rigid_body;
    rigid_body other;
    world.InitBody(&other, SC_BODY_SPHERE, true, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 5.0f, 0.4f,
                   0.0f);
    world.InitBody(b, SC_BODY_SPHERE, true, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.4f, 0.0f);
    // Joins both bodies, so removing either must unlink it. The spring itself belongs to the test.
    SCSpring spring = {10.0f, 1.0f, b, MpVector3D(), &other, MpVector3D(), nullptr};
    world.AddSpring(&spring);
    world.SetCollisionCallback(FloorContacts);
    world.Step(0.005f);
    ASSERT_GE(world.restingCount, 1u);
    world.RemoveBody(b);
    EXPECT_EQ(1u, world.bodyCount);
    EXPECT_EQ(0u, world.springCount);
    EXPECT_EQ(nullptr, world.springs);
    for (uint32_t i = 0; i < world.restingCount; ++i)
        EXPECT_EQ(&other, world.contacts[world.resting[i]].bodyA);
    delete b;
    world.Step(0.02f); // reads the resting contacts: clean under the sanitizer
    EXPECT_TRUE(Finite(Now(other)));
}

TEST_F(SolverTest, StaticBodyNeverMoves) {
    rigid_body s;
    // Its centre is 0.25 up with a half height of 0.5, so it starts deep in the floor. Neither
    // side of the contact has an inverse mass, and an impulse divided by their sum would not be
    // finite.
    world.InitBody(&s, SC_BODY_BOX, true, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.25f, 0.0f);
    EXPECT_EQ(0.0f, s.inverseMass);
    world.SetCollisionCallback(FloorContacts);
    s.AddForce(MpVector3D(1.0f, 0.0f, 0.0f));
    for (int i = 0; i < 60; ++i)
        world.Step(1.0f / 60.0f);
    EXPECT_TRUE(Finite(Now(s)));
    EXPECT_EQ(0.0f, Now(s).position.x);
    EXPECT_EQ(0.25f, Now(s).position.y);
}

TEST_F(SolverTest, SpringPullsBodiesTogether) {
    rigid_body a;
    world.InitBody(&a, SC_BODY_SPHERE, true, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f, 0.0f, 0.0f);
    a.gravityOn = 0;
    // With no first body, its anchor is a point of the world, here the origin. The stretch is
    // therefore 2 and the force -4 x 2, which on mass 1 over 0.005 s gives -0.04.
    SCSpring fixed = {4.0f, 0.0f, nullptr, MpVector3D(), &a, MpVector3D(), nullptr};
    world.AddSpring(&fixed);
    world.Step(0.005f);
    // -stiffness x d on body B: (-8, 0, 0) over one sub-step.
    EXPECT_NEAR(-0.04f, Now(a).velocity.x, 1e-5f);
}

TEST_F(SolverTest, OrientationStaysOrthonormalWhileSpinning) {
    rigid_body b;
    world.InitBody(&b, SC_BODY_BOX, true, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f);
    b.gravityOn = 0;
    Now(b).angularMomentum = MpVector3D(0.3f, 0.5f, 0.1f);
    Now(b).angularVelocity = MpVector3D(0.3f, 0.5f, 0.1f);
    // 400 sub-steps of 5 ms, enough for rounding errors to pile up if the matrix were not kept
    // orthonormal.
    world.Step(2.0f);
    const SCMatrix3& o = Now(b).orientation;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Dot product of columns i and j: 1 for a column with itself and 0 for two different
            // ones.
            const float d = o.m[0][i] * o.m[0][j] + o.m[1][i] * o.m[1][j] + o.m[2][i] * o.m[2][j];
            EXPECT_NEAR(i == j ? 1.0f : 0.0f, d, 1e-4f) << i << j;
        }
    }
    // Makes sure the body really turned, since an untouched identity matrix would pass the loop
    // above.
    EXPECT_NE(1.0f, o.m[0][0]);
}

} // namespace
