// Group objects.
#pragma once

#include "engine/scene/ob_position.h"

#include <cstdint>

// A group: its members, listed in the "GrFm" record named by its
// sub-record list, become its children when it is made.
class ObGroup : public ObPosition {
  public:
    ObGroup() { SetClassBits(ObClassMaskBit(OB_GROUP)); }
    ObGroup(uint32_t typeId, void* element, const void* classData, void* subRecords,
            RsElementCache** cacheEntries);
    uint32_t GetClass() const override { return OB_GROUP; }
};
