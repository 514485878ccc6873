#include "apps/meadowplay_demo.h"
#include "apps/meadowplay_demo_signin.h"
#include "apps/r0_headless.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/tr_tutrec.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/temp_tree.h"
#include "tools/demo_content.h"
#include "tools/demo_content_outdoor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A program run headless in this process with a temporary content folder.
class HeadlessRunTest : public ::testing::Test {
  protected:
    void TearDown() override { Reset(); }
    void Reset() {
        EngineSetApplication(nullptr);
        HostProcessSetProgramPath(nullptr);
        HostProcessSetFrameLimit(0);
        HostMessageBoxClearLog();
        R0ConfigResetDefaults();
        R0LocationsReset();
        R0MemSetCurrentHeap(0);
        RsResourceManager::Reset(); // the level records are numbered again
    }

    TempTree tree;
};

TEST_F(HeadlessRunTest, RunsTheFramesAskedForAndRefusesABadCommandLine) {
    std::string folder = tree.Path();
    char program[] = "meadowplay", headless[] = "--headless", framesKey[] = "--frames",
         frames[] = "2", contentKey[] = "--content";
    char* good[] = {program, headless, framesKey, frames, contentKey, folder.data()};
    EXPECT_EQ(R0RunHeadless(6, good, "meadowplay", nullptr), 0);
    EXPECT_EQ(HostProcessFramesCounted(), 2u);
    std::string missing = tree.At("none");
    char* noContent[] = {program, contentKey, missing.data()};
    EXPECT_EQ(R0RunHeadless(3, noContent, "meadowplay", nullptr), 2);
    char zero[] = "0";
    char* badFrames[] = {program, framesKey, zero};
    EXPECT_EQ(R0RunHeadless(3, badFrames, "meadowplay", nullptr), 2);
}

// The game program run in this process on freshly written demo content.
class MeadowplayDemoTest : public HeadlessRunTest {
  protected:
    void SetUp() override {
        std::string failed;
        ASSERT_TRUE(DemoContentWrite(tree.Path(), &failed)) << failed;
        // Every run on one day, whenever the test runs.
        ASSERT_EQ(HostClockSetStartDate(HostDateTime{2026, 12, 0, 16, 10, 0, 0, 0}), 0);
    }
    void TearDown() override {
        HeadlessRunTest::TearDown();
        HostClockReset();
    }

    int32_t Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"meadowplay", "--headless", "--content", tree.Path()});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        return MeadowplayRun(int(argv.size()), argv.data());
    }

    // The index of the first line from `from` on that begins with prefix, or -1.
    static int Find(const std::vector<MeadowplayDemoLine>& log, const std::string& prefix,
                    int from = 0) {
        for (int i = from; i < int(log.size()); ++i)
            if (log[i].text.rfind(prefix, 0) == 0)
                return i;
        return -1;
    }

    // The data folders (the children's records among them) in a sandbox.
    LocationSandbox box;
};

// The demo's lines of the levels, their tunes and the changes, without the
// settings', the record keeper's, the activity's, the meadow objects', the
// graphics manager's, the sign-in's, the loading screen's, the clean-up's,
// the outdoor area's and the exit's.
std::vector<MeadowplayDemoLine> LevelLines() {
    std::vector<MeadowplayDemoLine> lines;
    for (const MeadowplayDemoLine& line : MeadowplayDemoLog()) {
        bool other = false;
        for (const char* prefix :
             {"settings: ", "records: ", "activity: ", "objects: ", "graphics: ", "sign-in: ",
              "loading screen: ", "clean-up: ", "avatar: ", "cameras: ", "exit: "})
            other = other || line.text.rfind(prefix, 0) == 0;
        if (!other)
            lines.push_back(line);
    }
    return lines;
}

const std::string kTune = "channel 0  sound 0x01A00000  ";

