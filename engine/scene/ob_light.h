// Light objects.
#pragma once

#include "engine/scene/ob_position.h"

#include <cstdint>

class ObLight : public ObPosition {
  public:
    ObLight() { SetClassBits(ObClassMaskBit(OB_LIGHT)); }
    ObLight(uint32_t typeId, void* element, const void* classData, void* subRecords,
            RsElementCache** cacheEntries);
    uint32_t GetClass() const override { return OB_LIGHT; }
    // Switches the light; never on while "DisableLights" is set.
    virtual int32_t SetOn(bool on);
    bool lit = false;
};
