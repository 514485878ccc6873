// The game cameras: selection, the follow camera's reset, the saved
// behaviour list, fixed cameras, framing, the binding handlers and the
// camera module.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_camera_settings.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys_camera.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gs_standin_log.h"

#include "engine/platform/r0_input.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_group.h"
#include "engine/scene/ob_light.h"
#include "engine/scene/ob_ref.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

using namespace AvCameraKeys;

namespace {

// Runs the camera selection, reset, framing and binding functions on camera objects registered in
// the level's object table, then reads the outcome from shared globals such as CurrentCamera,
// CurrentCameraIndex and CameraTargetID and from the cameras' own keys, lists and places. A test
// normally calls AllCameras first, which fills cameras_ and makes index 0 current, and adds Avatar
// where something has to be followed or tracked. Selecting a camera already changes its place,
// list and settings, so the tests put their own values in after the selection and before the call
// under test. The objects are left to TearDown, which kills whatever is still registered.
class AvCamerasTest : public SceneTest {
  protected:
    // The camera globals outlive a single test, so the level scope and the run state are cleared
    // here as well as in TearDown. A test then starts from known values whatever ran before it.
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        GsLevelScopeClear();
        CamerasResetRunState();
    }
    // The globals that refer to level objects are emptied before those objects are killed, so they
    // do not keep the address of something destroyed. The base fixture is torn down last, once the
    // objects have been dealt with.
    void TearDown() override {
        GsLevelScopeClear();
        AvatarAnim = nullptr;
        CamerasResetRunState();
        LevelCameraLight = nullptr;
        ButtonLastItem = nullptr;
        GsStandinLogStop();
        // The level's objects go with the test.
        std::vector<int32_t> ids;
        // The ids are copied out first because killing an object can take its entry out of this
        // map, which must not happen while the map is being walked.
        for (auto& entry : RsResourceManager::CallerSlot().objects)
            ids.push_back(entry.first);
        for (int32_t id : ids) {
            // Each id is looked up afresh, since the object may have gone along with one killed
            // earlier in this loop.
            ObBase* object = RsResourceManager::GetObject(id);
            if (object == nullptr)
                continue;
            // Out of the queue a killed object is destroyed at once.
            const bool dead = (object->GetFlags() & OB_FLAG_DEAD) != 0;
            // The dead flag has to be read before this call: an object that was already killed may
            // be destroyed by it, and the pointer must not be used again in that case.
            EvEventManager::DeactivateObject(object);
            if (!dead)
                object->Kill();
        }
        SceneTest::TearDown();
    }

    // A camera object of the level under the id.
    static ObCamera* Camera(uint32_t id) {
        // The new camera arrives registered under an id of its own. That entry is erased before
        // the id is changed, or the table would list the same object twice, once under an id it no
        // longer has.
        ObCamera* camera = RsResourceManager::CreateCameraObject();
        EXPECT_NE(camera, nullptr);
        RsResourceManager::CallerSlot().objects.erase(camera->GetID());
        // Ids such as 0x81100010 do not fit a positive int32_t. The cast keeps the bits, so
        // casting back to uint32_t gives the same id again.
        camera->instanceId = int32_t(id);
        EXPECT_EQ(RsResourceManager::RegisterObject(camera), 0);
        EvEventManager::ActivateObject(camera);
        return camera;
    }
    // The four game cameras, as the level start leaves them: the overview
    // camera current.
    void AllCameras() {
        // The order of GameCameraIds is the order of the selection index, so cameras_[i] is the
        // object that SelectCamera(i) makes current.
        for (uint32_t i = 0; i < GAME_CAMERA_COUNT; ++i)
            cameras_[i] = Camera(GameCameraIds[i]);
        InitGameCamera(0xFFFFFFFFu);
    }
    // The area's avatar, a level object at the position.
    ObPosition* Avatar(const MpVector3D& at) {
        // Made with new and registered, so it belongs to the level and is killed in TearDown. It
        // keeps its initial orientation, which faces +z: a snap behind an avatar at the origin
        // ends at negative z.
        auto* avatar = new ObAnim();
        avatar->instanceId = int32_t(kAvatarId);
        EXPECT_EQ(RsResourceManager::RegisterObject(avatar), 0);
        avatar->SetPosition(at, OB_SPACE_WORLD);
        AvatarAnim = avatar;
        return avatar;
    }
    static constexpr uint32_t kAvatarId = 0x20400001;
    // Looks the key up with Find, so that a missing key is not created by the check itself. The
    // odd result for a missing key matches no expected setting and makes the failure easy to
    // recognise.
    static float Float(ObBase* object, UtKeyId key) {
        auto found = object->Find(key);
        return found != object->end() ? found->second.GetF32Const() : -12345.0f;
    }
    // Gives 0xDEAD for a missing key, so a setting expected to be 0 has to be really present with
    // that value.
    static uint32_t U32(ObBase* object, UtKeyId key) {
        auto found = object->Find(key);
        return found != object->end() ? found->second.GetU32Const() : 0xDEADu;
    }
    static float Distance(const MpVector3D& a, const MpVector3D& b) {
        const MpVector3D d = a - b;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }

    // Borrowed pointers into the level's object table. Entries stay null in tests that do not
    // create the camera.
    ObCamera* cameras_[GAME_CAMERA_COUNT] = {};
};

// Compares component by component, so a failure names the axis that is off; the tolerance applies
// to each axis and not to the distance.
void ExpectNear(const MpVector3D& actual, const MpVector3D& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Gives kOtherList an entry that belongs to none of the game's lists. The tests compare list
// addresses, so what it returns does not matter to them.
int32_t OtherProc(ObBase*, uint32_t) {
    return 1101;
}
// A behaviour list ends with a null entry, as the tracking camera's list does after its three
// procs.
const ObjectBehaviour kOtherList[] = {OtherProc, nullptr};

} // namespace

TEST_F(AvCamerasTest, RunStateStartsWithTheGameValues) {
    // Values away from the defaults are written first, so that the checks below prove the reset
    // wrote them and did not merely find them.
    CurrentCameraIndex = 3;
    GameCameraIndex = 1;
    CameraTargetID = 7;
    CameraFrozen = 1;
    FollowCameraFogStart = 1.0f;
    CamerasResetRunState();
    EXPECT_EQ(CurrentCamera, nullptr);
    EXPECT_EQ(CurrentCameraIndex, 0u);
    EXPECT_EQ(GameCameraIndex, 2u);
    EXPECT_EQ(CameraTargetID, 0xFFFFFFFFu);
    EXPECT_EQ(LevelCameraTableID, 0xFFFFFFFFu);
    EXPECT_EQ(CameraFrozen, 0);
    EXPECT_FLOAT_EQ(FollowCameraFogColor[0], 0.5f);
    EXPECT_FLOAT_EQ(FollowCameraFogColor[1], 0.85f);
    EXPECT_FLOAT_EQ(FollowCameraFogColor[2], 1.0f);
    EXPECT_FLOAT_EQ(FollowCameraFogColor[3], 0.0f);
    EXPECT_FLOAT_EQ(FollowCameraFogStart, 32.0f);
    EXPECT_FLOAT_EQ(FollowCameraFogEnd, 1756.0f);
}

TEST_F(AvCamerasTest, InitGameCameraMakesTheOverviewCameraCurrentWithOneModule) {
    AllCameras();
    EXPECT_EQ(CurrentCamera, cameras_[0]);
    EXPECT_EQ(CurrentCameraIndex, 0u);
    GlobalCameraModule* module = AreaCameraModule();
    ASSERT_NE(module, nullptr);
    // A second set-up in the same area keeps the module the cameras carry.
    InitGameCamera(0x1234);
    // The second call stores the new table id but must not make another module, because the
    // cameras already hold a pointer to the first.
    EXPECT_EQ(AreaCameraModule(), module);
    EXPECT_EQ(LevelCameraTableID, 0x1234u);
    // The area's end forgets the module and the current camera.
    GsLevelScopeClear();
    EXPECT_EQ(CurrentCamera, nullptr);
    EXPECT_EQ(AreaCameraPhysics(), nullptr);
}

