/*
 * Checks how the game starts another program, binds it as its child and talks to a launcher
 * library, all against fake processes, windows and libraries. A launch resolves the program below
 * a location's folders and starts it; binding then hides the main window and tells the message
 * hooks, and validation is polled to find the child's window or notice its end. Unbinding shows
 * the game again. The linkage tests add a callback that drives the same bind and unbind calls from
 * launcher messages. State is global, so the fixture resets each fake and the system state around
 * a test.
 */
#include "engine/host/host_child_fake.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_linkage_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_child.h"
#include "engine/platform/r0_linkage.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/r0_location.h"
#include "tests/support/path_rule_cases.h"
#include "tests/support/temp_tree.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr HostWindow kMain = 0x10;
constexpr HostWindow kOther = 0x20;

// In these tests code 3 arrives when a child is bound and 4 when it is unbound.
std::vector<int32_t> g_hookCodes;
int32_t RecordHook(int32_t code) {
    g_hookCodes.push_back(code);
    return 0;
}

// A program folder "game" with the launcher in it, a main window (which is
// the content window) on the desktop, and a hook that records its codes.
class ChildTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostProcessReset();
        HostDesktopReset();
        HostLibraryReset();
        tree.WriteFile("game/Lessonlaunch.exe", "fake");
        // Has to precede the locations' init, which derives the program folder from this path.
        HostProcessSetProgramPath(tree.At("game/Meadowplay.exe").c_str());
        ASSERT_TRUE(R0LocationsStaticInit());
        launcher = tree.At("game/Lessonlaunch.exe");
        HostProcessRegisterProgram(launcher);
        // The window belongs to the current process, so process helpers can find it. Its rectangle
        // is the one a placed child is expected to receive.
        HostDesktopAddWindow(
            {kMain, HostProcessCurrentId(), 0, 0, {100, 50, 900, 650}, true, false});
        R0SystemState* state = R0SystemGetState();
        *state = R0SystemState{};
        state->mainWindow = kMain;
        state->contentWindow = kMain;
        R0ChildReset();
        // Cleared before adding, so that RecordHook is registered once and each code is logged
        // once.
        R0SystemClearMessageHooks();
        R0SystemAddMessageHook(RecordHook);
        g_hookCodes.clear();
    }
    void TearDown() override {
        // Unloaded while the fake library still exists; the resets further down take it away.
        R0LinkageUnload();
        R0SystemClearMessageHooks();
        R0ChildReset();
        *R0SystemGetState() = R0SystemState{};
        R0LocationsReset();
        HostProcessSetProgramPath(nullptr);
        HostProcessReset();
        HostDesktopReset();
        HostLibraryReset();
        HostLinkageReset();
    }
    static uint32_t Flags() { return R0SystemGetState()->flags; }

    TempTree tree;
    std::string launcher;
};
} // namespace

TEST_F(ChildTest, ArgumentsGoAsOneElementWithoutAShell) {
    // Quotes, spaces, a semicolon and a star would be split or expanded by a shell. The child has
    // to receive them unchanged as one argument.
    const char* name = "Ann \"the\" Bee; rm -rf *";
    uint32_t id = R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, name, 0);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(HostProcessStartLog().size(), 1u);
    const HostProcessStartRecord& r = HostProcessStartLog()[0];
    EXPECT_EQ(r.program, launcher);
    EXPECT_EQ(r.args, std::vector<std::string>{name});
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(Flags(), 0u);

    R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, nullptr, R0_LAUNCH_HIDDEN);
    // Null arguments give an empty list, not a list with one empty string.
    EXPECT_TRUE(HostProcessStartLog()[1].args.empty());
    EXPECT_EQ(HostProcessStartLog()[1].flags, uint32_t(HOST_PROCESS_START_HIDDEN));
    // Names are matched without case when the exact one is missing.
    EXPECT_NE(R0LaunchProgram("lessonlaunch.EXE", R0_LOC_APPDIR_ID, nullptr, 0), 0u);
}

