// The demo's sign-in: a child clicks through both logos of the start area,
// types its name into the sign-in screen's name box and signs in with
// Enter; the game's ChangeLevel takes it to the outdoor area and the exit
// hands its name to the launcher.
#include "apps/meadowplay_demo.h"
#include "apps/meadowplay_demo_signin.h"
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
#include "tools/demo_content_signin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MeadowplaySigninTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string failed;
        ASSERT_TRUE(DemoContentWrite(tree.Path(), &failed)) << failed;
        ASSERT_EQ(HostClockSetStartDate(HostDateTime{2026, 12, 0, 16, 10, 0, 0, 0}), 0);
    }
    void TearDown() override {
        Reset();
        HostClockReset();
    }
    void Reset() {
        EngineSetApplication(nullptr);
        HostProcessSetProgramPath(nullptr);
        HostProcessSetFrameLimit(0);
        HostMessageBoxClearLog();
        R0ConfigResetDefaults();
        R0LocationsReset();
        R0MemSetCurrentHeap(0);
        RsResourceManager::Reset();
    }

    std::vector<MeadowplayDemoLine> Run() {
        std::vector<std::string> args = {"meadowplay", "--headless", "--content", tree.Path(),
                                         "--frames",   "140",        "--level",   "Pond"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        EXPECT_EQ(MeadowplayRun(int(argv.size()), argv.data()), 0);
        return MeadowplayDemoLog();
    }
    // The index of the first line from `from` on that begins with prefix, or -1.
    static int Find(const std::vector<MeadowplayDemoLine>& log, const std::string& prefix,
                    int from = 0) {
        for (int i = from; i < int(log.size()); ++i)
            if (log[i].text.rfind(prefix, 0) == 0)
                return i;
        return -1;
    }
    // The index of each step, each found after the one before; -1 from the
    // first missing one on.
    static std::vector<int> Steps(const std::vector<MeadowplayDemoLine>& log,
                                  const std::vector<std::string>& steps) {
        std::vector<int> at;
        for (const std::string& step : steps) {
            const int found =
                at.empty() || at.back() >= 0 ? Find(log, step, at.empty() ? 0 : at.back() + 1) : -1;
            EXPECT_GE(found, 0) << step;
            at.push_back(found);
        }
        return at;
    }
    // A value of the child's (or the global user's) record of this product.
    static UtVariant Value(const char* child, const char* key, bool global = false) {
        UtVariant value;
        TUTREC* keeper = GetGlobalTUTREC();
        if (keeper->OpenUser(UtString(child), false, true, false))
            keeper->GetUserValue(UtString(""), UtString(key), value, -1, global);
        return value;
    }

    TempTree tree;
    LocationSandbox box; // the children's records among the data folders
};

const std::string kChild = DEMO_SIGNIN_CHILD;

std::string Logo(const char* picture) {
    return std::string("sign-in: logo \"") + picture + "\" shown, 1 icon on the logos' screen, " +
           "its picture " + std::to_string(DEMO_LOGO_WIDTH) + " x " +
           std::to_string(DEMO_LOGO_HEIGHT);
}

} // namespace

// The first run makes the typed child; the next one finds it listed and
// chosen, and signs the same child in again.
TEST_F(MeadowplaySigninTest, TheTypedChildSignsInThroughTheScreenAndIsChosenNextTime) {
    const std::vector<MeadowplayDemoLine> log = Run();
    const std::vector<int> at = Steps(
        log, {
                 "level 17 \"Meadow\": activated in heap ",
                 Logo(DEMO_FIRST_LOGO),
                 "sign-in: a click on the maker's logo",
                 Logo(DEMO_SECOND_LOGO),
                 "sign-in: a click on the product's logo",
                 // The demo child of the records, chosen as the first row.
                 "sign-in: the screen 0x01F00000 on channel 0 lists 1 child: \"Demo\", row 0 "
                 "chosen, \"Demo\" in the name box, OK usable, the turn arrows usable",
                 "sign-in: \"" + kChild + "\" typed into the name box, OK usable",
                 // The start area's tune is over: the child presses Enter.
                 "channel 0  sound 0x01A00000  detached (64)",
                 "change: the sign-in from level 17 \"Meadow\"",
                 "sign-in: Enter pressed in the name box",
                 "sign-in: \"" + kChild +
                     "\" signed in, a new child in QVU0001, PlayedIntroVideo 1, LastUser \"" +
                     kChild + "\", no intro video: straight on",
                 "change: ChangeLevel(1) by the sign-in accepted, previous level 17;",
                 "level 1 \"Outdoor\": activated in heap ",
                 "exit: launcher \"Meadowstart.exe\" started with the argument \"" + kChild + "\"",
             });
    ASSERT_GE(at.back(), 0);
    // Each logo went at the click, long before its five seconds.
    for (int logo : {1, 3})
        EXPECT_LT(log[at[logo + 1]].milliseconds - log[at[logo]].milliseconds, 1000u) << logo;
    // The new child's record is in the run's common-data folder.
    EXPECT_TRUE(box.Tree().Exists("common/Vantorel/QVRecords/QVU0001"));
    ASSERT_TRUE(CreateGlobalTUTREC());
    EXPECT_EQ(NativeText(Value("", "LastUser", true).GetUtString()), kChild);
    EXPECT_EQ(Value(DEMO_SIGNIN_CHILD, "PlayedIntroVideo").GetU32(), 1u);
    DestroyGlobalTUTREC();

    Reset();
    const std::vector<MeadowplayDemoLine> next = Run();
    const std::vector<int> again = Steps(
        next, {
                  // The index's order; the last child signed in is chosen.
                  "sign-in: the screen 0x01F00000 on channel 0 lists 2 children: \"Demo\", \"" +
                      kChild + "\", row 1 chosen, \"" + kChild + "\" in the name box, OK usable",
                  "sign-in: \"" + kChild + "\" typed into the name box, OK usable",
                  "sign-in: \"" + kChild + "\" signed in, a known child in QVU0001, ",
                  "change: ChangeLevel(1) by the sign-in accepted, previous level 17;",
              });
    ASSERT_GE(again.back(), 0);
    EXPECT_FALSE(box.Tree().Exists("common/Vantorel/QVRecords/QVU0002"));
}
