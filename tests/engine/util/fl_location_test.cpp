/*
 * Checks which folders a location stands for and how a relative path is looked up in them. Each
 * test builds its own LocationSandbox, a temporary tree with a program folder and an ini, and
 * compares what the lookup calls return with paths made from that tree. The location table is
 * built from the ini, so the ini text has to be in place before the table is initialised.
 * FlFileExists and R0LocResolvePath look at the disk, while FlResolvePath joins text and accepts
 * names that do not exist.
 */
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"

#include "tests/support/location_sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A location without a record gives an empty list, so the caller's comparison fails with a message
// instead of reading through a null pointer.
std::vector<std::string> Folders(uint32_t location) {
    const R0Location* record = R0LocGet(location);
    return record != nullptr ? record->folders : std::vector<std::string>();
}

TEST(FlLocation, ResourcePathDefaultsToTheProgramFolder) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    EXPECT_EQ(std::vector<std::string>{box.App()}, Folders(R0_LOC_RESOURCEPATH_ID));
}

TEST(FlLocation, ResourcePathFoldersAreSearchedInOrderProgramFolderLast) {
    // The empty entry between the two semicolons is dropped, and "@" is replaced by the root of
    // the sandbox tree, so two list entries and the program folder make three folders.
    LocationSandbox box("[R0Loc]\nResourcePath=@/A;;@/B\n");
    ASSERT_TRUE(box.Ready());
    const std::string root = box.Tree().Path();
    EXPECT_EQ((std::vector<std::string>{root + "/A", root + "/B", box.App()}),
              Folders(R0_LOC_RESOURCEPATH_ID));

    // The file town.qvr lies in both B and the program folder, so only the search order decides
    // which one is found. Nothing is written under A, and the search has to go on past it.
    box.Tree().WriteFile("B/levels/town.qvr", "from B");
    box.Tree().WriteFile("app/levels/town.qvr", "from app");
    box.Tree().WriteFile("app/levels/only.qvr", "from app");
    UtString full;
    ASSERT_TRUE(R0LocResolvePath(R0_LOC_RESOURCEPATH_ID, UtString("levels/town.qvr"), true, &full));
    EXPECT_EQ(root + "/B/levels/town.qvr", NativeText(full));
    ASSERT_TRUE(
        R0LocResolvePath(R0_LOC_RESOURCEPATH_ID, UtString("levels\\only.qvr"), true, &full));
    EXPECT_EQ(box.App() + "/levels/only.qvr", NativeText(full));
    EXPECT_FALSE(
        R0LocResolvePath(R0_LOC_RESOURCEPATH_ID, UtString("levels/none.qvr"), true, &full));
}

// A folder whose name merely begins with the program folder's is not inside
// it, so the program folder is still searched last.
TEST(FlLocation, ProgramFolderPrefixComparesWholeComponents) {
    LocationSandbox box;
    const std::string app = box.App();
    struct Case {
        std::string list;
        std::vector<std::string> folders;
    };
    // With a list of "app-extra" the program folder is added, because the shared text ends in the
    // middle of a name. A list entry that is the program folder or lies below it adds nothing.
    const Case cases[] = {
        {app + "-extra", {app + "-extra", app}},
        {app + "/sub", {app + "/sub"}},
        {app, {app}},
    };
    for (const Case& c : cases) {
        box.Tree().WriteFile("app/meadowtest.ini", "[R0Loc]\nResourcePath=" + c.list + "\n");
        // Initialising again has to replace the folders of the previous case, otherwise the second
        // case would still show the first list.
        ASSERT_TRUE(R0LocationsStaticInit());
        EXPECT_EQ(c.folders, Folders(R0_LOC_RESOURCEPATH_ID)) << c.list;
    }
}

TEST(FlLocation, DynamicPathsFromTheIni) {
    LocationSandbox box("[R0Loc]\nDynamicPath0=@/dyn\nDynamicPath2=\n");
    box.Tree().WriteFile("dyn/x.txt", "x");
    ASSERT_TRUE(box.Ready());
    EXPECT_TRUE(FlFileExists(R0_LOC_DYNAMICPATH_ID + 0, "x.txt"));
    // An empty ini value leaves the location undefined. It must not fall back to the program
    // folder or to another dynamic path.
    EXPECT_FALSE(FlFileExists(R0_LOC_DYNAMICPATH_ID + 2, "x.txt"));
    EXPECT_FALSE(FlFileExists(R0_LOC_DYNAMICPATH_ID + 4, "x.txt"));
    EXPECT_FALSE(FlFileExists(0x40000006, "x.txt"));
    std::string out;
    EXPECT_FALSE(FlResolvePath(&out, R0_LOC_DYNAMICPATH_ID + 1, "x.txt"));
}

std::vector<std::string> g_trace;
void Record(const char* text, void*) {
    g_trace.push_back(text);
}

