// The indoor areas on a level of the tests' own: the doors, the art house's
// set-up, the dress-up area, the movie house's posters, its player and the
// way out of it.
#include "game/shell/gs_areas_indoor.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_lights.h"
#include "engine/graphics/u3d_movie_player.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/fl_dir.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar_builder.h"
#include "game/avatar/av_cameras.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_tutorial.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_level_table.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_tutorial_manager.h"
#include "game/shell/gs_voice_prompts.h"
#include "learning/tr_tutrec.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/gs_start_up_scope.h"
#include "tests/support/interface_record_writer.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"
#include "tests/support/test_sounds.h"
#include "tests/support/trace_capture.h"
#include "tests/support/tutorial_table_writer.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Class argument of the level records' form in LoadArchive.
constexpr uint32_t kGlobalKeptClass = 1;
// The level table, the records in LoadArchive and the search in AskedArea all run over this one
// count, so they have to grow together. It must stay above the highest area number the tests ask
// for, which is 12.
constexpr uint32_t kLevelCount = 18;
// The catalogue folder below the save location's folder.
const std::string kMovies = "common/Vantorel/Movies";

// Writes one level's record field by field: the flags, three zero words, four floats, then the
// number of files followed by their names. The count has to come before the names and match them;
// a level without files ends after a count of 0.
ArchiveBytes LevelRecord(uint32_t flags, const std::vector<std::string>& files = {}) {
    ArchiveBytes level;
    level.U32(flags).U32(0).U32(0).U32(0).F32(0.4f).F32(0.6f).F32(0.9f).F32(1.0f);
    level.U32(uint32_t(files.size()));
    for (const std::string& file : files)
        level.StoredString(file);
    return level;
}

