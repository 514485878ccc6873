// Natives of scene objects: identity, hierarchy, position, splines, emitters,
// drawables, animation and cameras.
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_natives_local.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_ref.h"
#include "engine/scene/ob_spline.h"

#include <cmath>

namespace {

// Lets scripts query and drive live scene objects. A body resolves the handle in cell 1, narrows
// it with dynamic_cast to the class that has the operation, and passes the remaining cells on as
// integers, floats, strings or copied vectors. An object of the wrong class is answered like a
// dead handle: MISSING for the operations, other values for deletion and the identity queries.
// ROWS repeats the body's failure value as the row's error result for these handle natives, so a
// script sees the same number whether the entry check or the body refuses.
constexpr uint16_t OBJECT = R0_HANDLE_CLASS_OBJECT;
constexpr int32_t MISSING = SC_NATIVE_MISSING;

// Null stands for a handle that does not resolve, a killed object and an object of another class
// alike, so callers need one test and cannot tell the three apart. The index defaults to the first
// argument, where the natives take their main object.
template <class T> T* As(const ScArgs& a, uint32_t i = 1) {
    return ScResolveObjectAs<T>(a.U32(i));
}

// Identity and hierarchy.

int32_t NatObGetObject(const ScArgs& a) {
    // Cell 1 is a plain number here and not a handle, so the row has handle position 0 and the
    // entry checks only the argument count.
    return ScHandleResult(ObHandleOf(RsResourceManager::GetObject(a.Int(1))));
}

int32_t NatObObjectDelete(const ScArgs& a) {
    // The object is killed and not deleted here. ScResolveObject no longer returns a killed
    // object, so a second call with the same handle does nothing and still answers 0.
    if (ObBase* object = ScResolveObject(a.U32(1)))
        object->Kill();
    return 0;
}

int32_t NatObObjectGetClass(const ScArgs& a) {
    ObBase* object = ScResolveObject(a.U32(1));
    // The class is cut to 16 bits and failure is 65535, not a negative number. The row's error
    // result has to stay the same 0xFFFF.
    return object != nullptr ? static_cast<int32_t>(object->GetClass() & 0xFFFF) : 0xFFFF;
}

int32_t NatObObjectGetType(const ScArgs& a) {
    ObBase* object = ScResolveObject(a.U32(1));
    // The type and ID queries fail with -1 instead of MISSING, and their rows say -1 as well.
    return object != nullptr ? static_cast<int32_t>(object->GetType()) : -1;
}

int32_t NatObObjectGetTypeKey(const ScArgs& a) {
    ObBase* object = ScResolveObject(a.U32(1));
    return object != nullptr ? static_cast<int32_t>(object->GetTypeKey()) : -1;
}

int32_t NatObObjectGetID(const ScArgs& a) {
    ObBase* object = ScResolveObject(a.U32(1));
    return object != nullptr ? object->GetID() : -1;
}

int32_t NatObObjectGetIDKey(const ScArgs& a) {
    ObBase* object = ScResolveObject(a.U32(1));
    return object != nullptr ? static_cast<int32_t>(object->GetIDKey()) : -1;
}

int32_t NatObObjectGetParent(const ScArgs& a) {
    ObBase* object = ScResolveObject(a.U32(1));
    return object != nullptr ? ScHandleResult(ObHandleOf(object->GetParent())) : MISSING;
}

int32_t NatObObjectAddChild(const ScArgs& a) {
    // The cells are parent, child, place on a spline, parent bone and child bone. The row asks for
    // all five, so each can be read even in the modes that ignore some of them. Any live object
    // may be the parent at this point, but the child must be an ObPosition.
    ObBase* parent = ScResolveObject(a.U32(1));
    ObPosition* child = As<ObPosition>(a, 2);
    if (parent == nullptr || child == nullptr)
        return MISSING;
    int32_t bone = a.Int(4);
    // Bone -1 means no bone, and cell 5 is then ignored.
    if (bone == -1) {
        // The spline is tried before the general AddChild, which has no parameter for the place in
        // cell 3 and would lose it.
        if (ObSpline* spline = dynamic_cast<ObSpline*>(parent))
            return spline->AttachChildOnSpline(child, a.Float(3));
        return parent->AddChild(child);
    }
    // A bone was named, so the parent must be an ObDraw; any other parent answers MISSING and
    // nothing is attached.
    ObDraw* draw = dynamic_cast<ObDraw*>(parent);
    if (draw == nullptr)
        return MISSING;
    int32_t childBone = a.Int(5);
    // With child bone -1 the child is attached as a whole, which any ObPosition allows.
    if (childBone == -1)
        return draw->AttachToBone(child, bone);
    // Bone to bone needs an ObDraw on both sides: bone 3 and child bone 2 become
    // AttachToBoneAt(childDraw, 3, 2).
    ObDraw* childDraw = dynamic_cast<ObDraw*>(child);
    if (childDraw == nullptr)
        return MISSING;
    return draw->AttachToBoneAt(childDraw, bone, childBone);
}

int32_t NatObObjectRemoveChild(const ScArgs& a) {
    // The parent must be an ObDraw, while the child may be any live object. Past the two tests the
    // result is the one RemoveChild gives.
    ObDraw* parent = As<ObDraw>(a);
    ObBase* child = ScResolveObject(a.U32(2));
    if (parent == nullptr || child == nullptr)
        return MISSING;
    return parent->RemoveChild(child);
}

int32_t NatObObjectGetUiItem(const ScArgs& a) {
    ObPosition* object = As<ObPosition>(a);
    if (object == nullptr)
        return MISSING;
    return ScHandleResult(R0HandleCreateUiItem(object->GetUiItem()));
}

// Position, orientation and scale.

// A positioned object and a vector argument copied in.
template <class T> bool WithVector(const ScArgs& a, uint32_t i, T** object, MpVector3D* v) {
    *object = As<T>(a);
    // The vector is read only once the object has been found. After false, the vector or the
    // object pointer may be unusable, so callers must return at once. T is deduced from the
    // caller's pointer, so declaring an ObSpline* or ObDraw* there is what demands that class.
    return *object != nullptr && a.GetVector(i, v);
}

int32_t NatObObjectSetPosition(const ScArgs& a) {
    ObPosition* object;
    MpVector3D v;
    if (!WithVector(a, 2, &object, &v))
        return MISSING;
    return object->SetPositionXYZ(v.x, v.y, v.z, a.Int(3));
}

int32_t NatObObjectGetPosition(const ScArgs& a) {
    ObPosition* object;
    MpVector3D v;
    // Argument 2 is output, yet it is read first: that proves the reference before the object is
    // asked and gives v a defined content.
    if (!WithVector(a, 2, &object, &v))
        return MISSING;
    int32_t result = object->GetPosition(&v, a.Int(3));
    // The write happens whatever the result is. Its own return value needs no look, because the
    // same reference was read successfully above.
    a.PutVector(2, v);
    return result;
}

int32_t NatObObjectMove(const ScArgs& a) {
    ObPosition* object;
    MpVector3D v;
    if (!WithVector(a, 2, &object, &v))
        return MISSING;
    return object->MoveByXYZ(v.x, v.y, v.z, a.Int(3));
}

// The three axis natives differ only in the member called. Cell 2 carries the angle as the bits of
// a float, and the object's own result is passed on.
template <int32_t (ObPosition::*Rotate)(float)> int32_t RotateAround(const ScArgs& a) {
    ObPosition* object = As<ObPosition>(a);
    return object != nullptr ? (object->*Rotate)(a.Float(2)) : MISSING;
}

int32_t NatObObjectRotateAroundX(const ScArgs& a) {
    return RotateAround<&ObPosition::RotateAroundX>(a);
}
int32_t NatObObjectRotateAroundY(const ScArgs& a) {
    return RotateAround<&ObPosition::RotateAroundY>(a);
}
int32_t NatObObjectRotateAroundZ(const ScArgs& a) {
    return RotateAround<&ObPosition::RotateAroundZ>(a);
}

int32_t NatObObjectRotateAroundXY(const ScArgs& a) {
    ObPosition* object;
    MpVector3D v;
    // The two angles sit in cells 2 and 3, so the vector is argument 4.
    if (!WithVector(a, 4, &object, &v))
        return MISSING;
    return object->RotateAroundXY(a.Float(2), a.Float(3), v);
}

int32_t NatObObjectRotateAroundXYZ(const ScArgs& a) {
    ObPosition* object = As<ObPosition>(a);
    if (object == nullptr)
        return MISSING;
    // The script passes one angle, which is used for all three axes; the row therefore asks for
    // only two arguments.
    float angle = a.Float(2);
    return object->RotateAroundXYZ(angle, angle, angle);
}

int32_t NatObObjectGetOrientationAt(const ScArgs& a) {
    ObPosition* object;
    MpVector3D v;
    if (!WithVector(a, 2, &object, &v))
        return MISSING;
    int32_t result = object->GetOrientationAt(&v);
    a.PutVector(2, v);
    return result;
}

int32_t NatObObjectGetOrientationUp(const ScArgs& a) {
    ObPosition* object;
    MpVector3D v;
    // The vector read here only proves the reference; its content is replaced by the up vector
    // below. That getter returns the vector itself and no result code, so success is a fixed 0.
    if (!WithVector(a, 2, &object, &v))
        return MISSING;
    a.PutVector(2, object->GetOrientationUpVec());
    return 0;
}

int32_t NatObObjectSetOrientation(const ScArgs& a) {
    ObPosition* object;
    MpVector3D at, up;
    // Both vectors are copied before the object is touched, so a bad second reference leaves the
    // orientation as it was.
    if (!WithVector(a, 2, &object, &at) || !a.GetVector(3, &up))
        return MISSING;
    return object->SetOrientation(at, up);
}

int32_t NatObObjectGetScale(const ScArgs& a) {
    ObPosition* object;
    MpVector3D v;
    if (!WithVector(a, 2, &object, &v))
        return MISSING;
    int32_t result = object->GetScale(&v);
    a.PutVector(2, v);
    return result;
}

// Splines.

// Truncation towards zero that stays defined for any float.
int32_t TruncateToInt(float f) {
    // Converting NaN or an out-of-range float to int32_t is undefined in C++, so those cases are
    // settled before the cast. NaN needs its own test because it fails both comparisons below.
    if (std::isnan(f))
        return 0;
    // As a float this constant rounds to 2147483648, the first value that no longer fits, so >= is
    // needed. The next smaller float, 2147483520, casts normally; positive infinity ends here too.
    if (f >= 2147483647.0f)
        return INT32_MAX;
    // INT32_MIN is exact as a float, so the limit itself gives the same answer here as the cast
    // would. Negative infinity is caught as well.
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(f);
}

int32_t NatObObjectGetPositionOnSpline(const ScArgs& a) {
    ObPosition* object = As<ObPosition>(a);
    // The position is returned as a whole number and not as float bits: 12.9 becomes 12 and -0.5
    // becomes 0.
    return object != nullptr ? TruncateToInt(object->GetPositionOnSpline(a.Int(2))) : MISSING;
}

int32_t NatObObjectSetPositionOnSpline(const ScArgs& a) {
    ObPosition* object = As<ObPosition>(a);
    return object != nullptr ? object->SetPositionOnSpline(a.Float(2), a.Int(3)) : MISSING;
}

int32_t NatObObjectMoveOnSpline(const ScArgs& a) {
    ObPosition* object = As<ObPosition>(a);
    return object != nullptr ? object->MoveOnSpline(a.Float(2), a.Int(3)) : MISSING;
}

int32_t NatObObjectGetPositionAt(const ScArgs& a) {
    ObSpline* spline;
    MpVector3D v;
    // Cell 2 is the place on the spline, so the vector is argument 3. The ObSpline pointer makes
    // any other class answer MISSING.
    if (!WithVector(a, 3, &spline, &v))
        return MISSING;
    int32_t result = spline->GetPositionAt(a.Float(2), &v);
    a.PutVector(3, v);
    return result;
}

// Emitters.

int32_t NatObObjectSetEmitterOnOff(const ScArgs& a) {
    ObEmitter* emitter = As<ObEmitter>(a);
    return emitter != nullptr ? emitter->SetEmitterOnOff(a.Bool(2)) : MISSING;
}

int32_t NatObObjectEmitterIsOn(const ScArgs& a) {
    ObEmitter* emitter = As<ObEmitter>(a);
    return emitter != nullptr ? (emitter->EmitterIsOn() ? 1 : 0) : MISSING;
}

// Drawables.

int32_t NatObObjectGetVisibility(const ScArgs& a) {
    ObDraw* draw = As<ObDraw>(a);
    return draw != nullptr ? draw->GetVisibility() : MISSING;
}

int32_t NatObObjectSetVisibility(const ScArgs& a) {
    ObDraw* draw = As<ObDraw>(a);
    return draw != nullptr ? draw->SetVisibility(a.Bool(2)) : MISSING;
}

int32_t NatObObjectGetFaceCamera(const ScArgs& a) {
    ObDraw* draw = As<ObDraw>(a);
    return draw != nullptr ? draw->GetFaceCamera() : MISSING;
}

int32_t NatObObjectSetFaceCamera(const ScArgs& a) {
    ObDraw* draw = As<ObDraw>(a);
    return draw != nullptr ? draw->SetFaceCamera(a.Bool(2) ? 1 : 0) : MISSING;
}

int32_t NatObObjectFindBoneID(const ScArgs& a) {
    ObDraw* draw = As<ObDraw>(a);
    // The output cell is tested before the search, so the write further down needs no second
    // check.
    if (draw == nullptr || a.Ref(3) == nullptr)
        return MISSING;
    int32_t index = 0;
    int32_t result = draw->FindBoneID(a.Text(2), &index);
    // The cell is written only when the search succeeds with 0. After a failure the script's
    // variable keeps its old value, and the result code is what tells the two apart.
    if (result == 0)
        *a.Ref(3) = index;
    return result;
}

int32_t NatObObjectGetBoneWorldPosition(const ScArgs& a) {
    ObDraw* draw;
    MpVector3D v;
    if (!WithVector(a, 3, &draw, &v))
        return MISSING;
    int32_t result = draw->GetBoneWorldPosition(a.Int(2), &v);
    a.PutVector(3, v);
    return result;
}

int32_t NatObObjectGetTexture(const ScArgs& a) {
    ObDraw* draw = As<ObDraw>(a);
    if (draw == nullptr)
        return MISSING;
    // The engine knows a texture by number, which is turned into a handle before a script sees it.
    // Cell 3 is cut to its low byte, so 256 is read as 0.
    const int32_t texture = draw->GetTexture(a.Int(2), static_cast<uint8_t>(a.U32(3)));
    return ScHandleResult(R0HandleCreateTexture(texture));
}

int32_t NatObObjectSetTexture(const ScArgs& a) {
    ObDraw* draw = As<ObDraw>(a);
    const int32_t texture = R0HandleResolveTexture(a.U32(4));
    // Handle 0 passes texture 0 on to SetTexture, while a nonzero handle that resolves to 0 is
    // refused. Both tests come before the object is changed.
    if (draw == nullptr || (texture == 0 && a.U32(4) != 0))
        return MISSING;
    return draw->SetTexture(a.Int(2), static_cast<uint8_t>(a.U32(3)), texture);
}

// Animation.

// Getters that write one cell: 0, or -3 without an animated object or cell.
// A track without animation writes 0.
template <typename Value, int32_t (ObAnim::*Get)(Value*)> int32_t AnimOut(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    int32_t* cell = a.Ref(2);
    if (anim == nullptr || cell == nullptr)
        return MISSING;
    // The getter's result code is dropped, so this zero is what the script receives when the
    // getter writes nothing.
    Value value{};
    (anim->*Get)(&value);
    // The cell takes the raw bits, so an integer and a float go through the same line: 1.0f is
    // stored as 0x3F800000. Value must be four bytes wide, as int32_t and float are.
    std::memcpy(cell, &value, sizeof(int32_t));
    return 0;
}

int32_t NatObObjectGetAnimID(const ScArgs& a) {
    return AnimOut<int32_t, &ObAnim::GetAnimID>(a);
}
int32_t NatObObjectGetAnimKey(const ScArgs& a) {
    return AnimOut<int32_t, &ObAnim::GetAnimKey>(a);
}
int32_t NatObObjectGetAnimOffset(const ScArgs& a) {
    return AnimOut<float, &ObAnim::GetAnimOffset>(a);
}
int32_t NatObObjectGetAnimLoopCount(const ScArgs& a) {
    return AnimOut<int32_t, &ObAnim::GetAnimLoopCount>(a);
}
int32_t NatObObjectGetAnimTimeScale(const ScArgs& a) {
    return AnimOut<float, &ObAnim::GetAnimTimeScale>(a);
}

int32_t NatObObjectGetAnimState(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    // Only the low byte is returned, 0 to 255, so a state never looks like the negative MISSING.
    return anim != nullptr ? static_cast<int32_t>(anim->GetAnimState() & 0xFF) : MISSING;
}

int32_t NatObObjectGetTUVAnimState(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    return anim != nullptr ? static_cast<int32_t>(anim->GetTUVAnimState() & 0xFF) : MISSING;
}

int32_t NatObObjectSetAnimOffset(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    return anim != nullptr ? anim->SetAnimOffset(a.Float(2)) : MISSING;
}

int32_t NatObObjectSetAnimLoopCount(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    return anim != nullptr ? anim->SetAnimLoopCount(a.Int(2)) : MISSING;
}

int32_t NatObObjectSetAnimTimeScale(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    return anim != nullptr ? anim->SetAnimTimeScale(a.Float(2)) : MISSING;
}

uint16_t Loops(const ScArgs& a, uint32_t i) {
    // Loop counts are 16 bits wide: -1 becomes 65535 and 65536 becomes 0.
    return static_cast<uint16_t>(a.U32(i));
}

int32_t NatObObjectStartAnim(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    if (anim == nullptr)
        return MISSING;
    // Animation -1 restarts instead of naming an animation, and cells 3 to 5 are then ignored.
    // NatObObjectStartTUVAnim follows the same rule.
    if (a.Int(2) == -1)
        return anim->RestartAnim();
    return anim->StartAnim(a.Int(2), a.Float(3), Loops(a, 4), a.Float(5));
}

int32_t NatObObjectChangeAnim(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    if (anim == nullptr)
        return MISSING;
    // The extra integer in cell 4 moves the loop count to cell 5 and the last float to cell 6, one
    // further than in NatObObjectStartAnim. There is no special case for -1 here.
    return anim->ChangeAnim(a.Int(2), a.Float(3), a.Int(4), Loops(a, 5), a.Float(6));
}

int32_t NatObObjectStopAnim(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    return anim != nullptr ? anim->StopAnim() : MISSING;
}

int32_t NatObObjectStartTUVAnim(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    if (anim == nullptr)
        return MISSING;
    if (a.Int(2) == -1)
        return anim->RestartTUVAnim();
    return anim->StartTUVAnim(a.Int(2), a.Float(3), Loops(a, 4), a.Float(5));
}

int32_t NatObObjectStopTUVAnim(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    return anim != nullptr ? anim->StopTUVAnim() : MISSING;
}

int32_t NatObObjectFindAnimID(const ScArgs& a) {
    ObAnim* anim = As<ObAnim>(a);
    if (anim == nullptr || a.Ref(4) == nullptr)
        return MISSING;
    int32_t id = 0;
    // Cell 3 decides how cell 2 is read: nonzero takes it as an integer, zero as a string. Text
    // must stay on the string branch, because on the other one the cell is a number and not a
    // reference to text.
    int32_t result =
        a.Int(3) != 0 ? anim->FindAnimID(a.Int(2), &id) : anim->FindAnimID(a.Text(2), &id);
    if (result == 0)
        *a.Ref(4) = id;
    return result;
}

// Cameras.

int32_t NatObObjectSetCameraOnOff(const ScArgs& a) {
    ObCamera* camera = As<ObCamera>(a);
    return camera != nullptr ? camera->SetOnOff(a.Bool(2)) : MISSING;
}

int32_t NatObObjectSetTextColor(const ScArgs& a) {
    ObCamera* camera = As<ObCamera>(a);
    const float* first = a.FloatRef(2, 4);
    const float* second = a.FloatRef(3, 4);
    // The camera and both runs of four cells are tested together, so a single bad reference leaves
    // both colours of the camera unchanged.
    if (camera == nullptr || first == nullptr || second == nullptr)
        return MISSING;
    float colors[2][4];
    // The colours are copied out so that the camera receives local arrays and no pointers into
    // script memory.
    std::memcpy(colors[0], first, sizeof colors[0]);
    std::memcpy(colors[1], second, sizeof colors[1]);
    return camera->SetTextColors(colors[0], colors[1]);
}

int32_t NatObObjectDrawText(const ScArgs& a) {
    ObCamera* camera = As<ObCamera>(a);
    return camera != nullptr ? camera->DrawText(a.Text(2), a.Int(3), a.Int(4)) : MISSING;
}

// ObObjectCreate is written out by hand because its function comes ready made from
// ScCreateObjectNative, which RsResourceManagerCreateObject shares. That is a call made at
// start-up, so code running in other static initialisers must not count on this table being
// filled. As in the other groups, a row's count must reach the highest cell its body reads: 6 for
// ObObjectChangeAnim.
const ScNativeRow ROWS[] = {
    SC_NATIVE(ObGetObject, 1, 0, 0, 0),
    {"ObObjectCreate", ScCreateObjectNative(), 1, 0, 0, 0},
    SC_NATIVE(ObObjectDelete, 1, 0, 1, OBJECT),
    SC_NATIVE(ObObjectGetClass, 1, 0xFFFF, 1, OBJECT),
    SC_NATIVE(ObObjectGetType, 1, -1, 1, OBJECT),
    SC_NATIVE(ObObjectGetTypeKey, 1, -1, 1, OBJECT),
    SC_NATIVE(ObObjectGetID, 1, -1, 1, OBJECT),
    SC_NATIVE(ObObjectGetIDKey, 1, -1, 1, OBJECT),
    SC_NATIVE(ObObjectGetParent, 1, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectAddChild, 5, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectRemoveChild, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetUiItem, 1, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetPosition, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetPosition, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectMove, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectRotateAroundX, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectRotateAroundY, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectRotateAroundZ, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectRotateAroundXY, 4, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectRotateAroundXYZ, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetOrientationAt, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetOrientationUp, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetOrientation, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetScale, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetPositionOnSpline, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetPositionOnSpline, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectMoveOnSpline, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetPositionAt, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetEmitterOnOff, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectEmitterIsOn, 1, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetVisibility, 1, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetVisibility, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetFaceCamera, 1, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetFaceCamera, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectFindBoneID, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetBoneWorldPosition, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetTexture, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetTexture, 4, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetAnimID, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetAnimKey, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetAnimState, 1, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetAnimOffset, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetAnimOffset, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetAnimLoopCount, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetAnimLoopCount, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetAnimTimeScale, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetAnimTimeScale, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectStartAnim, 5, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectChangeAnim, 6, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectStopAnim, 1, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectStartTUVAnim, 5, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectStopTUVAnim, 1, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectGetTUVAnimState, 1, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectFindAnimID, 4, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetCameraOnOff, 2, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectSetTextColor, 3, MISSING, 1, OBJECT),
    SC_NATIVE(ObObjectDrawText, 4, MISSING, 1, OBJECT),
};

} // namespace

// Both native groups call their table ROWS; the unnamed namespaces keep the two apart, and only
// this function makes the table reachable from outside.
SC_NATIVE_GROUP(ScObjectNatives, ROWS)
