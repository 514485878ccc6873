// Changing area: every move from one area to another goes through
// ChangeLevel, which closes the current area, remembers where the child came
// from, prepares the loading screen and asks the engine for the level.
#pragma once

#include <cstdint>

constexpr uint16_t GS_NO_LEVEL = 0xFFFF;
constexpr uint32_t GS_NO_MARKER = 0xFFFFFFFF;
constexpr uint16_t GS_LEVEL_SIGNIN = 17;

// The level left by the last ChangeLevel (GS_NO_LEVEL before the first).
uint16_t GsPreviousLevelId();
void GsSetPreviousLevelId(uint16_t level);
// The key id of the marker the avatar arrives at in the next area
// (GS_NO_MARKER: none); set just before ChangeLevel or by the area's init,
// consumed by the arrival.
uint32_t GsArrivalMarker();
void GsSetArrivalMarker(uint32_t markerKey);
// The marker's key id of a name.
void GsSetArrivalMarkerName(const char* name);

// Cleans up, remembers the current level as the previous one and asks the
// engine to load the level (0xFFFF in the low 16 bits: the previous level)
// at once: the engine's result, negative when refused (-3011 while a load
// or switch is pending). An accepted request clears the level scope; a
// refused one releases the loading screen's textures and shows the cursor.
int32_t ChangeLevel(int32_t levelId);
// The same clean-up as when leaving an area (also at exit and at sign-in).
void CleanUpLevel();

// The arrival marker names of the areas.
constexpr const char* GS_MARKER_AVATAR_CREATOR_EXIT = "NS_Neighborhood.Marker_AvatarCreatorExit";
constexpr const char* GS_MARKER_BEACH_ART_HOUSE_EXIT = "NS_Beach.Marker_ArtHouseExit";
constexpr const char* GS_MARKER_NEIGHBORHOOD2_ART_HOUSE_EXIT =
    "NS_Neighborhood2.Marker_ArtHouseExit";
constexpr const char* GS_MARKER_MOVIE_HOUSE_EXIT = "NS_Neighborhood.Marker_MovieHouseExit";
constexpr const char* GS_MARKER_CATCH_EXIT = "NS_Beach.Marker_CatchExit";
constexpr const char* GS_MARKER_CREDITS_AVATAR = "NS_Credits.Marker_CreditsAvatar";
constexpr const char* GS_MARKER_SUB_EXIT = "NS_Beach.Marker_SubExit";
constexpr const char* GS_MARKER_FIRE_HOUSE_EXIT = "NS_MdTown.Marker_FireHouseExit";
constexpr const char* GS_MARKER_POST_OFFICE_EXIT = "NS_MdTown.Marker_PostOfficeExit";
