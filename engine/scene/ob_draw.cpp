/*
 * Builds drawable scene objects from instance records, offers the visible ones to the graphics
 * manager on update, and routes material, texture and bone requests to the model they own.
 * Construction translates record bits into object flags and makes the model; after that a null
 * model is a normal state. Update runs the positioned object's step, then Submit queues the object
 * through its per-channel links. The bone methods combine the model's bone matrices with the
 * object's scale and world matrix. Attaching stores bone numbers on the child, and
 * UpdateBoneAttachment turns them into its local matrix.
 */
#include "engine/scene/ob_draw.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_debug.h"

#include <cstring>
#include <new>

namespace {

// Instance record fields after those of the positioned object.
constexpr uint32_t CHANNEL_MASK_AT = 80;

// Bits of the instance record's flags word.
enum : uint16_t {
    // These record bits differ from the object's own flag values, so InitDraw translates them
    // rather than copying the word: visible is 0x1 here but 0x8 in the flags.
    RECORD_VISIBLE = 0x1,
    RECORD_FACE_CAMERA = 0x2,
    RECORD_CASTS_SHADOW = 0x4,
    RECORD_RECEIVES_SHADOW = 0x8,
    RECORD_NO_CULLING = 0x10,
    RECORD_FACE_SCREEN = 0x800,
};

ObDrawHook g_createdHook = nullptr;
ObDrawHook g_destroyedHook = nullptr;

// Runs the model operation: -1300 without a model.
template <typename Operation> int32_t Forward(R0Model* model, Operation&& operation) {
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    // The operation's own outcome is dropped, so OB_OK says only that a model was there, not that
    // a material index was in range.
    operation(model);
    return OB_OK;
}

// The comparison is exact, so 1.0001 counts as scaled. Callers use the answer to skip work and to
// choose the inverse that only suits unscaled matrices.
bool IsUnitScale(const MpVector3D& s) {
    return s.x == 1.0f && s.y == 1.0f && s.z == 1.0f;
}

} // namespace

void ObDrawSetCreatedHook(ObDrawHook hook) {
    g_createdHook = hook;
}
void ObDrawSetDestroyedHook(ObDrawHook hook) {
    g_destroyedHook = hook;
}

ObDraw::ObDraw() {
    InitDraw(nullptr);
}

ObDraw::ObDraw(uint32_t type, void* recordElement, const void* data, void* subList,
               RsElementCache** entries)
    : ObPosition(type, recordElement, data, subList, entries) {
    InitDraw(data);
}

// Shared by both constructors; null data means there is no record to read. The virtual setters
// called here resolve to ObDraw's own versions, because a derived class is not yet constructed.
void ObDraw::InitDraw(const void* data) {
    const int32_t capacity = GrGraphicsManagerGetChannelCapacity();
    if (capacity > 0) {
        // If the allocation fails the capacity stays 0, and GetDrawLink then answers null.
        drawLinks = new (std::nothrow) GrRenderNode[uint32_t(capacity)]();
        drawLinkCapacity = drawLinks != nullptr ? uint32_t(capacity) : 0;
    }
    SetClassBits(OB_MASK_DRAW);
    if (data == nullptr) {
        flags |= OB_FLAG_VISIBLE;
    } else {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        const uint16_t bits = RsReadU16(bytes);
        channelMask = RsReadU32(bytes + CHANNEL_MASK_AT);
        SetVisibility((bits & RECORD_VISIBLE) != 0);
        // Both facing bits: the screen facing, set last, wins.
        SetFaceCamera((bits & RECORD_FACE_CAMERA) != 0);
        // With bits 0x803 the object ends up visible and facing the screen: SetFaceCamera sets
        // 0x10, then SetFaceScreen clears it and sets 0x100.
        if (bits & RECORD_FACE_SCREEN)
            SetFaceScreen(true);
        SetCastsShadow((bits & RECORD_CASTS_SHADOW) != 0);
        SetReceivesShadow((bits & RECORD_RECEIVES_SHADOW) != 0);
        CreateModel();
        if (model != nullptr) {
            // The model keeps no pose lock or culling switch of its own: the
            // record's pose lock (at 76) has no effect, no culling is the
            // object's.
            SetNoCulling((bits & RECORD_NO_CULLING) != 0);
            R0ModelSetRenderMode(model, R0_MODEL_RENDER_NORMAL);
        }
    }
    // Last, so that the hook sees flags, links and model in place; the constructor bodies of
    // derived classes have still to run.
    if (g_createdHook != nullptr)
        g_createdHook(this);
}

