/*
 * Connects the engine to the game: start and exit, global resources, the mouse procedure of each
 * frame and a table of callbacks. GameApplication hands over Init_Engine, Exit_Engine and the
 * level table; GameApplicationServices hands over the game functions that other layers call.
 * Init_Engine fills one static record of run settings, which the small getters near the end read,
 * so they give real values only after it has run. Exit_Engine saves and closes the level before it
 * destroys the record keeper and starts the launcher.
 */
#include "game/shell/gs_game_hooks.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_device_texture.h"
#include "engine/host/host_process.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_child.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_ini.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_linkage.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/mp_rigid.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_random.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_state.h"
#include "game/avatar/av_status.h"
#include "game/avatar/av_walk_to.h"
#include "game/characters/ch_characters.h"
#include "game/shell/gs_buttons.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_level_table.h"
#include "game/shell/gs_loading_screen.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_model_icons.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_photo_subjects.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_signin.h"
#include "game/shell/gs_timed_events.h"
#include "game/shell/gs_tutorial_manager.h"
#include "game/shell/gs_user_folders.h"
#include "game/shell/gs_voice_prompts.h"
#include "learning/tr_tutrec.h"

#include <cstdio>

namespace {

constexpr uint32_t kObjectFlags = 0x10001;
constexpr int32_t kJpegQuality = 100;
constexpr uint32_t kParticleDefault = 1;
// Remainders 41 to 99 pass and 40 does not, so 59 of the 100 possible values choose the weather.
constexpr int32_t kWeatherChance = 40; // chosen when the draw modulo 100 is above it
constexpr uint32_t kDoubleClickMs = 333;
constexpr uint32_t kChannelNoClick = 0x4; // channel 0's flag that holds clicks back
constexpr uint32_t kLeftButton = 0x1;
constexpr UtKeyId dkDontSavePosOnExit = UtDictKeyConst("dkDontSavePosOnExit");

enum : uint32_t { kClickNone = 0, kClickHeld = 1, kClickReleased = 2 };

// Indexed by cursor number: Init_Engine loads name i into handle i, so the order here must follow
// the GS_CURSOR numbers.
const char* const kCursorNames[GS_CURSOR_COUNT] = {
    "IDC_CURSOR_ARROW",   "IDC_CURSOR_DOOR", "IDC_CURSOR_WALK",  "IDC_CURSOR_LEFT",
    "IDC_CURSOR_RIGHT",   "IDC_CURSOR_TALK", "IDC_CURSOR_BUILD", "IDC_CURSOR_DOWN",
    "IDC_CURSOR_INVALID", "IDC_CURSOR_STAR",
};

const char* const kGlobalArchives[] = {"GlobalObjectsDa.qvr", "AIDataAI.qvr", "TasksDa.qvr",
                                       "NPCGamesDa.qvr"};

// ResetRunState clears only the weather flags and the last release; the settings, the date and the
// cursors are filled by Init_Engine itself.
struct RunSettings {
    uint32_t saveLocation = GS_SAVE_LOCATION_DEFAULT;
    uint32_t particle = kParticleDefault;
    bool weatherChosen = false;
    bool weatherShown = false;
    R0LocalDate startDate{};
    HostCursor cursors[GS_CURSOR_COUNT] = {};
    uint32_t lastAcceptedRelease = 0; // engine time of the last release taken as a click
};

RunSettings& Run() {
    static RunSettings settings;
    return settings;
}

const UtString& Brvland() {
    static const UtString section("Brvland");
    return section;
}

// A string setting whose default is the value it holds.
void ReadString(const UtString& section, const char* key, UtString* value) {
    // A copy, because the read writes through value while it still needs the old text as its
    // default.
    const UtString start(*value);
    R0ConfigReadString(section, UtString(key), &start, value);
}

// The shadow map by the video memory in MB.
void ChooseShadows() {
    // The shift turns bytes into whole megabytes. A card with 128 MB gets a 2048 map with range 60
    // and far 55, one with 64 MB a 1024 map with range 50 and far 45, and one with 32 MB keeps 512
    // with the same 50 and 45.
    const uint32_t megabytes = R0GraphicsGetMemoryTotal(R0_GRAPHICS_MEMORY_VIDEO) >> 20;
    int32_t mapSize = 512;
    float range = 50.0f, far = 45.0f;
    if (megabytes >= 120) {
        mapSize = 2048;
        range = 60.0f;
        far = 55.0f;
    } else if (megabytes >= 60) {
        mapSize = 1024;
    }
    GrGraphicsManagerSetShadowMapSize(mapSize);
    GrGraphicsManagerSetShadowRange(range);
    GrGraphicsManagerSetShadowFar(far);
    GrGraphicsManagerSetShadowColor(0.6f, 0.6f, 0.6f, 0.0f);
}

// Drops the result of ChangeLevel, so a caller that goes through the service table does not learn
// that a load was refused.
void ChangeLevelService(int32_t levelId) {
    ChangeLevel(levelId);
}

MpPhysicsModule* ToyPhysicsService() {
    // Read at each call, so the table, which is built only once, still gives the physics of the
    // current level.
    return LevelToyPhysics;
}

// The tutorial manager's entries for the engine and the learning layer.
void TutorialClickService(int32_t interfaceId, int32_t elementId) {
    // The manager is looked up when the event arrives; without one the click is dropped. The two
    // services below do the same.
    if (CurrentTutorialManager != nullptr)
        CurrentTutorialManager->OnClick(interfaceId, elementId);
}
void TutorialItemService(UiItem* item) {
    if (CurrentTutorialManager != nullptr)
        CurrentTutorialManager->OnItemClicked(item);
}
void TutorialStartService(const UtString& name, bool markSeen, bool anyClickEnds) {
    if (CurrentTutorialManager != nullptr)
        CurrentTutorialManager->StartTutorial(UtDictKeyFromString(name), markSeen,
                                              anyClickEnds ? TUTORIAL_OPTION_ANY_CLICK_ENDS : 0);
}

// Must run before Init_Engine reads the settings and draws the weather, since it would clear the
// weather choice again.
void ResetRunState() {
    RunSettings& run = Run();
    run.weatherChosen = false;
    run.weatherShown = false;
    run.lastAcceptedRelease = 0;
    GsSetArrivalMarker(GS_NO_MARKER);
    // The run values of the parts that own them: ids -1, flags 0.
    LevelBaseResetRunState();
    MainInterfaceResetRunState();
    QuestManagerResetRunState();
    SigninResetRunState(); // the child's birthday among them
    ArrivalResetRunState();
    CamerasResetRunState();
    CharactersResetRunState();
    VoicePromptsResetRunState();
    UserFoldersResetRunState();
    ObjectHelpersResetRunState();
    ButtonsResetRunState();
    ObjectBehavioursResetRunState();
    WalkToResetRunState();
}

} // namespace

