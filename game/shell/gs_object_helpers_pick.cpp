// Object helpers: rays, mouse picking, the ground under the mouse and below
// a point, and the click that sends the avatar walking.
#include "game/shell/gs_object_helpers.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_walk_to.h"
#include "game/characters/ch_behaviour.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers_local.h"
#include "game/shell/gs_quest_manager.h"

#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_world.h"

namespace {

// Room for the contacts of one pick ray.
constexpr uint32_t kPickContacts = 4;
// Where a click looks for the ground.
constexpr float kClickDepth = 200.0f;
// The ground search below a point.
constexpr float kGroundAbove = 25.0f;
// Together with kGroundAbove, a point at y 10 is searched from y 35 down to -990.
constexpr float kGroundBelow = 1000.0f;
// A picked object farther than this is walked to only so close.
constexpr float kApproachLimit = 10.0f;
// The shortest walk started by a click below the avatar on the screen; kWalkMinimum holds for the
// other clicks.
constexpr float kBehindWalkMinimum = 1.0f;
constexpr float kWalkMinimum = 2.0f;
// The avatar's walk-to state.
constexpr uint32_t kAvatarStateWalkTo = 17;
// The two refusal sounds of a click on nothing, the first on the voice
// channel.
constexpr uint32_t kRefusalFirst = 0x21A000E4;
constexpr uint32_t kRefusalSecond = 0x21A0014D;
constexpr uint16_t kVoiceChannel = 1;

// Makes the two sounds take turns from one refused click to the next.
bool g_refusalFirstPlayed = false;

// Two calls with the same x and y but different depths give the two ends of a pick ray.
MpVector3D MousePoint(ObCamera* camera, float x, float y, float depth) {
    MpVector3D out;
    camera->ScreenToWorld(x, y, depth, &out);
    return out;
}

// The contact of the record nearest to the point, when any.
bool NearestContact(ClContactInfo* info, const MpVector3D& from, MpVector3D* point,
                    float* distance) {
    // The contacts are not assumed to be sorted, so all are measured. With none, the outputs stay
    // unwritten.
    const int32_t count = info->GetNumContacts();
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
        MpVector3D at;
        info->GetContactPoint(&at, i);
        const float d = R0Vec3Distance(&from, &at);
        // The found test comes first, so the caller's distance need not hold a start value.
        if (!found || d < *distance) {
            *point = at;
            *distance = d;
            found = true;
        }
    }
    return found;
}

// The ray against the object: the nearest contact and its distance from the
// ray's start, when it hits (a -3 counts as a miss).
bool RayHit(const MpVector3D& from, const MpVector3D& to, ObPosition* target, ClContactInfo* info,
            MpVector3D* point, float* distance) {
    if (target == nullptr)
        return false;
    // One record serves several targets in turn, so it is reset before each cast to keep the last
    // target's contacts out.
    info->Reset(false);
    if (ClCollisionManager::GetRayContactInfo(from, to, target, info, CL_RESULT_POINT) !=
        GS_RAY_HIT)
        return false;
    // Overwrites point and distance on every hit, even one farther than an earlier target's.
    // Callers therefore keep their best result in separate variables.
    return NearestContact(info, from, point, distance);
}

// The walk-over objects that are drawables.
template <typename F> void ForEachWalkOverObject(F&& f) {
    for (uint32_t i = 0; i < gNPCWalkOverObjectList.GetCount(); ++i) {
        ObDraw* object =
            GsAsDraw(RsResourceManager::GetObject(int32_t(gNPCWalkOverObjectList.At(i))));
        // An entry that does not lead to a drawable is passed over.
        if (object != nullptr)
            f(object);
    }
}

void PlayRefusalSound() {
    const bool firstOnChannel = SnSoundManager::GetSoundID(kVoiceChannel) == kRefusalFirst &&
                                SnSoundManager::IsPlaying(kVoiceChannel) != 0;
    // From a fresh start, clicks give the first sound, the second, then the first again. If the
    // first is still playing on the voice channel, the second is chosen whatever the flag says.
    if (firstOnChannel || g_refusalFirstPlayed) {
        SnSoundManager::PlayDefault(kRefusalSecond, nullptr);
        g_refusalFirstPlayed = false;
    } else {
        // The channel is passed by address, so the constant is copied to a variable.
        uint16_t channel = kVoiceChannel;
        SnSoundManager::PlaySound(kRefusalFirst, &channel, SN_SETTINGS_OF_SOUND,
                                  SN_PRIORITY_OF_SOUND, true, nullptr);
        g_refusalFirstPlayed = true;
    }
}

