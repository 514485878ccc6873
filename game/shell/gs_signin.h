// The sign-in area (level 17), where every run starts: the maker's logo and
// the product logo, then the sign-in screen with the children the record
// keeper knows. Signing in starts the child's session and takes the child to
// the area where the last session ended; a child's very first sign-in plays
// the intro video first.
//
// The area's logic object runs SplashBehaviourList (the two logos, then the
// screen) and then SigninBehaviourList (gs_behaviours.h), whose SigninLeaveProc
// leaves the area once the intro video is over and whose SigninQuitProc ends
// the program once the exit dialog set the quit flag.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

class ObBase;
class R0NativeControl;
class UiInterface;
class UtString;
struct R0MediaItem;

int32_t Init_Signin(LevelInitInfo* info);
// Shows the first logo, and after 5000 ms or a released mouse button the
// second: 1104 while the first shows, 1103 once the second is up.
int32_t SigninSplashProc(ObBase* object, uint32_t frameArgument);
// After the second logo's 5000 ms or a released button: the logos go, the
// sign-in screen comes and the logic object takes SigninBehaviourList.
int32_t SigninStartProc(ObBase* object, uint32_t frameArgument);
// Runs the preview's blink step; once the intro video has ended, destroys it
// and changes to the child's last area. 1101.
int32_t SigninLeaveProc(ObBase* object, uint32_t frameArgument);
// 1199 once the quit flag is set, else 1101.
int32_t SigninQuitProc(ObBase* object, uint32_t frameArgument);
// The intro video's media callback: the end, and the pointer and key
// events that skip the video (kinds 0, 1, 2 and 4), count as its end.
void IntroVideoCallback(R0MediaItem* item, int32_t kind, int32_t value, void* userData);

// The logic object's list while the logos show.
extern const ObjectBehaviour SplashBehaviourList[3];

// ---- The session ----------------------------------------------------------

// The area a signing-in child goes to, from the child's "LastLevel": a stored
// 15 becomes 16, and anything that is not a u32 naming a playable area (1, 2,
// 3, 4, 6 to 16) becomes 1, the avatar creator; so do a missing entry and no
// open child.
uint16_t SigninLastLevel();
// Reads "BirthdayMonth" and "BirthdayDay" from the child's "PlayerAttr"
// attributes into the birthday globals; missing values, values of another
// type and a month outside 1 to 12 or a day outside 1 to 31 give no birthday
// (both 0).
void SigninReadBirthday();
// Marks the open child as chosen on this screen: its value named by the
// record keeper's AppName becomes 99. False without an open child.
bool SigninMarkChosen();

// What SignIn does once the name is taken: opens (or creates) the child of
// that name, marks it chosen, empties "SessionData", stores the preview's
// type key under dkAvatarID (previewModel may be null: none is stored) and
// the name as the global user's "LastUser", reads the birthday, closes the
// screen (screen may be null) and the area, and either changes to the
// child's last area or, on the first sign-in, sets "PlayedIntroVideo" and
// starts the intro video. The ChangeLevel result, SIGNIN_INTRO_STARTED
// while the video plays, or SIGNIN_NOT_OPENED (nothing changed) when the
// child could not be opened.
constexpr int32_t SIGNIN_INTRO_STARTED = 1;
constexpr int32_t SIGNIN_NOT_OPENED = -1;
int32_t SigninEnterGame(const UtString& name, ObBase* previewModel, UiInterface* screen);

// ---- Values and resources --------------------------------------------------

constexpr uint32_t SIGNIN_LOGO_MS = 5000;
constexpr uint32_t SIGNIN_LOGO_OBJECT = 0x20C000C0; // the icons' textured object
constexpr int32_t SIGNIN_LOGO_PRIORITY = 10;
constexpr int32_t SIGNIN_LOGO_RESOLUTION = 512;
constexpr const char* SIGNIN_FIRST_LOGO = "QVLogo.jpg";
constexpr const char* SIGNIN_SECOND_LOGO = "Meadowplay.jpg";
constexpr uint32_t SIGNIN_START_SOUND = 0x11A0000A;
constexpr const char* SIGNIN_EXTENSION_SECTION = "Global";
constexpr const char* SIGNIN_LIGHT_THEME_FILE = "lightThemeAvatarBuilder.txt";
constexpr float SIGNIN_AMBIENT = 0.6f;
constexpr uint16_t SIGNIN_FIRST_FREE_CHANNEL = 8;
constexpr uint16_t SIGNIN_LAST_FREE_CHANNEL = 30;
constexpr uint16_t SIGNIN_VOICE_CHANNEL = 1;
constexpr const char* SIGNIN_FIRST_TIME_TUTORIAL =
    "NS_SignIn.NS_tsTutorial.TbTutSignIn_tnSignInFirstTime";
constexpr const char* SIGNIN_INTRO_VIDEO_FILE = "MdIntroBox1.wmv";
constexpr uint32_t SIGNIN_CHOSEN_VALUE = 99;
constexpr uint16_t SIGNIN_FIRST_AREA = 1;             // the avatar creator
constexpr uint32_t SIGNIN_AVATAR_ID_KEY = 0xC420330A; // dkAvatarID

// The record values of a session.
constexpr const char* SIGNIN_LAST_USER = "LastUser";
constexpr const char* SIGNIN_SESSION_DATA = "SessionData";
constexpr const char* SIGNIN_PLAYED_INTRO = "PlayedIntroVideo";
constexpr const char* SIGNIN_LAST_LEVEL = "LastLevel";
constexpr const char* SIGNIN_PLAYER_ATTRIBUTES = "PlayerAttr";
constexpr const char* SIGNIN_BIRTHDAY_MONTH = "BirthdayMonth";
constexpr const char* SIGNIN_BIRTHDAY_DAY = "BirthdayDay";

// ---- The area's globals -----------------------------------------------------

class SigninInterface;
// The sign-in screen (level scope), or null.
extern SigninInterface* SigninScreen;
// The logos' interface while they show (level scope), or null.
extern UiInterface* SigninLogoInterface;
// Makes the sign-in screen on the current area (null when it cannot be).
SigninInterface* SigninCreateInterface();
// The interface of the screen, or null.
UiInterface* SigninScreenInterface(SigninInterface* screen);
// The preview's avatar model of the screen, or null.
ObBase* SigninScreenPreviewModel(SigninInterface* screen);

// The intro video's media item while it plays (level scope), else null.
extern R0NativeControl* SigninIntroVideo;

// Run state of the sign-in screen, cleared at start-up: the intro video's
// end counter, the quit flag and the signed-in child's birthday.
extern uint32_t SigninIntroVideoEnds;
extern bool SigninQuit;
extern uint32_t SigninBirthdayMonth;
extern uint32_t SigninBirthdayDay;
void SigninResetRunState();