// The model from the second resource reference's model record and the first
// one's bounds (the first is the collision model as well).
void ObDraw::CreateModel() {
    if (element == nullptr || subRecords == nullptr)
        return;
    // The u16 at offset 4 counts the element's references; the model record is the second, so
    // fewer than two leaves the object without a model.
    if (RsReadU16(static_cast<const uint8_t*>(element) + 4) < 2)
        return;
    RsRecord* bounds = static_cast<RsRecord*>(ObFindRecordReference(element, subRecords, 0));
    RsRecord* record = static_cast<RsRecord*>(ObFindRecordReference(element, subRecords, 1));
    if (record == nullptr)
        return;
    model = R0ModelCreate(record, bounds);
    // An alias, not a second owner: the destructor frees the model once and clears both pointers.
    collisionMesh = model;
}

ObDraw::~ObDraw() {
    if (g_destroyedHook != nullptr)
        g_destroyedHook(this);
    if (WasUpdatedThisFrame())
        UtDebugPrint("ObDraw::~ObDraw - drawable %d destroyed after its update in this frame\n",
                     instanceId);
    // The frame pass must not walk into it through its links.
    GrGraphicsManagerUnlinkDrawable(this);
    delete[] vertexBuffer;
    vertexBuffer = nullptr;
    delete[] texCoordBuffer;
    texCoordBuffer = nullptr;
    // The model was given this object's address with each bone callback, so it goes before the
    // callback table.
    R0ModelDestroy(model);
    model = nullptr;
    collisionMesh = nullptr;
    delete[] boneCallbacks;
    boneCallbacks = nullptr;
    delete attachmentOffset;
    attachmentOffset = nullptr;
    // These nodes are what the manager links into its lists, which is why the unlinking above has
    // to come first.
    delete[] drawLinks;
    drawLinks = nullptr;
}

int32_t ObDraw::Kill() {
    SetVisibility(false);
    // A dead object is not drawn as a new one either.
    firstDrawPending = 0;
    return ObBase::Kill();
}

int32_t ObDraw::RemoveChild(ObBase* child) {
    if (child == nullptr)
        return OB_ERROR_MISSING;
    // Only a child of this object: another parent's child keeps its
    // attachment.
    if (child->GetParent() == this && (child->GetClassMask() & OB_MASK_DRAW)) {
        ObDraw* drawable = static_cast<ObDraw*>(child);
        // -1 marks the child as not aligned, so UpdateBoneAttachment leaves its local matrix alone
        // from here on.
        drawable->attachmentBone = -1;
        delete drawable->attachmentOffset;
        drawable->attachmentOffset = nullptr;
    }
    return ObPosition::RemoveChild(child);
}

int32_t ObDraw::Update(uint32_t frameArgument) {
    const int32_t result = ObPosition::Update(frameArgument);
    if (result < 0)
        return result;
    // Cleared before the new submission, so WasDrawn speaks for this frame only; when the base
    // update fails, the old channels stay and nothing is submitted.
    drawnChannels = 0;
    return Submit();
}

// ---- Switches ----

