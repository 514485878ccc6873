// Movement physics: initial values and the slope, records and their
// lifetimes, the touching list, and the movement step in real frames where
// no probe meets anything (steering, gravity, limits, black ground).
#include "engine/graphics/r0_bounds.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_world.h"
#include "engine/util/ut_key.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/grid_record_writer.h"
#include "tests/support/heap_exhaustion.h"
#include "tests/support/trace_capture.h"

#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace {

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

// Respawn is the subclasses' business; this one counts its calls.
class RecordingMovement : public MovementPhysics {
  public:
    void Respawn(ObPosition* object) override { respawned.push_back(object); }
    // Counts the touching entries whose object is gone when the step starts.
    int32_t OnObjectMoved(ObPosition* object) override {
        goneAtStep = 0;
        if (const MovementEntity* record = GetPhysicsEntity(object))
            for (uint32_t i = 0; i < record->touching.GetCount(); ++i)
                goneAtStep += record->touching.GetData()[i].Get() == nullptr ? 1 : 0;
        return MovementPhysics::OnObjectMoved(object);
    }
    std::vector<ObPosition*> respawned;
    int goneAtStep = -1;
    using MovementPhysics::RecordTouch;
};

uint32_t g_avatarState = 0;
ObBase* g_avatar = nullptr;
uint32_t g_developerFlags = 0;

class MovementPhysicsTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_avatarState = 0;
        g_avatar = nullptr;
        g_developerFlags = 0;
        R0ApplicationServices services{};
        services.GetAvatarState = [] { return g_avatarState; };
        services.AvatarObject = [] { return g_avatar; };
        services.DeveloperFlags = [] { return g_developerFlags; };
        EngineSetApplicationServices(&services);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, ClGridPrepare);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        EvEventManager::Tick(1); // the frames from here on are 16 ms apart
    }
    void TearDown() override {
        RsResourceManager::CallerSlot().world = nullptr;
        EngineSetApplicationServices(nullptr);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        SceneTest::TearDown();
        R0MemHeapReset(1);
    }
    // A queued positioned object. The built-in record's type is one never
    // recorded as touched, so these objects take another.
    ObPosition* Active() {
        ObPosition* object = Position();
        object->typeId = 0x40200002;
        EXPECT_EQ(EvEventManager::ActivateObject(object), 1000);
        return object;
    }
    // One movement step 16 ms after the last.
    int32_t Step(ObPosition* mover) {
        HostClockAdvanceMicroseconds(16000);
        EvEventManager::Tick(0);
        return module.OnObjectMoved(mover);
    }
    // A queued positioned object moved by the module.
    ObPosition* Mover(const MpVector3D& at) {
        ObPosition* object = Active();
        object->SetPosition(at, OB_SPACE_WORLD);
        EXPECT_EQ(object->SetPhysicsModule(&module), 0);
        return object;
    }
    // A prepared heightfield bounds record over a 4 x 4 grid of cells of
    // size 10 from (-20, -20), each cell's first value given.
    const void* GroundModel(uint32_t value) {
        GridRecordLayout layout;
        layout.width = layout.depth = 4;
        layout.cellSize = 10;
        layout.origin[0] = layout.origin[2] = -20;
        layout.values.assign(2 * 16, value);
        BoundsShape volume;
        volume.kind = R0_BOUNDS_HEIGHTFIELD;
        volume.radius = volume.secondRadius = 40;
        BoundsRecordWriter writer(volume);
        writer.Geometry(GridRecord(layout));
        records.push_back(writer.Bytes());
        // Prepared on heap 1, whose reset at the end drops the volumes.
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        EXPECT_EQ(R0BoundsPrepareRecord(reinterpret_cast<RsRecord*>(records.back().data())), 0);
        R0MemSetCurrentHeap(saved);
        return records.back().data();
    }
    MovementEntity* Record(ObPosition* object) { return MovementPhysics::GetPhysicsEntity(object); }
    static float F32(ObBase* object, const char* name) {
        return (*object)[Key(name)].GetF32Const();
    }
    static void SetF32(ObBase* object, const char* name, float value) {
        (*object)[Key(name)].SetF32(value);
    }

    RecordingMovement module;
    std::deque<std::vector<uint8_t>> records;
};

