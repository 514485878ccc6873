// Rigid bodies: the entity's readers and setters, attaching objects (defaults,
// shapes, rigid-body records), the frame step, contacts gathered from the
// world object and from other objects, and the toy module's sensor rule.
#include "engine/host/host_clock_fake.h"
#include "engine/platform/rs_manager.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/mp_rigid.h"
#include "tests/engine/scene/cl_collision_test_util.h"
#include "tests/support/heap_exhaustion.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/trace_capture.h"
#include "tools/content/archive_writer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The tolerance is absolute and applies to each component alone, so a failure names the axis that
// differs.
void ExpectVector(const MpVector3D& v, float x, float y, float z, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// One infinite or NaN component is enough to make this false, which is how the step tests notice a
// solver that has diverged.
bool Finite(const MpVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A body in a world of its own, as the module makes them.
class EntityTest : public ::testing::Test {
  protected:
    // The mass is set to 1 because a body whose mass reads 0 counts as static and would ignore the
    // velocity tests; the mass test also starts from this value.
    void SetUp() override {
        world.AddBody(&entity, true);
        entity.SetMass(1.0f);
    }
    // Members are destroyed in reverse order, entity before world, so the body has to leave the
    // world's list here or the world would still point at a dead entity.
    void TearDown() override { world.RemoveBody(&entity); }

    SCWorld world;
    SCEntity entity;
};

TEST_F(EntityTest, DampingIsOffOnlyWhenBothValuesAreZero) {
    struct Case {
        float linear, angular; // set in this order
        float readLinear, readAngular;
    };
    const Case cases[] = {
        {0.3f, 0.2f, 0.3f, 0.2f},
        {0.0f, 0.2f, 0.0f, 0.2f},
        {0.3f, 0.0f, 0.3f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Both dampings start at 0.5, so each case begins with damping on. In the last case the
        // linear zero comes while the angular value is still 0.5; the switch may drop only once
        // the second zero arrives.
        entity.SetAngularDamping(0.5f);
        entity.SetLinearDamping(0.5f);
        entity.SetLinearDamping(c.linear);
        entity.SetAngularDamping(c.angular);
        EXPECT_EQ(entity.dampingOn, (c.linear != 0.0f || c.angular != 0.0f) ? 1 : 0);
        EXPECT_EQ(entity.GetLinearDamping(), c.readLinear);
        EXPECT_EQ(entity.GetAngularDamping(), c.readAngular);
    }
    // Damping off hides the stored values.
    entity.SetLinearDamping(0.7f);
    entity.SetLinearDamping(0.0f);
    // Written past the setter, so dampingOn stays 0 and the reader answers 0 although 0.4 is
    // stored. The angular value is still 0 from the last case, which is what let the setter above
    // switch damping off.
    entity.linearDamping = 0.4f;
    EXPECT_EQ(entity.GetLinearDamping(), 0.0f);
}

TEST_F(EntityTest, GravityAnswersOnlyWhenBodyAndWorldHaveItOn) {
    // The sevens are a marker: a call that fails must leave the caller's vector as it was, so they
    // have to survive the -8005 answers below.
    MpVector3D out(7, 7, 7);
    ASSERT_EQ(entity.GetGravity(&out), 0);
    ExpectVector(out, 0, -32, 0);
    entity.SetGravityEnabled(false);
    EXPECT_FALSE(entity.IsGravityEnabled());
    out = MpVector3D(7, 7, 7);
    EXPECT_EQ(entity.GetGravity(&out), -8005);
    ExpectVector(out, 7, 7, 7);
    // The form that returns a vector has no error code to give, so switched-off gravity reads as
    // zero there.
    ExpectVector(entity.GetGravityVec(), 0, 0, 0);
    entity.SetGravityEnabled(true);
    // The body's own switch is back on, so this failure comes from the world's switch alone.
    world.gravityOn = 0;
    EXPECT_EQ(entity.GetGravity(&out), -8005);
    ExpectVector(out, 7, 7, 7);
}

TEST_F(EntityTest, ConstantForceIsPresentOnlyWhenNotZero) {
    MpVector3D out(7, 7, 7);
    EXPECT_EQ(entity.GetConstantForce(&out), -8004);
    ExpectVector(out, 7, 7, 7);
    entity.SetConstantForce(MpVector3D(1, 2, 3));
    ASSERT_EQ(entity.GetConstantForce(&out), 0);
    ExpectVector(out, 1, 2, 3);
    // Setting a zero vector counts as clearing: afterwards the reader reports the force as absent,
    // just as it does after ClearConstantForce.
    entity.SetConstantForce(MpVector3D());
    EXPECT_EQ(entity.GetConstantForce(&out), -8004);
    entity.SetConstantForce(MpVector3D(0, 5, 0));
    entity.ClearConstantForce();
    EXPECT_EQ(entity.GetConstantForce(&out), -8004);
    ExpectVector(entity.GetConstantForceVec(), 0, 0, 0);
}

TEST_F(EntityTest, ExtraParametersAreKeptApart) {
    entity.SetExtraParameter1(1.5f);
    entity.SetExtraParameter2(2.5f);
    entity.SetExtraParameter3(3.5f);
    entity.SetExtraParameter4(4.5f);
    EXPECT_EQ(entity.GetExtraParameter1(), 1.5f);
    EXPECT_EQ(entity.GetExtraParameter2(), 2.5f);
    EXPECT_EQ(entity.GetExtraParameter3(), 3.5f);
    EXPECT_EQ(entity.GetExtraParameter4(), 4.5f);
    // Parameters count from 1 and the array from 0, so this clears extra[2]. It resets both the
    // value and the present mark, and the neighbour in extra[3] must keep both of its own.
    entity.ClearExtraParameter3();
    EXPECT_EQ(entity.GetExtraParameter3(), 0.0f);
    EXPECT_EQ(entity.extra[2].present, 0);
    EXPECT_EQ(entity.extra[3].present, 1);
    EXPECT_EQ(entity.GetExtraParameter4(), 4.5f);
}

TEST_F(EntityTest, MassOfAStaticBodyReadsZero) {
    EXPECT_FLOAT_EQ(entity.GetMass(), 1.0f);
    entity.SetMass(4.0f);
    EXPECT_FLOAT_EQ(entity.GetMass(), 4.0f);
    // Zero, negative, infinite and NaN masses all turn the body static instead of being stored, so
    // no later division by mass can pick them up.
    for (float bad : {0.0f, -1.0f, INFINITY, NAN}) {
        entity.SetMass(bad);
        EXPECT_EQ(entity.GetMass(), 0.0f) << bad;
    }
    entity.SetShapeType(SC_BODY_BOX, 2, 1, 4);
    // The loop left the body static; a density gives it a mass again, worked out from the box
    // sizes set just before.
    entity.SetDensity(0.5f);
    EXPECT_FLOAT_EQ(entity.GetMass(), 4.0f); // 0.5 x 2 x 1 x 4
}

TEST_F(EntityTest, TransformRowsAreTheAxesAndThePosition) {
    R0Matrix m;
    R0MatrixIdentity(&m);
    // A turn about y has off-diagonal terms of opposite sign, so rows mistaken for columns would
    // show up in the comparison.
    R0MatrixRotateY(&m, 0.5f);
    m.m[3][0] = 1;
    m.m[3][1] = 2;
    m.m[3][2] = 3;
    entity.SetTransform(m);
    const R0Matrix back = entity.GetTransformMatrix();
    // Row 3 carries the position, so it is compared too; the fourth column is left out, as it
    // holds neither an axis nor the position.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(back.m[r][c], m.m[r][c]) << r << "," << c;
    ExpectVector(entity.GetOrientationRightVec(), m.m[0][0], m.m[0][1], m.m[0][2]);
    ExpectVector(entity.GetOrientationUpVec(), m.m[1][0], m.m[1][1], m.m[1][2]);
    ExpectVector(entity.GetOrientationAtVec(), m.m[2][0], m.m[2][1], m.m[2][2]);
    ExpectVector(entity.GetPositionVec(), 1, 2, 3);
    // Between steps the newest configuration is the target one.
    ExpectVector(entity.config[world.targetIndex].position, 1, 2, 3);

    // The arguments are the at and up vectors; right follows as up x at. Here (0, 1, 0) x (1, 0,
    // 0) = (0, 0, -1), which fixes the handedness.
    EXPECT_EQ(entity.SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0)), 0);
    ExpectVector(entity.GetOrientationAtVec(), 1, 0, 0);
    ExpectVector(entity.GetOrientationUpVec(), 0, 1, 0);
    ExpectVector(entity.GetOrientationRightVec(), 0, 0, -1);
}

TEST_F(EntityTest, AngularVelocityReadsBackAsSet) {
    // Unequal sides give a different inertia about each axis, and the turned orientation mixes
    // those axes. With a sphere, a mistake between body and world space would go unseen.
    entity.SetShapeType(SC_BODY_BOX, 1, 2, 3);
    entity.SetMass(2.0f);
    entity.SetOrientation(MpVector3D(0.6f, 0, 0.8f), MpVector3D(0, 1, 0));
    entity.SetAngularVelocity(MpVector3D(1, -2, 0.5f));
    ExpectVector(entity.GetAngularVelocityVec(), 1, -2, 0.5f);
    // The momentum is the one integration turns back into that velocity.
    world.Step(0.001f);
    // With unequal inertia the velocity drifts a little even without torque, so after one
    // millisecond the check is looser than the exact read-back above.
    const MpVector3D w = entity.GetAngularVelocityVec();
    EXPECT_NEAR(w.y, -2.0f, 0.05f);
    // A static body cannot turn.
    entity.SetMass(0.0f);
    entity.SetAngularVelocity(MpVector3D(1, 1, 1));
    ExpectVector(entity.GetAngularVelocityVec(), 0, 0, 0);
}

TEST_F(EntityTest, ForcesGoToTheNextStep) {
    // The body stands off the origin so that the lever arm matters. Measured from the body it is
    // (1, 1, 0) - (1, 0, 0) = (0, 1, 0); measured from the origin the torque would come out as (3,
    // -3, 0).
    entity.SetPosition(MpVector3D(1, 0, 0));
    entity.SetForce(MpVector3D(1, 0, 0));
    entity.AddForce(MpVector3D(0, 2, 0));
    entity.AddForceAtPoint(MpVector3D(0, 0, 3), MpVector3D(1, 1, 0));
    // The three calls add up: SetForce starts the sum at (1, 0, 0), and the force at a point
    // counts in full here as well as in the torque.
    ExpectVector(entity.GetForceVec(), 1, 2, 3);
    ExpectVector(entity.GetTorqueVec(), 3, 0, 0); // (0, 1, 0) x (0, 0, 3)
    entity.AddTorque(MpVector3D(0, 1, 0));
    MpVector3D torque;
    entity.GetTorque(&torque);
    ExpectVector(torque, 3, 1, 0);
    EXPECT_EQ(entity.SetTorque(MpVector3D()), 0);
    ExpectVector(entity.GetTorqueVec(), 0, 0, 0);
}

// The module in a level with the collision manager, bounds records and a
// resource folder for rigid-body records.
class RigidBodyTest : public ClCollisionManagerTest {
  protected:
    void SetUp() override {
        ClCollisionManagerTest::SetUp();
        ASSERT_TRUE(sandbox.Ready());
        // The pointer is static and outlives a test, so it is cleared here before the service can
        // hand out an object from an earlier one.
        avatar = nullptr;
        R0ApplicationServices services{};
        // The lambda captures nothing, so it can reach the avatar only because that member is
        // static. Tests change the answer by assigning the member.
        services.AvatarObject = [] { return avatar; };
        EngineSetApplicationServices(&services);
    }
    void TearDown() override {
        EngineSetApplicationServices(nullptr);
        ClCollisionManagerTest::TearDown();
    }
    // A ball of the radius attached to the module, in the collision cache.
    ObPosition* Body(SCPhysics& physics, const MpVector3D& at, float radius = 0.5f) {
        // Two registrations are made: the physics module and the collision cache. A test that
        // drops its ball before the end has to undo both, as the loops below do.
        ObPosition* ball = Ball(at, radius);
        EXPECT_EQ(ball->SetPhysicsModule(&physics), 0);
        EXPECT_EQ(ClCollisionManager::AddObject(ball), 0);
        return ball;
    }
    // Gives null for an object without a module or with a module of another kind.
    static SCEntity* Entity(ObPosition* object) { return SCPhysics::GetEntity(object); }
    // Rigid-body records of 27 words each (word 0, the flags, as a number).
    void LoadPhysicsRecords(const std::vector<std::vector<float>>& records, bool riff) {
        // The record's first word is written as an integer and the rest as floats. Flags can
        // travel in the float vector because such small whole numbers are exact in a float.
        std::vector<ArchiveElement> elements;
        for (const std::vector<float>& words : records) {
            // The element bytes and the form around them must agree on byte order; this
            // constructor takes the opposite sense of the flag that FormRecord takes.
            ArchiveBytes bytes(!riff);
            bytes.U32(uint32_t(words[0]));
            for (size_t i = 1; i < words.size(); ++i)
                bytes.F32(words[i]);
            elements.push_back(bytes);
        }
        ArchiveWriter archive;
        archive.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_KEPT, 0, elements, riff);
        // A failed ASSERT returns from this helper alone, so the calling test would carry on
        // without the records and fail at its own checks.
        ASSERT_TRUE(archive.Save(sandbox.App() + "/rigid.qvr"));
        ASSERT_EQ(RsResourceManager::LoadResourceFile("rigid.qvr"), 0);
    }

    static ObBase* avatar;
    LocationSandbox sandbox;
    SCPhysics physics;
};

