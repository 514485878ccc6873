// The outdoor areas: the Beach, the Jungle, the Neighborhood with the
// child's house, the second Neighborhood, the town and the Catacomb. Their
// inits build on the outdoor level base (Init_Level) and register what the
// child may click; the click callbacks start the mini-games, rides and
// activities of the other parts with the values each object fixes.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

class GridGame;
class ObBase;
class SubmarineParade;
class UtData;

// ---- Inits ----

int32_t Init_Beach(LevelInitInfo* info);
int32_t Init_Catacomb(LevelInitInfo* info);
int32_t Init_Neighborhood(LevelInitInfo* info);
int32_t Init_Neighborhood2(LevelInitInfo* info);
int32_t Init_MdTown(LevelInitInfo* info);
int32_t Init_Jungle(LevelInitInfo* info);
// The child's house in the Neighborhood: the house builder loads the house
// and its parts stand at the house's anchor, shown.
void Init_MyHouse();

// ---- Click callbacks (true: the click was used) ----

bool BeachCatchClick();
bool BeachSubmarineClick();
bool BeachTreasureClick();
bool JungleHideAndSeekClick();
bool JungleFishingClick();
bool MdTownMusicHouseClick();
bool MdTownFireHouseClick();
bool MdTownPostOfficeClick();
// Opens the house-building screen on the child's house.
bool MyHouseDoorClick();
// The house builder's done callback: saves, closes and gives the world back.
void MyHouseBuilderDone();
// The submarine ride's end callback.
void SubmarineRideEnd();

// ---- Binding handlers and procedures ----

void BeachSplineWalkerInit(ObBase* object, int32_t argument);
int32_t BeachSplineWalkerProc(ObBase* object, uint32_t frameArgument);
void BeachSplineRidersInit(ObBase* object, int32_t argument);
int32_t CatacombDoorProc(ObBase* object, uint32_t frameArgument);
int32_t CatacombGameProc(ObBase* object, uint32_t frameArgument);
int32_t CatacombStartProc(ObBase* object, uint32_t frameArgument);
// The task system hands a grid task's record to the catacomb: in the
// Catacomb the record and the grid table its objective names become what
// the grid game plays.
void CatacombTakeTask(UtData* taskRecord);

// ---- Values ----

// The music of the areas (sound channel 2) and the click and door sound
// (channel 3).
constexpr uint16_t OUTDOOR_MUSIC_CHANNEL = 2;
constexpr uint16_t OUTDOOR_CLICK_CHANNEL = 3;
constexpr uint32_t OUTDOOR_DOOR_SOUND = 0x21A00147;
constexpr uint32_t BEACH_MUSIC = 0x11A00028;
constexpr const char* OUTDOOR_EXTENSION_LIST = "BrvMdExtensions.ini";

// The Beach's submarine and its ride.
constexpr int32_t BEACH_SUBMARINE_ID = 0x1000069;
constexpr uint32_t BEACH_SUBMARINE_RIDER = 0x10400021;
constexpr uint32_t BEACH_SUBMARINE_SPLINE = 0xA00049;
constexpr uint32_t BEACH_SUBMARINE_SOUND = 0x11A00029;
constexpr const char* BEACH_SUBMARINE_EXIT = "NS_Beach.Marker_SubExit";
// The object the Beach hides at its start.
constexpr int32_t BEACH_HIDDEN_OBJECT_ID = 0x100006F;
// The Beach's spline walkers: the child they spawn, how near the avatar
// makes them stop and play, how long they wait before playing again, and
// the sound they play; the riders.
constexpr uint32_t BEACH_WALKER_ID = 0x10400011;
constexpr float BEACH_WALKER_NEAR = 6.0f;
constexpr uint32_t BEACH_WALKER_PAUSE_MS = 3000;
constexpr uint32_t BEACH_WALKER_SOUND = 0x11A0002C;
constexpr int32_t BEACH_WALKER_PLAY_ANIM = 2;
constexpr uint32_t BEACH_RIDER_ID = 0x1040001E;
constexpr uint32_t BEACH_RIDER_COUNT = 3;
constexpr float BEACH_RIDER_SPEED = 12.0f;

// The town's parade screen and settings.
constexpr uint32_t MDTOWN_PARADE_INTERFACE = 0x1F00000;
constexpr const char* MDTOWN_MUSIC_MOVIE = "LearningActivities/MdMusic.swf";

// The child's house: the anchor its parts stand at, the place the avatar
// waits at while the child builds, and the building screen.
constexpr int32_t MYHOUSE_ANCHOR_ID = 0xE0000A;
constexpr int32_t MYHOUSE_AVATAR_PLACE_ID = 0xE00009;
constexpr uint32_t MYHOUSE_SCREEN_INTERFACE = 0x1F00000;
constexpr uint32_t MYHOUSE_SCREEN_DONE = 0x2000002;
constexpr uint32_t MYHOUSE_SCREEN_HELP = 0x2000005;
constexpr uint32_t MYHOUSE_SCREEN_PREVIOUS = 0x2000008;
constexpr uint32_t MYHOUSE_SCREEN_NEXT = 0x2000009;
constexpr uint32_t MYHOUSE_SCREEN_MARKER = 0x2000000;
constexpr uint32_t MYHOUSE_SCREEN_SLOT_TYPE = 0x10C0000F;
constexpr uint32_t MYHOUSE_SCREEN_CHOICES = 6;
constexpr const char* MYHOUSE_TUTORIAL_FIRST =
    "NS_Neighborhood.NS_tsTutorial.TbTutMyHouse_tnMyHouseFirstTime";
constexpr const char* MYHOUSE_TUTORIAL_REVISIT =
    "NS_Neighborhood.NS_tsTutorial.TbTutMyHouse_tnMyHouseRevisit";

// The Catacomb: the grid game's mode, the level offsets after the Jungle
// and after any other area, the grid level steps and the highest step, and
// the frames the screen stays dark before the game starts.
constexpr uint32_t CATACOMB_GRID_MODE = 2;
constexpr uint32_t CATACOMB_OFFSET_JUNGLE = 0x1C00007;
constexpr uint32_t CATACOMB_OFFSET_OTHER = 0x1C0000F;
constexpr uint32_t CATACOMB_GRID_LEVEL_STEP = 5;
constexpr uint32_t CATACOMB_GRID_LEVEL_HIGHEST = 4;
constexpr uint32_t CATACOMB_DARK_FRAMES = 3;
constexpr uint32_t CATACOMB_DOOR_MOVING = 1; // the board state that moves the doors

// The Catacomb's state. The grid record and table a task handed over stay
// until the next Init_Catacomb clears them; the game is the area's
// CurrentGridGame.
struct CatacombState {
    UtData* gridData = nullptr;
    uint32_t tableId = 0xFFFFFFFF;
    uint32_t frameCount = 0;
    bool created = false;
    uint32_t levelOffset = CATACOMB_OFFSET_OTHER;
    // Where the doors' shared texture animation stopped.
    float doorPosition = 0.0f;
};
extern CatacombState Catacomb;

// The Beach's submarine ride while it runs (level scope), or null.
extern SubmarineParade* BeachSubmarineRide;
