// The level base: what every area sets up. Init_Level (outdoor areas) and
// Init_Scene (interiors) make the area's level-wide objects anew, on the
// level heap: each global below is registered with the level scope when it
// is set, so it is null from the switch on until the next area sets it.
#pragma once

#include "engine/scene/ob_ref.h"
#include "engine/util/ut_array.h"

#include <cstdint>

class AppPhysics;
class BuildObjectData;
class HighlightRenderModule;
class ObBase;
class ObLight;
class UtTable;
class VoicePromptQueue;

// Sets up an outdoor area; each table id is a resource id, -1 for none.
void Init_Level(uint32_t npcTableId, uint32_t cameraTableId, uint32_t groupRegistryTableId,
                uint32_t placementTableId);
// Sets up an interior area.
void Init_Scene();

// The binding init of the objects characters may walk over: while the
// walk-over list holds fewer than 32 ids the object's instance id goes in
// and its dkWalkoverObject becomes 1; a full list takes nothing.
void AddWalkOverObject(ObBase* object, int32_t argument);

// Whether the date (month, day) lies in a date-theme row's range, both ends
// included (month x 100 + day); a range whose end comes before its start
// wraps over the new year.
bool LevelDateRowActive(uint32_t startMonth, uint32_t startDay, uint32_t endMonth, uint32_t endDay,
                        uint32_t month, uint32_t day);

// The date-driven decoration of the outdoor areas, by the start date's
// month and day. Tables have seven 32-bit integer columns: start month and
// day, end month and day, then
//   holiday table:      texture table id, theme object table id (-1 none),
//                       holiday key id (0: always)
//   texture table:      object id, texture slot key, texture resource id
//   theme object table: target object id (-1 none), hide target (non-zero),
//                       theme object resource id
// Every active holiday row whose holiday is chosen becomes the current
// holiday row and applies its theme objects, then its textures; near the
// child's birthday the birthday tables apply too. In December, January and
// February the snow emitter follows the camera when the weather is shown.
void ApplyHolidayThemes(uint32_t holidayTableId, uint32_t birthdayTextureTableId,
                        uint32_t birthdayThemeTableId);
void ApplyDateTextures(uint32_t tableId);
void ApplyThemeObjects(uint32_t tableId);
// The same with a table at hand.
void ApplyHolidayRows(const UtTable& holidays, uint32_t birthdayTextureTableId,
                      uint32_t birthdayThemeTableId);
void ApplyDateTextureRows(const UtTable& table);
void ApplyThemeObjectRows(const UtTable& table);

constexpr uint32_t LEVEL_SNOW_EMITTER = 0x209000A5;
constexpr uint32_t LEVEL_THEME_LIGHT_FIRST = 0x206000A8; // row i: + (i mod 6)
constexpr uint32_t LEVEL_THEME_LIGHT_KINDS = 6;
constexpr uint32_t LEVEL_LOGIC_PRIORITY = 5;
constexpr uint32_t LEVEL_ARRIVAL_COUNTDOWN = 3;
constexpr uint32_t LEVEL_ENLARGED_TARGET_TYPE = 0x20200000; // theme objects on it: scale 2.0
constexpr const char* LEVEL_UPDATE_ARCHIVE = "BrvUpdate.qvr";
constexpr const char* LEVEL_EXTENSION_SECTION = "Global";
constexpr const char* LEVEL_LIGHT_THEME_FILE = "lightTheme01.txt";
constexpr const char* LEVEL_PLACED_OBJECTS_NAME = "BuildObject";

// The placed groups of an area (only made for a registry table id other
// than -1). The groups are held as checked references: a group killed
// meanwhile reads as null.
constexpr uint32_t PLACED_GROUP_CAPACITY = 128;
class PlacedGroupRegistry {
  public:
    explicit PlacedGroupRegistry(uint32_t tableId) : tableId(tableId) {}
    // Kills every group of the placed-group array and empties it.
    void KillGroups();

    UtArray<ObRef, PLACED_GROUP_CAPACITY, 1> groups;
    uint32_t value = 0;
    UtArray<ObRef, PLACED_GROUP_CAPACITY, 1> placedGroups;
    UtArray<ObRef, PLACED_GROUP_CAPACITY, 1> draws;
    uint32_t tableId;
};

// The area's objects (level scope), or null.
extern ObBase* LevelLogicObject;
extern AppPhysics* LevelToyPhysics; // outdoor areas' rigid-body module
extern PlacedGroupRegistry* LevelPlacedGroups;
extern UtTable* LevelPlacementTable;
extern VoicePromptQueue* LevelScenePromptQueue; // the interior's prompt queue
// The area's highlight render module, or null.
extern HighlightRenderModule* LevelHighlightModule;
// The sun light, which follows the camera in the current area, or null.
extern ObLight* LevelCameraLight;
// The area's placed-object record ("BuildObject"), or null.
extern BuildObjectData* LevelBuildObjects;

// Run state of the areas' set-up, put back to its start values at start-up:
// the world shown (true), no arrival effect switched off (false), no
// holiday row applied (-1).
extern bool LevelWorldVisible;
extern bool LevelNoArrivalEffect;
extern int32_t LevelHolidayRow;
void LevelBaseResetRunState();
