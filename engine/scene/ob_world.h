// World objects.
#pragma once

#include "engine/scene/ob_draw.h"

#include <cstdint>

struct ObWorldSectors;
class ObCamera;

// A level's world: a drawn object whose record also holds the world's
// own fields.
class ObWorld : public ObDraw {
  public:
    ObWorld() { SetClassBits(OB_MASK_WORLD); }
    ObWorld(uint32_t typeId, void* element, const void* classData, void* subRecords,
            RsElementCache** cacheEntries);
    uint32_t GetClass() const override { return OB_WORLD; }
    // The frame stamp (engine milliseconds) and the channel bits of the
    // cameras that saw the sector of that index: false when there is none.
    bool GetSectorVisibility(int32_t sectorIndex, uint32_t* stamp, uint32_t* channels) const;

    // Until the sector tree: the sectors 0 to 3 as the sector pass left them.
    uint32_t sectorStamps[4] = {};
    uint32_t sectorChannels[4] = {};
    int32_t sectorCount = 0;

    // Takes a moved child out of its world sector: from now on it is an
    // ordinary child, updated every frame.
    void TakeOutOfSector(ObPosition* child);
    // Called by the frame pass for the camera before the world is drawn:
    // stamps the sectors the camera sees with its channel bit (their
    // objects updated once a frame) and keeps their segments for the draw.
    // 0, also for a null camera.
    int32_t CollectVisibleSectors(ObCamera* camera);
    // The world's sector tree (null when it has none).
    ObWorldSectors* GetSectors() const;
};
