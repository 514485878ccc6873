// Spline objects: construction, the spline's matrices and points in world
// space, timing, and children placed on the spline.
#include "engine/scene/ob_spline.h"

#include "engine/platform/rs_record.h"
#include "engine/scene/ob_results.h"

ObSpline::ObSpline() {
    SetClassBits(OB_MASK_SPLINE);
}

ObSpline::ObSpline(uint32_t typeId, void* element, const void* classData, void* subRecords,
                   RsElementCache** cacheEntries)
    : ObPosition(typeId, element, classData, subRecords, cacheEntries) {
    SetClassBits(OB_MASK_SPLINE);
    // The index counts from 0, so 1 is the second reference; the first belongs to ObPosition.
    const RsRecord* record =
        static_cast<const RsRecord*>(ObFindRecordReference(element, subRecords, 1));
    spline = R0SplineFromResource(record);
    // The record owns this spline. With the flag cleared, the R0SplineDestroy call in the
    // destructor leaves it alone.
    if (spline != nullptr)
        spline->flags &= ~R0_SPLINE_ENGINE_MADE;
}

ObSpline::~ObSpline() {
    R0SplineDestroy(spline);
    spline = nullptr;
}

int32_t ObSpline::RemoveChild(ObBase* child) {
    // Only a positioned child of this very spline is touched; the class mask is what makes the
    // cast below valid.
    if (child != nullptr && child->GetParent() == this &&
        (child->GetClassMask() & OB_MASK_POSITION)) {
        ObPosition* positioned = static_cast<ObPosition*>(child);
        // The cursor is reset in place, not freed, and before the base class unlinks the child.
        if (positioned->splineCursor != nullptr)
            *positioned->splineCursor = ObSplineCursor{};
    }
    return ObPosition::RemoveChild(child);
}

int32_t ObSpline::AttachChildAt(ObPosition* child, const MpVector3D& position) {
    return AttachChildAtParameter(child, position, 0.0f);
}

// Changes m in place from spline space to world space. When there is no world matrix, m is left in
// spline space.
void ObSpline::ToWorld(R0Matrix* m) {
    const R0Matrix* world = GetWorldMatrix();
    if (world == nullptr)
        return;
    if (scale.x != 1 || scale.y != 1 || scale.z != 1) {
        R0Matrix scaled;
        R0MatrixScaling(&scaled, &scale);
        // With row vectors the left factor acts first: scale, then world. A point at x 2 with
        // scale 3 and a world offset of 10 lands at 16. The output is also an operand here, so
        // R0MatrixMultiply must cope with that.
        R0MatrixMultiply(&scaled, world, &scaled);
        R0MatrixMultiply(m, &scaled, m);
        return;
    }
    R0Matrix identity;
    R0MatrixIdentity(&identity);
    if (!R0MatrixEquals(world, &identity))
        R0MatrixMultiply(m, world, m);
}

// The unit depends on the spline: a timed one with a duration of 2500 ms gives 2.5 seconds,
// another gives a distance.
float ObSpline::GetLength() {
    if (spline != nullptr && (spline->flags & R0_SPLINE_TIMED))
        return float(R0SplineGetDuration(spline)) * 0.001f;
    return R0SplineGetLength(spline);
}

int32_t ObSpline::GetMatrixAt(float t, R0Matrix* out) {
    if (spline == nullptr)
        return OB_ERROR_NOT_ON_SPLINE;
    R0MatrixIdentity(out);
    const int32_t result = R0SplineGetMatrix(spline, t, out);
    // Any nonzero result ends here, the positive one for a missing segment included, so out has
    // not been carried to world space then.
    if (result != 0)
        return result;
    ToWorld(out);
    return OB_OK;
}

int32_t ObSpline::GetPositionAt(float parameter, MpVector3D* out) {
    if (spline == nullptr)
        return OB_ERROR_NOT_ON_SPLINE;
    MpVector3D point;
    const int32_t result = R0SplineGetPosition(spline, parameter, &point);
    if (result != 0)
        return result;
    // The point travels as a pure translation matrix, so that it takes the same path through
    // ToWorld as GetMatrixAt's matrix; only the translation is read back.
    R0Matrix m;
    R0MatrixTranslation(&m, &point);
    ToWorld(&m);
    return R0MatrixGetTranslation(&m, out);
}

int32_t ObSpline::FindNearestParameter(const MpVector3D& point, float step, float* t) {
    if (spline == nullptr)
        return OB_ERROR_NOT_ON_SPLINE;
    // The search runs in the spline's own space, so the world point is first taken back through
    // the inverse world transform.
    MpVector3D local = point;
    TransformPointByInverseWorld(&local);
    return R0SplineFindNearest(spline, &local, step, true, t);
}

uint32_t ObSpline::GetTime() {
    return R0SplineGetTime(spline);
}

int32_t ObSpline::SetTime(int32_t ms) {
    return spline != nullptr ? R0SplineSetTime(spline, ms) : OB_ERROR_NOT_ON_SPLINE;
}

int32_t ObSpline::AddTime(int32_t ms) {
    return spline != nullptr ? R0SplineAddTime(spline, ms) : OB_ERROR_NOT_ON_SPLINE;
}

uint32_t ObSpline::GetKeyCount() const {
    return spline != nullptr ? spline->keyCount : 0;
}

int32_t ObSpline::GetKeyMatrix(uint32_t index, R0Matrix* out) {
    if (spline == nullptr)
        return OB_ERROR_NOT_ON_SPLINE;
    // The index is unsigned, so a negative value passed in wraps to a large one and is refused as
    // well.
    if (index >= spline->keyCount || spline->keys == nullptr)
        return OB_ERROR_OUT_OF_RANGE;
    const R0SplineKey& key = spline->keys[index];
    // Starting from identity lets a key without orientation keep no rotation and one without
    // position stay at the origin.
    R0MatrixIdentity(out);
    if (key.orientation != nullptr)
        R0QuatToMatrix(&key.orientation->quaternion, out);
    // Written after the quaternion conversion, so that the conversion cannot overwrite the
    // translation.
    if (key.position != nullptr) {
        out->m[3][0] = key.position->position.x;
        out->m[3][1] = key.position->position.y;
        out->m[3][2] = key.position->position.z;
    }
    ToWorld(out);
    return OB_OK;
}

int32_t ObSpline::GetKeyPosition(uint32_t index, MpVector3D* out) {
    R0Matrix m;
    const int32_t result = GetKeyMatrix(index, &m);
    if (result != OB_OK)
        return result;
    return R0MatrixGetTranslation(&m, out);
}

int32_t ObSpline::AttachChildAtParameter(ObPosition* child, const MpVector3D& position, float t) {
    if (child == nullptr)
        return OB_ERROR_MISSING;
    // The call names ObPosition's version on purpose: the virtual one is this class's
    // AttachChildAt, which calls back here and would recurse without end.
    const int32_t result = ObPosition::AttachChildAt(child, position);
    if (result < 0)
        return result;
    // If this step fails the child stays attached; only the error tells the caller it was not
    // placed on the spline.
    const int32_t placed = child->SetPositionOnSpline(t, OB_SPLINE_PARAMETER);
    return placed < 0 ? placed : result;
}

int32_t ObSpline::AttachChildOnSpline(ObPosition* child, float t) {
    return AttachChildAtParameter(child, MpVector3D(0, 0, 0), t);
}
