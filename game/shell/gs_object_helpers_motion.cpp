// Object helpers: turning, animations by name, the highlight and its
// flashing, following a spline and the key-driven movement procedures.
#include "game/shell/gs_object_helpers.h"

#include "game/avatar/av_avatar.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_buttons.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers_local.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_input.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/ob_world.h"

#include <cmath>

using namespace GsAppKeys;

namespace {

// Up vector for the orientations set here, the side step in TurnObjectTowards, and
// FreeCameraTurnProc when there is no world to ask.
const MpVector3D kUp(0.0f, 1.0f, 0.0f);

// The side step that gets a turn to the exact opposite going.
constexpr float kOppositeSideStep = 0.002f;
// A normalized direction with no component larger than this counts as having no length and is not
// applied.
constexpr float kZeroDirection = 0.00001f;
// The animation change the queries make.
constexpr int32_t kQueryBlend = 200;
// The avatar state in which a highlight leaves animations alone.
constexpr uint32_t kAvatarStateNoHighlightAnim = 11;
// The spline look-ahead that gives an object its facing.
constexpr float kSplineLookAhead = 0.001f;
// From here on no look-ahead is taken: 0.999 + 0.001 is 1.0, so the sampled parameter stays within
// 1.0. Change the two constants together.
constexpr float kSplineLookAheadEnd = 0.999f;
// The terrain ray below a spline point.
constexpr float kTerrainRayAbove = 5.0f;
constexpr float kTerrainRayBelow = 500.0f;

// Replaces the object's own list while it flashes, so the usual behaviours are out of its list
// until StopObjectFlashing puts them back.
const ObjectBehaviour kFlashList[] = {FlashHighlightProc, BehaviourEndProc, nullptr};

// Keypad virtual keys.
enum : uint32_t {
    VK_NUMPAD1 = 0x61,
    VK_NUMPAD3 = 0x63,
    VK_NUMPAD4 = 0x64,
    VK_NUMPAD5 = 0x65,
    VK_NUMPAD6 = 0x66,
    VK_NUMPAD7 = 0x67,
    VK_NUMPAD8 = 0x68,
    VK_NUMPAD9 = 0x69,
    VK_ADD = 0x6B,
};
// FreeCameraKeysProc reads no keys unless R0KeyboardGetState returns this.
constexpr int32_t kKeyboardUsable = 2;

// Shared by all objects that run FreeCameraKeysProc. It is kept between calls because it changes
// on the press and release of Ctrl, not while Ctrl is held.
float g_freeSpeedFactor = 1.0f;

// A negative count becomes 0xFFFF. Others are cut to 16 bits, so 65535 equals a negative count and
// 65536 would become 0.
uint16_t LoopCount(int32_t loops) {
    return loops < 0 ? uint16_t(0xFFFF) : uint16_t(loops);
}

// The current motion animation's key, or false when none plays.
bool CurrentAnimKey(ObAnim* anim, uint32_t* key) {
    int32_t current = 0;
    // The key is left unwritten on failure, so callers must test the result before they read it.
    if (anim->GetAnimKey(&current) < 0)
        return false;
    *key = uint32_t(current);
    return true;
}

// "Still" (or nothing) to "Play" and back.
void SwitchAnim(ObBase* object, uint32_t from, uint32_t to) {
    ObAnim* anim = GsAsAnim(object);
    if (anim == nullptr)
        return;
    uint32_t current = 0;
    // An object playing some third animation is left alone, so highlighting does not break into
    // it. With nothing playing, the switch goes ahead.
    if (!CurrentAnimKey(anim, &current) || current == from)
        AppQueryObjectAnim(object, to, OB_ANIM_LOOP_FOREVER);
}

// A flashing object refuses unforced calls. Mouse picking therefore cannot disturb the rhythm,
// while FlashHighlightProc gets through by passing force.
bool HighlightRefused(ObBase* object, bool force) {
    if (force)
        return false;
    return GsKeyNumber(object, dkIgnoreHighlight, 0) == 1 || object->HasKey(dkFlashTime);
}

// Amounts add up until TakeKey collects them, so two opposite keys held together cancel out. A
// value that is not a float counts as 0 and is replaced by a float.
void AddToKey(ObBase* object, UtKeyId key, float amount) {
    UtVariant& value = (*object)[key];
    const float before = value.GetType() == UT_TYPE_FLOAT ? value.GetF32Const() : 0.0f;
    value.SetF32(before + amount);
}

// Reading also sets the key to 0, so an amount is applied once and the movement ends when nothing
// adds to the key again.
float TakeKey(ObBase* object, UtKeyId key) {
    const float value = GsKeyFloat(object, key, 0.0f);
    (*object)[key].SetF32(0.0f);
    return value;
}

} // namespace