TEST_F(MovementPhysicsTest, InitialValuesAndTheMaximumSlope) {
    EXPECT_EQ(module.records, nullptr);
    EXPECT_EQ(module.heightLimit, 1500.0f);
    EXPECT_EQ(module.probeRadius, 1.0f);
    EXPECT_EQ(module.gravity, 32.0f);
    EXPECT_EQ(module.maxSlopeCosine, 0.695f);
    EXPECT_EQ(module.groundDistance, 0.0f);
    EXPECT_EQ(module.grounded, 1);
    EXPECT_EQ(module.groundSurfaceId, -1);
    EXPECT_EQ(module.snapDistance, 20.0f);
    EXPECT_NEAR(module.GetMaxSlope(), 45.97f, 0.01f);
    EXPECT_EQ(module.SetMaxSlope(46.0f), 0);
    EXPECT_NEAR(module.maxSlopeCosine, 0.6947f, 0.0001f);
}

TEST_F(MovementPhysicsTest, RecordsLiveFromAttachUntilThePassAfterDetach) {
    ObPosition* object = Mover(MpVector3D());
    MovementEntity* record = Record(object);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(module.records, record);
    EXPECT_EQ(record->object, object);
    EXPECT_EQ(record->attached, 1);
    EXPECT_EQ(record->touching.GetCount(), 0u);
    EXPECT_EQ((*object)[Key("dkPhysicsEntity")].GetType(), uint32_t(UT_TYPE_VOIDPTR));

    ObPosition* second = Mover(MpVector3D());
    EXPECT_EQ(module.records, Record(second));
    EXPECT_EQ(module.records->next, record);

    ObPosition* other = Active();
    ASSERT_TRUE(module.RecordTouch(record, other));
    EXPECT_EQ(object->SetPhysicsModule(nullptr), 0);
    EXPECT_EQ(Record(object), nullptr);
    EXPECT_EQ((*object)[Key("dkPhysicsEntity")].GetType(), uint32_t(UT_TYPE_VOIDPTR));
    EXPECT_EQ(record->attached, 0);
    EXPECT_EQ(record->touching.GetCount(), 0u); // a detached record's list is empty
    EXPECT_EQ(module.records->next, record);    // listed until the pass
    EXPECT_EQ(module.PreCollisionUpdate(), 0);
    EXPECT_EQ(module.PostCollisionUpdate(), 0);
    EXPECT_EQ(module.records, Record(second));
    EXPECT_EQ(module.records->next, nullptr);

    // An absent entry reads as a null pointer value, one of another type as
    // no record.
    ObPosition* plain = Active();
    EXPECT_EQ(MovementPhysics::GetPhysicsEntity(plain), nullptr);
    EXPECT_EQ((*plain)[Key("dkPhysicsEntity")].GetType(), uint32_t(UT_TYPE_VOIDPTR));
    ObPosition* wrong = Active();
    (*wrong)[Key("dkPhysicsEntity")].SetU32(5);
    EXPECT_EQ(MovementPhysics::GetPhysicsEntity(wrong), nullptr);
}

TEST_F(MovementPhysicsTest, WithoutMemoryForTheRecordNothingIsAttached) {
    ObPosition* object = Active();
    int32_t result = 0;
    WithoutMemory([&] { result = module.AttachObject(object, 0, nullptr); });
    EXPECT_EQ(result, -4);
    EXPECT_EQ(module.records, nullptr);
    EXPECT_FALSE(object->HasKey(Key("dkPhysicsEntity")));
    WithoutMemory([&] { result = object->SetPhysicsModule(&module); });
    EXPECT_EQ(result, -4);
    EXPECT_EQ(object->GetPhysicsModule(), nullptr);
}

