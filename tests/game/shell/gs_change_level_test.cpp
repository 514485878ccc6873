/*
 * Drives area changes through the running program and checks the records they leave behind. A
 * ChangeLevelTest case fills g_script with actions keyed by frame number, then calls Run, which
 * enters WinMain for a limited number of frames over small archives written to a sandbox. While it
 * runs, the frame observer plays the script, the level table's callback appends to g_activated and
 * the progress hook appends to g_progress. The script has to be filled before Run, and those lists
 * are compared after it returns. The last two tests call the marker and clean-up functions
 * directly, without running the program.
 */
#include "game/shell/gs_change_level.h"

#include "engine/host/host_allocator.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_light.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_photo.h"
#include "game/creative/cr_build_mode.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_loading_screen.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_photo_subjects.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_voice_prompts.h"
#include "learning/tr_tutrec.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLevelFlagStart = 0x1;
constexpr uint32_t kLevelFlagGlobal = 0x2;
constexpr uint32_t kGlobalKeptClass = 1;

// The file count goes in ahead of the names, so a level without files, such as the global one,
// ends its record with a count of 0.
ArchiveBytes LevelRecord(uint32_t flags, const std::vector<std::string>& files) {
    ArchiveBytes level;
    level.U32(flags).U32(0).U32(0).U32(0).F32(0.4f).F32(0.6f).F32(0.9f).F32(1.0f);
    level.U32(uint32_t(files.size()));
    for (const std::string& file : files)
        level.StoredString(file);
    return level;
}

// Levels 0 (global), 1 (the start), 2 and 3 with an archive each, and 4 whose
// archive is missing.
void WriteLevels(TempTree& tree, const std::string& folder) {
    ArchiveWriter global;
    global.BeginCat();
    // A record's position in this list is its level id: the fourth entry, with C.qvr, is level 3.
    // The ids in g_rows and in the ChangeLevel calls depend on that order.
    global.FormRecord("LvFm", ArchiveVersion(2, 0), kGlobalKeptClass, 0,
                      {LevelRecord(kLevelFlagGlobal, {}), LevelRecord(kLevelFlagStart, {"A.qvr"}),
                       LevelRecord(0, {"B.qvr"}), LevelRecord(0, {"C.qvr"}),
                       LevelRecord(0, {"Missing.qvr"})});
    global.EndChunk();
    ASSERT_TRUE(global.Save(tree.At(folder + "/QVResource.qvr")));
    // These archives have no content but can be opened, which is enough for a switch to succeed.
    // Missing.qvr is deliberately not written, so that a change to level 4 is refused.
    for (const char* name : {"A.qvr", "B.qvr", "C.qvr"}) {
        ArchiveWriter level;
        level.BeginCat();
        level.EndChunk();
        ASSERT_TRUE(level.Save(tree.At(folder + "/" + name)));
    }
}

// Filled inside frames, with a level heap current: C-library memory.
HostVector<uint16_t> g_activated;
// Calls with a nonzero background are passed over, so the list shows the order in which areas were
// started in the foreground.
int32_t RecordActivation(LevelInitInfo* info) {
    if (info->background == 0)
        g_activated.push_back(info->levelId);
    return 0;
}