ObBase* RigidBodyTest::avatar = nullptr;

TEST_F(RigidBodyTest, AttachingWithTheDefaultParameter) {
    ObPosition* object = Position();
    object->SetPosition(MpVector3D(1, 2, 3), OB_SPACE_WORLD);
    // Set beforehand so that the checks at the end can see attaching clear it again.
    object->flags |= OB_FLAG_COLLIDE_WORLD;
    ASSERT_EQ(object->SetPhysicsModule(&physics), 0);
    SCEntity* entity = Entity(object);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(physics.world.bodyCount, 1u);
    EXPECT_EQ(physics.world.bodies, entity);
    EXPECT_EQ(entity->world, &physics.world);
    EXPECT_EQ(entity->owner, object);
    EXPECT_FLOAT_EQ(entity->GetMass(), 1.0f);
    EXPECT_EQ(entity->GetRestitution(), 0.0f);
    EXPECT_EQ(entity->GetFriction(), 1.0f);
    EXPECT_FLOAT_EQ(entity->GetLinearDamping(), 0.3f);
    EXPECT_FLOAT_EQ(entity->GetAngularDamping(), 0.3f);
    EXPECT_TRUE(entity->IsGravityEnabled());
    // Without a sphere or box the body keeps the default sphere.
    EXPECT_EQ(entity->type, SC_BODY_SPHERE);
    // Sizes are full extents, not radii: in the next test a radius of 2 gives 4. The default
    // sphere therefore has a radius of 0.25.
    ExpectVector(entity->sizes, 0.5f, 0.5f, 0.5f);
    ExpectVector(entity->GetPositionVec(), 1, 2, 3);
    EXPECT_EQ(object->flags & OB_FLAG_COLLIDE_WORLD, 0u);
    EXPECT_NE(object->flags & OB_FLAG_COLLIDE_STILL, 0u);
    // Compared with the whole mask, since a plain non-zero check would pass with a single group
    // bit set.
    EXPECT_EQ(object->flags & OB_FLAG_COLLISION_GROUPS, OB_FLAG_COLLISION_GROUPS);
}

