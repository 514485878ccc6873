// Group objects.
#pragma once

#include "engine/scene/ob_position.h"

#include <cstdint>

// A group: its members, listed in the "GrFm" record named by its
// sub-record list, become its children when it is made.
class ObGroup : public ObPosition {
  public:
    uint32_t GetClass() const override { return OB_GROUP; }
};
