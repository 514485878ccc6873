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
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ClContactInfo;
class ClWalkPath;
class ObAnim;
class ObBase;
class ObDraw;
class ObPosition;
class UiInterface;
class UiItem;
class UiText;
struct R0Font;

// A number key read as an integer whatever its numeric type; absent when
// missing or not a number.
int64_t GsKeyNumber(ObBase* object, UtKeyId key, int64_t absent);

// The object as a position object, a drawable or an animated object by its
// class; null for null or an object of another class.
ObPosition* GsAsPosition(ObBase* object);
ObDraw* GsAsDraw(ObBase* object);
ObAnim* GsAsAnim(ObBase* object);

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

// A ray from the object's world position half the height up straight down
// to half the height below, against the target: the ray's result, the
// contacts in the record (when given).
int32_t CastVerticalRayAtObject(ObPosition* object, ObPosition* target, float height,
                                ClContactInfo* info);
// A ray from the mouse (moved by the offsets) through the current camera,
// from distance 1.0 to the depth, against the target (a record of one
// contact is used when none is given): the ray's result; -3 without a
// current camera. The two ends are written when asked for.
int32_t CastRayFromScreenPoint(ObPosition* target, float depth, ClContactInfo* info,
                               MpVector3D* nearOut, MpVector3D* farOut, int32_t dx, int32_t dy);
// Whether the object is now the picked object: never while the mouse is over
// an interface item (nothing changes), never for a hidden object without
// dkIgnoreVisibility. A hit on the picked object renews its distance; a hit
// on another object replaces it only when strictly nearer; a miss on the
// picked object clears it.
bool PickObjectUnderMouse(ObBase* object, float depth);
// PickObjectUnderMouse; picked: the one picked before (another object) is
// unhighlighted and this one highlighted; else this one is unhighlighted.
bool PickAndHighlightObject(ObBase* object, float depth);
// The nearest of the world and the walk-over drawables under the mouse, up
// to the depth: 6002 with the point in hitOut when that ground is usable
// (the world's ground colour there has a green byte other than 0; a world
// without colour data has none), else 0. The ray's far end goes to farOut.
int32_t PickGroundUnderMouse(float depth, ClContactInfo* info, MpVector3D* hitOut,
                             MpVector3D* farOut);
// Drops the point onto the ground found from 25.0 above to 1000.0 below it:
// the world, or a nearer walk-over drawable (water only where its surface is
// less than the avatar's wading depth above the world ground). The walk-over
// object stood on, or null (also without the avatar's movement record, the
// point then unchanged).
ObBase* FindGroundBelow(MpVector3D* point);
// The avatar's left click in the world: true when the click was used (a
// walk started, or none needed). False, and the click is the interface's,
// over an interface item, before the quest manager's first frame, without
// avatar input or physics, on a dkClickable object, on a registered object
// within its reach, on nothing (a refusal sound), or a click behind the
// avatar with the follow camera (which walks there).
bool ClickToWalk();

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

// The free spot beside the centre object for the placed object: candidates
// on the circle of the radius (raised by the offset) from the centre's
// facing turned by the angle, then every step degrees for a full turn. A
// candidate stands on the world, a walk-over object or the area's floor
// within the height difference of the centre, clear of the group's other
// children and of the characters (and on usable ground with the check).
// 0 with the ground point in out and the turn added to the angle; -5 after a
// full turn, out unchanged. The placed object is back where it was either
// way.
int32_t FindPosNextToObject(MpVector3D* out, ObPosition* placed, ObPosition* centre, float radius,
                            float rayHeight, float* angle, float step, bool groundColourCheck,
                            ObBase* group, float maxHeightDifference, float heightOffset);
// Type -1: the object of that id. Otherwise the object of that id in the
// build mode's entry of that type id; null when none.
ObBase* GetObjectInBuildItems(int32_t typeId, int32_t objectId);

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

// ---- Walking trail ----

// The path from start to end over the world's grid and the walk-over
// objects, with its markers; the path is freed.
void ShowWalkTrail(const MpVector3D& start, const MpVector3D& end, float activationDistance);
// The old markers go; a marker every 15.0 along the path (scale 3.0, raised
// 3.0); the last one carries the activation distance and TrailMarkerProc.
// The path is moved back to its start.
void PlaceTrailMarkers(ClWalkPath* path, float activationDistance);
// Once the avatar is nearer than dkActivationDistance, 30000 ms on every
// pending marker goes (1102 then); else 1101.
int32_t TrailMarkerProc(ObBase* object, uint32_t frameArgument);
// Kills the pending markers and empties the list.
void AppReleasePendingDrawObjects();
uint32_t GsPendingTrailMarkerCount();
// The id of the pending marker placed index-th, or -1.
int32_t GsPendingTrailMarkerId(uint32_t index);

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
