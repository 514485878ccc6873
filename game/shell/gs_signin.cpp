/*
 * Runs the sign-in area from its set-up to the change into the child's area. Init_Signin creates
 * the logic object, whose behaviour list shows two timed logos, then builds the screen and swaps
 * the list for one that waits for the video's end or the quit flag. The screen calls
 * SigninEnterGame, which writes the session into the record and either changes the area at once or
 * starts the video. In the second case the media callback raises a counter, and SigninLeaveProc
 * makes the change in a later run.
 */
#include "game/shell/gs_signin.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_media_item.h"
#include "engine/graphics/r0_texture_load.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/graphics/ui_native_control.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_results.h"
#include "engine/util/fl_dir.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_avatar.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_light_themes.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_model_icons.h"
#include "game/shell/gs_object_helpers_local.h"
#include "game/shell/gs_tutorial_manager.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"

#include <new>

SigninInterface* SigninScreen = nullptr;
UiInterface* SigninLogoInterface = nullptr;
R0NativeControl* SigninIntroVideo = nullptr;

// Run in this order: SigninSplashProc has to come first because it sets the time that
// SigninStartProc waits for. The null closes the list.
const ObjectBehaviour SplashBehaviourList[3] = {SigninSplashProc, SigninStartProc, nullptr};

namespace {

using GsHelperKeys::dkNextTime;

constexpr int32_t kNextProcedureNextFrame = 1103;
constexpr uint32_t kTextureKindImage = 1;
constexpr uint16_t kThemeMusicChannel = 0;
constexpr uint16_t kLevelCreditsFirstAfter = GS_LEVEL_CREDITS + 1;
constexpr uint16_t kLevelPetHouse = 15;
constexpr uint16_t kLevelZidodor = 16;
constexpr uint32_t kMonths = 12;
constexpr uint32_t kDays = 31;

TUTREC* Keeper() {
    return GetGlobalTUTREC();
}

UtString Text(const char* text) {
    return UtString(text);
}

// A u32 value of the open child's product record, or `absent`.
uint32_t ChildU32(const char* key, uint32_t absent) {
    TUTREC* keeper = Keeper();
    UtVariant value;
    if (keeper == nullptr || !keeper->GetUserValue(GsThisProduct, Text(key), value, -1, false) ||
        value.GetType() != UT_TYPE_ULONG)
        return absent;
    return value.GetU32();
}

// Zero stands for a missing attribute or one of another type. That works for SigninReadBirthday
// because months and days count from 1. The child must not be null.
uint32_t AttributeU32(QVUser* child, const char* key) {
    UtVariant value;
    if (!child->GetAttribute(Text(SIGNIN_PLAYER_ATTRIBUTES), UtDictKeyFromName(key), value, -1) ||
        value.GetType() != UT_TYPE_ULONG)
        return 0;
    return value.GetU32();
}

// Now is past the logic object's dkNextTime (wrap-safe), or a mouse button
// went up: the logo's time is over.
bool LogoOver(ObBase* object) {
    const UtDict::Iterator it = object->Find(dkNextTime);
    const uint32_t next = it != object->end() ? it->second.GetU32() : 0;
    // The unsigned difference read as signed survives the wrap of the clock: with next at 100 and
    // the clock at 4294967280, 16 before the wrap, the result is 116 ms still to go. At exactly
    // the due time it is 0 and the logo stays.
    const int32_t left = int32_t(next - EvEventManager::GetMilliseconds());
    return left < 0 || R0MouseGetButtonsReleased() != 0;
}

// Besides starting the wait, this creates the dkNextTime entry by which SigninSplashProc knows
// that its first run is over.
void StartLogoTime(ObBase* object) {
    (*object)[dkNextTime] = UtVariant(uint32_t(EvEventManager::GetMilliseconds() + SIGNIN_LOGO_MS));
}

// An icon of the picture in the program's folder, on the logos' interface.
void ShowLogo(const char* picture) {
    if (SigninLogoInterface == nullptr)
        return;
    const int32_t texture = R0TextureLoadDefault(R0_LOC_APPDIR_ID, picture, kTextureKindImage, 0);
    UiItem* icon =
        CreateIconItem(uint32_t(texture), SIGNIN_LOGO_OBJECT, 0, SIGNIN_LOGO_PRIORITY, false);
    // The icon belongs to the interface only once Add has taken it; a refused one is deleted here.
    if (icon != nullptr && !SigninLogoInterface->Add(icon))
        delete icon;
}

void DropLogos() {
    if (SigninLogoInterface != nullptr)
        SigninLogoInterface->RemoveAndDelete();
    SigninLogoInterface = nullptr;
}

// The light rows' objects, each a fresh instance of its kind; an object
// that is not a light is killed and its row gets none.
void CreateRowLights() {
    // The kinds repeat over the rows: with three kinds, rows 0 to 4 would get kinds 0, 1, 2, 0 and
    // 1.
    for (uint32_t i = 0; i < LIGHT_THEME_ROW_COUNT; ++i) {
        ObBase* made =
            RsResourceManager::CreateObject(LEVEL_THEME_LIGHT_FIRST + i % LEVEL_THEME_LIGHT_KINDS);
        if (made != nullptr && !GsIsClass(made, OB_LIGHT)) {
            made->Kill();
            made = nullptr;
        }
        GsLightRows[i].light.Set(made);
        if (made != nullptr)
            EvEventManager::ActivateObject(made);
    }
}

// Looks for the intro video below the save location's company and movie
// folders and plays it over the first camera's viewport: true when it plays.
// The working location is the program's folder again on every path.
bool StartIntroVideo(UiInterface* screen) {
    const UtString file = Text(SIGNIN_INTRO_VIDEO_FILE);
    // The order matters: the movie folder is looked up from the company folder just entered, and
    // the file from the movie folder. The first step that fails skips the rest.
    const bool found = FlSetWorkingDir(GsSaveLocation(), &GsCompanyName) == 0 &&
                       FlSetWorkingDir(R0_LOC_CURRENTDIR_ID, &GsMovieFolder) == 0 &&
                       FlFileExists(R0_LOC_CURRENTDIR_ID, SIGNIN_INTRO_VIDEO_FILE);
    R0MediaItem* video = nullptr;
    if (found) {
        int32_t top = 0, bottom = 0, left = 0, right = 0;
        if (ObCamera* camera = GrGraphicsManagerGetFirstCamera())
            camera->GetViewportRect(&top, &bottom, &left, &right);
        // The file name is relative to the movie folder, so the item has to be made before the
        // working location is set back.
        video = R0MediaItemCreate(0, 0, left, top, right, bottom, R0_LOC_CURRENTDIR_ID, &file);
    }
    FlSetWorkingDir(R0_LOC_APPDIR_ID, nullptr);
    // A video without player would never end: the child goes straight on.
    if (video != nullptr && video->player == nullptr) {
        R0MediaItemDestroy(video);
        video = nullptr;
    }
    if (video == nullptr)
        return false;
    GsLevelScoped(&SigninIntroVideo, static_cast<R0NativeControl*>(video));
    // Set before playing starts, so an end reported early is counted as well.
    R0MediaItemSetCallback(video, IntroVideoCallback, nullptr);
    R0MediaItemSetVisible(video, true);
    R0MediaItemPlay(video);
    if (screen != nullptr)
        screen->SetVisibility(false);
    return true;
}

} // namespace