void Init_Engine(uint32_t*, uint32_t*) {
    RunSettings& run = Run();
    // Seeds the generator before the weather draw further down takes a number from it.
    UtSrand(uint32_t(R0GetTime()));
    HostSetErrorMode(HOST_SEM_FAILCRITICALERRORS);

    ObDrawSetCreatedHook(OnDrawObjectCreated);
    ObDrawSetDestroyedHook(OnDrawObjectDestroyed);
    AxHostInit();

    ClCollisionManager::SetObjectFlags(kObjectFlags);
    GrGraphicsManagerSetShadowsEnabled(1);

    ResetRunState();

    // Without the program's ini file the reads leave their outputs alone.
    run.saveLocation = GS_SAVE_LOCATION_DEFAULT;
    run.particle = kParticleDefault;
    R0ConfigReadInt(Brvland(), UtString("SaveLoc"), GS_SAVE_LOCATION_DEFAULT, &run.saveLocation);
    ReadString(Brvland(), "SaveFolder", &GsSaveFolder);
    ReadString(Brvland(), "SaveImageFolder", &GsSaveImageFolder);
    ReadString(Brvland(), "SaveRecordingFolder", &GsSaveRecordingFolder);
    ReadString(Brvland(), "PhotoImportFolder", &GsPhotoImportFolder);
    ReadString(Brvland(), "PromoFolder", &GsPromoFolder);
    ReadString(Brvland(), "MovieHouseMovieFolder", &GsMovieFolder);
    ReadString(Brvland(), "MusicMovieFolder", &GsMusicMovieFolder);
    ReadString(Brvland(), "ExtensionsFolder", &GsExtensionsFolder);
    R0ConfigReadInt(Brvland(), UtString("Particle"), kParticleDefault, &run.particle);
    // A Particle setting of 0 rules the weather out without a draw. Otherwise the choice is made
    // once here and holds for the run.
    run.weatherChosen = run.particle != 0 && UtRand() % 100 > kWeatherChance;
    run.weatherShown = false;
    ReadString(UtString("TUTREC"), "CompanyName", &GsCompanyName);

    // When the time cannot be converted the date is reset to its empty value, so GsStartDate does
    // not return a partly filled one.
    if (R0TimeToLocalDate(R0GetTime(), &run.startDate) == nullptr)
        run.startDate = R0LocalDate{};

    RsResourceManager::SetShowLoadProgress(false);
    RsResourceManager::SetLoadProgressHook(LoadingScreen::Draw);

    R0TextureSetJpegQuality(kJpegQuality);
    ChooseShadows();
    R0LinkageLoad();
    for (int32_t i = 0; i < GS_CURSOR_COUNT; ++i)
        run.cursors[i] = R0CursorLoad(kCursorNames[i]);
}

