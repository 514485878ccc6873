// Object helpers: their state, placement and teleports with the arrival
// effect, interface items, the cursor and the camera emitter.
#include "game/shell/gs_object_helpers.h"

#include "game/avatar/av_cameras.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_object_helpers_local.h"

#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_ref.h"

namespace {

// The defaults are also the reset state, which ObjectHelpersResetRunState restores by assigning a
// fresh instance. A new field therefore needs a default that means "nothing yet".
struct HelperState {
    ObRef picked;
    float pickDistance = GS_PICK_DISTANCE_NONE;
    HostCursor cursor = 0;
    ObRef cameraEmitter;
};

// Built on the first call, so it does not depend on the order in which other files' globals are
// constructed.
HelperState& State() {
    static HelperState state;
    return state;
}

const MpVector3D kUp(0.0f, 1.0f, 0.0f);

// Behaviour lists end with a null entry. The first procedure does the work of its object: one ends
// the effect, the other keeps the emitter with the camera.
const ObjectBehaviour kArrivalEffectList[] = {ArrivalEffectEndProc, BehaviourEndProc, nullptr};
const ObjectBehaviour kCameraEmitterList[] = {CameraEmitterProc, BehaviourEndProc, nullptr};

// A move longer than this plays the effect where the object was.
constexpr float kEffectMoveSquared = 0.01f;
// The camera emitter's box and its place above and ahead of the camera.
const MpVector3D kCameraEmitterBox(4.5f, 1.0f, 1.5f);
constexpr float kCameraEmitterRaise = 20.0f;
constexpr float kCameraEmitterAhead = 10.0f;

// Null both for an id without an object and for an object that has no position, so callers need a
// single test.
ObPosition* PositionById(int32_t id) {
    return GsAsPosition(RsResourceManager::GetObject(id));
}

} // namespace

// ---- Shared helpers ----

float GsKeyFloat(ObBase* object, UtKeyId key, float absent) {
    // Unlike GsKeyNumber this does not convert: a key holding the integer 3 gives the absent
    // value, not 3.0.
    if (object == nullptr)
        return absent;
    const UtDict::Iterator it = object->Find(key);
    if (it == object->end() || it->second.GetType() != UT_TYPE_FLOAT)
        return absent;
    return it->second.GetF32Const();
}

// The 64-bit result keeps both integer types apart: an unsigned 0xFFFFFFFF stays 4294967295 and a
// signed -1 stays -1.
int64_t GsKeyNumber(ObBase* object, UtKeyId key, int64_t absent) {
    if (object == nullptr)
        return absent;
    const UtDict::Iterator it = object->Find(key);
    if (it == object->end())
        return absent;
    switch (it->second.GetType()) {
    case UT_TYPE_ULONG:
        return it->second.GetU32Const();
    case UT_TYPE_SLONG:
        return it->second.GetS32Const();
    case UT_TYPE_FLOAT:
        // The fraction is dropped toward zero, so 2.9 gives 2 and -2.9 gives -2.
        return int64_t(it->second.GetF32Const());
    default:
        return absent;
    }
}

// The class test has to come before the cast, since static_cast checks nothing at run time. The
// two functions below follow the same pattern.
ObPosition* GsAsPosition(ObBase* object) {
    return GsIsClass(object, OB_POSITION) ? static_cast<ObPosition*>(object) : nullptr;
}

ObDraw* GsAsDraw(ObBase* object) {
    return GsIsClass(object, OB_DRAW) ? static_cast<ObDraw*>(object) : nullptr;
}

ObAnim* GsAsAnim(ObBase* object) {
    return GsIsClass(object, OB_ANIM) ? static_cast<ObAnim*>(object) : nullptr;
}

// ---- Picking state ----

ObBase* GetPickedObject() {
    return State().picked.Get();
}

float GetPickDistance() {
    return State().pickDistance;
}

void SetPickedObject(ObBase* object, float distance) {
    // The given distance is ignored for a null object, so the distance falls back to its "nothing
    // picked" value together with the reference.
    if (object == nullptr) {
        ClearPickedObject();
        return;
    }
    State().picked.Set(object);
    State().pickDistance = distance;
}

// Changes the distance alone and leaves the picked reference as it is.
void GsSetPickDistance(float distance) {
    State().pickDistance = distance;
}

void ClearPickedObject() {
    State().picked.Clear();
    State().pickDistance = GS_PICK_DISTANCE_NONE;
}