int32_t Init_Signin(LevelInitInfo*) {
    LoadExtensionArchives(Text(GS_EXTENSION_LIST), Text(SIGNIN_EXTENSION_SECTION));

    // The free range of 8 to 30 leaves out the channels addressed by number: 0 for the theme
    // music, 1 for the voice and 3 for the turn arrows.
    uint16_t first = SIGNIN_FIRST_FREE_CHANNEL, last = SIGNIN_LAST_FREE_CHANNEL;
    SnSoundManager::SetFreeChannelRange(&first, &last);
    SnSoundManager::SetChannelCallback(SIGNIN_VOICE_CHANNEL, SoundChannelEventHook);
    SnSoundManager::SetChannelGroup(SIGNIN_VOICE_CHANNEL, UtStrGetChars(GsVoiceGroupName.Buffer()));

    ObBase* logic = GsLevelScoped(&LevelLogicObject, RsResourceManager::CreateBaseObject());
    if (logic != nullptr)
        EvEventManager::ActivateObject(logic);
    if (TUTREC* keeper = Keeper())
        keeper->OpenUser(Text(""), false, true, false);
    if (logic != nullptr)
        logic->SetBehaviourList(SplashBehaviourList);
    CreateConsoleInterface();

    CreateRowLights();
    LoadLightTheme(Text(SIGNIN_LIGHT_THEME_FILE));
    GrGraphicsManagerSetAmbientColor(SIGNIN_AMBIENT, SIGNIN_AMBIENT, SIGNIN_AMBIENT, 1.0f);

    SnSoundManager::PlayDefault(SIGNIN_START_SOUND, nullptr);
    CreateTutorialManager();
    UtDebugPrint("Init_Signin... Executed.\n");
    return 0;
}