// Row 0 has no callback, so the global level never appears in g_activated.
LevelTableEntry g_rows[] = {
    {0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {1, RecordActivation, nullptr, 0, nullptr, 0, nullptr, 0},
    {2, RecordActivation, nullptr, 0, nullptr, 0, nullptr, 0},
    {3, RecordActivation, nullptr, 0, nullptr, 0, nullptr, 0},
    {4, RecordActivation, nullptr, 0, nullptr, 0, nullptr, 0},
};

HostVector<float> g_progress;
// Notes the value and still hands it to the real loading screen, so the tests exercise its
// textures and frames too.
void RecordProgress(R0Camera* camera, uint16_t level, float progress) {
    g_progress.push_back(progress);
    LoadingScreen::Draw(camera, level, progress);
}

// What the test does at a frame.
std::map<uint32_t, std::function<void()>> g_script;
// Frames without an entry do nothing. The lookup uses find because operator[] would insert an
// empty function for such a frame, and calling that would throw.
void RunScript(uint32_t frame, void*) {
    auto found = g_script.find(frame);
    if (found != g_script.end())
        found->second();
}

int32_t* g_scoped = nullptr; // a per-area pointer

class ChangeLevelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        WriteLevels(box.Tree(), "app");
        // The program path points into the sandbox, next to the archives written just before, so
        // the run finds those.
        HostProcessSetProgramPath((box.App() + "/meadowtest").c_str());
        g_activated.clear();
        g_progress.clear();
        g_script.clear();
        // These values are process-wide and outlive a test, so each case starts from "no previous
        // area" and "no marker".
        GsSetPreviousLevelId(GS_NO_LEVEL);
        GsSetArrivalMarker(GS_NO_MARKER);
        const R0Application app{nullptr, nullptr, g_rows, uint32_t(std::size(g_rows))};
        EngineSetApplication(&app);
        EngineSetFrameObserver(RunScript, nullptr);
    }
    void TearDown() override {
        // The scripted lambdas capture locals of the test body by reference, and those are gone by
        // now. The observer is therefore detached before any other step.
        EngineSetFrameObserver(nullptr, nullptr);
        RsResourceManager::SetLoadProgressHook(nullptr);
        RsResourceManager::SetShowLoadProgress(true);
        RsResourceManager::Reset();
        LoadingScreen::Release();
        if (R0CursorIsHidden())
            R0CursorShow();
        GsLevelScopeClear();
        GsSetPreviousLevelId(GS_NO_LEVEL);
    }
    // Runs the program for the given number of frames and returns WinMain's result. An entry that
    // a test puts at frame 0 would be replaced here by an empty action, so scripts start later.
    int32_t Run(uint32_t frames) {
        HostProcessSetFrameLimit(frames);
        // As the game's start-up sets them.
        g_script[0] = [] {};
        RsResourceManager::SetShowLoadProgress(false);
        RsResourceManager::SetLoadProgressHook(RecordProgress);
        return WinMain(1, 0, "", 1);
    }

    ProcessStateScope process;
    LocationSandbox box;
};

} // namespace

// The start level is 1, so the path is 1, 2, back to 1, then back to 2. The requests are three
// frames apart, which lets one switch finish before the next is asked for.
TEST_F(ChangeLevelTest, MinusOneReturnsToThePreviousArea) {
    HostVector<int32_t> results;
    HostVector<uint16_t> previous;
    // The previous id is read straight after the call: it already names the area being left,
    // before the switch itself has happened.
    g_script[2] = [&] {
        results.push_back(ChangeLevel(2));
        previous.push_back(GsPreviousLevelId());
    };
    g_script[5] = [&] {
        results.push_back(ChangeLevel(-1));
        previous.push_back(GsPreviousLevelId());
    };
    g_script[8] = [&] {
        // 0x7FFFFFFF already has its low half set, so the value is unchanged by the OR. Its low 16
        // bits are 0xFFFF, the same as those of -1, so it also means "go back", here from 1 to 2.
        results.push_back(ChangeLevel(int32_t(0x7FFFFFFF) | 0xFFFF)); // low 16 bits only
        previous.push_back(GsPreviousLevelId());
    };
    EXPECT_EQ(Run(11), 0);
    EXPECT_EQ(results, (HostVector<int32_t>{0, 0, 0}));
    EXPECT_EQ(previous, (HostVector<uint16_t>{1, 2, 1}));
    EXPECT_EQ(g_activated, (HostVector<uint16_t>{1, 2, 1, 2}));
}

