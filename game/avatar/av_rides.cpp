// The jump pad's throw and the rides along splines: slides, zip lines,
// rails and carrier splines.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_camera_settings.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_key_writes.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_keys_camera.h"
#include "game/avatar/av_state.h"
#include "game/avatar/av_walk_to.h"
#include "game/avatar/av_walk_to_local.h"
#include "game/characters/ch_ai_entity.h"
#include "game/characters/ch_pets.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_level_sound.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_virtual_keys.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_spline.h"
#include "engine/util/ut_debug.h"

#include <cmath>

using namespace AvWalkKeys;

namespace {

// A vertical ray this long from the avatar must meet the pad.
constexpr float kPadRayHeight = 1000.0f;
// Throws that no 45-degree launch makes: the target nearer than this
// horizontally, or the throw's drop below the target's height this small.
constexpr float kPadLeast = 0.001f;
constexpr int32_t kPadBlendMs = 500;
constexpr float kPadCameraPrecision = 0.999999f;
constexpr UtKeyId kSpringBoardGo = UtDictKeyConst("SpringBoardGo");
const ObjectBehaviour kSpringBoardList[] = {SpringBoardProc, BehaviourEndProc, nullptr};

// Past this parameter a ride is at its end.
constexpr float kRideEnd = 0.99f;
constexpr float kWalkNearClip = 1.0f;
// The carrier attaches within this distance of its spline's start.
constexpr float kCarrierReach = 1.0f;
// The pet's previous mode after a slide and a zip line.
constexpr uint32_t kPetModeSlide = 5;
constexpr uint32_t kPetModeZipline = 16;
// The kept characters come back on a ring around the avatar.
constexpr UtKeyId kFollowDirective = UtDictKeyConst("AllProgrammatic_ProgrammaticFollow_Default");
constexpr float kKeptRingRadius = 5.0f;
constexpr float kKeptRayHeight = 20.0f;
constexpr float kKeptAngleStep = 45.0f;
constexpr float kKeptClearance = 10.0f;

const MpVector3D kUp(0.0f, 1.0f, 0.0f);

ObPosition* AsPosition(ObBase* object) {
    return object != nullptr && (object->GetClassMask() & OB_MASK_POSITION) != 0
               ? static_cast<ObPosition*>(object)
               : nullptr;
}

ObSpline* AsSpline(ObBase* object) {
    return object != nullptr && (object->GetClassMask() & ObClassMaskBit(OB_SPLINE)) != 0
               ? static_cast<ObSpline*>(object)
               : nullptr;
}

void ShowInterface(bool show) {
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->ShowInterface(show, false);
}

// The current camera's near clip plane, its viewport (inclusive edges) and
// far plane kept.
void SetNearClip(float nearPlane) {
    if (CurrentCamera == nullptr)
        return;
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    float oldNear = 0.0f, farPlane = 0.0f;
    if (CurrentCamera->GetViewportRect(&top, &bottom, &left, &right) < 0 ||
        CurrentCamera->GetClipPlanes(&oldNear, &farPlane) < 0)
        return;
    CurrentCamera->SetViewport(left, top, right - left + 1, bottom - top + 1, nearPlane, farPlane);
}

// The walking camera again after a ride.
void BackToWalkCamera() {
    ApplyCameraSettings("WalkCamera", false, false);
    SetNearClip(kWalkNearClip);
}

// The pet follows again when the ride of that mode took it away.
void PetFollowsAfter(uint32_t mode) {
    ObBase* pet = GetPet(false);
    if (pet != nullptr && AvKeyNumber(pet, dkPreviousPetMode, -1) == int64_t(mode))
        PetFollowAvatar();
}

// The music the ride replaced plays again.
void ReplayMusic(ObBase* avatar) {
    if (!avatar->HasKey(dkMusicID))
        return;
    uint16_t channel = GS_CHANNEL_THEME_MUSIC;
    SnSoundManager::PlaySound(uint32_t(AvKeyNumber(avatar, dkMusicID, 0)), &channel,
                              SN_SETTINGS_OF_SOUND, SN_PRIORITY_OF_SOUND, true, nullptr);
    avatar->Erase(dkMusicID);
}

// The quest characters the avatar keeps with it (following or led), in
// turn.
template <typename F> void ForEachKeptCharacter(F&& f) {
    if (CurrentQuestManager == nullptr)
        return;
    for (int32_t i = 0;; ++i) {
        ObBase* character = CurrentQuestManager->GetKeptCharacter(i);
        if (character == nullptr)
            return;
        f(character);
    }
}

// After a slide the kept characters drop what they did, follow the avatar
// again and come back beside it.
void KeptCharactersFollowAgain(ObPosition* avatar) {
    ForEachKeptCharacter([avatar](ObBase* kept) {
        if (AIEntity* entity = AIEntityOf(kept)) {
            entity->ClearGoals(true);
            IssueDirective(entity, kFollowDirective, 0.0f, uint32_t(avatar->GetID()));
        }
        ObPosition* character = AsPosition(kept);
        MpVector3D spot;
        if (character != nullptr &&
            FindPosNextToObject(&spot, character, avatar, kKeptRingRadius, kKeptRayHeight, nullptr,
                                kKeptAngleStep, false, nullptr, kKeptClearance, 0.0f) == 0)
            SetObjectPlacement(character, GsPlacement{spot, avatar->GetOrientationAtVec(), 0});
    });
}

// After a zip line each kept character drops its top goal.
void KeptCharactersDropTopGoal() {
    ForEachKeptCharacter([](ObBase* kept) {
        if (AIEntity* entity = AIEntityOf(kept))
            entity->PopTopGoal(true);
    });
}

void FinishCompletedTasks() {
    if (CurrentQuestManager != nullptr)
        CurrentQuestManager->ProcessCompletedTasks();
}

// The spline's point at the parameter in world space (the spline's own
// place when it has no spline).
MpVector3D PointOf(ObSpline* spline, float t) {
    MpVector3D point = spline->GetPositionVec(OB_SPACE_WORLD);
    spline->GetPositionAt(t, &point);
    return point;
}

// A ride's step along its spline: the distance, then the rider on the
// spline's point at its new parameter. The parameter.
float RideStep(ObPosition* rider, ObSpline* spline, float distance) {
    MoveObjectAlongSpline(rider, distance, false);
    const float t = rider->GetPositionOnSpline(OB_SPLINE_PARAMETER);
    rider->SetPosition(PointOf(spline, t), OB_SPACE_WORLD);
    return t;
}

// The start delay of slides and zip lines: the first frame steps once and
// holds the ride for a while, later frames move once it is over.
bool RideMovesNow(ObBase* avatar, bool* first) {
    const uint32_t now = EvEventManager::GetMilliseconds();
    const uint32_t start = uint32_t(AvKeyNumber(avatar, dkRideStartTime, 0));
    *first = start == 0;
    if (*first) {
        AvPutU32(avatar, dkRideStartTime, now + AV_RIDE_HOLD_MS);
        return true;
    }
    return int32_t(now - start) >= 0;
}

// The launch velocity of a 45-degree throw from the avatar's place to the
// target, or false when none reaches it.
bool ThrowVelocity(const MpVector3D& from, const MpVector3D& to, float gravity,
                   MpVector3D* velocity) {
    MpVector3D level = to - from;
    level.y = 0.0f;
    const float reach = R0Vec3Length(&level);
    if (!(reach >= kPadLeast) || !std::isfinite(gravity))
        return false;
    MpVector3D unit;
    R0Vec3Normalize(&level, &unit);
    const MpVector3D raised = unit + kUp;
    MpVector3D launch;
    R0Vec3Normalize(&raised, &launch);
    const float cosTheta = std::sqrt(launch.x * launch.x + launch.z * launch.z);
    const float tanTheta = launch.y / cosTheta;
    const float height = to.y - from.y;
    // The throw's line at the target's distance must pass above it.
    const float drop = reach * tanTheta - height;
    if (!(drop > kPadLeast))
        return false;
    const float speed =
        std::sqrt(std::fabs(-gravity * reach * reach / (2.0f * cosTheta * cosTheta * -drop)));
    if (!std::isfinite(speed))
        return false;
    *velocity = launch * speed;
    return true;
}

} // namespace