TEST_F(AvCamerasTest, SelectionSwitchesCamerasAndQueues) {
    AllCameras();
    Avatar(MpVector3D(0, 0, 0));
    // A non-current camera out of the queue comes back with its selection.
    EvEventManager::DeactivateObject(cameras_[3]);
    // Proves that the camera really left the queue, as otherwise the active check after the
    // selection would pass without the selection doing anything.
    ASSERT_FALSE(cameras_[3]->IsActive());
    SelectCamera(3);
    EXPECT_EQ(CurrentCamera, cameras_[3]);
    EXPECT_EQ(CurrentCameraIndex, 3u);
    EXPECT_TRUE(cameras_[3]->IsActive());
    EXPECT_TRUE(cameras_[3]->IsOn());

    // The next camera after the tracking camera is the overview camera.
    SelectCamera(2);
    SelectNextCamera();
    EXPECT_EQ(CurrentCameraIndex, 0u);
    // The step from 2 wraps to 0 and does not go on to 3, although index 3 can be selected
    // directly. SelectNextCamera also records its choice in GameCameraIndex, which starts at 2 in
    // a reset run state.
    EXPECT_EQ(GameCameraIndex, 0u);
    EXPECT_EQ(CurrentCamera, cameras_[0]);
    // The camera being left is switched off by the selection of the next one.
    EXPECT_FALSE(cameras_[2]->IsOn());
    // The tracking camera leaves without its list.
    EXPECT_EQ(cameras_[2]->behaviours, nullptr);
    SelectNextCamera();
    EXPECT_EQ(CurrentCameraIndex, 1u);
    EXPECT_EQ(GameCameraIndex, 1u);
}

TEST_F(AvCamerasTest, TheFollowCameraCarriesTheCameraPhysicsOnlyWhileCurrent) {
    AllCameras();
    // The test owns this module. It is handed to the area before the follow camera is selected,
    // because the selection attaches whatever module the area holds at that time.
    MovementPhysics* physics = new MovementPhysics();
    SetAreaCameraPhysics(physics);
    SelectCamera(1);
    SelectCamera(1);
    EXPECT_EQ(cameras_[1]->GetPhysicsModule(), physics);
    // One record attached: the second attach of the same module changes
    // nothing.
    uint32_t attached = 0;
    // Adds up the attached marks over the module's records, so a second record made for the same
    // camera would give 2.
    for (MovementEntity* e = physics->records; e != nullptr; e = e->next)
        attached += e->attached;
    EXPECT_EQ(attached, 1u);
    SelectCamera(0);
    EXPECT_EQ(cameras_[1]->GetPhysicsModule(), nullptr);
    EXPECT_FALSE(cameras_[1]->IsOn());
    // Selecting index 0 has detached the camera, and clearing the scope makes the area forget the
    // module. Only then can it be deleted without leaving a pointer to it behind.
    GsLevelScopeClear();
    delete physics;
}

TEST_F(AvCamerasTest, TheTrackingCameraKeepsThirtyFiveFromTheAvatarsHead) {
    AllCameras();
    ObPosition* avatar = Avatar(MpVector3D(10, 0, -20));
    SelectCamera(2);
    ObCamera* tracking = cameras_[2];
    // The selection puts the camera at this fixed starting place, whatever the avatar's position.
    // The distance of 35 comes from the proc further down.
    ExpectNear(tracking->GetPositionVec(OB_SPACE_WORLD), MpVector3D(-29, 21, 29));
    ASSERT_NE(tracking->behaviours, nullptr);
    // The order matters as well as the content: the keyboard proc comes before the tracking proc,
    // and the null entry closes the list.
    EXPECT_EQ(tracking->behaviours[0], CameraKeyboardProc);
    EXPECT_EQ(tracking->behaviours[1], TrackingCameraProc);
    EXPECT_EQ(tracking->behaviours[2], BehaviourEndProc);
    EXPECT_EQ(tracking->behaviours[3], nullptr);

    EXPECT_EQ(TrackingCameraProc(tracking, 0), 1101);
    // The head is taken as 3 above the avatar's position, here (10, 3, -20).
    const MpVector3D head = avatar->GetPositionVec(OB_SPACE_WORLD) + MpVector3D(0, 3, 0);
    const MpVector3D place = tracking->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_NEAR(Distance(place, head), 35.0f, 1e-3f);
    // On the line from the head to (-29, 21, 29), looking at the head.
    const MpVector3D towards = MpVector3D(-29, 21, 29) - head;
    // From the head the direction to the starting place is (-39, 18, 49), about 65.16 long. Scaled
    // by 35 / 65.16 = 0.537 it puts the camera near (-10.95, 12.67, 6.32).
    ExpectNear(place, head + towards * (35.0f / Distance(towards, MpVector3D(0, 0, 0))));
    const MpVector3D at = tracking->GetOrientationAtVec();
    // Dividing by 35 makes the direction a unit vector, because the distance was just found to be
    // 35.
    ExpectNear(at, (head - place) * (1.0f / 35.0f));
}

