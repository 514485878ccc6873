// Object helpers: the free functions and behaviour procedures the whole game
// uses on scene objects. Rays and mouse picking, the click that sends the
// avatar walking, placing and teleporting objects, a free spot beside an
// object, turning toward a direction, animations by name, the mouse-over
// highlight and its flashing, following a spline, interface items, the
// cursor, the camera's particle emitter, the walking-trail markers and the
// procedures that move and turn an object by the rates held in its keys.
//
// Their own state: the picked object (a checked reference) and its pick
// distance, the pending trail markers (instance ids), the current cursor and
// the camera emitter (a checked reference). The area change removes the
// markers and the emitter with the level; references to a gone object read
// as null.
//
// A ray test against an object without collision model answers -3, which
// counts as a miss everywhere here.
#pragma once

#include "engine/host/host_cursor.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ClContactInfo;
class ObBase;
class ObDraw;
class ObPosition;
class UiInterface;
class UiItem;
class UiText;
struct R0Font;

// ---- Results and constants ----

constexpr int32_t GS_RAY_HIT = 6002;
constexpr int32_t GS_RAY_MISS = 6001;
constexpr int32_t GS_NO_FREE_SPOT = -5;
// The pick distance while nothing is picked.
constexpr float GS_PICK_DISTANCE_NONE = 10000.0f;
// Draw modes of a drawable's own materials: highlighted, and the default.
constexpr uint32_t GS_DRAW_MODE_HIGHLIGHT = 5;
constexpr uint32_t GS_DRAW_MODE_DEFAULT = 4;
// The flashing highlight's half period.
constexpr uint32_t GS_FLASH_PERIOD_MS = 200;
// The arrival effect's object.
constexpr uint32_t GS_ARRIVAL_EFFECT_ID = 0x2040009E;

// ---- Picking ----

// The object under the mouse (null when none, or when it is gone) and its
// pick distance (GS_PICK_DISTANCE_NONE while none is picked).
ObBase* GetPickedObject();
float GetPickDistance();
void SetPickedObject(ObBase* object, float distance);
// No picked object, distance GS_PICK_DISTANCE_NONE.
void ClearPickedObject();

// ---- Placement ----

// Passed by value: world position, facing, and whether the follow camera is
// put back behind the avatar afterwards.
struct GsPlacement {
    MpVector3D position;
    MpVector3D facing;
    uint8_t recentreCamera = 0;
};

// The world position and the facing (up (0, 1, 0)); with the flag,
// ResetCameraSettings (1, 0).
void SetObjectPlacement(ObPosition* object, GsPlacement placement);
// SetObjectPlacement at the other object's world position and facing, flag
// clear; nothing when either object is missing or not positioned.
void AppPlaceObjectAt(ObPosition* object, int32_t otherId);
// The arrival effect at the old place when the move is longer than 0.1 and
// not silent, then the placement, then the effect at the new place.
void TeleportObjectWithEffect(ObPosition* object, GsPlacement placement, bool silent);
// TeleportObjectWithEffect to the other object's place and facing, neither
// flag set.
void TeleportObjectToObject(ObPosition* object, int32_t otherId);
// Creates the arrival effect object at the position, visible and active, its
// motion and texture animations started, running [ArrivalEffectEndProc,
// BehaviourEndProc]. The object, or null when it cannot be made.
ObBase* PlayArrivalEffect(const MpVector3D& position);
// Kills the effect once its texture animation has finished; 1101. Nothing of
// the object is touched after its kill.
int32_t ArrivalEffectEndProc(ObBase* object, uint32_t frameArgument);

// ---- Turning, animation, highlight and spline ----

// Turns the object from the current toward the wanted facing (unit vectors)
// at the rate over the frame's time: 1 when aligned (nearly equal, or a dot
// product above the threshold; then the wanted facing is set only with
// snap), 0 while turning. From a facing to its exact opposite it takes a
// small side step instead of stalling.
int32_t TurnObjectTowards(ObPosition* object, MpVector3D current, MpVector3D wanted, float rate,
                          float threshold, bool snap);
// The animation of that key, changed to with the four values of ChangeAnim:
// the lookup's negative code (nothing changed) when the object has none,
// else ChangeAnim's result. -3 for an object that is not animated.
int32_t PlayAnimByName(ObBase* object, uint32_t animationKey, float fraction, int32_t blend,
                       int32_t loops, float speed);
