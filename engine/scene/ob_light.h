// Light objects.
#pragma once

#include "engine/scene/ob_position.h"

#include <cstdint>

class ObLight : public ObPosition {
  public:
    uint32_t GetClass() const override { return OB_LIGHT; }
    // Switches the light; never on while "DisableLights" is set.
    virtual int32_t SetOn(bool on);
    bool lit = false;
};
