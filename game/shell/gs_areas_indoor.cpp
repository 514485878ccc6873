/*
 * Builds the art house, the dress-up area and the movie house, and handles the ways out of the
 * last two. Each init sets up the level first, then its own screen or manager, and ties that to
 * the level scope so that it ends with the area. The movie house differs in that its player,
 * GsMoviePlayer, is a global that Init_MovieHouse starts and MovieHouseProc polls for the quit.
 * AVCreatorDone and MovieHouseProc name the arrival marker, where there is one, before they ask
 * for the level change.
 */
#include "game/shell/gs_areas_indoor.h"

#include "engine/graphics/u3d_movie_player.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_results.h"
#include "engine/util/fl_dir.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_avatar_builder.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_status.h"
#include "game/characters/ch_characters.h"
#include "game/characters/ch_voice_over.h"
#include "game/creative/cr_build_mode.h"
#include "game/creative/cr_paint_manager.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_level_sound.h"
#include "game/shell/gs_level_table.h"
#include "game/shell/gs_light_themes.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_catalogue.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_tasks.h"
#include "game/shell/gs_timed_events.h"
#include "game/shell/gs_tutorial_manager.h"
#include "game/shell/gs_voice_prompts.h"
#include "learning/tr_tutrec.h"

#include <new>

BrvCraftPaintManager* ArtHousePaintManager = nullptr;

namespace {

// Tutorials started by an area's init: clicks in the world may end them.
constexpr uint32_t kWorldClickEnds = 1;
constexpr uint32_t kNoOptions = 0;

// The channel comes in by value, so its address can be handed to PlaySound even when the caller
// gives a constant such as GS_MUSIC_CHANNEL.
void PlayOn(uint16_t channel, uint32_t sound) {
    SnSoundManager::PlaySound(sound, &channel, SN_SETTINGS_OF_SOUND, SN_PRIORITY_OF_SOUND, true,
                              nullptr);
}

// The first-visit tutorial, or the revisit one when the child has seen it;
// a revisit tutorial that does not start is left.
void StartAreaTutorial(const char* firstVisit, bool markFirstSeen, const char* revisit,
                       bool markRevisitSeen, uint32_t options) {
    TutorialManager* tutorials = CurrentTutorialManager;
    if (tutorials == nullptr)
        return;
    // The false return is the one sign used here for "already seen", so a first-visit tutorial
    // that fails to start for another reason also leads to the revisit one.
    if (!tutorials->StartTutorialByName(firstVisit, markFirstSeen, options))
        tutorials->StartTutorialByName(revisit, markRevisitSeen, options);
}

// Without a status the level is 0, and as the levels are unsigned no stored level is below it, so
// the movie house then plays no new-level line.
uint32_t PlayerLevel() {
    return CurrentAvatarStatus != nullptr ? CurrentAvatarStatus->GetLevel() : 0;
}

// "LastLevelUnlocked" of the child's movie house record, in its first row
// as the other records keep it, else in the record's own entry: false
// without a record or a number there.
bool MovieHouseLastLevel(uint32_t* level) {
    TUTREC* keeper = GetGlobalTUTREC();
    UtVariant value;
    // The type is checked before GetUtData, so a record stored as something other than a UtData
    // counts as no record.
    if (keeper == nullptr ||
        !keeper->GetUserValue(GsThisProduct, UtString(GS_MOVIE_HOUSE_RECORD), value, -1, false) ||
        value.GetType() != UT_TYPE_UTDATA)
        return false;
    UtData record = value.GetUtData();
    const UtKeyId key = UtDictKeyFromString(GsLastLevelUnlockedName);
    // Row 0 is tried first and wins; -1 addresses the record's own entry and is read only when row
    // 0 holds no number.
    for (int32_t row : {0, -1}) {
        // A fresh variant for each row keeps the result of one lookup from being taken for the
        // next.
        UtVariant last;
        record.GetValue(nullptr, key, last, row);
        if (last.GetType() == UT_TYPE_ULONG) {
            *level = last.GetU32Const();
            return true;
        }
        // A negative number becomes 0. Cast directly, -1 would turn into 4294967295 and the
        // child's level could never be above it.
        if (last.GetType() == UT_TYPE_SLONG) {
            *level = last.GetS32Const() > 0 ? uint32_t(last.GetS32Const()) : 0;
            return true;
        }
    }
    // *level is untouched here, so a caller has to test the result before it uses the number.
    return false;
}

// "CompanyName" / "MovieHouseMovieFolder", below the save location: where
// the posters look for movies, so the player reads the same catalogue.
UtString MovieFolder() {
    // MovieHousePosterInit enters the same two folders one after the other; a change to this path
    // has to be made there too.
    UtString folder(GsCompanyName);
    folder.AppendText("/");
    folder += GsMovieFolder;
    return folder;
}

} // namespace

