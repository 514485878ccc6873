// What the outdoor areas' source files share: the common frame of an
// outdoor area's start and its small steps.
#pragma once

#include "game/shell/gs_main_interface.h"

#include <cstdint>

class ObBase;

// One area's values of the common frame.
struct OutdoorAreaFrame {
    const char* extensionSection; // null: no extension content
    uint16_t markerFromLevel;     // the previous area that sets the marker (0xFFFF never)
    const char* arrivalMarker;
    uint32_t npcTable;
    uint32_t cameraTable;
    uint32_t groupRegistryTable;
    uint32_t placementTable;
    uint32_t music; // -1: none
    uint32_t holidayTable;
    uint32_t birthdayTextureTable;
    uint32_t birthdayThemeTable;
};

// The follow camera, the extension content, the arrival marker, the level
// base, the music and the holiday themes, in this order.
void OutdoorAreaStart(const OutdoorAreaFrame& frame);
// Plays the sound on the channel with its own settings and priority.
void OutdoorPlaySound(uint32_t soundId, uint16_t channel);
// A click registry entry of reach 0.0 (nothing without an interface).
void OutdoorRegister(int32_t objectId, ClickCallback callback);
// The star counter of the game on its display object.
void OutdoorStarCounter(int32_t displayId, const char* gameName);
// Starts the object's animation of the key from its start, once (nothing
// when it has none).
void OutdoorStartStill(ObBase* object);
// Tells the quest manager (when there is one) what the child did, and has
// it finish the completed tasks when asked.
void OutdoorNotifyQuests(uint32_t kind, uint32_t objectKey, int32_t value, int32_t extra,
                         bool processCompleted);
// The level's object of the instance id, or null.
ObBase* OutdoorObject(int32_t objectId);