TEST_F(AvCamerasTest, MissingCamerasChangeNothing) {
    // Only the overview camera exists.
    cameras_[0] = Camera(OVERVIEW_CAMERA_ID);
    InitGameCamera(0xFFFFFFFFu);
    SelectCamera(0);
    ASSERT_EQ(CurrentCamera, cameras_[0]);
    // Indices 1 to 3 are valid but have no object in the level, while 4 and 99 lie beyond the four
    // game cameras. Both kinds must leave the current camera switched on and selected.
    for (uint32_t index : {1u, 2u, 3u, 4u, 99u}) {
        SCOPED_TRACE(index);
        SelectCamera(index);
        EXPECT_EQ(CurrentCamera, cameras_[0]);
        EXPECT_EQ(CurrentCameraIndex, 0u);
        EXPECT_TRUE(cameras_[0]->IsOn());
    }
    SelectFixedCamera(0x81100077);
    EXPECT_EQ(CurrentCamera, cameras_[0]);

    // A level without cameras at all: nothing crashes, nothing is current.
    GsLevelScopeClear();
    // With the scope cleared and the one camera killed, the set-up below finds no camera object
    // and must leave CurrentCamera null.
    cameras_[0]->Kill();
    InitGameCamera(0xFFFFFFFFu);
    EXPECT_EQ(CurrentCamera, nullptr);
    SelectCamera(1);
    SelectNextCamera();
    // From here on the functions run with no current camera, so these calls check that they return
    // without needing one.
    ResetCameraSettings(true, true);
    FrameCharacterWithCamera(Position());
    FocusCameraOnObject(Position());
    const float fog[4] = {1, 1, 1, 1};
    SetFollowCameraFog(fog, 1.0f, 2.0f);
    SaveCameraProc();
    RestoreCameraProc();
    EXPECT_EQ(CurrentCamera, nullptr);
    // The procs are given a plain position object in place of a camera and still return their
    // usual 1101.
    EXPECT_EQ(TrackingCameraProc(Position(), 0), 1101);
    EXPECT_EQ(SplineCameraProc(Position(), 0), 1101);
}

TEST_F(AvCamerasTest, SavingTheBehaviourListKeepsTheFirst) {
    AllCameras();
    ObCamera* camera = cameras_[0];
    // Nothing saved: restoring does nothing.
    camera->SetBehaviourList(kOtherList);
    RestoreCameraProc();
    EXPECT_EQ(camera->behaviours, kOtherList);

    SaveCameraProc();
    // Saving takes the list off the camera, so the camera runs no behaviours until a list is set
    // or restored.
    EXPECT_EQ(camera->behaviours, nullptr);
    camera->SetBehaviourList(OverviewCameraList);
    SaveCameraProc();
    // A second save while one is pending does nothing at all: it neither replaces the saved
    // kOtherList nor takes the current list away.
    EXPECT_EQ(camera->behaviours, OverviewCameraList);
    RestoreCameraProc();
    EXPECT_EQ(camera->behaviours, kOtherList);
    // Restored once: forgotten.
    camera->SetBehaviourList(OverviewCameraList);
    RestoreCameraProc();
    EXPECT_EQ(camera->behaviours, OverviewCameraList);
}

