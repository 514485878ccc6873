// The follow camera's motion: the settings it reads, its ideal place, the
// camera step, what its sphere touches, the snap and its set-up.
#include "game/avatar/av_follow_camera.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_camera_settings.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys_camera.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_object_helpers.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"

#include <algorithm>
#include <cmath>

using namespace AvCameraKeys;
using namespace AvFollowCameraKeys;

namespace {

// Below this a length, a component or a correction counts as zero.
constexpr float kTiny = 0.00001f;
// A fraction of the way this small moves nothing: no height correction is
// made from it (it would be divided by the fraction).
constexpr float kNoProgress = 0.000001f;
// Best-distance start of the hit searches.
constexpr float kFar = 10000.0f;
// The tunnel test's vertical ray reaches this far up and down.
constexpr float kTunnelReach = 1000.0f;
// The ground test's ray starts this far above the place and ends this far
// below it.
constexpr float kGroundAbove = 10.0f;
constexpr float kGroundBelow = 1000.0f;
// A place on an obstacle is pushed back this far along its normal before
// the ground below it is looked for.
constexpr float kNormalPushBack = 0.1f;
// Avatar state in which the camera turns fast and is not levelled.
constexpr uint32_t kAvatarStateFast = 3;
constexpr float kFastTurn = 2.0f;
// Flag word of the collision manager's passes run inside SetCameraPosition.
constexpr uint32_t kImmediatePasses = CL_PASS_IMMEDIATE;
// Ray hits: point and normal of every part.
constexpr uint32_t kRayFlags = CL_RESULT_PARTS | CL_RESULT_POINT | CL_RESULT_NORMAL;
const float kBackground[4] = {0.66f, 0.827f, 0.914f, 1.0f};
const MpVector3D kUp(0, 1, 0);

ObPosition* AsPosition(ObBase* object) {
    return dynamic_cast<ObPosition*>(object);
}

ObPosition* Target() {
    return AsPosition(RsResourceManager::GetObject(int32_t(CameraTargetID)));
}

bool Flying() {
    return (CheatFlags & CheatFlying) != 0;
}

// A switch of the settings: set when it holds a u32 other than 0.
bool IsOn(const ObBase* object, UtKeyId key) {
    const auto it = object->Find(key);
    return it != object->end() && it->second.GetType() == UT_TYPE_ULONG &&
           it->second.GetU32Const() != 0;
}

float Setting(const ObBase* object, UtKeyId key) {
    const auto it = object->Find(key);
    return it != object->end() && it->second.GetType() == UT_TYPE_FLOAT ? it->second.GetF32Const()
                                                                        : 0.0f;
}

MpVector3D VectorSetting(const ObBase* object, UtKeyId key) {
    const auto it = object->Find(key);
    return it != object->end() && it->second.GetType() == UT_TYPE_VECTOR3D
               ? it->second.GetMpVector3D()
               : MpVector3D(0, 0, 0);
}

// The unit vector, or (0, 0, 0) when it is too short to normalise.
MpVector3D UnitOrZero(const MpVector3D& v) {
    MpVector3D unit;
    return R0Vec3Normalize(&v, &unit) == 0 ? unit : MpVector3D(0, 0, 0);
}

bool AnyAbove(const MpVector3D& v, float limit) {
    return std::fabs(v.x) > limit || std::fabs(v.y) > limit || std::fabs(v.z) > limit;
}

MovementEntity* CameraRecord(ObCamera* camera, CameraPhysics** module) {
    auto* physics = dynamic_cast<CameraPhysics*>(camera->GetPhysicsModule());
    MovementEntity* record =
        physics != nullptr ? MovementPhysics::GetPhysicsEntity(camera) : nullptr;
    if (record == nullptr || record->attached == 0)
        return nullptr;
    *module = physics;
    return record;
}

ObPosition* Contact(const MpTouchingList& list, uint32_t i) {
    return AsPosition(list.GetData()[i].Get());
}

// The sphere that collects the camera's possible obstacles: the camera's
// collision volume becomes a sphere of the radius about its origin (nothing
// for a camera without a collision model).
void SetContactSphere(ObCamera* camera, float radius) {
    const MpVector3D origin(0, 0, 0);
    if (R0Bounds* bounds = camera->GetCollisionBounds())
        R0BoundsSetSphere(bounds, &origin, radius, R0_BOUNDS_WHOLE);
}

void ClearContacts(ObCamera* camera) {
    CameraPhysics* module = nullptr;
    if (MovementEntity* record = CameraRecord(camera, &module))
        record->touching.Clear();
    camera->Erase(dkTunnelCollision);
}

void Hide(ObBase* object) {
    if (auto* drawable = dynamic_cast<ObDraw*>(object))
        drawable->SetVisibility(false);
}

float DistanceBetween(ObPosition* a, ObPosition* b) {
    const MpVector3D pa = a->GetPositionVec(OB_SPACE_WORLD);
    const MpVector3D pb = b->GetPositionVec(OB_SPACE_WORLD);
    return R0Vec3Distance(&pa, &pb);
}

// True when the other object is the avatar, one of its ancestors or one of
// its descendants.
bool RelatedToAvatar(ObPosition* other) {
    const ObBase* avatar = AvatarObject();
    return avatar != nullptr &&
           (other == avatar || other->IsDescendantOf(avatar) || other->IsAncestorOf(avatar));
}

// The occlusion drawing mode of an object between the camera and its target.
int32_t OcclusionMode(const ObBase* camera, const ObBase* other) {
    if (!IsOn(camera, dkUseTargetOcclusion))
        return 0;
    if (IsOn(camera, dkCamIgnoreAllObjects) && !other->HasKey(dkNPCAvatarDataTableIdx))
        return 2;
    return other->HasKey(dkDontOccludeCamTarget) ? 2 : 0;
}

// The contact-list pass of the ideal place: the nearest obstacle on the
// way from the focus point to the ideal place, and what stopping short
// and the ground ask of the place.
struct ObstacleSearch {
    ObCamera* camera;
    CameraPhysics* module;
    MovementEntity* record;
    ObPosition* target;
    MpVector3D focus;
    MpVector3D ideal;
    MpVector3D result;
    MpVector3D normal;
    bool hit = false;
};

// Whether a world hit at the point lies inside the tunnel the camera
// touched this frame (a tunnel that no longer exists holds nothing).
bool InsideTunnel(ObstacleSearch& s, const MpVector3D& point) {
    const auto it = s.camera->Find(dkTunnelCollision);
    if (it == s.camera->end())
        return false;
    ObPosition* tunnel =
        AsPosition(RsResourceManager::GetObject(int32_t(it->second.GetU32Const())));
    ClContact ignored;
    return tunnel != nullptr &&
           s.module->CastCameraRay(tunnel, point + MpVector3D(0, kTunnelReach, 0),
                                   point - MpVector3D(0, kTunnelReach, 0), &ignored);
}

void FindObstacle(ObstacleSearch& s, ObPosition* world) {
    const MpTouchingList& list = s.record->touching;
    float best = kFar;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        ObPosition* other = Contact(list, i);
        ClContact contact;
        if (other == nullptr || !s.module->CastCameraRay(other, s.focus, s.ideal, &contact))
            continue;
        const float d = R0Vec3Distance(&s.focus, &contact.point);
        if (!(d < best))
            continue;
        if (other == world && InsideTunnel(s, contact.point))
            continue;
        s.hit = true;
        best = d;
        s.normal = contact.normal;
        s.result = contact.point;
    }
    if (s.hit && IsOn(s.camera, dkLimitAvatarMovement))
        (*s.target)[dkCameraBlocksMovement].SetU32(1);
    if (s.hit && IsOn(s.camera, dkLimitCameraMovement) &&
        best < Setting(s.camera, dkCamMinDistance)) {
        // Stop at the first obstacle on the way from where the camera is.
        s.result = s.ideal;
        const MpVector3D from = s.camera->GetPositionVec(OB_SPACE_WORLD);
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            ObPosition* other = Contact(list, i);
            ClContact contact;
            if (other != nullptr && s.module->CastCameraRay(other, from, s.result, &contact)) {
                s.result = contact.point;
                s.normal = contact.normal;
            }
        }
    }
}