void ObjectHelpersResetRunState() {
    // Only forgets the references; neither the picked object nor the camera emitter is killed
    // here. The free camera, picking and trail code keep run state of their own, hence the three
    // calls that follow.
    State() = HelperState();
    GsFreeCameraResetSpeed();
    GsPickResetRunState();
    GsTrailResetRunState();
}

// ---- Placement ----

void SetObjectPlacement(ObPosition* object, GsPlacement placement) {
    if (object == nullptr)
        return;
    object->SetPosition(placement.position, OB_SPACE_WORLD);
    object->SetOrientation(placement.facing, kUp);
    // Done last, so that the camera is reset against the new placement and not the old one.
    if (placement.recentreCamera != 0)
        ResetCameraSettings(true, false);
}

void AppPlaceObjectAt(ObPosition* object, int32_t otherId) {
    ObPosition* other = PositionById(otherId);
    if (object == nullptr || other == nullptr)
        return;
    // The camera flag keeps its default of 0, so this placement does not reset the camera.
    GsPlacement placement;
    placement.position = other->GetPositionVec(OB_SPACE_WORLD);
    placement.facing = other->GetOrientationAtVec();
    SetObjectPlacement(object, placement);
}

void TeleportObjectWithEffect(ObPosition* object, GsPlacement placement, bool silent) {
    if (object == nullptr)
        return;
    // Read before the placement, which overwrites it; the departure effect needs the old position.
    const MpVector3D from = object->GetPositionVec(OB_SPACE_WORLD);
    // Both sides are squared, which saves a square root: a move of 0.05 gives 0.0025 and plays
    // nothing at the old place, one of 0.2 gives 0.04 and does. The silent flag suppresses this
    // departure effect only, not the one on arrival.
    if (!silent && R0Vec3DistanceSquared(&from, &placement.position) > kEffectMoveSquared)
        PlayArrivalEffect(from);
    SetObjectPlacement(object, placement);
    PlayArrivalEffect(placement.position);
}

void TeleportObjectToObject(ObPosition* object, int32_t otherId) {
    ObPosition* other = PositionById(otherId);
    if (object == nullptr || other == nullptr)
        return;
    // Position and facing are copied before anything moves, so the target values are fixed even if
    // both ids mean the same object.
    GsPlacement placement;
    placement.position = other->GetPositionVec(OB_SPACE_WORLD);
    placement.facing = other->GetOrientationAtVec();
    TeleportObjectWithEffect(object, placement, false);
}

ObBase* PlayArrivalEffect(const MpVector3D& position) {
    ObBase* made = RsResourceManager::CreateObject(GS_ARRIVAL_EFFECT_ID);
    ObAnim* effect = GsAsAnim(made);
    if (effect == nullptr) {
        // Not an animated object: it would never end by itself.
        if (made != nullptr)
            made->Kill();
        return nullptr;
    }
    effect->SetVisibility(true);
    // An effect that cannot be activated is killed at once, because it has not yet been given the
    // behaviour that would end it.
    if (EvEventManager::ActivateObject(effect) < 0) {
        effect->Kill();
        return nullptr;
    }
    effect->SetPosition(position, OB_SPACE_WORLD);
    effect->StartAnim(0, 0.0f, 0, 1.0f);
    effect->StartTUVAnim(1, 0.0f, 0, 1.0f);
    // This list is what removes the effect later. The caller need not keep the returned pointer,
    // and should not rely on it after the animation has ended.
    effect->SetBehaviourList(kArrivalEffectList);
    return effect;
}

int32_t ArrivalEffectEndProc(ObBase* object, uint32_t) {
    ObAnim* effect = GsAsAnim(object);
    // Only the texture animation decides the end; the motion animation may finish earlier or be
    // cut off.
    if (effect != nullptr && effect->GetTUVAnimState() == OB_ANIM_FINISHED)
        effect->Kill(); // the update walk finishes the kill after this update
    return OB_RESULT_GO_ON;
}

// ---- Interface items ----

UiText* CreateTextItem(GsTextDescription description) {
    // The description arrives by value, so the caller can reuse or change its own copy for the
    // next item.
    UiText* item = new UiText(description.textFlags, description.priority);
    item->SetPosition(description.x, description.y);
    item->SetText(description.text);
    item->SetTextColor(description.colour);
    item->SetCursorInteractive(description.interactive != 0);
    // One flags word carries both settings: 0x12 gives alignment 2 with clipping on.
    item->SetAlignmentFlags(description.flags & GS_TEXT_ALIGNMENT_MASK);
    item->SetClipping((description.flags & GS_TEXT_CLIPPING) != 0);
    // Without a font the item keeps the style it was constructed with.
    if (description.font != nullptr)
        item->SetFontStyle(description.font);
    item->SetRect(description.top, description.bottom, description.left, description.right);
    // With no interface given, nothing here holds on to the item, and the returned pointer is the
    // caller's only way to reach it.
    if (description.ui != nullptr)
        description.ui->Add(item);
    return item;
}

