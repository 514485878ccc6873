// Starting a learning house activity through the learning-game launcher,
// the interconnect protocol, the reopen of the child's record and the
// return processing.
#include "learning/la_launch.h"

#include "engine/host/host_child_fake.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_linkage_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_child.h"
#include "engine/platform/r0_linkage.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "learning/la_learning_house.h"
#include "learning/lm_lesson_summary.h"
#include "tests/learning/la_house_fixture.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace la_test;

namespace {

// Drives a real house and record keeper against faked processes, windows and interconnect library,
// with the test itself playing the launcher. A launch makes a kit from a tile's keys, registers a
// property list and starts the program. The test then delivers numbered messages by hand and calls
// the frame procedure, which does the return work once the house is finished. The later tests skip
// the launch and call the return or the lesson booking directly. The house, the record keeper and
// the process flags are shared state that the fixture builds anew for each test.
constexpr HostWindow kMain = 0x10;

UtString Text(const char* text) {
    return UtString(text);
}

// The length is passed explicitly, so a text with a zero inside would still be compared whole.
std::string Chars(const UtString& text) {
    UtString copy(text);
    return std::string(UtStrGetChars(copy.Buffer()), UtStrGetLength(copy.Buffer()));
}

// Multiplying before dividing keeps the milliseconds; dividing first would leave whole seconds
// only.
uint64_t ClockMilliseconds() {
    return HostClockCounter() * 1000 / HostClockFrequency();
}

// The frame pacing, as the pump's frame threshold in its 120 Hz ticks: 5
// frames per second wait 24 ticks, the default one.
constexpr float kActivityPacing = 24.0f, kDefaultPacing = 1.0f;

// The launcher's side: the interconnect library and the launcher in the
// program folder, the game's window at 0, 0, 800 x 600 on the desktop.
class LaunchTest : public HouseTest {
  protected:
    // The house comes first, because it resets the clock and writes the program folder that the
    // linkage fake is then installed on. The launcher's file exists in every test, but it only
    // becomes a program that can start once Launcher() registers it.
    void SetUp() override {
        SetUpHouse(6, 1);
        HostProcessReset();
        HostDesktopReset();
        HostLibraryReset();
        R0ChildReset();
        box.Tree().WriteFile("app/Lessonlaunch.exe", "fake");
        HostLinkageInstall(box.App());
        ASSERT_EQ(R0LinkageLoad(), 0);
        HostDesktopAddWindow({kMain, HostProcessCurrentId(), 0, 0, {0, 0, 800, 600}, true, false});
        // The whole state is cleared before the two windows are set, so nothing from an earlier
        // test, such as its frame pacing, carries over.
        R0SystemState* state = R0SystemGetState();
        *state = R0SystemState{};
        state->mainWindow = kMain;
        state->contentWindow = kMain;
    }
    // Undoes SetUp with the base class last. The sleep hook goes first because its user pointer
    // may refer to a test's local variable, and the library is unloaded before the fakes behind it
    // are reset.
    void TearDown() override {
        HostClockSetSleepHook(nullptr, nullptr);
        R0LinkageUnload();
        R0ChildReset();
        *R0SystemGetState() = R0SystemState{};
        HostProcessReset();
        HostDesktopReset();
        HostLibraryReset();
        HostLinkageReset();
        HouseTest::TearDown();
    }
    // Tests that leave this call out get a launch that fails to start a process.
    void Launcher() { HostProcessRegisterProgram(box.Tree().At("app/Lessonlaunch.exe")); }
    // The file exists while the child's record is open, so the tests use its presence to tell an
    // open record from a closed one.
    std::string LogFile() const { return DatabaseDir() + "/QVU0000/Log"; }
    // The kit of lesson l of pack n, launched.
    void Launch(uint32_t pack, uint32_t lesson, const char* platform = "Director") {
        // LaunchKit takes no argument and starts the kit made last, so the kit has to be made
        // first. The tile object stays owned by the fixture's list.
        house->MakeKitFromTile(Tile(pack, lesson, platform));
        house->LaunchKit();
    }
};

} // namespace

