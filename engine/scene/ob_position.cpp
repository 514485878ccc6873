/*
 * Keeps an object's place as a local matrix and derives the world matrix from it through the
 * parent, which may be a plain positioned object, a bone of a drawn one or a point on a spline.
 * Moves and turns are worked out in whichever space suits them and end up in the local matrix.
 * Update then compares the resulting world matrix with the one remembered from the last frame to
 * set the moved mark, after running either interface layout or physics and collision. Matrices
 * hold right, up, forward and translation in rows 0 to 3, so a child's matrix stands left of its
 * parent's in a product.
 */
#include "engine/scene/ob_position.h"

#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/mp_physics_module.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/r0_spline.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Instance record fields after those of the base.
constexpr uint32_t QUATERNION_AT = 24;
// The offsets follow on from each other: four quaternion floats fill 24 to 39, three position
// floats 40 to 51, three scale floats 52 to 63, then one word each for the sector and the module
// parameter.
constexpr uint32_t POSITION_AT = 40;
constexpr uint32_t SCALE_AT = 52;
constexpr uint32_t SECTOR_AT = 64;
constexpr uint32_t MODULE_PARAMETER_AT = 68;
// Below this a coordinate counts as zero.
constexpr float TINY = 0.00001f;
// Spline parameters are kept in steps of 1/100000.
constexpr float PARAMETER_STEPS = 100000.0f;

float ReadF32(const uint8_t* bytes, uint32_t offset) {
    const uint32_t word = RsReadU32(bytes + offset);
    float value;
    // The word's bits are copied, not converted, and memcpy does this without breaking the
    // language's aliasing rules.
    std::memcpy(&value, &word, 4);
    return value;
}
MpVector3D ReadVector(const uint8_t* bytes, uint32_t offset) {
    return MpVector3D(ReadF32(bytes, offset), ReadF32(bytes, offset + 4),
                      ReadF32(bytes, offset + 8));
}

MpVector3D Row(const R0Matrix& m, int i) {
    return MpVector3D(m.m[i][0], m.m[i][1], m.m[i][2]);
}
void SetRow(R0Matrix* m, int i, const MpVector3D& v) {
    m->m[i][0] = v.x;
    m->m[i][1] = v.y;
    m->m[i][2] = v.z;
}

// m := r x m.
void PreMultiply(const R0Matrix& r, R0Matrix* m) {
    // The matrix is both an input and the output. As a pure rotation r has no translation, the
    // product leaves row 3 of m as it was: the object turns about its own origin.
    R0MatrixMultiply(&r, m, m);
}

// The cast is valid only behind the class mask test. Whether the child inherits its parent's
// transform plays no part here.
ObSpline* SplineParent(const ObBase* object) {
    const ObBase* parent = object->GetParent();
    return parent != nullptr && (parent->GetClassMask() & OB_MASK_SPLINE)
               ? static_cast<ObSpline*>(const_cast<ObBase*>(parent))
               : nullptr;
}

} // namespace

void* ObFindRecordReference(const void* element, const void* subRecords, uint32_t index) {
    if (element == nullptr || subRecords == nullptr)
        return nullptr;
    // The element's 16-bit word at offset 4 is the number of references, so with a count of 1 only
    // index 0 passes.
    if (RsReadU16(static_cast<const uint8_t*>(element) + 4) <= index)
        return nullptr;
    const uint8_t* list = static_cast<const uint8_t*>(subRecords) + index * RS_SUBRECORD_SIZE;
    RsResourceRequest request{RsReadU32(list), RsReadU32(list + 4), nullptr, 0};
    if (RsResourceManager::GetResource(&request) != 0)
        return nullptr;
    void* data = request.data;
    // The request's hold on the resource is given back before returning, so the caller receives a
    // bare pointer and has nothing to release.
    RsResourceManager::ReleaseResource(&request);
    return data;
}

ObPosition::ObPosition(uint32_t type, void* recordElement, const void* data, void* subList,
                       RsElementCache** entries)
    : ObBase(type, recordElement, data, subList, entries) {
    InitPosition(data);
}

