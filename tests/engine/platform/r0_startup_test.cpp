/*
 * Runs the whole program start-up and shutdown without a window, against fake host layers, and
 * checks step order, traces, message boxes and the system settings left behind. The fixture places
 * a program "game" in a temporary folder, limits it to three frames and registers the application
 * hooks; a test then writes the files it needs and usually calls WinMain. A step observer and the
 * debug sink fill two file-wide lists, while the observer and the pre-init hook also sample state
 * in the middle of the run. A test that starts the program again first resets the frame limit,
 * configuration and logs it depends on.
 */
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_material.h"
#include "engine/host/host_child_fake.h"
#include "engine/host/host_os_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_settings_fake.h"
#include "engine/host/host_thread_fake.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_error.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/r0_system.h"
#include "engine/render/pr_input.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"
#include "tests/support/host_exit_catcher.h"
#include "tests/support/process_state.h"
#include "tests/support/temp_tree.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_steps;
std::vector<std::string> g_traces;

bool g_graphicsUpAtLoad = false;  // the graphics services when the global archive loads
GrShadowSettings g_shadowsAtLoad; // the shadow settings then
// Takes its samples at the last step of the engine's start-up. By the time WinMain returns the
// graphics services are down again, so a test could no longer see that they had been running.
void RecordStep(const char* step, int32_t, void*) {
    g_steps.push_back(step);
    if (std::string(step) == "RsResourceManager::LoadGlobalResources") {
        g_graphicsUpAtLoad = R0GraphicsSubsystemsStarted();
        g_shadowsAtLoad = GrGraphicsManagerGetShadowSettings();
    }
}
void RecordTrace(const char* text, void*) {
    g_traces.push_back(text);
}

uint32_t g_hookFlags = 0;
// Copies the flags as they stand before the engine starts, to show that the platform's ready bits
// are set by then. The value written here is later read back through EngineApplicationValue.
void PreInit(uint32_t* flags, uint32_t* value) {
    g_hookFlags = *flags;
    *value = 77;
    // As the game's hook sets them, before the graphics manager starts.
    GrGraphicsManagerSetShadowsEnabled(1);
    GrGraphicsManagerSetShadowMapSize(512);
    GrGraphicsManagerSetShadowFar(45);
}
// Does nothing itself; the order test only looks for its step in the list.
void ShutDownHook(uint32_t*, uint32_t*) {}

// A program "game" in a temporary folder, run headless for a few frames.
class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostProcessSetProgramPath(tree.At("game").c_str());
        // Ends the main loop after three frames, so WinMain returns by itself.
        HostProcessSetFrameLimit(3);
        g_steps.clear();
        g_traces.clear();
        R0SystemSetStepObserver(RecordStep, nullptr);
        UtDebugSetSink(RecordTrace, nullptr);
        R0Application app{PreInit, ShutDownHook, nullptr, 0};
        EngineSetApplication(&app);
    }
    // Copies the host's strings into std::string, so that a whole list of boxes can be compared at
    // once. That also catches a second, unexpected box.
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const auto& box : HostMessageBoxLog())
            texts.emplace_back(box.text);
        return texts;
    }
    int32_t Setting(uint32_t which) {
        // The tests expect 0 or 1, so -1 reveals a setting that was not delivered.
        int32_t v = -1;
        HostSettingsGet(which, &v);
        return v;
    }
    // Keeps only the shutdown lines, so other debug output does not disturb comparisons of order
    // and count.
    std::vector<std::string> ShutDownTraces() {
        std::vector<std::string> out;
        for (const std::string& t : g_traces)
            if (t.rfind("ShutDown -- ", 0) == 0)
                out.push_back(t);
        return out;
    }

    // A failed start-up leaves the sound system up and a fatal exit the input
    // kit open: the scope shuts them down with the rest of the process state.
    ProcessStateScope state;
    // Members are destroyed in reverse order, so the folder goes first and the process state is
    // put back after it.
    TempTree tree;
};
} // namespace

