/*
 * Exercises creating, removing and listing folders, and the working directory, against real files
 * in a temporary sandbox. Paths are given as a location number plus a relative path; the sandbox
 * has a user and an app folder behind two of the locations, next to each other in one tree. That
 * lets a test look from outside at what a call did, above all that nothing beyond the location was
 * touched.
 */
#include "engine/util/fl_dir.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

#include "tests/support/location_sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kApp = R0_LOC_APPDIR_ID;
constexpr uint32_t kUser = R0_LOC_USERDATA_ID;

TEST(FlDir, CreateAndRemove) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    // Makes the missing parents as well. Asking again for a folder that exists counts as success,
    // and names match whatever their case, so no second folder appears.
    EXPECT_TRUE(FlCreateDir(kUser, UtString("Meadow/Users/kid")));
    EXPECT_TRUE(box.Tree().Exists("user/Meadow/Users/kid"));
    EXPECT_TRUE(FlCreateDir(kUser, UtString("meadow/users/KID"))); // exists already
    EXPECT_TRUE(FlDirExists(kUser, "Meadow\\Users"));
    EXPECT_TRUE(FlDirExistsStr(kUser, UtString("Meadow/Users/kid")));
    EXPECT_FALSE(FlDirExists(kUser, "Meadow/Nothing"));
    // The path would lead out of the user folder into the tree's root beside it, which is why the
    // next check looks for it there.
    EXPECT_FALSE(FlCreateDir(kUser, UtString("../escape")));
    EXPECT_FALSE(box.Tree().Exists("escape"));

    box.Tree().WriteFile("user/Meadow/Users/kid/rec.utd", "r");
    // A plain removal takes empty folders only. FlRemoveDirectory reports the same refusal as an
    // error code, and with true as its last argument it removes the contents too.
    EXPECT_FALSE(FlRemoveDir(kUser, UtString("Meadow/Users/kid"))); // not empty
    EXPECT_EQ(FL_ERR_DIR_NOT_REMOVED,
              FlRemoveDirectory(kUser, UtString("Meadow/Users/kid"), false));
    EXPECT_FALSE(FlRemoveDir(kUser, UtString("Meadow/Users/kid/rec.utd"))); // a file
    EXPECT_FALSE(FlRemoveDir(kUser, UtString("Meadow/None")));
    EXPECT_EQ(0, FlRemoveDirectory(kUser, UtString("Meadow/Users/kid"), true));
    EXPECT_FALSE(box.Tree().Exists("user/Meadow/Users/kid"));
    // Works now because the folder inside it has gone.
    EXPECT_TRUE(FlRemoveDir(kUser, UtString("Meadow/Users")));
}

TEST(FlDir, DeleteTreeRemovesLinksWithoutFollowingThem) {
    LocationSandbox box;
    TempTree& tree = box.Tree();
    tree.WriteFile("user/tree/a.txt", "a");
    tree.WriteFile("user/tree/sub/b.txt", "b");
    tree.WriteFile("user/tree/sub/deeper/c.txt", "c");
    tree.WriteFile("outside/keep.txt", "keep");
    // The link stands two levels down, so the recursion meets it on its way. Entering it as a
    // folder would delete outside/keep.txt.
    tree.Link("outside", "user/tree/sub/link");
    tree.Link("outside", "user/toplink");

    EXPECT_EQ(0, FlDeleteDirTree(kUser, UtString("tree")));
    EXPECT_FALSE(tree.Exists("user/tree"));
    EXPECT_EQ("keep", tree.ReadFile("outside/keep.txt"));

    // A path that is a link loses the link only.
    EXPECT_EQ(0, FlDeleteDirTree(kUser, UtString("toplink")));
    EXPECT_FALSE(tree.Exists("user/toplink"));
    EXPECT_EQ("keep", tree.ReadFile("outside/keep.txt"));

    // The same code answers two cases: the tree is already gone, and the outside folder exists but
    // its path leaves the location.
    EXPECT_EQ(FL_ERR_NO_DIRECTORY, FlDeleteDirTree(kUser, UtString("tree")));
    EXPECT_EQ(FL_ERR_NO_DIRECTORY, FlDeleteDirTree(kUser, UtString("../outside")));
    EXPECT_TRUE(tree.Exists("outside/keep.txt"));
}