uint8_t ObDraw::GetVisibility() {
    return (flags & OB_FLAG_VISIBLE) != 0 ? 1 : 0;
}
int32_t ObDraw::SetVisibility(bool on) {
    return Switch(OB_FLAG_VISIBLE, on);
}
bool ObDraw::IsInChannel(int32_t channel) const {
    // The range test also guards the shift, which is undefined for a negative count or one of 32
    // and more.
    return channel >= 0 && channel < 32 && (channelMask & (1u << channel)) != 0;
}
int32_t ObDraw::SetInChannel(int32_t channel, bool on) {
    if (channel < 0 || channel >= 32)
        return OB_OK;
    channelMask = on ? channelMask | (1u << channel) : channelMask & ~(1u << channel);
    return OB_OK;
}
int32_t ObDraw::SetChannelMask(uint32_t mask) {
    channelMask = mask;
    return OB_OK;
}
int32_t ObDraw::SetNoFog(bool on) {
    noFog = on ? 1 : 0;
    return OB_OK;
}
int32_t ObDraw::SetNoCulling(bool on) {
    noCulling = on ? 1 : 0;
    return OB_OK;
}
int32_t ObDraw::SetOverlay(bool on) {
    return Switch(OB_FLAG_OVERLAY, on);
}
uint8_t ObDraw::GetFaceCamera() {
    return (flags & OB_FLAG_FACE_CAMERA) != 0 ? 1 : 0;
}
int32_t ObDraw::SetFaceCamera(bool on) {
    // Only switching on touches the other mode: SetFaceCamera(false) leaves an object that faces
    // the screen as it was.
    if (on)
        flags &= ~OB_FLAG_FACE_SCREEN;
    return Switch(OB_FLAG_FACE_CAMERA, on);
}
int32_t ObDraw::SetFaceScreen(bool on) {
    if (on)
        flags &= ~OB_FLAG_FACE_CAMERA;
    return Switch(OB_FLAG_FACE_SCREEN, on);
}
int32_t ObDraw::SetCastsShadow(bool on) {
    return Switch(OB_FLAG_CASTS_SHADOW, on);
}
int32_t ObDraw::SetReceivesShadow(bool on) {
    return Switch(OB_FLAG_RECEIVES_SHADOW, on);
}

// ---- Materials and textures ----

int32_t ObDraw::GetRenderMode() {
    return model != nullptr ? R0ModelGetRenderMode(model) : 0;
}
int32_t ObDraw::SetRenderMode(int32_t mode) {
    return Forward(model, [&](R0Model* m) { R0ModelSetRenderMode(m, mode); });
}
int32_t ObDraw::SetOcclusionMode(int32_t mode) {
    return Forward(model, [&](R0Model* m) { m->occlusionMode = mode; });
}
int32_t ObDraw::GetOcclusionMode() const {
    return model != nullptr ? model->occlusionMode : 0;
}
uint32_t ObDraw::GetMaterialMode(int32_t material) {
    return model != nullptr ? R0ModelGetMaterialMode(model, material) : 0;
}
int32_t ObDraw::OverrideMaterialMode(int32_t material, uint32_t mode) {
    return Forward(model, [&](R0Model* m) { R0ModelOverrideMaterialMode(m, material, mode); });
}
int32_t ObDraw::OverrideMaterialModeAll(uint32_t mode) {
    return Forward(model, [&](R0Model* m) { R0ModelOverrideMaterialModeAll(m, mode); });
}
int32_t ObDraw::SetMaterialMode(int32_t material, uint32_t mode) {
    return Forward(model, [&](R0Model* m) { R0ModelSetMaterialMode(m, material, mode); });
}
int32_t ObDraw::SetMaterialModeAll(uint32_t mode) {
    return Forward(model, [&](R0Model* m) { R0ModelSetMaterialModeAll(m, mode); });
}
int32_t ObDraw::SetMaterialActive(int32_t material, bool on) {
    return Forward(model, [&](R0Model* m) {
        R0ModelSetMaterialActive(m, material, on ? 1 : 0);
        R0ModelIsAnimating(m);
    });
}
int32_t ObDraw::SetMaterialsActive(bool on) {
    return Forward(model, [&](R0Model* m) {
        R0ModelSetMaterialsActive(m, on ? 1 : 0);
        R0ModelIsAnimating(m);
    });
}
namespace {
// The active byte of entry i (-1: every entry) of the shared and the own
// list; the model then re-checks whether it animates.
void SetActiveInBothLists(R0Model* model, int32_t material, bool on) {
    // Either list may be null, which the inner loop's condition skips. An index past a list's
    // count matches nothing there, so the two lists may differ in length.
    for (R0MaterialList* list : {model->materials, model->ownMaterials})
        for (uint32_t i = 0; list != nullptr && i < list->count; ++i)
            if (material < 0 || uint32_t(material) == i)
                list->materials[i].active = on ? 1 : 0;
    R0ModelIsAnimating(model);
}
} // namespace
int32_t ObDraw::SetSharedMaterialActive(int32_t material, bool on) {
    // -1 would mean every entry to SetActiveInBothLists, so a negative index stops here;
    // SetSharedMaterialsActive is the way to change them all.
    if (material < 0)
        return model != nullptr ? OB_OK : OB_ERROR_NO_MODEL;
    return Forward(model, [&](R0Model* m) { SetActiveInBothLists(m, material, on); });
}
int32_t ObDraw::SetSharedMaterialsActive(bool on) {
    return Forward(model, [&](R0Model* m) { SetActiveInBothLists(m, -1, on); });
}
int32_t ObDraw::SetDrawFilter(ObRenderModule* filter) {
    drawFilter = filter;
    return OB_OK;
}
int32_t ObDraw::GetModelColor(float out[4]) {
    // Without a model, out is left unwritten although the answer is OB_OK, so a caller that needs
    // a colour sets a default first.
    if (model != nullptr)
        R0ModelGetColor(model, out);
    return OB_OK;
}
int32_t ObDraw::SetModelColor(const float colour[4]) {
    if (model != nullptr)
        R0ModelSetColor(model, colour);
    return OB_OK;
}
int32_t ObDraw::GetMaterialCount() {
    return model != nullptr ? R0ModelGetMaterialCount(model) : 0;
}
int32_t ObDraw::FindMaterialByName(const char* name, int32_t* index) {
    *index = -1;
    if (model == nullptr || name == nullptr || R0ModelFindMaterialByName(model, name, index) != 0) {
        *index = -1;
        return OB_ERROR_NO_MODEL;
    }
    return OB_OK;
}
R0Material* ObDraw::GetOwnMaterial(int32_t material) {
    return model != nullptr ? R0ModelGetOwnMaterial(model, material) : nullptr;
}
R0Material* ObDraw::GetMaterial(int32_t material) {
    return model != nullptr ? R0ModelGetMaterial(model, material) : nullptr;
}
int32_t ObDraw::GetTexture(int32_t material, uint8_t) {
    return model != nullptr ? R0ModelGetMaterialTexture(model, material) : 0;
}
int32_t ObDraw::SetTexture(int32_t material, uint8_t, int32_t texture) {
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    // Out of range nothing changes, not even the own list is made.
    if (material >= 0 && material < R0ModelGetMaterialCount(model))
        R0ModelOverrideMaterialTexture(model, texture, material);
    return OB_OK;
}
int32_t ObDraw::SetSharedTexture(int32_t material, uint8_t, int32_t texture) {
    // The model's texture calls take the texture before the material, the reverse of this method;
    // both are int32_t here, so a swap would compile unnoticed.
    return Forward(model, [&](R0Model* m) { R0ModelSetMaterialTexture(m, texture, material); });
}
int32_t ObDraw::GetSharedTexture(int32_t material, uint8_t) {
    const R0Material* shared = GetMaterial(material);
    return shared != nullptr ? shared->texture : 0;
}
int32_t ObDraw::ResetTexture(int32_t material, uint8_t) {
    return Forward(model, [&](R0Model* m) { R0ModelRestoreMaterialTexture(m, material); });
}
int32_t ObDraw::GetDetailLevel() {
    return model != nullptr ? R0ModelGetLod(model) : 0;
}
int32_t ObDraw::SetDetailLevel(int32_t level) {
    if (model != nullptr)
        R0ModelSetLod(model, level);
    return OB_OK;
}

