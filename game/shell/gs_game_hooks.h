// The game's hooks into the engine: the pre-initialisation and shutdown
// hooks of its application, the init of level 0, the cursor procedure every
// area runs, the last area saved at exit and the extension archives the
// areas load.
//
// Init_Engine runs before the engine's managers exist; the settings, cursors,
// weather flags and start date it takes live for the whole run, in static
// storage (no level heap).
#pragma once

#include "engine/host/host_cursor.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_date.h"

#include <cstdint>

class ObBase;
class UtString;

// ---- The hooks -----------------------------------------------------------

// The pre-initialisation hook (the two addresses are unused).
void Init_Engine(uint32_t* stateFlags, uint32_t* applicationValue);
// The shutdown hook, run first at shutdown.
void Exit_Engine(uint32_t* stateFlags, uint32_t* applicationValue);
// The init of level 0: a negative load result comes back unchanged; else
// the content archives and the four global archives are loaded (their
// failures ignored) and the record keeper is made: 0, or -1 when it could
// not be. Once a keeper exists a call loads and makes nothing and gives 0.
int32_t LoadGlobalResources(LevelInitInfo* info);

// The behaviour procedure of every area's logic object: the click state of
// render channel 0. Always 1101.
int32_t CursorIdleProc(ObBase* object, uint32_t frameArgument);

// Stores the current level as the child's "LastLevel" (u32), except without
// an avatar object, in the credits (level 5) or when the avatar holds
// dkDontSavePosOnExit.
void SaveLastLevel();

// Loads the archives that a section of an extension list file (at the
// working location) names under "ext0", "ext1", ... up to the first missing
// or empty one, each as an extension archive of the current level without a
// binding row. The count of names taken, failing archives included.
int32_t LoadExtensionArchives(const UtString& listFile, const UtString& section);

// ---- What Init_Engine reads and sets ---------------------------------------

constexpr uint32_t GS_SAVE_LOCATION_DEFAULT = 0x40000002;
constexpr uint32_t GS_LAUNCHER_LOCATION = 0x40000001;
constexpr uint32_t GS_EXTENSION_LOCATION = 0x40000000;
constexpr const char* GS_LAUNCHER_NAME = "Meadowstart.exe";
constexpr const char* GS_EXTENSION_LIST = "BrvMdExtensions.ini";
constexpr uint16_t GS_LEVEL_CREDITS = 5;

// The location id of every per-user folder ("SaveLoc").
uint32_t GsSaveLocation();
// The "Particle" setting and the weather flags derived from it.
uint32_t GsParticleSetting();
bool GsWeatherChosen();
bool GsWeatherShown();
void GsSetWeatherShown(bool shown);
// The local date when Init_Engine ran.
const R0LocalDate& GsStartDate();

// The cursors loaded at start-up, in this order.
enum GsCursor : int32_t {
    GS_CURSOR_ARROW = 0,
    GS_CURSOR_DOOR,
    GS_CURSOR_WALK,
    GS_CURSOR_LEFT,
    GS_CURSOR_RIGHT,
    GS_CURSOR_TALK,
    GS_CURSOR_BUILD,
    GS_CURSOR_DOWN,
    GS_CURSOR_INVALID,
    GS_CURSOR_STAR,
    GS_CURSOR_COUNT,
};
// Its resource name (null outside the range).
const char* GsCursorName(int32_t cursor);
// The loaded cursor, 0 when its resource was missing or it is out of range.
HostCursor GsCursorHandle(int32_t cursor);

// ---- The game's application ------------------------------------------------

// Its hooks and its level table, for the program to register.
const R0Application* GameApplication();
// The application services the shell provides: ChangeLevel, level 0's form
// types, the voice-prompt queue's start and stop, Init_Scene and the current
// outdoor area's rigid-body module (AppPhysics); the other entries are left to the engine's
// defaults until their parts set them.
const R0ApplicationServices* GameApplicationServices();