// ---- Turning ----

int32_t TurnObjectTowards(ObPosition* object, MpVector3D current, MpVector3D wanted, float rate,
                          float threshold, bool snap) {
    // Returns 1 when the turn is finished, 0 when another call is needed. Directions this close
    // end the turn without setting the orientation, even with snap.
    if (R0Vec3NearlyEqual(&current, &wanted))
        return 1;
    const float dot = R0Vec3Dot(&current, &wanted);
    // With unit vectors the dot product is the cosine of the angle between them: a threshold of
    // 0.999 ends the turn within about 2.6 degrees.
    if (dot > threshold) {
        // Without snap the object keeps the small remaining angle.
        if (snap && object != nullptr)
            object->SetOrientation(wanted, kUp);
        return 1;
    }
    // Scales the step by time. A rate of 2 over 0.05 seconds adds 0.1 of the wanted direction,
    // which turns a right angle by about 5.7 degrees in the first step.
    const float seconds = EvEventManager::GetSecondsDiff();
    MpVector3D turned;
    // Adding the exact opposite would shorten or flip the vector but not turn it. A small step at
    // right angles breaks the tie, and later calls take the normal branch.
    if (dot == -1.0f)
        turned = current + current.Cross(kUp) * kOppositeSideStep;
    else
        turned = current + wanted * (rate * seconds);
    MpVector3D unit;
    R0Vec3Normalize(&turned, &unit);
    // The sum can cancel out to nothing. The orientation is then left as it was, and the result is
    // still 0, so the caller tries again.
    const bool zero = std::fabs(unit.x) <= kZeroDirection && std::fabs(unit.y) <= kZeroDirection &&
                      std::fabs(unit.z) <= kZeroDirection;
    if (!zero && object != nullptr)
        object->SetOrientation(unit, kUp);
    return 0;
}

// ---- Animations by name ----

int32_t PlayAnimByName(ObBase* object, uint32_t animationKey, float fraction, int32_t blend,
                       int32_t loops, float speed) {
    ObAnim* anim = GsAsAnim(object);
    if (anim == nullptr)
        return OB_ERROR_MISSING;
    int32_t id = -1;
    const int32_t found = anim->FindAnimIDByKey(animationKey, &id);
    // The lookup's own error code goes back to the caller, and the running animation is not
    // touched.
    if (found < 0)
        return found;
    // Starts the animation even if it is already the current one. AppQueryObjectAnim is the
    // variant that checks first.
    return anim->ChangeAnim(id, fraction, blend, LoopCount(loops), speed);
}

// True means that the object has the animation, not that it was started now; the result of
// starting it is not passed on.
bool AppQueryObjectAnim(ObBase* object, uint32_t animationKey, int32_t loops) {
    ObAnim* anim = GsAsAnim(object);
    if (anim == nullptr)
        return false;
    int32_t id = -1;
    if (anim->FindAnimIDByKey(animationKey, &id) < 0)
        return false;
    uint32_t current = 0;
    // Skipping the current animation lets this be called repeatedly without throwing it back to
    // fraction 0.
    if (!CurrentAnimKey(anim, &current) || current != animationKey)
        PlayAnimByName(anim, animationKey, 0.0f, kQueryBlend, loops, 1.0f);
    return true;
}