// ---- Bones ----

int32_t ObDraw::FindBoneID(const UtString& name, int32_t* index) {
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    UtString copy(name);
    const int32_t bone = R0ModelFindBone(model, UtStrGetChars(copy.Buffer()));
    if (bone < 0)
        return OB_ERROR_OUT_OF_RANGE;
    *index = bone;
    return OB_OK;
}

int32_t ObDraw::GetBonePosition(int32_t bone, MpVector3D* out) {
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    if (bone < 0 || bone >= R0ModelGetBoneCount(model))
        return OB_ERROR_OUT_OF_RANGE;
    // Scaling works per axis: a bone at (1, 2, 0) with scale (2, 2, 1) comes out at (2, 4, 0).
    MpVector3D at(0, 0, 0);
    R0ModelGetBonePosition(model, bone, &at);
    *out = IsUnitScale(scale) ? at : MpVector3D(at.x * scale.x, at.y * scale.y, at.z * scale.z);
    return OB_OK;
}

int32_t ObDraw::GetBoneWorldPosition(int32_t bone, MpVector3D* out) {
    MpVector3D at;
    int32_t result = GetBonePosition(bone, &at);
    if (result < 0)
        return result;
    R0Matrix world;
    result = ComputeWorldMatrix(&world);
    if (result < 0)
        return result;
    // The scale is already in the point.
    return R0MatrixTransformPoint(&world, &at, out);
}