TEST_F(ChildTest, RefusesMissingProgramsPathsOutsideAndLongArguments) {
    tree.WriteFile("outside.exe", "fake");
    // The file exists and is registered, so the launch below is refused for its path and not
    // because the program is missing.
    HostProcessRegisterProgram(tree.At("outside.exe"));
    const char* refused[] = {"Missing.exe", "../outside.exe", "/bin/sh", "", "a//b", "c:x"};
    for (const char* path : refused)
        EXPECT_EQ(R0LaunchProgram(path, R0_LOC_APPDIR_ID, nullptr, 0), 0u) << path;
    // A null program is refused outright; the name is not taken from the arguments.
    EXPECT_EQ(R0LaunchProgram(nullptr, R0_LOC_APPDIR_ID, "Lessonlaunch.exe", 0), 0u);
    EXPECT_EQ(R0LaunchProgram("Lessonlaunch.exe", 0x20000003, nullptr, 0), 0u);
    // The limit is inclusive: this length still starts, and one character more is refused.
    std::string longest(R0_LAUNCH_ARGUMENTS_MAX, 'a');
    EXPECT_NE(R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, longest.c_str(), 0), 0u);
    longest += 'a';
    EXPECT_EQ(R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, longest.c_str(), 0), 0u);
    // Only the longest permitted argument got as far as a start, so every refusal happened before
    // the host was asked.
    EXPECT_EQ(HostProcessStartLog().size(), 1u);

    // A start that fails clears the starting bit.
    HostProcessFailNextStart();
    // The flag for a later bind would leave the starting bit set after a success. Left behind by a
    // failure, it would announce a child that never comes.
    EXPECT_EQ(R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, nullptr, R0_LAUNCH_BIND_LATER),
              0u);
    EXPECT_EQ(Flags() & R0_STATE_CHILD_STARTING, 0u);
}

// A program path follows the one path rule: every case that stays inside
// starts its program, and every other is refused although, taken loosely,
// it would name one of the same programs.
TEST_F(ChildTest, ProgramPathsFollowThePathRule) {
    for (const std::string& file : PathRuleFiles()) {
        tree.WriteFile("game/" + file, "fake");
        HostProcessRegisterProgram(tree.At("game/" + file));
    }
    for (const PathRuleCase& c : PathRuleCases()) {
        // The path is passed as a C string, which would end at the embedded zero and test a
        // different path.
        if (c.HasNul())
            continue;
        // c.path says whether the rule accepts the text, so a start must succeed exactly when it
        // is true.
        EXPECT_EQ(R0LaunchProgram(c.text.c_str(), R0_LOC_APPDIR_ID, nullptr, 0) != 0, c.path)
            << c.text;
    }
}

TEST_F(ChildTest, ProgramIsTheFirstFoundInTheLocationsFolders) {
    // The settings file sits beside the program and lists two folders separated by a semicolon,
    // first before second.
    tree.WriteFile("game/Meadowplay.ini",
                   "[R0Loc]\nResourcePath=" + tree.At("first") + ";" + tree.At("second") + "\n");
    tree.WriteFile("second/Tools/Helper.exe", "fake");
    tree.WriteFile("first/Tools/Other.exe", "fake");
    // SetUp has already read the locations without this file, so they are dropped and read again.
    R0LocationsReset();
    ASSERT_TRUE(R0LocationsStaticInit());
    for (const char* program : {"second/Tools/Helper.exe", "first/Tools/Other.exe"})
        HostProcessRegisterProgram(tree.At(program));
    // Only second has this program, so the search must go on after first fails to supply it.
    ASSERT_NE(R0LaunchProgram("Tools/Helper.exe", R0_LOC_RESOURCEPATH_ID, nullptr, 0), 0u);
    // A backslash separates folders just as a slash does.
    ASSERT_NE(R0LaunchProgram("Tools\\Other.exe", R0_LOC_RESOURCEPATH_ID, nullptr, 0), 0u);
    // The program folder comes last in the list.
    ASSERT_NE(R0LaunchProgram("Lessonlaunch.exe", R0_LOC_RESOURCEPATH_ID, nullptr, 0), 0u);
    ASSERT_EQ(HostProcessStartLog().size(), 3u);
    EXPECT_EQ(HostProcessStartLog()[0].program, tree.At("second/Tools/Helper.exe"));
    EXPECT_EQ(HostProcessStartLog()[1].program, tree.At("first/Tools/Other.exe"));
    EXPECT_EQ(HostProcessStartLog()[2].program, launcher);
    // Refused for its "..", although the path would lead back to the launcher in the program
    // folder.
    EXPECT_EQ(R0LaunchProgram("Tools/../Lessonlaunch.exe", R0_LOC_RESOURCEPATH_ID, nullptr, 0), 0u);
    EXPECT_EQ(R0LaunchProgram("Tools", R0_LOC_RESOURCEPATH_ID, nullptr, 0), 0u); // a folder
}