void LaunchAvatarFromPad(ObBase* pad) {
    ObAnim* avatar = AvatarAnim;
    ObPosition* padPosition = AsPosition(pad);
    if (avatar == nullptr || padPosition == nullptr ||
        AvKeyNumber(avatar, AvKeys::dkInputEnabled, 0) == 0 ||
        CastVerticalRayAtObject(avatar, padPosition, kPadRayHeight, nullptr) != GS_RAY_HIT)
        return;
    // On top of the pad.
    if (avatar->GetParent() != nullptr)
        avatar->GetParent()->RemoveChild(avatar);
    float padHeight = 0.0f;
    MpVector3D low, high;
    if (R0Bounds* bounds = padPosition->GetCollisionBounds())
        if (R0BoundsGetBox(bounds, -1, &low, &high) >= 0)
            padHeight = high.y - low.y;
    avatar->SetPosition(padPosition->GetPositionVec(OB_SPACE_WORLD) + MpVector3D(0, padHeight, 0),
                        OB_SPACE_WORLD);

    auto* module = dynamic_cast<MovementPhysics*>(avatar->GetPhysicsModule());
    MovementEntity* record =
        module != nullptr ? MovementPhysics::GetPhysicsEntity(avatar) : nullptr;
    ObPosition* target = AsPosition(
        RsResourceManager::GetObject(int32_t(AvKeyNumber(pad, AvKeys::dkJumpPadTarget, -1))));
    MpVector3D velocity;
    if (record == nullptr || target == nullptr ||
        !ThrowVelocity(avatar->GetPositionVec(OB_SPACE_WORLD),
                       target->GetPositionVec(OB_SPACE_WORLD), module->gravity, &velocity))
        return;

    AvPutF32(avatar, GsAppKeys::dkHorzMove, 0.0f);
    AvPutF32(avatar, GsAppKeys::dkVertMove, 0.0f);
    AvPutF32(avatar, GsAppKeys::dkFrwdMove, 0.0f);
    record->velocity = velocity;
    SetAvatarState(AV_STATE_AIRBORNE, true);
    PlayAnimByName(pad, kSpringBoardGo, 0.0f, kPadBlendMs, 0, 1.0f);
    pad->SetBehaviourList(kSpringBoardList);
    if (SnSoundManager::IsPlaying(AV_JUMP_PAD_CHANNEL) != 0 &&
        SnSoundManager::GetSoundID(AV_JUMP_PAD_CHANNEL) == AV_JUMP_PAD_SOUND)
        SnSoundManager::Stop(AV_JUMP_PAD_CHANNEL);
    uint16_t channel = AV_JUMP_PAD_CHANNEL;
    SnSoundManager::PlaySound(AV_JUMP_PAD_SOUND, &channel, SN_SETTINGS_OF_SOUND,
                              SN_PRIORITY_OF_SOUND, true, nullptr);
    AvPutF32(avatar, AvCameraKeys::dkCamPrecision, kPadCameraPrecision);
    UtDebugPrint("Launch from pad\n");
    R0CursorHide();
}