// Changes nothing. An object that lacks the animation gives false even when nothing is playing.
bool IsAnimCurrentOrNone(ObBase* object, uint32_t animationKey) {
    ObAnim* anim = GsAsAnim(object);
    if (anim == nullptr)
        return false;
    int32_t id = -1;
    if (anim->FindAnimIDByKey(animationKey, &id) < 0)
        return false;
    uint32_t current = 0;
    return !CurrentAnimKey(anim, &current) || current == animationKey;
}

// ---- Highlight and flashing ----

void HighlightObject(ObBase* object, bool force) {
    ObDraw* draw = GsAsDraw(object);
    if (draw == nullptr || HighlightRefused(object, force))
        return;
    draw->OverrideMaterialModeAll(GS_DRAW_MODE_HIGHLIGHT);
    // An object that already has the colour data is not saved again on later highlights.
    if (!object->HasKey(dkVertexColorData))
        SaveVertexColors(object);
    draw->SetRenderModule(LevelHighlightModule);
    if (GetAvatarState() != kAvatarStateNoHighlightAnim)
        SwitchAnim(object, GsButtonKeys::Still, GsButtonKeys::Play);
}

void UnhighlightObject(ObBase* object, bool force) {
    ObDraw* draw = GsAsDraw(object);
    if (draw == nullptr || HighlightRefused(object, force))
        return;
    // The mode comes from dkRenderMode or the default, not from what was set before the highlight.
    // A mode set by other means is lost unless that key holds it.
    const int64_t mode = GsKeyNumber(object, dkRenderMode, GS_DRAW_MODE_DEFAULT);
    draw->OverrideMaterialModeAll(uint32_t(mode));
    draw->SetRenderModule(nullptr);
    // The avatar's state is not asked here, so a "Play" started earlier goes back to "Still" in
    // state 11 too.
    SwitchAnim(object, GsButtonKeys::Play, GsButtonKeys::Still);
}

bool IsObjectHighlighted(ObBase* object) {
    ObDraw* draw = GsAsDraw(object);
    // Material 0 can speak for all of them because highlighting and its undoing override every
    // material alike.
    return draw != nullptr && draw->GetMaterialMode(0) == GS_DRAW_MODE_HIGHLIGHT;
}

void StartObjectFlashing(ObBase* object) {
    // A second start must be ignored: it would save kFlashList as the object's own list, and the
    // real one would be lost.
    if (object == nullptr || object->HasKey(dkFlashTime))
        return;
    // The flashing borrows the behaviour list; the one the object had comes
    // back when it stops.
    const ObjectBehaviour* before = nullptr;
    object->TakeBehaviourList(&before);
    // Without an earlier list no key is written, and StopObjectFlashing then leaves the object
    // with no list.
    if (before != nullptr)
        (*object)[GsHelperKeys::SavedBehaviourList].SetVoidPtr(
            const_cast<ObjectBehaviour*>(before));
    // The due time is set one period ahead, so the first change of look comes after
    // GS_FLASH_PERIOD_MS, not at once.
    object->SetBehaviourList(kFlashList);
    (*object)[dkFlashTime].SetU32(EvEventManager::GetMilliseconds() + GS_FLASH_PERIOD_MS);
}

void StopObjectFlashing(ObBase* object) {
    if (object == nullptr || !object->HasKey(dkFlashTime))
        return;
    object->TakeBehaviourList(nullptr);
    const UtDict::Iterator saved = object->Find(GsHelperKeys::SavedBehaviourList);
    if (saved != object->end()) {
        const ObjectBehaviour* list =
            saved->second.GetType() == UT_TYPE_VOIDPTR
                ? static_cast<const ObjectBehaviour*>(saved->second.GetVoidPtr())
                : nullptr;
        // The pointer was copied out above, since the iterator must not be used after the erase.
        object->Erase(GsHelperKeys::SavedBehaviourList);
        if (list != nullptr)
            object->SetBehaviourList(list);
    }
    // Must come before the unforced UnhighlightObject, which HighlightRefused turns down as long
    // as this key exists.
    object->Erase(dkFlashTime);
    UnhighlightObject(object, false);
}