TEST_F(AvCamerasTest, ResettingTheFollowCameraWritesTheDefaults) {
    AllCameras();
    ObPosition* avatar = Avatar(MpVector3D(0, 0, 0));
    SelectCamera(1);
    // The values set below differ from the defaults so that overwriting shows: distance 3 becomes
    // 18, occlusion 1 becomes 0, and the integer speed must come back as a float. Precision 0.5
    // has to survive the first reset.
    ObCamera* follow = cameras_[1];
    (*follow)[dkCamPrecision] = UtVariant(0.5f);
    (*follow)[dkCamDistance] = UtVariant(3.0f);
    (*follow)[dkUseWorldOcclusion] = UtVariant(1u);
    (*follow)[dkCamSpeed] = UtVariant(int32_t(7)); // of another type
    CameraFrozen = 1;
    // Empties the camera's list, so the check for FollowCameraList further down shows that the
    // reset brings it back.
    SaveCameraProc();
    // Where the camera stands until a reset snaps it behind the avatar.
    const MpVector3D away(90, 90, 90);
    follow->SetPosition(away, OB_SPACE_WORLD);

    // With both arguments false the precision is kept and the camera is not moved.
    ResetCameraSettings(false, false);
    struct Expected {
        UtKeyId key;
        float value;
    };
    const Expected floats[] = {
        {dkCamSpeed, 3.0f},        {dkCamRotSpeed, 10.0f},    {dkCamOffsetX, 0.0f},
        {dkCamOffsetY, 6.0f},      {dkCamOffsetZ, 0.0f},      {dkCamDistance, 18.0f},
        {dkCamFocusHeight, -1.3f}, {dkCamRotation, 0.0f},     {dkCamPrecision, 0.5f},
        {dkCamMinDistance, 12.0f}, {dkCamMinDistanceY, 1.0f}, {dkCamMinNearClipY, 1.0f},
    };
    for (const Expected& e : floats) {
        SCOPED_TRACE(e.key);
        // The type is read through UtDict because the speed held an integer before; comparing the
        // number alone would not show that the type changed too.
        EXPECT_EQ(follow->UtDict::GetType(e.key), UT_TYPE_FLOAT);
        EXPECT_FLOAT_EQ(Float(follow, e.key), e.value);
    }
    for (UtKeyId key :
         {dkUseWorldOcclusion, dkUseCameraLeveling, dkUseTargetOcclusion, dkLimitCameraMovement,
          dkLimitAvatarMovement, dkUseCameraMinDistanceY, dkUseCameraMinNearClipY,
          dkNoCameraVerticleCompensation, dkUseIgnoreCamCollisionFlag, dkCamIgnoreAllObjects})
        EXPECT_EQ(U32(follow, key), 0u) << key;
    ASSERT_EQ(follow->UtDict::GetType(dkCamTargetVelMultiplier), UT_TYPE_VECTOR3D);
    ExpectNear((*follow)[dkCamTargetVelMultiplier].GetMpVector3D(), MpVector3D(0, 0, 0));
    EXPECT_EQ(U32(follow, dkCamSettingsObj), 0xFFFFFFFFu);
    EXPECT_EQ(U32(follow, dkCamNextSettingsObj), 0xFFFFFFFFu);
    EXPECT_EQ(CameraTargetID, uint32_t(avatar->GetID()));
    EXPECT_EQ(CameraFrozen, 0);
    EXPECT_EQ(follow->behaviours, FollowCameraList);
    ExpectNear(follow->GetPositionVec(OB_SPACE_WORLD), away);

    // Reset precision and snap: 18 behind and 6 above the avatar.
    ResetCameraSettings(true, true);
    EXPECT_FLOAT_EQ(Float(follow, dkCamPrecision), 0.9f);
    // The avatar stands at the origin facing +z, so 18 behind gives z = -18 and the height offset
    // gives y = 6.
    ExpectNear(follow->GetPositionVec(OB_SPACE_WORLD), MpVector3D(0, 6, -18));
    // Without an avatar nothing is followed.
    AvatarAnim = nullptr;
    ResetCameraSettings(false, false);
    EXPECT_EQ(CameraTargetID, 0xFFFFFFFFu);
}

TEST_F(AvCamerasTest, ResettingASelectedSectionReloadsIt) {
    AllCameras();
    SelectCamera(1);
    ObCamera* follow = cameras_[1];
    // A section name on the camera sends the reset down the reload path, where the defaults are
    // not written.
    UtVariant name;
    name.SetString(UtString("WalkCamera"));
    (*follow)[dkCamSlotSelected] = name;
    (*follow)[dkCamDistance] = UtVariant(3.0f);
    // No such section here: the reload keeps the distance, no default is
    // written.
    ResetCameraSettings(false, false);
    // The default distance would be 18, so a remaining 3 shows that the defaults were skipped. The
    // speed of 3 was already there from the selection.
    EXPECT_FLOAT_EQ(Float(follow, dkCamDistance), 3.0f);
    EXPECT_FLOAT_EQ(Float(follow, dkCamSpeed), 3.0f);
}

