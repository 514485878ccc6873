// The player avatar.
#pragma once

#include <cstdint>

class ObBase;

// The avatar's scene object in the current area, or null.
ObBase* AvatarObject();
// The avatar's state (0 without an avatar).
uint32_t GetAvatarState();