TEST(FlDir, DeleteTreeRefusesLocationRoots) {
    LocationSandbox box;
    TempTree& tree = box.Tree();
    tree.WriteFile("user/data.txt", "d");
    tree.WriteFile("app/res/r.txt", "r");
    // An empty path and a lone slash both come down to the location's own folder, which must not
    // be deleted. The native path to that folder is refused too, so the check goes by the resolved
    // folder and not by how it was written.
    EXPECT_EQ(FL_ERR_DIR_NOT_REMOVED, FlDeleteDirTree(kUser, UtString("")));
    EXPECT_EQ(FL_ERR_DIR_NOT_REMOVED, FlDeleteDirTree(kUser, UtString("/")));
    EXPECT_EQ(FL_ERR_DIR_NOT_REMOVED,
              FlDeleteDirTree(R0_LOC_NATIVEPATH_ID, UtString(tree.At("user").c_str())));
    // A folder holding the program folder.
    EXPECT_EQ(FL_ERR_DIR_NOT_REMOVED,
              FlDeleteDirTree(R0_LOC_NATIVEPATH_ID, UtString(tree.Path().c_str())));
    // The recursive form of removal is held to the same rule as FlDeleteDirTree.
    EXPECT_EQ(FL_ERR_DIR_NOT_REMOVED, FlRemoveDirectory(kUser, UtString(""), true));
    EXPECT_TRUE(tree.Exists("user/data.txt"));
    EXPECT_TRUE(tree.Exists("app/res/r.txt"));
    // A folder inside a location is fine, also given as a native path.
    EXPECT_EQ(0, FlDeleteDirTree(R0_LOC_NATIVEPATH_ID, UtString(tree.At("app/res").c_str())));
    EXPECT_FALSE(tree.Exists("app/res"));
}

TEST(FlDir, WorkingDirectory) {
    LocationSandbox box;
    box.Tree().MakeDir("app/x/y");
    uint32_t location = 0;
    // Filled beforehand to show that the call overwrites it, with an empty text when the working
    // directory is the location's own folder.
    UtString path("junk");
    FlGetWorkingDir(&location, &path);
    EXPECT_EQ(kApp, location);
    EXPECT_EQ("", NativeText(path));

    UtString x("x"), y("y"), none("none");
    // Paths given with the current-directory location build on the present one: x, then y, makes
    // x/y. The location's folder moves along with it, so later lookups through it start there.
    EXPECT_EQ(0, FlSetWorkingDir(R0_LOC_CURRENTDIR_ID, &x));
    EXPECT_EQ(0, FlSetWorkingDir(R0_LOC_CURRENTDIR_ID, &y));
    FlGetWorkingDir(&location, &path);
    EXPECT_EQ(kApp, location);
    EXPECT_EQ("x/y", NativeText(path));
    EXPECT_EQ(box.App() + "/x/y", R0LocGet(R0_LOC_CURRENTDIR_ID)->folders[0]);

    // A missing folder and an undefined location both fail, and the working directory stays at
    // x/y.
    EXPECT_EQ(FL_ERR_NO_LOCATION, FlSetWorkingDir(R0_LOC_CURRENTDIR_ID, &none));
    EXPECT_EQ(FL_ERR_NO_LOCATION, FlSetWorkingDir(R0_LOC_DYNAMICPATH_ID + 3, nullptr));
    FlGetWorkingDir(&location, &path);
    EXPECT_EQ("x/y", NativeText(path));

    // A null path selects the location's own folder.
    EXPECT_EQ(0, FlSetWorkingDir(kUser, nullptr));
    FlGetWorkingDir(&location, &path);
    EXPECT_EQ(kUser, location);
    EXPECT_EQ(0, FlResetWorkingDir());
    FlGetWorkingDir(&location, &path);
    EXPECT_EQ(kApp, location);
    EXPECT_EQ(box.App(), R0LocGet(R0_LOC_CURRENTDIR_ID)->folders[0]);
}

