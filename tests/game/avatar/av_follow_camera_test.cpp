// The follow camera's motion on a flat fixture world: its settings, the
// ideal place behind its target, the obstacles, ground and ceilings on the
// way, the camera step, what its sphere touches, and the snap.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_follow_camera.h"
#include "game/avatar/av_keys_camera.h"
#include "game/avatar/av_state.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_level_scope.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/trace_capture.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_world.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace AvCameraKeys;
using namespace AvFollowCameraKeys;

namespace {

// Runs the follow camera's physics module and FindIdealCameraPosition on a small hand-built scene:
// a target, a camera with a spherical volume, and boxes as the world and the obstacles. Tests set
// keys on the camera or target, fill the camera's contact list through Obstacle, and then either
// ask for the ideal place or advance the clock and run one step. A step uses up the contact list,
// so obstacles have to be added anew before the next one. Positions are worked out from the
// default settings, with the target at the origin facing +z and the camera 18 behind and 6 above.
void ExpectNear(const MpVector3D& a, const MpVector3D& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Used where the camera looks almost straight down. An infinite height would pass the greater-than
// check there, so the numbers are tested for being finite as well.
bool Finite(const MpVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An axis-aligned box from min to max, reached by the collision code as it
// reaches any volume: through a bounds record that holds it.
class BoxVolume {
  public:
    // The radius is half the box's diagonal. A box from (-5, 0, -4) to (5, 20, -3) has its centre
    // at (0, 10, -3.5), half sizes (5, 10, 0.5) and a radius of about 11.19.
    BoxVolume(const MpVector3D& min, const MpVector3D& max) {
        bounds_.kind = R0_BOUNDS_BOX;
        bounds_.min = min;
        bounds_.max = max;
        bounds_.centre = (min + max) * 0.5f;
        const MpVector3D half = (max - min) * 0.5f;
        bounds_.radius = bounds_.secondRadius = R0Vec3Length(&half);
        // The record keeps the address of bounds_, not a copy, so a volume must stay where it was
        // built.
        RsRecordSetNative(&header_, &bounds_);
    }
    // A sphere about the origin (the camera's collision sphere).
    explicit BoxVolume(float radius) {
        // The centre is not set here: bounds_ starts zeroed, which puts the sphere at the origin.
        bounds_.kind = R0_BOUNDS_SPHERE;
        bounds_.radius = bounds_.secondRadius = radius;
        RsRecordSetNative(&header_, &bounds_);
    }
    ~BoxVolume() { RsRecordSetNative(&header_, nullptr); }
    // A copied record would still point at the bounds of the volume it came from, so copying is
    // ruled out.
    BoxVolume(const BoxVolume&) = delete;
    BoxVolume& operator=(const BoxVolume&) = delete;

    // The pointer leads into this volume, which therefore has to outlive the object that uses it
    // as its collision model.
    const void* Model() const { return &header_; }
    // Lets a test see changes made through the record, such as the radius that a camera step
    // writes.
    const R0Bounds& Bounds() const { return bounds_; }

  private:
    R0Bounds bounds_{};
    RsRecord header_{RS_RECORD_BOUNDS, 0, 1, 0, 0};
};

// The settings every follow camera starts with.
void WriteDefaults(ObBase* camera) {
    // Tables of cases call this before each case to undo the settings of the one before. Keys not
    // listed here, such as the tunnel or the target's ceiling, are left alone and have to be
    // erased by the test itself.
    const struct {
        UtKeyId key;
        float value;
    } floats[] = {{dkCamSpeed, 3.0f},        {dkCamRotSpeed, 10.0f},    {dkCamOffsetX, 0.0f},
                  {dkCamOffsetY, 6.0f},      {dkCamOffsetZ, 0.0f},      {dkCamDistance, 18.0f},
                  {dkCamFocusHeight, -1.3f}, {dkCamRotation, 0.0f},     {dkCamPrecision, 0.9f},
                  {dkCamMinDistance, 12.0f}, {dkCamMinDistanceY, 1.0f}, {dkCamMinNearClipY, 1.0f}};
    for (const auto& f : floats)
        (*camera)[f.key].SetF32(f.value);
    (*camera)[dkCamTargetVelMultiplier].SetMpVector3D(MpVector3D(0, 0, 0));
    for (UtKeyId key :
         {dkUseWorldOcclusion, dkUseCameraLeveling, dkUseTargetOcclusion, dkLimitCameraMovement,
          dkLimitAvatarMovement, dkUseCameraMinDistanceY, dkUseCameraMinNearClipY,
          dkNoCameraVerticleCompensation, dkUseIgnoreCamCollisionFlag, dkCamIgnoreAllObjects})
        (*camera)[key].SetU32(0);
}

// The ideal place of the defaults behind a target at the origin facing +z.
const MpVector3D kBehind(0, 6, -18);

// Holds one target and one camera that the test owns, with the camera attached to the module
// member. Members are destroyed in reverse order, so the camera and target go before the volumes,
// the world and the module they use.
class FollowCameraTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        CheatFlags = 0;
        CameraFrozen = 0;
        // Brings the event clock up to date, so that the first Elapse measures from here and not
        // from an earlier test.
        EvEventManager::Tick(0);
        // The followed object, an avatar body (the tests that need the
        // avatar make it the area's).
        ownTarget = std::make_unique<ObAnim>();
        target = ownTarget.get();
        target->instanceId = 0x20400001;
        RsResourceManager::RegisterObject(target);
        target->typeId = 0x40200002;
        // The camera finds what it follows by this id and not by pointer, which is why the target
        // has to be registered.
        CameraTargetID = uint32_t(target->GetID());
        uint8_t data[156] = {};
        RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(data);
        ownCamera =
            std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, data, nullptr, nullptr);
        camera = ownCamera.get();
        camera->instanceId = 0x81100001;
        RsResourceManager::RegisterObject(camera);
        // The step writes to this sphere, so the camera needs it before any step runs.
        camera->SetCollisionModel(cameraSphere.Model());
        WriteDefaults(camera);
        // Attaching the module creates the movement record that holds the contact list. Contacts()
        // relies on it.
        ASSERT_EQ(camera->SetPhysicsModule(&module), 0);
        CurrentCamera = camera;
        // The top of the world box is at y = 0, so it serves as a flat floor.
        UseWorld(MpVector3D(-1000, -50, -1000), MpVector3D(1000, 0, 1000));
    }
    void TearDown() override {
        AvatarAnim = nullptr;
        // Both modules are detached while they still exist, and the globals are emptied because
        // they refer to members of this fixture.
        camera->SetPhysicsModule(nullptr);
        target->SetPhysicsModule(nullptr);
        RsResourceManager::CallerSlot().world = nullptr;
        CurrentCamera = nullptr;
        CameraTargetID = 0xFFFFFFFF;
        CheatFlags = 0;
        CameraFrozen = 0;
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    // The level's world: one box.
    void UseWorld(const MpVector3D& min, const MpVector3D& max) {
        // The volume is kept in a member because the world holds only a pointer to its record.
        worldVolume = std::make_unique<BoxVolume>(min, max);
        world.SetCollisionModel(worldVolume->Model());
        RsResourceManager::CallerSlot().world = &world;
    }
    // A box obstacle in the camera's contact list.
    ObPosition* Obstacle(const MpVector3D& min, const MpVector3D& max) {
        // The volumes are held by pointer, so their addresses stay the same when the vector grows.
        // An obstacle from an earlier case still exists but has no effect once the contact list
        // has been cleared.
        volumes.push_back(std::make_unique<BoxVolume>(min, max));
        ObPosition* object = Position();
        object->typeId = 0x40200002;
        object->SetCollisionModel(volumes.back()->Model());
        // Puts the object straight into the list that the collision passes would otherwise fill,
        // so no pass has to run before the ideal place is asked for.
        Contacts().Add(ObRef(object));
        return object;
    }
    MpTouchingList& Contacts() { return MovementPhysics::GetPhysicsEntity(camera)->touching; }
    // The clock moves on by the milliseconds.
    static void Elapse(uint32_t ms) {
        // The host clock counts in microseconds, so 100 ms become 100000. The tick then makes the
        // event manager take over the new time.
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
    }
    // One camera step after a frame of the milliseconds.
    void Step(uint32_t ms = 100) {
        // The time has to pass first, since the step scales its movement by the length of the
        // frame.
        Elapse(ms);
        EXPECT_EQ(module.OnObjectMoved(camera), 0);
    }
    MpVector3D Ideal(bool noCollision) {
        // Starts from a value that no case expects, so a result that was never written is noticed.
        MpVector3D out(-7, -7, -7);
        EXPECT_EQ(FindIdealCameraPosition(&out, camera, noCollision), &out);
        return out;
    }
    MpVector3D At() { return camera->GetPositionVec(OB_SPACE_WORLD); }

    CameraPhysics module;
    ObWorld world;
    std::unique_ptr<BoxVolume> worldVolume;
    // The radius of 1.8 is a starting value; a step replaces it with the camera's distance.
    BoxVolume cameraSphere{1.8f};
    std::vector<std::unique_ptr<BoxVolume>> volumes;
    std::unique_ptr<ObAnim> ownTarget;
    ObAnim* target = nullptr;
    std::unique_ptr<ObCamera> ownCamera;
    ObCamera* camera = nullptr;
};

TEST_F(FollowCameraTest, SettingsAreReadAsFloatsAndEasedWhileFlying) {
    // The settings are compared exactly, as a value read without easing must come back unchanged.
    EXPECT_EQ(GetCameraSetting(camera, dkCamDistance), 18.0f);
    (*camera)[dkCamSlotSelected].SetString(UtString("Slot"));
    EXPECT_EQ(GetCameraSetting(camera, dkCamSlotSelected), 0.0f); // another type
    EXPECT_EQ(GetCameraSetting(camera, UtDictKeyConst("dkNoSuchSetting")), 0.0f);

    UtDict dict;
    dict[dkCamDistance].SetF32(4.5f);
    dict[dkCamSpeed].SetU32(2);
    // Three outcomes are told apart: a float gives its value, a missing key gives the fallback 9,
    // and a key of another type gives 0 and not the fallback.
    EXPECT_EQ(GetObjectFloat(&dict, dkCamDistance, 9.0f), 4.5f);
    EXPECT_EQ(GetObjectFloat(&dict, dkCamRotation, 9.0f), 9.0f);
    EXPECT_EQ(GetObjectFloat(&dict, dkCamSpeed, 9.0f), 0.0f);
    // Asking for a missing setting must not add it to the dictionary.
    EXPECT_FALSE(dict.HasKey(dkCamRotation));

    // Flying: the height offset and the focus height ease from the fly
    // offsets towards the settings, or towards 0 under a ceiling.
    CheatFlags = CheatFlying;
    (*camera)[dkCamTargetFlyOffsets].SetMpVector3D(MpVector3D(2, 1, 0));
    Elapse(250);
    // After 250 ms a quarter of the way is covered: 2 + 4 * 0.25 = 3 for the height and 1 - 2.3 *
    // 0.25 = 0.425 for the focus height.
    EXPECT_NEAR(GetCameraSetting(camera, dkCamOffsetY), 2 + (6 - 2) * 0.25f, 1e-5f);
    EXPECT_NEAR(GetCameraSetting(camera, dkCamFocusHeight), 1 + (-1.3f - 1) * 0.25f, 1e-5f);
    (*target)[dkCamTargetCeiling].SetF32(40.0f);
    // With a ceiling the height eases towards 0, from the 3 just stored down to 2.25. The size of
    // the ceiling value, 40, does not enter into it.
    EXPECT_NEAR(GetCameraSetting(camera, dkCamOffsetY), 3.0f * 0.75f, 1e-5f);
    // The eased values are kept between reads, the height in x and the focus height in y. Y still
    // holds 0.425 because the focus height was not read again after the ceiling was set.
    ExpectNear((*camera)[dkCamTargetFlyOffsets].GetMpVector3D(), MpVector3D(2.25f, 0.425f, 0),
               1e-5f);
    EXPECT_EQ(GetCameraSetting(camera, dkCamDistance), 18.0f); // not eased

    // Without the target the settings are read as they are.
    CameraTargetID = 0xFFFFFFFF;
    // Flying is still on here, so the plain 6 shows that the easing also depends on the target
    // being found.
    EXPECT_EQ(GetCameraSetting(camera, dkCamOffsetY), 6.0f);
}

TEST_F(FollowCameraTest, TheIdealPlaceBehindTheTarget) {
    TraceCapture trace;
    // Declared in the test and not in the fixture, so it has to be detached from the target before
    // the test ends.
    MovementPhysics targetModule;
    const struct {
        const char* name;
        std::function<void()> arrange;
        MpVector3D ideal;
        bool ceilingNote;
    } cases[] = {
        {"defaults", [] {}, kBehind, false},
        {"offsets along and across the target's facing",
         [&] {
             (*camera)[dkCamOffsetZ].SetF32(2.0f);
             (*camera)[dkCamOffsetX].SetF32(3.0f);
         },
         MpVector3D(3, 6, -16), false},
        {"a turn about the target's up axis", [&] { (*camera)[dkCamRotation].SetF32(1.5707963f); },
         MpVector3D(18, 6, 0), false},
        {"a target turned by its own facing",
         [&] { target->SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0)); },
         MpVector3D(-18, 6, 0), false},
        {"no velocity lead without a movement module",
         [&] { (*camera)[dkCamTargetVelMultiplier].SetMpVector3D(MpVector3D(1, 1, 1)); }, kBehind,
         false},
        {"the focus leads a moving target by its scaled velocity",
         [&] {
             (*camera)[dkCamTargetVelMultiplier].SetMpVector3D(MpVector3D(0, 0, 0.5f));
             // The velocity lives in the movement record, which exists only once a module is
             // attached.
             target->SetPhysicsModule(&targetModule);
             // A velocity of 10 times the multiplier 0.5 gives 5, and the ideal place moves from z
             // = -18 to z = -23, against the direction of movement.
             MovementPhysics::GetPhysicsEntity(target)->velocity = MpVector3D(0, 0, 10);
         },
         MpVector3D(0, 6, -23), false},
        {"no lead with a zero multiplier",
         [&] {
             target->SetPhysicsModule(&targetModule);
             MovementPhysics::GetPhysicsEntity(target)->velocity = MpVector3D(0, 0, 10);
         },
         kBehind, false},
        {"a ceiling lowers a higher focus", [&] { (*target)[dkCamTargetCeiling].SetF32(5.0f); },
         MpVector3D(0, 5, -18), true},
        {"a ceiling above the focus leaves it", [&] { (*target)[dkCamTargetCeiling].SetF32(7.0f); },
         kBehind, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The module, the orientation and the ceiling belong to the target, so WriteDefaults does
        // not undo them and they are reset separately.
        WriteDefaults(camera);
        target->SetPhysicsModule(nullptr);
        target->ResetOrientation();
        target->Erase(dkCamTargetCeiling);
        // Cleared for each case, or the note of an earlier ceiling would count for a later one.
        trace.Clear();
        c.arrange();
        // The offsets add up simply: z is -18 + 2 = -16 with x at 3. A ceiling of 5 cuts the
        // height from 6 to 5, while one of 7 is above it and has no effect.
        ExpectNear(Ideal(true), c.ideal);
        bool noted = false;
        for (const std::string& line : trace.Lines())
            noted |= line == "NOTE: FindIdealCameraPosition -> _dkCamTargetCeiling:5.000000\n";
        // The note is expected exactly when the ceiling really lowered the focus, not whenever a
        // ceiling is set.
        EXPECT_EQ(noted, c.ceilingNote);
    }
    // The target outlives the local module, so the link has to be cut here.
    target->SetPhysicsModule(nullptr);
}