TEST_F(MeadowplayDemoTest, PlaysTheStartTuneThenChangesToTheLevelAskedForAndBack) {
    ASSERT_EQ(Run({"--frames", "240", "--level", "Pond"}), 0);
    const std::vector<MeadowplayDemoLine> log = LevelLines();
    // Each step in order, each after the one before: the start area, the
    // outdoor area its sign-in leads to, the level asked for and back.
    const std::vector<std::string> steps = {
        "level 17 \"Meadow\": activated in heap ",
        kTune + "attached (32)",
        kTune + "started (1)",
        kTune + "sync point \"Chorus\" (128)",
        kTune + "finished (16)",
        kTune + "detached (64)",
        "change: the sign-in from level 17 \"Meadow\", loading into heap ",
        "change: ChangeLevel(1) by the sign-in accepted, previous level 17;",
        "level 1 \"Outdoor\": activated in heap ",
        "heap ",
        kTune + "attached (32)",
        kTune + "started (1)",
        kTune + "finished (16)",
        kTune + "detached (64)",
        "change: ChangeLevel(3) from level 1 \"Outdoor\", loading into heap ",
        "change: accepted (0), previous level 1;",
        "level 3 \"Pond\": activated in heap ",
        "heap ",
        kTune + "attached (32)",
        kTune + "started (1)",
        kTune + "finished (16)",
        kTune + "detached (64)",
        "change: ChangeLevel(-1) from level 3 \"Pond\", loading into heap ",
        "change: accepted (0), previous level 3;",
        "level 1 \"Outdoor\": activated in heap ",
        "heap ",
        kTune + "attached (32)",
    };
    std::vector<int> at;
    for (const std::string& step : steps) {
        at.push_back(Find(log, step, at.empty() ? 0 : at.back() + 1));
        ASSERT_GE(at.back(), 0) << step;
    }
    // Nothing else between the start and the way back.
    EXPECT_EQ(at[24], 24);
    // The old level's heap is empty once the new level is active.
    const std::pair<int, const char*> resets[] = {{9, "of level 17 \"Meadow\" reset"},
                                                  {17, "of level 1 \"Outdoor\" reset"},
                                                  {25, "of level 3 \"Pond\" reset"}};
    for (const auto& [step, level] : resets) {
        const std::string& reset = log[at[step]].text;
        EXPECT_NE(reset.find(level), std::string::npos) << reset;
        EXPECT_EQ(reset.substr(reset.size() - 13), "before, 0 now") << reset;
    }

    // The tunes last as long as their data says, on the engine clock; each
    // event comes at the first update after the kit passed it.
    auto after = [&](int step, int from) {
        return log[at[step]].milliseconds - log[at[from]].milliseconds;
    };
    EXPECT_GE(after(3, 2), DEMO_MEADOW_SYNC_MS);
    EXPECT_LT(after(3, 2), DEMO_MEADOW_SYNC_MS + 20);
    EXPECT_GE(after(4, 2), DEMO_MEADOW_TUNE_MS);
    EXPECT_LT(after(4, 2), DEMO_MEADOW_TUNE_MS + 20);
    EXPECT_GE(after(12, 11), DEMO_OUTDOOR_TUNE_MS);
    EXPECT_LT(after(12, 11), DEMO_OUTDOOR_TUNE_MS + 20);
    EXPECT_GE(after(20, 19), DEMO_POND_TUNE_MS);
    EXPECT_LT(after(20, 19), DEMO_POND_TUNE_MS + 20);
}

// Once the global archives are in, the content archives are loaded, the demo
// child is signed in and its run count saved; the next run finds it one
// higher.
TEST_F(MeadowplayDemoTest, EachRunRaisesTheDemoChildsSavedRunCount) {
    // AppName is the demo lessons' product name; the child is at the first
    // lesson of the lessons.
    const std::string line = "records: database \"" + box.Tree().At("common/Vantorel/QVRecords") +
                             "\", AppName \"" + DEMO_PRODUCT_NAME +
                             "\", child \"Demo\" in QVU0000, DemoRuns ";
    const std::string position =
        std::string(", pack 1, packet 1, lesson 1 \"") + DEMO_LESSON_DISPLAY_NAME + "\"";
    for (const char* runs : {"1", "2"}) {
        SCOPED_TRACE(runs);
        ASSERT_EQ(Run({"--frames", "10"}), 0);
        const std::vector<MeadowplayDemoLine> log = MeadowplayDemoLog();
        ASSERT_FALSE(log.empty());
        const int records = Find(log, "records: database ");
        ASSERT_GE(records, 0);
        EXPECT_EQ(log[records].text, line + runs + position);
        EXPECT_LT(records, Find(log, "level 17 \"Meadow\": activated"));
        // Signed out at the end: the record is closed.
        EXPECT_FALSE(box.Tree().Exists("common/Vantorel/QVRecords/QVU0000/Log"));
        Reset();
    }
}

