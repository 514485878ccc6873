/*
 * These tests drive fakes for child processes, loadable libraries and desktop windows, all of
 * which keep their state in globals behind free functions. A path must be registered before a
 * start or load can succeed, and the number that comes back, with 0 for failure, is passed to the
 * later calls. The process fake and the desktop fake are linked: showing a child's window adds it
 * to the desktop, and the child's exit takes it away.
 */
#include "engine/host/host_child_fake.h"
#include "engine/host/host_desktop_fake.h"

#include <gtest/gtest.h>

namespace {
struct HostChildTest : ::testing::Test {
    void SetUp() override {
        HostProcessReset();
        HostLibraryReset();
        HostDesktopReset();
    }
    // State left by one test would change ids, logs and counts in the next, so it is cleared on
    // both sides of each test.
    void TearDown() override { SetUp(); }
};

int FakeEntry() {
    return 42;
}
} // namespace

TEST_F(HostChildTest, StartsOnlyRegisteredAbsolutePrograms) {
    HostProcessRegisterProgram("/opt/game/Child.exe");
    HostProcessStartRequest request{"/opt/game/Child.exe", {"a b \"c\"", "d"}, 0, {}};
    uint32_t id = HostProcessStart(request);
    ASSERT_NE(id, 0u);
    EXPECT_NE(id, HostProcessCurrentId());
    EXPECT_TRUE(HostProcessIsRunning(id));
    ASSERT_EQ(HostProcessStartLog().size(), 1u);
    EXPECT_EQ(HostProcessStartLog()[0].args, (std::vector<std::string>{"a b \"c\"", "d"}));

    EXPECT_EQ(HostProcessStart({"Child.exe", {}, 0, {}}), 0u);
    EXPECT_EQ(HostProcessStart({"/opt/game/Other.exe", {}, 0, {}}), 0u);
    // The injected failure is used up by one start: the next call returns 0, and the same request
    // then succeeds.
    HostProcessFailNextStart();
    EXPECT_EQ(HostProcessStart(request), 0u);
    EXPECT_NE(HostProcessStart(request), 0u);
}

TEST_F(HostChildTest, FakeChildWindowsReadinessAndExit) {
    HostProcessRegisterProgram("/p/c");
    uint32_t shown = HostProcessStart({"/p/c", {}, 0, {}});
    uint32_t hidden = HostProcessStart({"/p/c", {}, HOST_PROCESS_START_HIDDEN, {}});
    EXPECT_EQ(HostProcessWaitReady(shown, 10), 0);
    HostProcessSetReady(shown, false);
    EXPECT_EQ(HostProcessWaitReady(shown, 10), 1);
    // No started child has id 77, so the wait gives -1, distinct from 1 for a child that is
    // running but not ready.
    EXPECT_EQ(HostProcessWaitReady(77, 10), -1);

    EXPECT_EQ(HostDesktopFindProcessWindow(shown), 0u);
    HostWindow w = HostProcessFakeShowWindow(shown, {0, 0, 10, 10});
    EXPECT_EQ(HostDesktopFindProcessWindow(shown), w);
    HostProcessFakeShowWindow(hidden, {0, 0, 10, 10});
    EXPECT_EQ(HostDesktopFindProcessWindow(hidden), 0u); // hidden windows do not count

    HostProcessFakeExit(shown);
    EXPECT_FALSE(HostProcessIsRunning(shown));
    EXPECT_EQ(HostDesktopFind(w), nullptr);
}

TEST_F(HostChildTest, LibrariesLoadByAbsolutePathFromTheRegistry) {
    static const HostLibraryEntry entries[] = {{"Entry", reinterpret_cast<HostSymbol>(&FakeEntry)}};
    HostLibraryRegister("/opt/game/Fake.dll", entries, 1);
    EXPECT_EQ(HostLibraryLoad("Fake.dll"), 0u);
    HostLibrary lib = HostLibraryLoad("/opt/game/Fake.dll");
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(HostLibraryLoad("/opt/game/Fake.dll"), lib);
    // The count is of references, not of distinct libraries: two successful loads of one path
    // return the same handle and count 2.
    EXPECT_EQ(HostLibraryLoadedCount(), 2);
    auto entry = HostSymbolAs<int (*)()>(HostLibrarySymbol(lib, "Entry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(), 42);
    EXPECT_EQ(HostLibrarySymbol(lib, "Missing"), nullptr);
    EXPECT_EQ(HostLibraryFree(lib), 0);
    // The failed free keeps its reference. Two references minus the first free leaves one, the
    // injected failure leaves it at one, and the next free brings it to zero.
    HostLibraryFailNextFree();
    EXPECT_EQ(HostLibraryFree(lib), -1);
    EXPECT_EQ(HostLibraryFree(lib), 0);
    EXPECT_EQ(HostLibraryFree(lib), -1); // no reference left
    EXPECT_EQ(HostLibrarySymbol(lib, "Entry"), nullptr);
    // Refused loads are logged too: the bare file name plus the two good loads make 3.
    EXPECT_EQ(HostLibraryLoadLog().size(), 3u);
}

TEST_F(HostChildTest, DesktopFindsTheWindowUnderAPoint) {
    HostDesktopAddWindow({1, 5, 0, 0, {0, 0, 100, 100}, true, false});
    HostDesktopAddWindow({2, 5, 1, 0, {10, 10, 50, 50}, true, false});
    HostDesktopAddWindow({3, 6, 0, 0, {40, 40, 80, 80}, true, false});
    EXPECT_EQ(HostDesktopWindowFromPoint(20, 20), 2u);
    // Point (45, 45) lies inside all three windows and the last one added wins. Once window 3 is
    // hidden, the same point falls through to window 2.
    EXPECT_EQ(HostDesktopWindowFromPoint(45, 45), 3u);
    EXPECT_EQ(HostDesktopWindowFromPoint(90, 5), 1u);
    EXPECT_EQ(HostDesktopWindowFromPoint(200, 5), 0u);
    HostDesktopShow(3, HOST_DESKTOP_HIDE);
    EXPECT_EQ(HostDesktopWindowFromPoint(45, 45), 2u);
    EXPECT_TRUE(HostDesktopSetForeground(1));
    EXPECT_EQ(HostDesktopGetForeground(), 1u);
    HostDesktopShow(1, HOST_DESKTOP_HIDE);
    // Hiding the foreground window leaves no foreground at all; no other window is promoted.
    EXPECT_EQ(HostDesktopGetForeground(), 0u);
    EXPECT_FALSE(HostDesktopSetForeground(99));
    // Two shows and one accepted foreground change are logged; the refused call for window 99 is
    // not.
    ASSERT_EQ(HostDesktopLog().size(), 3u);
    EXPECT_EQ(HostDesktopLog()[1].action, HOST_DESKTOP_FRONT);
}