TEST_F(FollowCameraTest, ObstaclesGroundAndCeilingsOnTheWay) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        MpVector3D ideal;
    } cases[] = {
        {"the flat world is no obstacle", [] {}, kBehind},
        {"the nearest obstacle from the focus stops the camera",
         [&] {
             // The farther box is added first, so taking the first contact in the list would give
             // -13. The nearer box is met at its front face, z = -3.
             Obstacle(MpVector3D(-5, 0, -14), MpVector3D(5, 20, -13));
             Obstacle(MpVector3D(-5, 0, -4), MpVector3D(5, 20, -3));
         },
         MpVector3D(0, 6, -3)},
        {"closer than the minimum with the limit: the first obstacle from the camera",
         [&] {
             (*camera)[dkLimitCameraMovement].SetU32(1);
             // The nearer box is met 3 from the focus, less than the minimum of 12. With the limit
             // on, the search runs from the camera at z = -30 instead and meets the other box at
             // its rear face, z = -27.
             camera->SetPosition(MpVector3D(0, 6, -30), OB_SPACE_WORLD);
             Obstacle(MpVector3D(-5, 0, -4), MpVector3D(5, 20, -3));
             Obstacle(MpVector3D(-5, 0, -27), MpVector3D(5, 20, -26));
         },
         MpVector3D(0, 6, -27)},
        {"beyond the minimum the limit changes nothing",
         [&] {
             (*camera)[dkLimitCameraMovement].SetU32(1);
             // Here the first hit is 13 from the focus and so beyond the minimum of 12. The result
             // stays at z = -13 even though another box stands nearer the camera.
             camera->SetPosition(MpVector3D(0, 6, -30), OB_SPACE_WORLD);
             Obstacle(MpVector3D(-5, 0, -14), MpVector3D(5, 20, -13));
             Obstacle(MpVector3D(-5, 0, -27), MpVector3D(5, 20, -26));
         },
         MpVector3D(0, 6, -13)},
        {"a ledge within the height offset raises the camera above it",
         [&] { Obstacle(MpVector3D(-5, -10, -20), MpVector3D(5, 2, -16)); }, MpVector3D(0, 8, -18)},
        {"the set minimum height replaces the offset",
         [&] {
             (*camera)[dkUseCameraMinDistanceY].SetU32(1);
             // The top of the box is 5.5 and the minimum height 1, which gives 6.5. With the
             // height offset of 6 it would have been 11.5; the ledge of height 2 in the case above
             // gives 2 + 6 = 8 that way.
             Obstacle(MpVector3D(-5, -10, -20), MpVector3D(5, 5.5f, -16));
         },
         MpVector3D(0, 6.5f, -18)},
        {"a ceiling's underside never raises it",
         [&] { Obstacle(MpVector3D(-5, 8, -20), MpVector3D(5, 20, -16)); }, kBehind},
        {"no height step when switched off",
         [&] {
             (*camera)[dkNoCameraVerticleCompensation].SetU32(1);
             // The same ledge as in the raised case, so the difference comes from the switch
             // alone.
             Obstacle(MpVector3D(-5, -10, -20), MpVector3D(5, 2, -16));
         },
         kBehind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDefaults(camera);
        // The list is emptied before the case adds its own boxes. The camera's starting place is
        // set before arrange as well, because some cases move it.
        Contacts().Clear();
        camera->SetPosition(MpVector3D(0, 30, -40), OB_SPACE_WORLD);
        c.arrange();
        ExpectNear(Ideal(false), c.ideal);
        // Without collision only the target counts.
        ExpectNear(Ideal(true), kBehind);
    }
}