TEST_F(MovementPhysicsTest, OnlyLiveActiveSceneObjectsAreRecordedAsTouched) {
    ObPosition* mover = Mover(MpVector3D());
    MovementEntity* record = Record(mover);
    ObCamera* camera = RsResourceManager::CreateCameraObject();
    ObPosition* typed = Active();
    typed->typeId = MP_TYPE_NEVER_TOUCHED;
    ObPosition* marked = Active();
    (*marked)[MP_KEY_NEVER_TOUCHED].SetU32(0);
    ObPosition* dead = Active();
    dead->flags |= OB_FLAG_DEAD;
    ObPosition* parent = Active();
    ObPosition* child = Active();
    ASSERT_GE(parent->AddChild(child), 0);
    parent->flags |= OB_FLAG_DEAD;
    ObPosition idle; // never queued: not active
    ObPosition* plain = Active();

    for (ObPosition* other : {static_cast<ObPosition*>(camera), typed, marked, dead, child, &idle})
        EXPECT_EQ(module.ProcessObjectCollision(mover, -1, other, -1, nullptr), 8101);
    EXPECT_EQ(record->touching.GetCount(), 0u);
    EXPECT_EQ(module.ProcessObjectCollision(mover, -1, plain, -1, nullptr), 8101);
    EXPECT_EQ(module.ProcessObjectCollision(mover, -1, plain, -1, nullptr), 8101);
    EXPECT_EQ(record->touching.GetCount(), 2u); // duplicates allowed

    // The world object answers 8101 and is not recorded; others are.
    ObWorld world;
    EXPECT_EQ(module.ProcessWorldCollision(mover, -1, &world, -1, nullptr), 8101);
    EXPECT_EQ(record->touching.GetCount(), 2u);
    EXPECT_EQ(module.ProcessWorldCollision(mover, -1, plain, -1, nullptr), 8101);
    EXPECT_EQ(record->touching.GetCount(), 3u);
    EXPECT_EQ(module.ProcessContacts(nullptr), 0);

    // At most 256 entries.
    for (int i = 0; i < 300; ++i)
        module.ProcessObjectCollision(mover, -1, plain, -1, nullptr);
    EXPECT_EQ(record->touching.GetCount(), 256u);
    dead->flags &= ~OB_FLAG_DEAD;
    parent->flags &= ~OB_FLAG_DEAD;
    camera->Kill();
}

TEST_F(MovementPhysicsTest, TouchedObjectsThatDieOrGoAreDroppedNotFollowed) {
    // Killed in this frame's walk before the mover's update: destroyed when
    // the walk reaches it, so the mover's step meets an entry whose object
    // is gone and skips it.
    ObPosition* mover = Mover(MpVector3D(0, 10, 0));
    ObPosition* doomed = Active();
    ObPosition* kept = Active();
    const int32_t doomedId = doomed->GetID();
    for (ObPosition* other : {doomed, kept, doomed})
        module.ProcessObjectCollision(mover, -1, other, -1, nullptr);
    ASSERT_EQ(Record(mover)->touching.GetCount(), 3u);
    doomed->Kill();
    ASSERT_EQ(Frame(), 0);
    EXPECT_FALSE(Exists(doomedId));
    EXPECT_EQ(module.goneAtStep, 2);
    EXPECT_EQ(Record(mover)->touching.GetCount(), 0u);
    EXPECT_LT(mover->GetPositionVec(OB_SPACE_WORLD).y, 10.0f);

    // The first physics pass drops entries whose object is gone or has a
    // dead ancestor (this mover is not walked, so its list stays).
    ObPosition still;
    ASSERT_EQ(still.SetPhysicsModule(&module), 0);
    ObPosition* later = Active();
    ObPosition* parent = Active();
    ObPosition* child = Active();
    ASSERT_GE(parent->AddChild(child), 0);
    for (ObPosition* other : {later, kept, child})
        module.ProcessObjectCollision(&still, -1, other, -1, nullptr);
    later->Kill();
    ASSERT_EQ(Frame(), 0);
    parent->flags |= OB_FLAG_DEAD;
    EXPECT_EQ(module.PreCollisionUpdate(), 0);
    ASSERT_EQ(Record(&still)->touching.GetCount(), 1u);
    EXPECT_EQ(Record(&still)->touching.GetData()[0].Get(), kept);
    parent->flags &= ~OB_FLAG_DEAD;
    still.SetPhysicsModule(nullptr);
}