// After the sign-in an activity plays a round of the child's lesson through
// the record keeper; the round is saved with the child, so each run finds
// one more round of today.
TEST_F(MeadowplayDemoTest, EachRunPlaysAnActivityRoundThatTheChildsRecordsKeep) {
    for (const char* rounds : {"1", "2"}) {
        SCOPED_TRACE(rounds);
        ASSERT_EQ(Run({"--frames", "10"}), 0);
        const std::vector<MeadowplayDemoLine> log = MeadowplayDemoLog();
        const std::vector<std::string> steps = {
            "records: database ",
            std::string("activity: \"") + DEMO_ACTIVITY_NAME +
                "\" connected to lesson 1, greeted with \"TUTRECConnected\"",
            // As many questions as a round needs, multiple-choice ones.
            "activity: asked for 2 questions, 2 came back, of format MCContent",
            // Every result was taken; the round does not master the lesson.
            "activity: round of 3 results ended, LessonCompleted 0",
            std::string("records: lesson 1 today: ") + rounds +
                " rounds booked; the last 2 of 3 right (66%), completed, not mastered",
            "records: the child \"Demo\" signed out",
            "level 17 \"Meadow\": activated",
        };
        int at = 0;
        for (const std::string& step : steps) {
            at = Find(log, step, at);
            ASSERT_GE(at, 0) << step;
        }
        Reset();
    }
}

TEST_F(MeadowplayDemoTest, WithoutARequestTheRunStaysInTheOutdoorArea) {
    ASSERT_EQ(Run({"--frames", "200"}), 0);
    const std::vector<MeadowplayDemoLine> log = MeadowplayDemoLog();
    const int outdoor = Find(log, "level 1 \"Outdoor\": activated");
    ASSERT_GE(outdoor, 0);
    EXPECT_GE(Find(log, kTune + "detached (64)", outdoor), 0);
    EXPECT_EQ(Find(log, "level 3"), -1);
    EXPECT_EQ(Find(log, "change: ChangeLevel", outdoor), -1);
}

TEST_F(MeadowplayDemoTest, AnUnknownLevelIsReportedAndTheOutdoorAreaStays) {
    ASSERT_EQ(Run({"--frames", "200", "--level", "Nowhere"}), 0);
    const std::vector<MeadowplayDemoLine> log = MeadowplayDemoLog();
    EXPECT_GE(Find(log, "level \"Nowhere\": no level has that name"), 0);
    EXPECT_EQ(Find(log, "level 3"), -1);
    EXPECT_EQ(Find(log, "level \"Nowhere\": loading"), -1);
}

TEST_F(MeadowplayDemoTest, ALevelSwitchWithoutANameIsABadCommandLine) {
    EXPECT_EQ(Run({"--frames", "10", "--level"}), 2);
    EXPECT_EQ(Run({"--frames", "10", "--level", ""}), 2);
}

TEST_F(MeadowplayDemoTest, EachLevelsCameraDrawsItsChannelFromTheLevelsFirstFrame) {
    ASSERT_EQ(Run({"--frames", "220", "--level", "Pond"}), 0);
    const std::vector<MeadowplayDemoLine> log = MeadowplayDemoLog();
    const std::string drawn =
        "graphics: channel 0 drawn by camera 0x40500002 in the level's frame 0";
    const std::vector<std::string> steps = {"level 17 \"Meadow\": activated in heap ", drawn,
                                            "level 3 \"Pond\": activated in heap ", drawn,
                                            "exit: "};
    int at = 0;
    for (const std::string& step : steps) {
        at = Find(log, step, at);
        ASSERT_GE(at, 0) << step;
        ++at;
    }
    // The last level's frames are every frame the run rendered since it began.
    unsigned last = 0, all = 0;
    at = Find(log, "exit: ") - 1; // the summary comes just before the exit
    ASSERT_GE(at, 0);
    ASSERT_EQ(std::sscanf(log[at].text.c_str(),
                          "graphics: %u frames drawn in the last level, %u rendered in the run",
                          &last, &all),
              2)
        << log[at].text;
    EXPECT_GT(last, 0u);
    EXPECT_GT(all, last);
}