int32_t Init_ArtHouse(LevelInitInfo*) {
    // No quest manager is current while the steps below run; CreateQuestManager makes the new one
    // after the logic object and the level sound are set up.
    CurrentQuestManager = nullptr;
    MainInterfaceDuckSwitch = true;

    CatalogCreate();
    CatalogLoadCategories();
    CreateTaskIndex();
    InitGameCamera(RS_NO_RESOURCE);
    InitAvatar();
    InitNPCs(RS_NO_RESOURCE);
    CreateTimedEventManager();
    CurrentMainInterface = nullptr; // the art house has no in-world interface
    CreateVoiceOverDisplay();
    CreateConsoleInterface();
    CreateTutorialManager();

    // Priority and behaviours are set before the activation, so the object is complete when the
    // event manager takes it up. If no object could be made, the area still opens, without its
    // behaviours.
    if (ObBase* logic = GsLevelScoped(&LevelLogicObject, RsResourceManager::CreateBaseObject())) {
        logic->SetPriority(LEVEL_LOGIC_PRIORITY);
        logic->SetBehaviourList(ArtHouseBehaviourList);
        EvEventManager::ActivateObject(logic);
    }

    SetUpLevelSound();
    CreateQuestManager();

    // These globals are shared between areas and the art house builds nothing for them. Nulling
    // them keeps code that tests them, such as the poster and click registrations, from using
    // another area's objects.
    CurrentMainInterface = nullptr;
    LevelBuildObjects = nullptr;
    LevelPlacementTable = nullptr;
    LevelPlacedGroups = nullptr;
    LevelHighlightModule = nullptr;
    AvatarVoicePromptQueue = nullptr;

    GsLevelScoped(&CurrentEngagementInterface, new (std::nothrow) EngagementInterface);

    if (CurrentCamera != nullptr)
        CurrentCamera->SetOnOff(false);

    // The paint manager takes both values in its constructor, so they are fetched first. Without a
    // record keeper it is still made, with an empty name and a null user.
    UtStrFixed<256> appName;
    QVUser* record = nullptr;
    if (TUTREC* keeper = GetGlobalTUTREC()) {
        keeper->GetAppName(&appName);
        record = keeper->GetCurrentUser();
    }
    GsLevelScoped(&ArtHousePaintManager, new (std::nothrow) BrvCraftPaintManager(appName, record));

    StartAreaTutorial(GS_TUT_ARTHOUSE_FIRST, true, GS_TUT_ARTHOUSE_REVISIT, true, kNoOptions);

    SetCursorImage(GsCursorHandle(GS_CURSOR_ARROW));
    UtDebugPrint("Init_ArtHouse... Executed.\n");
    return 0;
}

int32_t Init_AVCreator(LevelInitInfo*) {
    // The archives are loaded before Init_Scene so that their contents are available while the
    // scene is built.
    LoadExtensionArchives(UtString(GS_EXTENSION_LIST), UtString(GS_AVCREATOR_SECTION));
    Init_Scene();

    if (CurrentCamera != nullptr)
        CurrentCamera->SetPostRenderCallback(CameraFrameProc);

    // When the builder can't be allocated only the dress-up screen is left out; music, tutorial
    // and light theme still follow.
    if (AvatarBuilder* builder =
            GsLevelScoped(&CurrentAvatarBuilder, new (std::nothrow) AvatarBuilder)) {
        builder->Open(GS_AVCREATOR_SCREEN, GS_AVCREATOR_DONE_BUTTON, GS_AVCREATOR_HELP_BUTTON,
                      GS_AVCREATOR_PREVIOUS_BUTTON, GS_AVCREATOR_NEXT_BUTTON, GS_AVCREATOR_MARKER,
                      GS_AVCREATOR_SLOT_TYPE, GS_AVCREATOR_CHOICES);
        builder->SetDoneCallback(AVCreatorDone);
        builder->Populate();
    }

    PlayOn(GS_MUSIC_CHANNEL, GS_AVCREATOR_MUSIC);
    // Unlike the art house's, this revisit tutorial is not marked as seen.
    StartAreaTutorial(GS_TUT_AVCREATOR_FIRST, true, GS_TUT_AVCREATOR_REVISIT, false,
                      kWorldClickEnds);
    LoadLightTheme(UtString(GS_AVCREATOR_LIGHT_THEME));
    UtDebugPrint("Init_AVCreator...");
    return 0;
}

void AVCreatorDone() {
    // The tutorial is stopped by the name the area started it with.
    if (CurrentTutorialManager != nullptr)
        CurrentTutorialManager->StopTutorialByName(GS_TUT_AVCREATOR_FIRST, true);
    // The marker is named before the level change is requested, so it is in place when the
    // Neighborhood looks for it.
    GsSetArrivalMarkerName(GS_MARKER_AVATAR_CREATOR_EXIT);
    ChangeLevel(GS_AREA_NEIGHBORHOOD);
}