int32_t AvatarSlideProc(ObBase* object, uint32_t) {
    ObPosition* avatar = AsPosition(object);
    ObSpline* spline = avatar != nullptr ? AsSpline(avatar->GetParent()) : nullptr;
    if (spline == nullptr)
        return OB_RESULT_GO_ON;
    bool first = false;
    if (!RideMovesNow(avatar, &first))
        return OB_RESULT_GO_ON;
    const float t = RideStep(avatar, spline, AV_RIDE_SPEED * EvEventManager::GetSecondsDiff());
    if (!(t > kRideEnd))
        return OB_RESULT_GO_ON;

    R0CursorShow();
    const MpVector3D end = PointOf(spline, 1.0f);
    spline->RemoveChild(avatar);
    avatar->SetPosition(end, OB_SPACE_WORLD);
    MpVector3D below = end;
    ApplyWalkOverSurface(FindGroundBelow(&below));
    AvPutU32(avatar, AvKeys::dkInputEnabled, 1);
    AvPutU32(avatar, AvKeys::dkAvatarNextState, AV_STATE_READY);
    ShowInterface(true);
    BackToWalkCamera();
    PetFollowsAfter(kPetModeSlide);
    KeptCharactersFollowAgain(avatar);
    AvPutU32(avatar, dkRideStartTime, 0);
    FinishCompletedTasks();
    SnSoundManager::Resume(GS_CHANNEL_AREA_MUSIC);
    ReplayMusic(avatar);
    return OB_RESULT_GO_ON;
}