void ObPosition::InitPosition(const void* data) {
    R0MatrixIdentity(&worldCache);
    R0MatrixIdentity(&localMatrix);
    R0MatrixIdentity(&lastWorldMatrix);
    R0MatrixIdentity(&collisionStartMatrix);
    SetClassBits(OB_MASK_POSITION);
    if (data != nullptr) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // Only the collision bits are taken from the record's flags word; its other bits do not
        // reach the object's flags here.
        flags |= RsReadU16(bytes) & OB_RECORD_COLLISION_FLAGS;
        const R0Quat q{ReadF32(bytes, QUATERNION_AT), ReadF32(bytes, QUATERNION_AT + 4),
                       ReadF32(bytes, QUATERNION_AT + 8), ReadF32(bytes, QUATERNION_AT + 12)};
        R0QuatToMatrix(&q, &localMatrix);
        SetRow(&localMatrix, 3, ReadVector(bytes, POSITION_AT));
        scale = ReadVector(bytes, SCALE_AT);
        sectorIndex = int32_t(RsReadU32(bytes + SECTOR_AT));
        moduleParameter = RsReadU32(bytes + MODULE_PARAMETER_AT);
        collisionModel = ObFindRecordReference(element, subRecords, 0);
        // The starting place counts as the previous one too, so that the object does not seem to
        // have travelled from the origin in its first frame. The placed mark set below tells
        // followers about it instead.
        lastWorldMatrix = localMatrix;
    }
    flags |= OB_FLAG_PLACED;
}

ObPosition::~ObPosition() {
    if (collisionSlot >= 0)
        ClCollisionManager::RemoveObject(this);
    // Unbinding goes through the setter so that the item also drops its pointer to this object.
    SetUiItem(nullptr);
    if (physicsModule != nullptr)
        physicsModule->DetachObject(this);
    delete splineCursor;
    splineCursor = nullptr;
    SnSoundManager::ObjectDestroyed(this);
}

int32_t ObPosition::RemoveChild(ObBase* child) {
    // The bone is forgotten only for a real child of this object; a child of some other parent
    // passed by mistake keeps its bone. Without the reset, the index would be applied to the next
    // parent's skeleton.
    if (child != nullptr && child->GetParent() == this &&
        (child->GetClassMask() & OB_MASK_POSITION))
        static_cast<ObPosition*>(child)->parentBone = -1;
    return ObBase::RemoveChild(child);
}

int32_t ObPosition::Update(uint32_t frameArgument) {
    R0MatrixClearNaN(&localMatrix, &localMatrix);
    int32_t result = ObBase::Update(frameArgument);
    UiInterface* ui = result >= 0 ? GetUiInterface() : nullptr;
    if (ui != nullptr) {
        // The interface places it on the screen; it takes no part in collisions.
        result = ui->LayoutObjectItem(this);
    } else if (result >= 0) {
        // The order matters. Last frame's contacts are rolled over before UpdateCollision, which
        // may collide at once and whose contacts must last until the next update. UpdateCollision
        // in turn needs lastWorldMatrix to still hold the previous frame's place, as that is where
        // its sweep starts.
        result = OnMoved();
        if (result >= 0)
            result = EndCollisionFrame();
        if (result >= 0)
            result = UpdateCollision();
    }
    // This runs even after a failed step, so the moved and placed marks are brought up to date in
    // either case. SetPosition stores the new place in lastWorldMatrix, so a placed object that
    // then rests is not marked as moved.
    if (!R0MatrixEquals(GetWorldMatrix(), &lastWorldMatrix)) {
        flags |= OB_FLAG_MOVED;
        // A moving object leaves the sector system for good.
        if ((flags & OB_FLAG_IN_WORLD_SECTOR) && parent != nullptr &&
            (parent->GetClassMask() & OB_MASK_WORLD)) {
            static_cast<ObWorld*>(parent)->TakeOutOfSector(this);
            sectorIndex = -1;
        }
    } else {
        flags &= ~OB_FLAG_MOVED;
    }
    flags &= ~OB_FLAG_PLACED;
    if (result < 0)
        return result;
    R0Matrix world;
    // Computed afresh and not taken from GetWorldMatrix, which falls back to the local matrix when
    // the parent's cannot be had. On failure the last good matrix stays as the reference for the
    // next comparison.
    result = ComputeWorldMatrix(&world);
    if (result >= 0)
        lastWorldMatrix = world;
    return result;
}

bool ObPosition::UsesLocalAsWorld() const {
    return parent == nullptr || !InheritsTransform() || (parent->GetClassMask() & OB_MASK_WORLD);
}

// The result points into this object, at localMatrix or at worldCache, and the cache is rewritten
// by the next call. Copy it if it must outlive a change to the object or its parents.
const R0Matrix* ObPosition::GetWorldMatrix() {
    if (UsesLocalAsWorld())
        return &localMatrix;
    R0Matrix parentMatrix;
    if (GetParentMatrix(&parentMatrix) < 0)
        return &localMatrix; // callers always get a matrix
    R0MatrixMultiply(&localMatrix, &parentMatrix, &worldCache);
    return &worldCache;
}