bool WalkTo(ObPosition* avatar, const MpVector3D& target) {
    // Held left Ctrl walks instead of running.
    const uint32_t run = R0KeyboardKeyDown(R0_VK_LCONTROL) != 0 ? 0 : 1;
    const MpVector3D facing = avatar->GetOrientationAtVec();
    return WalkAvatarTo(target, facing, facing, run, 1);
}

// In this case ClickToWalk sets WalkOnRequested in place of a new walk or a refusal sound.
bool WalkingOn(ObPosition* avatar) {
    return GetAvatarState() == kAvatarStateWalkTo &&
           GsKeyNumber(avatar, GsAppKeys::dkWalkDirection, 0) == 1;
}

} // namespace

void GsPickResetRunState() {
    g_refusalFirstPlayed = false;
}

// ---- Rays ----

int32_t CastVerticalRayAtObject(ObPosition* object, ObPosition* target, float height,
                                ClContactInfo* info) {
    if (object == nullptr)
        return OB_ERROR_MISSING;
    const MpVector3D at = object->GetPositionVec(OB_SPACE_WORLD);
    // The height is the ray's full length, centred on the object: a height of 10 at y 3 runs from
    // y 8 to y -2.
    const MpVector3D from(at.x, at.y + height / 2.0f, at.z);
    const MpVector3D to(at.x, at.y - height / 2.0f, at.z);
    if (info != nullptr)
        info->Reset(false);
    // The raw result is returned, so callers compare it with GS_RAY_HIT; a result other than 0 is
    // not necessarily a hit.
    return ClCollisionManager::GetRayContactInfo(from, to, target, info, CL_RESULT_POINT);
}

int32_t CastRayFromScreenPoint(ObPosition* target, float depth, ClContactInfo* info,
                               MpVector3D* nearOut, MpVector3D* farOut, int32_t dx, int32_t dy) {
    if (CurrentCamera == nullptr)
        return OB_ERROR_MISSING;
    // dx and dy shift the ray from the mouse position in screen units.
    const float x = float(R0MouseGetX() + dx);
    const float y = float(R0MouseGetY() + dy);
    const MpVector3D nearPoint = MousePoint(CurrentCamera, x, y, 1.0f);
    const MpVector3D farPoint = MousePoint(CurrentCamera, x, y, depth);
    // Written before the cast, so both ends are valid after a miss too, though not when there is
    // no camera.
    if (nearOut != nullptr)
        *nearOut = nearPoint;
    if (farOut != nullptr)
        *farOut = farPoint;
    ClContactInfo single(1);
    ClContactInfo* used = info != nullptr ? info : &single;
    used->Reset(false);
    return ClCollisionManager::GetRayContactInfo(nearPoint, farPoint, target, used,
                                                 CL_RESULT_POINT);
}

// ---- Picking ----

bool PickObjectUnderMouse(ObBase* object, float depth) {
    // Leaves the current pick as it is; it is not cleared.
    if (ButtonLastItem != nullptr)
        return false;
    ObPosition* target = GsAsPosition(object);
    if (target == nullptr)
        return false;
    ObDraw* draw = GsAsDraw(object);
    // Hidden drawables can be picked only with dkIgnoreVisibility. Objects that are not drawables
    // skip this test.
    if (draw != nullptr && draw->GetVisibility() == 0 &&
        !object->HasKey(GsAppKeys::dkIgnoreVisibility))
        return false;
    ClContactInfo info(kPickContacts);
    MpVector3D nearPoint;
    const int32_t result = CastRayFromScreenPoint(target, depth, &info, &nearPoint, nullptr, 0, 0);
    MpVector3D contact;
    float distance = 0.0f;
    const bool hit = result == GS_RAY_HIT && NearestContact(&info, nearPoint, &contact, &distance);
    ObBase* picked = GetPickedObject();
    // A miss clears the pick only if this object held it. Objects are tested one at a time, so
    // another's pick must survive.
    if (!hit) {
        if (picked == object)
            ClearPickedObject();
        return false;
    }
    // The holder's distance is renewed even if it has grown, so that later objects compare with
    // the present value.
    if (picked == object) {
        SetPickedObject(object, distance);
        return true;
    }
    // A rival must be strictly nearer: against a pick at 8, an object at 7 takes over and one at 8
    // or 9 is refused.
    if (picked != nullptr && !(distance < GetPickDistance()))
        return false;
    SetPickedObject(object, distance);
    return true;
}