TEST_F(StartupTest, RunsInOrderAndShutsDownInOrder) {
    EXPECT_EQ(WinMain(1, 0, "", 1), 0);
    const std::vector<std::string> expected = {
        "R0GetOSType", "R0SystemMemoryInit", "R0SoundSystemInit", "R0InitMultiByte",
        "R0LocationsStaticInit", "R0InitConfig", "PR_InitTimer", "R0WindowsInit",
        "R0GrSystemInitializeDevice", "PR_Input_InitializeDevices",
        // EngineInit
        "PreInitHook", "DeviceInit", "RsResourceManager::Init",
        "RsResourceManager::SortLookupTables", "FlFileManagerInit", "GrGraphicsManagerStartUp",
        "SnSoundManager::Init", "EvEventManager::Init", "MgMessageManager::Start",
        "ClCollisionManagerInit", "ScScriptingManager::Init", "MpPhysicsManagerReset",
        "RsResourceManager::LoadGlobalResources",
        // EngineShutDown
        "ShutDownHook", "MpPhysicsManagerReset", "ClCollisionManagerShutDown",
        "SnSoundManager::Shutdown", "GrGraphicsManagerShutDown", "RsResourceManager::ShutDown",
        "DeviceShutdown",
        // R0SystemShutDown
        "R0SoundSystemUninit", "PR_Input_ReleaseDevices", "R0GraphicsSystemShutDown",
        "R0SystemRestoreSettings"};
    // Comparing the complete list catches a missing, extra or swapped step alike. The shutdown is
    // not a plain mirror of the start: input devices, for example, are released before the
    // graphics system although they were started after it.
    EXPECT_EQ(g_steps, expected);
    EXPECT_EQ(ShutDownTraces(),
              (std::vector<std::string>{
                  "ShutDown -- Quit requested...\n", "ShutDown -- Physics manager...\n",
                  "ShutDown -- Scripting manager...\n", "ShutDown -- Collision manager...\n",
                  "ShutDown -- Message manager...\n", "ShutDown -- Event manager...\n",
                  "ShutDown -- Sound manager...\n", "ShutDown -- Graphics manager...\n",
                  "ShutDown -- Resource manager...\n", "ShutDown -- Devices...\n",
                  "ShutDown -- Complete!\n"}));
    // Read after WinMain has returned, so the ready bits are still set once everything is shut
    // down. The mask 0x1F1 covers bit 0 and bits 4 to 8.
    const uint32_t flags = R0SystemGetState()->flags;
    EXPECT_EQ(flags & 0x1F1, 0x1F1u); // active and every "ready" bit
    EXPECT_EQ(g_hookFlags & 0x1F1, 0x1F1u);
    EXPECT_EQ(*EngineApplicationValue(), 77u);
    EXPECT_EQ(HostProcessFramesCounted(), 3u);
    EXPECT_TRUE(HostMessageBoxLog().empty());
    // The graphics services run from the engine's start-up to the shutdown.
    EXPECT_TRUE(g_graphicsUpAtLoad);
    EXPECT_FALSE(R0GraphicsSubsystemsStarted());
    // The hook's shadow settings outlive the graphics manager's start.
    EXPECT_EQ(g_shadowsAtLoad.enabled, 1);
    // Enabled, size and far distance are the hook's 1, 512 and 45. The range of 50 was not set by
    // the hook, so it shows that the settings it left alone have a value too.
    EXPECT_EQ(g_shadowsAtLoad.mapSize, 512);
    EXPECT_EQ(g_shadowsAtLoad.far, 45.0f);
    EXPECT_EQ(g_shadowsAtLoad.range, 50.0f);
    EXPECT_EQ(R0Materials.entries, nullptr);
}

