// The demo's outdoor area: the level base with the avatar and the game
// cameras, the follow camera behind the avatar, and the area in the run's
// order.
#include "apps/meadowplay_demo.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/r0_location.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/temp_tree.h"
#include "tools/demo_content.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class MeadowplayOutdoorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string failed;
        ASSERT_TRUE(DemoContentWrite(tree.Path(), &failed)) << failed;
        ASSERT_EQ(HostClockSetStartDate(HostDateTime{2026, 12, 0, 16, 10, 0, 0, 0}), 0);
    }
    void TearDown() override {
        EngineSetApplication(nullptr);
        HostProcessSetProgramPath(nullptr);
        HostProcessSetFrameLimit(0);
        HostMessageBoxClearLog();
        R0ConfigResetDefaults();
        R0LocationsReset();
        R0MemSetCurrentHeap(0);
        RsResourceManager::Reset();
        HostClockReset();
    }

    std::vector<MeadowplayDemoLine> Run(const std::string& frames) {
        std::vector<std::string> args = {"meadowplay", "--headless", "--content", tree.Path(),
                                         "--frames",   frames,       "--level",   "Pond"};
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

    TempTree tree;
    LocationSandbox box;
};

const std::string kOutdoor = "level 1 \"Outdoor\": activated in heap ";

} // namespace

TEST_F(MeadowplayOutdoorTest, TheLevelBaseLeavesTheFollowCameraCurrentBehindTheFinishedAvatar) {
    const std::vector<MeadowplayDemoLine> log = Run("240");
    const std::vector<std::string> steps = {
        "change: the sign-in from level 17 \"Meadow\"",
        kOutdoor,
        "avatar: 0x",
        "cameras: 4 game cameras, camera 0x81100001 current after the level base (index 1), "
        "moved by the follow camera's module",
        "cameras: no \"CameraDicts.ini\" section for the area, the defaults: distance 18.0, "
        "height 6.0, speed 3.0, precision 0.9",
        "cameras: frame 20 of the area, the avatar walking",
        "cameras: the area's last frame (",
        "change: ChangeLevel(3) from level 1 \"Outdoor\"",
        "level 3 \"Pond\": activated in heap ",
        "change: ChangeLevel(-1) from level 3 \"Pond\"",
        kOutdoor,
        "avatar: 0x",
    };
    std::vector<int> at;
    for (const std::string& step : steps) {
        at.push_back(Find(log, step, at.empty() ? 0 : at.back() + 1));
        ASSERT_GE(at.back(), 0) << step;
    }
    // The avatar is finished (visible, followed) where the area starts it:
    // without a world, at the first default spawn point.
    EXPECT_NE(log[at[2]].text.find("finished at its start (6.00, 25.00, 0.00), visible, followed "
                                   "by the camera"),
              std::string::npos)
        << log[at[2]].text;

    // Behind the avatar at its height: while it walks the camera trails
    // beyond 18 behind; once it stands, the camera closes in on 18 behind
    // and 6 above.
    float walking = 0, standing = 0, behind = 0, above = 0, fraction = 0;
    ASSERT_EQ(std::sscanf(log[at[5]].text.c_str(),
                          "cameras: frame 20 of the area, the avatar walking, the follow camera "
                          "%f behind",
                          &walking),
              1)
        << log[at[5]].text;
    const int stands = Find(log, "cameras: frame 40 of the area, the avatar standing", at[5]);
    ASSERT_GE(stands, 0);
    ASSERT_EQ(std::sscanf(log[stands].text.c_str(),
                          "cameras: frame 40 of the area, the avatar standing, the follow camera "
                          "%f behind",
                          &standing),
              1);
    unsigned frames = 0;
    ASSERT_EQ(std::sscanf(log[at[6]].text.c_str(),
                          "cameras: the area's last frame (%u): the follow camera %f behind and %f "
                          "above the avatar, closing on 18.0 behind and 6.0 above by %f",
                          &frames, &behind, &above, &fraction),
              4)
        << log[at[6]].text;
    EXPECT_GT(walking, 18.5f);
    EXPECT_GT(standing, 18.0f);
    EXPECT_GE(frames, 50u);
    EXPECT_LT(behind, standing);
    EXPECT_GT(behind, 18.0f);
    // The arrival makes the avatar active in the area's third frame; with no
    // ground it falls, and the camera trails above it.
    EXPECT_GT(above, 6.0f);
    // dkCamSpeed 3.0 at the run's frame time of about 8 ms.
    EXPECT_GT(fraction, 0.0f);
    EXPECT_LT(fraction, 0.1f);

    // The set-up gave the avatar its effects from level 0's records.
    EXPECT_NE(log[at[2]].text.find(", with its dust emitters and walk marker"), std::string::npos)
        << log[at[2]].text;
}