TEST_F(ChildTest, BindLaterThenBindHidesTheGameUntilTheChildEnds) {
    TraceCapture trace;
    uint32_t id = R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, nullptr,
                                  R0_LAUNCH_BIND_LATER | R0_LAUNCH_WAIT_READY);
    ASSERT_NE(id, 0u);
    // Nothing is bound yet: the launch only sets the starting bit, and the game stays as it was
    // until the bind call.
    EXPECT_EQ(Flags(), uint32_t(R0_STATE_CHILD_STARTING));
    const HostProcessStartRecord& r = HostProcessStartLog()[0];
    EXPECT_EQ(r.flags, uint32_t(HOST_PROCESS_START_PLACED));
    EXPECT_EQ(r.placement.left, 100);
    EXPECT_EQ(r.placement.bottom, 650);
    // Between launch and bind there is no child to check, so validation fails and leaves a note in
    // the trace.
    EXPECT_EQ(R0SystemValidateBoundApplication(nullptr), -1);
    ASSERT_FALSE(trace.Lines().empty());
    EXPECT_EQ(trace.Lines().back(), "NOTE: R0SystemValidateBoundApplication -> State shows bound "
                                    "application starting.\n");

    // The game cannot bind itself as its own child.
    EXPECT_EQ(R0SystemBindApplication(HostProcessCurrentId()), -1);
    ASSERT_EQ(R0SystemBindApplication(id), 0);
    // Binding replaces the starting bit with the active one; the flags are compared whole to show
    // that no other bit is set.
    EXPECT_EQ(Flags(), uint32_t(R0_STATE_CHILD_ACTIVE));
    EXPECT_EQ(g_hookCodes, std::vector<int32_t>{3});
    EXPECT_FALSE(HostDesktopIsVisible(kMain));
    EXPECT_EQ(R0SystemBindApplication(id), 0); // the same child: nothing changes
    EXPECT_EQ(g_hookCodes.size(), 1u);

    // No window yet: the check answers at once and looks again next time.
    R0BoundChild* child = nullptr;
    uint32_t yields = HostProcessYieldCount();
    EXPECT_EQ(R0SystemValidateBoundApplication(&child), 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->window, 0u);
    EXPECT_EQ(HostProcessYieldCount(), yields);
    EXPECT_EQ(R0SystemActivateBoundApplication(), 1); // skips the missing window

    HostWindow w = HostProcessFakeShowWindow(id, {100, 50, 900, 650});
    EXPECT_EQ(R0SystemValidateBoundApplication(&child), 0);
    EXPECT_EQ(child->window, w);
    // The bit follows what validation last saw. The child is brought to the front by the
    // activation below, and only the next validation sets it.
    EXPECT_EQ(Flags() & R0_STATE_CHILD_IN_FRONT, 0u);
    EXPECT_EQ(R0SystemActivateBoundApplication(), 1);
    EXPECT_EQ(HostDesktopGetForeground(), w);
    EXPECT_EQ(R0SystemValidateBoundApplication(&child), 0);
    EXPECT_NE(Flags() & R0_STATE_CHILD_IN_FRONT, 0u);

    HostProcessFakeExit(id);
    // The end of the child is noticed here and not when it exits. This one call unbinds it, sends
    // hook code 4 and restores the main window.
    EXPECT_EQ(R0SystemValidateBoundApplication(&child), -1);
    EXPECT_EQ(Flags(), 0u);
    EXPECT_EQ(R0SystemGetState()->boundChild, nullptr);
    EXPECT_EQ(g_hookCodes, (std::vector<int32_t>{3, 4}));
    EXPECT_TRUE(HostDesktopIsVisible(kMain));
    EXPECT_EQ(HostDesktopLog().back().action, HOST_DESKTOP_RESTORE);
    EXPECT_EQ(R0SystemActivateBoundApplication(), 0);
}

