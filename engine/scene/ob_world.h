// World objects.
#pragma once

#include "engine/scene/ob_draw.h"

#include <cstdint>

// A level's world: a drawn object whose record also holds the world's
// own fields.
class ObWorld : public ObDraw {
  public:
    uint32_t GetClass() const override { return OB_WORLD; }
};