// The identity stands for a missing, unpositioned or not inherited parent. A spline parent is
// handled before the bone is looked at, so parentBone has no effect there.
int32_t ObPosition::GetParentMatrix(R0Matrix* out) {
    if (parent == nullptr || (parent->GetClassMask() & OB_MASK_POSITION) == 0 ||
        !InheritsTransform())
        return R0MatrixIdentity(out);
    if (ObSpline* spline = SplineParent(this)) {
        const float length = R0SplineGetLength(spline->GetSpline());
        const float distance = splineCursor != nullptr ? splineCursor->distance : 0.0f;
        // The spline wants a fraction of its length: a cursor at distance 25 on a length of 100
        // gives 0.25. A spline with next to no length gives 0, which avoids the division.
        const float at = length > TINY ? distance / length : 0.0f;
        // Without a frame there (no keys or segment) the child sits at the
        // spline's origin.
        R0Matrix onSpline, splineWorld;
        R0MatrixIdentity(&onSpline);
        int32_t result = R0SplineGetMatrix(spline->GetSpline(), at, &onSpline);
        if (result >= 0)
            result = spline->ComputeWorldMatrix(&splineWorld);
        if (result < 0)
            return result;
        return R0MatrixMultiply(&onSpline, &splineWorld, out);
    }
    ObPosition* positioned = static_cast<ObPosition*>(parent);
    if (parentBone == -1)
        return positioned->ComputeWorldMatrix(out);
    // A bone index makes sense only on a parent of the drawn class, and the cast below relies on
    // this test.
    if ((parent->GetClassMask() & OB_MASK_DRAW) == 0)
        return OB_ERROR_NO_MODEL;
    return static_cast<ObDraw*>(parent)->GetBoneMatrix(parentBone, out);
}

// Climbs the parent chain, since GetParentMatrix calls this same method on the parent. Unlike
// GetWorldMatrix it reports a failure and leaves worldCache alone.
int32_t ObPosition::ComputeWorldMatrix(R0Matrix* out) {
    if (UsesLocalAsWorld()) {
        *out = localMatrix;
        return OB_OK;
    }
    R0Matrix parentMatrix;
    const int32_t result = GetParentMatrix(&parentMatrix);
    if (result < 0)
        return result;
    return R0MatrixMultiply(&localMatrix, &parentMatrix, out);
}

int32_t ObPosition::SetWorldMatrix(const R0Matrix& m) {
    if (UsesLocalAsWorld()) {
        localMatrix = m;
        return OB_OK;
    }
    R0Matrix parentMatrix, inverse;
    const int32_t result = GetParentMatrix(&parentMatrix);
    if (result < 0)
        return result;
    // World is local times parent, so local is the wanted world times the parent's inverse. With
    // an unrotated parent at x = 10, a wanted world x of 12 leaves a local x of 2.
    R0MatrixInverse(&parentMatrix, &inverse);
    return R0MatrixMultiply(&m, &inverse, &localMatrix);
}

int32_t ObPosition::GetLocalMatrix(R0Matrix* out) {
    *out = localMatrix;
    return OB_OK;
}
int32_t ObPosition::GetInverseWorldMatrix(R0Matrix* out) {
    R0Matrix world;
    const int32_t result = ComputeWorldMatrix(&world);
    return result < 0 ? result : R0MatrixInverseRigid(&world, out);
}
int32_t ObPosition::GetInverseLocalMatrix(R0Matrix* out) {
    return R0MatrixInverse(&localMatrix, out);
}
int32_t ObPosition::GetInverseParentMatrix(R0Matrix* out) {
    R0Matrix parentMatrix;
    const int32_t result = GetParentMatrix(&parentMatrix);
    return result < 0 ? result : R0MatrixInverse(&parentMatrix, out);
}

namespace {
// Fetches the matrix first; a failure leaves the vector alone.
template <typename Fetch>
int32_t Transform(ObPosition* object, Fetch fetch, bool point, MpVector3D* v) {
    R0Matrix m;
    const int32_t result = (object->*fetch)(&m);
    if (result < 0)
        return result;
    // The vector is input and output at once, so the source is copied first. Points take the
    // translation row along, while directions are only turned by the upper three rows.
    const MpVector3D in = *v;
    return point ? R0MatrixTransformPoint(&m, &in, v) : R0MatrixTransformVector(&m, &in, v);
}
} // namespace