TEST_F(ChangeLevelTest, TheLoadingScreenIsShownOnlyForAChangeAndEndsAtOne) {
    g_script[2] = [] { ChangeLevel(3); };
    EXPECT_EQ(Run(5), 0);
    // The start level loaded without it.
    ASSERT_FALSE(g_progress.empty());
    EXPECT_FLOAT_EQ(g_progress.front(), 0.1f);
    EXPECT_FLOAT_EQ(g_progress.back(), 1.0f);
    // Checked before TearDown calls Release, so the run itself must have let the textures go.
    EXPECT_EQ(LoadingScreen::TexturesHeld(), 0u);
    EXPECT_EQ(LoadingScreen::CurrentFrame(), 0u);
}

TEST_F(ChangeLevelTest, AnAcceptedRequestClearsTheLevelScope) {
    static int32_t value = 7;
    bool clearedAtOnce = false;
    g_script[2] = [&] {
        GsLevelScoped(&g_scoped, &value);
        ChangeLevel(2);
        // Read in the same frame as the request, which shows that the pointer is cleared by the
        // call and not by the later switch.
        clearedAtOnce = g_scoped == nullptr;
    };
    EXPECT_EQ(Run(4), 0);
    EXPECT_TRUE(clearedAtOnce);
    EXPECT_EQ(GsLevelScopeCount(), 0u);
}

TEST_F(ChangeLevelTest, ARefusedRequestCleansUpAndReleasesTheScreen) {
    static int32_t value = 7;
    // The starting values are the opposite of, or differ from, the expected ones, so the checks
    // fail if a script never runs.
    int32_t refused = 0, pending = 0;
    bool keptScope = false, hidden = true;
    uint16_t previous = 0;
    g_script[2] = [&] {
        GsLevelScoped(&g_scoped, &value);
        refused = ChangeLevel(4); // its archive is missing
        // Even a refused request has already recorded the area it came from, here level 1. The
        // scoped pointer, in contrast, stays set, because the area goes on.
        previous = GsPreviousLevelId();
        keptScope = g_scoped == &value;
        hidden = R0CursorIsHidden();
    };
    g_script[4] = [&] {
        ChangeLevel(2);
        // Two requests in one frame: the first is accepted and the second gets -3011. Level 3
        // therefore never shows up in g_activated, which ends as 1, 2.
        pending = ChangeLevel(3); // the first switch is still to come
    };
    EXPECT_EQ(Run(7), 0);
    EXPECT_LT(refused, 0);
    EXPECT_EQ(previous, 1u);
    EXPECT_TRUE(keptScope);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(pending, -3011);
    EXPECT_EQ(LoadingScreen::TexturesHeld(), 0u);
    EXPECT_EQ(g_activated, (HostVector<uint16_t>{1, 2}));
}

TEST_F(ChangeLevelTest, AnExtensionLoadsWithoutRunningTheAreasInitAgain) {
    // Section A lists one archive that exists and one that does not, so the result of 2 follows
    // the entries and not the successful loads.
    box.Tree().WriteFile("app/BrvMdExtensions.ini", "[A]\next0=C.qvr\next1=Missing.qvr\n");
    int32_t loaded = -1;
    g_script[2] = [&] {
        loaded = LoadExtensionArchives(UtString("BrvMdExtensions.ini"), UtString("A"));
    };
    EXPECT_EQ(Run(5), 0);
    EXPECT_EQ(loaded, 2); // the missing one counts
    EXPECT_EQ(g_activated, (HostVector<uint16_t>{1}));
}

TEST(ArrivalMarker, NamesGiveTheirKeyIds) {
    GsSetArrivalMarkerName(GS_MARKER_CREDITS_AVATAR);
    EXPECT_EQ(GsArrivalMarker(), UtDictKeyFromName("NS_Credits.Marker_CreditsAvatar"));
    GsSetArrivalMarkerName(nullptr);
    // A null name resets the marker, which also leaves the global clean for later tests.
    EXPECT_EQ(GsArrivalMarker(), GS_NO_MARKER);
}