UiItem* CreateObjectItem(UiInterface* ui, uint32_t resourceId, uint32_t animation, int32_t x,
                         int32_t y, int32_t priority) {
    UiItem* item = new UiItem(priority);
    item->SetPosition(x, y);
    ObBase* made = RsResourceManager::CreateObject(resourceId);
    ObPosition* object = GsAsPosition(made);
    // A missing or unsuitable object does not fail the call: the caller still gets an item at the
    // right place, only with nothing attached.
    if (object == nullptr) {
        if (made != nullptr)
            made->Kill();
    } else {
        item->SetObject(object);
        ObAnim* animated = GsAsAnim(object);
        // An object that is not animated is still shown; the animation number is then ignored.
        if (animated != nullptr && animation != 0xFFFFFFFFu)
            animated->StartAnim(int32_t(animation), 0.0f, 0, 1.0f);
    }
    if (ui != nullptr)
        ui->Add(item);
    return item;
}

// ---- Cursor ----

bool SetCursorImage(HostCursor cursor) {
    // At start the stored cursor is 0, so asking for 0 first returns false and leaves the window's
    // cursor alone.
    if (cursor == State().cursor)
        return false;
    // The window refuses no cursor: null is the system's arrow.
    const HostCursor shown = cursor != 0 ? cursor : HostCursorLoadSystem(HOST_CURSOR_ARROW);
    R0CursorSet(shown);
    // Stores the cursor asked for, not the arrow shown in its place. A second request for 0 then
    // compares equal and changes nothing, and GetCursorImage answers 0.
    State().cursor = cursor;
    return true;
}

HostCursor GetCursorImage() {
    return State().cursor;
}

// ---- Camera emitter ----

ObBase* SetCameraEmitter(uint32_t resourceId) {
    ObBase* current = State().cameraEmitter.Get();
    if (resourceId == 0) {
        // The reference is cleared before the kill, so GetCameraEmitter already answers null while
        // the emitter is being killed.
        State().cameraEmitter.Clear();
        if (current != nullptr)
            current->Kill();
        return nullptr;
    }
    // An emitter that exists is kept even when the resource id differs. To switch to another one,
    // call with 0 first and then with the new id.
    if (current != nullptr)
        return current;
    ObBase* made = RsResourceManager::CreateObject(resourceId);
    // The class is tested before the cast below, and an object of another class is killed, since
    // nothing else refers to it.
    if (!GsIsClass(made, OB_EMITTER)) {
        if (made != nullptr)
            made->Kill();
        return nullptr;
    }
    ObEmitter* emitter = static_cast<ObEmitter*>(made);
    if (EvEventManager::ActivateObject(emitter) < 0) {
        emitter->Kill();
        return nullptr;
    }
    // No position is set here; CameraEmitterProc places the emitter when the behaviour list runs.
    emitter->SetBehaviourList(kCameraEmitterList);
    emitter->SetEmissionBox(kCameraEmitterBox);
    // Stored only after every step has worked, so a failed attempt leaves no emitter recorded and
    // a later call can try again.
    State().cameraEmitter.Set(emitter);
    return emitter;
}

ObBase* GetCameraEmitter() {
    return State().cameraEmitter.Get();
}

int32_t CameraEmitterProc(ObBase* object, uint32_t) {
    ObPosition* emitter = GsAsPosition(object);
    // Without a current camera the emitter stays where it was and the behaviour list goes on, so
    // it follows again once there is a camera.
    if (emitter == nullptr || CurrentCamera == nullptr)
        return OB_RESULT_GO_ON;
    MpVector3D at, up, right;
    CurrentCamera->GetOrientation(&at, &up, &right);
    MpVector3D place = CurrentCamera->GetPositionVec(OB_SPACE_WORLD);
    // The raise is along the world's y axis, while the step ahead follows the view. A camera at
    // (0, 5, 0) looking along (0, 0, 1) puts the emitter at (0, 25, 10).
    place.y += kCameraEmitterRaise;
    place = place + at * kCameraEmitterAhead;
    emitter->SetPosition(place, OB_SPACE_WORLD);
    // Uses the world's up instead of the camera's, so a rolled camera does not tilt the emission
    // box sideways.
    emitter->SetOrientation(at, kUp);
    return OB_RESULT_GO_ON;
}