int32_t ObPosition::TransformPointByInverseWorld(MpVector3D* v) {
    return Transform(this, &ObPosition::GetInverseWorldMatrix, true, v);
}
int32_t ObPosition::TransformDirectionByInverseWorld(MpVector3D* v) {
    return Transform(this, &ObPosition::GetInverseWorldMatrix, false, v);
}
int32_t ObPosition::TransformPointByInverseLocal(MpVector3D* v) {
    return Transform(this, &ObPosition::GetInverseLocalMatrix, true, v);
}
int32_t ObPosition::TransformDirectionByInverseLocal(MpVector3D* v) {
    return Transform(this, &ObPosition::GetInverseLocalMatrix, false, v);
}
int32_t ObPosition::TransformPointByInverseParent(MpVector3D* v) {
    return Transform(this, &ObPosition::GetInverseParentMatrix, true, v);
}
int32_t ObPosition::TransformDirectionByInverseParent(MpVector3D* v) {
    return Transform(this, &ObPosition::GetInverseParentMatrix, false, v);
}
int32_t ObPosition::TransformPointByLocal(MpVector3D* v) {
    return Transform(this, &ObPosition::GetLocalMatrix, true, v);
}
int32_t ObPosition::TransformDirectionByLocal(MpVector3D* v) {
    return Transform(this, &ObPosition::GetLocalMatrix, false, v);
}
int32_t ObPosition::TransformPointByParent(MpVector3D* v) {
    return Transform(this, &ObPosition::GetParentMatrix, true, v);
}
int32_t ObPosition::TransformDirectionByParent(MpVector3D* v) {
    return Transform(this, &ObPosition::GetParentMatrix, false, v);
}
int32_t ObPosition::TransformByWorldMatrix(MpVector3D* v) {
    return Transform(this, &ObPosition::ComputeWorldMatrix, true, v);
}
int32_t ObPosition::TransformByWorldRotation(MpVector3D* v) {
    return Transform(this, &ObPosition::ComputeWorldMatrix, false, v);
}

int32_t ObPosition::GetPosition(MpVector3D* out, int32_t space) {
    switch (space) {
    // In its own space an object sits at the origin, whatever its matrices say.
    case OB_SPACE_OWN:
        *out = MpVector3D(0, 0, 0);
        return OB_OK;
    case OB_SPACE_LOCAL:
        *out = Row(localMatrix, 3);
        return OB_OK;
    case OB_SPACE_WORLD:
        *out = Row(*GetWorldMatrix(), 3);
        return OB_OK;
    default:
        return OB_ERROR_BAD_SPACE;
    }
}

int32_t ObPosition::GetPositionXYZ(float* x, float* y, float* z, int32_t space) {
    MpVector3D v;
    const int32_t result = GetPosition(&v, space);
    if (result >= 0) {
        *x = v.x;
        *y = v.y;
        *z = v.z;
    }
    return result;
}

MpVector3D ObPosition::GetPositionVec(int32_t space) {
    // The zero vector is what the caller gets for an unknown space, as the error code is not
    // passed on.
    MpVector3D v(0, 0, 0);
    GetPosition(&v, space);
    return v;
}

int32_t ObPosition::SetWorldTranslation(const MpVector3D& t) {
    if (UsesLocalAsWorld()) {
        SetRow(&localMatrix, 3, t);
        return OB_OK;
    }
    // Only the translation row of the world matrix is replaced, so the world orientation survives;
    // SetWorldMatrix then takes the parent out again.
    R0Matrix world;
    const int32_t result = ComputeWorldMatrix(&world);
    if (result < 0)
        return result;
    SetRow(&world, 3, t);
    return SetWorldMatrix(world);
}

// In own space the vector is a step along the object's axes, not a place; in the other two it is
// the new position. In all three the change counts as a jump, whereas a plain MoveBy leaves
// lastWorldMatrix alone and so shows up as movement in the next Update.
int32_t ObPosition::SetPosition(const MpVector3D& v, int32_t space) {
    int32_t result;
    switch (space) {
    case OB_SPACE_OWN:
        result = MoveBy(v, OB_SPACE_OWN);
        break;
    case OB_SPACE_LOCAL:
        SetRow(&localMatrix, 3, v);
        result = OB_OK;
        break;
    case OB_SPACE_WORLD:
        result = SetWorldTranslation(v);
        break;
    default:
        return OB_ERROR_BAD_SPACE;
    }
    if (result < 0)
        return result;
    // The next collision sweep starts at the new place.
    flags |= OB_FLAG_PLACED;
    // Taking the new place as the last one hides the jump from the moved test. Set from x = 0 to x
    // = 5, the object compares 5 with 5 in its next Update, and only the placed mark tells of the
    // change.
    lastWorldMatrix = *GetWorldMatrix();
    if (collisionSlot >= 0)
        collisionStartMatrix = lastWorldMatrix;
    return OB_OK;
}

int32_t ObPosition::SetPositionXYZ(float x, float y, float z, int32_t space) {
    return SetPosition(MpVector3D(x, y, z), space);
}

