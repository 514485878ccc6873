#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/mp_physics_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_group.h"
#include "engine/scene/ob_light.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/ob_world.h"

int32_t ClCollisionManagerInit(uint32_t) {
    return 0;
}
void ClCollisionManagerShutDown() {}
int32_t MpPhysicsManagerReset(uint32_t) {
    return 0;
}
void MpPhysicsManagerResetLevel() {}
void ClCollisionManagerUpdate(uint32_t) {}
void MpPhysicsManagerUpdate(int32_t) {}
int32_t ClCollisionManagerSetupLevel() {
    return 0;
}
int32_t MpPhysicsManagerSetupNextLevel() {
    return 0;
}
int32_t MpPhysicsManagerSetupLevel() {
    return 0;
}
void MpPhysicsManagerDiscardPending() {}

#include "engine/platform/r0_config.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"

#include <cstring>
#include <new>

ObPosition::~ObPosition() {
    SnSoundManager::ObjectDestroyed(this);
}

int32_t ObPosition::SetPositionXYZ(float x, float y, float z, int32_t) {
    position = MpVector3D(x, y, z);
    return 0;
}
int32_t ObPosition::GetPosition(MpVector3D* out, int32_t) {
    *out = position;
    return 0;
}
int32_t ObPosition::MoveByXYZ(float x, float y, float z, int32_t) {
    position = MpVector3D(position.x + x, position.y + y, position.z + z);
    return 0;
}
int32_t ObPosition::RotateAroundX(float angle) {
    angles.x += angle;
    return 0;
}
int32_t ObPosition::RotateAroundY(float angle) {
    angles.y += angle;
    return 0;
}
int32_t ObPosition::RotateAroundZ(float angle) {
    angles.z += angle;
    return 0;
}
int32_t ObPosition::RotateAroundXY(float first, float second, MpVector3D) {
    angles.x += first;
    angles.y += second;
    return 0;
}
int32_t ObPosition::RotateAroundXYZ(float x, float y, float z) {
    angles = MpVector3D(angles.x + x, angles.y + y, angles.z + z);
    return 0;
}
int32_t ObPosition::GetOrientationAt(MpVector3D* out) {
    *out = at;
    return 0;
}
MpVector3D ObPosition::GetOrientationUpVec() {
    return up;
}
int32_t ObPosition::SetOrientation(MpVector3D newAt, MpVector3D newUp) {
    at = newAt;
    up = newUp;
    return 0;
}
int32_t ObPosition::GetScale(MpVector3D* out) {
    *out = scale;
    return 0;
}
UiItem* ObPosition::GetUiItem() {
    for (ObBase* o = this; o != nullptr; o = o->GetParent()) {
        ObPosition* p = dynamic_cast<ObPosition*>(o);
        UiItem* item = p != nullptr ? R0HandleResolveUiItem(p->uiItemHandle) : nullptr;
        if (item != nullptr)
            return item;
    }
    return nullptr;
}
float ObPosition::GetPositionOnSpline(int32_t) {
    return splinePlace;
}
int32_t ObPosition::SetPositionOnSpline(float place, int32_t unit) {
    if (dynamic_cast<ObSpline*>(GetParent()) == nullptr)
        return OB_ERROR_NOT_ON_SPLINE;
    if (unit < 0 || unit > 2)
        return OB_ERROR_MISSING;
    splinePlace = place;
    return 0;
}
int32_t ObPosition::MoveOnSpline(float distance, int32_t) {
    if (dynamic_cast<ObSpline*>(GetParent()) == nullptr)
        return OB_ERROR_NOT_ON_SPLINE;
    splinePlace += distance;
    return 0;
}

uint8_t ObDraw::GetVisibility() {
    return visible ? 1 : 0;
}
int32_t ObDraw::SetVisibility(bool on) {
    visible = on;
    return 0;
}
uint8_t ObDraw::GetFaceCamera() {
    return faceCamera != 0 ? 1 : 0;
}
int32_t ObDraw::SetFaceCamera(uint32_t value) {
    faceCamera = value;
    return 0;
}
int32_t ObDraw::FindBoneID(const UtString& name, int32_t* index) {
    if (!model)
        return OB_ERROR_NO_MODEL;
    UtString copy(name);
    const char* text = UtStrGetChars(copy.Buffer());
    for (int32_t i = 0; i < boneCount; ++i) {
        if (std::strcmp(boneNames[i], text) == 0) {
            *index = i;
            return 0;
        }
    }
    return OB_ERROR_OUT_OF_RANGE;
}
int32_t ObDraw::GetBoneWorldPosition(int32_t index, MpVector3D* out) {
    if (!model)
        return OB_ERROR_NO_MODEL;
    if (index < 0 || index >= boneCount)
        return OB_ERROR_OUT_OF_RANGE;
    *out = MpVector3D(position.x, position.y + static_cast<float>(index), position.z);
    return 0;
}
R0Texture* ObDraw::GetTexture(int32_t material, uint8_t) {
    if (!model || material < 0 || material >= MATERIALS)
        return nullptr;
    return textures[material];
}
int32_t ObDraw::SetTexture(int32_t material, uint8_t, R0Texture* texture) {
    if (!model)
        return OB_ERROR_NO_MODEL;
    if (material >= 0 && material < MATERIALS)
        textures[material] = texture;
    return 0;
}
int32_t ObDraw::AttachToBone(ObPosition* child, int32_t bone) {
    int32_t result = ObBase::AddChild(child);
    child->attachBone = bone;
    child->attachChildBone = -1;
    child->position = MpVector3D(0, 0, 0);
    return result;
}
int32_t ObDraw::AttachToBoneAt(ObDraw* child, int32_t bone, int32_t childBone) {
    int32_t result = AttachToBone(child, bone);
    child->attachChildBone = childBone;
    return result;
}