class IndoorAreasTest : public ::testing::Test {
  protected:
    // The managers come up in dependency order: events, then resources with the level table, then
    // graphics and sounds, and only then the archive that needs the resource manager. A failed
    // ASSERT here returns from SetUp and keeps the test body from running, but TearDown still
    // runs.
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        EvEventManager::Init(nullptr, 0, 0);
        RsResourceManager::Reset();
        for (uint16_t i = 0; i < kLevelCount; ++i)
            levels[i] = LevelTableEntry{i, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, kLevelCount, 0), 0);
        RsResourceManager::SetLevelHeaps(uint8_t(R0MemGetCurrentHeap()), 2);
        ASSERT_EQ(EvEventManager::Activate(), 0);
        R0LightsInit();
        ASSERT_EQ(GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0), 0);
        ASSERT_TRUE(sounds.Ready());
        // These are the sounds the tests look for later: the door on the click channel, the
        // dress-up area's music on the music channel and the new level's announcement on the voice
        // channel.
        for (uint32_t sound : {GS_DOOR_SOUND, GS_AVCREATOR_MUSIC, GS_MOVIE_NEW_LEVEL_SOUND})
            sounds.AddSound(sound, 1000);
        LoadArchive();
        GsStandinLogStart();
        // Previous level and arrival marker are globals that outlive an area, so they start from
        // none here and go back to none in TearDown.
        GsSetPreviousLevelId(GS_NO_LEVEL);
        GsSetArrivalMarker(GS_NO_MARKER);
    }
    void TearDown() override {
        // Entering the movie house made its level heap the current one.
        R0MemSetCurrentHeap(0);
        // The player is a global that a test may leave open, so it is closed while the graphics
        // and resource managers its screen depends on still exist.
        GsMoviePlayer.Close(true);
        for (ObCamera* camera : cameras) {
            EvEventManager::DeactivateObject(camera); // so the kill destroys it
            camera->Kill();
        }
        GsStandinLogStop();
        GsLevelScopeClear();
        // The global is cleared before the interface it may point to is deleted. The fixture owns
        // that interface throughout; an area init that drops CurrentMainInterface does not delete
        // it.
        CurrentMainInterface = nullptr;
        delete ui;
        // Events still queued go before the manager is forgotten, and the resource manager is
        // reset only after that, so that no event is left for an object of a level that is gone.
        EvEventManager::GetActive()->queue.RemoveAll();
        EvEventManager::Forget();
        RsResourceManager::Reset();
        R0LightsShutdown();
        GsSetArrivalMarker(GS_NO_MARKER);
        GsSetPreviousLevelId(GS_NO_LEVEL);
        ArrivalResetRunState();
        LevelBaseResetRunState();
        CamerasResetRunState();
    }

    // The levels' records; the movie house's archive holds the player's
    // screen with its buttons.
    void LoadArchive() {
        // Gives one record to each entry of the level table, in the same order. Only the movie
        // house's record names a file, so movie.qvr comes in with that level and not with
        // levels.qvr.
        std::vector<ArchiveElement> records;
        for (uint32_t i = 0; i < kLevelCount; ++i)
            records.push_back(i == uint32_t(GS_AREA_MOVIEHOUSE) ? LevelRecord(0, {"movie.qvr"})
                                                                : LevelRecord(i == 0 ? 0x2 : 0));
        // The ids matter here, since the tests fetch the quit and play buttons from the open
        // screen by id and click them through the player.
        std::vector<TestInterfaceItem> buttons;
        for (int32_t id : {GS_MOVIE_QUIT_BUTTON, GS_MOVIE_PLAY_BUTTON, GS_MOVIE_STOP_BUTTON,
                           GS_MOVIE_PREVIOUS_BUTTON, GS_MOVIE_NEXT_BUTTON, GS_MOVIE_SOUND_BUTTON})
            buttons.push_back(TestPlainItem(uint32_t(id)));
        ArchiveWriter screen;
        screen.BeginCat();
        screen.FormRecord("IfFm", ArchiveVersion(2, 0), 0, 0,
                          {TestInterfaceRecord(uint32_t(GS_MOVIE_SCREEN), buttons)});
        screen.EndChunk();
        // The file must exist under the name the movie house's record lists before EnterMovieHouse
        // loads that level. An ASSERT failing in this helper returns from the helper only, so
        // SetUp goes on to its end, but the test body is then skipped.
        ASSERT_TRUE(screen.Save(box.App() + "/movie.qvr"));
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("LvFm", ArchiveVersion(2, 0), kGlobalKeptClass, 0, records);
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/levels.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("levels.qvr"), 0);
    }

    // The area the last accepted change asked for (-1 none); the request is
    // then taken back, so that the next one is accepted.
    static int32_t AskedArea() {
        // Every level is looked at and the last hit kept, so the highest loaded number wins if
        // there is more than one. The answer is the asked area only while no higher level reports
        // itself loaded.
        int32_t asked = -1;
        for (uint16_t i = 0; i < kLevelCount; ++i)
            if (RsResourceManager::IsLevelLoaded(i))
                asked = i;
        EvEventManager::Frame()->levelSwitchPending = 0;
        return asked;
    }

    // The movie house's archive becomes the running level's (its heap the
    // current one until the test ends).
    static void EnterMovieHouse() {
        // The level is loaded first and then activated, which makes the screen's record reachable
        // for the player. The failure checks return from this helper alone and do not stop the
        // test that called it.
        ASSERT_EQ(RsResourceManager::LoadLevel(GS_AREA_MOVIEHOUSE, nullptr), 0);
        ASSERT_GE(RsResourceManager::ActivateLevel(GS_AREA_MOVIEHOUSE), 0);
        // Loading the level by hand can leave a switch pending, and a pending switch would have
        // the area's own request for a change refused.
        EvEventManager::Frame()->levelSwitchPending = 0;
    }

    // The overview camera of the area.
    ObCamera* Camera() {
        // The new camera is already in the caller's slot under the id it was created with. That
        // entry is erased first, then the id is changed and the camera registered again, so that
        // it can be found under the overview id and no entry is left under the old one.
        ObCamera* camera = RsResourceManager::CreateCameraObject();
        RsResourceManager::CallerSlot().objects.erase(camera->GetID());
        camera->instanceId = int32_t(OVERVIEW_CAMERA_ID);
        // EXPECT is used because an ASSERT macro cannot stand in a function that returns a value.
        EXPECT_EQ(RsResourceManager::RegisterObject(camera), 0);
        // Remembered for TearDown, which destroys these cameras itself.
        cameras.push_back(camera);
        return camera;
    }
    // A live drawable of the level.
    static ObDraw* Poster() {
        // The instance id has to be set before registering, since the object is registered under
        // it. The caller gets a plain pointer and must not delete it.
        ObDraw* poster = new ObDraw();
        poster->instanceId = RsResourceManager::NewInstanceId();
        EXPECT_EQ(RsResourceManager::RegisterObject(poster), 0);
        return poster;
    }
    void Interface() {
        // The same object is held twice: ui is the owner and CurrentMainInterface the pointer the
        // game code reads. A test that deletes it early must clear both.
        ui = new BrvMainInterface;
        CurrentMainInterface = ui;
    }

    // The stand-ins' calls among the names, in call order.
    static std::vector<std::string> Calls(const std::set<std::string>& names) {
        std::vector<std::string> calls;
        for (const std::string& name : GsStandinLogNames())
            if (names.count(name) != 0)
                calls.push_back(name);
        return calls;
    }
    // Finds the first call of that name, or null when there was none. The pointer leads into the
    // log itself and must not be used after the log has been cleared.
    static const GsLoggedStandin* Call(const char* name) {
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name == name)
                return &call;
        return nullptr;
    }
    static bool WorkingDirIsTheProgramFolder() {
        uint32_t location = 0;
        // The path starts out as "x", so an empty string afterwards can only have been written by
        // FlGetWorkingDir.
        UtString path("x");
        FlGetWorkingDir(&location, &path);
        return location == R0_LOC_APPDIR_ID && UtStrGetLength(path.Buffer()) == 0;
    }
    // A signed-in child (the record keeper made when there is none).
    static TUTREC* Child() {
        // The record keeper is made on the first call only. Later calls return the same child, so
        // values a test stores stay in place from one case to the next.
        if (GetGlobalTUTREC() == nullptr) {
            EXPECT_TRUE(CreateGlobalTUTREC());
            EXPECT_TRUE(GetGlobalTUTREC()->OpenUser(UtString("Ann"), false, true, false));
        }
        return GetGlobalTUTREC();
    }
    // The child's saved player status: the level the next area starts with.
    static void SetPlayerLevel(uint32_t level) {
        // The level goes into a record of its own under the key "dkLevel", and that record is
        // stored as the child's "AvatarStatus". It has to be set before the area's init, which is
        // where it is read.
        UtData status;
        ASSERT_EQ(status.SetValue(nullptr, UtDictKeyFromName("dkLevel"), UtVariant(level), -1), 0);
        ASSERT_TRUE(Child()->SetUserValue(GsThisProduct, UtString("AvatarStatus"),
                                          UtVariant(status), -1, false));
    }
    // A tutorial that stays active until it is stopped.
    static TestTutorialRows Waiting() {
        // A single WAIT command is the whole tutorial, so it cannot run to its end during a test;
        // it ends when it is stopped by name or its area is left.
        return {TestTutorialRow::Command(GsTutorialKeys::WAIT, TEST_TUTORIAL_NONE, 0)};
    }
    // The active tutorial of that name, or null.
    static const TutorialManager::Tutorial* Active(const char* name) {
        // Without a tutorial manager, as outside an area, no tutorial can be active and the answer
        // is null. Otherwise the tutorials are compared by the key made from the name, since they
        // carry nameId and not the text.
        if (CurrentTutorialManager == nullptr)
            return nullptr;
        const UtKeyId key = UtDictKeyFromName(name);
        for (uint32_t i = 0; i < CurrentTutorialManager->active.GetCount(); ++i)
            if (CurrentTutorialManager->active.At(i)->nameId == key)
                return CurrentTutorialManager->active.At(i);
        return nullptr;
    }
    // A complete catalogue entry of the movie folder.
    void Movie(const std::string& name, uint32_t level) {
        // The expiry date lies far ahead so that the entry does not run out, and Level is what the
        // player filters by. The ini names a cover, but no picture is written; the entry counts
        // all the same.
        box.Tree().WriteFile(kMovies + "/" + name + ".ini",
                             "[Data]\nMovieName=" + name + ".wmv\nCoverName=" + name +
                                 ".bmp\nExpDate=20991231\nLevel=" + std::to_string(level) + "\n");
        box.Tree().WriteFile(kMovies + "/" + name + ".wmv", "movie");
    }

    // Members are built from here downwards and destroyed in reverse after TearDown, so process
    // outlives the sandbox, and the sandbox outlives the graphics, hook and sound scopes.
    ProcessStateScope process;
    LocationSandbox box;
    GrManagerScope graphics;
    GsStartUpScope hooks;
    TestSoundScope sounds;
    // Handed to the resource manager in SetUp; as a member it lives past the Reset in TearDown.
    LevelTableEntry levels[kLevelCount];
    BrvMainInterface* ui = nullptr;
    std::vector<ObCamera*> cameras;
};

} // namespace