TEST_F(StartupTest, SettingsAreOffWhileRunningAndRestoredAfter) {
    tree.WriteFile("game.ini", "[R0SystemConfig]\r\n");
    EXPECT_EQ(WinMain(1, 0, "", 1), 0);
    // Switched off at start-up, then back to the saved values.
    const auto& log = HostSettingsLog();
    // Three settings are written twice each: entries 0 to 2 switch them off, and entries 3 to 5
    // put the saved values back.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].value, 0);
    EXPECT_EQ(log[2].setting, HOST_SETTING_SCREENSAVE_ACTIVE);
    EXPECT_EQ(log[2].value, 0);
    EXPECT_EQ(Setting(HOST_SETTING_SCREENSAVE_ACTIVE), 1);
    EXPECT_EQ(Setting(HOST_SETTING_LOWPOWER_ACTIVE), 1);
    EXPECT_EQ(Setting(HOST_SETTING_POWEROFF_ACTIVE), 1);
}

TEST_F(StartupTest, MissingGlobalArchiveIsFatalOnlyWhenRequired) {
    EXPECT_EQ(WinMain(1, 0, "", 1), 0); // RequireResources 0: runs
    EXPECT_TRUE(HostMessageBoxLog().empty());
    EXPECT_EQ(HostProcessFramesCounted(), 3u);

    tree.WriteFile("game.ini", "[R0SystemConfig]\r\nRequireResources=1\r\n");
    // The second run needs a fresh frame limit, and the configuration goes back to its defaults
    // before the new file is read. Clearing the traces keeps the first run's shutdown lines out of
    // the count below.
    HostProcessSetFrameLimit(3);
    R0ConfigResetDefaults();
    HostSettingsReset();
    g_steps.clear();
    g_traces.clear();
    EXPECT_EQ(WinMain(1, 0, "", 1), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Resource I/O error."});
    EXPECT_EQ(HostProcessFramesCounted(), 0u); // no frame ran
    // Eleven is the number of lines a normal run gives in the order test, so the failed start goes
    // through the complete shutdown.
    EXPECT_EQ(ShutDownTraces().size(), 11u);   // both shutdowns ran
    EXPECT_EQ(g_steps.back(), "R0SystemRestoreSettings");
    EXPECT_EQ(Setting(HOST_SETTING_SCREENSAVE_ACTIVE), 1); // restored after the failure
    EXPECT_EQ(Setting(HOST_SETTING_POWEROFF_ACTIVE), 1);

    // The file still demands the archive, so a run without a box shows that it was found. No
    // content is needed for that, only a well-formed archive.
    ArchiveWriter archive; // an empty archive
    archive.BeginCat();
    archive.EndChunk();
    ASSERT_TRUE(archive.Save(tree.At("QVResource.qvr")));
    R0ConfigResetDefaults();
    HostMessageBoxClearLog();
    HostProcessSetFrameLimit(3);
    EXPECT_EQ(WinMain(1, 0, "", 1), 0); // found: runs
    EXPECT_TRUE(HostMessageBoxLog().empty());
}

TEST_F(StartupTest, FailedPlatformStartShowsTheBoxAndReturnsOne) {
    HostTlsSetAllocRefused(true);
    // The slot may exist from an earlier test in this process; only a fresh
    // process sees the refusal, so check the path through R0SystemMemoryInit's
    // result when it does.
    const bool fresh = R0MemHeapSlot() == 0 && R0SystemMemoryInit() == -1;
    // Lifted outside the branch, so the second half of the test runs with normal allocation
    // whether or not the first half applied.
    HostTlsSetAllocRefused(false);
    if (fresh) {
        HostTlsSetAllocRefused(true);
        EXPECT_EQ(WinMain(1, 0, "", 1), 1);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Memory manager error."});
        EXPECT_EQ(HostMessageBoxLog()[0].caption, ""); // locations not ready yet
        HostTlsSetAllocRefused(false);
    }
    // The first half may have left its box in the log, and the next check expects exactly one.
    HostMessageBoxClearLog();
    // No program file name: the locations fail.
    HostProcessSetProgramPathMissing(true);
    EXPECT_EQ(WinMain(1, 0, "", 1), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"File system error."});
    EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), "EngineInit"), 0);
    HostProcessSetProgramPathMissing(false);
}