void KeepAboveGround(ObstacleSearch& s) {
    if (IsOn(s.camera, dkNoCameraVerticleCompensation))
        return;
    const MpVector3D place = s.hit ? s.result - s.normal * kNormalPushBack : s.result;
    const MpVector3D top = place + MpVector3D(0, kGroundAbove, 0);
    const MpVector3D bottom = place - MpVector3D(0, kGroundBelow, 0);
    const float clearance = IsOn(s.camera, dkUseCameraMinDistanceY)
                                ? Setting(s.camera, dkCamMinDistanceY)
                                : GetCameraSetting(s.camera, dkCamOffsetY);
    const MpTouchingList& list = s.record->touching;
    float best = kFar;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        ObPosition* other = Contact(list, i);
        ClContact contact;
        if (other == nullptr || !s.module->CastCameraRay(other, top, bottom, &contact))
            continue;
        const float d = R0Vec3Distance(&s.focus, &contact.point);
        // A face turned down (a ceiling's underside) is no ground.
        if (!(d < best) || contact.normal.y < 0.0f)
            continue;
        best = d;
        if (std::fabs(s.result.y - contact.point.y) < clearance)
            s.result.y = contact.point.y + clearance;
    }
}

// The world's model and sectors, and the objects cached, tested at once
// against the camera where it stands now, so that its contact list is
// filled for that place.
void CollectContactsNow(ObCamera* camera) {
    const uint32_t worldFlags = ClCollisionManager::GetWorldFlags();
    const uint32_t objectFlags = ClCollisionManager::GetObjectFlags();
    ClCollisionManager::SetWorldFlags(kImmediatePasses);
    ClCollisionManager::SetObjectFlags(kImmediatePasses);
    const uint32_t flags = camera->GetFlags();
    if ((flags & (OB_FLAG_COLLIDE_WORLD | OB_FLAG_COLLIDE_SECTORS)) != 0)
        ClCollisionManager::CollideWithWorld(camera);
    if ((flags & OB_FLAG_COLLIDE_OBJECTS) != 0)
        ClCollisionManager::CollideWithObjects(camera);
    ClCollisionManager::SetWorldFlags(worldFlags);
    ClCollisionManager::SetObjectFlags(objectFlags);
    if ((worldFlags & kImmediatePasses) == 0 || (objectFlags & kImmediatePasses) == 0)
        UtDebugPrint("WARNING: SetCameraPosition - Objects may be added to entity cache of "
                     "object[%8x] more than once!!\n",
                     uint32_t(camera->GetID()));
}