TEST_F(AvCamerasTest, ResettingAnotherCameraOnlyRestoresItsList) {
    AllCameras();
    Avatar(MpVector3D(0, 0, 0));
    for (uint32_t index : {0u, 3u}) {
        SCOPED_TRACE(index);
        SelectCamera(index);
        ObCamera* camera = cameras_[index];
        camera->SetBehaviourList(kOtherList);
        SaveCameraProc();
        // The number of keys is taken before the reset; an equal number afterwards shows that no
        // follow settings were added to this camera.
        const uint32_t keys = camera->GetCount();
        const MpVector3D at = camera->GetPositionVec(OB_SPACE_WORLD);
        ResetCameraSettings(true, true);
        EXPECT_EQ(camera->behaviours, kOtherList);
        EXPECT_EQ(camera->GetCount(), keys);
        // An avatar exists here, yet these cameras do not make it the target; that belongs to the
        // follow camera's reset.
        EXPECT_EQ(CameraTargetID, 0xFFFFFFFFu);
        // Not snapped.
        ExpectNear(camera->GetPositionVec(OB_SPACE_WORLD), at);
    }
    // The tracking camera gets its list back and no next settings object.
    SelectCamera(2);
    cameras_[2]->SetBehaviourList(kOtherList);
    ResetCameraSettings(false, false);
    // Nothing was saved for this camera, so the list comes from the reset itself and replaces
    // kOtherList.
    EXPECT_EQ(cameras_[2]->behaviours, TrackingCameraList);
    EXPECT_EQ(U32(cameras_[2], dkCamNextSettingsObj), 0xFFFFFFFFu);
}

TEST_F(AvCamerasTest, AFixedCameraIsTurnedAndEquippedOnce) {
    AllCameras();
    ObCamera* fixed = Camera(0x81100010);
    // Facing +z before the selection, so the half turn shows as -z afterwards.
    fixed->SetOrientation(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0));
    fixed->SetOnOff(false);
    SelectFixedCamera(0x81100010);
    EXPECT_EQ(CurrentCamera, fixed);
    // A fixed camera shares the overview camera's list and leaves the current index at 0, although
    // it is not cameras_[0].
    EXPECT_EQ(CurrentCameraIndex, 0u);
    EXPECT_FALSE(cameras_[0]->IsOn());
    EXPECT_TRUE(fixed->IsOn());
    ExpectNear(fixed->GetOrientationAtVec(), MpVector3D(0, 0, -1));
    EXPECT_EQ(fixed->behaviours, OverviewCameraList);
    EXPECT_EQ(fixed->GetCameraModule(), AreaCameraModule());
    EXPECT_EQ(fixed->postRenderCallback, CameraFrameProc);
    // The second time it is not turned again.
    SelectCamera(0);
    SelectFixedCamera(0x81100010);
    // A second half turn would have brought the view back to +z.
    ExpectNear(fixed->GetOrientationAtVec(), MpVector3D(0, 0, -1));
}

TEST_F(AvCamerasTest, FramingWithoutATableRowLooksFromBehindAndAbove) {
    AllCameras();
    ObPosition* object = Position();
    object->SetPosition(MpVector3D(0, 0, 0), OB_SPACE_WORLD);
    object->SetOrientation(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0));
    // Starting from the follow camera shows that focusing on an object switches to the overview
    // camera by itself.
    SelectCamera(1);
    FocusCameraOnObject(object);
    EXPECT_EQ(CurrentCamera, cameras_[0]);
    // The place is 14 behind the object and 11 above it, and the view is pitched down by 0.5
    // radians, about (0, -0.479, 0.878).
    ExpectNear(cameras_[0]->GetPositionVec(OB_SPACE_WORLD), MpVector3D(0, 11, -14));
    ExpectNear(cameras_[0]->GetOrientationAtVec(), MpVector3D(0, -std::sin(0.5f), std::cos(0.5f)));
    // Turned objects are framed from their own back.
    object->SetPosition(MpVector3D(5, 2, 0), OB_SPACE_WORLD);
    object->SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0));
    FocusCameraOnObject(object);
    // The object faces +x, so behind means lower x: 5 - 14 = -9, with the height 2 + 11 = 13.
    ExpectNear(cameras_[0]->GetPositionVec(OB_SPACE_WORLD), MpVector3D(-9, 13, 0));
    ExpectNear(cameras_[0]->GetOrientationAtVec(), MpVector3D(std::cos(0.5f), -std::sin(0.5f), 0));
}