TEST_F(MeadowplayDemoTest, TheMeadowsObjectsWalkAndTheKilledOneLeavesNothingBehind) {
    ASSERT_EQ(Run({"--frames", "220", "--level", "Pond"}), 0);
    const std::vector<MeadowplayDemoLine> log = MeadowplayDemoLog();
    const std::vector<std::string> steps = {
        "objects: 12 made at activation: 1 logic, 11 walkers, 3 of them riding a walker",
        // The meadow's twelve, the sign-in area's own logic object, the
        // demo child's and the sign-in screen's two turn arrows.
        "objects: frame 60, 16 updated in the last frame, walker 0x00D00002 at (",
        "objects: frame 100, the logic object kills walker 0x00D00003: 1000",
        "objects: frame 102, walker 0x00D00003 no longer resolves, by id or by handle",
        "level 3 \"Pond\": activated in heap ",
        "objects: 0 handles of heap ",
    };
    int at = 0;
    for (const std::string& step : steps) {
        at = Find(log, step, at);
        ASSERT_GE(at, 0) << step;
    }
}

// The game's hooks run the program: its settings at start-up, the record
// keeper made by level 0's init, the loading screen over each change and the
// exit, which stores the signed-in child's last area and starts the launcher
// with the child's name.
TEST_F(MeadowplayDemoTest, TheGamesHooksReadTheSettingsShowTheLoadingScreenAndStartTheLauncher) {
    ASSERT_EQ(Run({"--frames", "240", "--level", "Pond"}), 0);
    const std::vector<MeadowplayDemoLine> log = MeadowplayDemoLog();
    const std::vector<std::string> steps = {
        "settings: SaveLoc 0x40000002, SaveFolder \"Brenlow Zeridezav\", SaveImageFolder "
        "\"Saved Images\"",
        "settings: Particle 1 (weather ",
        "records: the record keeper made (0)",
        "level 17 \"Meadow\": activated",
        "change: the sign-in from level 17",
        "change: ChangeLevel(1) by the sign-in accepted, previous level 17;",
        "loading screen: progress 0.10, 8 textures held, frame 1 (stepped), next step 0.15",
        "level 1 \"Outdoor\": activated",
        "loading screen: progress 1.00, done, 0 textures held",
        "change: ChangeLevel(3) from level 1",
        "change: accepted (0), previous level 1;",
        "level 3 \"Pond\": activated",
        "loading screen: progress 1.00, done, 0 textures held",
        "change: ChangeLevel(-1) from level 3",
        "change: accepted (0), previous level 3;",
        "level 1 \"Outdoor\": activated",
        "loading screen: progress 1.00, done, 0 textures held",
        "exit: in level 1 \"Outdoor\", with an avatar",
        "exit: record keeper destroyed",
        std::string("exit: launcher \"Meadowstart.exe\" started with the argument \"") +
            DEMO_SIGNIN_CHILD + "\"",
    };
    int at = 0;
    for (const std::string& step : steps) {
        at = Find(log, step, at);
        ASSERT_GE(at, 0) << step;
    }
    // The signed-in child's record holds the area it left, the demo child's,
    // signed out before the sign-in, none.
    ASSERT_TRUE(CreateGlobalTUTREC());
    UtVariant value;
    ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(UtString(DEMO_SIGNIN_CHILD), false, true, false));
    ASSERT_TRUE(
        GetGlobalTUTREC()->GetUserValue(UtString(""), UtString("LastLevel"), value, -1, false));
    EXPECT_EQ(value.GetU32(), uint32_t(DEMO_LEVEL_OUTDOOR));
    ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(UtString("Demo"), false, true, false));
    EXPECT_FALSE(
        GetGlobalTUTREC()->GetUserValue(UtString(""), UtString("LastLevel"), value, -1, false));
    DestroyGlobalTUTREC();
}

} // namespace