TEST_F(RigidBodyTest, TheCollisionShapeGivesTheBodyTypeAndSizes) {
    struct Case {
        BoundsShape volume;
        int32_t type;
        MpVector3D sizes;
        // For a solid sphere the inertia is 2/5 m r², so radius 2 gives an inverse of 5 / 8. For
        // the box it is m (1² + 4²) / 12 about x, so the inverse is 12 / 17.
        float inverseInertiaX; // for mass 1
    };
    BoundsShape sphere;
    sphere.kind = R0_BOUNDS_SPHERE;
    sphere.radius = sphere.secondRadius = 2;
    BoundsShape box;
    box.kind = R0_BOUNDS_BOX;
    // The box is not centred on y, running from 0 to 1, so its size there must come from max - min
    // = 1 and not from doubling max.
    box.min[0] = -1, box.min[1] = 0, box.min[2] = -2;
    box.max[0] = 1, box.max[1] = 1, box.max[2] = 2;
    box.radius = box.secondRadius = 3;
    const Case cases[] = {
        {sphere, SC_BODY_SPHERE, MpVector3D(4, 4, 4), 5.0f / (2.0f * 4.0f)},
        {box, SC_BODY_BOX, MpVector3D(2, 1, 4), 12.0f / (1.0f + 16.0f)},
    };
    for (const Case& c : cases) {
        ObPosition* object = Position();
        object->SetCollisionModel(Model(c.volume));
        ASSERT_EQ(object->SetPhysicsModule(&physics), 0);
        const SCEntity* entity = Entity(object);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->type, c.type);
        ExpectVector(entity->sizes, c.sizes.x, c.sizes.y, c.sizes.z);
        EXPECT_FLOAT_EQ(entity->inverseInertia.m[0][0], c.inverseInertiaX);
        // The const pointer above cannot be used for this call, so the entity is fetched again.
        // The copy reports a geometry type, which is a separate numbering from the body type.
        MpShape copy = Entity(object)->CopyShape();
        EXPECT_EQ(copy.GetType(),
                  c.type == SC_BODY_BOX ? int32_t(MP_GEOMETRY_BOX) : int32_t(MP_GEOMETRY_SPHERE));
    }
}

