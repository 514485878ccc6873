// State of the resource manager, shared by its files.
#pragma once

#include "engine/platform/rs_resource_manager.h"

struct RsResourceState {
    RsEngineManager engine;
    RsExtensionManager* extension = nullptr;
    RsLevelSlot slots[2];
    uint32_t active = 0;
    uint32_t loading = 1;
    uint8_t activeHeap = 1;  // heap of the active level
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

// The element of a bit-17 request of a class other than 0x4, from the
// extension manager's lists (request->data stays null when none).
void RsExtensionFind(RsExtensionManager& manager, RsResourceRequest* request,
                     RsElementCache** outCache);
int32_t RsExtensionUnlock(RsResourceRequest* request); // 0, or -3008 without extensions

// Prepares an "StFm" node's string table once: 0 or -3010.
int32_t RsPrepareStringRecord(RsFormRecord* node);

// A level record's archive name `index` (a stored string, 8-bit or UTF-16),
// copied out as terminated 8-bit text. False for an empty name, one that
// does not fit, or a UTF-16 name with a character 8-bit text lacks.
bool RsLevelArchiveName(const uint8_t* record, uint32_t index, char* name, uint32_t size);

// Built-in object record `number` (0 to 6), or null.
const void* RsBuiltinObject(uint32_t number, uint32_t* outLength);

// The slot's fonts are deleted and its native controls forgotten, or
// destroyed by their kind; the map and the set are emptied.
void RsSlotDeleteFonts(RsLevelSlot& slot);
void RsSlotForgetControls(RsLevelSlot& slot, bool destroy);