// A double quote in a name becomes an apostrophe and a line break becomes a space, so the name
// can't end its own quoted text.
TEST(LearnHousePropertyList, TextsAreQuotedSoNoNameRewritesTheList) {
    struct Case {
        const char* user;
        const char* written;
    };
    // The third name would otherwise close the #user text and the list and go on with a second
    // #pack:9. With its quotes replaced, all of it stays inside #user.
    const Case cases[] = {
        {"Ann", "Ann"},
        {"Al\"ex", "Al'ex"},
        {"Bo\"], #pack:9, #x: \"", "Bo'], #pack:9, #x: '"},
        {"Li\nne", "Li ne"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        UtString list;
        // The content location 0x40000001 is written in decimal, as 1073741825, and the rectangle
        // is spread over #left, #top, #right and #bottom.
        LaBuildPropertyList(Text("Kit1/Game3"), 1, 1, 3, Text(c.user), UtString(), UtString(),
                            0x40000001, {0, 0, 800, 600}, &list);
        EXPECT_EQ(Chars(list), std::string("[#LaunchPath: \"Kit1/Game3\", #pack:1, #packet:1, "
                                           "#lesson:3, #user: \"") +
                                   c.written +
                                   "\", #LearningActivitiesPath: \"\", #ContentSubPath: \"\", "
                                   "#ContentLoc: 1073741825, #left:0, #top:0, #right:800, "
                                   "#bottom:600]");
    }
}

TEST_F(LaunchTest, TheLauncherGetsTheListAndTheRecordsWhileItRuns) {
    Launcher();
    // Checked before the launch, so that the file's absence afterwards shows that the launch
    // closed the record.
    ASSERT_TRUE(box.Tree().Exists(LogFile()));
    Launch(1, 1);
    // The user is the name the keeper had open before the launch, and the rectangle is that of the
    // main window from SetUp.
    EXPECT_EQ(HostLinkageRegisteredData(),
              "[#LaunchPath: \"Kit1/Game3\", #pack:1, #packet:1, #lesson:1, #user: \"Ann\", "
              "#LearningActivitiesPath: \"\", #ContentSubPath: \"\", #ContentLoc: 1073741825, "
              "#left:0, #top:0, #right:800, #bottom:600]");
    EXPECT_EQ(HostLinkageRegisteredId(), 0);
    ASSERT_EQ(HostProcessStartLog().size(), 1u);
    EXPECT_EQ(HostProcessStartLog()[0].program, box.Tree().At("app/Lessonlaunch.exe"));
    // The list travels through the interconnect registration, not through the command line.
    EXPECT_TRUE(HostProcessStartLog()[0].args.empty());
    EXPECT_EQ(LearnHouseProcessState().launcherProcessId != 0, true);
    // The child's record is closed and the global one read-only.
    EXPECT_FALSE(box.Tree().Exists(LogFile()));
    EXPECT_EQ(keeper.GetCurrentUser(), nullptr);
    ASSERT_NE(keeper.GetGlobalUser(), nullptr);
    EXPECT_TRUE(keeper.GetGlobalUser()->IsReadOnly());
    // 5 frames per second at 120 ticks per second gives 120 / 5 = 24 ticks.
    EXPECT_EQ(R0SystemGetFrameThreshold(), kActivityPacing);
    EXPECT_FALSE(house->IsFinished());
    // While the launcher runs, a frame neither finishes the house nor ends the program.
    EXPECT_EQ(LearnHouseFrameProc(nullptr, 0), OB_RESULT_GO_ON);
}

TEST_F(LaunchTest, ForceQuitAnswersShutdownAndEndsTheProgramAfterTheReturn) {
    Launcher();
    Launch(1, 1);
    const uint32_t child = LearnHouseProcessState().launcherProcessId;
    // The fake window must belong to the launched process, because message 1005 is expected to
    // bring that process's window to the front.
    const HostWindow window = HostProcessFakeShowWindow(child, {0, 0, 800, 600});
    HostLinkageDeliver(1, 1005, "");
    EXPECT_EQ(HostDesktopGetForeground(), window);

    // The force quit is only noted and answered here. The house isn't finished until message 2
    // arrives, so the record is reopened before the program ends.
    HostLinkageDeliver(1, 1004, "");
    EXPECT_TRUE(house->IsForceQuit());
    EXPECT_EQ(HostDesktopGetForeground(), kMain);
    EXPECT_EQ(R0SystemGetFrameThreshold(), kDefaultPacing);
    ASSERT_EQ(HostLinkagePosts().size(), 1u);
    EXPECT_EQ(HostLinkagePosts()[0].message, 1000);
    // Eight letters and the terminating zero make 9 bytes; c_str() in the next check drops the
    // zero again.
    EXPECT_EQ(HostLinkagePosts()[0].text.size(), 9u);
    EXPECT_EQ(std::string(HostLinkagePosts()[0].text.c_str()), "shutdown");

    HostLinkageDeliver(1, 2, "");
    EXPECT_FALSE(HostLinkageIsRegistered());
    EXPECT_TRUE(house->IsFinished());
    // The same frame that does the return work answers STOP instead of GO_ON, because the force
    // quit was noted earlier.
    EXPECT_EQ(LearnHouseFrameProc(nullptr, 0), OB_RESULT_STOP);
    EXPECT_EQ(house->GetKit(), nullptr);
    ASSERT_NE(keeper.GetCurrentUser(), nullptr);
    EXPECT_TRUE(box.Tree().Exists(LogFile()));
}

TEST_F(LaunchTest, WithoutAHouseTheCallbackSetsTheProcessFlags) {
    LearnHouseSetCurrent(nullptr);
    // Without a launch nothing has registered the callback, so the test does it itself.
    ASSERT_EQ(R0LinkageRegister(0, LearnHouseInterconCallback, "x", 1), 0);
    HostLinkageDeliver(1, 1004, "");
    HostLinkageDeliver(2, 2, ""); // another type: nothing
    // The delivery before this one had the finishing message number 2 but type 2, so the flag may
    // only change with the next one, of type 1.
    EXPECT_FALSE(LearnHouseProcessState().finished);
    HostLinkageDeliver(1, 2, "");
    EXPECT_TRUE(LearnHouseProcessState().finished);
    EXPECT_TRUE(LearnHouseProcessState().forceQuit);
    // The fixture's house still exists but is no longer the current one, so the callback must
    // leave it alone.
    EXPECT_FALSE(house->IsFinished());
    EXPECT_EQ(LearnHouseFrameProc(nullptr, 0), OB_RESULT_GO_ON);
}

// Only the first 2 of the 4 characters may appear. Reading on to a zero would run past the array.
TEST(LearnHouseInterconTrace, DataWithoutATerminatingZeroIsReadToItsLength) {
    TraceCapture trace;
    const char data[4] = {'a', 'b', 'c', 'd'};
    LearnHouseInterconCallback(7, 5, data, 2);
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0], "InterCon type: 7 msg# 5 Content: ab len: 2");
}