// The step is first turned into world space, by the object's own matrix or its parent's, and then
// added to the world position. If the forward row is (1, 0, 0), an own-space step of (0, 0, 2)
// becomes (2, 0, 0), and an object at x = 5 ends at x = 7.
int32_t ObPosition::MoveBy(const MpVector3D& v, int32_t space) {
    MpVector3D d = v;
    if (space == OB_SPACE_OWN) {
        R0MatrixTransformVector(GetWorldMatrix(), &v, &d);
    } else if (space == OB_SPACE_LOCAL) {
        R0Matrix parentMatrix;
        const int32_t result = GetParentMatrix(&parentMatrix);
        if (result < 0)
            return result;
        R0MatrixTransformVector(&parentMatrix, &v, &d);
    } else if (space != OB_SPACE_WORLD) {
        return OB_ERROR_BAD_SPACE;
    }
    const MpVector3D t = Row(*GetWorldMatrix(), 3);
    return SetWorldTranslation(MpVector3D(t.x + d.x, t.y + d.y, t.z + d.z));
}

int32_t ObPosition::MoveByXYZ(float x, float y, float z, int32_t space) {
    return MoveBy(MpVector3D(x, y, z), space);
}

int32_t ObPosition::RotateAroundAxis(const MpVector3D& axis, float angle) {
    // The axis comes in world space, but PreMultiply turns about the object's own axes, so it is
    // brought into own space first. A zero axis is refused before the matrix is touched.
    MpVector3D own = axis;
    int32_t result = TransformDirectionByInverseWorld(&own);
    if (result < 0)
        return result;
    MpVector3D unit;
    if (R0Vec3Normalize(&own, &unit) != 0)
        return OB_ERROR_MISSING;
    R0Matrix r;
    R0MatrixRotateAxis(&r, &unit, angle);
    PreMultiply(r, &localMatrix);
    return OB_OK;
}

int32_t ObPosition::RotateAroundX(float angle) {
    R0Matrix r;
    R0MatrixRotateX(&r, angle);
    PreMultiply(r, &localMatrix);
    return OB_OK;
}
int32_t ObPosition::RotateAroundY(float angle) {
    R0Matrix r;
    R0MatrixRotateY(&r, angle);
    PreMultiply(r, &localMatrix);
    return OB_OK;
}
int32_t ObPosition::RotateAroundZ(float angle) {
    R0Matrix r;
    R0MatrixRotateZ(&r, angle);
    PreMultiply(r, &localMatrix);
    return OB_OK;
}

// Each turn is about the axes as the turns before it left them, so swapping the calls gives
// another orientation.
int32_t ObPosition::RotateAroundXYZ(float x, float y, float z) {
    RotateAroundX(x);
    RotateAroundY(y);
    return RotateAroundZ(z);
}

int32_t ObPosition::RotateAroundXY(float pitch, float yaw, MpVector3D up) {
    R0Matrix m;
    const int32_t result = ComputeWorldMatrix(&m);
    if (result < 0)
        return result;
    // No further pitch over a vertical line of sight.
    if (std::fabs(m.m[2][0]) < TINY && std::fabs(m.m[2][2]) < TINY && pitch > 0)
        pitch = 0;
    R0Matrix r;
    R0MatrixRotateX(&r, pitch);
    PreMultiply(r, &m);
    R0MatrixRotateY(&r, yaw);
    PreMultiply(r, &m);
    // Only the forward row of the turned matrix is used. The right and up axes are rebuilt from
    // the given up vector, which keeps roll from building up over many calls.
    SetOrientation(Row(m, 2), up);
    return OB_OK;
}

int32_t ObPosition::ResetOrientation() {
    // The reset is made in world space: the object ends up aligned with the world axes at its old
    // position, and under a turned parent its local matrix holds the opposite turn.
    R0Matrix world = *GetWorldMatrix();
    const MpVector3D t = Row(world, 3);
    R0MatrixTranslation(&world, &t);
    return SetWorldMatrix(world);
}

int32_t ObPosition::GetOrientationAt(MpVector3D* out) {
    *out = Row(*GetWorldMatrix(), 2);
    return OB_OK;
}
int32_t ObPosition::GetOrientationUp(MpVector3D* out) {
    *out = Row(*GetWorldMatrix(), 1);
    return OB_OK;
}
int32_t ObPosition::GetOrientationRight(MpVector3D* out) {
    *out = Row(*GetWorldMatrix(), 0);
    return OB_OK;
}
MpVector3D ObPosition::GetOrientationAtVec() {
    MpVector3D v(0, 0, 0);
    GetOrientationAt(&v);
    return v;
}
MpVector3D ObPosition::GetOrientationUpVec() {
    MpVector3D v(0, 0, 0);
    GetOrientationUp(&v);
    return v;
}
MpVector3D ObPosition::GetOrientationRightVec() {
    MpVector3D v(0, 0, 0);
    GetOrientationRight(&v);
    return v;
}
int32_t ObPosition::GetOrientation(MpVector3D* at, MpVector3D* up, MpVector3D* right) {
    const R0Matrix& world = *GetWorldMatrix();
    // Any of the three may be null when the caller does not want it; all are read from one fetch
    // of the world matrix.
    if (at != nullptr)
        *at = Row(world, 2);
    if (up != nullptr)
        *up = Row(world, 1);
    if (right != nullptr)
        *right = Row(world, 0);
    return OB_OK;
}