TEST(FlLocation, NativePathLocation) {
    LocationSandbox box;
    box.Tree().WriteFile("app/cur.txt", "c");
    box.Tree().WriteFile("elsewhere/n.txt", "n");
    // The trace list is global to this group of tests, so it is emptied before the sink goes in.
    g_trace.clear();
    UtDebugSink old = UtDebugSetSink(Record, nullptr);
    EXPECT_TRUE(FlFileExists(R0_LOC_NATIVEPATH_ID, box.Tree().At("elsewhere/n.txt").c_str()));
    EXPECT_TRUE(g_trace.empty());
    EXPECT_TRUE(FlFileExists(R0_LOC_NATIVEPATH_ID, "\\cur.txt"));
    // The earlier sink goes back before the assertions, because a failing ASSERT_EQ leaves the
    // function at once and would keep Record installed.
    UtDebugSetSink(old, nullptr);
    ASSERT_EQ(1u, g_trace.size());
    EXPECT_EQ("WARNING: Location R0_LOC_NATIVEPATH_ID used with a partial path!!\n", g_trace[0]);
}

TEST(FlLocation, SeparatorsCaseAndParentComponents) {
    LocationSandbox box;
    box.Tree().WriteFile("app/Data/Levels/Town.utd", "t");
    box.Tree().WriteFile("secret.txt", "outside");
    struct Case {
        const char* path;
        bool found;
    };
    // The file secret.txt does exist one level above the program folder, so a refused
    // "../secret.txt" shows the parent rule at work and not a missing file. "Data/Levels/" names a
    // folder and therefore is not found as a file.
    const Case cases[] = {
        {"Data/Levels/Town.utd", true},  {"Data\\Levels\\Town.utd", true},
        {"/Data/Levels/Town.utd", true}, {"data/levels/town.UTD", true},
        {"Data//Levels/Town.utd", true}, {"Data/Levels/", false},
        {"../secret.txt", false},        {"Data/../../secret.txt", false},
        {"..\\secret.txt", false},       {"Data/Levels/Other.utd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, FlFileExists(R0_LOC_APPDIR_ID, c.path)) << c.path;

    UtString full;
    ASSERT_TRUE(R0LocResolvePath(R0_LOC_APPDIR_ID, UtString("DATA/levels/town.utd"), true, &full));
    // The result carries the spelling on disk, not the spelling that was asked for.
    EXPECT_EQ(box.App() + "/Data/Levels/Town.utd", NativeText(full));
    // Resolving for creation keeps an existing file's spelling too.
    ASSERT_TRUE(R0LocResolvePath(R0_LOC_APPDIR_ID, UtString("data/LEVELS/new.utd"), false, &full));
    // Only the parts that exist take the spelling on disk: "data/LEVELS" becomes "Data/Levels",
    // while the new name stays as given.
    EXPECT_EQ(box.App() + "/Data/Levels/new.utd", NativeText(full));
    EXPECT_EQ(nullptr, FlFileOpen(R0_LOC_APPDIR_ID, "../x", 0x24));
    std::string unchecked;
    EXPECT_FALSE(FlResolvePath(&unchecked, R0_LOC_APPDIR_ID, "a/../../x"));
    ASSERT_TRUE(FlResolvePath(&unchecked, R0_LOC_APPDIR_ID, "a\\b.txt"));
    EXPECT_EQ(box.App() + "/a/b.txt", unchecked);
    EXPECT_FALSE(box.Tree().Exists("x"));
}

TEST(FlLocation, FullPathsKeepTheirEncodingAndRefuseCuts) {
    LocationSandbox box;
    box.Tree().WriteFile("app/f.txt", "f");
    const char16_t wide[] = u"f.txt";
    UtString full;
    ASSERT_TRUE(R0LocResolvePath(R0_LOC_APPDIR_ID, UtString(wide, R0_TEXT_UTF16), true, &full));
    // The full path takes the encoding of the relative path passed in, here UTF-16 and below 8-bit
    // text.
    EXPECT_EQ(R0_TEXT_UTF16, full.Buffer()->encoding);
    ASSERT_TRUE(R0LocResolvePath(R0_LOC_APPDIR_ID, UtString("f.txt"), true, &full));
    EXPECT_EQ(R0_TEXT_ANSI, full.Buffer()->encoding);
    EXPECT_EQ(box.App() + "/f.txt", NativeText(full));

    UtStrFixed<32> tooSmall;
    EXPECT_FALSE(R0LocResolvePath(R0_LOC_APPDIR_ID, UtString("f.txt"), true, &tooSmall));
    // An 8-bit full path that fits a fixed buffer only in its 8-bit form.
    const std::string longName(250 - box.App().size(), 'n');
    // The full path is the program folder, one slash and 250 minus the folder's length, so 251
    // characters. That fits 256 bytes as 8-bit text, while UTF-16 would need 502. The subtraction
    // relies on a sandbox path shorter than 250 characters.
    box.Tree().WriteFile("app/" + longName, "l");
    UtStrFixed<256> fits;
    ASSERT_TRUE(R0LocResolvePath(R0_LOC_APPDIR_ID, UtString(longName.c_str()), true, &fits));
    EXPECT_EQ(box.App() + "/" + longName, NativeText(fits));
}

} // namespace