// The look-at direction from the camera's place, flattened when levelling
// asks for it: the camera is closer to the target point than its distance.
MpVector3D LevelledDirection(const ObBase* camera, const MpVector3D& lookAt,
                             const MpVector3D& targetPoint, const MpVector3D& place) {
    MpVector3D d = lookAt - place;
    if (IsOn(camera, dkUseCameraLeveling)) {
        const float distance = Setting(camera, dkCamDistance);
        const float closeness = R0Vec3Distance(&targetPoint, &place);
        if (distance > closeness)
            d.y = d.y * closeness / distance;
    }
    return d;
}

} // namespace

// ---- Settings ----

float GetCameraSetting(ObBase* camera, UtKeyId key) {
    if (camera == nullptr)
        return 0.0f;
    const bool eased = key == dkCamOffsetY || key == dkCamFocusHeight;
    ObPosition* target = eased && Flying() ? Target() : nullptr;
    if (target == nullptr)
        return Setting(camera, key);
    const float goal = target->HasKey(dkCamTargetCeiling) ? 0.0f : Setting(camera, key);
    MpVector3D offsets = VectorSetting(camera, dkCamTargetFlyOffsets);
    float& value = key == dkCamOffsetY ? offsets.x : offsets.y;
    value += (goal - value) * EvEventManager::GetSecondsDiff();
    (*camera)[dkCamTargetFlyOffsets].SetMpVector3D(offsets);
    return value;
}

float GetObjectFloat(UtDict* dict, UtKeyId key, float absent) {
    if (dict == nullptr)
        return absent;
    const auto it = dict->Find(key);
    if (it == dict->end())
        return absent;
    return it->second.GetF32Const();
}

// ---- The ideal place ----

