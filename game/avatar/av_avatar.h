// The player avatar.
#pragma once

#include <cstdint>

class ObBase;

// The avatar's scene object in the current area, or null.
ObBase* AvatarObject();