// One entry as the iterator reports it. The defaulted comparison lets whole vectors be compared in
// one check.
struct Listed {
    std::string name;
    uint32_t size;
    bool isFile, isDirectory;
    bool operator==(const Listed&) const = default;
};

// Reads an iterator from the start. First does the reading, so a loop that begins with IsDone
// alone would see nothing.
std::vector<Listed> List(FlDirIterator& it) {
    std::vector<Listed> out;
    for (it.First(); !it.IsDone(); it.Next()) {
        UtString name;
        it.GetName(&name);
        out.push_back({NativeText(name), it.GetSize(), it.IsFile(), it.IsDirectory()});
    }
    return out;
}

TEST(FlDir, IteratorListsMatchingEntriesInNameOrder) {
    LocationSandbox box;
    TempTree& tree = box.Tree();
    tree.WriteFile("user/list/b.txt", "bb");
    tree.WriteFile("user/list/A.TXT", "a");
    tree.WriteFile("user/list/README", "readme");
    tree.MakeDir("user/list/folder");
    tree.MakeDir("user/empty");

    UtString sub("list");
    FlDirIterator all(kUser, &sub, nullptr, false);
    EXPECT_TRUE(all.IsDone()); // nothing read before First
    // Name order ignores case: by byte value README would come before b.txt, since R is 0x52 and b
    // is 0x62. A folder reports size 0.
    EXPECT_EQ((std::vector<Listed>{{"A.TXT", 1, true, false},
                                   {"b.txt", 2, true, false},
                                   {"folder", 0, false, true},
                                   {"README", 6, true, false}}),
              List(all));
    // Done: every query answers its empty value.
    UtString name("junk");
    all.GetName(&name);
    EXPECT_EQ("", NativeText(name));
    EXPECT_EQ(0u, all.GetSize());
    EXPECT_FALSE(all.IsFile());
    EXPECT_FALSE(all.IsDirectory());
    // Stepping on after the end is allowed and changes nothing.
    all.Next();
    EXPECT_TRUE(all.IsDone());

    UtString pattern("*.txt");
    // The pattern ignores case too, so A.TXT matches, while the folder and README drop out. The
    // last argument asks for names in UTF-16, which the encoding check confirms.
    FlDirIterator texts(kUser, &sub, &pattern, true);
    std::vector<Listed> listed = List(texts);
    ASSERT_EQ(2u, listed.size());
    EXPECT_EQ("A.TXT", listed[0].name);
    texts.First();
    texts.GetName(&name);
    EXPECT_EQ(R0_TEXT_UTF16, name.Buffer()->encoding);

    UtString empty("empty"), missing("missing");
    FlDirIterator none(kUser, &empty, nullptr, false);
    none.First();
    EXPECT_TRUE(none.IsDone()); // only "." and ".."
    // A missing folder and an undefined location look the same as an empty folder: no entries and
    // no error. A caller who must tell them apart has to ask FlDirExists.
    FlDirIterator gone(kUser, &missing, nullptr, false);
    gone.First();
    EXPECT_TRUE(gone.IsDone());
    FlDirIterator undefined(R0_LOC_DYNAMICPATH_ID + 1, nullptr, nullptr, false);
    undefined.First();
    EXPECT_TRUE(undefined.IsDone());

    FlDirIterator root(kUser, nullptr, nullptr, false); // the location's folder
    std::vector<Listed> top = List(root);
    ASSERT_EQ(2u, top.size());
    EXPECT_EQ("empty", top[0].name);
}

} // namespace