// Clicks all eight doors one after the other in one running set-up. The area numbers are written
// out, so the test pins which level each door leads to.
TEST_F(IndoorAreasTest, EachDoorSoundsAndLeadsToItsArea) {
    const struct {
        ClickCallback door;
        int32_t area;
        // A null trace means that the door's output is not checked.
        const char* trace;
    } doors[] = {
        {ClickOn_AvatarTent, 1, "ClickOn_AvatarTent..."},
        {ClickOn_MovieHouse, 11, "ClickOn_MovieHouse..."},
        {ClickOn_LibraryHouse, 9, nullptr},
        {ClickOn_LearningHouse, 8, nullptr},
        {ClickOn_ArtHouse, 2, nullptr},
        {ClickOn_MountainTavi, 10, nullptr},
        {ClickOn_GroceryStore, 6, nullptr},
        {ClickOn_Catacomb, 4, nullptr},
    };
    for (const auto& d : doors) {
        // The sound of the door before may still be on the channel and would satisfy the check
        // below, so it is stopped first.
        SnSoundManager::Stop(GS_CLICK_CHANNEL);
        TraceCapture trace;
        EXPECT_TRUE(d.door()) << d.area;
        EXPECT_EQ(SnSoundManager::GetSoundID(GS_CLICK_CHANNEL), GS_DOOR_SOUND) << d.area;
        // Reading the request also takes it back. Without that the change of the first door would
        // still be pending and the second door's would not be accepted.
        EXPECT_EQ(AskedArea(), d.area);
        if (d.trace != nullptr) {
            ASSERT_FALSE(trace.Lines().empty());
            EXPECT_EQ(trace.Lines().front(), d.trace);
        }
    }
}