int32_t FlashHighlightProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    const uint32_t now = EvEventManager::GetMilliseconds();
    const uint32_t due = uint32_t(GsKeyNumber(object, dkFlashTime, now));
    if (R0MillisecondsAfter(due, now))
        return OB_RESULT_GO_ON;
    // The material mode serves as the on/off state. Both calls need force because dkFlashTime is
    // present. The next due time counts from now, so a long frame delays the flashing instead of
    // causing a burst of changes.
    if (IsObjectHighlighted(object))
        UnhighlightObject(object, true);
    else
        HighlightObject(object, true);
    (*object)[dkFlashTime].SetU32(now + GS_FLASH_PERIOD_MS);
    return OB_RESULT_GO_ON;
}

// ---- Spline ----

int32_t MoveObjectAlongSpline(ObPosition* object, float distance, bool keepVertical) {
    if (object == nullptr)
        return OB_ERROR_MISSING;
    const int32_t moved = object->MoveOnSpline(distance, OB_SPLINE_DISTANCE);
    if (moved < 0)
        return moved;
    ObBase* parent = object->GetParent();
    // The cast below relies on this check. Under another kind of parent the move's result is
    // returned without terrain or facing work.
    if (!GsIsClass(parent, OB_SPLINE))
        return moved;
    ObSpline* spline = static_cast<ObSpline*>(parent);
    // Read after the move, so p is the spline point the object has just reached.
    const float u = object->GetPositionOnSpline(OB_SPLINE_PARAMETER);
    MpVector3D p;
    spline->GetPositionAt(u, &p);

    // The key's presence switches terrain following on; its value is the height above ground. With
    // 0.5 and ground at y 12 the object is placed at y 12.5.
    if (object->HasKey(dkFollowTerrain)) {
        ObWorld* world = ClCollisionManager::GetWorldObject();
        ClContactInfo contact(1);
        // Starting above the spline also finds ground that rises a little over it: a point at y 20
        // is tested from 25 down to -480.
        const MpVector3D from(p.x, p.y + kTerrainRayAbove, p.z);
        const MpVector3D to(p.x, p.y - kTerrainRayBelow, p.z);
        if (world != nullptr && ClCollisionManager::GetRayContactInfo(
                                    from, to, world, &contact, CL_RESULT_POINT) == GS_RAY_HIT) {
            MpVector3D ground;
            contact.GetContactPoint(&ground, 0);
            // x and z are kept and y alone is replaced. If the ray misses, the height from the
            // spline move stays.
            MpVector3D at = object->GetPositionVec(OB_SPACE_WORLD);
            at.y = ground.y + GsKeyFloat(object, dkFollowTerrain, 0.0f);
            object->SetPosition(at, OB_SPACE_WORLD);
        }
    }

    if (GsKeyNumber(object, GsHelperKeys::KeepFacingOnSpline, 0) == 1)
        return moved;
    // Near the end the object keeps the facing it had.
    if (u < kSplineLookAheadEnd) {
        MpVector3D ahead;
        spline->GetPositionAt(u + kSplineLookAhead, &ahead);
        // Taken between two spline points, not from the object's own position, so a height changed
        // by the terrain does not tilt it.
        MpVector3D direction = ahead - p;
        if (!keepVertical)
            direction.y = 0.0f;
        // A vertical stretch flattened by keepVertical being false leaves no length to normalize,
        // so the facing stays.
        if (R0Vec3LengthSquared(&direction) != 0.0f) {
            MpVector3D unit;
            R0Vec3Normalize(&direction, &unit);
            object->SetOrientation(unit, kUp);
        }
    }
    return moved;
}

// ---- Key-driven movement ----

