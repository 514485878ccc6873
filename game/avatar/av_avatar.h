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