// Either byte order of the archive (true: little-endian).
class RigidBodyRecordTest : public RigidBodyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RigidBodyRecordTest, ARigidBodyRecordSetsTheBody) {
    // flags: density, extra parameters 3 and 2, constant force, gravity on.
    std::vector<float> words(27, 0.0f);
    // The flags decide which words count. The same slots are filled in both records, so what
    // differs between the two bodies comes from the flags and from word 4.
    words[0] = float(0x1 | 0x2 | 0x10 | 0x20 | 0x80);
    words[1] = 1, words[2] = 2, words[3] = 3; // constant force
    words[4] = 2;                             // density
    words[5] = 0.5f;                          // restitution
    words[6] = 0.25f;                         // friction
    words[7] = 0.1f, words[8] = 0.2f;         // dampings
    words[9] = 4, words[10] = 5, words[11] = 6;
    // Each value equals its own word index, so a reader using a wrong offset would show which word
    // it took.
    words[15] = 15, words[24] = 24; // extra parameters 3 and 2
    std::vector<float> second = words;
    // Constant force and friction are still filled in from the copy, yet this body must read
    // friction 1 and no constant force, because the flags do not ask for the stored values.
    second[0] = float(0x40); // a mass, friction reset, gravity off
    second[4] = 3;
    LoadPhysicsRecords({words, second}, GetParam());