MpVector3D* FindIdealCameraPosition(MpVector3D* out, ObCamera* camera, bool noCollision) {
    ObPosition* target = Target();
    if (camera == nullptr || target == nullptr) {
        if (camera != nullptr)
            *out = camera->GetPositionVec(OB_SPACE_WORLD);
        return out;
    }
    R0Matrix world;
    target->ComputeWorldMatrix(&world);
    MpVector3D focus = target->GetPositionVec(OB_SPACE_WORLD);
    MpVector3D forward, up, side;
    R0MatrixGetAxes(&world, &forward, &up, &side);
    forward.y = 0.0f;
    focus.y += GetCameraSetting(camera, dkCamOffsetY);

    const float rotation = Setting(camera, dkCamRotation);
    if (rotation != 0.0f) {
        R0Matrix turn, turned;
        R0MatrixRotateY(&turn, rotation);
        R0MatrixMultiply(&turn, &world, &turned);
        R0MatrixGetAxes(&turned, &forward, &up, &side);
    }
    focus = focus + forward * Setting(camera, dkCamOffsetZ);
    focus = focus + forward.Cross(MpVector3D(0, -1, 0)) * Setting(camera, dkCamOffsetX);

    // The velocity lead: the focus runs ahead of a moving target by its
    // velocity scaled per axis of its own frame.
    auto* mover = dynamic_cast<MovementPhysics*>(target->GetPhysicsModule());
    const MovementEntity* moving =
        mover != nullptr ? MovementPhysics::GetPhysicsEntity(target) : nullptr;
    const MpVector3D lead = VectorSetting(camera, dkCamTargetVelMultiplier);
    if (moving != nullptr && AnyAbove(lead, kTiny) && AnyAbove(moving->velocity, kTiny)) {
        MpVector3D v = moving->velocity;
        target->TransformDirectionByInverseWorld(&v);
        v = MpVector3D(v.x * lead.x, v.y * lead.y, v.z * lead.z);
        target->TransformByWorldRotation(&v);
        focus = focus - v;
    }

    const float ceiling = GetObjectFloat(target, dkCamTargetCeiling, AV_CAMERA_NO_CEILING);
    if (ceiling < focus.y) {
        focus.y = ceiling;
        UtDebugPrint("NOTE: FindIdealCameraPosition -> _dkCamTargetCeiling:%f\n", double(ceiling));
    }

    const MpVector3D ideal = focus - forward * Setting(camera, dkCamDistance);
    *out = ideal;
    CameraPhysics* module = nullptr;
    MovementEntity* record = noCollision ? nullptr : CameraRecord(camera, &module);
    if (record == nullptr)
        return out;

    auto* worldObject = AsPosition(RsResourceManager::GetWorldObject());
    if (worldObject != nullptr && record->touching.GetCount() < MP_MOVEMENT_TOUCHING)
        record->touching.Add(ObRef(worldObject));
    ObstacleSearch search{camera, module, record, target, focus, ideal, ideal, MpVector3D(0, 0, 0)};
    FindObstacle(search, worldObject);
    KeepAboveGround(search);
    *out = search.result;
    return out;
}

// ---- The module ----

bool CameraPhysics::CastCameraRay(ObPosition* target, const MpVector3D& start,
                                  const MpVector3D& end, ClContact* hit) {
    if (!CastRay(target, start, end, kRayFlags))
        return false;
    float best = -1.0f;
    for (uint32_t i = 0; i < probe.GetNumContacts(); ++i) {
        const ClContact* c = probe.GetContact(int32_t(i));
        const float d = R0Vec3Distance(&start, &c->point);
        if (best < 0.0f || d < best) {
            best = d;
            *hit = *c;
        }
    }
    return best >= 0.0f;
}