bool PickAndHighlightObject(ObBase* object, float depth) {
    // Read first, because the pick below may replace it and the old object's highlight must still
    // be taken off.
    ObBase* before = GetPickedObject();
    const bool picked = PickObjectUnderMouse(object, depth);
    if (picked) {
        if (before != nullptr && before != object)
            UnhighlightObject(before, false);
        HighlightObject(object, false);
    } else {
        // Also reached when the ray hits the object but a nearer one holds the pick.
        UnhighlightObject(object, false);
    }
    return picked;
}

bool GsIsUsableGround(const MpVector3D& point) {
    ObWorld* world = ClCollisionManager::GetWorldObject();
    uint8_t r = 0, g = 0, b = 0, a = 0;
    // A world without colour data has no usable ground.
    if (world == nullptr || world->GetGroundColorBytes(point, &r, &g, &b, &a) != 0)
        return false;
    // The other colour bytes play no part: green 1 is enough, while red 200 with green 0 is
    // refused.
    return g != 0;
}

int32_t PickGroundUnderMouse(float depth, ClContactInfo* info, MpVector3D* hitOut,
                             MpVector3D* farOut) {
    if (CurrentCamera == nullptr)
        return 0;
    const float x = float(R0MouseGetX());
    const float y = float(R0MouseGetY());
    const MpVector3D nearPoint = MousePoint(CurrentCamera, x, y, 0.0f);
    const MpVector3D farPoint = MousePoint(CurrentCamera, x, y, depth);
    ClContactInfo single(kPickContacts);
    // RayHit resets this record for each target, so afterwards it belongs to the last one tested,
    // not necessarily the nearest. The point to use is the one in hitOut.
    ClContactInfo* used = info != nullptr ? info : &single;

    MpVector3D best = farPoint;
    float bestDistance = GS_PICK_DISTANCE_NONE;
    bool onGround = false;
    MpVector3D point;
    float distance = 0.0f;
    if (RayHit(nearPoint, farPoint, ClCollisionManager::GetWorldObject(), used, &point,
               &distance)) {
        best = point;
        bestDistance = distance;
        onGround = true;
    }
    ForEachWalkOverObject([&](ObDraw* object) {
        // An object replaces the world's point only when strictly nearer: with ground at 30, a
        // bridge hit at 28 wins.
        if (RayHit(nearPoint, farPoint, object, used, &point, &distance) &&
            distance < bestDistance) {
            best = point;
            bestDistance = distance;
            onGround = true;
        }
    });
    if (farOut != nullptr)
        *farOut = farPoint;
    // The ground colour is asked of the world even when the point lies on a walk-over object.
    // Without hitOut the result is 0 whatever was hit, and on a 0 hitOut stays unwritten.
    if (hitOut == nullptr || !onGround || !GsIsUsableGround(best))
        return 0;
    *hitOut = best;
    return GS_RAY_HIT;
}

ObBase* FindGroundBelow(MpVector3D* point) {
    ObPosition* avatar = GsAsPosition(AvatarObject());
    // Needs an avatar with a physics entity; otherwise the point is left unchanged.
    if (point == nullptr || MovementPhysics::GetPhysicsEntity(avatar) == nullptr)
        return nullptr;
    // Both ends are fixed here because point is overwritten as better hits turn up.
    const MpVector3D from(point->x, point->y + kGroundAbove, point->z);
    const MpVector3D to(point->x, point->y - kGroundBelow, point->z);
    ClContactInfo info(kPickContacts);
    MpVector3D hit;
    float distance = 0.0f;
    float bestDistance = GS_PICK_DISTANCE_NONE;
    bool worldFound = false;
    float worldHeight = 0.0f;
    // The world goes first, since the water test below needs its height.
    if (RayHit(from, to, ClCollisionManager::GetWorldObject(), &info, &hit, &distance)) {
        *point = hit;
        bestDistance = distance;
        worldFound = true;
        worldHeight = hit.y;
    }
    // With a depth of 1.2 and the floor at y 3, a water surface at y 4 counts as ground and one at
    // y 5 does not. Without the key the depth is 0, which rules out water above the floor. If no
    // floor was found, water is accepted unmeasured.
    const float wadeDepth = GsKeyFloat(avatar, GsHelperKeys::AvatarWadeDepth, 0.0f);
    ObBase* found = nullptr;
    ForEachWalkOverObject([&](ObDraw* object) {
        if (!RayHit(from, to, object, &info, &hit, &distance) || !(distance < bestDistance))
            return;
        // Water is ground only where it is shallow enough to stand in.
        if (object->HasKey(GsHelperKeys::WaterMarker) && worldFound &&
            !(hit.y - worldHeight < wadeDepth))
            return;
        *point = hit;
        bestDistance = distance;
        found = object;
    });
    // Null means either that the world itself is the ground or that nothing was hit; the result
    // alone does not tell which.
    return found;
}