int32_t FreeCameraKeysProc(ObBase* object, uint32_t) {
    if (object == nullptr || R0KeyboardGetState() != kKeyboardUsable)
        return OB_RESULT_GO_ON;
    // Letting go of either Ctrl sets the factor back to 1, even if the other is still down.
    if (R0KeyboardKeyPressed(R0_VK_LCONTROL) || R0KeyboardKeyPressed(R0_VK_RCONTROL))
        g_freeSpeedFactor = GS_FREE_FAST_FACTOR;
    else if (R0KeyboardKeyReleased(R0_VK_LCONTROL) || R0KeyboardKeyReleased(R0_VK_RCONTROL))
        g_freeSpeedFactor = 1.0f;
    // These are speeds, not distances: the turn and move procedures multiply them by the frame's
    // seconds. This procedure should run once for each time they collect the keys, or the amounts
    // pile up.
    const float move = GS_FREE_MOVE_SPEED * g_freeSpeedFactor;
    const float turn = GS_FREE_TURN_SPEED * g_freeSpeedFactor;
    const struct {
        uint32_t key;
        UtKeyId target;
        float amount;
    } keys[] = {
        {VK_NUMPAD8, dkFrwdMove, move}, {VK_NUMPAD5, dkFrwdMove, -move},
        {VK_NUMPAD6, dkHorzMove, move}, {VK_NUMPAD4, dkHorzMove, -move},
        {VK_ADD, dkVertMove, move},     {R0_VK_ENTER_COPY, dkVertMove, -move},
        {VK_NUMPAD1, dkYRotate, turn},  {VK_NUMPAD3, dkYRotate, -turn},
        {VK_NUMPAD7, dkXRotate, turn},  {VK_NUMPAD9, dkXRotate, -turn},
    };
    for (const auto& k : keys)
        if (R0KeyboardKeyDown(k.key))
            AddToKey(object, k.target, k.amount);
    return OB_RESULT_GO_ON;
}

int32_t FreeCameraTurnProc(ObBase* object, uint32_t) {
    ObPosition* position = GsAsPosition(object);
    if (position == nullptr)
        return OB_RESULT_GO_ON;
    // Leaves early when there is nothing to turn, before the world is looked up or any key is
    // written.
    if (GsKeyFloat(object, dkXRotate, 0.0f) == 0.0f &&
        GsKeyFloat(object, dkYRotate, 0.0f) == 0.0f && GsKeyFloat(object, dkZRotate, 0.0f) == 0.0f)
        return OB_RESULT_GO_ON;
    const float seconds = EvEventManager::GetSecondsDiff();
    ObWorld* world = ClCollisionManager::GetWorldObject();
    const MpVector3D up = world != nullptr ? world->GetOrientationUpVec() : kUp;
    const float x = TakeKey(object, dkXRotate);
    const float y = TakeKey(object, dkYRotate);
    const float z = TakeKey(object, dkZRotate);
    position->RotateAroundXY(x * seconds, y * seconds, up);
    // The roll is applied after the other two angles, and left out when it is zero.
    if (z != 0.0f)
        position->RotateAroundZ(z * seconds);
    return OB_RESULT_GO_ON;
}

int32_t FreeCameraMoveProc(ObBase* object, uint32_t) {
    ObPosition* position = GsAsPosition(object);
    if (position == nullptr)
        return OB_RESULT_GO_ON;
    if (GsKeyFloat(object, dkHorzMove, 0.0f) == 0.0f &&
        GsKeyFloat(object, dkVertMove, 0.0f) == 0.0f &&
        GsKeyFloat(object, dkFrwdMove, 0.0f) == 0.0f)
        return OB_RESULT_GO_ON;
    const float seconds = EvEventManager::GetSecondsDiff();
    const float h = TakeKey(object, dkHorzMove);
    const float v = TakeKey(object, dkVertMove);
    const float f = TakeKey(object, dkFrwdMove);
    // Moves along the object's own axes, so forward follows the turn. A speed of 10 over 0.02
    // seconds moves it by 0.2.
    position->MoveByXYZ(h * seconds, v * seconds, f * seconds, OB_SPACE_OWN);
    return OB_RESULT_GO_ON;
}

// Needed because the factor outlives the object that set it and would otherwise wait for the next
// Ctrl press or release.
void GsFreeCameraResetSpeed() {
    g_freeSpeedFactor = 1.0f;
}