TEST_F(AvCamerasTest, FramingACharacterSelectsTheFollowCamera) {
    AllCameras();
    Avatar(MpVector3D(0, 0, 0));
    ObPosition* character = Position();
    ObCamera* follow = cameras_[1];
    const MpVector3D away(90, 90, 90);
    follow->SetPosition(away, OB_SPACE_WORLD);
    FrameCharacterWithCamera(character);
    EXPECT_EQ(CurrentCamera, follow);
    // Selected with a snap behind the avatar.
    ExpectNear(follow->GetPositionVec(OB_SPACE_WORLD), MpVector3D(0, 6, -18));
    // The snap came first and used the avatar; afterwards the target is the framed character. A
    // new order of these steps would snap behind the character instead.
    EXPECT_EQ(CameraTargetID, uint32_t(character->GetID()));
    EXPECT_FLOAT_EQ(Float(follow, dkCamSpeed), 3.0f);
    // Framing replaces two of the values the selection wrote: the turning speed goes from 10 to 5
    // and the precision from 0.9 to 0.999999.
    EXPECT_FLOAT_EQ(Float(follow, dkCamRotSpeed), 5.0f);
    EXPECT_FLOAT_EQ(Float(follow, dkCamPrecision), 0.999999f);
    // No catalogue: no offsets.
    EXPECT_FLOAT_EQ(Float(follow, dkCamDistance), 0.0f);
    EXPECT_FLOAT_EQ(Float(follow, dkCamOffsetY), 0.0f);
    // Already following: no new selection or snap.
    follow->SetPosition(away, OB_SPACE_WORLD);
    FrameCharacterWithCamera(character);
    ExpectNear(follow->GetPositionVec(OB_SPACE_WORLD), away);
}

TEST_F(AvCamerasTest, TheFollowCameraFogIsKeptAndGiven) {
    AllCameras();
    const float fog[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // No follow camera is current here, so the test covers the stored values, which a later
    // CamerasResetRunState puts back to the defaults.
    SetFollowCameraFog(fog, 10.0f, 20.0f);
    EXPECT_FLOAT_EQ(FollowCameraFogColor[2], 0.3f);
    EXPECT_FLOAT_EQ(FollowCameraFogStart, 10.0f);
    EXPECT_FLOAT_EQ(FollowCameraFogEnd, 20.0f);
}

TEST_F(AvCamerasTest, BindingHandlersPlaceAndQueueTheCameras) {
    for (uint32_t i = 0; i < GAME_CAMERA_COUNT; ++i)
        cameras_[i] = Camera(GameCameraIds[i]);
    // The handlers run without InitGameCamera. The index alone decides which camera stays in the
    // queue: 0 stays, while 2 and 3 are taken out.
    CurrentCameraIndex = 0;
    InitOverviewCamera(cameras_[0], 0);
    InitTrackingCamera(cameras_[2], 0);
    InitViewpointCamera(cameras_[3], 0);
    ExpectNear(cameras_[0]->GetPositionVec(OB_SPACE_WORLD), MpVector3D(0, 110, -150));
    ExpectNear(cameras_[3]->GetPositionVec(OB_SPACE_WORLD),
               MpVector3D(-5.785f, 310.643f, 535.582f));
    EXPECT_EQ(U32(cameras_[3], dkNextTime), 0u);
    EXPECT_TRUE(cameras_[0]->IsActive());
    EXPECT_FALSE(cameras_[2]->IsActive());
    EXPECT_FALSE(cameras_[3]->IsActive());
    for (uint32_t i : {0u, 2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cameras_[i]->GetCameraModule(), AreaCameraModule());
        EXPECT_EQ(cameras_[i]->postRenderCallback, CameraFrameProc);
        // The second background component stands for the whole colour here.
        EXPECT_FLOAT_EQ(cameras_[i]->backgroundColor[1], 0.827f);
    }
    // The overview camera looks back and down.
    const MpVector3D at = cameras_[0]->GetOrientationAtVec();
    EXPECT_LT(at.z, 0.0f);
    EXPECT_LT(at.y, 0.0f);
    // The game's selection puts a camera back in the queue.
    InitGameCamera(0xFFFFFFFFu);
    SelectCamera(3);
    EXPECT_TRUE(cameras_[3]->IsActive());
    // Not a camera: nothing happens.
    InitOverviewCamera(Position(), 0);
}

TEST_F(AvCamerasTest, TheModuleAimsTheLightWithTheCurrentCamera) {
    AllCameras();
    ObLight* light = RsResourceManager::CreateLightObject();
    ASSERT_NE(light, nullptr);
    LevelCameraLight = light;
    light->SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0));
    cameras_[3]->SetOrientation(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0));
    // Any non-null address will do, as the check only needs to see it replaced by null.
    ButtonLastItem = reinterpret_cast<UiItem*>(&light);
    GlobalCameraModule* module = AreaCameraModule();
    // Not the current camera: the light stays.
    module->BeginFrame(cameras_[3]);
    // The button is cleared even for a camera that is not current; only the light depends on the
    // current camera.
    EXPECT_EQ(ButtonLastItem, nullptr);
    ExpectNear(light->GetOrientationAtVec(), MpVector3D(1, 0, 0));
    // The current camera: its forward axis lowered by 2.
    SelectCamera(3);
    module->BeginFrame(cameras_[3]);
    const MpVector3D lowered(0, -2, 1);
    // Forward (0, 0, 1) lowered by 2 is (0, -2, 1), of length 2.236, so the light ends up facing
    // about (0, -0.894, 0.447).
    ExpectNear(light->GetOrientationAtVec(), lowered * (1.0f / std::sqrt(5.0f)));
    // Without a light only the button is cleared.
    LevelCameraLight = nullptr;
    module->BeginFrame(cameras_[3]);
}