int32_t ObDraw::GetBoneMatrix(int32_t bone, R0Matrix* out) {
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    if (bone < 0 || bone >= R0ModelGetBoneCount(model))
        return OB_ERROR_OUT_OF_RANGE;
    R0Matrix boneMatrix, world;
    R0MatrixIdentity(&boneMatrix);
    // Despite its name the call fills in a matrix in model space; the world matrix is applied
    // below.
    R0ModelGetBoneWorldPosition(model, bone, &boneMatrix);
    int32_t result = ComputeWorldMatrix(&world);
    if (result < 0)
        return result;
    if (!IsUnitScale(scale)) {
        R0Matrix scaling;
        R0MatrixScaling(&scaling, &scale);
        // The output is also an input here, which R0MatrixMultiply has to allow. Scaling stands on
        // the left so that it applies before the object's rotation and translation; the other
        // order would scale the object's place in the world too.
        R0MatrixMultiply(&scaling, &world, &world);
    }
    return R0MatrixMultiply(&boneMatrix, &world, out);
}

namespace {
// The model's call for a bone that has a callback: the matrix (4x3, in model
// space) goes to the object's callback in world space and back.
int32_t AdjustBoneInWorld(int32_t, float* matrix, int32_t bone, void* user) {
    ObDraw* object = static_cast<ObDraw*>(user);
    // A zero answer leaves the bone alone, so every missing piece ends that way: no object, no
    // table, a bone outside it or an empty slot.
    if (object == nullptr || object->boneCallbacks == nullptr || bone < 0 ||
        bone >= object->boneCallbackCount || object->boneCallbacks[bone] == nullptr)
        return 0;
    R0Matrix world;
    if (object->ComputeWorldMatrix(&world) < 0)
        return 0;
    const MpVector3D scale = object->GetScaleVec();
    const bool scaled = !IsUnitScale(scale);
    if (scaled) {
        R0Matrix scaling;
        R0MatrixScaling(&scaling, &scale);
        R0MatrixMultiply(&scaling, &world, &world);
    }
    R0Matrix boneMatrix, inWorld;
    std::memcpy(&boneMatrix, matrix, sizeof boneMatrix);
    R0MatrixMultiply(&boneMatrix, &world, &inWorld);
    const int32_t answer = object->boneCallbacks[bone]->AdjustBone(object, bone, &inWorld);
    if (answer == 0)
        return 0;
    R0Matrix inverse;
    // The matrix world now contains any scale, and a rigid inverse is valid only for rotation and
    // translation. Undoing a scale of 2 by transposing the rotation part would leave the bone 2 x
    // 2 = 4 times too large.
    if (scaled)
        R0MatrixInverse(&world, &inverse);
    else
        R0MatrixInverseRigid(&world, &inverse);
    // Since inWorld started as bone x world, the inverse on the right cancels world and brings the
    // adjusted bone back to model space.
    R0MatrixMultiply(&inWorld, &inverse, &boneMatrix);
    std::memcpy(matrix, &boneMatrix, sizeof boneMatrix);
    return answer;
}
} // namespace

int32_t ObDraw::SetBoneCallback(int32_t bone, ObBoneCallback* callback) {
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    const int32_t count = R0ModelGetBoneCount(model);
    if (bone < 0 || bone >= count)
        return OB_ERROR_OUT_OF_RANGE;
    // The table is made on the first call, even for a null callback, with empty slots and the bone
    // count of that moment. The later test against boneCallbackCount keeps the index inside that
    // table should the model's count be larger by then.
    if (boneCallbacks == nullptr) {
        boneCallbacks = new (std::nothrow) ObBoneCallback*[uint32_t(count)]();
        if (boneCallbacks == nullptr)
            return OB_ERROR_NO_MEMORY;
        boneCallbackCount = count;
    }
    if (bone >= boneCallbackCount)
        return OB_ERROR_OUT_OF_RANGE;
    // The model is told first, so a refusal leaves the table's old entry in place. The last
    // argument is the user pointer that AdjustBoneInWorld casts back to ObDraw.
    const int32_t result = R0ModelSetBoneCallback(
        model, bone, callback != nullptr ? AdjustBoneInWorld : nullptr, this);
    if (result < 0)
        return result;
    boneCallbacks[bone] = callback;
    return OB_OK;
}