// The camera is switched on and an interface set beforehand, so that finding the camera off and
// the interface gone afterwards is the work of the init and not the starting state.
TEST_F(IndoorAreasTest, TheArtHouseSetsItselfUpWithoutInterfaceAndWithTheCameraOff) {
    ObCamera* camera = Camera();
    camera->SetOnOff(true);
    Interface(); // the area before left one
    TraceCapture trace;
    EXPECT_EQ(Init_ArtHouse(nullptr), 0);

    const std::vector<std::string> order = {"InitNPCs", "CreateVoiceOverDisplay",
                                            "CreateConsoleInterface",
                                            "BrvCraftPaintManager::BrvCraftPaintManager"};
    // The list of names serves both as filter and as expected result, so this checks the order of
    // the four calls and that none happens twice, while other logged calls are ignored.
    EXPECT_EQ(Calls(std::set<std::string>(order.begin(), order.end())), order);
    EXPECT_EQ(Call("InitNPCs")->argument, -1);
    EXPECT_EQ(LevelCameraTableID, RS_NO_RESOURCE);

    ASSERT_NE(LevelLogicObject, nullptr);
    EXPECT_EQ(LevelLogicObject->GetPriority(), LEVEL_LOGIC_PRIORITY);
    EXPECT_EQ(LevelLogicObject->behaviours, ArtHouseBehaviourList);
    EXPECT_TRUE(EvEventManager::GetActive()->queue.Holds(LevelLogicObject));
    EXPECT_EQ(CurrentMainInterface, nullptr);
    EXPECT_NE(CurrentQuestManager, nullptr);
    EXPECT_TRUE(MainInterfaceDuckSwitch);
    EXPECT_EQ(AvatarVoicePromptQueue, nullptr);
    EXPECT_EQ(LevelBuildObjects, nullptr);
    EXPECT_EQ(LevelPlacementTable, nullptr);
    EXPECT_EQ(LevelPlacedGroups, nullptr);
    EXPECT_EQ(LevelHighlightModule, nullptr);
    ASSERT_NE(CurrentEngagementInterface, nullptr);
    EXPECT_EQ(CurrentEngagementInterface->state, 0);
    ASSERT_NE(ArtHousePaintManager, nullptr);
    EXPECT_EQ(CurrentCamera, camera);
    EXPECT_FALSE(camera->IsOn());
    ASSERT_FALSE(trace.Lines().empty());
    EXPECT_EQ(trace.Lines().back(), "Init_ArtHouse... Executed.\n");

    // The area's objects go with it.
    GsLevelScopeClear();
    // All three pointers are globals to objects of the area. They have to be null once the scope
    // is cleared, or the next area would reach objects that no longer exist.
    EXPECT_EQ(ArtHousePaintManager, nullptr);
    EXPECT_EQ(CurrentEngagementInterface, nullptr);
    EXPECT_EQ(LevelLogicObject, nullptr);
}

