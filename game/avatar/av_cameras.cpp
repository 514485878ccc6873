// The game cameras: selection, the set-up of the camera objects, the follow
// camera's default settings, the framing operations and the camera module.
#include "game/avatar/av_cameras.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_camera_settings.h"
#include "game/avatar/av_keys_camera.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_catalogue.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_catalogue.h"
#include "game/shell/gs_object_helpers.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_group.h"
#include "engine/scene/ob_light.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_table.h"

#include <cmath>

using namespace AvCameraKeys;

// Chooses which camera object of the level is current, and sets up, aims and frames it. Binding
// handlers prepare the camera objects and take those not current off the update queue; selection
// switches the old camera off, strips what it was lent and switches the new one on. Selection or a
// reset hands out the behaviour lists, whose procedures then move the camera. The current camera,
// its index and one saved behaviour list are shared state, and SelectCamera gives a saved list
// back before it changes the current camera.
const uint32_t GameCameraIds[GAME_CAMERA_COUNT] = {OVERVIEW_CAMERA_ID, FOLLOW_CAMERA_ID,
                                                   TRACKING_CAMERA_ID, VIEWPOINT_CAMERA_ID};

// These lists are closed by null and handed to cameras by address, so they need static lifetime;
// SaveCameraProc may hold such an address too.
const ObjectBehaviour OverviewCameraList[] = {CameraKeyboardProc, CameraMouseCheatProc,
                                              FreeCameraTurnProc, FreeCameraMoveProc,
                                              BehaviourEndProc,   nullptr};
const ObjectBehaviour FollowCameraList[] = {CameraKeyboardProc, FollowCameraProc, BehaviourEndProc,
                                            nullptr};
const ObjectBehaviour TrackingCameraList[] = {CameraKeyboardProc, TrackingCameraProc,
                                              BehaviourEndProc, nullptr};

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
const MpVector3D kUp(0, 1, 0);
const float kBackground[4] = {0.66f, 0.827f, 0.914f, 1.0f};

// The overview camera's first view.
constexpr float kHalfTurn = 3.14159f;
constexpr float kOverviewTilt = -0.5235984f;
const MpVector3D kOverviewPlace(0, 110, -150);
// The viewpoint camera's view.
const MpVector3D kViewpointPlace(-5.785f, 310.643f, 535.582f);
const MpVector3D kViewpointDirection(0, -0.535f, -0.845f);
// The tracking camera's side view.
constexpr float kTrackingYaw = -3.64159f;
constexpr float kTrackingPitch = -0.19634938f;
const MpVector3D kTrackingPlace(-29, 21, 29);
constexpr float kTrackingDistance = 35.0f;
constexpr float kTrackingHeadHeight = 3.0f;
// The light's aim sits below the camera's forward axis.
constexpr float kLightDrop = 2.0f;
// The framing without a camera table row.
constexpr float kFramingTilt = -0.5f;
constexpr float kFramingBehind = 14.0f;
constexpr float kFramingAbove = 11.0f;
// The camera table's columns.
constexpr uint32_t kTableKeyColumn = 0;
constexpr uint32_t kTableOffsetColumn = 7;
constexpr uint32_t kTableDirectionColumn = 8;
constexpr uint32_t kTableUpColumn = 9;
// A spline camera's pace along its spline (per second).
constexpr float kSplinePace = 0.025f;
// The follow camera's engagement framing.
constexpr float kFramingSpeed = 3.0f;
constexpr float kFramingTurnRate = 5.0f;
constexpr float kFramingPrecision = 0.999999f;