// The first run, known by the missing dkNextTime, starts the clock and puts up the first logo;
// later runs wait. When the time is over, the icon is exchanged on the same interface. If no
// interface could be made, the waits still pass and the area goes on without logos.
int32_t SigninSplashProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    if (object->Find(dkNextTime) == object->end()) {
        StartLogoTime(object);
        UiInterface* logos = new (std::nothrow) UiInterface();
        GsLevelScoped(&SigninLogoInterface, logos);
        if (logos != nullptr) {
            logos->SetNativeResolution(SIGNIN_LOGO_RESOLUTION, SIGNIN_LOGO_RESOLUTION);
            ShowLogo(SIGNIN_FIRST_LOGO);
            GrGraphicsManagerAddInterface(0, logos);
        }
    }
    if (!LogoOver(object))
        return OB_RESULT_STAY;
    if (SigninLogoInterface != nullptr) {
        if (UiItem* shown = SigninLogoInterface->GetItemAt(0)) {
            SigninLogoInterface->Remove(shown);
            delete shown;
        }
    }
    ShowLogo(SIGNIN_SECOND_LOGO);
    // A fresh wait for the second logo; with the old time SigninStartProc could find it already
    // over and drop the logo at once.
    StartLogoTime(object);
    return kNextProcedureNextFrame;
}

int32_t SigninStartProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    if (!LogoOver(object))
        return OB_RESULT_STAY;
    DropLogos();
    GsLevelScoped(&SigninScreen, SigninCreateInterface());
    object->SetBehaviourList(SigninBehaviourList);
    if (CurrentTutorialManager != nullptr)
        CurrentTutorialManager->StartTutorialByName(SIGNIN_FIRST_TIME_TUTORIAL, true, true);
    return kNextProcedureNextFrame;
}

// The video is destroyed here and not in its callback, which leaves the item alone while it is
// still reporting an event.
int32_t SigninLeaveProc(ObBase*, uint32_t frameArgument) {
    if (SigninScreen != nullptr) {
        if (ObBase* model = SigninScreenPreviewModel(SigninScreen))
            AvatarBlinkProc(model, frameArgument);
    }
    // Several ends may be counted between two runs, such as a key and a click; any number above 0
    // leads to one change.
    if (SigninIntroVideoEnds == 0)
        return OB_RESULT_GO_ON;
    // Once: the video is forgotten and its ends counted afresh before the
    // change, so a refused change neither destroys it again nor repeats.
    if (SigninIntroVideo != nullptr) {
        R0MediaItemDestroy(SigninIntroVideo);
        SigninIntroVideo = nullptr;
    }
    SigninIntroVideoEnds = 0;
    // The area is read again from the open child, since SigninEnterGame returned when the video
    // started and kept no target.
    ChangeLevel(SigninLastLevel());
    return OB_RESULT_GO_ON;
}

int32_t SigninQuitProc(ObBase*, uint32_t) {
    return SigninQuit ? OB_RESULT_STOP : OB_RESULT_GO_ON;
}

// Only counts, and leaves the reaction to SigninLeaveProc. Other kinds are ignored.
void IntroVideoCallback(R0MediaItem*, int32_t kind, int32_t, void*) {
    if (kind == 0 || kind == 1 || kind == 2 || kind == AX_MEDIA_ENDED)
        ++SigninIntroVideoEnds;
}