// Covers a whole visit: the init, what it leaves in the builder, and the done callback, which is
// called here by hand as the builder would call it.
TEST_F(IndoorAreasTest, TheDressUpAreaOpensItsScreenAndLeavesForTheNeighborhood) {
    ObCamera* camera = Camera();
    TraceCapture trace;
    EXPECT_EQ(Init_AVCreator(nullptr), 0);

    const std::vector<std::string> order = {"AvatarBuilder::AvatarBuilder",
                                            "AvatarBuilder::Populate"};
    EXPECT_EQ(Calls(std::set<std::string>(order.begin(), order.end())), order);
    ASSERT_NE(CurrentAvatarBuilder, nullptr);
    // The populated builder is the one left in CurrentAvatarBuilder, not some other instance.
    EXPECT_EQ(Call("AvatarBuilder::Populate")->subject, CurrentAvatarBuilder);
    // Opened before it is populated: 8 choices a page over the slots of type
    // 0x10C00001 (the test's archives lack the screen's record), the done
    // callback the area's.
    EXPECT_EQ(CurrentAvatarBuilder->choicesPerPage, 8u);
    EXPECT_EQ(CurrentAvatarBuilder->choiceSlotType, 0x10C00001u);
    ASSERT_NE(CurrentAvatarBuilder->GetChoiceList(), nullptr);
    EXPECT_EQ(CurrentAvatarBuilder->GetChoiceList()->Capacity(), 8);
    EXPECT_EQ(CurrentAvatarBuilder->doneCallback, &AVCreatorDone);
    EXPECT_EQ(camera->postRenderCallback, CameraFrameProc);
    EXPECT_EQ(SnSoundManager::GetSoundID(GS_MUSIC_CHANNEL), 0x1A00000u);
    ASSERT_FALSE(trace.Lines().empty());
    EXPECT_EQ(trace.Lines().back(), "Init_AVCreator...");

    // With level 1 as the previous one the exit still leads to area 12, so the dress-up area has a
    // fixed way out, unlike the movie house, which goes back to where the child came from.
    GsSetPreviousLevelId(1);
    AVCreatorDone();
    EXPECT_EQ(GsArrivalMarker(), UtDictKeyFromName("NS_Neighborhood.Marker_AvatarCreatorExit"));
    EXPECT_EQ(AskedArea(), 12);
    EXPECT_EQ(CurrentAvatarBuilder, nullptr); // the change took the area's objects
}

TEST_F(IndoorAreasTest, ThePostersAreClickableOnlyWhenTheFirstCatalogueFileHoldsSomething) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        bool clickable;
    } cases[] = {
        {"no folder", {}, false},
        {"no catalogue file", {{"a.wmv", "movie"}}, false},
        {"the first one empty", {{"a.ini", ""}, {"b.ini", "[Data]\nMovieName=b.wmv\n"}}, false},
        {"the first one holds something", {{"a.ini", "[Data]\n"}, {"b.ini", ""}}, true},
    };
    int32_t folder = 0;
    for (const auto& c : cases) {
        // A folder of its own for each case.
        const std::string name = "Movies" + std::to_string(folder++);
        GsMovieFolder = UtString(name.c_str());
        for (const auto& [file, text] : c.files)
            box.Tree().WriteFile("common/Vantorel/" + name + "/" + file, text);
        Interface();
        ObDraw* poster = Poster();
        MovieHousePosterInit(poster, 0);
        const ClickEntry* entry = ui->FindClickEntry(poster->GetID());
        // Being clickable means having an entry in the interface's click registry, so a missing
        // entry is the expected result in the first three cases.
        EXPECT_EQ(entry != nullptr, c.clickable) << c.what;
        if (entry != nullptr) {
            EXPECT_EQ(entry->callback, ClickOn_MovieHouse);
            EXPECT_EQ(entry->reach, 17.0f);
        }
        // Looking into the movie folder changes the working directory. It has to be back on the
        // program folder in every case, also when the folder does not exist.
        EXPECT_TRUE(WorkingDirIsTheProgramFolder()) << c.what;
        // Each case makes its own interface. Clearing ui as well keeps TearDown from deleting the
        // last one a second time.
        CurrentMainInterface = nullptr;
        delete ui;
        ui = nullptr;
    }
}