int32_t Init_MovieHouse(LevelInitInfo*) {
    Init_Scene();
    if (LevelLogicObject != nullptr)
        LevelLogicObject->SetBehaviourList(MovieHouseBehaviourList);

    // Read once, so that the player's catalogue and the new-level test below work with the same
    // level.
    const uint32_t level = PlayerLevel();
    // A catalogue without a movie for the child leaves the player closed;
    // it opens all the same, since its quit button is the way out.
    GsMoviePlayer.Init(GS_MOVIE_SCREEN, GsSaveLocation(), MovieFolder(), GS_MOVIE_QUIT_BUTTON,
                       GS_MOVIE_PLAY_BUTTON, GS_MOVIE_STOP_BUTTON, GS_MOVIE_PREVIOUS_BUTTON,
                       GS_MOVIE_NEXT_BUTTON, GS_MOVIE_COVER_OBJECT, GS_MOVIE_COVER_X,
                       GS_MOVIE_COVER_Y, GS_MOVIE_COVER_SIZE, GS_MOVIE_WINDOW_LEFT,
                       GS_MOVIE_WINDOW_TOP, GS_MOVIE_WINDOW_RIGHT, GS_MOVIE_WINDOW_BOTTOM,
                       GS_MOVIE_SOUND_BUTTON, GS_MOVIE_BUTTON_SOUND, level);
    GsMoviePlayer.Start();
    // The player outlives the area but its screen is the area's: it closes
    // with the area however the child leaves (or the program ends).
    GsLevelScopeAdd(&GsMoviePlayer,
                    [](void* player) { static_cast<U3DMoviePlayer*>(player)->Close(true); });

    uint32_t lastLevel = 0;
    // With a stored level of 2 and a child at level 3 the line plays; at 3 and 3 it does not.
    // Without a stored level it stays silent, since there is nothing to compare with.
    if (MovieHouseLastLevel(&lastLevel) && lastLevel < level)
        PlayOn(GS_VOICE_CHANNEL, GS_MOVIE_NEW_LEVEL_SOUND);

    // This test must come after the new-level line has been started: while that line occupies the
    // voice channel the tutorial is not started, so the two don't talk over each other.
    if (SnSoundManager::IsPlaying(GS_VOICE_CHANNEL) == 0 && CurrentTutorialManager != nullptr)
        CurrentTutorialManager->StartTutorialByName(GS_TUT_MOVIE_HOUSE_FIRST, false,
                                                    kWorldClickEnds);
    return 0;
}

int32_t MovieHouseProc(ObBase*, uint32_t) {
    // Polled every frame; until the player reports its quit nothing else happens here.
    if (!GsMoviePlayer.QuitPending())
        return OB_RESULT_GO_ON;
    if (CurrentTutorialManager != nullptr)
        CurrentTutorialManager->StopTutorialByName(GS_TUT_MOVIE_HOUSE_FIRST, false);
    // Closed before the level change is requested. The level scope's entry from Init_MovieHouse
    // closes the player again when the area ends, so Close has to bear a second call.
    GsMoviePlayer.Close(true);
    const uint16_t came = GsPreviousLevelId();
    if (came == GS_AREA_NEIGHBORHOOD) {
        GsSetArrivalMarkerName(GS_MARKER_MOVIE_HOUSE_EXIT);
        ChangeLevel(GS_AREA_NEIGHBORHOOD);
    } else if (came == GS_AREA_BEACH) {
        GsSetArrivalMarkerName(GS_MARKER_CATCH_EXIT);
        ChangeLevel(GS_AREA_BEACH);
    } else {
        // -1 stands for the area the child came from. No marker is named on this path.
        ChangeLevel(-1);
    }
    return OB_RESULT_GO_ON;
}

void MovieHousePosterInit(ObBase* object, int32_t) {
    bool hasMovies = false;
    // The second folder is looked up relative to the first, so the order matters, and it is not
    // tried when the first can't be entered.
    if (FlSetWorkingDir(GsSaveLocation(), &GsCompanyName) == 0 &&
        FlSetWorkingDir(R0_LOC_CURRENTDIR_ID, &GsMovieFolder) == 0) {
        const UtString pattern("*.ini");
        FlDirIterator files(R0_LOC_CURRENTDIR_ID, nullptr, &pattern, false);
        files.First();
        // Skips entries that are not files, such as a folder whose name ends in ".ini".
        while (!files.IsDone() && !files.IsFile())
            files.Next();
        // Only the first file found counts: if it has 0 bytes the poster stays unclickable, even
        // when a later file has content.
        hasMovies = !files.IsDone() && files.GetSize() > 0;
    }
    // Runs on the failure paths too, because the first change of folder may have worked although
    // the second did not.
    FlResetWorkingDir();
    if (hasMovies && object != nullptr && CurrentMainInterface != nullptr)
        CurrentMainInterface->AddClickObject(object->GetID(), ClickOn_MovieHouse,
                                             GS_MOVIE_POSTER_REACH);
}