uint16_t SigninLastLevel() {
    // Checked in full width before the narrowing cast: a stored 65538 gives 1 here, while cut to
    // 16 bits first it would pass as area 2. A stored 5, the credits, also gives 1.
    const uint32_t stored = ChildU32(SIGNIN_LAST_LEVEL, SIGNIN_FIRST_AREA);
    if (stored == kLevelPetHouse)
        return kLevelZidodor;
    const bool playable = (stored >= SIGNIN_FIRST_AREA && stored < GS_LEVEL_CREDITS) ||
                          (stored >= kLevelCreditsFirstAfter && stored <= kLevelZidodor);
    return playable ? uint16_t(stored) : SIGNIN_FIRST_AREA;
}

void SigninReadBirthday() {
    // Cleared first, so that an early return cannot leave the previous child's birthday behind.
    SigninBirthdayMonth = 0;
    SigninBirthdayDay = 0;
    TUTREC* keeper = Keeper();
    QVUser* child = keeper != nullptr ? keeper->GetCurrentUser() : nullptr;
    if (child == nullptr)
        return;
    const uint32_t month = AttributeU32(child, SIGNIN_BIRTHDAY_MONTH);
    const uint32_t day = AttributeU32(child, SIGNIN_BIRTHDAY_DAY);
    // Month and day count only as a pair: month 13 with day 5 leaves both at 0.
    if (month < 1 || month > kMonths || day < 1 || day > kDays)
        return;
    SigninBirthdayMonth = month;
    SigninBirthdayDay = day;
}

bool SigninMarkChosen() {
    TUTREC* keeper = Keeper();
    if (keeper == nullptr)
        return false;
    UtStrFixed<256> appName;
    keeper->GetAppName(&appName);
    return keeper->SetUserValue(GsThisProduct, UtString(appName), UtVariant(SIGNIN_CHOSEN_VALUE),
                                -1, false);
}

int32_t SigninEnterGame(const UtString& name, ObBase* previewModel, UiInterface* screen) {
    TUTREC* keeper = Keeper();
    if (keeper == nullptr || UtStrGetLength(name.Buffer()) == 0 ||
        !keeper->OpenUser(name, false, true, false) || keeper->GetCurrentUser() == nullptr)
        return SIGNIN_NOT_OPENED;

    SigninMarkChosen();
    keeper->SetUserValue(GsThisProduct, Text(SIGNIN_SESSION_DATA), UtVariant(UtData()), -1, false);
    if (previewModel != nullptr)
        keeper->SetUserValueById(GsThisProduct, SIGNIN_AVATAR_ID_KEY,
                                 UtVariant(previewModel->GetTypeKey()), -1, false);
    // The final true addresses the global user instead of the open child, which lets
    // SigninInterface find the name before a child is chosen.
    keeper->SetUserValue(GsThisProduct, Text(SIGNIN_LAST_USER), UtVariant(name), -1, true);
    SigninReadBirthday();

    RsResourceManager::SetShowLoadProgress(true);
    if (screen != nullptr)
        screen->SetCursorInteractive(false);
    CleanUpLevel();
    SnSoundManager::Stop(kThemeMusicChannel);
    if (CurrentTutorialManager != nullptr)
        CurrentTutorialManager->StopTutorialByName(SIGNIN_FIRST_TIME_TUTORIAL);

    const uint16_t target = SigninLastLevel();
    // Only a stored 1 skips the video; a missing entry reads as 0 and plays it.
    if (ChildU32(SIGNIN_PLAYED_INTRO, 0) == 1)
        return ChangeLevel(target);
    // Set before the video starts: quitting during it does not repeat it.
    keeper->SetUserValue(GsThisProduct, Text(SIGNIN_PLAYED_INTRO), UtVariant(uint32_t(1)), -1,
                         false);
    // A video that starts leaves the area change to SigninLeaveProc; a missing file or player
    // falls through to a direct change.
    if (StartIntroVideo(screen))
        return SIGNIN_INTRO_STARTED;
    return ChangeLevel(target);
}