int32_t ObPosition::SetOrientation(MpVector3D at, MpVector3D up) {
    // A zero direction, or one parallel to up, names no orientation.
    MpVector3D side;
    // The cross product of up and forward is the right axis: (0, 1, 0) and (0, 0, 1) give (1, 0,
    // 0), while a forward of (0, 3, 0) gives zero and is refused. Lengths are squared, hence the
    // squared limit, and the negated comparisons turn NaN away as well.
    R0Vec3Cross(&up, &at, &side);
    if (!(R0Vec3LengthSquared(&at) > TINY * TINY) || !(R0Vec3LengthSquared(&side) > TINY * TINY))
        return OB_ERROR_MISSING;
    R0Matrix world = *GetWorldMatrix();
    const MpVector3D t = Row(world, 3);
    R0MatrixFromDirection(&world, &at, &up);
    // The position is put back after the rotation has been built, so that only the orientation
    // changes.
    SetRow(&world, 3, t);
    return SetWorldMatrix(world);
}

int32_t ObPosition::GetScale(MpVector3D* out) {
    *out = scale;
    return OB_OK;
}
int32_t ObPosition::GetScaleXYZ(float* x, float* y, float* z) {
    *x = scale.x;
    *y = scale.y;
    *z = scale.z;
    return OB_OK;
}
int32_t ObPosition::SetScaleXYZ(float x, float y, float z) {
    scale = MpVector3D(x, y, z);
    return OB_OK;
}

int32_t ObPosition::SetPhysicsModule(MpPhysicsModule* module) {
    if (module == physicsModule)
        return OB_OK;
    if (physicsModule != nullptr) {
        // A module that refuses to let go stays in place with its data, and the new one is not
        // tried. Once the old one is gone, a failed attachment leaves the object with no module at
        // all.
        const int32_t detached = physicsModule->DetachObject(this);
        if (detached < 0)
            return detached;
        physicsModule = nullptr;
        physicsData = 0;
    }
    if (module == nullptr)
        return OB_OK;
    const int32_t result = module->AttachObject(this, moduleParameter, &physicsData);
    if (result >= 0)
        physicsModule = module;
    else
        physicsData = 0;
    return result;
}

// The object's own interface is enough, even without an item. Further up, an ancestor counts only
// with a live item, and the nearest such ancestor decides: if it has no interface the answer is
// null and the walk does not go higher.
UiInterface* ObPosition::GetUiInterface() {
    for (ObBase* o = this; o != nullptr; o = o->GetParent()) {
        if ((o->GetClassMask() & OB_MASK_POSITION) == 0)
            continue;
        ObPosition* p = static_cast<ObPosition*>(o);
        if (o != this && R0HandleResolveUiItem(p->uiItemHandle) == nullptr)
            continue;
        if (UiInterface* ui = R0HandleResolveUiInterface(p->uiInterfaceHandle))
            return ui;
        if (o == this)
            continue;
        return nullptr;
    }
    return nullptr;
}

UiItem* ObPosition::GetUiItem() {
    for (ObBase* o = this; o != nullptr; o = o->GetParent()) {
        if ((o->GetClassMask() & OB_MASK_POSITION) == 0)
            continue;
        ObPosition* p = static_cast<ObPosition*>(o);
        UiItem* item = R0HandleResolveUiItem(p->uiItemHandle);
        if (item == nullptr && o != this)
            continue;
        const bool hasInterface = R0HandleResolveUiInterface(p->uiInterfaceHandle) != nullptr;
        if (item != nullptr && hasInterface)
            return item;
        // The object's own item without an interface does not end the search, but an ancestor's
        // does.
        if (o != this)
            return nullptr;
    }
    return nullptr;
}

int32_t ObPosition::SetUiItem(UiItem* item) {
    UiItem* old = R0HandleResolveUiItem(uiItemHandle);
    if (old == item)
        return OB_OK; // the item binding this object asks again
    if (old != nullptr)
        old->SetObject(nullptr);
    // The handle is stored before the item is told, so that a call back into this method with the
    // same item finds it already bound and returns instead of recursing.
    uiItemHandle = item != nullptr ? R0HandleCreateUiItem(item) : 0;
    if (item != nullptr)
        item->SetObject(this);
    return OB_OK;
}

