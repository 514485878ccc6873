// Emitter objects: a positioned object that emits particles.
#pragma once

#include "engine/scene/ob_position.h"

#include <cstdint>

class ObEmitter : public ObPosition {
  public:
    ObEmitter() { SetClassBits(ObClassMaskBit(OB_EMITTER)); }
    ObEmitter(uint32_t typeId, void* element, const void* classData, void* subRecords,
              RsElementCache** cacheEntries);
    uint32_t GetClass() const override { return OB_EMITTER; }
    virtual int32_t SetEmitterOnOff(bool on);
    virtual bool EmitterIsOn();
    bool emitting = false;
};
