// World objects.
#pragma once

#include "engine/scene/ob_draw.h"

#include <cstdint>

// A level's world: a drawn object whose record also holds the world's
// own fields.
class ObWorld : public ObDraw {
  public:
    ObWorld() { SetClassBits(OB_MASK_WORLD); }
    ObWorld(uint32_t typeId, void* element, const void* classData, void* subRecords,
            RsElementCache** cacheEntries);
    uint32_t GetClass() const override { return OB_WORLD; }
    // Takes a moved child out of its world sector: from now on it is an
    // ordinary child, updated every frame.
    void TakeOutOfSector(ObPosition* child);
};