int32_t CameraPhysics::OnObjectMoved(ObPosition* object) {
    auto* camera = dynamic_cast<ObCamera*>(object);
    if (CameraFrozen != 0 || camera == nullptr)
        return 0;
    ObPosition* target = Target();
    if (target == nullptr) {
        ClearContacts(camera);
        return 0;
    }
    const float dt = EvEventManager::GetSecondsDiff();
    const float t = std::min(Setting(camera, dkCamSpeed) * dt, 1.0f);
    const MpVector3D start = camera->GetPositionVec(OB_SPACE_WORLD);
    R0Matrix before;
    camera->ComputeWorldMatrix(&before);
    const MpVector3D targetPoint = target->GetPositionVec(OB_SPACE_WORLD) +
                                   MpVector3D(0, GetCameraSetting(camera, dkCamOffsetY), 0);
    MpVector3D ideal;
    FindIdealCameraPosition(&ideal, camera, false);
    const bool fast = GetAvatarState() == kAvatarStateFast;

    for (int pass = 0; pass < 2; ++pass) {
        MpVector3D goal = ideal;
        if (goal.x != start.x || goal.y != start.y || goal.z != start.z)
            goal = start + (goal - start) * t;
        camera->MoveBy(goal - start, OB_SPACE_WORLD);
        // The engine camera's own world collision works instead: no aiming.
        if (IsOn(camera, dkUseWorldOcclusion))
            break;

        const MpVector3D lookAt =
            targetPoint + MpVector3D(0, GetCameraSetting(camera, dkCamFocusHeight), 0);
        MpVector3D d = lookAt - goal;
        if (!fast)
            d = LevelledDirection(camera, lookAt, targetPoint, goal);
        const MpVector3D ideally = UnitOrZero(lookAt - ideal);
        MpVector3D wanted = UnitOrZero(d);
        const MpVector3D current = camera->GetOrientationAtVec();
        float rate = Setting(camera, dkCamRotSpeed);
        if (fast) {
            rate *= kFastTurn;
        } else {
            if (std::fabs(start.y - ideal.y) > kTiny) {
                wanted.y = current.y - (current.y - wanted.y) * AV_CAMERA_VIEW_EASING *
                                           std::min(dt, AV_CAMERA_EASING_MAX_STEP);
                wanted = UnitOrZero(wanted);
            }
            if (R0Vec3Dot(&current, &ideally) < 0.0f)
                wanted.y = 0.0f;
        }
        TurnObjectTowards(camera, current, wanted, rate, Setting(camera, dkCamPrecision), true);

        if (!IsOn(camera, dkUseCameraMinNearClipY))
            break;
        // Keep the near plane's point clear of the ground (and, flying, of
        // the ceiling).
        const float clearance = Setting(camera, dkCamMinNearClipY);
        float nearPlane = 0.0f, farPlane = 0.0f;
        camera->GetClipPlanes(&nearPlane, &farPlane);
        const MpVector3D q =
            camera->GetPositionVec(OB_SPACE_WORLD) + camera->GetOrientationAtVec() * nearPlane;
        MpVector3D low = q - MpVector3D(0, clearance, 0);
        MpVector3D high = q + MpVector3D(0, clearance, 0);
        bool below = false, above = false;
        CameraPhysics* module = nullptr;
        if (MovementEntity* record = CameraRecord(camera, &module)) {
            const MpTouchingList& list = record->touching;
            for (uint32_t i = 0; i < list.GetCount(); ++i) {
                ObPosition* other = Contact(list, i);
                ClContact contact;
                if (other == nullptr)
                    continue;
                if (CastCameraRay(other, q, low, &contact)) {
                    low = contact.point;
                    below = true;
                }
                if (Flying() && CastCameraRay(other, q, high, &contact)) {
                    high = contact.point;
                    above = true;
                }
            }
        }
        // A second pass only after a correction of the first; none when the
        // camera makes no way this frame.
        if (pass != 0 || !(below || above) || !(t > kNoProgress))
            break;
        float adjust = 0.0f;
        if (below)
            adjust += low.y - (q.y - clearance);
        if (above)
            adjust += high.y - (q.y + clearance);
        adjust /= t;
        if (!(std::fabs(adjust) > kTiny))
            break;
        ideal.y += adjust;
        camera->SetWorldMatrix(before);
    }

    camera->SetFocusPoint(targetPoint +
                          MpVector3D(0, GetCameraSetting(camera, dkCamFocusHeight), 0));
    SetContactSphere(camera, Setting(camera, dkCamDistance));
    ClearContacts(camera);
    return 0;
}

int32_t CameraPhysics::ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                              int16_t otherPart, R0Matrix* proposed) {
    if (object == nullptr || other == nullptr)
        return MP_HANDLED;
    const bool related = RelatedToAvatar(other);
    if (!related)
        if (auto* drawable = dynamic_cast<ObDraw*>(other))
            drawable->SetOcclusionMode(OcclusionMode(object, other));
    if (related || other->HasKey(kNeverCameraObstacle) || other->HasKey(dkJumpPadTarget))
        return MP_HANDLED;
    if (other->HasKey(dkTunnel)) {
        (*object)[dkTunnelCollision].SetU32(uint32_t(other->GetID()));
        return MovementPhysics::ProcessObjectCollision(object, part, other, otherPart, proposed);
    }
    // Characters are never obstacles: too close, they are hidden with
    // their child drawable.
    if (other->HasKey(dkNPCAvatarDataTableIdx)) {
        if (DistanceBetween(object, other) < AV_CAMERA_HIDE_DISTANCE) {
            Hide(other);
            (*other)[dkCollided].SetU32(1);
            const auto child = other->Find(dkChildren);
            if (child != other->end() && child->second.GetType() == UT_TYPE_ULONG)
                Hide(RsResourceManager::GetObject(int32_t(child->second.GetU32Const())));
        }
        return MP_HANDLED;
    }
    if (other->HasKey(dkHideOnCamCollision)) {
        if (DistanceBetween(object, other) < AV_CAMERA_HIDE_DISTANCE) {
            Hide(other);
            (*other)[dkCollided].SetU32(1);
        }
        return MP_HANDLED;
    }
    if (IsOn(object, dkCamIgnoreAllObjects) ||
        (other->HasKey(dkIgnoreCamCollision) && IsOn(object, dkUseIgnoreCamCollisionFlag)))
        return MP_HANDLED;
    return MovementPhysics::ProcessObjectCollision(object, part, other, otherPart, proposed);
}