int32_t LoadGlobalResources(LevelInitInfo* info) {
    // The failure of an earlier init step is passed on unchanged and nothing is loaded; a null
    // info counts as no failure.
    if (info != nullptr && info->status < 0)
        return info->status;
    // One record keeper for the run: a second call has nothing to do.
    if (GetGlobalTUTREC() != nullptr)
        return 0;
    TUTREC::LoadContentResources();
    for (const char* archive : kGlobalArchives)
        RsResourceManager::LoadResourceFile(archive);
    return CreateGlobalTUTREC() ? 0 : -1;
}

void Exit_Engine(uint32_t*, uint32_t*) {
    // The order matters: saving the last level needs the avatar and the record keeper, and
    // CleanUpLevel flushes the keeper's users, so both come before the keeper is destroyed.
    // CleanUpLevel does not clear the level scope, which ChangeLevel does for itself, so it is
    // cleared here.
    SaveLastLevel();
    CleanUpLevel();
    GsLevelScopeClear();
    UtStrFixed<256> name;
    // A local buffer, because the name is still needed for the launcher after the keeper is gone.
    if (TUTREC* keeper = GetGlobalTUTREC())
        keeper->GetUserName(&name);
    DestroyGlobalTUTREC();
    // The name is the launcher's one argument; nobody signed in: none.
    const char* argument =
        UtStrGetLength(name.Buffer()) > 0 ? UtStrGetChars(name.Buffer()) : nullptr;
    R0LaunchProgram(GS_LAUNCHER_NAME, GS_LAUNCHER_LOCATION, argument, 0);
    R0LinkageUnload();
}

// Turns the mouse state of the frame into one click value for channel 0. A held left button wins
// over a release, and a release counts only when more than 333 ms have passed since the last one
// accepted. After one accepted at 1000, a release at 1333 is dropped and one at 1334 passes. A
// dropped release does not move the mark. The unsigned difference stays right when the millisecond
// counter wraps.
int32_t CursorIdleProc(ObBase*, uint32_t) {
    RunSettings& run = Run();
    const uint32_t held = R0MouseGetButtons();
    const uint32_t released = R0MouseGetButtonsReleased();
    const uint32_t now = EvEventManager::GetMilliseconds();
    uint32_t click = kClickNone;
    if (held & kLeftButton) {
        click = kClickHeld;
    } else if ((released & kLeftButton) && now - run.lastAcceptedRelease > kDoubleClickMs) {
        click = kClickReleased;
        run.lastAcceptedRelease = now;
    }
    // Only the click is held back; the position is still passed on, so the cursor keeps moving. A
    // release dropped here has already set lastAcceptedRelease.
    if (GrGraphicsManagerGetChannelMouseFlags(0) & kChannelNoClick)
        click = kClickNone;
    GrGraphicsManagerSetChannelMouse(0, R0MouseGetX(), R0MouseGetY(), click);
    return OB_RESULT_GO_ON;
}

void SaveLastLevel() {
    ObBase* avatar = AvatarObject();
    TUTREC* keeper = GetGlobalTUTREC();
    const uint16_t level = RsResourceManager::GetCurrentLevelID();
    // Nothing is written without an avatar or a keeper, in the credits, or when the avatar carries
    // the key that forbids it; the LastLevel value stored before then stays. The null test stands
    // before HasKey, which needs the object.
    if (avatar == nullptr || keeper == nullptr || level == GS_LEVEL_CREDITS ||
        avatar->HasKey(dkDontSavePosOnExit))
        return;
    keeper->SetUserValue(GsThisProduct, UtString("LastLevel"), UtVariant(uint32_t(level)), -1,
                         false);
}

// Reads the keys ext0, ext1 and so on, and stops at the first that is missing or empty, so the
// numbers must have no gap: with ext0 and ext2 only ext0 is loaded and the answer is 1. The count
// is of the names passed to the loader, whatever it returned for them.
int32_t LoadExtensionArchives(const UtString& listFile, const UtString& section) {
    int32_t count = 0;
    for (uint32_t n = 0;; ++n) {
        char key[16];
        // The longest possible key, ext4294967295, takes 13 characters and the end mark, 14 of the
        // 16 bytes.
        std::snprintf(key, sizeof key, "ext%u", n);
        UtString name;
        if (R0IniReadString(GS_EXTENSION_LOCATION, listFile, section, UtString(key), nullptr,
                            &name) < 0 ||
            UtStrGetLength(name.Buffer()) == 0)
            break;
        RsResourceManager::LoadExtension(UtStrGetChars(name.Buffer()), nullptr);
        ++count;
    }
    return count;
}