TEST_F(MovementPhysicsTest, WithNothingBelowTheMoverFallsUnderGravity) {
    ObPosition* mover = Mover(MpVector3D(1, 100, 2));
    ASSERT_EQ(Frame(), 0);
    const float t = EvEventManager::GetSecondsDiff();
    ASSERT_GT(t, 0.0f);
    const MovementEntity* record = Record(mover);
    EXPECT_FLOAT_EQ(record->velocity.y, -32.0f * t);
    const MpVector3D at = mover->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_FLOAT_EQ(at.y, 100.0f - 0.5f * 32.0f * t * t);
    EXPECT_EQ(at.x, 1.0f);
    EXPECT_EQ(module.groundDistance, 1000000.0f);
    EXPECT_EQ(module.grounded, 0);
    EXPECT_NEAR(module.snapDistance, 20.0f * t, 1e-6f);
    EXPECT_FALSE(mover->HasKey(Key("dkInputEnabled")));
    EXPECT_EQ(F32(mover, "dkFrwdMove"), 0.0f);

    // Without gravity nothing moves vertically; above the height limit the
    // vertical move is cancelled.
    (*mover)[Key("dkIgnoreGravity")].SetU32(1);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Record(mover)->velocity.y, 0.0f);
    EXPECT_EQ(mover->GetPositionVec(OB_SPACE_WORLD).y, at.y);
    mover->Erase(Key("dkIgnoreGravity"));
    mover->SetPosition(MpVector3D(0, 1499.9f, 0), OB_SPACE_WORLD);
    Record(mover)->velocity.y = 500.0f;
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Record(mover)->velocity.y, 0.0f);
    EXPECT_EQ(mover->GetPositionVec(OB_SPACE_WORLD).y, 1499.9f);
}

TEST_F(MovementPhysicsTest, SteeringDrivesTheVelocityInTheObjectsAxes) {
    ObPosition* mover = Mover(MpVector3D(0, 50, 0));
    mover->RotateAroundY(float(M_PI / 2)); // its forward axis turns towards x
    const MpVector3D forward = mover->GetOrientationAtVec();
    (*mover)[Key("dkInputEnabled")].SetU32(1);
    SetF32(mover, "dkFrwdMove", 3.0f);
    SetF32(mover, "dkVertMove", 7.0f); // vertical steering never sets the velocity
    ASSERT_EQ(Frame(), 0);
    const float t = EvEventManager::GetSecondsDiff();
    const MovementEntity* record = Record(mover);
    EXPECT_NEAR(record->velocity.x, forward.x * 3.0f, 1e-5f);
    EXPECT_NEAR(record->velocity.z, forward.z * 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(record->velocity.y, -32.0f * t);
    EXPECT_FLOAT_EQ(F32(mover, "dkXZSpeed"), 3.0f);
    const MpVector3D at = mover->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_NEAR(at.x, forward.x * 3.0f * t, 1e-5f);
    EXPECT_NEAR(at.z, forward.z * 3.0f * t, 1e-5f);
    for (const char* name : {"dkHorzMove", "dkVertMove", "dkFrwdMove"})
        EXPECT_EQ(F32(mover, name), 0.0f) << name;

    // Backwards the speed is negative.
    SetF32(mover, "dkFrwdMove", -2.0f);
    ASSERT_EQ(Frame(), 0);
    EXPECT_FLOAT_EQ(F32(mover, "dkXZSpeed"), -2.0f);

    // With the camera blocking, backward steering stops the mover, and the
    // key is gone afterwards.
    (*mover)[Key("dkCameraBlocksMovement")].SetU32(0);
    SetF32(mover, "dkFrwdMove", -2.0f);
    const MpVector3D before = mover->GetPositionVec(OB_SPACE_WORLD);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Record(mover)->velocity.x, 0.0f);
    EXPECT_EQ(Record(mover)->velocity.z, 0.0f);
    EXPECT_EQ(mover->GetPositionVec(OB_SPACE_WORLD).x, before.x);
    EXPECT_FALSE(mover->HasKey(Key("dkCameraBlocksMovement")));

    // Steering keys of another type steer nothing; "dkInputEnabled" of
    // another type does not enable steering.
    mover->Erase(Key("dkFrwdMove"));
    (*mover)[Key("dkFrwdMove")].SetU32(4);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Record(mover)->velocity.x, 0.0f);
    mover->Erase(Key("dkInputEnabled"));
    (*mover)[Key("dkInputEnabled")].SetF32(1.0f);
    Record(mover)->velocity.x = 1.5f;
    mover->Erase(Key("dkFrwdMove"));
    SetF32(mover, "dkFrwdMove", 9.0f);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Record(mover)->velocity.x, 1.5f);
}