// A child of level 2 gets "early" (level 2) but not "later" (level 4), so a movie of the child's
// own level is included. A child of level 1 gets neither, and the player must open all the same,
// since its quit button is the way out.
TEST_F(IndoorAreasTest, ThePlayerReadsTheFolderThePostersCheckAndOpensEvenWithoutAMovie) {
    EnterMovieHouse();
    Movie("early", 2);
    Movie("later", 4);
    // A catalogue in the movie folder right below the save location is not
    // the one the posters announce.
    box.Tree().WriteFile("common/Movies/other.ini",
                         "[Data]\nMovieName=other.wmv\nCoverName=other.bmp\nExpDate=20991231\n");
    const struct {
        uint32_t level;
        int32_t entries;
    } cases[] = {{2, 1}, {1, 0}}; // level 1: every movie is above the child's level
    for (const auto& c : cases) {
        SetPlayerLevel(c.level);
        EXPECT_EQ(Init_MovieHouse(nullptr), 0);
        ASSERT_NE(LevelLogicObject, nullptr);
        EXPECT_EQ(LevelLogicObject->behaviours, MovieHouseBehaviourList);
        EXPECT_EQ(GsMoviePlayer.GetEntryCount(), c.entries) << c.level;
        // The current movie's name is looked at only when there is an entry to have one.
        if (c.entries > 0) {
            EXPECT_EQ(NativeText(*GsMoviePlayer.GetCurrentMovieName()), "early.wmv");
        }
        // The player is open and its quit button there to leave by.
        UiInterface* screen = GsMoviePlayer.GetInterface();
        ASSERT_NE(screen, nullptr) << c.level;
        EXPECT_TRUE(GsMoviePlayer.IsInChannel()) << c.level;
        EXPECT_NE(screen->GetItem(GS_MOVIE_QUIT_BUTTON), nullptr);
        // Without a movie, play plays nothing.
        GsMoviePlayer.OnItemClicked(screen->GetItem(GS_MOVIE_PLAY_BUTTON));
        EXPECT_EQ(GsMoviePlayer.GetMediaItem() != nullptr, c.entries > 0) << c.level;
        EXPECT_TRUE(WorkingDirIsTheProgramFolder());
        // The player closes with the area.
        GsLevelScopeClear();
        EXPECT_EQ(GsMoviePlayer.GetInterface(), nullptr);
        // The screen must have left graphics channel 0 too, or the second round would open its
        // player beside the old one.
        EXPECT_EQ(GrGraphicsManagerGetInterfaceCount(0), 0u);
    }
}

// The area to return to is the previous level. Levels 12 and 3 also have an exit marker for the
// child to arrive at; level 9 has none, and then the marker stays unset.
TEST_F(IndoorAreasTest, LeavingTheMovieHouseReturnsWhereTheChildCameFrom) {
    const struct {
        uint16_t came;
        int32_t area;
        const char* marker;
    } cases[] = {
        {12, 12, "NS_Neighborhood.Marker_MovieHouseExit"},
        {3, 3, "NS_Beach.Marker_CatchExit"},
        {9, 9, nullptr},
    };
    EnterMovieHouse();
    for (const auto& c : cases) {
        GsSetPreviousLevelId(c.came);
        // The round before left its own marker behind. Without this reset the case for level 9
        // would find the Beach's marker.
        GsSetArrivalMarker(GS_NO_MARKER);
        EXPECT_EQ(Init_MovieHouse(nullptr), 0);
        UiInterface* screen = GsMoviePlayer.GetInterface();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(MovieHouseProc(nullptr, 0), 1101);
        GsMoviePlayer.OnItemClicked(screen->GetItem(GS_MOVIE_QUIT_BUTTON));
        // The first poll after the click must not leave yet, which the unchanged previous level
        // shows; the request for the area comes with the next poll.
        EXPECT_EQ(MovieHouseProc(nullptr, 0), 1101);
        EXPECT_EQ(GsPreviousLevelId(), c.came); // the quit is reported on the second poll
        EXPECT_EQ(MovieHouseProc(nullptr, 0), 1101);
        EXPECT_EQ(AskedArea(), c.area) << c.came;
        EXPECT_EQ(GsArrivalMarker(),
                  c.marker != nullptr ? UtDictKeyFromName(c.marker) : GS_NO_MARKER)
            << c.came;
        EXPECT_EQ(GsMoviePlayer.GetInterface(), nullptr); // closed
    }
}