    BoundsShape box;
    box.kind = R0_BOUNDS_BOX;
    box.max[0] = box.max[1] = box.max[2] = 1;
    box.radius = box.secondRadius = 2;
    ObPosition* object = Position();
    object->SetCollisionModel(Model(box));
    // With the top bit set the parameter picks a loaded record by its low bits: 0x80000000 is the
    // first record and 0x80000001 the second.
    object->moduleParameter = 0x80000000u;
    ASSERT_EQ(object->SetPhysicsModule(&physics), 0);
    SCEntity* entity = Entity(object);
    ASSERT_NE(entity, nullptr);
    EXPECT_FLOAT_EQ(entity->GetMass(), 2.0f); // density 2 x volume 1
    EXPECT_EQ(entity->GetRestitution(), 0.5f);
    EXPECT_EQ(entity->GetFriction(), 0.25f);
    EXPECT_FLOAT_EQ(entity->GetLinearDamping(), 0.1f);
    EXPECT_FLOAT_EQ(entity->GetAngularDamping(), 0.2f);
    ExpectVector(entity->GetVelocityVec(), 4, 5, 6);
    ExpectVector(entity->GetConstantForceVec(), 1, 2, 3);
    EXPECT_TRUE(entity->IsGravityEnabled());
    EXPECT_EQ(entity->GetExtraParameter3(), 15.0f);
    EXPECT_EQ(entity->GetExtraParameter2(), 24.0f);
    // Parameters 1 and 4 were not flagged, so they stay absent instead of being present with a
    // zero.
    EXPECT_EQ(entity->extra[0].present, 0);
    EXPECT_EQ(entity->extra[3].present, 0);

    ObPosition* other = Position();
    other->moduleParameter = 0x80000001u;
    ASSERT_EQ(other->SetPhysicsModule(&physics), 0);
    // Word 4 is taken as the mass itself here, without multiplying by a volume as the density
    // record did.
    EXPECT_FLOAT_EQ(Entity(other)->GetMass(), 3.0f);
    EXPECT_EQ(Entity(other)->GetFriction(), 1.0f);
    EXPECT_FALSE(Entity(other)->IsGravityEnabled());
    MpVector3D none;
    EXPECT_EQ(Entity(other)->GetConstantForce(&none), -8004);
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, RigidBodyRecordTest, ::testing::Bool());

TEST_F(RigidBodyTest, ARecordThatCannotBeLockedLeavesAStaticBody) {
    ObPosition* object = Position();
    // No records are loaded in this test, so the index leads nowhere. Attaching still succeeds,
    // but the body gets mass 0.
    object->moduleParameter = 0x80000033u;
    ASSERT_EQ(object->SetPhysicsModule(&physics), 0);
    SCEntity* entity = Entity(object);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetMass(), 0.0f);
    // The step would pull a movable body down by gravity; a static one has to stay at the origin
    // together with its object.
    physics.world.Step(0.05f);
    ExpectVector(entity->GetPositionVec(), 0, 0, 0);
    ExpectVector(object->GetPositionVec(OB_SPACE_WORLD), 0, 0, 0);
}