TEST_F(FollowCameraTest, AWorldHitInsideTheTouchedTunnelIsIgnored) {
    // The world is a wall between the focus and the ideal place; the tunnel
    // stands across it.
    UseWorld(MpVector3D(-100, -50, -10), MpVector3D(100, 100, -9));
    // The box reaches from z = -12 to z = -7, so it encloses the point (0, 6, -9) where the line
    // from the focus meets the wall.
    std::unique_ptr<BoxVolume> tunnelVolume =
        std::make_unique<BoxVolume>(MpVector3D(-3, -20, -12), MpVector3D(3, 40, -7));
    ObPosition* tunnel = Position();
    tunnel->typeId = 0x40200002;
    tunnel->SetCollisionModel(tunnelVolume->Model());
    const struct {
        const char* name;
        // A separate mark is needed because any id that is set, even one without an object, takes
        // a different path from no id at all.
        int32_t tunnelId; // -2: none carried
        MpVector3D ideal;
    } cases[] = {
        {"no tunnel touched", -2, MpVector3D(0, 6, -9)},
        {"inside the touched tunnel", tunnel->GetID(), kBehind},
        {"a tunnel that is gone", 0x7777, MpVector3D(0, 6, -9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The world joined the list during the case before, and the tunnel id stays on the camera
        // until it is erased, so both are cleared.
        Contacts().Clear();
        camera->Erase(dkTunnelCollision);
        if (c.tunnelId != -2)
            (*camera)[dkTunnelCollision].SetU32(uint32_t(c.tunnelId));
        (*camera)[dkNoCameraVerticleCompensation].SetU32(1);
        // The height step is switched off, so the wall can change only how far back the camera
        // gets. An id whose object is gone counts as no tunnel, and the hit at z = -9 stands.
        ExpectNear(Ideal(false), c.ideal);
    }
}

TEST_F(FollowCameraTest, TheWorldJoinsAContactListWithRoom) {
    EXPECT_EQ(Ideal(false).z, kBehind.z);
    // Asking for the ideal place with collision adds the world to the list as a side effect, so
    // the one entry is the world.
    ASSERT_EQ(Contacts().GetCount(), 1u);
    EXPECT_EQ(Contacts().GetData()[0].Get(), &world);
    Contacts().Clear();
    // The target fills every slot. It has no collision model in this test, and the list accepts
    // the same object repeatedly, as the count below confirms.
    for (uint32_t i = 0; i < MP_MOVEMENT_TOUCHING; ++i)
        Contacts().Add(ObRef(target));
    Ideal(false);
    // A full list keeps its entries: the world is left out and does not push another contact away.
    EXPECT_EQ(Contacts().GetCount(), MP_MOVEMENT_TOUCHING);
    for (uint32_t i = 0; i < Contacts().GetCount(); ++i)
        EXPECT_NE(Contacts().GetData()[i].Get(), &world);
}

TEST_F(FollowCameraTest, AnObstacleTellsTheTargetWhenTheLimitAsks) {
    for (const bool limit : {false, true}) {
        for (const bool blocked : {false, true}) {
            SCOPED_TRACE(std::to_string(limit) + std::to_string(blocked));
            Contacts().Clear();
            // An earlier combination may have set the key, and nothing in the ideal-place call
            // takes it off again in this test, so it is erased for each one.
            target->Erase(dkCameraBlocksMovement);
            (*camera)[dkLimitAvatarMovement].SetU32(limit ? 1 : 0);
            if (blocked)
                Obstacle(MpVector3D(-5, 0, -8), MpVector3D(5, 20, -7));
            Ideal(false);
            // The key is looked for and not just its value: without both the limit and an obstacle
            // it must be absent, not 0.
            EXPECT_EQ(target->HasKey(dkCameraBlocksMovement), limit && blocked);
            if (limit && blocked) {
                EXPECT_EQ((*target)[dkCameraBlocksMovement].GetU32Const(), 1u);
            }
        }
    }
}

TEST_F(FollowCameraTest, EachStepCoversTheSpeedsFractionOfTheWay) {
    // The part of the way covered is the speed times the seconds, at most 1. Speed 10 over 0.1 s
    // gives 1, speed 30 gives 3 and is cut to 1, and speed 3 gives 0.3.
    const struct {
        float speed;
        uint32_t ms;
        MpVector3D at;
    } cases[] = {
        {10.0f, 100, kBehind}, // 1.0: the whole way
        {30.0f, 100, kBehind}, // capped
        {3.0f, 100, MpVector3D(10, 20, -40) + (kBehind - MpVector3D(10, 20, -40)) * 0.3f},
        {0.0f, 100, MpVector3D(10, 20, -40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        camera->SetPosition(MpVector3D(10, 20, -40), OB_SPACE_WORLD);
        (*camera)[dkCamSpeed].SetF32(c.speed);
        Step(c.ms);
        // For speed 3 the way is (-10, -14, 22), of which 0.3 is (-3, -4.2, 6.6), so the camera
        // ends at (7, 15.8, -33.4).
        ExpectNear(At(), c.at);
        // The step leaves the focus point above the target, an empty contact
        // list and a sphere of the camera's distance.
        ExpectNear(camera->focusPoint, MpVector3D(0, 6 - 1.3f, 0));
        // The contacts have been used for this step; the next collision pass has to collect them
        // again.
        EXPECT_EQ(Contacts().GetCount(), 0u);
        // The sphere grows from 1.8 to the camera's distance, so that objects between the camera
        // and the target can touch it.
        EXPECT_EQ(cameraSphere.Bounds().radius, 18.0f);
        EXPECT_FALSE(camera->HasKey(dkTunnelCollision));
    }
}

TEST_F(FollowCameraTest, TheCameraTurnsTowardsTheLookAtPoint) {
    // From the ideal place itself: the view ends up on the look-at point
    // (snapped once close enough).
    camera->SetPosition(kBehind, OB_SPACE_WORLD);
    // The view starts at a right angle to the wanted one, so the turn has a real way to go.
    camera->SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0));
    (*camera)[dkCamSpeed].SetF32(10.0f);
    // Turning takes several steps, and 40 of them cover 4 seconds. The camera itself stays put, as
    // it is already at its ideal place.
    for (int i = 0; i < 40; ++i)
        Step(100);
    // The direction is (0, -1.3, 18), which as a unit vector is about (0, -0.072, 0.997).
    MpVector3D wanted = MpVector3D(0, 4.7f, 0) - kBehind, unit;
    R0Vec3Normalize(&wanted, &unit);
    ExpectNear(camera->GetOrientationAtVec(), unit, 1e-3f);
}

TEST_F(FollowCameraTest, AvatarStateThreeTurnsTwiceAsFastWithoutEasingTheHeight) {
    // The camera starts above its ideal place, so that outside state 3 the
    // view's height is eased; the turn is one step of TurnObjectTowards.
    const MpVector3D start(0, 20, -18);
    const MpVector3D facing(1, 0, 0);
    // Puts the camera back to the same place and view for each state, so that the two results can
    // be compared. The step of 50 ms gives the 0.05 used in the expected values.
    const auto turned = [&](uint32_t state) {
        AvatarAnim = target;
        (*target)[AvStateKeys::dkAvatarState].SetU32(state);
        camera->SetPosition(start, OB_SPACE_WORLD);
        camera->SetOrientation(facing, MpVector3D(0, 1, 0));
        (*camera)[dkCamSpeed].SetF32(0.0f); // the camera stays where it is
        Step(50);
        return camera->GetOrientationAtVec();
    };
    const MpVector3D lookAt(0, 4.7f, 0);
    MpVector3D n;
    // From the start the look-at point lies in the direction (0, -15.3, 18), which as a unit
    // vector is about (0, -0.648, 0.762).
    const MpVector3D d = lookAt - start;
    R0Vec3Normalize(&d, &n);
    const auto expected = [&](const MpVector3D& wanted, float rate) {
        // One turn adds the wanted direction, weighted by rate times seconds, to the current view
        // and normalises the sum.
        MpVector3D v = facing + wanted * (rate * 0.05f), unit;
        R0Vec3Normalize(&v, &unit);
        return unit;
    };
    // Rate 20 over 0.05 s gives weight 1, so the view becomes (1, -0.648, 0.762) normalised, about
    // (0.707, -0.458, 0.539).
    ExpectNear(turned(3), expected(n, 20.0f), 1e-4f);
    // Outside state 3: the rate of the setting, the height eased from the
    // current view's.
    MpVector3D eased = n;
    // The current view has height 0, so half of the wanted height is taken: -0.648 * 10 * 0.05 =
    // -0.324. The direction is normalised again before the turn uses it.
    eased.y = 0 - (0 - n.y) * 10 * 0.05f;
    MpVector3D easedUnit;
    R0Vec3Normalize(&eased, &easedUnit);
    // The rate is the setting of 10, which gives the weight 0.5, half of that in state 3.
    ExpectNear(turned(1), expected(easedUnit, 10.0f), 1e-4f);
}

TEST_F(FollowCameraTest, AFrozenCameraIsLeftAsItIs) {
    camera->SetPosition(MpVector3D(1, 2, 3), OB_SPACE_WORLD);
    camera->SetFocusPoint(MpVector3D(4, 5, 6));
    Obstacle(MpVector3D(-5, 0, -8), MpVector3D(5, 20, -7));
    CameraFrozen = 1;
    Step(100);
    // A tolerance of 0 asks for exactly the same numbers, as a frozen camera must not be written
    // even with its own place.
    ExpectNear(At(), MpVector3D(1, 2, 3), 0);
    ExpectNear(camera->focusPoint, MpVector3D(4, 5, 6), 0);
    // An ordinary step empties the list; the frozen one returns before that and leaves the
    // obstacle in it.
    EXPECT_EQ(Contacts().GetCount(), 1u);
}

TEST_F(FollowCameraTest, WithoutItsTargetTheCameraStaysAndForgetsItsContacts) {
    AvatarAnim = target;
    // An id without an object. AvatarAnim is set all the same, which shows that the camera goes by
    // the id and does not fall back on the avatar.
    CameraTargetID = 0x5555;
    camera->SetPosition(MpVector3D(1, 2, 3), OB_SPACE_WORLD);
    Obstacle(MpVector3D(-5, 0, -8), MpVector3D(5, 20, -7));
    (*camera)[dkTunnelCollision].SetU32(9);
    // Without a target the ideal place is the camera's own, so moving towards it changes nothing.
    ExpectNear(Ideal(false), MpVector3D(1, 2, 3), 0);
    Step(100);
    ExpectNear(At(), MpVector3D(1, 2, 3), 0);
    // Unlike a frozen camera, one without its target still clears its contacts and the tunnel key,
    // so they are not carried over to a later target.
    EXPECT_EQ(Contacts().GetCount(), 0u);
    EXPECT_FALSE(camera->HasKey(dkTunnelCollision));
    SetCameraPosition();
    ExpectNear(At(), MpVector3D(1, 2, 3), 0);
}

TEST_F(FollowCameraTest, TheNearPlaneIsKeptClearOfTheGround) {
    // A camera at its ideal place, looking steeply down, its near point
    // 1.5 above the floor and 3.0 wanted.
    ASSERT_EQ(camera->SetViewport(0, 0, 0, 0, 0.5f, 1000.0f), 0);
    (*camera)[dkUseCameraMinNearClipY].SetU32(1);
    (*camera)[dkCamMinNearClipY].SetF32(3.0f);
    (*camera)[dkCamOffsetY].SetF32(2.0f);
    (*camera)[dkCamFocusHeight].SetF32(0.0f);
    (*camera)[dkCamDistance].SetF32(2.0f);
    (*camera)[dkNoCameraVerticleCompensation].SetU32(1);
    // This is the ideal place for an offset of 2 and a distance of 2, so any movement comes from
    // the near-plane correction. The near point, 0.5 below the camera, lies at height 1.5, which
    // is 1.5 short of the wanted 3.
    const MpVector3D start(0, 2, -2);
    for (const float speed : {10.0f, 3.0f, 0.0f}) {
        SCOPED_TRACE(speed);
        (*camera)[dkCamSpeed].SetF32(speed);
        camera->SetPosition(start, OB_SPACE_WORLD);
        // The small z part keeps the view from being parallel to the up vector, where the camera
        // would have no defined side axis.
        camera->SetOrientation(MpVector3D(0, -1, 0.01f), MpVector3D(0, 1, 0));
        Contacts().Clear();
        Step(100);
        const MpVector3D at = At();
        EXPECT_TRUE(Finite(at));
        EXPECT_TRUE(Finite(camera->GetOrientationAtVec()));
        if (speed > 0.0f)
            EXPECT_GT(at.y, start.y + 0.1f); // raised in the second pass
        else
            ExpectNear(at, start, 0); // no way made, so no correction either
    }
}

TEST_F(FollowCameraTest, WhatTheSphereTouches) {
    // The models are created on these bytes. The buffer is declared before the drawables, so it is
    // destroyed after them.
    std::vector<uint8_t> modelRecord = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    std::vector<std::unique_ptr<ObDraw>> drawables;
    int32_t nextId = 0x100;
    // Makes a drawable with the given keys, registers it so that it can be found by id, and puts
    // it in the queue. The vector owns it until the test ends.
    const auto drawable = [&](const MpVector3D& at, const std::vector<UtKeyId>& keys) {
        drawables.push_back(std::make_unique<ObDraw>());
        ObDraw* d = drawables.back().get();
        d->instanceId = nextId++;
        d->typeId = 0x40200002;
        d->model = R0ModelCreate(reinterpret_cast<RsRecord*>(modelRecord.data()), nullptr);
        d->SetPosition(at, OB_SPACE_WORLD);
        for (UtKeyId key : keys)
            (*d)[key].SetU32(0);
        RsResourceManager::RegisterObject(d);
        EvEventManager::ActivateObject(d);
        return d;
    };
    camera->SetPosition(MpVector3D(0, 0, 0), OB_SPACE_WORLD);
    // The limit for hiding is a distance of 3 from the camera: 2.99 is inside, while exactly 3 no
    // longer counts.
    const MpVector3D near(0, 0, 2.99f), edge(0, 0, 3.0f);
    const struct {
        const char* name;
        std::vector<UtKeyId> keys;
        MpVector3D at;
        std::function<void()> cameraSwitch;
        bool recorded;
        bool hidden;
    } cases[] = {
        {"a plain object is an obstacle", {}, near, [] {}, true, false},
        {"a character close by is hidden", {dkNPCAvatarDataTableIdx}, near, [] {}, false, true},
        {"a character at the distance stays", {dkNPCAvatarDataTableIdx}, edge, [] {}, false, false},
        {"an object to hide close by", {dkHideOnCamCollision}, near, [] {}, false, true},
        {"an object to hide at the distance", {dkHideOnCamCollision}, edge, [] {}, false, false},
        {"a jump pad target", {dkJumpPadTarget}, near, [] {}, false, false},
        {"the key that is never an obstacle", {kNeverCameraObstacle}, near, [] {}, false, false},
        {"an object to ignore, the camera heeding it",
         {dkIgnoreCamCollision},
         near,
         [&] { (*camera)[dkUseIgnoreCamCollisionFlag].SetU32(1); },
         false,
         false},
        {"an object to ignore, the camera not heeding it",
         {dkIgnoreCamCollision},
         near,
         [] {},
         true,
         false},
        {"every object ignored",
         {},
         near,
         [&] { (*camera)[dkCamIgnoreAllObjects].SetU32(1); },
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back the switch that the case before may have set on the camera.
        WriteDefaults(camera);
        Contacts().Clear();
        c.cameraSwitch();
        ObDraw* other = drawable(c.at, c.keys);
        // The collision is reported as handled in every case, whether the object was recorded,
        // hidden or passed over.
        EXPECT_EQ(module.ProcessObjectCollision(camera, 0, other, 0, nullptr), MP_HANDLED);
        EXPECT_EQ(Contacts().GetCount(), c.recorded ? 1u : 0u);
        EXPECT_EQ(other->GetVisibility(), c.hidden ? 0 : 1);
        // A hidden object is marked with a key as well, while an object that stays visible must
        // not carry it.
        EXPECT_EQ(other->HasKey(dkCollided), c.hidden);
    }

    // A character takes its child drawable along.
    WriteDefaults(camera);
    // The child is 50 away and so far outside the hiding distance; it can be hidden only through
    // the character's link to it.
    ObDraw* child = drawable(MpVector3D(50, 0, 0), {});
    ObDraw* character = drawable(near, {dkNPCAvatarDataTableIdx});
    (*character)[dkChildren].SetU32(uint32_t(child->GetID()));
    module.ProcessObjectCollision(camera, 0, character, 0, nullptr);
    EXPECT_EQ(child->GetVisibility(), 0);

    // A tunnel is recorded and named on the camera.
    Contacts().Clear();
    // At 40 away the tunnel is still recorded, as the distance matters for hiding and not for
    // contacts.
    ObDraw* tunnel = drawable(MpVector3D(0, 0, 40), {dkTunnel});
    module.ProcessObjectCollision(camera, 0, tunnel, 0, nullptr);
    EXPECT_EQ(Contacts().GetCount(), 1u);
    EXPECT_EQ((*camera)[dkTunnelCollision].GetU32Const(), uint32_t(tunnel->GetID()));

    // The world's own model is no obstacle; its other objects are.
    Contacts().Clear();
    // The world is added by the ideal-place search when there is room, so reporting it here is
    // handled without recording it.
    EXPECT_EQ(module.ProcessWorldCollision(camera, 0, &world, 0, nullptr), MP_HANDLED);
    EXPECT_EQ(Contacts().GetCount(), 0u);
    EXPECT_EQ(module.ProcessWorldCollision(camera, 0, drawable(near, {}), 0, nullptr), MP_HANDLED);
    EXPECT_EQ(Contacts().GetCount(), 1u);

    // The drawables are owned by the vector, so they are taken out of the queue before it destroys
    // them; otherwise the queue would keep their addresses.
    for (auto& d : drawables)
        EvEventManager::DeactivateObject(d.get());
}

TEST_F(FollowCameraTest, OcclusionModesOfWhatComesBetween) {
    std::vector<uint8_t> modelRecord = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    ObDraw other;
    other.model = R0ModelCreate(reinterpret_cast<RsRecord*>(modelRecord.data()), nullptr);
    other.SetPosition(MpVector3D(0, 0, 50), OB_SPACE_WORLD);
    // With target occlusion off the mode is 0 whatever the object says. With it on, the
    // don't-occlude key gives 2; without that key the mode is 2 only for a non-character while all
    // objects are ignored, and otherwise 0.
    const struct {
        bool targetOcclusion;
        bool ignoreAll;
        bool character;
        bool dontOcclude;
        int32_t mode;
    } cases[] = {
        {false, true, false, true, 0}, {true, true, false, false, 2},
        {true, true, true, false, 0},  {true, true, true, true, 2},
        {true, false, false, true, 2}, {true, false, false, false, 0},
    };
    for (const auto& c : cases) {
        WriteDefaults(camera);
        (*camera)[dkUseTargetOcclusion].SetU32(c.targetOcclusion ? 1 : 0);
        (*camera)[dkCamIgnoreAllObjects].SetU32(c.ignoreAll ? 1 : 0);
        // The same object serves all cases, so the keys from the one before are taken off first.
        other.Erase(dkNPCAvatarDataTableIdx);
        other.Erase(dkDontOccludeCamTarget);
        if (c.character)
            other[dkNPCAvatarDataTableIdx].SetU32(1);
        if (c.dontOcclude)
            other[dkDontOccludeCamTarget].SetU32(1);
        // A value that no case expects, so a mode that was left unwritten makes the check fail.
        other.SetOcclusionMode(7);
        module.ProcessObjectCollision(camera, 0, &other, 0, nullptr);
        EXPECT_EQ(other.GetOcclusionMode(), c.mode)
            << c.targetOcclusion << c.ignoreAll << c.character << c.dontOcclude;
    }
}

TEST_F(FollowCameraTest, SetCameraPositionSnapsAndAimsAtTheAvatar) {
    AvatarAnim = target;
    camera->SetPosition(MpVector3D(50, 50, 50), OB_SPACE_WORLD);
    // No time passes before the call, so the camera reaches both the place and the view at once
    // and not by the easing of a step.
    SetCameraPosition();
    ExpectNear(At(), kBehind);
    MpVector3D wanted = MpVector3D(0, 4.7f, 0) - kBehind, unit;
    R0Vec3Normalize(&wanted, &unit);
    ExpectNear(camera->GetOrientationAtVec(), unit);
    ExpectNear(camera->focusPoint, MpVector3D(0, 4.7f, 0));

    // Flying, the eased values jump to their settings.
    CheatFlags = CheatFlying;
    (*camera)[dkCamTargetFlyOffsets].SetMpVector3D(MpVector3D(0, 0, 0));
    SetCameraPosition();
    // Height and focus height go from 0 straight to 6 and -1.3, without the share of the frame
    // time that a normal read applies.
    ExpectNear((*camera)[dkCamTargetFlyOffsets].GetMpVector3D(), MpVector3D(6, -1.3f, 0), 1e-6f);
    CheatFlags = 0;

    // Updated this frame already: the contacts of the new place are
    // collected at once; the trace tells when the passes were not
    // immediate.
    const uint32_t worldFlags = ClCollisionManager::GetWorldFlags();
    const uint32_t objectFlags = ClCollisionManager::GetObjectFlags();
    for (const uint32_t flags : {uint32_t(CL_PASS_IMMEDIATE), 0u}) {
        SCOPED_TRACE(flags);
        TraceCapture trace;
        ClCollisionManager::SetWorldFlags(flags);
        ClCollisionManager::SetObjectFlags(flags);
        // The stamp equal to the current time is what makes the camera count as already updated.
        camera->frameStamp = EvEventManager::GetMilliseconds();
        (*camera)[dkCamDistance].SetF32(12.0f);
        SetCameraPosition();
        // The distance was changed from 18 to 12 just before, so the new radius shows that the
        // sphere was brought up to date along with the place.
        EXPECT_EQ(cameraSphere.Bounds().radius, 12.0f);
        ExpectNear(At(), MpVector3D(0, 6, -12));
        // The call may change the flags for its own passes, but the caller must find them as they
        // were.
        EXPECT_EQ(ClCollisionManager::GetWorldFlags(), flags);
        EXPECT_EQ(ClCollisionManager::GetObjectFlags(), flags);
        char warning[128];
        // The text is compared as a whole line, including the camera's id in hexadecimal and the
        // final line break.
        std::snprintf(warning, sizeof warning,
                      "WARNING: SetCameraPosition - Objects may be added to entity cache of "
                      "object[%8x] more than once!!\n",
                      uint32_t(camera->GetID()));
        bool warned = false;
        for (const std::string& line : trace.Lines())
            warned |= line == warning;
        EXPECT_EQ(warned, flags == 0);
        (*camera)[dkCamDistance].SetF32(18.0f);
    }
    ClCollisionManager::SetWorldFlags(worldFlags);
    ClCollisionManager::SetObjectFlags(objectFlags);
}

// For tests in which the handler makes the area's physics module. That module does not belong to
// the fixture, so the test has to delete it.
class FollowCameraSetUpTest : public FollowCameraTest {
  protected:
    void TearDown() override {
        // The camera is detached first, then the module deleted and the area's pointer emptied,
        // and only after that the scope cleared. The base fixture can then work on a camera that
        // refers to no module.
        camera->SetPhysicsModule(nullptr);
        delete AreaCameraPhysics();
        SetAreaCameraPhysics(nullptr);
        GsLevelScopeClear();
        CurrentCameraIndex = 0;
        FollowCameraTest::TearDown();
    }
};

TEST_F(FollowCameraSetUpTest, TheHandlerSetsTheCameraUpForItsArea) {
    // The fixture has attached its own module; it is removed so that the one found later must come
    // from the handler.
    camera->SetPhysicsModule(nullptr);
    ASSERT_EQ(AreaCameraPhysics(), nullptr);
    MovementPhysics* first = nullptr;
    // The first round sets the camera up while another index is current, the second while it is
    // current itself. Both run in the same area, so the second must find the module of the first.
    for (const uint32_t index : {0u, FOLLOW_CAMERA_INDEX}) {
        SCOPED_TRACE(index);
        CurrentCameraIndex = index;
        // The key is erased and other settings are changed so that the defaults checked below are
        // really written in each round.
        camera->Erase(dkCamPrecision);
        (*camera)[dkUseWorldOcclusion].SetU32(1);
        (*camera)[dkCamSpeed].SetF32(0.5f);
        ASSERT_EQ(EvEventManager::ActivateObject(camera), 1000);
        // An id that must be replaced: with no avatar the handler has to write the value for no
        // target, not leave the old one.
        CameraTargetID = 77;
        InitFollowCamera(camera, 0);

        // Not current: out of the update queue.
        EXPECT_EQ(camera->IsActive(), index == FOLLOW_CAMERA_INDEX);
        // The second round leaves the camera in the queue, so it is taken out before the fixture
        // destroys it.
        EvEventManager::DeactivateObject(camera);
        EXPECT_EQ(camera->postRenderCallback, &CameraFrameProc);
        // No settings section: the defaults, the precision among them.
        EXPECT_EQ((*camera)[dkCamPrecision].GetF32Const(), 0.9f);
        EXPECT_EQ((*camera)[dkCamDistance].GetF32Const(), 18.0f);
        EXPECT_EQ((*camera)[dkCamSpeed].GetF32Const(), 3.0f);
        EXPECT_EQ((*camera)[dkCamRotSpeed].GetF32Const(), 10.0f);
        EXPECT_EQ((*camera)[dkCamSettingsObj].GetU32Const(), 0xFFFFFFFFu);
        EXPECT_EQ((*camera)[dkCamNextSettingsObj].GetU32Const(), 0xFFFFFFFFu);
        EXPECT_EQ(CameraTargetID, 0xFFFFFFFFu); // no avatar yet
        EXPECT_EQ(camera->worldCollision, 0);
        EXPECT_EQ(camera->backgroundColor[0], 0.66f);
        EXPECT_EQ(camera->backgroundColor[1], 0.827f);
        EXPECT_EQ(camera->backgroundColor[2], 0.914f);
        EXPECT_EQ(camera->backgroundColor[3], 1.0f);
        // The area's one module and the camera's collision switches.
        ASSERT_NE(dynamic_cast<CameraPhysics*>(AreaCameraPhysics()), nullptr);
        if (first == nullptr)
            first = AreaCameraPhysics();
        // A second module here would leave the first without an owner and the camera's record in
        // the wrong one.
        EXPECT_EQ(AreaCameraPhysics(), first); // a second camera shares it
        EXPECT_EQ(camera->GetPhysicsModule(), AreaCameraPhysics());
        EXPECT_NE(MovementPhysics::GetPhysicsEntity(camera), nullptr);
        const uint32_t collide =
            OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_SECTORS | OB_FLAG_COLLIDE_WORLD;
        // All three switches have to be on together, so the masked flags are compared with the
        // whole mask and not just with 0.
        EXPECT_EQ(camera->GetFlags() & collide, collide);
        EXPECT_EQ(camera->GetFlags() & OB_FLAG_COLLISION_GROUPS, AV_CAMERA_COLLISION_GROUPS);
        EXPECT_EQ(camera->GetCameraModule(), AreaCameraModule());
    }
}

TEST_F(FollowCameraSetUpTest, AnAvatarMadeBeforeItsCameraIsFollowedAndFinishedHere) {
    AvatarAnim = target;
    CameraTargetID = 0xFFFFFFFF;
    InitFollowCamera(camera, 0);
    // The target was set to none above, so the handler itself must have picked up the existing
    // avatar.
    EXPECT_EQ(CameraTargetID, uint32_t(target->GetID()));
    // The finish made the avatar the world's player.
    const UtKeyId player = UtDictKeyFromName("dkPlayerObject");
    // The world stores the player as an id under this key, so the key has to exist before its
    // value is read.
    ASSERT_TRUE(world.HasKey(player));
    EXPECT_EQ(world[player].GetU32Const(), uint32_t(target->GetID()));
    // Not a camera: nothing.
    world.Erase(player);
    // The key was erased just before, so its absence afterwards shows that the handler did not
    // reach the finishing step for an object that is not a camera.
    InitFollowCamera(target, 0);
    EXPECT_FALSE(world.HasKey(player));
}

} // namespace