// ---- Attachments ----

int32_t ObDraw::AttachChildAtBone(ObPosition* child, const MpVector3D& position, int32_t bone) {
    const int32_t result = ObPosition::AddChild(child);
    if (result < 0)
        return result;
    child->parentBone = bone;
    child->SetInheritFlag(OB_FLAG_INHERITS);
    child->SetPosition(position, OB_SPACE_LOCAL);
    return result;
}

int32_t ObDraw::AttachChildAtBone(ObPosition* child, int32_t bone) {
    return AttachChildAtBone(child, MpVector3D(0, 0, 0), bone);
}

int32_t ObDraw::AttachChildToBone(ObDraw* child, int32_t parentBone, int32_t childBone) {
    const int32_t result = AttachChildAtBone(child, parentBone);
    if (result < 0)
        return result;
    // Follows AttachChildAtBone, which stores the parent bone: UpdateBoneAttachment does nothing
    // until both numbers are set.
    child->attachmentBone = childBone;
    // A child that cannot align its bone (no model, no such bone) stays
    // attached where it is: the attachment's result stands.
    child->UpdateBoneAttachment();
    return result;
}

int32_t ObDraw::AttachChildToBoneWithOffset(ObDraw* child, int32_t parentBone, int32_t childBone,
                                            const R0Matrix& offset) {
    const int32_t result = AttachChildAtBone(child, parentBone);
    if (result < 0)
        return result;
    // A child attached again reuses its matrix; the child owns it, and RemoveChild or the
    // destructor frees it.
    if (child->attachmentOffset == nullptr)
        child->attachmentOffset = new (std::nothrow) R0Matrix;
    if (child->attachmentOffset == nullptr)
        return OB_ERROR_NO_MEMORY;
    *child->attachmentOffset = offset;
    child->attachmentBone = childBone;
    child->UpdateBoneAttachment();
    return result;
}

int32_t ObDraw::UpdateBoneAttachment() {
    if (attachmentBone == -1 || parentBone == -1)
        return OB_OK;
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    if (attachmentBone < 0 || attachmentBone >= R0ModelGetBoneCount(model))
        return OB_ERROR_OUT_OF_RANGE;
    R0Matrix bone;
    R0MatrixIdentity(&bone);
    R0ModelGetBoneWorldPosition(model, attachmentBone, &bone);
    if (!IsUnitScale(scale)) {
        // Only the translation row is scaled: putting the scale into the rotation rows would make
        // the matrix unfit for the rigid inverse below.
        bone.m[3][0] *= scale.x;
        bone.m[3][1] *= scale.y;
        bone.m[3][2] *= scale.z;
    }
    // The offset goes on the left, so it acts in the space of the child's bone; it has to be rigid
    // as well.
    if (attachmentOffset != nullptr)
        R0MatrixMultiply(attachmentOffset, &bone, &bone);
    // The inverse moves the child back by its bone's place. An unrotated bone at (0, 3, 0) with
    // scale 1 and no offset gives a local translation of (0, -3, 0); with scale 2 it is (0, -6,
    // 0).
    return R0MatrixInverseRigid(&bone, &localMatrix);
}

// ---- Drawing ----

int32_t ObDraw::Submit() {
    // Having nothing to submit is no error, so Update still reports success.
    if ((flags & OB_FLAG_VISIBLE) == 0 || GetUiInterface() != nullptr)
        return OB_OK;
    // The object may have moved since the last frame, so the stored sphere is marked stale before
    // the manager gets the object.
    boundsValid = 0;
    return GrGraphicsManagerSubmit(this);
}

GrRenderNode* ObDraw::GetDrawLink(int32_t channel) {
    if (drawLinks == nullptr || drawLinkCapacity == 0)
        return nullptr;
    // With capacity 8, channel -1 gets link 0 and channel 12 gets link 7, which channels from 7
    // upwards share.
    uint32_t i = channel < 0 ? 0u : uint32_t(channel);
    if (i >= drawLinkCapacity)
        i = drawLinkCapacity - 1;
    // A high-water mark: asking for channel 4 raises the count to at least 5, and it does not fall
    // again here.
    if (drawLinkCount < i + 1)
        drawLinkCount = i + 1;
    return &drawLinks[i];
}