int32_t AvatarZiplineProc(ObBase* object, uint32_t) {
    ObPosition* avatar = AsPosition(object);
    ObPosition* handle = avatar != nullptr ? AsPosition(avatar->GetParent()) : nullptr;
    ObSpline* spline = handle != nullptr ? AsSpline(handle->GetParent()) : nullptr;
    if (spline == nullptr)
        return OB_RESULT_GO_ON;

    // The sway: the turning keys swing the rider out to either side, and
    // it comes back to rest without them.
    if (R0KeyboardKeyDown(GS_VK_RIGHT) != 0) {
        AvatarZiplineSway =
            std::fmax(AvatarZiplineSway - AV_ZIPLINE_SWAY_STEP, -AV_ZIPLINE_SWAY_LIMIT);
    } else if (R0KeyboardKeyDown(GS_VK_LEFT) != 0) {
        AvatarZiplineSway =
            std::fmin(AvatarZiplineSway + AV_ZIPLINE_SWAY_STEP, AV_ZIPLINE_SWAY_LIMIT);
    } else if (AvatarZiplineSway > AV_ZIPLINE_SWAY_RETURN) {
        AvatarZiplineSway -= AV_ZIPLINE_SWAY_RETURN;
    } else if (AvatarZiplineSway < -AV_ZIPLINE_SWAY_RETURN) {
        AvatarZiplineSway += AV_ZIPLINE_SWAY_RETURN;
    }

    bool first = false;
    float t = handle->GetPositionOnSpline(OB_SPLINE_PARAMETER);
    if (RideMovesNow(avatar, &first))
        t = RideStep(handle, spline, AV_RIDE_SPEED * EvEventManager::GetSecondsDiff());
    // The handle faces along the line, turned about its own axis by the sway.
    MpVector3D along = handle->GetOrientationAtVec();
    along.y = 0.0f;
    MpVector3D facing;
    if (R0Vec3LengthSquared(&along) > 0.0f && R0Vec3Normalize(&along, &facing) == 0 &&
        handle->SetOrientation(facing, kUp) >= 0)
        handle->RotateAroundAxis(facing, AvatarZiplineSway);
    if (!(t > kRideEnd))
        return OB_RESULT_GO_ON;

    R0CursorShow();
    const bool replacedMusic =
        handle->HasKey(AvKeys::dkSoundID) || spline->HasKey(AvKeys::dkSoundID);
    const MpVector3D end = PointOf(spline, 1.0f);
    MpVector3D endFacing = end - PointOf(spline, kRideEnd);
    spline->RemoveChild(handle);
    handle->RemoveChild(avatar);
    if (ObDraw* drawn = dynamic_cast<ObDraw*>(handle))
        drawn->SetVisibility(false);
    PlaceAvatar(end);
    if (R0Vec3LengthSquared(&endFacing) > 0.0f && R0Vec3Normalize(&endFacing, &facing) == 0)
        avatar->SetOrientation(facing, kUp);
    if (MovementEntity* record = MovementPhysics::GetPhysicsEntity(avatar))
        if (avatar->GetPhysicsModule() != nullptr)
            record->velocity = avatar->GetOrientationAtVec() * AV_ZIPLINE_DROP_SPEED;
    AvPutU32(avatar, AvKeys::dkAvatarNextState, AV_STATE_AIRBORNE);
    ShowInterface(true);
    AvatarZiplineSway = 0.0f;
    BackToWalkCamera();
    PetFollowsAfter(kPetModeZipline);
    if (replacedMusic)
        SnSoundManager::Resume(GS_CHANNEL_AREA_MUSIC);
    KeptCharactersDropTopGoal();
    ReplayMusic(avatar);
    AvPutU32(avatar, dkRideStartTime, 0);
    FinishCompletedTasks();
    return OB_RESULT_GO_ON;
}

int32_t AvatarRailProc(ObBase* object, uint32_t) {
    ObPosition* avatar = AsPosition(object);
    ObSpline* spline = avatar != nullptr ? AsSpline(avatar->GetParent()) : nullptr;
    if (spline == nullptr)
        return OB_RESULT_GO_ON;
    const float t = RideStep(avatar, spline, AV_RIDE_SPEED * EvEventManager::GetSecondsDiff());
    if (!(t > kRideEnd))
        return OB_RESULT_GO_ON;
    R0CursorShow();
    const MpVector3D end = PointOf(spline, 1.0f);
    spline->RemoveChild(avatar);
    avatar->SetPosition(end, OB_SPACE_WORLD);
    return OB_RESULT_GO_ON;
}

int32_t AvatarStickToSplineProc(ObBase* object, uint32_t) {
    ObPosition* avatar = AsPosition(object);
    if (avatar == nullptr)
        return OB_RESULT_GO_ON;
    if (avatar->GetParent() == nullptr) {
        ObSpline* carrier = AsSpline(
            RsResourceManager::GetObject(int32_t(AvKeyNumber(avatar, dkStickToSpline, -1))));
        if (carrier == nullptr)
            return OB_RESULT_GO_ON;
        const MpVector3D start = PointOf(carrier, 0.0f);
        const MpVector3D at = avatar->GetPositionVec(OB_SPACE_WORLD);
        if (R0Vec3Distance(&start, &at) <= kCarrierReach)
            carrier->AttachChildOnSpline(avatar, 0.0f);
        return OB_RESULT_GO_ON;
    }
    if (AsSpline(avatar->GetParent()) != nullptr)
        MoveObjectAlongSpline(avatar, AV_CARRIER_SPEED * EvEventManager::GetSecondsDiff(), false);
    return OB_RESULT_GO_ON;
}