int32_t ObPosition::SetUiInterface(UiInterface* ui) {
    UiInterface* old = R0HandleResolveUiInterface(uiInterfaceHandle);
    // Asking for the present interface again must not queue the object a second time.
    if (old == ui)
        return OB_OK;
    if (old != nullptr)
        old->RemoveQueuedObject(this);
    uiInterfaceHandle = ui != nullptr ? R0HandleCreateUiInterface(ui) : 0;
    if (ui == nullptr)
        return OB_OK;
    // The interface draws it: it leaves the collision system.
    flags &= ~(OB_CONTACT_FLAGS | OB_FLAG_HAD_CONTACT);
    lastContact.Clear();
    int32_t result = OB_OK;
    if (collisionSlot >= 0) {
        result = ClCollisionManager::RemoveObject(this);
        // The sweep start is meaningless outside the collision system, so it goes back to the
        // identity. A failed removal does not stop the object from being queued; its code is
        // returned at the end.
        R0MatrixIdentity(&collisionStartMatrix);
    }
    ui->AddQueuedObject(this);
    return result;
}

ObSplineCursor* ObPosition::GetSplineCursor() {
    // The cursor is made on first use, so objects that never ride a spline carry none. It belongs
    // to this object and goes with it; null means that memory ran out.
    if (splineCursor == nullptr)
        splineCursor = new (std::nothrow) ObSplineCursor;
    return splineCursor;
}

float ObPosition::GetPositionOnSpline(int32_t kind) {
    ObSpline* spline = SplineParent(this);
    if (spline == nullptr || splineCursor == nullptr)
        return 0.0f;
    // A stored 25000 reads as 0.25. On a spline lasting 8000 milliseconds the seconds branch then
    // gives 0.25 * 8000 * 0.001 = 2.
    const float parameter = float(splineCursor->parameter) / PARAMETER_STEPS;
    switch (kind) {
    case OB_SPLINE_PARAMETER:
        return parameter;
    case OB_SPLINE_DISTANCE:
        return splineCursor->distance;
    case OB_SPLINE_SECONDS:
        return parameter * float(R0SplineGetDuration(spline->GetSpline())) * 0.001f;
    default:
        return 0.0f;
    }
}

// All three kinds are turned into steps from 0 to 100000. On a length of 200 and a duration of
// 8000 milliseconds, parameter 0.25, distance 50 and 2 seconds all give 25000. Range checks come
// before the cursor is fetched, so a refused value neither creates nor alters one.
int32_t ObPosition::SetPositionOnSpline(float value, int32_t kind) {
    ObSpline* spline = SplineParent(this);
    if (spline == nullptr)
        return OB_ERROR_NOT_ON_SPLINE;
    const float length = R0SplineGetLength(spline->GetSpline());
    double steps;
    switch (kind) {
    case OB_SPLINE_PARAMETER:
        // To the nearest step, a half rounding down.
        steps = std::ceil(double(value) * PARAMETER_STEPS - 0.5);
        break;
    case OB_SPLINE_DISTANCE:
        if (!(value >= 0.0f && value <= length))
            return OB_ERROR_OUT_OF_RANGE;
        steps = length > TINY ? std::floor(double(value) / length * PARAMETER_STEPS) : 0.0;
        break;
    case OB_SPLINE_SECONDS: {
        const uint32_t duration = R0SplineGetDuration(spline->GetSpline());
        steps =
            duration != 0 ? std::floor(double(value) * 1000.0 / duration * PARAMETER_STEPS) : 0.0;
        break;
    }
    default:
        return OB_ERROR_MISSING;
    }
    if (!(steps >= 0.0 && steps <= PARAMETER_STEPS))
        return OB_ERROR_OUT_OF_RANGE;
    ObSplineCursor* cursor = GetSplineCursor();
    if (cursor == nullptr)
        return OB_ERROR_NO_MEMORY;
    cursor->parameter = uint32_t(steps);
    // A distance is stored as it was given, free of the rounding to steps; for the other kinds it
    // is worked out from the rounded parameter.
    cursor->distance = kind == OB_SPLINE_DISTANCE ? value : length * float(steps / PARAMETER_STEPS);
    return OB_OK;
}

int32_t ObPosition::SetSplineWrap(bool on) {
    return Switch(OB_FLAG_SPLINE_WRAP, on);
}