// The announcement comes when the stored level is below the child's: 2 against 3 speaks, while 3
// against 3 and 4 against 3 stay silent. Without a stored record there is nothing to compare with
// and nothing is said. The value is found whether it was stored in row 0 or in row -1.
TEST_F(IndoorAreasTest, ARisenLevelIsAnnouncedOnTheVoiceChannel) {
    EnterMovieHouse();
    TUTREC* keeper = Child();
    const UtKeyId last = UtDictKeyFromName("LastLevelUnlocked");
    const struct {
        bool record;
        int32_t row; // of "LastLevelUnlocked"
        uint32_t stored, level;
        bool announced;
    } cases[] = {
        {false, 0, 0, 3, false}, {true, 0, 2, 3, true},  {true, -1, 2, 3, true},
        {true, 0, 3, 3, false},  {true, 0, 4, 3, false},
    };
    // The case without a record has to be the first, because the child is kept through the loop
    // and nothing removes a record once it is stored.
    for (const auto& c : cases) {
        if (c.record) {
            UtData record;
            ASSERT_EQ(record.SetValue(nullptr, last, UtVariant(c.stored), c.row), 0);
            ASSERT_TRUE(keeper->SetUserValue(GsThisProduct, UtString("MovieHouse"),
                                             UtVariant(record), -1, false));
        }
        // An announcement from the case before would otherwise still be on the channel and be
        // taken for this one's.
        SnSoundManager::Stop(GS_VOICE_CHANNEL);
        SetPlayerLevel(c.level);
        EXPECT_EQ(Init_MovieHouse(nullptr), 0);
        EXPECT_EQ(SnSoundManager::GetSoundID(GS_VOICE_CHANNEL),
                  c.announced ? GS_MOVIE_NEW_LEVEL_SOUND : 0xFFFFFFFFu)
            << c.stored << " " << c.row;
        GsLevelScopeClear();
    }
}

// Visits each area three times with the same child. The first visit plays the first tutorial and
// ends it as seen; the second and third both play the revisit one, which shows that it does not
// give way in turn.
TEST_F(IndoorAreasTest, ASeenFirstVisitTutorialGivesWayToTheRevisitOne) {
    TestTutorials tables;
    for (const char* name : {GS_TUT_ARTHOUSE_FIRST, GS_TUT_ARTHOUSE_REVISIT, GS_TUT_AVCREATOR_FIRST,
                             GS_TUT_AVCREATOR_REVISIT})
        tables.Add(name, Waiting());
    ASSERT_EQ(tables.Load(box.App()), 0);
    TUTREC* keeper = Child();
    const struct {
        int32_t (*init)(LevelInitInfo*);
        const char* first;
        const char* revisit;
        uint32_t options;
        bool revisitMarked; // the revisit tutorial is marked seen when it ends
    } areas[] = {
        {Init_ArtHouse, GS_TUT_ARTHOUSE_FIRST, GS_TUT_ARTHOUSE_REVISIT, 0, true},
        {Init_AVCreator, GS_TUT_AVCREATOR_FIRST, GS_TUT_AVCREATOR_REVISIT, 1, false},
    };
    for (const auto& area : areas) {
        for (bool seen : {false, true, true}) {
            EXPECT_EQ(area.init(nullptr), 0);
            ASSERT_NE(CurrentTutorialManager, nullptr);
            EXPECT_EQ(CurrentTutorialManager->IsTutorialActive(UtDictKeyFromName(area.first)),
                      !seen)
                << area.first;
            EXPECT_EQ(CurrentTutorialManager->IsTutorialActive(UtDictKeyFromName(area.revisit)),
                      seen)
                << area.revisit;
            // The running tutorial is fetched to check how it was started: its options differ
            // between the two areas, and so does whether the revisit one will be marked as seen.
            const TutorialManager::Tutorial* started = Active(seen ? area.revisit : area.first);
            ASSERT_NE(started, nullptr);
            EXPECT_EQ(started->options, area.options);
            EXPECT_EQ((started->state & TUTORIAL_STATE_MARK_SEEN) != 0,
                      seen ? area.revisitMarked : true);
            // The first visit's tutorial is seen once it has ended.
            if (!seen)
                CurrentTutorialManager->StopTutorialByName(area.first, true);
            // Ends the visit, so that the next init starts with objects of its own and only the
            // child's stored marks carry over.
            GsLevelScopeClear();
        }
    }
    (void)keeper;
}