TEST_F(RigidBodyTest, WithoutMemoryNothingIsAttached) {
    ObPosition* object = Position();
    int32_t direct = 0, through = 0;
    uintptr_t word = 0;
    // The results go into locals and are compared once memory is back, because a failing
    // expectation may need to allocate for its message.
    WithoutMemory([&] {
        direct = physics.AttachObject(object, SC_DEFAULT_PARAMETER, &word);
        through = object->SetPhysicsModule(&physics);
    });
    EXPECT_EQ(direct, -4);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(through, -4);
    // The object must not keep a module whose attach failed, or it would be left pointing at one
    // that holds no body for it.
    EXPECT_EQ(object->GetPhysicsModule(), nullptr);
    EXPECT_EQ(physics.world.bodyCount, 0u);
}

TEST_F(RigidBodyTest, OnlyObjectsOfARigidBodyModuleHaveAnEntity) {
    ObPosition* object = Position();
    EXPECT_EQ(Entity(object), nullptr);
    MovementPhysics movement;
    ASSERT_EQ(object->SetPhysicsModule(&movement), 0);
    // The object's data word now belongs to the movement module, so it must not be read as a rigid
    // body.
    EXPECT_EQ(Entity(object), nullptr);
    // Detaching from the wrong module touches nothing of the other's word.
    EXPECT_EQ(physics.DetachObject(object), 0);
    ASSERT_EQ(object->SetPhysicsModule(&physics), 0);
    EXPECT_NE(Entity(object), nullptr);
    ASSERT_EQ(object->SetPhysicsModule(nullptr), 0);
    EXPECT_EQ(physics.world.bodyCount, 0u);
    EXPECT_EQ(object->physicsData, 0u);
    EXPECT_EQ(Entity(object), nullptr);
}

TEST_F(RigidBodyTest, DetachingTakesTheBodyOutOfAStepThatHadContacts) {
    ASSERT_EQ(EvEventManager::ActivateObject(UseWorld(10.0f)), 1000);
    // The lowest point is 10.45 - 0.5 = 9.95, which is 0.05 inside the surface at 10, so the first
    // step finds a contact. The other ball is far above and stays clear.
    ObPosition* resting = Body(physics, MpVector3D(0, 10.45f, 0));
    ObPosition* kept = Body(physics, MpVector3D(0, 30, 0));
    physics.world.Step(0.005f);
    // Without resting contacts from this step the rest of the test would prove nothing, hence the
    // ASSERT.
    ASSERT_GT(physics.world.restingCount, 0u);
    ASSERT_EQ(resting->SetPhysicsModule(nullptr), 0);
    EXPECT_EQ(physics.world.bodyCount, 1u);
    // Contacts left from the earlier step must not lead back to the detached body; this step would
    // run into them.
    physics.world.Step(0.05f);
    EXPECT_TRUE(Finite(Entity(kept)->GetPositionVec()));
}

TEST_F(RigidBodyTest, TheObjectFollowsItsBody) {
    ObPosition* object = Position();
    ASSERT_EQ(object->SetPhysicsModule(&physics), 0);
    SCEntity* entity = Entity(object);
    entity->SetPosition(MpVector3D(3, 4, 5));
    entity->SetOrientation(MpVector3D(0, 0, -1), MpVector3D(0, 1, 0));
    // The copy goes from the body to the object: the test moved the entity, and this call brings
    // the object to the same pose.
    EXPECT_EQ(physics.OnObjectMoved(object), 0);
    ExpectVector(object->GetPositionVec(OB_SPACE_WORLD), 3, 4, 5);
    ExpectVector(object->GetOrientationAtVec(), 0, 0, -1);
    ExpectVector(object->GetOrientationUpVec(), 0, 1, 0);

    // Each integration step places the object where its body went.
    std::vector<float> heights;
    // The callback cannot capture, so it reaches the list through a static pointer. That pointer
    // refers to a local, so the callback must not run after this test ends.
    static std::vector<float>* seen;
    seen = &heights;
    physics.world.SetPostIntegrationCallback(
        [](rigid_body* body, SCBodyConfiguration* configuration, SCWorld* world) {
            // The object is placed before its height is recorded, which is why the recorded height
            // can be compared exactly with the configuration.
            SCPhysics::SyncObject(body, configuration, world);
            seen->push_back(body->owner->GetPositionVec(OB_SPACE_WORLD).y);
            EXPECT_EQ(seen->back(), configuration->position.y);
        });
    // The world cuts 0.012 s into three integration steps, and with a single body the callback
    // runs once for each.
    physics.world.Step(0.012f);
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_LT(heights[2], heights[1]);
    EXPECT_LT(heights[1], heights[0]);
    EXPECT_EQ(object->GetPositionVec(OB_SPACE_WORLD).y, entity->GetPositionVec().y);
}