namespace {

// Shared by a test and its sleep hook. The count is raised before it is compared, so it starts at
// 1 and a releaseAfter of 0 never matches.
struct HeldLog {
    std::string path;
    uint32_t sleeps = 0;
    uint32_t releaseAfter = 0; // 0: never
};
// Runs once for each sleep of the fake clock. With releaseAfter 30 the file survives 29 sleeps and
// is removed during the 30th.
void ReleaseLog(uint32_t, void* user) {
    auto* held = static_cast<HeldLog*>(user);
    if (++held->sleeps == held->releaseAfter)
        std::remove(held->path.c_str());
}

} // namespace

// The house retries with sleeps of 100 ms, at most 100 of them. Released after 30, it waits 3000
// ms; never released, it gives up after 10000 ms, yet a user is open again in both cases.
TEST_F(LaunchTest, TheRecordIsReopenedOnceTheLauncherLetsItGo) {
    struct Case {
        uint32_t releaseAfter;
        uint32_t sleeps;
        int64_t diagnostic;
    };
    // A diagnostic of -1 means no value was saved. The released case runs first, because the other
    // one leaves its diagnostic in the record.
    for (const Case& c : {Case{30, 30, -1}, Case{0, 100, 0}}) {
        SCOPED_TRACE(c.releaseAfter);
        Launcher();
        Launch(1, 1);
        // The launcher holds the child's record.
        box.Tree().WriteFile(LogFile(), "held");
        // The launch closed the record and its file is gone, so the test can put its own in place.
        // The hook needs the full path for std::remove.
        HeldLog held{box.Tree().At(LogFile()), 0, c.releaseAfter};
        HostClockSetSleepHook(ReleaseLog, &held);
        // Taken before the message, so that a wait in the callback would count as well as one in
        // the frame.
        const uint64_t before = ClockMilliseconds();
        HostLinkageDeliver(1, 2, "");
        EXPECT_EQ(LearnHouseFrameProc(nullptr, 0), OB_RESULT_GO_ON);
        HostClockSetSleepHook(nullptr, nullptr);
        EXPECT_EQ(held.sleeps, c.sleeps);
        EXPECT_EQ(ClockMilliseconds() - before, uint64_t(c.sleeps) * 100);
        ASSERT_NE(keeper.GetCurrentUser(), nullptr);
        EXPECT_EQ(Saved("OpenUser failed in Vellumark:1", "VKOpenFail"), c.diagnostic);
        HostProcessReset();
    }
}