int32_t ObPosition::MoveOnSpline(float amount, int32_t kind) {
    ObSpline* spline = SplineParent(this);
    if (spline == nullptr)
        return OB_ERROR_NOT_ON_SPLINE;
    ObSplineCursor* cursor = GetSplineCursor();
    if (cursor == nullptr)
        return OB_ERROR_NO_MEMORY;
    return MoveAlongSpline(cursor, this, spline->GetSpline(), amount, kind,
                           (flags & OB_FLAG_SPLINE_WRAP) != 0);
}

ObPosition* ObPosition::GetLastContact() const {
    ObBase* other = lastContact.Get();
    return other != nullptr && (other->GetClassMask() & OB_MASK_POSITION)
               ? static_cast<ObPosition*>(other)
               : nullptr;
}

int32_t ObPosition::AttachChildAt(ObPosition* child, const MpVector3D& position) {
    const int32_t result = AddChild(child);
    if (result < 0)
        return result;
    // The local row is the place in this object's space once the child inherits, which the next
    // line sees to. Neither happens if the child could not be added.
    child->SetPosition(position, OB_SPACE_LOCAL);
    child->SetInheritFlag(OB_FLAG_INHERITS);
    return result;
}

// The contact flags last one frame. Before they are cleared they are folded into the single
// had-contact mark, which lets the following frame tell that there was a contact.
int32_t ObPosition::EndCollisionFrame() {
    if (flags & OB_CONTACT_FLAGS)
        flags |= OB_FLAG_HAD_CONTACT;
    else
        flags &= ~OB_FLAG_HAD_CONTACT;
    flags &= ~OB_CONTACT_FLAGS;
    lastContact.Clear();
    return OB_OK;
}

int32_t ObPosition::OnMoved() {
    // Update calls this each frame in which no interface lays the object out, whether or not it
    // has moved.
    return physicsModule != nullptr ? physicsModule->OnObjectMoved(this) : OB_OK;
}

int32_t ObPosition::UpdateCollision() {
    constexpr uint32_t IMMEDIATE = 0x10000;
    // An object takes part only while it is outside the sector system and has at least one collide
    // flag. Losing either condition takes it out again below.
    if (!IsInWorldSector() &&
        (flags & (OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_SECTORS | OB_FLAG_COLLIDE_WORLD))) {
        // Also when it keeps a slot from before a level switch, which the
        // emptied cache no longer holds: the manager tells.
        const int32_t added = ClCollisionManager::AddObject(this);
        if (added < 0)
            return added;
        // Set on every pass, so each sweep runs from the previous frame's place to the present
        // one.
        collisionStartMatrix = lastWorldMatrix;
        if ((ClCollisionManager::GetWorldFlags() & IMMEDIATE) &&
            (flags & (OB_FLAG_COLLIDE_SECTORS | OB_FLAG_COLLIDE_WORLD)))
            ClCollisionManager::CollideWithWorld(this);
        if ((ClCollisionManager::GetObjectFlags() & IMMEDIATE) &&
            (flags & OB_FLAG_COLLIDE_OBJECTS) && collisionSlot >= 0)
            return ClCollisionManager::CollideWithObjects(this);
        return OB_OK;
    }
    if (collisionSlot < 0)
        return OB_OK;
    // A slot kept from before a level switch is only forgotten (-6): the
    // object was no longer cached, which is what it asks for.
    const int32_t result = ClCollisionManager::RemoveObject(this);
    R0MatrixIdentity(&collisionStartMatrix);
    return result == OB_ERROR_OUT_OF_RANGE ? OB_OK : result;
}

bool ObPosition::HasMoved() const {
    // The mark dates from this object's own last Update. The parents are asked as well, since a
    // resting child that inherits is carried along by a parent that has moved.
    if (flags & OB_FLAG_MOVED)
        return true;
    if (parent == nullptr || (parent->GetClassMask() & OB_MASK_POSITION) == 0)
        return false;
    if (InheritsTransform() && static_cast<const ObPosition*>(parent)->HasMoved())
        return true;
    // A bone can move under an animation while the parent itself stands still, so a child on a
    // bone of an animating parent counts as moved.
    return parentBone != -1 && (parent->GetFlags() & OB_FLAG_ANIMATING);
}

bool ObPosition::HasMovedOrPlaced() const {
    // The placed mark is gone after the object's Update, so callers who want to catch a placement
    // must ask before it.
    if (flags & (OB_FLAG_MOVED | OB_FLAG_PLACED))
        return true;
    if (parent == nullptr || (parent->GetClassMask() & OB_MASK_POSITION) == 0)
        return false;
    if (InheritsTransform() && static_cast<const ObPosition*>(parent)->HasMovedOrPlaced())
        return true;
    return parentBone != -1 && (parent->GetFlags() & OB_FLAG_ANIMATING);
}