TEST_F(StartupTest, FatalExitRestoresTheSettings) {
    tree.WriteFile("game.ini", "[R0SystemConfig]\r\n");
    // Starts the platform alone instead of calling WinMain, which would have restored the settings
    // before returning. Here they can be seen switched off, and only the fatal exit can bring them
    // back.
    ASSERT_EQ(R0SystemInit(1, 0, "", 1), 0);
    EXPECT_EQ(Setting(HOST_SETTING_SCREENSAVE_ACTIVE), 0);
    EXPECT_EQ(Setting(HOST_SETTING_LOWPOWER_ACTIVE), 0);
    // The renderer reports a missing input layer.
    EXPECT_EQ(CatchHostExit([] { R0PR_ErrorHandler(-15); }), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Input device error."});
    // By now the locations are known, so the box carries the program's name. A failure before that
    // point shows an empty caption.
    EXPECT_EQ(HostMessageBoxLog()[0].caption, "game");
    EXPECT_EQ(Setting(HOST_SETTING_SCREENSAVE_ACTIVE), 1);
    EXPECT_EQ(Setting(HOST_SETTING_LOWPOWER_ACTIVE), 1);
    EXPECT_EQ(Setting(HOST_SETTING_POWEROFF_ACTIVE), 1);
}

TEST_F(StartupTest, OsTypes) {
    EXPECT_EQ(R0GetOSType(), R0_OS_WINNT);
    EXPECT_EQ(R0GetOSVersionCode(), 2u);
    EXPECT_EQ(R0InitMultiByte(), 1);
}

namespace {
// Serves as the address for each library entry; the cases below differ only in which names are
// present.
void Dummy() {}

// R0InitMultiByte in a fresh process (its ready flag, once set, stays set).
int32_t WideTextOn9x(const HostLibraryEntry* entries, size_t count) {
    // The library is registered in the same folder as the program path set here.
    HostProcessSetProgramPath("/meadow-test/game");
    HostOsVersion nine{HOST_OS_PLATFORM_WIN9X, 4, 10};
    HostOsSetVersion(&nine);
    // With null entries no library is registered at all, which is the case of a system without the
    // layer.
    if (entries != nullptr)
        HostLibraryRegister("/meadow-test/unicows.dll", entries, count);
    return R0InitMultiByte();
}
} // namespace

TEST(R0InitMultiByteDeathTest, OlderSystemsNeedTheWholeUnicodeLayer) {
    // In this style the child process runs the test binary anew, so the ready flag starts out
    // unset in each of the three cases.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const HostLibraryEntry kPartial[] = {{"MultiByteToWideChar", Dummy},
                                                {"WideCharToMultiByte", Dummy},
                                                {"CompareStringW", Dummy},
                                                {"CharUpperBuffW", Dummy},
                                                {"CharUpperW", Dummy}};
    // Differs from the partial table by CharLowerW alone, so a single missing function is enough
    // for a refusal.
    static const HostLibraryEntry kWhole[] = {
        {"MultiByteToWideChar", Dummy}, {"WideCharToMultiByte", Dummy}, {"CompareStringW", Dummy},
        {"CharUpperBuffW", Dummy},      {"CharUpperW", Dummy},          {"CharLowerW", Dummy}};
    // The result is moved up by 10, so 0 gives exit code 10 and 1 gives 11. That keeps it apart
    // from the common codes 0 and 1 of a child that ended for another reason.
    EXPECT_EXIT(std::_Exit(10 + WideTextOn9x(nullptr, 0)), ::testing::ExitedWithCode(10), "");
    EXPECT_EXIT(std::_Exit(10 + WideTextOn9x(kPartial, 5)), ::testing::ExitedWithCode(10), "");
    EXPECT_EXIT(std::_Exit(10 + WideTextOn9x(kWhole, 6)), ::testing::ExitedWithCode(11), "");
}

TEST_F(StartupTest, TheNtFamilyLoadsNoUnicodeLayer) {
    // Empties the load log, so that the loop sees only what this run loads.
    HostLibraryReset();
    EXPECT_EQ(WinMain(1, 0, "", 1), 0);
    for (const HostString& path : HostLibraryLoadLog())
        EXPECT_EQ(path.find("unicows"), HostString::npos) << path;
}