// Here the tutorial is still running when the child leaves. AVCreatorDone itself has to stop it
// and store the mark, or the first visit's tutorial would start again the next time.
TEST_F(IndoorAreasTest, LeavingTheDressUpAreaEndsItsFirstVisitTutorialAsSeen) {
    TestTutorials tables;
    tables.Add(GS_TUT_AVCREATOR_FIRST, Waiting());
    tables.Add(GS_TUT_AVCREATOR_REVISIT, Waiting());
    ASSERT_EQ(tables.Load(box.App()), 0);
    TUTREC* keeper = Child();
    EXPECT_EQ(Init_AVCreator(nullptr), 0);
    // Kept in a local so that the manager of this visit can be asked after the area was left, when
    // the global no longer has to point to it.
    TutorialManager* tutorials = CurrentTutorialManager;
    ASSERT_NE(tutorials, nullptr);
    const UtKeyId first = UtDictKeyFromName(GS_TUT_AVCREATOR_FIRST);
    ASSERT_TRUE(tutorials->IsTutorialActive(first));
    AVCreatorDone();
    EXPECT_FALSE(tutorials->IsTutorialActive(first));
    UtVariant mark;
    // The mark is kept in the child's "Tutorial" record under the key of the tutorial's name;
    // finding a value there is what counts as seen.
    EXPECT_TRUE(keeper->GetUserValueById(UtString("Tutorial"), first, mark, -1, false));
    EXPECT_EQ(mark.GetType(), UT_TYPE_ULONG);
    EXPECT_EQ(AskedArea(), 12);
    // Back in the dress-up area, the revisit tutorial plays.
    EXPECT_EQ(Init_AVCreator(nullptr), 0);
    ASSERT_NE(CurrentTutorialManager, nullptr);
    EXPECT_FALSE(CurrentTutorialManager->IsTutorialActive(first));
    EXPECT_TRUE(
        CurrentTutorialManager->IsTutorialActive(UtDictKeyFromName(GS_TUT_AVCREATOR_REVISIT)));
}

// The child has level 3 in both rounds. With 2 stored the new level is announced, the voice
// channel is taken and the tutorial does not start; with 3 stored the channel is free and it does.
TEST_F(IndoorAreasTest, TheMovieHouseTutorialWaitsForAFreeVoiceChannelAndEndsWithTheVisit) {
    TestTutorials tables;
    tables.Add(GS_TUT_MOVIE_HOUSE_FIRST, Waiting());
    ASSERT_EQ(tables.Load(box.App()), 0);
    EnterMovieHouse();
    TUTREC* keeper = Child();
    const UtKeyId key = UtDictKeyFromName(GS_TUT_MOVIE_HOUSE_FIRST);
    SetPlayerLevel(3);
    for (uint32_t stored : {2u, 3u}) { // a risen level is announced first
        UtData record;
        ASSERT_EQ(
            record.SetValue(nullptr, UtDictKeyFromName("LastLevelUnlocked"), UtVariant(stored), 0),
            0);
        ASSERT_TRUE(keeper->SetUserValue(GsThisProduct, UtString("MovieHouse"), UtVariant(record),
                                         -1, false));
        // The first round's announcement would otherwise still hold the voice channel, and the
        // second round's tutorial would not start.
        SnSoundManager::Stop(GS_VOICE_CHANNEL);
        GsSetPreviousLevelId(12);
        EXPECT_EQ(Init_MovieHouse(nullptr), 0);
        TutorialManager* tutorials = CurrentTutorialManager;
        ASSERT_NE(tutorials, nullptr);
        const bool announced = stored < 3;
        EXPECT_EQ(tutorials->IsTutorialActive(key), !announced) << stored;
        if (!announced) {
            const TutorialManager::Tutorial* started = Active(GS_TUT_MOVIE_HOUSE_FIRST);
            ASSERT_NE(started, nullptr);
            EXPECT_EQ(started->options, 1u);
            EXPECT_EQ(started->state & TUTORIAL_STATE_MARK_SEEN, 0u);
        }
        // Leaving by the player's quit ends it, not seen.
        UiInterface* screen = GsMoviePlayer.GetInterface();
        ASSERT_NE(screen, nullptr);
        GsMoviePlayer.OnItemClicked(screen->GetItem(GS_MOVIE_QUIT_BUTTON));
        // Two polls are needed, as the quit takes effect on the second one; the area is asked for
        // only after that.
        MovieHouseProc(nullptr, 0);
        MovieHouseProc(nullptr, 0);
        EXPECT_EQ(AskedArea(), 12);
        EXPECT_FALSE(tutorials->IsTutorialActive(key));
        UtVariant mark;
        // No mark may be stored in either round: leaving early does not count as having seen the
        // tutorial.
        EXPECT_FALSE(keeper->GetUserValueById(UtString("Tutorial"), key, mark, -1, false));
    }
}