// The start fails inside LaunchKit, so the house is already finished without any message. The next
// frame reopens the record for writing but skips the rewards, the quest event and the sound.
TEST_F(LaunchTest, WithoutALauncherTheHouseIsIdleAtTheNextFrame) {
    // A present booked by an earlier game is not this one's.
    BookPresent(1);
    Launch(1, 1);
    EXPECT_TRUE(house->IsFinished());
    EXPECT_FALSE(HostLinkageIsRegistered());
    EXPECT_EQ(R0SystemGetFrameThreshold(), kDefaultPacing);
    EXPECT_EQ(LearnHouseFrameProc(nullptr, 0), OB_RESULT_GO_ON);
    EXPECT_FALSE(house->IsFinished());
    EXPECT_FALSE(house->IsBusy());
    EXPECT_EQ(house->GetKit(), nullptr);
    ASSERT_NE(keeper.GetCurrentUser(), nullptr);
    EXPECT_FALSE(keeper.GetCurrentUser()->IsReadOnly());
    EXPECT_EQ(Saved("RewardItems", ""), -1);
    EXPECT_EQ(Fakes().questEvents, 0);
    EXPECT_TRUE(Fakes().sounds.empty());
}

TEST_F(LaunchTest, AFlashKitThatCannotStartGoesBackToIdle) {
    TraceCapture trace;
    Launch(1, 1, "Flash");
    EXPECT_TRUE(house->IsFinished());
    EXPECT_EQ(R0SystemGetFrameThreshold(), kDefaultPacing);
    // Other lines may be traced too, so the expected one is searched for instead of compared by
    // position.
    bool traced = false;
    for (const std::string& line : trace.Lines())
        traced = traced || line == "Error starting activity Kit1/Game3";
    EXPECT_TRUE(traced);
    EXPECT_EQ(LearnHouseFrameProc(nullptr, 0), OB_RESULT_GO_ON);
    EXPECT_EQ(house->GetKit(), nullptr);
}

// ---- The return processing ------------------------------------------------

TEST_F(LaunchTest, AGameWithoutAPresentBooksNothing) {
    house->SetPage(1);
    house->MakeKitFromTile(Tile(1, 1, "Director"));
    house->OnReturnFromActivity();
    EXPECT_EQ(Fakes().sounds, std::vector<uint32_t>{0x11A00010});
    EXPECT_EQ(house->GetKit(), nullptr);
    EXPECT_EQ(Saved("KitComplete1"), -1);
    EXPECT_EQ(Saved("RewardItems", ""), -1);
    EXPECT_EQ(Fakes().questEvents, 0);
}