TEST_F(MovementPhysicsTest, ALongFrameSkipsTheStepAndKeepsTheKeys) {
    ObPosition* mover = Mover(MpVector3D(0, 50, 0));
    (*mover)[Key("dkInputEnabled")].SetU32(1);
    SetF32(mover, "dkFrwdMove", 3.0f);
    HostClockAdvanceMicroseconds(300000);
    EvEventManager::Tick(0);
    ASSERT_GT(EvEventManager::GetSecondsDiff(), 0.2f);
    EXPECT_EQ(module.OnObjectMoved(mover), 0);
    EXPECT_EQ(F32(mover, "dkFrwdMove"), 3.0f);
    EXPECT_EQ(mover->GetPositionVec(OB_SPACE_WORLD).y, 50.0f);
    EXPECT_EQ(Record(mover)->velocity.z, 0.0f);
}

TEST_F(MovementPhysicsTest, AtTheBottomLimitTheMoverIsRespawnedAndNotMoved) {
    ObPosition* mover = Mover(MpVector3D(3, -1500, 4));
    (*mover)[Key("dkInputEnabled")].SetU32(1);
    SetF32(mover, "dkFrwdMove", 3.0f);
    module.ProcessObjectCollision(mover, -1, Active(), -1, nullptr);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(module.respawned, std::vector<ObPosition*>({mover}));
    const MpVector3D at = mover->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_EQ(at.x, 3.0f);
    EXPECT_EQ(at.y, -1500.0f);
    EXPECT_EQ(F32(mover, "dkFrwdMove"), 0.0f);
    EXPECT_EQ(Record(mover)->touching.GetCount(), 0u);
    EXPECT_EQ(Record(mover)->velocity.z, 0.0f);
}

TEST_F(MovementPhysicsTest, BlackGroundStopsTheMoverExceptInAvatarState3) {
    ObWorld world;
    RsResourceManager::CallerSlot().world = &world;
    ObPosition* avatar = Active();
    g_avatar = avatar;
    struct Case {
        uint32_t value; // the ground's cell value (red in bits 24-31, green 16-23)
        uint32_t state;
        bool stops;
        bool marksAvatar;
    } cases[] = {
        {0x000000FF, 0, true, false}, {0x000000FF, 3, false, false}, {0x000000FF, 17, true, true},
        {0x000000FF, 2, true, true},  {0x01000000, 0, false, false}, {0x00010000, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value << " state " << std::dec << c.state);
        world.SetCollisionModel(GroundModel(c.value));
        g_avatarState = c.state;
        avatar->Erase(MP_KEY_BLACK_GROUND);
        ObPosition* mover = Mover(MpVector3D(0, 0, 0));
        // The world serves only as ground: nothing ahead can stop the mover.
        (*mover)[Key("dkTunnelCollision")].SetU32(1);
        Record(mover)->velocity = MpVector3D(4, 0, 0);
        TraceCapture trace;
        EXPECT_EQ(Step(mover), 0);
        const MpVector3D at = mover->GetPositionVec(OB_SPACE_WORLD);
        if (c.stops) {
            EXPECT_EQ(at.x, 0.0f);
            EXPECT_EQ(Record(mover)->velocity.x, 0.0f);
            EXPECT_EQ(trace.Lines(), std::vector<std::string>({"WALKING ON BLACK!\n"}));
        } else {
            EXPECT_GT(at.x, 0.0f);
            EXPECT_TRUE(trace.Lines().empty());
        }
        EXPECT_EQ(avatar->HasKey(MP_KEY_BLACK_GROUND), c.marksAvatar);
        if (c.marksAvatar) {
            EXPECT_EQ((*avatar)[MP_KEY_BLACK_GROUND].GetU32Const(), 1u);
        }
        mover->SetPhysicsModule(nullptr);
        module.PostCollisionUpdate();
    }

    // Off the grid the colour cannot be read: no stop.
    world.SetCollisionModel(GroundModel(0x000000FF));
    g_avatarState = 0;
    ObPosition* mover = Mover(MpVector3D(100, 0, 0));
    (*mover)[Key("dkTunnelCollision")].SetU32(1);
    Record(mover)->velocity = MpVector3D(4, 0, 0);
    EXPECT_EQ(Step(mover), 0);
    EXPECT_GT(mover->GetPositionVec(OB_SPACE_WORLD).x, 100.0f);
}

} // namespace