int32_t CameraPhysics::ProcessWorldCollision(ObPosition* object, int16_t part, ObPosition* other,
                                             int16_t otherPart, R0Matrix* proposed) {
    return ProcessWorldCollisionAsObject(this, object, part, other, otherPart, proposed);
}

void CameraPhysics::Respawn(ObPosition*) {}

// ---- The snap ----

void SetCameraPosition() {
    ObCamera* camera = CurrentCamera;
    ObPosition* avatar = AsPosition(AvatarObject());
    if (camera == nullptr || avatar == nullptr || Target() == nullptr)
        return;
    if (Flying()) {
        MpVector3D offsets = VectorSetting(camera, dkCamTargetFlyOffsets);
        offsets.x = Setting(camera, dkCamOffsetY);
        offsets.y = Setting(camera, dkCamFocusHeight);
        (*camera)[dkCamTargetFlyOffsets].SetMpVector3D(offsets);
    }
    const MpVector3D point = avatar->GetPositionVec(OB_SPACE_WORLD) +
                             MpVector3D(0, GetCameraSetting(camera, dkCamOffsetY), 0);
    const float distance = Setting(camera, dkCamDistance);
    MpVector3D place;
    if (camera->WasUpdatedThisFrame()) {
        // The frame's collision pass has run for the old place: collect the
        // contacts of the new one now.
        SetContactSphere(camera, distance);
        if (dynamic_cast<CameraPhysics*>(camera->GetPhysicsModule()) != nullptr) {
            ClearContacts(camera);
            camera->SetPosition(*FindIdealCameraPosition(&place, camera, true), OB_SPACE_WORLD);
            CollectContactsNow(camera);
        }
    }
    camera->SetPosition(*FindIdealCameraPosition(&place, camera, false), OB_SPACE_WORLD);
    const MpVector3D focus = point + MpVector3D(0, GetCameraSetting(camera, dkCamFocusHeight), 0);
    camera->SetFocusPoint(focus);
    if (IsOn(camera, dkUseWorldOcclusion))
        return;
    const MpVector3D d =
        LevelledDirection(camera, focus, point, camera->GetPositionVec(OB_SPACE_WORLD));
    if (AnyAbove(d, kTiny))
        camera->SetOrientation(d, kUp);
    else
        camera->SetOrientation(avatar->GetOrientationAtVec(), kUp);
}

// ---- Set-up ----

void InitFollowCamera(ObBase* object, int32_t) {
    auto* camera = dynamic_cast<ObCamera*>(object);
    if (camera == nullptr)
        return;
    camera->SetPostRenderCallback(CameraFrameProc);
    if (CurrentCameraIndex != FOLLOW_CAMERA_INDEX)
        EvEventManager::DeactivateObject(camera);

    LoadLevelCameraSettings(camera);
    if (!camera->HasKey(dkCamSlotSelected))
        WriteCameraSettingDefaults(camera, true);
    (*camera)[dkCamSpeed].SetF32(3.0f);
    (*camera)[dkCamRotSpeed].SetF32(10.0f);
    (*camera)[dkCamSettingsObj].SetU32(0xFFFFFFFF);
    (*camera)[dkCamNextSettingsObj].SetU32(0xFFFFFFFF);
    ObBase* avatar = AvatarObject();
    CameraTargetID = avatar != nullptr ? uint32_t(avatar->GetID()) : 0xFFFFFFFF;

    camera->SetBackgroundColor(kBackground);
    camera->SetWorldCollision(IsOn(camera, dkUseWorldOcclusion));

    // One module per area: a second follow camera shares it.
    MovementPhysics* physics = AreaCameraPhysics();
    if (physics == nullptr) {
        physics = new CameraPhysics;
        SetAreaCameraPhysics(physics);
    }
    camera->SetCollideObjects(true);
    camera->SetCollideWorldModel(true);
    camera->SetCollideWorldSectors(true);
    camera->SetCollisionGroups(AV_CAMERA_COLLISION_GROUPS);
    camera->SetPhysicsModule(physics);
    camera->SetCameraModule(AreaCameraModule());

    // The avatar made before its camera is finished here; one made later
    // is finished by its own set-up.
    if (avatar != nullptr)
        FinishAvatarSetUp(avatar);
}