// Each pack has a single lesson, so one present is enough to complete a whole kit.
TEST_F(LaunchTest, TheLastLessonOfAKitCompletesItAndUnlocksTheNext) {
    struct Case {
        const char* what;
        uint32_t page, numComplete;
        int32_t level;
        bool quest;
        uint32_t currentKit, lastKitLaunched;
        uint32_t sound;
    };
    const Case cases[] = {
        {"level n + 1 without a quest", 1, 0, 1, false, 2, 2, 0x11A00012},
        {"a higher level without a quest", 1, 0, 4, false, 1, 1, 0x11A00001},
        {"with a quest", 2, 1, 4, true, 3, 3, 0x11A00012},
        {"never beyond the six kits", 5, 5, 6, false, 6, 6, 0x11A00012},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fakes() = GameFakes{};
        Fakes().avatarLevel = c.level;
        Fakes().quest = c.quest;
        // The progress goes into the record first, because the house takes it over in
        // LoadKitProgress. The loop below writes zeros as well, which clears what the case before
        // completed.
        Save("NumKitsComplete", c.numComplete);
        Save("LastKitLaunched", c.page);
        for (uint32_t k = 1; k <= 6; ++k)
            Save(("KitComplete" + std::to_string(k)).c_str(), k < c.page ? 1 : 0);
        house->LoadKitProgress();
        house->SetPage(c.page);
        ASSERT_EQ(house->GetLessonsOnPage(), 1u);
        house->MakeKitFromTile(Tile(c.page, 1, "Director"));
        // Booked after the kit is made and before the return, the time in which a game would run.
        BookPresent(1);
        // The sound check compares the whole list, so sounds from setting the page must not be in
        // it.
        Fakes().sounds.clear();
        house->OnReturnFromActivity();

        const std::string kit = std::to_string(c.page);
        EXPECT_EQ(Saved(("KitComplete" + kit).c_str()), 1);
        EXPECT_EQ(Saved(("PackComplete" + kit).c_str()), 1);
        EXPECT_EQ(Saved("NewestSuperGem"), c.page);
        EXPECT_EQ(Saved("LearnHouseIntro", ""), 1);
        EXPECT_EQ(Saved("NumKitsComplete"), c.numComplete + 1);
        EXPECT_EQ(house->GetKitState(c.page), LA_KIT_COMPLETE);
        EXPECT_EQ(house->GetKitState(c.page + 1), LA_KIT_CURRENT);
        // The next kit opens in every case, but the house doesn't always move to it: in the second
        // case kit 2 becomes current in state while the current kit stays 1.
        EXPECT_EQ(house->GetCurrentKit(), c.currentKit);
        EXPECT_EQ(house->GetLastPage(), c.currentKit);
        EXPECT_EQ(Saved("LastKitLaunched"), c.lastKitLaunched);
        EXPECT_EQ(Fakes().sounds, std::vector<uint32_t>{c.sound});
        EXPECT_EQ(Fakes().questEvents, 1);
        EXPECT_EQ(house->GetKit(), nullptr);
    }
}

// The return drops the kit, so each round makes a new one. Each present must add exactly one row:
// round 1 leaves one row, round 2 leaves two, and the newest is at index round - 1.
TEST_F(LaunchTest, APresentIsAddedToTheRewardsOnce) {
    house->SetPage(3);
    for (int round = 1; round <= 2; ++round) {
        house->MakeKitFromTile(Tile(3, 1, "Director"));
        BookPresent(1);
        house->OnReturnFromActivity();
        UtVariant rewards;
        ASSERT_TRUE(keeper.GetUserValue(UtString(), Str("RewardItems"), rewards, -1, false));
        ASSERT_EQ(rewards.GetType(), uint32_t(UT_TYPE_UTDATA));
        UtData& rows = rewards.GetUtData();
        ASSERT_EQ(rows.GetRowCount(nullptr), uint32_t(round));
        const int32_t* level =
            UtDataGetS32Ptr(&rows, nullptr, UtDictKeyFromName("Level"), round - 1);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(*level, 2);
    }
    // The kit was complete after the first: the second only tells the quest.
    EXPECT_EQ(Saved("NumKitsComplete"), 1);
    EXPECT_EQ(Fakes().questEvents, 2);
}

TEST_F(LaunchTest, CompleteLessonBooksOneMasteredRound) {
    house->CompleteLesson(2, 1, 1);
    // The last two arguments are 0. A summary has to be given back through DeleteLessonSummary.
    LMLessonSummary* summary = keeper.CreateLessonSummary(2, 1, 1, 0, 0);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetRoundCount(), 1u);
    EXPECT_TRUE(summary->IsCompleted());
    keeper.DeleteLessonSummary(summary);
    // Another lesson stays unplayed, and a lesson outside the packet books
    // nothing.
    TraceCapture trace;
    // The packets here hold one lesson each, so lesson 9 has no content. The call must only trace
    // this and leave lesson 1 at its single round.
    house->CompleteLesson(2, 1, 9);
    summary = keeper.CreateLessonSummary(2, 1, 1, 0, 0);
    EXPECT_EQ(summary->GetRoundCount(), 1u);
    keeper.DeleteLessonSummary(summary);
    bool traced = false;
    for (const std::string& line : trace.Lines())
        traced =
            traced || line == "Content could not be retrieved for 2:1:9, no records generated.";
    EXPECT_TRUE(traced);
}
