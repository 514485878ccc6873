// The game's start-up globals: values set up before the program starts and
// kept for the whole run.
//
// The folder names are the start values of the ini settings that Init_Engine
// reads over them (section "Brvland"; "CompanyName" of section "TUTREC").
// All are fixed-capacity strings with inline text, so making them allocates
// nothing before the heaps exist.
#pragma once

#include "engine/util/ut_string.h"
#include "game/shell/gs_light_themes.h"

#include <cstdint>

class U3DMoviePlayer;

using GsFolderName = UtStrFixed<256>;

extern GsFolderName GsSaveFolder;          // "SaveFolder": "Brenlow Zeridezav"
extern GsFolderName GsSaveImageFolder;     // "SaveImageFolder": "Saved Images"
extern GsFolderName GsSaveRecordingFolder; // "SaveRecordingFolder": "Saved Recording"
extern GsFolderName GsPhotoImportFolder;   // "PhotoImportFolder": "Imported Photos"
extern GsFolderName GsPromoFolder;         // "PromoFolder": "Promo"
extern GsFolderName GsMovieFolder;         // "MovieHouseMovieFolder": "Movies"
extern GsFolderName GsMusicMovieFolder;    // "MusicMovieFolder": "Movies/Music"
extern GsFolderName GsExtensionsFolder;    // "ExtensionsFolder": "Extensions"
extern GsFolderName GsCompanyName;         // "CompanyName": "Vantorel"

// The product sub path of the child's saved values: empty, the record
// keeper's own application name.
extern GsFolderName GsThisProduct;

// The saved value of the highest level whose items were granted.
extern UtStrFixed<32> GsLastLevelUnlockedName; // "LastLevelUnlocked"
// The quests' task table.
extern UtStrFixed<32> GsTaskTableName; // "tsTask"
// The sound group of the spoken lines' channel.
extern UtStrFixed<32> GsVoiceGroupName; // "Dialog"

// The developer console's typed lines, empty at start.
constexpr uint32_t GS_CONSOLE_HISTORY_COUNT = 16;
extern UtStrFixed<256> GsConsoleHistory[GS_CONSOLE_HISTORY_COUNT];

// Black (0, 0, 0, 1), read by the console and the in-world interface.
extern const float GsBlack[4];

// The light-theme rows, zeroed.
extern LightThemeRow GsLightRows[LIGHT_THEME_ROW_COUNT];

// The floating object motion's name list: every name "---", none counted;
// and a name buffer, empty.
constexpr uint32_t GS_FLOAT_NAME_ROOM = 50;
extern UtStrFixed<256> GsFloatNames[GS_FLOAT_NAME_ROOM];
extern uint32_t GsFloatNameCount;
extern UtStrFixed<256> GsFloatNameBuffer;

// The movie house's player (constructed, closed).
extern U3DMoviePlayer GsMoviePlayer;

// Puts every global back to its start value (tests).
void GsResetGlobals();
