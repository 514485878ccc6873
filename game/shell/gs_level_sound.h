// The sound layer of an area: channels, listener, groups, the channels'
// event hook, and the music controller that fades the theme music on
// channel 0.
//
// Channels of the game shell: 0 theme music, 1 voice lines (group
// "Dialog"), 2 area music, 3 clicks and doors; 8 to 30 are handed out to
// sounds that ask for any free channel.
//
// Theme music is asked for on the controller: set dkMusicID (and
// dkMusicMaxVolume if wanted), then its next check to now. dkMusicID -1 and
// the next check now fade the music out and stop it.
#pragma once

#include "engine/util/ut_key.h"

#include <cstdint>

class ObBase;

constexpr uint16_t GS_CHANNEL_THEME_MUSIC = 0;
constexpr uint16_t GS_CHANNEL_VOICE = 1;
constexpr uint16_t GS_CHANNEL_AREA_MUSIC = 2;
constexpr uint16_t GS_CHANNEL_CLICKS = 3;
constexpr uint16_t GS_FREE_CHANNEL_FIRST = 8;
constexpr uint16_t GS_FREE_CHANNEL_LAST = 30;

// The controller's keys (those without a name anywhere are given by id).
constexpr UtKeyId dkMusicID = 0xF6F3D60Au;               // u32 sound id, -1 none
constexpr UtKeyId dkMusicMaxVolume = 0x6DEBD6CDu;        // float target of the fade
constexpr UtKeyId GS_MUSIC_NEXT_CHECK_KEY = 0xA1C0279Du; // u32 engine ms
// The world object's key holding the controller's instance id.
constexpr UtKeyId GS_WORLD_MUSIC_CONTROLLER_KEY = 0x0017D979u;

constexpr uint32_t GS_MUSIC_NONE = 0xFFFFFFFFu;
constexpr float GS_MUSIC_FADE_STEP = 0.4f;        // volume per frame
constexpr uint32_t GS_MUSIC_CHECK_MS = 36000000u; // ten hours
constexpr float GS_SOUND_ROLLOFF_SCALE = 8.0f;

// The area's music controller, null outside an area (level scope).
extern ObBase* LevelMusicController;
// False: a check leaves the music as it is. True in the data.
extern bool LevelMusicSwitch;

// Prepares the sound layer for the area being set up and makes its music
// controller.
void SetUpLevelSound();

// Behaviour procedures of the controller; both give 1101.
int32_t MusicControllerProc(ObBase* controller, uint32_t frameArgument);
int32_t SoundListenerProc(ObBase* controller, uint32_t frameArgument);