// ---- Steps that meet the ground and walls of a grid world ----

class MovementOnGroundTest : public MovementPhysicsTest {
  protected:
    // A world object over a 4 x 4 grid of cells of size 10 from (-20, -20):
    // flat at height 0 up to x = 0, then, over the cell column from x = 0 to
    // 10, rising by `rise` to a plateau.
    ObWorld* World(float rise) {
        GridRecordLayout layout;
        layout.width = layout.depth = 4;
        layout.cellSize = 10;
        layout.origin[0] = layout.origin[2] = -20;
        layout.values.assign(2 * 16, 0x00FF00FFu);
        layout.heights.assign(25, 0.0f);
        for (uint32_t i = 0; i <= 4; ++i)
            for (uint32_t j = 3; j <= 4; ++j)
                layout.heights[j + i * 5] = rise;
        BoundsShape volume;
        volume.kind = R0_BOUNDS_HEIGHTFIELD;
        volume.min[0] = volume.min[2] = -20;
        volume.max[0] = volume.max[2] = 20;
        volume.max[1] = rise;
        volume.radius = volume.secondRadius = 40;
        BoundsRecordWriter writer(volume);
        writer.Geometry(GridRecord(layout));
        records.push_back(writer.Bytes());
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        EXPECT_EQ(R0BoundsPrepareRecord(reinterpret_cast<RsRecord*>(records.back().data())), 0);
        R0MemSetCurrentHeap(saved);
        world.SetCollisionModel(records.back().data());
        RsResourceManager::CallerSlot().world = &world;
        return &world;
    }
    // A step with the velocity set (steering off), 16 ms after the last.
    int32_t StepAt(ObPosition* mover, const MpVector3D& velocity) {
        mover->Erase(Key("dkInputEnabled"));
        Record(mover)->velocity = velocity;
        return Step(mover);
    }
    ObWorld world;
};

TEST_F(MovementOnGroundTest, AMoverStandingOnFlatGroundStaysOnIt) {
    World(0);
    ObPosition* mover = Mover(MpVector3D(-5, 0, -5));
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(StepAt(mover, MpVector3D()), 0);
        EXPECT_NEAR(module.groundDistance, 0.0f, 1e-4f);
        EXPECT_EQ(module.grounded, 1);
        EXPECT_NEAR(mover->GetPositionVec(OB_SPACE_WORLD).y, 0.0f, 1e-4f);
        EXPECT_EQ(Record(mover)->velocity.y, 0.0f);
        EXPECT_NEAR(module.groundNormal.y, 1.0f, 1e-4f);
    }
    EXPECT_EQ((*mover)[Key("dkInputEnabled")].GetU32Const(), 1u);
}

TEST_F(MovementOnGroundTest, AMoverOffALedgeFallsAndLandsExactlyOnTheGround) {
    World(0);
    ObPosition* mover = Mover(MpVector3D(-5, 10, -5));
    float previous = 10.0f;
    int frames = 0;
    for (; frames < 100 && mover->GetPositionVec(OB_SPACE_WORLD).y > 0.0f; ++frames) {
        ASSERT_EQ(StepAt(mover, Record(mover)->velocity), 0);
        const float y = mover->GetPositionVec(OB_SPACE_WORLD).y;
        EXPECT_LT(y, previous);
        previous = y;
        if (y > 0.0f) {
            EXPECT_EQ(module.grounded, 0);
            EXPECT_FALSE(mover->HasKey(Key("dkInputEnabled")));
        }
    }
    ASSERT_LT(frames, 100);
    EXPECT_GT(frames, 10); // 10 units at 32 per second squared take about 0.8 s
    EXPECT_NEAR(mover->GetPositionVec(OB_SPACE_WORLD).y, 0.0f, 1e-4f);
    EXPECT_EQ(Record(mover)->velocity.y, 0.0f);
    EXPECT_EQ((*mover)[Key("dkInputEnabled")].GetU32Const(), 1u);
}