// True when the object has the animation; when it is not the current one it
// is played (blend 200, the loop count, speed 1.0). False for null.
bool AppQueryObjectAnim(ObBase* object, uint32_t animationKey, int32_t loops);
// True when the object has the animation and it, or no animation, is current.
bool IsAnimCurrentOrNone(ObBase* object, uint32_t animationKey);
// The mouse-over highlight: draw mode 5 on the object's own materials (other
// instances of the model keep theirs), the area's highlight render module,
// "Play" for an object showing "Still" (unless the avatar is in state 11).
// Without force nothing happens for dkIgnoreHighlight 1 or a flashing object.
void HighlightObject(ObBase* object, bool force);
// Back to dkRenderMode (4 when absent), no render module, "Still" for an
// object showing "Play". The same guard as HighlightObject.
void UnhighlightObject(ObBase* object, bool force);
// Whether the object's own materials show the highlight.
bool IsObjectHighlighted(ObBase* object);
// Flashing: the object's behaviour list is kept aside and replaced by
// [FlashHighlightProc, BehaviourEndProc], dkFlashTime now + 200 ms; nothing
// for an object flashing already.
void StartObjectFlashing(ObBase* object);
// For a flashing object: the list it had before is given back (none when it
// had none), dkFlashTime goes, the highlight is removed.
void StopObjectFlashing(ObBase* object);
// Toggles the highlight (forced) each time dkFlashTime has passed and sets it
// 200 ms on; 1101.
int32_t FlashHighlightProc(ObBase* object, uint32_t frameArgument);
// Moves the object along its parent spline by the distance; with
// dkFollowTerrain it stands on the world below the spline point (plus the
// key's value); unless key 0x7E7E3EA7 is 1 it faces along the spline (level,
// unless keepVertical). The move's result.
int32_t MoveObjectAlongSpline(ObPosition* object, float distance, bool keepVertical);

// ---- Interface items, cursor and emitter ----

// What CreateTextItem makes.
struct GsTextDescription {
    UiInterface* ui = nullptr;
    UtString text;
    float colour[4] = {1, 1, 1, 1};
    uint8_t interactive = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t flags = 0; // low four bits the alignment, bit 4 clipping
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t left = 0;
    int32_t right = 0;
    R0Font* font = nullptr;
    uint32_t textFlags = 0; // the two construction values of UiText
    int32_t priority = 0;
};
constexpr uint32_t GS_TEXT_ALIGNMENT_MASK = 0xF;
constexpr uint32_t GS_TEXT_CLIPPING = 0x10;

// A new text item set up from the description and added to its interface
// (when one is given). The item.
UiText* CreateTextItem(GsTextDescription description);
// A new item at (x, y) carrying a new object of the resource: an object that
// is not positioned is killed and nothing is attached; an animation other
// than -1 (0xFFFFFFFF) is started (0.0, once, speed 1.0). Added to the
// interface when one is given. The item (null only without memory).
UiItem* CreateObjectItem(UiInterface* ui, uint32_t resourceId, uint32_t animation, int32_t x,
                         int32_t y, int32_t priority);

// Makes the cursor the window's when it differs from the current one (null:
// the system's default arrow): true when it changed.
bool SetCursorImage(HostCursor cursor);
// The cursor last set (0 until one is).
HostCursor GetCursorImage();
// Forgets the current cursor (start-up).
void ObjectHelpersResetRunState();

// Non-zero: makes the camera emitter from the resource when there is none
// (activated, box 4.5 x 1.0 x 1.5, running [CameraEmitterProc,
// BehaviourEndProc]); 0: kills it. The emitter, or null.
ObBase* SetCameraEmitter(uint32_t resourceId);
ObBase* GetCameraEmitter();
// Keeps the emitter 20.0 above the current camera and 10.0 along its first
// axis, upright; 1101.
int32_t CameraEmitterProc(ObBase* object, uint32_t frameArgument);

// ---- Key-driven movement ----

// Move speed (units per second) and turn speed (radians per second) of the
// keypad, and the factor while a Ctrl key is held.
constexpr float GS_FREE_MOVE_SPEED = 2.0f;
constexpr float GS_FREE_TURN_SPEED = 0.41887867f;
constexpr float GS_FREE_FAST_FACTOR = 5.0f;

// While the keyboard is usable: the numeric keypad adds the move and turn
// speeds (times the Ctrl factor) to the object's move and turn keys; 1101.
int32_t FreeCameraKeysProc(ObBase* object, uint32_t frameArgument);
// Turns the object by dkXRotate and dkYRotate (about the world's up) and
// dkZRotate, times the frame's seconds, and zeroes them; 1101.
int32_t FreeCameraTurnProc(ObBase* object, uint32_t frameArgument);
// Moves the object by (dkHorzMove, dkVertMove, dkFrwdMove) times the frame's
// seconds in its own space and zeroes them; 1101.
int32_t FreeCameraMoveProc(ObBase* object, uint32_t frameArgument);