TEST_F(RigidBodyTest, TheFrameStepIsTheFrameTimeUpToAQuarterSecond) {
    static float covered;
    // Adds up the time integrated. The callback runs per body, so the test attaches exactly one; a
    // second would double the sum.
    physics.world.SetPostIntegrationCallback(
        [](rigid_body*, SCBodyConfiguration*, SCWorld* world) { covered += world->currentStep; });
    ObPosition* object = Position();
    ASSERT_EQ(object->SetPhysicsModule(&physics), 0);
    EvEventManager::Tick(1); // the frames from here on are timed
    // Two frames lie under the limit and are covered whole; the third, two seconds long, is cut to
    // 0.25 s so a long stall does not turn into a huge step.
    for (uint32_t microseconds : {16000u, 100000u, 2000000u}) {
        covered = 0;
        HostClockAdvanceMicroseconds(microseconds);
        EvEventManager::Tick(0);
        // The expected value uses the frame time the event manager reports, which may be longer
        // than the amount the clock was advanced by.
        const uint32_t frame = EvEventManager::GetMillisecondsDiff();
        EXPECT_GE(frame, microseconds / 1000);
        EXPECT_EQ(physics.PostCollisionUpdate(), 0);
        EXPECT_NEAR(covered, std::min(frame / 1000.0f, 0.25f), 1e-4f) << frame;
    }
}

TEST_F(RigidBodyTest, ABallBouncesOffTheActiveWorldObject) {
    ObWorld* level = UseWorld(10.0f);
    // Inactive first: no contact with the world object, the ball falls on.
    for (bool active : {false, true}) {
        if (active) {
            ASSERT_EQ(EvEventManager::ActivateObject(level), 1000);
        }
        ObPosition* ball = Body(physics, MpVector3D(0, 10.45f, 0));
        SCEntity* entity = Entity(ball);
        entity->SetRestitution(0.5f);
        // With restitution 0.5 an impact at -2 leaves at about +1. Gravity adds 32 x 0.004 = 0.128
        // during the step, which the tolerance of 0.2 takes in.
        entity->SetVelocity(MpVector3D(0, -2, 0));
        physics.world.Step(0.004f);
        const float vy = entity->GetVelocityVec().y;
        if (active) {
            EXPECT_NEAR(vy, 1.0f, 0.2f);
        } else {
            // Without the contact, gravity alone speeds the fall to about -2.13.
            EXPECT_LT(vy, -2.0f);
        }
        // The next pass puts a new ball in the same place, so this one must leave both the module
        // and the cache or the two would collide.
        ball->SetPhysicsModule(nullptr);
        ClCollisionManager::RemoveObject(ball);
    }
}

TEST_F(RigidBodyTest, TwoBallsMeetingShareTheirContact) {
    // The centres are 0.9 apart and the radii add up to 1, so the balls overlap by 0.1 from the
    // start.
    ObPosition* left = Body(physics, MpVector3D(-0.45f, 0, 0));
    ObPosition* right = Body(physics, MpVector3D(0.45f, 0, 0));
    for (ObPosition* ball : {left, right}) {
        Entity(ball)->SetGravityEnabled(false);
        // Equal masses with full restitution swap their velocities, so both must turn back. The
        // checks look at the signs alone, leaving room for damping.
        Entity(ball)->SetRestitution(1.0f);
    }
    Entity(left)->SetVelocity(MpVector3D(2, 0, 0));
    Entity(right)->SetVelocity(MpVector3D(-2, 0, 0));
    physics.world.Step(0.004f);
    EXPECT_LT(Entity(left)->GetVelocityVec().x, 0.0f);
    EXPECT_GT(Entity(right)->GetVelocityVec().x, 0.0f);
    EXPECT_TRUE(Finite(Entity(left)->GetVelocityVec()));
}

