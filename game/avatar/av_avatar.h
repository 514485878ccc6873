// The player avatar.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class ObBase;

// The avatar's scene object in the current area, or null.
ObBase* AvatarObject();
// The avatar's state (0 without an avatar).
uint32_t GetAvatarState();

// Sets up the avatar's records for a new area, before its objects exist.
void InitAvatar();
// Makes the avatar object at the default spawn point.
void SetUpAvatar();
// Makes the avatar object at the position, facing the orientation, and
// keeps both as its start point.
void SetUpAvatarAt(MpVector3D position, MpVector3D orientation);

class MovementPhysics;
class ObPosition;
struct R0Matrix;

// Finishes the avatar's set-up once the avatar and the follow camera both
// exist. 0.
int32_t FinishAvatarSetUp(ObBase* object);
// The world response of a mover that takes world sectors for objects: 8101
// against the world object, else the module's ProcessObjectCollision.
int32_t ProcessWorldCollisionAsObject(MovementPhysics* module, ObPosition* object, int16_t part,
                                      ObPosition* other, int16_t otherPart, R0Matrix* proposed);