// ---- The click that walks ----

bool ClickToWalk() {
    if (ButtonLastItem != nullptr)
        return false;
    if (CurrentQuestManager == nullptr || CurrentQuestManager->GetFrameCount() == 0)
        return false;
    ObPosition* avatar = GsAsPosition(AvatarObject());
    if (avatar == nullptr || GsKeyNumber(avatar, GsHelperKeys::dkInputEnabled, 0) == 0 ||
        avatar->GetPhysicsModule() == nullptr)
        return false;

    MpVector3D ground;
    // The ground is looked for even when an object is picked, but used only when none is.
    const bool onGround =
        PickGroundUnderMouse(kClickDepth, nullptr, &ground, nullptr) == GS_RAY_HIT;
    const MpVector3D avatarAt = avatar->GetPositionVec(OB_SPACE_WORLD);
    MpVector3D target;
    ObBase* picked = GetPickedObject();
    ObPosition* pickedAt = GsAsPosition(picked);
    if (picked != nullptr && pickedAt != nullptr) {
        if (picked->HasKey(GsHelperKeys::dkClickable))
            return false;
        target = pickedAt->GetPositionVec(OB_SPACE_WORLD);
        // From an avatar at x 0, an object at x 30 gives a target at x 20, ten units short of it
        // on the avatar's side.
        if (R0Vec3Distance(&target, &avatarAt) > kApproachLimit &&
            !picked->HasKey(GsHelperKeys::WalkRightUp)) {
            const MpVector3D towardAvatar = avatarAt - target;
            MpVector3D unit;
            R0Vec3Normalize(&towardAvatar, &unit);
            target = target + unit * kApproachLimit;
        }
        // A stored start position overrides the target worked out above, including the shortened
        // one.
        const UtDict::Iterator start = picked->Find(GsHelperKeys::dkCamStartPos);
        if (start != picked->end() && start->second.GetType() == UT_TYPE_VECTOR3D)
            target = start->second.GetMpVector3D();
        ClickCallback callback = nullptr;
        float reach = 0.0f;
        // The callback and the object's id are left on the avatar for the walk to find. This comes
        // before the reach test, so both keys are set even when the avatar is near enough and no
        // walk starts.
        if (FindClickObject(picked->GetID(), &callback, &reach) && callback != nullptr) {
            (*avatar)[GsInterfaceKeys::dkWalkDestProc].SetVoidPtr(
                reinterpret_cast<void*>(callback));
            (*avatar)[GsInterfaceKeys::dkWalkDestObj].SetU32(uint32_t(picked->GetID()));
            const MpVector3D object = pickedAt->GetPositionVec(OB_SPACE_WORLD);
            if (R0Vec3Distance(&avatarAt, &object) < reach)
                return false;
        }
    } else if (onGround) {
        // Drops the callback of an earlier object click, which would otherwise stay attached to
        // this plain walk.
        avatar->Erase(GsInterfaceKeys::dkWalkDestProc);
        target = ground;
    } else {
        if (WalkingOn(avatar))
            (*avatar)[GsHelperKeys::WalkOnRequested].SetU32(1);
        else
            PlayRefusalSound();
        return false;
    }

    const float distance = R0Vec3Distance(&target, &avatarAt);
    int32_t avatarX = 0, avatarY = 0;
    // Screen y grows downwards: with the avatar at 300, a mouse at 420 counts as behind. The test
    // applies to the follow camera alone, and only if the avatar's position can be projected.
    const bool behind = CurrentCamera != nullptr && CurrentCameraIndex == FOLLOW_CAMERA_INDEX &&
                        CurrentCamera->WorldToScreen(avatarAt, &avatarX, &avatarY, nullptr) == 0 &&
                        R0MouseGetY() > avatarY;
    if (behind) {
        // An avatar already walking on is asked to continue instead of getting a new target. The
        // result is false here even if a walk was started.
        if (distance > kBehindWalkMinimum) {
            if (WalkingOn(avatar))
                (*avatar)[GsHelperKeys::WalkOnRequested].SetU32(1);
            else
                WalkTo(avatar, target);
        }
        return false;
    }
    // A pending callback starts the walk even within the minimum, so a click on a nearby object is
    // not dropped.
    if (distance > kWalkMinimum || avatar->HasKey(GsInterfaceKeys::dkWalkDestProc)) {
        GsSetPickDistance(distance);
        // Moves the target onto the ground after the distance was measured; the object it returns
        // is not needed here.
        FindGroundBelow(&target);
        WalkTo(avatar, target);
    }
    // Also true when the target was too near for a walk, so true does not prove that the avatar
    // moves.
    return true;
}
