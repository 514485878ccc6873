#include "engine/host/host_process.h"
#include "engine/host/host_settings.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/r0_system.h"
#include "engine/util/r0_location.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

namespace {
// A program "game" in a temporary folder that asks for both settings to be
// switched off, run headless for a few frames.
class WindowStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostProcessSetProgramPath(tree.At("game").c_str());
        HostProcessSetFrameLimit(2);
        tree.WriteFile("game.ini", "[R0SystemConfig]\r\n");
        R0ConfigResetDefaults();
        HostSettingsReset();
        HostMessageBoxClearLog();
        EngineSetApplication(nullptr);
    }
    void TearDown() override {
        R0SoundSystemUninit();
        HostProcessSetProgramPath(nullptr);
        HostProcessSetFrameLimit(0);
        R0ConfigResetDefaults();
        R0LocationsReset();
        HostSettingsReset();
        HostMessageBoxClearLog();
        R0MemSetCurrentHeap(0);
    }
    static int32_t Setting(uint32_t which) {
        int32_t v = -1;
        HostSettingsGet(which, &v);
        return v;
    }
    static int32_t Writes(uint32_t which) {
        int32_t n = 0;
        for (const HostSettingsChange& change : HostSettingsLog())
            n += change.setting == which ? 1 : 0;
        return n;
    }
    TempTree tree;
};
} // namespace

TEST_F(WindowStartTest, OnlySettingsThatWereReadAreWrittenBack) {
    HostSettingsSetFailure(HOST_SETTING_LOWPOWER_ACTIVE, true, false);
    EXPECT_EQ(WinMain(1, 0, "", 1), 0);
    EXPECT_EQ(Writes(HOST_SETTING_LOWPOWER_ACTIVE), 1); // switched off, never "restored" to 0
    EXPECT_EQ(Writes(HOST_SETTING_POWEROFF_ACTIVE), 2);
    EXPECT_EQ(Setting(HOST_SETTING_POWEROFF_ACTIVE), 1);
    EXPECT_EQ(Setting(HOST_SETTING_SCREENSAVE_ACTIVE), 1);
}