TEST_F(MovementOnGroundTest, SteepWallsStopOrDeflectTheMoverAndGentleSlopesDoNot) {
    struct Case {
        const char* what;
        float rise;          // over the 10 units of the slope's cell
        MpVector3D velocity; // towards +x, the slope's foot 0.5 ahead
        uint32_t contact;
        bool advances; // moves on along x
    } cases[] = {
        {"head-on into a steep wall", 50.0f, MpVector3D(3, 0, 0), 1, false},
        {"45 degrees: walkable", 10.0f, MpVector3D(3, 0, 0), 0, true},
        {"47 degrees: a wall", 10.72f, MpVector3D(3, 0, 0), 1, false},
        {"at an angle along a steep wall", 50.0f, MpVector3D(3, 0, 3), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World(c.rise);
        ObPosition* mover = Mover(MpVector3D(-0.5f, 0, -5));
        // The probes run just above the feet, so they meet a slope at its foot.
        SetF32(mover, "dkForwardHeightAdj", -1.9f);
        ASSERT_EQ(StepAt(mover, c.velocity), 0);
        const MpVector3D at = mover->GetPositionVec(OB_SPACE_WORLD);
        EXPECT_EQ((*mover)[Key("dkForwardContact")].GetU32Const(), c.contact);
        if (c.advances) {
            EXPECT_GT(at.x, -0.5f);
        } else {
            EXPECT_LE(at.x, -0.5f);
        }
        if (c.velocity.z != 0.0f) {
            EXPECT_NE(at.z, -5.0f); // it slides on
        } else if (c.contact == 1) {
            EXPECT_EQ(Record(mover)->velocity.x, 0.0f);
        }
        mover->SetPhysicsModule(nullptr);
        module.PostCollisionUpdate();
    }
}

TEST_F(MovementOnGroundTest, AnObjectNeverUnderneathIsProbedAheadButNotStoodOn) {
    World(0);
    // A box 1 high under the mover, and the same kind of box ahead of it.
    BoundsShape box;
    box.kind = R0_BOUNDS_BOX;
    box.min[0] = box.min[2] = -2;
    box.max[0] = box.max[2] = 2;
    box.max[1] = 1;
    box.centre[1] = 0.5f;
    box.radius = box.secondRadius = 3;
    records.push_back(BoundsRecordWriter(box).Bytes());
    const uint32_t saved = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(1);
    ASSERT_EQ(R0BoundsPrepareRecord(reinterpret_cast<RsRecord*>(records.back().data())), 0);
    R0MemSetCurrentHeap(saved);
    const void* boxModel = records.back().data();

    for (uint32_t never : {0u, 1u}) {
        SCOPED_TRACE(never);
        ObPosition* below = Active();
        below->SetCollisionModel(boxModel);
        below->SetPosition(MpVector3D(-10, 0, -10), OB_SPACE_WORLD);
        (*below)[Key("dkNeverUnderneath")].SetU32(never);
        ObPosition* mover = Mover(MpVector3D(-10, 1, -10));
        module.ProcessObjectCollision(mover, -1, below, -1, nullptr);
        ASSERT_EQ(StepAt(mover, MpVector3D()), 0);
        const float y = mover->GetPositionVec(OB_SPACE_WORLD).y;
        if (never == 1) {
            EXPECT_LT(y, 1.0f); // the ground is 1 below: it falls
            EXPECT_EQ(module.grounded, 0);
        } else {
            EXPECT_NEAR(y, 1.0f, 1e-4f);
            EXPECT_EQ((*mover)[MP_KEY_STANDING_ON].GetU32Const(), uint32_t(below->GetID()));
        }

        // Ahead, the box's side is a wall either way.
        ObPosition* ahead = Active();
        ahead->SetCollisionModel(boxModel);
        ahead->SetPosition(MpVector3D(10, 0, 10), OB_SPACE_WORLD);
        (*ahead)[Key("dkNeverUnderneath")].SetU32(never);
        ObPosition* walker = Mover(MpVector3D(7.5f, 0, 10));
        SetF32(walker, "dkForwardHeightAdj", -1.5f); // below the box's top
        module.ProcessObjectCollision(walker, -1, ahead, -1, nullptr);
        ASSERT_EQ(StepAt(walker, MpVector3D(3, 0, 0)), 0);
        EXPECT_EQ((*walker)[Key("dkForwardContact")].GetU32Const(), 1u);
        EXPECT_EQ(walker->GetPositionVec(OB_SPACE_WORLD).x, 7.5f);
    }
}