uint32_t GsSaveLocation() {
    return Run().saveLocation;
}
uint32_t GsParticleSetting() {
    return Run().particle;
}
bool GsWeatherChosen() {
    return Run().weatherChosen;
}
bool GsWeatherShown() {
    return Run().weatherShown;
}
void GsSetWeatherShown(bool shown) {
    Run().weatherShown = shown;
}
const R0LocalDate& GsStartDate() {
    return Run().startDate;
}
const char* GsCursorName(int32_t cursor) {
    return cursor >= 0 && cursor < GS_CURSOR_COUNT ? kCursorNames[cursor] : nullptr;
}
HostCursor GsCursorHandle(int32_t cursor) {
    // Gives 0 for a number out of range, and for every cursor until Init_Engine has loaded them.
    return cursor >= 0 && cursor < GS_CURSOR_COUNT ? Run().cursors[cursor] : 0;
}

const R0Application* GameApplication() {
    static const R0Application application{Init_Engine, Exit_Engine, GsLevelTable, GS_LEVEL_COUNT};
    return &application;
}

const R0ApplicationServices* GameApplicationServices() {
    static const R0ApplicationServices services = [] {
        // Filled once, at the first call; later calls return the same static table, so the pointer
        // stays valid for the run. An entry not assigned below keeps its value-initialized
        // default.
        R0ApplicationServices table{};
        table.AppPhysics = ToyPhysicsService;
        table.AvatarObject = AvatarObject;
        table.ChangeLevel = ChangeLevelService;
        table.CreateObjectItem = CreateObjectItem;
        table.Init_Scene = Init_Scene;
        table.LevelFormTypeTable = GsLevelFormTypes;
        table.VoicePromptQueueStart = VoicePromptQueueStartService;
        table.VoicePromptQueueStop = VoicePromptQueueStopService;
        table.ResetCameraSettings = ResetCameraSettings;
        // The learning house.
        table.VoicePromptQueueCreate = VoicePromptQueueCreateService;
        table.UpdateAvatarHeightMapStamp = UpdateAvatarHeightMapStamp;
        // A function and not a value, so that each call sees the flags as the console has them at
        // that moment. The small functions below that return globals work the same way.
        table.DeveloperFlags = [] { return CheatFlags; };
        table.GetAvatarState = GetAvatarState;
        table.SetAvatarState = SetAvatarStateService;
        // The Flash activities and the library house.
        table.PreviousLevelId = GsPreviousLevelId;
        table.SetArrivalMarkerName = GsSetArrivalMarkerName;
        // Passed as an untyped pointer, so the caller must cast it back to the queue's own type;
        // the quest manager in the next entry is passed the same way.
        table.AvatarVoicePromptQueue = [] { return static_cast<void*>(AvatarVoicePromptQueue); };
        table.CurrentQuestManager = [] { return static_cast<void*>(CurrentQuestManager); };
        table.FindMarkerObject = [](const char* name) {
            // The name is looked up first, and 0xFFFFFFFF means there is no such resource; the
            // caller then gets null and GetObject is not asked for the id -1.
            const uint32_t id = RsResourceManager::GetResourceIDByName(name);
            return id != 0xFFFFFFFF ? RsResourceManager::GetObject(int32_t(id)) : nullptr;
        };
        table.AreaLogicObject = [] { return LevelLogicObject; };
        table.QuestProc = QuestProc;
        table.CursorIdleProc = CursorIdleProc;
        table.ConsoleKeyProc = ConsoleKeyProc;
        table.TimedEventProc = TimedEventProc;
        // The 3D buttons.
        table.ButtonRolloverHandler = ButtonRolloverHandler;
        table.PlayButtonUpAnim = PlayButtonUpAnim;
        table.PlayButtonDisabledAnim = PlayButtonDisabledAnim;
        // Model and icon functions.
        table.SetModelMaterialColor = SetButtonMaterialColour;
        table.SetModelVertexColor = SetButtonVertexColour;
        table.CreateIconItem = CreateIconItem;
        // The in-world interface.
        table.GlobalInputHook = SoundChannelEventHook;
        // The player status.
        table.AvatarStatusGetLevel = AvatarStatusLevelService;
        table.AvatarStatusGetExperience = AvatarStatusExperienceService;
        table.AvatarStatusGetExperienceTarget = AvatarStatusExperienceNeededService;
        // The tutorials.
        table.TutorialManagerOnClick = TutorialClickService;
        table.TutorialManagerOnUiItemEvent = TutorialItemService;
        table.TutorialManagerStartTutorialByName = TutorialStartService;
        return table;
    }();
    return &services;
}