TEST(CleanUpLevel, StepsComeInOrderAndSkipWhatTheAreaLacks) {
    // The quest state goes into the child's record.
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    ASSERT_TRUE(CreateGlobalTUTREC());
    ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(UtString("Ann"), false, true, false));
    GsStandinLogStart();
    ObDraw subject;
    subject[GS_PHOTO_SUBJECT_KEY] = UtVariant(uint32_t(1));
    BuildObjectData placed;
    Inventory inventory;
    VoicePromptQueue prompts;
    EngagementInterface engagement;
    QuestManager quests;
    // The step 2 differs from the 9 written to the record before each clean-up, so the value read
    // back tells whether the quest state was saved.
    quests.step = 2;
    ObLight light;
    // The expected steps are compared in order. With the area's objects absent, not even IsEngaged
    // is asked.
    struct Case {
        bool present; // the area's objects exist
        bool engaged;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {true,
         true,
         {"BuildObjectData::SaveObjects", "Inventory::Save", "EngagementInterface::IsEngaged",
          "EngagementInterface::EndEngagement"}},
        {true,
         false,
         {"BuildObjectData::SaveObjects", "Inventory::Save", "EngagementInterface::IsEngaged"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        GsStandinLog().clear();
        GsStandinSetAnswer("EngagementInterface::IsEngaged", c.engaged ? 1 : 0);
        LevelBuildObjects = c.present ? &placed : nullptr;
        AvatarInventory = c.present ? &inventory : nullptr;
        AvatarVoicePromptQueue = c.present ? &prompts : nullptr;
        CurrentEngagementInterface = c.present ? &engagement : nullptr;
        CurrentQuestManager = c.present ? &quests : nullptr;
        // The light, the subject and the photo counts are set up in every round, even without the
        // area's objects, because the clean-up must clear them in both situations.
        LevelCameraLight = &light;
        OnDrawObjectCreated(&subject);
        ASSERT_EQ(PhotoSubjectCount(), 1u);
        PhotoContents::count = 1;
        PhotoObjectives::entryCount = 1;
        // The queue is started even when the global pointer to it is null. In that round the
        // clean-up cannot reach it, so it is expected to be still running.
        prompts.Push(7, 100, -1, true);
        prompts.Start();
        ASSERT_TRUE(GetGlobalTUTREC()->SetUserValue(UtString(""), UtString("QuestCurrentStep"),
                                                    UtVariant(9u), -1, false));
        CleanUpLevel();
        EXPECT_EQ(GsStandinLogNames(), c.steps);
        UtVariant saved;
        GetGlobalTUTREC()->GetUserValue(UtString(""), UtString("QuestCurrentStep"), saved, -1,
                                        false);
        EXPECT_EQ(saved.GetU32Const(), c.present ? 2u : 9u); // the quest state saved
        EXPECT_EQ(prompts.IsRunning(), !c.present);          // the avatar's prompts stopped
        EXPECT_EQ(GetCursorImage(), GsCursorHandle(GS_CURSOR_ARROW)); // the arrow first
        EXPECT_EQ(PhotoSubjectCount(), 0u);
        EXPECT_EQ(PhotoContents::count, 0u); // the photo records emptied
        EXPECT_EQ(PhotoObjectives::entryCount, 0u);
        EXPECT_EQ(LevelCameraLight, nullptr);
    }
    // These globals point at locals of this test and must not outlive them.
    LevelBuildObjects = nullptr;
    AvatarInventory = nullptr;
    AvatarVoicePromptQueue = nullptr;
    CurrentEngagementInterface = nullptr;
    CurrentQuestManager = nullptr;
    // The last round leaves the prompts running, so their timer is ended before the queue goes out
    // of scope.
    if (ObBase* timer = prompts.GetTimer())
        timer->Kill();
    GsStandinLogStop();
    DestroyGlobalTUTREC();
}
