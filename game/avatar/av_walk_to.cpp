#include "game/avatar/av_walk_to.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_key_writes.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_state.h"
#include "game/avatar/av_walk_to_local.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_level_sound.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_helpers.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_walkpath.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/r0_spline.h"
#include "engine/util/ut_debug.h"

using namespace AvWalkKeys;

uint32_t AvatarWalkType = AV_WALK_STRAIGHT;
MpVector3D AvatarLastGoodWalkPosition;
float AvatarZiplineSway = 0.0f;

namespace {

// The path walk's planning: cells whose green byte is below half of 255
// are blocked; a blocked target moves to a free cell up to 30 away.
constexpr float kPathThreshold = 0.5f;
constexpr float kPathSearchRadius = 30.0f;
// The parameter is advanced in steps of this much per second of frame time
// until the spline point is a step away; past kWalkEnd the walk ends.
constexpr float kParameterRate = 0.1f;
constexpr float kWalkEnd = 0.99f;

constexpr UtKeyId kIdle = UtDictKeyConst("Idle");
constexpr UtKeyId kDanceIdle = UtDictKeyConst("DanceIdle");
constexpr UtKeyId kSwimIdle = UtDictKeyConst("SwimIdle");

const MpVector3D kUp(0.0f, 1.0f, 0.0f);

// The current walk's spline, a block of the heap current when the walk
// started. The level scope forgets it with the area, and a reset of its
// heap forgets it too, so it is never freed twice or followed into a heap
// that is gone.
R0Spline* g_walkSpline = nullptr;

void ForgetWalkSplineOfHeap(uint32_t heap) {
    if (g_walkSpline != nullptr && R0MemGetBlockHeap(g_walkSpline) == heap)
        g_walkSpline = nullptr;
}

void HeldWalkSpline(R0MemHeldVisitor visit, void* context) {
    visit(g_walkSpline, context);
}

void KeepWalkSpline(R0Spline* spline) {
    static const int32_t listening =
        R0MemAddResetListener("the walk spline", ForgetWalkSplineOfHeap, HeldWalkSpline);
    (void)listening;
    if (g_walkSpline != nullptr && g_walkSpline != spline)
        R0SplineDestroy(g_walkSpline);
    GsLevelScoped(&g_walkSpline, spline);
}

// The walk spline the avatar names, when it is the current walk's.
R0Spline* WalkSplineOf(ObBase* avatar) {
    const UtDict::Iterator it = avatar->Find(dkSplinePtr);
    if (it == avatar->end() || it->second.GetType() != UT_TYPE_VOIDPTR)
        return nullptr;
    void* named = it->second.GetVoidPtr();
    return named != nullptr && named == g_walkSpline ? g_walkSpline : nullptr;
}

// Entry 1 of the animation table for standing on land: DanceIdle while
// the theme music plays.
uint32_t LandIdle() {
    return SnSoundManager::IsPlaying(GS_CHANNEL_THEME_MUSIC) != 0 ? kDanceIdle : kIdle;
}

bool IsSwimming(ObBase* avatar) {
    return AvKeyNumber(avatar, AvKeys::dkSwimming, 0) == 1;
}

// Walk endless at the walk's speed (backwards on a walk-to backwards).
void KeepWalking(ObBase* avatar) {
    if (AvIsEntryPlaying(avatar, AV_ANIM_WALK))
        return;
    const bool backwards = GetAvatarState() == AV_STATE_WALK_TO &&
                           AvKeyNumber(avatar, AvStateKeys::dkWalkDirection, 1) == 0;
    AvPlayEntry(avatar, AV_ANIM_WALK, AV_PLAY_ENDLESS, backwards ? -1.0f : 1.0f);
}

// The ground colour under the point is no-walk ground (red 0, green 0);
// ground that cannot be read is not.
bool OnNoWalkGround(const MpVector3D& point) {
    ObWorld* world = ClCollisionManager::GetWorldObject();
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    if (world == nullptr || world->GetGroundColorBytes(point, &red, &green, &blue, &alpha) < 0)
        return false;
    return red == 0 && green == 0;
}

// The horizontal unit direction from one point to another, or false.
bool LevelDirection(const MpVector3D& from, const MpVector3D& to, MpVector3D* out) {
    MpVector3D d = to - from;
    d.y = 0.0f;
    if (R0Vec3LengthSquared(&d) <= 0.0f)
        return false;
    return R0Vec3Normalize(&d, out) == 0;
}

bool SamePoint(const MpVector3D& a, const MpVector3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The end of a walk: the destination's action through the in-world
// interface, or back to the ready state.
int32_t FinishWalk(ObBase* avatar) {
    const UtDict::Iterator it = avatar->Find(GsInterfaceKeys::dkWalkDestProc);
    if (it != avatar->end() && it->second.GetType() == UT_TYPE_VOIDPTR &&
        it->second.GetVoidPtr() != nullptr) {
        ClickCallback callback = reinterpret_cast<ClickCallback>(it->second.GetVoidPtr());
        UtDebugPrint("_dkWalkDestProc %d!!\n", int(GetAvatarState()));
        avatar->Erase(GsInterfaceKeys::dkWalkDestProc);
        ExecuteClickProc(callback);
        return OB_RESULT_GO_ON;
    }
    return SetAvatarState(AV_STATE_READY, false) ? AV_RESULT_STATE_CHANGED : OB_RESULT_GO_ON;
}

} // namespace

R0Spline* AvatarWalkSpline() {
    return g_walkSpline;
}

void ReleaseAvatarWalkSpline() {
    if (g_walkSpline == nullptr)
        return;
    if (AvatarAnim != nullptr && WalkSplineOf(AvatarAnim) != nullptr)
        AvatarAnim->Erase(dkSplinePtr);
    R0SplineDestroy(g_walkSpline);
    g_walkSpline = nullptr;
}

void WalkToResetRunState() {
    g_walkSpline = nullptr;
    AvatarWalkType = AV_WALK_STRAIGHT;
    AvatarLastGoodWalkPosition = MpVector3D();
    AvatarZiplineSway = 0.0f;
}

bool WalkAvatarTo(MpVector3D target, MpVector3D startOrientation, MpVector3D finishOrientation,
                  uint32_t walkType, uint32_t direction) {
    ObAnim* avatar = AvatarAnim;
    if (avatar == nullptr)
        return false;
    AvatarWalkType = walkType;
    const MpVector3D at = avatar->GetPositionVec(OB_SPACE_WORLD);
    R0Spline* spline = nullptr;
    if (walkType != AV_WALK_PATH) {
        AvatarAnimTable[AV_ANIM_IDLE] = LandIdle();
        UtDebugPrint("Move Type 1, WalkTo\n");
        UtDebugPrint("diff length %f\n", double(R0Vec3Distance(&at, &target)));
        if (target.x == at.x && target.z == at.z)
            return false;
        // Two keys at the parameters 0 and 1 (keys without parameters would
        // all sit at 0 and leave the spline without a segment).
        const float positions[6] = {at.x, at.y, at.z, target.x, target.y, target.z};
        const float parameters[2] = {0.0f, 1.0f};
        spline = R0SplineCreate(2, positions, nullptr, parameters, 0, 0.0f);
        if (spline == nullptr)
            return false;
    } else {
        UtDebugPrint("Move Type 0, MpPath\n");
        ClWalkPath path(ClCollisionManager::GetWorldObject(), at, target, kPathThreshold, nullptr,
                        nullptr, kPathSearchRadius, nullptr);
        const bool planned = path.status != CL_WALK_NO_ROUTE && path.status != CL_WALK_TOO_FAR &&
                             path.length > R0_SPLINE_TINY && path.spline != nullptr;
        if (!planned) {
            if (path.spline != nullptr)
                R0SplineDestroy(path.spline);
            return false;
        }
        spline = path.spline;
    }

    KeepWalkSpline(spline);
    UtVariant& named = (*avatar)[dkSplinePtr];
    named.Clear();
    named.SetVoidPtr(spline);
    AvPutF32(avatar, AV_KEY_WALK_PARAMETER, 0.0f);
    (*avatar)[dkStartOrientation].Clear();
    (*avatar)[dkStartOrientation].SetMpVector3D(startOrientation);
    (*avatar)[dkFinishOrientation].Clear();
    (*avatar)[dkFinishOrientation].SetMpVector3D(finishOrientation);
    AvPutU32(avatar, AvStateKeys::dkWalkDirection, direction);
    SetAvatarState(AV_STATE_WALK_TO, false);
    if (AvatarWalkMarker != nullptr) {
        EvEventManager::ActivateObject(AvatarWalkMarker);
        MpVector3D ground = target;
        FindGroundBelow(&ground);
        AvatarWalkMarker->SetPosition(ground, OB_SPACE_WORLD);
    }
    return true;
}

void ApplyWalkOverSurface(ObBase* walkOverObject) {
    ObBase* avatar = AvatarAnim;
    if (walkOverObject == nullptr || avatar == nullptr)
        return;
    if (walkOverObject->HasKey(AvKeys::AV_KEY_WATER)) {
        AvatarAnimTable[AV_ANIM_IDLE] = kSwimIdle;
        AvPutU32(avatar, AvKeys::dkIgnoreGravity, 1);
        AvPutU32(avatar, AvKeys::dkSwimming, 1);
        if (!AvIsEntryPlaying(avatar, AV_ANIM_SWIM)) {
            SetWaterWings(true);
            AvPutU32(avatar, AvKeys::dkWaterObject, uint32_t(walkOverObject->GetID()));
            AvPlayEntry(avatar, AV_ANIM_SWIM, AV_PLAY_ENDLESS, 1.0f);
        }
        return;
    }
    if (!AvIsEntryPlaying(avatar, AV_ANIM_WALK)) {
        SetWaterWings(false);
        AvatarAnimTable[AV_ANIM_IDLE] = kIdle;
        KeepWalking(avatar);
        AvPutU32(avatar, AvKeys::dkSwimming, 0);
    }
}

int32_t AvatarWalkToProc(ObBase* object, uint32_t) {
    ObAnim* avatar = AvatarAnim;
    if (avatar == nullptr || object != avatar)
        return OB_RESULT_GO_ON;
    R0Spline* spline = WalkSplineOf(avatar);
    if (spline == nullptr) {
        AvPutU32(avatar, AvKeys::dkAvatarNextState, AV_STATE_READY);
        return OB_RESULT_GO_ON;
    }
    const float seconds = EvEventManager::GetSecondsDiff();
    const bool backwards = AvKeyNumber(avatar, AvStateKeys::dkWalkDirection, 1) == 0;
    float speed = backwards ? AV_WALK_TO_BACK_SPEED : AV_WALK_TO_SPEED;
    if (AvIsEntryPlaying(avatar, AV_ANIM_SWIM))
        speed = AV_WALK_TO_SWIM_SPEED;
    const float step = speed * seconds;
    const float increment = kParameterRate * seconds;
    // A frame without time moves nothing (the parameter would never grow).
    if (!(increment > 0.0f))
        return OB_RESULT_GO_ON;

    // Along the spline until its point is a step away, or the end.
    const MpVector3D at = avatar->GetPositionVec(OB_SPACE_WORLD);
    float t = AvKeyFloat(avatar, AV_KEY_WALK_PARAMETER, 0.0f);
    MpVector3D point = at;
    ObBase* walkOver = nullptr;
    bool stuck = false;
    for (;;) {
        t += increment;
        R0SplineGetPosition(spline, t > 1.0f ? 1.0f : t, &point);
        MpVector3D below = point;
        walkOver = FindGroundBelow(&below);
        if (SamePoint(point, at)) {
            stuck = true;
            break;
        }
        if (R0Vec3Distance(&point, &at) >= step || t > kWalkEnd)
            break;
    }

    // A straight walk that came onto no-walk ground plans a path to its
    // end instead, or goes back to where it last walked well.
    if (AvatarWalkType != AV_WALK_PATH && !stuck && OnNoWalkGround(at)) {
        MpVector3D end;
        R0SplineGetPosition(spline, 1.0f, &end);
        const MpVector3D facing = avatar->GetOrientationAtVec();
        if (WalkAvatarTo(end, facing, facing, AV_WALK_PATH, 1))
            return OB_RESULT_GO_ON;
        avatar->SetPosition(AvatarLastGoodWalkPosition, OB_SPACE_WORLD);
        return FinishWalk(avatar);
    }

    avatar->SetPosition(point, OB_SPACE_WORLD);
    AvatarLastGoodWalkPosition = point;
    MpVector3D facing;
    if (t <= kWalkEnd && LevelDirection(at, point, &facing))
        avatar->SetOrientation(backwards ? facing * -1.0f : facing, kUp);
    AvPutF32(avatar, AV_KEY_WALK_PARAMETER, t);

    if (walkOver != nullptr) {
        ApplyWalkOverSurface(walkOver);
    } else {
        if (IsSwimming(avatar))
            SetWaterWings(false);
        if (!AvIsEntryPlaying(avatar, AV_ANIM_WALK)) {
            AvatarAnimTable[AV_ANIM_IDLE] = LandIdle();
            KeepWalking(avatar);
            AvPutU32(avatar, AvKeys::dkSwimming, 0);
        }
    }

    if (t <= kWalkEnd && !stuck)
        return OB_RESULT_GO_ON;
    // The end: on the ground below the spline's end point.
    MpVector3D end;
    R0SplineGetPosition(spline, 1.0f, &end);
    ObBase* ground = FindGroundBelow(&end);
    avatar->SetPosition(end, OB_SPACE_WORLD);
    // The walking speed the animation kept does not carry it past the end.
    AvPutF32(avatar, GsAppKeys::dkFrwdMove, 0.0f);
    AvPutF32(avatar, GsAppKeys::dkHorzMove, 0.0f);
    ApplyWalkOverSurface(ground);
    if (ground == nullptr || !ground->HasKey(AvKeys::AV_KEY_WATER))
        AvPutU32(avatar, AvKeys::dkIgnoreGravity, 0);
    return FinishWalk(avatar);
}