// The follow camera's default settings.
constexpr float kDefaultSpeed = 3.0f;
constexpr float kDefaultTurnRate = 10.0f;
constexpr float kDefaultOffsetY = 6.0f;
constexpr float kDefaultDistance = 18.0f;
constexpr float kDefaultFocusHeight = -1.3f;
constexpr float kDefaultPrecision = 0.9f;
constexpr float kDefaultMinDistance = 12.0f;
constexpr float kDefaultMinDistanceY = 1.0f;
constexpr float kDefaultMinNearClipY = 1.0f;
const UtKeyId kSwitches[] = {dkUseWorldOcclusion,         dkUseCameraLeveling,
                             dkUseTargetOcclusion,        dkLimitCameraMovement,
                             dkLimitAvatarMovement,       dkUseCameraMinDistanceY,
                             dkUseCameraMinNearClipY,     dkNoCameraVerticleCompensation,
                             dkUseIgnoreCamCollisionFlag, dkCamIgnoreAllObjects};

// The behaviour list SaveCameraProc took away.
struct SavedList {
    const ObjectBehaviour* list = nullptr;
    // Kept apart from the pointer, so that a saved null list still counts as saved and is restored
    // as such.
    bool saved = false;
};
SavedList g_saved;

GlobalCameraModule* g_module = nullptr;
MovementPhysics* g_physics = nullptr;

bool IsClass(const ObBase* object, uint16_t code) {
    return object != nullptr && (object->GetClassMask() & ObClassMaskBit(code)) != 0;
}
ObCamera* AsCamera(ObBase* object) {
    return IsClass(object, OB_CAMERA) ? static_cast<ObCamera*>(object) : nullptr;
}
ObPosition* AsPosition(ObBase* object) {
    return IsClass(object, OB_POSITION) ? static_cast<ObPosition*>(object) : nullptr;
}
// A live camera of the level.
ObCamera* CameraById(uint32_t id) {
    ObCamera* camera = AsCamera(RsResourceManager::GetObject(int32_t(id)));
    // An object already marked dead counts as missing, so selection and framing treat it like a
    // camera the level does not have.
    return camera != nullptr && (camera->GetFlags() & OB_FLAG_DEAD) == 0 ? camera : nullptr;
}
bool IsCamera(const ObCamera* camera, uint32_t id) {
    return camera != nullptr && uint32_t(camera->GetID()) == id;
}

// The area's current camera, null again when the area ends.
void SetCurrentCamera(ObCamera* camera) {
    GsLevelScoped(&CurrentCamera, camera);
}

// Each setting takes its own type, whatever the key held before.
void SetFloat(ObBase* object, UtKeyId key, float value) {
    object->Erase(key);
    (*object)[key].SetF32(value);
}
void SetU32(ObBase* object, UtKeyId key, uint32_t value) {
    object->Erase(key);
    (*object)[key].SetU32(value);
}
void SetVector(ObBase* object, UtKeyId key, const MpVector3D& value) {
    object->Erase(key);
    (*object)[key].SetMpVector3D(value);
}

float Length(const MpVector3D& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

uint32_t AvatarId() {
    ObBase* avatar = AvatarObject();
    return avatar != nullptr ? uint32_t(avatar->GetID()) : kNone;
}

// What every binding handler does first: the camera, with the post-render
// callback set; null for an object that is no camera.
ObCamera* BeginHandler(ObBase* object) {
    ObCamera* camera = AsCamera(object);
    if (camera != nullptr)
        camera->SetPostRenderCallback(CameraFrameProc);
    return camera;
}
// Out of the update queue unless its index is current; the background and
// the module.
void FinishHandler(ObCamera* camera, uint32_t index) {
    // A camera taken out of the queue here is activated again by SelectCamera when it is chosen.
    if (CurrentCameraIndex != index)
        EvEventManager::DeactivateObject(camera);
    camera->SetBackgroundColor(kBackground);
    camera->SetCameraModule(AreaCameraModule());
}

// The follow camera's speed, turn rate and settings-object keys after a
// reset.
void WriteResetKeys(ObCamera* camera) {
    SetFloat(camera, dkCamSpeed, kDefaultSpeed);
    SetFloat(camera, dkCamRotSpeed, kDefaultTurnRate);
    // With kNone in both keys FollowCameraProc finds nothing pending, and an object used before
    // the reset can be applied again, since it no longer matches the one in use.
    SetU32(camera, dkCamSettingsObj, kNone);
    SetU32(camera, dkCamNextSettingsObj, kNone);
}

} // namespace