TEST_F(RigidBodyTest, ContactsOutsideTheCollectionAreIgnored) {
    ObPosition* a = Body(physics, MpVector3D(0, 0, 0));
    ObPosition* b = Body(physics, MpVector3D(0.5f, 0, 0));
    ClContactInfo record(4);
    record.SetObjects(a, b);
    // The record claims one contact, yet nothing may be added to the world because no step is
    // gathering contacts.
    record.GetResults()->count = 1;
    physics.world.contactCount = 0;
    EXPECT_EQ(physics.ProcessContacts(&record), 0);
    EXPECT_EQ(physics.world.contactCount, 0u);
    R0Matrix proposed;
    R0MatrixIdentity(&proposed);
    EXPECT_EQ(physics.ProcessObjectCollision(a, 0, b, 0, &proposed), 8101);
    // Capture starts after the object call, so the single expected line belongs to the world call.
    TraceCapture trace;
    EXPECT_EQ(physics.ProcessWorldCollision(a, 0, b, 0, &proposed), 8101);
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0],
              "WARNING: Should not get here -> SCPhysics::ProcessWorldCollision.\n");
}

TEST_F(RigidBodyTest, TheToyModuleIgnoresTheAvatarSensors) {
    struct Case {
        const char* key; // the avatar's key naming the other ball, or none
        bool withAvatar;
        bool ignored;
    };
    const Case cases[] = {
        {"dkSensor", true, true},
        {"dkSwingSensor", true, true},
        {nullptr, true, false},
        {"dkSwingSensor", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key != nullptr ? c.key : "none");
        AppPhysics toys;
        ObPosition* ball = Body(toys, MpVector3D(-0.45f, 0, 0));
        ObPosition* sensor = Ball(MpVector3D(0.45f, 0, 0));
        // The avatar's key must hold this id for the ball to count as a sensor.
        sensor->instanceId = 4242;
        ASSERT_EQ(ClCollisionManager::AddObject(sensor), 0);
        // The avatar's dkSensor first holds 7, which is not the other ball's id. The first case
        // overwrites it with 4242, and the third shows that an unrelated id does not suppress the
        // contact.
        ObBase* player = Base();
        (*player)[UtDictKeyFromName("dkSensor")].SetU32(7);
        if (c.key != nullptr)
            (*player)[UtDictKeyFromName(c.key)].SetU32(4242);
        // In the last case the key matches, but no avatar is offered to the module, so the ball
        // collides as usual.
        avatar = c.withAvatar ? player : nullptr;
        SCEntity* entity = Entity(ball);
        entity->SetGravityEnabled(false);
        entity->SetVelocity(MpVector3D(2, 0, 0));
        toys.world.Step(0.004f);
        if (c.ignored) {
            // The balls overlap by 0.1 and approach at 2. Ignored, the contact leaves the speed
            // nearly whole, with a small margin for damping; otherwise it stops or reverses the
            // ball.
            EXPECT_GT(entity->GetVelocityVec().x, 1.9f);
        } else {
            EXPECT_LT(entity->GetVelocityVec().x, 0.1f);
        }
        // The module is local to this pass and goes away at its end, so the ball is detached
        // first.
        ball->SetPhysicsModule(nullptr);
        ClCollisionManager::RemoveObject(ball);
        ClCollisionManager::RemoveObject(sensor);
        avatar = nullptr;
    }
}

TEST_F(RigidBodyTest, ABallLeftOnTheWorldStaysOnItForTenSeconds) {
    ASSERT_EQ(EvEventManager::ActivateObject(UseWorld(100.0f)), 1000);
    // The ball starts 0.01 inside the surface at 100, so it is in contact from the first frame.
    ObPosition* ball = Body(physics, MpVector3D(0, 100.49f, 0));
    SCEntity* entity = Entity(ball);
    // 600 frames of 1/60 s make the ten seconds.
    for (int frame = 0; frame < 600; ++frame) {
        physics.world.Step(1.0f / 60.0f);
        const MpVector3D at = entity->GetPositionVec();
        ASSERT_TRUE(Finite(at) && Finite(entity->GetVelocityVec())) << frame;
        // Resting height is about 100.5. The band allows a sink of 0.2 and a rise of 0.1, so both
        // a slow slide through the surface and a growing bounce end the loop at the frame where
        // they appear.
        ASSERT_GT(at.y, 100.3f) << frame;
        ASSERT_LT(at.y, 100.6f) << frame;
    }
    // Nothing pushes sideways, so a drift in x would come from the contact solving itself.
    EXPECT_NEAR(entity->GetPositionVec().x, 0.0f, 0.01f);
    ExpectVector(ball->GetPositionVec(OB_SPACE_WORLD), entity->GetPositionVec().x,
                 entity->GetPositionVec().y, entity->GetPositionVec().z);
    ball->SetPhysicsModule(nullptr);
}

} // namespace