TEST_F(ChildTest, BindNowAndAHiddenChildWithoutWindow) {
    uint32_t id = R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, nullptr,
                                  R0_LAUNCH_BIND_NOW | R0_LAUNCH_HIDDEN);
    ASSERT_NE(id, 0u);
    // No separate bind call is needed: the child is already active when the launch returns.
    EXPECT_EQ(Flags(), uint32_t(R0_STATE_CHILD_ACTIVE));
    EXPECT_EQ(g_hookCodes, std::vector<int32_t>{3});
    HostProcessFakeShowWindow(id, {0, 0, 10, 10}); // stays hidden
    // A child that never shows a window is still valid as long as it runs, however often it is
    // checked.
    for (int turn = 0; turn < 3; ++turn)
        EXPECT_EQ(R0SystemValidateBoundApplication(nullptr), 0);
    EXPECT_EQ(R0FindProcessWindow(id), 0u);
    EXPECT_EQ(R0ShowProcessWindow(id), -1);

    // Binding another child unbinds the first; binding 0 unbinds.
    uint32_t other = R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, nullptr, 0);
    EXPECT_EQ(R0SystemBindApplication(other), 0);
    // The old child's 4 comes before the new one's 3, so hooks never see two bound children at
    // once.
    EXPECT_EQ(g_hookCodes, (std::vector<int32_t>{3, 4, 3}));
    EXPECT_EQ(R0SystemGetState()->boundChild->processId, other);
    EXPECT_EQ(R0SystemBindApplication(0), 0);
    EXPECT_EQ(g_hookCodes, (std::vector<int32_t>{3, 4, 3, 4}));
    EXPECT_EQ(Flags(), 0u);
}

TEST_F(ChildTest, ProcessHelpers) {
    EXPECT_EQ(R0ProcessIsRunning(HostProcessCurrentId()), 1);
    EXPECT_EQ(R0ProcessIsRunning(0), 0);
    uint32_t id = R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, nullptr, 0);
    EXPECT_EQ(R0ProcessIsRunning(id), 1);
    // The main window is its owner, so it does not count as the process's main window.
    HostDesktopAddWindow({kOther, id, 0, kMain, {0, 0, 10, 10}, true, false}); // owned
    // Left and right are both 5, so the window has no width and is passed over too.
    HostDesktopAddWindow({kOther + 1, id, 0, 0, {5, 5, 5, 9}, true, false});   // empty
    EXPECT_EQ(R0FindProcessWindow(id), 0u);
    HostWindow w = HostProcessFakeShowWindow(id, {0, 0, 10, 10});
    EXPECT_EQ(R0FindProcessWindow(id), w);
    // Minimised first, so that the show call has to restore the window as well as bring it
    // forward.
    HostDesktopShow(w, HOST_DESKTOP_MINIMISE);
    EXPECT_EQ(R0ShowProcessWindow(id), 0);
    EXPECT_EQ(HostDesktopGetForeground(), w);
    EXPECT_FALSE(HostDesktopFind(w)->minimised);
    HostDesktopShow(kMain, HOST_DESKTOP_HIDE);
    EXPECT_EQ(R0ShowProcessWindow(HostProcessCurrentId()), 0);
    EXPECT_EQ(HostDesktopGetForeground(), kMain);
    EXPECT_TRUE(HostDesktopIsVisible(kMain));
    HostProcessFakeExit(id);
    EXPECT_EQ(R0ProcessIsRunning(id), 0);
}

namespace {
// Global because the callback's parameters leave no place to hand it the child's id.
uint32_t g_child = 0;

// The learning house's side of the protocol.
int32_t HouseCallback(int32_t type, int32_t message, const char*, int32_t) {
    // Only messages of type 1 are acted on; the others are answered with 0.
    if (type != 1)
        return 0;
    if (message == 2) {
        R0LinkageUnregister();
    } else if (message == 1005) {
        // Bound first, which hides the game, and only then is the child's window brought to the
        // front.
        R0SystemBindApplication(g_child);
        R0ShowProcessWindow(g_child);
    } else if (message == 1003 || message == 1004) {
        // Unbinding makes the main window visible again, and the next call puts it in front. The
        // length 9 of the message posted last is the 8 letters of "shutdown" and the terminating
        // zero.
        R0SystemBindApplication(0);
        R0ShowProcessWindow(HostProcessCurrentId());
        R0LinkagePost(1000, "shutdown", 9);
    }
    return 0;
}
} // namespace

TEST_F(ChildTest, LinkageMissingGivesMinusOne) {
    EXPECT_EQ(R0LinkageLoad(), -1);
    EXPECT_EQ(R0LinkageRegister(0, HouseCallback, "x", 1), -1);
    EXPECT_EQ(R0LinkageUnregister(), -1);
    EXPECT_EQ(R0LinkagePost(1000, "x", 1), -1);
    // Unloading with nothing loaded counts as success, unlike the calls above, which need the
    // library.
    EXPECT_EQ(R0LinkageUnload(), 0);
    EXPECT_EQ(R0LinkageGetMessageCallback(), nullptr);
    // Only the program folder's library is asked for, by its full path.
    ASSERT_EQ(HostLibraryLoadLog().size(), 1u);
    EXPECT_EQ(HostLibraryLoadLog()[0], tree.At("game/R0Linkage.dll"));
}