ObCamera* GameCamera(uint32_t index) {
    return index < GAME_CAMERA_COUNT ? CameraById(GameCameraIds[index]) : nullptr;
}

// Puts the shared state back to its start without touching a camera object. The module and physics
// pointers are not reset here; their level scope clears them when the area ends.
void CamerasResetRunState() {
    CameraLastMouseX = 0;
    CameraLastMouseY = 0;
    CurrentCamera = nullptr;
    CurrentCameraIndex = OVERVIEW_CAMERA_INDEX;
    GameCameraIndex = TRACKING_CAMERA_INDEX;
    CameraTargetID = kNone;
    LevelCameraTableID = kNone;
    CameraFrozen = 0;
    const float fog[4] = {0.5f, 0.85f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        FollowCameraFogColor[i] = fog[i];
    FollowCameraFogStart = 32.0f;
    FollowCameraFogEnd = 1756.0f;
    g_saved = SavedList{};
}

// ---- Module ----

void GlobalCameraModule::BeginFrame(ObCamera* camera) {
    // Stands before the test, so the frame of any camera clears it, while the light follows the
    // current camera only.
    ButtonLastItem = nullptr;
    if (LevelCameraLight == nullptr || camera == nullptr || camera != CurrentCamera)
        return;
    MpVector3D forward, up, side;
    camera->GetOrientation(&forward, &up, &side);
    // Lowers the aim without normalising it: forward (0, 0, 1) becomes (0, -2, 1), about 63
    // degrees below the horizontal.
    forward.y -= kLightDrop;
    LevelCameraLight->SetOrientation(forward, up);
}

void GlobalCameraModule::EndFrame(ObCamera*) {
    CameraLastMouseX = R0MouseGetX();
    CameraLastMouseY = R0MouseGetY();
}

void GlobalCameraModule::BeginInterfaces(ObCamera*) {}
void GlobalCameraModule::EndInterfaces(ObCamera*) {}
void GlobalCameraModule::BeforeInterface(ObCamera*, UiInterface*) {}
void GlobalCameraModule::AfterInterface(ObCamera*, UiInterface*) {}

// Made on first use and then shared by the area's cameras. The scope nulls the pointer at the
// area's end, so the next area makes a new module.
GlobalCameraModule* AreaCameraModule() {
    if (g_module == nullptr)
        GsLevelScoped(&g_module, new GlobalCameraModule());
    return g_module;
}

// Null until SetAreaCameraPhysics is called in the area. SelectCamera reads it when the follow
// camera is chosen, so a later change does not by itself reach a camera already selected.
MovementPhysics* AreaCameraPhysics() {
    return g_physics;
}

void SetAreaCameraPhysics(MovementPhysics* physics) {
    GsLevelScoped(&g_physics, physics);
}

// ---- Selection ----

void InitGameCamera(uint32_t cameraTableId) {
    // Only records the overview camera as current; it is not switched on or activated here. A list
    // saved earlier is dropped and not restored, so it cannot land on this camera.
    // FocusCameraOnObject later loads its rows from the table id kept here.
    CurrentCameraIndex = OVERVIEW_CAMERA_INDEX;
    SetCurrentCamera(CameraById(OVERVIEW_CAMERA_ID));
    g_saved = SavedList{};
    LevelCameraTableID = cameraTableId;
    AreaCameraModule();
}

// A missing camera leaves the present one current and switched on. Choosing the camera that is
// current already is allowed: it is switched off and stripped, then set up afresh.
void SelectCamera(uint32_t index) {
    // Comes first, while CurrentCamera is still the one the list was taken from; later the list
    // would go to the next camera.
    RestoreCameraProc();
    ObCamera* next = GameCamera(index);
    if (next == nullptr)
        return;
    if (ObCamera* previous = CurrentCamera; previous != nullptr) {
        previous->SetOnOff(false);
        // The tracking camera gives up its parent and its list, the follow camera the area's
        // physics. The follow camera's own list is not taken off here.
        if (IsCamera(previous, TRACKING_CAMERA_ID)) {
            if (previous->GetParent() != nullptr)
                previous->SetParent(nullptr);
            previous->TakeBehaviourList(nullptr);
        } else if (IsCamera(previous, FOLLOW_CAMERA_ID)) {
            previous->SetPhysicsModule(nullptr);
        }
    }
    CurrentCameraIndex = index;
    SetCurrentCamera(next);
    if (!next->IsActive() && next->GetParent() == nullptr)
        EvEventManager::ActivateObject(next);
    next->SetOnOff(true);
    if (index == TRACKING_CAMERA_INDEX) {
        // The turns add to the present orientation, so it is reset first; otherwise each selection
        // would rotate the camera further.
        next->ResetOrientation();
        next->RotateAroundY(kTrackingYaw);
        next->RotateAroundX(kTrackingPitch);
        next->SetPosition(kTrackingPlace, OB_SPACE_WORLD);
        next->SetBehaviourList(TrackingCameraList);
    } else if (index == FOLLOW_CAMERA_INDEX) {
        // The behaviour list is not given here: ResetCameraSettings sets it together with the
        // settings and the target.
        next->SetPhysicsModule(AreaCameraPhysics());
    }
}

// Steps through overview, follow and tracking, then starts again. The viewpoint camera lies past
// the end of this cycle, and from it the next step is the overview camera.
void SelectNextCamera() {
    const uint32_t index = CurrentCameraIndex >= TRACKING_CAMERA_INDEX ? 0 : CurrentCameraIndex + 1;
    SelectCamera(index);
    GameCameraIndex = index;
}

void SelectFixedCamera(uint32_t objectId) {
    ObCamera* next = CameraById(objectId);
    if (next == nullptr)
        return;
    if (CurrentCamera != nullptr && CurrentCamera != next)
        CurrentCamera->SetOnOff(false);
    SetCurrentCamera(next);
    // A camera without a module has not been set up yet. The half turn adds to its orientation, so
    // it must happen once; the module set here keeps later selections out of this branch.
    if (next->GetCameraModule() == nullptr) {
        next->RotateAroundY(kHalfTurn);
        next->SetBehaviourList(OverviewCameraList);
        next->SetCameraModule(AreaCameraModule());
        next->SetPostRenderCallback(CameraFrameProc);
    }
    next->SetOnOff(true);
    next->SetPhysicsModule(nullptr);
}

// A second save before a restore does nothing. Without that test it would store the emptied list
// over the real one, and the camera's behaviours would be lost.
int32_t SaveCameraProc() {
    if (g_saved.saved || CurrentCamera == nullptr)
        return 0;
    CurrentCamera->TakeBehaviourList(&g_saved.list);
    g_saved.saved = true;
    return 0;
}

// Does nothing when no list is saved, so callers need not check first. The record is cleared even
// if there is no current camera to take the list.
int32_t RestoreCameraProc() {
    if (!g_saved.saved)
        return 0;
    if (CurrentCamera != nullptr)
        CurrentCamera->SetBehaviourList(g_saved.list);
    g_saved = SavedList{};
    return 0;
}

// ---- Settings ----

void WriteCameraSettingDefaults(ObBase* camera, bool withPrecision) {
    if (camera == nullptr)
        return;
    // With the precision this covers 21 of the 23 settings. dkCamSpeed and dkCamRotSpeed are left
    // as they are; during a reset WriteResetKeys sets them.
    SetFloat(camera, dkCamOffsetX, 0.0f);
    SetFloat(camera, dkCamOffsetY, kDefaultOffsetY);
    SetFloat(camera, dkCamOffsetZ, 0.0f);
    SetFloat(camera, dkCamRotation, 0.0f);
    SetFloat(camera, dkCamDistance, kDefaultDistance);
    SetFloat(camera, dkCamFocusHeight, kDefaultFocusHeight);
    if (withPrecision)
        SetFloat(camera, dkCamPrecision, kDefaultPrecision);
    for (UtKeyId key : kSwitches)
        SetU32(camera, key, 0);
    SetFloat(camera, dkCamMinDistance, kDefaultMinDistance);
    SetFloat(camera, dkCamMinDistanceY, kDefaultMinDistanceY);
    SetFloat(camera, dkCamMinNearClipY, kDefaultMinNearClipY);
    SetVector(camera, dkCamTargetVelMultiplier, MpVector3D(0, 0, 0));
}

// The tracking camera only drops its pending object and gets its list again; the follow camera
// gets settings, target and list. For other cameras nothing happens after the restore.
void ResetCameraSettings(bool snap, bool resetPrecision) {
    // Needed although a new list is set below: it clears the saved record, so a later
    // RestoreCameraProc cannot put the old list over the new one.
    RestoreCameraProc();
    ObCamera* camera = CurrentCamera;
    if (camera == nullptr)
        return;
    if (IsCamera(camera, TRACKING_CAMERA_ID)) {
        SetU32(camera, dkCamNextSettingsObj, kNone);
        camera->SetBehaviourList(TrackingCameraList);
        return;
    }
    if (!IsCamera(camera, FOLLOW_CAMERA_ID))
        return;
    // A selected section is read from the file again, with any precision it holds, so
    // resetPrecision matters only when none is selected.
    auto slot = camera->Find(dkCamSlotSelected);
    if (slot != camera->end() && slot->second.GetType() == UT_TYPE_STRING) {
        const UtString name = slot->second.GetUtString();
        LoadCameraSettings(camera, UtStrGetChars(name.Buffer()));
    } else {
        WriteCameraSettingDefaults(camera, resetPrecision);
    }
    // Runs after the load, so speed 3 and turn rate 10 replace those the section gave.
    WriteResetKeys(camera);
    CameraTargetID = AvatarId();
    CameraFrozen = 0;
    camera->SetBehaviourList(FollowCameraList);
    if (snap)
        SetCameraPosition();
}

// ---- Framing ----

void FocusCameraOnObject(ObPosition* object) {
    // Runs for a null object as well, which makes such a call a plain switch to the overview
    // camera.
    SelectCamera(OVERVIEW_CAMERA_INDEX);
    if (object == nullptr)
        return;
    UtTable table;
    RsResourceManager::LoadTable(LevelCameraTableID, &table);
    ObCamera* camera = CurrentCamera;
    // SelectCamera keeps the former camera when the overview camera is missing; this test stops
    // that other camera from being moved.
    if (camera == nullptr || !IsCamera(camera, OVERVIEW_CAMERA_ID))
        return;
    const MpVector3D place = object->GetPositionVec(OB_SPACE_WORLD);
    for (uint32_t row = 0; row < table.GetRowCount(); ++row) {
        uint32_t key = kNone;
        if (UtTable::GetU32(&table, row, kTableKeyColumn, &key) != 0 || key != object->GetIDKey())
            continue;
        MpVector3D offset, direction, up;
        UtTable::GetVector(&table, row, kTableOffsetColumn, &offset);
        UtTable::GetVector(&table, row, kTableDirectionColumn, &direction);
        UtTable::GetVector(&table, row, kTableUpColumn, &up);
        // The row's vectors are relative to the object and turn with it: for an object turned half
        // round about y, the offset (0, 5, -10) becomes (0, 5, 10).
        object->TransformByWorldRotation(&offset);
        object->TransformByWorldRotation(&direction);
        object->TransformByWorldRotation(&up);
        camera->SetPosition(place + offset, OB_SPACE_WORLD);
        camera->SetOrientation(direction, up);
        return;
    }
    R0Matrix world;
    object->ComputeWorldMatrix(&world);
    // Taken before the tilt, so that the step back follows the object's own forward axis. For an
    // unrotated object at the origin the camera ends at (0, 11, -14).
    const MpVector3D objectForward(world.m[2][0], world.m[2][1], world.m[2][2]);
    R0MatrixPreRotateX(&world, kFramingTilt);
    MpVector3D forward, up;
    R0MatrixGetAxes(&world, &forward, &up, nullptr);
    camera->SetPosition(place + objectForward * -kFramingBehind + MpVector3D(0, kFramingAbove, 0),
                        OB_SPACE_WORLD);
    camera->SetOrientation(forward, up);
}

void FrameCharacterWithCamera(ObBase* character) {
    // The reset supplies the follow camera's behaviour list, but also aims it at the avatar and
    // rewrites its keys, so the character's target and values have to be written after it.
    if (!IsCamera(CurrentCamera, FOLLOW_CAMERA_ID)) {
        SelectCamera(FOLLOW_CAMERA_INDEX);
        ResetCameraSettings(true, false);
    }
    // Covers a follow camera that was current already and whose list is still saved away.
    RestoreCameraProc();
    ObCamera* camera = CameraById(FOLLOW_CAMERA_ID);
    if (character == nullptr || camera == nullptr)
        return;
    UtVariant offset, distance, focusHeight, rotation;
    const UtKeyId type = character->GetTypeKey();
    CatalogGetNPCDataValue(offset, type, GsCatalogueKeys::tfCameraOffset);
    CatalogGetNPCDataValue(distance, type, GsCatalogueKeys::tfCameraDistance);
    CatalogGetNPCDataValue(focusHeight, type, GsCatalogueKeys::tfCameraFocusHeight);
    CatalogGetNPCDataValue(rotation, type, GsCatalogueKeys::tfCameraRotation);
    CameraTargetID = uint32_t(character->GetID());
    const MpVector3D& at = offset.GetMpVector3D();
    SetFloat(camera, dkCamOffsetX, at.x);
    SetFloat(camera, dkCamOffsetY, at.y);
    SetFloat(camera, dkCamOffsetZ, at.z);
    SetFloat(camera, dkCamDistance, distance.GetF32Value());
    SetFloat(camera, dkCamRotation, rotation.GetF32Value());
    SetFloat(camera, dkCamFocusHeight, focusHeight.GetF32Value());
    SetFloat(camera, dkCamSpeed, kFramingSpeed);
    SetFloat(camera, dkCamRotSpeed, kFramingTurnRate);
    // dkCamSlotPrecision is left alone, so RestoreCameraPrecision can bring the section's value
    // back afterwards.
    SetFloat(camera, dkCamPrecision, kFramingPrecision);
}

void SetFollowCameraFog(const float rgba[4], float start, float end) {
    for (int i = 0; i < 4; ++i)
        FollowCameraFogColor[i] = rgba[i];
    // The globals keep the fog even when the level has no follow camera to take it.
    FollowCameraFogStart = start;
    FollowCameraFogEnd = end;
    ObCamera* camera = CameraById(FOLLOW_CAMERA_ID);
    if (camera == nullptr)
        return;
    camera->SetFogColor(FollowCameraFogColor);
    camera->SetFogRange(start, end);
}

// ---- Binding handlers ----

void InitOverviewCamera(ObBase* object, int32_t) {
    ObCamera* camera = BeginHandler(object);
    if (camera == nullptr)
        return;
    camera->RotateAroundY(kHalfTurn);
    camera->RotateAroundX(kOverviewTilt);
    camera->SetPosition(kOverviewPlace, OB_SPACE_WORLD);
    FinishHandler(camera, OVERVIEW_CAMERA_INDEX);
}

void InitTrackingCamera(ObBase* object, int32_t) {
    ObCamera* camera = BeginHandler(object);
    if (camera == nullptr)
        return;
    // No place or view is set here; SelectCamera and TrackingCameraProc supply both.
    FinishHandler(camera, TRACKING_CAMERA_INDEX);
}

void InitViewpointCamera(ObBase* object, int32_t) {
    ObCamera* camera = BeginHandler(object);
    if (camera == nullptr)
        return;
    FinishHandler(camera, VIEWPOINT_CAMERA_INDEX);
    SetU32(camera, dkNextTime, 0);
    camera->SetPosition(kViewpointPlace, OB_SPACE_WORLD);
    camera->SetOrientation(kViewpointDirection, kUp);
}

// ---- Procedures ----

int32_t TrackingCameraProc(ObBase* object, uint32_t) {
    ObPosition* camera = AsPosition(object);
    ObPosition* avatar = AsPosition(AvatarObject());
    if (camera == nullptr || avatar == nullptr)
        return OB_RESULT_GO_ON;
    const MpVector3D head = avatar->GetPositionVec(OB_SPACE_WORLD) + kUp * kTrackingHeadHeight;
    // Each call starts again from the fixed place because MoveBy is relative; otherwise the moves
    // would add up and the side view would drift.
    camera->SetPosition(kTrackingPlace, OB_SPACE_WORLD);
    const MpVector3D towards = head - kTrackingPlace;
    const float distance = Length(towards);
    // Keeps the division below from dividing by zero when the head is exactly at the fixed place;
    // the camera then keeps its orientation.
    if (distance <= 0.0f)
        return OB_RESULT_GO_ON;
    camera->SetOrientation(towards, kUp);
    // Moves along the line to the head until 35 units are left. At distance 50 the factor is 0.3
    // and the camera goes 15 forward; at 20 it is -0.75 and the camera goes 15 back.
    camera->MoveBy(towards * ((distance - kTrackingDistance) / distance), OB_SPACE_WORLD);
    return OB_RESULT_GO_ON;
}

int32_t SplineCameraProc(ObBase* object, uint32_t) {
    ObPosition* carrier = AsPosition(object);
    ObCamera* camera = CurrentCamera;
    ObPosition* avatar = AsPosition(AvatarObject());
    if (carrier == nullptr || camera == nullptr || avatar == nullptr)
        return OB_RESULT_GO_ON;
    // Scaled by elapsed time, so the pace does not depend on the frame rate and a full lap takes
    // 40 seconds. From 0.99 a step of one second gives 1.015, which wraps to 0.015.
    float t = camera->GetPositionOnSpline(OB_SPLINE_PARAMETER) +
              EvEventManager::GetSecondsDiff() * kSplinePace;
    if (t >= 1.0f)
        t -= std::floor(t);
    // The orientation is set in world space: the spline carried by the
    // avatar keeps looking along +z whichever way the avatar turns.
    carrier->SetOrientation(MpVector3D(0, 0, 1), kUp);
    camera->SetPositionOnSpline(t, OB_SPLINE_PARAMETER);
    // Measured after the camera has moved, so it looks at the avatar from its new place.
    const MpVector3D towards =
        avatar->GetPositionVec(OB_SPACE_WORLD) - camera->GetPositionVec(OB_SPACE_WORLD);
    camera->SetOrientation(towards, kUp);
    return OB_RESULT_GO_ON;
}

// ---- Groups ----

void RemoveClickableGroup(ObGroup* group) {
    if (group == nullptr)
        return;
    // The click entries are removed by id while the children can still be reached, before the
    // group is killed. Direct children only are visited, and if they cannot be read the group is
    // killed all the same.
    const uint32_t count = group->GetChildCount();
    if (count > 0) {
        ObBase** children = new ObBase*[count];
        if (group->GetChildren(children, count) == 0)
            for (uint32_t i = 0; i < count; ++i)
                RemoveClickObject(children[i]->GetID());
        delete[] children;
    }
    group->Kill();
}

ObGroup* CreateGroupObject(uint32_t resourceId) {
    ObBase* object = RsResourceManager::CreateObject(resourceId);
    if (object == nullptr)
        return nullptr;
    if (IsClass(object, OB_GROUP))
        return static_cast<ObGroup*>(object);
    // An object that turns out to be no group is killed here, because the caller gets null and
    // could not release it.
    object->Kill();
    return nullptr;
}
