// The indoor areas' inits and procedures, and the door callbacks every area
// registers in its click registry.
//
// The art house, the dress-up area and the movie house build on the level
// base's interior set-up (the art house does the set-up itself, without an
// in-world interface). What an init makes (the dress-up screen, the paint
// manager, the engagement interface, the movie player's catalogue) lasts
// until the next area change.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

class BrvCraftPaintManager;
class ObBase;

// Every door plays this sound on the clicks channel.
constexpr uint32_t GS_DOOR_SOUND = 0x21A00147;
// The areas' sound channels: spoken lines, area music, clicks and doors.
constexpr uint16_t GS_VOICE_CHANNEL = 1;
constexpr uint16_t GS_MUSIC_CHANNEL = 2;
constexpr uint16_t GS_CLICK_CHANNEL = 3;

// Door callbacks (click registry callbacks): the door sound, then the change
// to the area behind the door. True: the click was used.
bool ClickOn_AvatarTent();    // 1, with the trace "ClickOn_AvatarTent..."
bool ClickOn_MovieHouse();    // 11, with the trace "ClickOn_MovieHouse..."
bool ClickOn_LibraryHouse();  // 9
bool ClickOn_LearningHouse(); // 8
bool ClickOn_ArtHouse();      // 2
bool ClickOn_MountainTavi();  // 10
bool ClickOn_GroceryStore();  // 6
bool ClickOn_Catacomb();      // 4

// The area inits (the argument is not used); each returns 0.
int32_t Init_AVCreator(LevelInitInfo* info);
int32_t Init_ArtHouse(LevelInitInfo* info);
int32_t Init_MovieHouse(LevelInitInfo* info);

// The dress-up screen's done callback: stops the first-visit tutorial (and
// marks it seen), and the child arrives in the Neighborhood at the avatar
// creator's exit.
void AVCreatorDone();

// The binding init of the movie house's posters: the poster becomes
// clickable (ClickOn_MovieHouse, reach 17.0) only when the first "*.ini"
// file of "SaveLoc" / "CompanyName" / "MovieHouseMovieFolder" is not empty.
// The working directory is the program folder again afterwards.
void MovieHousePosterInit(ObBase* object, int32_t argument);
// The movie house's last procedure: 1101 every frame; once the player's quit
// is reported it stops the tutorial, closes the player and leaves to the
// Neighborhood or the Beach (with their markers) when the child came from
// there, else to the area the child came from.
int32_t MovieHouseProc(ObBase* object, uint32_t frameArgument);

// The art house's paint manager (level scope), or null.
extern BrvCraftPaintManager* ArtHousePaintManager;

// Tutorials of the indoor areas.
constexpr const char* GS_TUT_ARTHOUSE_FIRST =
    "NS_ArtHouse.NS_tsTutorial.TbTutArtHouse_tnArtHouseFirstTime";
constexpr const char* GS_TUT_ARTHOUSE_REVISIT =
    "NS_ArtHouse.NS_tsTutorial.TbTutArtHouse_tnArtHouseRevisit";
constexpr const char* GS_TUT_AVCREATOR_FIRST =
    "NS_AVCreator.NS_tsTutorial.TbTutAvatarCreator_tnAVFirstTime";
constexpr const char* GS_TUT_AVCREATOR_REVISIT =
    "NS_AVCreator.NS_tsTutorial.TbTutAvatarCreator_tnAVRevisit";
constexpr const char* GS_TUT_MOVIE_HOUSE_FIRST =
    "NS_MovieHouse.NS_tsTutorial.TbTutMovieHouse_tnMovieHouseFirstTime";

// The dress-up area.
constexpr const char* GS_AVCREATOR_SECTION = "AVCreator";
constexpr uint32_t GS_AVCREATOR_SCREEN = 0x11F00000;
constexpr int32_t GS_AVCREATOR_DONE_BUTTON = 0x12000004;
constexpr int32_t GS_AVCREATOR_HELP_BUTTON = 0x12000009;
constexpr int32_t GS_AVCREATOR_PREVIOUS_BUTTON = 0x1200000C;
constexpr int32_t GS_AVCREATOR_NEXT_BUTTON = 0x1200000D;
constexpr int32_t GS_AVCREATOR_MARKER = 0x12000000;
constexpr uint32_t GS_AVCREATOR_SLOT_TYPE = 0x10C00001;
constexpr uint32_t GS_AVCREATOR_CHOICES = 8;
constexpr uint32_t GS_AVCREATOR_MUSIC = 0x1A00000;
constexpr const char* GS_AVCREATOR_LIGHT_THEME = "lightThemeAvatarBuilder.txt";

// The movie house.
constexpr int32_t GS_MOVIE_SCREEN = 0x1F00000;
constexpr int32_t GS_MOVIE_QUIT_BUTTON = 0x2000001;
constexpr int32_t GS_MOVIE_PLAY_BUTTON = 0x2000003;
constexpr int32_t GS_MOVIE_STOP_BUTTON = 0x2000006;
constexpr int32_t GS_MOVIE_PREVIOUS_BUTTON = 0x2000004;
constexpr int32_t GS_MOVIE_NEXT_BUTTON = 0x2000005;
constexpr uint32_t GS_MOVIE_COVER_OBJECT = 0x20C000C0;
constexpr int32_t GS_MOVIE_COVER_X = 401;
constexpr int32_t GS_MOVIE_COVER_Y = 523;
constexpr uint32_t GS_MOVIE_COVER_SIZE = 128;
constexpr int32_t GS_MOVIE_WINDOW_LEFT = 158;
constexpr int32_t GS_MOVIE_WINDOW_TOP = 68;
constexpr int32_t GS_MOVIE_WINDOW_RIGHT = 479;
constexpr int32_t GS_MOVIE_WINDOW_BOTTOM = 359;
constexpr int32_t GS_MOVIE_SOUND_BUTTON = 0x2000002;
constexpr uint32_t GS_MOVIE_BUTTON_SOUND = 0x11A00002;
// Played on the voice channel when the child's level rose above the
// movie house record's "LastLevelUnlocked".
constexpr uint32_t GS_MOVIE_NEW_LEVEL_SOUND = 0x11A00006;
constexpr const char* GS_MOVIE_HOUSE_RECORD = "MovieHouse";
constexpr float GS_MOVIE_POSTER_REACH = 17.0f;
