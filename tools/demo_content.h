// The project's demo content, written at build time: the global archive
// "QVResource.qvr" (the records of the game's 18 areas and the names of the
// three playable ones), the global level's archives, one archive for each of
// the three playable areas (the outdoor area's in demo_content_outdoor.h,
// the start area's sign-in screen and logos in demo_content_signin.h) and a
// placeholder of the launcher the game starts at exit. Each
// playable level holds a short generated tune, named "Tune" in the level's
// own names; the start level's tune has a settings record and a sync point.
#pragma once

#include <cstdint>
#include <string>

// Level ids: the numbers of the level records in the global archive, the
// game's areas.
constexpr uint16_t DEMO_LEVEL_COUNT = 18;
constexpr uint16_t DEMO_LEVEL_GLOBAL = 0;
constexpr uint16_t DEMO_LEVEL_MEADOW = 17; // the start level, the sign-in area
constexpr uint16_t DEMO_LEVEL_POND = 3;    // the Beach
constexpr const char* DEMO_LAUNCHER_NAME = "Meadowstart.exe";
// Their names in the global archive's names.
constexpr const char* DEMO_MEADOW_NAME = "Meadow";
constexpr const char* DEMO_POND_NAME = "Pond";

constexpr const char* DEMO_TUNE_NAME = "Tune";
constexpr const char* DEMO_SYNC_NAME = "Chorus"; // halfway through the meadow tune
constexpr uint32_t DEMO_MEADOW_TUNE_MS = 1000;   // the walkers walk past frame 100
constexpr uint32_t DEMO_MEADOW_SYNC_MS = 250;
constexpr uint32_t DEMO_POND_TUNE_MS = 300;

// The meadow's instance list: a logic object (instance DEMO_LOGIC_INSTANCE)
// and DEMO_WALKER_COUNT positioned walkers (the instances after it), the last
// DEMO_RIDER_COUNT of them children of the first walker. Their object
// records are the meadow's "ObFm" elements 0 (plain) and 1 (positioned).
constexpr uint32_t DEMO_LOGIC_RECORD_ID = 0x00100000u;
constexpr uint32_t DEMO_WALKER_RECORD_ID = 0x00100001u;
constexpr uint32_t DEMO_LOGIC_INSTANCE = 0x00D00001u;
constexpr uint32_t DEMO_WALKER_COUNT = 11;
constexpr uint32_t DEMO_RIDER_COUNT = 3;

// The learning content: one lesson pack of one packet of two lessons, one
// skill with one level of two sublevels and one content group.
constexpr const char* DEMO_PRODUCT_NAME = "MeadowLessons";
constexpr const char* DEMO_LESSON_DISPLAY_NAME = "Count the Ducks";
constexpr uint32_t DEMO_ACTIVITY_ID = 1; // "Duck Pond", a Flash activity of "MCContent"
constexpr const char* DEMO_ACTIVITY_NAME = "Duck Pond";

// Writes the archives into the folder, with the managed content
// ("ManagedContent", "CMResource.qvr") and the lessons data ("Lessons"). False when a file cannot
// be written; failedFile (may be null) then names it.
bool DemoContentWrite(const std::string& folder, std::string* failedFile);