TEST_F(AvCamerasTest, TheModuleRecordsTheMouseAtTheFramesEnd) {
    ASSERT_EQ(R0MouseInit(0), 0);
    ASSERT_EQ(R0MouseSetPosition(123, 45), 0);
    // The end of the frame does not need a camera, so null is passed.
    AreaCameraModule()->EndFrame(nullptr);
    EXPECT_EQ(CameraLastMouseX, 123);
    EXPECT_EQ(CameraLastMouseY, 45);
    R0MouseShutdown();
}

TEST_F(AvCamerasTest, AClickableGroupLeavesTheRegistryWithItsChildren) {
    BrvMainInterface hud;
    CurrentMainInterface = &hud;
    // The click registry works with ids, so the objects need fresh ids and an entry in the object
    // table.
    const auto drawable = [] {
        ObDraw* object = new ObDraw();
        object->instanceId = RsResourceManager::NewInstanceId();
        EXPECT_EQ(RsResourceManager::RegisterObject(object), 0);
        return object;
    };
    ObGroup* group = new ObGroup();
    ObDraw* first = drawable();
    ObDraw* second = drawable();
    ObDraw* other = drawable();
    ASSERT_GE(group->AddChild(first), 0);
    ASSERT_GE(group->AddChild(second), 0);
    const int32_t ids[] = {first->GetID(), second->GetID(), other->GetID()};
    for (int32_t id : ids)
        ASSERT_EQ(hud.AddClickObject(id, nullptr, 10.0f), 1);
    // The reference reads null once its object is gone, which lets the test see the group's end
    // without touching the freed pointer.
    ObRef ref(group);
    RemoveClickableGroup(group);
    EXPECT_FALSE(FindClickObject(ids[0], nullptr, nullptr));
    EXPECT_FALSE(FindClickObject(ids[1], nullptr, nullptr));
    EXPECT_TRUE(FindClickObject(ids[2], nullptr, nullptr));
    EXPECT_EQ(ref.Get(), nullptr);
    RemoveClickableGroup(nullptr);
    // One entry remains, the drawable outside the group; the null group removed nothing.
    EXPECT_EQ(hud.ClickRegistry().size(), 1u);
    other->Kill();

    // A resource that makes no group gives null, its object killed.
    EXPECT_EQ(CreateGroupObject(RS_BUILTIN_CAMERA_ID), nullptr);
    EXPECT_EQ(CreateGroupObject(0x7FFFFFFF), nullptr);
}
