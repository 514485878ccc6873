// The player avatar: its set-up for each area, its physics modules, its
// sensors, effects and walk marker, and the operations that show, hide,
// enable and dress it.
//
// The avatar and the objects it keeps are per-area objects: their pointers
// are level-scoped (null between areas) and every operation does nothing
// without an avatar.
#pragma once

#include "engine/util/r0_math.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class MovementPhysics;
class ObAnim;
class ObBase;
class ObDraw;
class ObEmitter;
class ObPosition;
struct R0Matrix;
class AvatarPhysics;

// ---- The avatar's globals ----

// The avatar object of the area, or null.
extern ObAnim* AvatarAnim;
// The avatar's scene object in the current area, or null.
ObBase* AvatarObject();
// The avatar's state (0 without an avatar).
uint32_t GetAvatarState();

// The avatar animation table: the key ids of the animations the states play
// (entry 0 and entries 24 and 25 hold none).
constexpr uint32_t AV_ANIM_COUNT = 29;
constexpr uint32_t AV_ANIM_IDLE = 1;
constexpr uint32_t AV_ANIM_WALK = 2;
constexpr uint32_t AV_ANIM_WALK_SLIME = 3;
constexpr uint32_t AV_ANIM_RUN = 4;
constexpr uint32_t AV_ANIM_LAND = 7;
constexpr uint32_t AV_ANIM_PET_KICK = 10;
constexpr uint32_t AV_ANIM_SWIM_IDLE = 15;
constexpr uint32_t AV_ANIM_SWING_UP = 24;
constexpr uint32_t AV_ANIM_SWING = 25;
constexpr uint32_t AV_ANIM_REACTION = 27;
extern uint32_t AvatarAnimTable[AV_ANIM_COUNT];
// The entry the swing sensor chose for state 13 (24 or 25; 0 none).
extern uint32_t AvatarSwingIndex;
// The avatar's movement module (made by InitAvatar), the avatar-active
// flag, the water wings and the walk-destination marker.
extern AvatarPhysics* AvatarMovement;
extern bool AvatarActive;
extern ObDraw* AvatarWaterWingL;
extern ObDraw* AvatarWaterWingR;
extern ObEmitter* AvatarWalkMarker;
// The trail-log flag, and whether the keys walk relative to the camera.
extern bool AvatarTrailLog;
extern bool AvatarCameraRelativeKeys;
// The shirt texture the avatar came with (0 none) and the custom shirt's
// file name (empty: none).
extern int32_t AvatarDefaultShirtTexture;
constexpr uint32_t AV_SHIRT_NAME_CAPACITY = 256;
extern char AvatarShirtName[AV_SHIRT_NAME_CAPACITY + 1];

// Object types the set-up makes.
constexpr uint32_t AV_SENSOR_TYPE = 0x40200001;
constexpr uint32_t AV_DUST_EMITTER_TYPE = 0x209000A6;
constexpr uint32_t AV_WALK_MARKER_TYPE = 0x209000A3;
// The sensors' radii.
constexpr float AV_SENSOR_RADIUS = 17.0f;
constexpr float AV_SWING_SENSOR_RADIUS = 15.0f;
// The turning rate set at set-up (60 degrees, in radians).
constexpr float AV_TURN_RATE = 1.0472f;
// The avatar's collision group bits while active.
constexpr uint32_t AV_COLLISION_GROUPS = 0xF000000;

// ---- Set-up ----

// Sets up the avatar's records for a new area, before its objects exist:
// no avatar, inactive, a new movement module, the animation table, the
// inventory, no water wings.
void InitAvatar();
// Makes the avatar object at the default spawn point.
void SetUpAvatar();
// Makes the avatar object at the position, facing the orientation, and
// keeps both as its start point.
void SetUpAvatarAt(MpVector3D position, MpVector3D orientation);
// Makes the avatar object with its keys, shirt, sensors and camera
// settings: the avatar, or null when no body could be made.
ObAnim* CreateAvatarObject();
// Completes the avatar once the follow camera exists: visible, its height,
// placed at its start, its modules and collision, its effect emitters, toe
// bones and walk marker. 0.
int32_t FinishAvatarSetUp(ObBase* object);
// The area releases the avatar: its effect emitters and walk marker go.
void ReleaseAvatarObjects(ObBase* object);
// The release binding of ride objects: detaches the object's AI entity and
// kills the objects it holds under its attachment keys.
void ReleaseAvatarObject(ObBase* object, int32_t argument);

// ---- Operations ----

// Collision and the movement module on or off (nothing when the flag
// already has the value); off also stops the avatar.
void SetAvatarActive(bool on);
// Puts the avatar at the position, its contacts and speed cleared.
void PlaceAvatar(MpVector3D position);
inline void PlaceAvatarAt(MpVector3D position) {
    PlaceAvatar(position);
}
// Shows or hides the object's attached children (the object itself when it
// has none), the water wings and the backpack.
void SetAvatarVisible(ObPosition* object, bool visible);
// Ends the animations of the avatar's attached children (or the avatar's).
void SetAvatarChildrenAnimState();
// The avatar's visibility with its swimming effects.
void SetAvatarEffectsVisible(bool visible);
// Hides or shows the avatar with its effects, and the pet.
void HideAvatarAndPet(bool hide);
// Gives the avatar and the objects attached to it the light mode.
void SetAvatarLightMode(int32_t mode);
// Takes off the water wings; with on, puts new ones on.
void SetWaterWings(bool on);
// Puts the picture of the child's "T-Shirt" folder on the avatar's shirt
// (an empty name takes the custom shirt off) and stores the choice.
void ApplyAvatarShirt(ObAnim* avatar, const UtString& fileName);
inline void SetAvatarCustomShirt(ObAnim* avatar, const UtString& fileName) {
    ApplyAvatarShirt(avatar, fileName);
}
// The bone of the name on the object's first animated child that has it:
// 0 with the index, else -6 (the index untouched).
int32_t FindBoneInChildren(ObBase* object, const UtString& boneName, int32_t* boneId);
inline int32_t FindBoneOnChildren(ObBase* object, const UtString& boneName, int32_t* boneId) {
    return FindBoneInChildren(object, boneName, boneId);
}
// Re-stamps the avatar into the world's height map.
void UpdateAvatarHeightMapStamp();
// Blinks the eyes of the avatar's face; 1101.
int32_t AvatarBlinkProc(ObBase* object, uint32_t frameArgument);

// The world-collision answer shared by the avatar's sensors, the follow
// camera and the characters' mover: 8101 against the world object, else the
// module's object collision.
int32_t ProcessWorldCollisionAsObject(MovementPhysics* module, ObPosition* object, int16_t part,
                                      ObPosition* other, int16_t otherPart, R0Matrix* proposed);