void ObAnim::GetAnimID(int32_t* out) {
    *out = animId;
}
void ObAnim::GetAnimKey(int32_t* out) {
    *out = animKey;
}
void ObAnim::GetAnimOffset(float* out) {
    *out = animOffset;
}
void ObAnim::GetAnimLoopCount(int32_t* out) {
    *out = loopCount;
}
void ObAnim::GetAnimTimeScale(float* out) {
    *out = timeScale;
}
int32_t ObAnim::SetAnimOffset(float offset) {
    animOffset = offset;
    return 0;
}
int32_t ObAnim::SetAnimLoopCount(int32_t count) {
    loopCount = count;
    return 0;
}
int32_t ObAnim::SetAnimTimeScale(float scale) {
    timeScale = scale;
    return 0;
}
uint32_t ObAnim::GetAnimState() {
    return animState;
}
uint32_t ObAnim::GetTUVAnimState() {
    return tuvState;
}
int32_t ObAnim::StartAnim(int32_t id, float offset, uint16_t loops, float scale) {
    animId = id;
    animOffset = offset;
    loopCount = loops;
    timeScale = scale;
    animState = OB_ANIM_PLAYING;
    return 0;
}
int32_t ObAnim::RestartAnim() {
    if (animState != OB_ANIM_PAUSED)
        return OB_ERROR_ANIM_STATE;
    animState = OB_ANIM_PLAYING;
    return 0;
}
int32_t ObAnim::ChangeAnim(int32_t id, float offset, int32_t value, uint16_t loops, float scale) {
    transition = value;
    return StartAnim(id, offset, loops, scale);
}
int32_t ObAnim::StopAnim() {
    animState = OB_ANIM_STOPPED;
    return 0;
}
int32_t ObAnim::StartTUVAnim(int32_t id, float, uint16_t, float) {
    tuvId = id;
    tuvState = OB_ANIM_PLAYING;
    return 0;
}
int32_t ObAnim::RestartTUVAnim() {
    if (tuvState != OB_ANIM_PAUSED)
        return OB_ERROR_ANIM_STATE;
    tuvState = OB_ANIM_PLAYING;
    return 0;
}
int32_t ObAnim::StopTUVAnim() {
    tuvState = OB_ANIM_STOPPED;
    return 0;
}
int32_t ObAnim::FindAnimID(int32_t number, int32_t* id) {
    if (number < 0 || number >= animCount)
        return OB_ERROR_OUT_OF_RANGE;
    *id = number;
    return 0;
}
int32_t ObAnim::FindAnimID(const UtString& name, int32_t* id) {
    UtString copy(name);
    const char* text = UtStrGetChars(copy.Buffer());
    for (int32_t i = 0; i < animCount; ++i) {
        if (std::strcmp(animNames[i], text) == 0) {
            *id = i;
            return 0;
        }
    }
    return OB_ERROR_OUT_OF_RANGE;
}

int32_t ObDraw::AttachChildToNode(ObPosition* child, uint32_t node) {
    const int32_t result = ObBase::AddChild(child);
    child->attachNode = node;
    child->inheritsTransform = true;
    child->position = MpVector3D(0, 0, 0);
    return result;
}

int32_t ObSpline::GetPositionAt(float parameter, MpVector3D* out) {
    *out = MpVector3D(position.x + parameter, position.y, position.z);
    return 0;
}
int32_t ObSpline::AddChild(ObPosition* child, float offset) {
    int32_t result = ObBase::AddChild(child);
    child->splinePlace = offset;
    child->position = MpVector3D(0, 0, 0);
    return result;
}

int32_t ObSpline::AttachChildAtPosition(ObPosition* child, float place) {
    const int32_t result = AddChild(child, 0.0f);
    child->splinePlace = place;
    return result;
}