TEST_F(ChildTest, LinkageWithoutARequiredEntryPointIsNotLoaded) {
    // The lambda only provides an address for the one entry point offered and is not meant to be
    // called.
    static const HostLibraryEntry partial[] = {
        {HOST_LINKAGE_REGISTER, reinterpret_cast<HostSymbol>(+[] {})}};
    HostLibraryRegister(tree.At("game/R0Linkage.dll"), partial, 1);
    EXPECT_EQ(R0LinkageLoad(), -1);
    // The library was found but is let go again, so a failed load leaves nothing open.
    EXPECT_EQ(HostLibraryLoadedCount(), 0);
    EXPECT_EQ(R0LinkagePost(1, "x", 1), -1);
}

TEST_F(ChildTest, LearningHouseProtocol) {
    HostLinkageInstall(tree.At("game"), false); // no unregister entry point
    HostLinkageInstall(tree.At("game"));
    ASSERT_EQ(R0LinkageLoad(), 0);
    // Loading again while loaded succeeds and changes nothing the test can see.
    EXPECT_EQ(R0LinkageLoad(), 0);
    EXPECT_NE(R0LinkageGetMessageCallback(), nullptr);
    // The length 8 covers the characters of "<plist/>" without a terminating zero.
    ASSERT_EQ(R0LinkageRegister(0, HouseCallback, "<plist/>", 8), 0);
    EXPECT_EQ(HostLinkageRegisteredWindow(), kMain);
    EXPECT_EQ(HostLinkageRegisteredData(), "<plist/>");

    g_child = R0LaunchProgram("Lessonlaunch.exe", R0_LOC_APPDIR_ID, nullptr, R0_LAUNCH_BIND_LATER);
    ASSERT_NE(g_child, 0u);
    HostWindow w = HostProcessFakeShowWindow(g_child, {0, 0, 800, 600});
    // Runs the callback's bind branch: the child becomes active, its window comes to the front and
    // the game is hidden.
    HostLinkageDeliver(1, 1005, "");
    EXPECT_EQ(Flags(), uint32_t(R0_STATE_CHILD_ACTIVE));
    EXPECT_EQ(HostDesktopGetForeground(), w);
    EXPECT_FALSE(HostDesktopIsVisible(kMain));

    // Runs the unbind branch, which also posts the single message 1000 checked below.
    HostLinkageDeliver(1, 1003, "");
    EXPECT_EQ(Flags(), 0u);
    EXPECT_EQ(HostDesktopGetForeground(), kMain);
    EXPECT_TRUE(HostDesktopIsVisible(kMain));
    ASSERT_EQ(HostLinkagePosts().size(), 1u);
    // Registered with id 0, posts carry 1 here; the test with id 5 gets 0.
    EXPECT_EQ(HostLinkagePosts()[0].toLauncher, 1);
    EXPECT_EQ(HostLinkagePosts()[0].message, 1000);

    // The callback unregisters from inside the delivery, so the explicit call after it finds no
    // registration and gives -1.
    HostLinkageDeliver(1, 2, "");
    EXPECT_FALSE(HostLinkageIsRegistered());
    EXPECT_EQ(R0LinkageUnregister(), -1);
    HostLibraryFailNextFree();
    // Even when the host fails to free the library, the linkage forgets it: the callback is gone
    // and the next unload has nothing to do.
    EXPECT_EQ(R0LinkageUnload(), -1);
    EXPECT_EQ(R0LinkageGetMessageCallback(), nullptr);
    EXPECT_EQ(R0LinkageUnload(), 0);
}

TEST_F(ChildTest, LinkageRegisterRefusedLeavesTheIdUnregistered) {
    HostLinkageInstall(tree.At("game"));
    ASSERT_EQ(R0LinkageLoad(), 0);
    // The library's own error value 2 does not reach the caller, who gets -1.
    HostLinkageFailNextRegister(2);
    EXPECT_EQ(R0LinkageRegister(5, HouseCallback, "", 0), -1);
    EXPECT_EQ(R0LinkageUnregister(), -1);
    EXPECT_EQ(R0LinkagePost(7, "t", 1), -1); // the library has no registration
    // The refusal leaves no trace, so the same id can be registered straight afterwards.
    ASSERT_EQ(R0LinkageRegister(5, HouseCallback, "", 0), 0);
    EXPECT_EQ(R0LinkagePost(7, "t", 1), 0);
    EXPECT_EQ(HostLinkagePosts()[0].toLauncher, 0); // id 5 posts with 0
    EXPECT_EQ(R0LinkageUnregister(), 0);
}
