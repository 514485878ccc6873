// State of the resource manager, shared by its files.
#pragma once

#include "engine/platform/rs_resource_manager.h"

struct RsResourceState {
    RsEngineManager engine;
    RsLevelSlot slots[2];
    uint32_t active = 0;
    uint32_t loading = 1;
    uint8_t activeHeap = 1; // heap of the active level
    uint8_t loadingHeap = 1; // heap of the level being loaded
    LevelTableEntry* levels = nullptr;
    uint32_t levelCount = 0;
    R0Thread* loader = nullptr;
    RsLoaderHook completion = nullptr;
    int32_t loaderResult = 0; // set by the loader thread before it ends
    uint16_t startLevel = RS_NO_LEVEL;
    uint16_t globalLevel = RS_NO_LEVEL;
    uint16_t levelCounter = 0;
    bool initialised = false;
};

RsResourceState& RsState();

// Built-in object record `number` (0 to 6), or null.
const void* RsBuiltinObject(uint32_t number, uint32_t* outLength);