int32_t ObEmitter::SetEmitterOnOff(bool value) {
    emitting = value;
    return 0;
}
bool ObEmitter::EmitterIsOn() {
    return emitting;
}

int32_t ObCamera::SetOnOff(bool value) {
    if (!renderCamera)
        return OB_ERROR_NO_RENDER_CAMERA;
    on = value;
    return 0;
}
int32_t ObCamera::SetTextColors(const float first[4], const float second[4]) {
    if (!renderCamera)
        return OB_ERROR_NO_RENDER_CAMERA;
    std::memcpy(textColors[0], first, sizeof textColors[0]);
    std::memcpy(textColors[1], second, sizeof textColors[1]);
    return 0;
}
int32_t ObCamera::DrawText(const UtString& text, int32_t x, int32_t y) {
    if (!renderCamera)
        return OB_ERROR_NO_RENDER_CAMERA;
    lastText = text;
    textX = x;
    textY = y;
    return 0;
}

int32_t ObLight::SetOn(bool value) {
    lit = value && !R0ConfigHas(R0_CONFIG_DISABLE_LIGHTS);
    return 0;
}

// Collision queries.

ClContactInfo::ClContactInfo(uint32_t room) {
    contacts = new (std::nothrow) ClContact[room]();
    capacity = contacts != nullptr ? room : 0;
}
ClContactInfo::~ClContactInfo() {
    R0HandleReleaseObject(this);
    delete[] contacts;
}
ClContact* ClContactInfo::GetContact(int32_t i) {
    if (i < 0 || static_cast<uint32_t>(i) >= capacity)
        return nullptr;
    return &contacts[i];
}
MpVector3D* ClContactInfo::GetNormal(int32_t i) {
    ClContact* contact = GetContact(i);
    return contact != nullptr ? &contact->normal : nullptr;
}

int32_t ClCollisionManager::GetRayContactInfo(const MpVector3D&, const MpVector3D& end,
                                              ObPosition* object, ClContactInfo* info, int32_t) {
    if (object == nullptr || !object->collisionModel)
        return OB_ERROR_MISSING;
    if (info != nullptr && info->capacity > 0) {
        info->contacts[0].point = end;
        info->contacts[0].normal = MpVector3D(0, 1, 0);
        info->count = 1;
    }
    return CL_RAY_HIT;
}

namespace {

// The group's members, from the first "GrFm" request of its sub-record list
// (locked with the object for its lifetime).
void AddGroupMembers(ObBase* group, const void* element, const void* subRecords) {
    if (subRecords == nullptr)
        return;
    const uint32_t count = RsReadU16(static_cast<const uint8_t*>(element) + 4);
    const uint8_t* list = static_cast<const uint8_t*>(subRecords);
    for (uint32_t i = 0; i < count; ++i, list += RS_SUBRECORD_SIZE) {
        RsResourceRequest request{RsReadU32(list), RsReadU32(list + 4), nullptr, 0};
        if (request.formType != RsFourCC("GrFm"))
            continue;
        if (RsResourceManager::GetResource(&request) == 0) {
            RsResourceManager::ProcessGroupInstanceData(request.data, group, request.size);
            RsResourceManager::ReleaseResource(&request);
        }
        return;
    }
}

} // namespace

// Each class takes the base fields from its record; a sphere is built as a
// drawable.
ObBase* ObConstructFromRecord(uint16_t objectClass, uint32_t typeId, void* element,
                              const void* classData, void* subRecords,
                              RsElementCache** cacheEntries) {
    if (objectClass == OB_BASE)
        return new (std::nothrow) ObBase(typeId, element, classData, subRecords, cacheEntries);
    ObBase* object = nullptr;
    switch (objectClass) {
    case OB_POSITION:
        object = new (std::nothrow) ObPosition();
        break;
    case OB_WORLD:
        object = new (std::nothrow) ObWorld();
        break;
    case OB_GROUP:
        object = new (std::nothrow) ObGroup();
        break;
    case OB_DRAW:
    case OB_SPHERE:
        object = new (std::nothrow) ObDraw();
        break;
    case OB_ANIM:
        object = new (std::nothrow) ObAnim();
        break;
    case OB_CAMERA:
        object = new (std::nothrow) ObCamera();
        break;
    case OB_LIGHT:
        object = new (std::nothrow) ObLight();
        break;
    case OB_EMITTER:
        object = new (std::nothrow) ObEmitter();
        break;
    case OB_SPLINE:
        object = new (std::nothrow) ObSpline();
        break;
    default:
        return nullptr;
    }
    if (object != nullptr)
        object->SetFromRecord(typeId, element, classData, subRecords, cacheEntries);
    if (object != nullptr && objectClass == OB_GROUP)
        AddGroupMembers(object, element, subRecords);
    return object;
}
