/*
 * Checks the table of locations and the rule for acceptable path names against a faked program
 * path. The fixture puts the program at bin/game.exe in a temporary tree, so the program folder is
 * bin and the ini is bin/game.ini. Tests set the environment or write the ini first, then call
 * R0LocationsStaticInit and resolve paths through the table. Program path, table and trace sink
 * are shared by the whole process, so they are put back after use.
 */
#include "engine/host/host_process_fake.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"
#include "tests/support/path_rule_cases.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class LocationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostProcessSetProgramPath(tree.At("bin/game.exe").c_str());
        tree.MakeDir("bin");
    }
    void TearDown() override {
        // Both the faked program path and the location table outlive the fixture object, so they
        // are cleared here to keep one test's folders out of the next.
        HostProcessSetProgramPath(nullptr);
        R0LocationsReset();
    }
    std::string Resolve(uint32_t location, const char* relative) {
        // The result of FlResolvePath is ignored on purpose of the preset text: if a location is
        // undefined, the caller sees "unresolved" and so knows the output was not written.
        std::string out = "unresolved";
        FlResolvePath(&out, location, relative);
        return out;
    }
    TempTree tree;
    ScopedEnv data{"XDG_DATA_HOME", nullptr};
};

std::vector<std::string> g_traces;
void Record(const char* text, void*) {
    g_traces.push_back(text);
}
} // namespace

TEST_F(LocationTest, FixedLocationsAndResolving) {
    // Both variables have to be set before the table is initialised, since the user data and temp
    // locations are expected to follow them.
    ScopedEnv home("XDG_DATA_HOME", tree.At("user").c_str());
    ScopedEnv temp("TMPDIR", tree.At("tmp").c_str());
    ASSERT_TRUE(R0LocationsStaticInit());
    const std::string bin = tree.At("bin");
    EXPECT_EQ(Resolve(R0_LOC_APPDIR_ID, nullptr), bin);
    EXPECT_EQ(Resolve(R0_LOC_CURRENTDIR_ID, "a.txt"), bin + "/a.txt");
    EXPECT_EQ(Resolve(R0_LOC_APPDIR_ID, "data\\levels/one.qvr"), bin + "/data/levels/one.qvr");
    EXPECT_EQ(Resolve(R0_LOC_APPDIR_ID, "/lead"), bin + "/lead");
    EXPECT_EQ(Resolve(R0_LOC_APPDIR_ID, "folder/"), bin); // no relative path
    EXPECT_EQ(Resolve(R0_LOC_USERDATA_ID, "x"), tree.At("user") + "/x");
    EXPECT_TRUE(tree.Exists("user")); // created when missing
    EXPECT_EQ(Resolve(R0_LOC_TEMP_ID, nullptr), tree.At("tmp"));
    EXPECT_EQ(Resolve(R0_LOC_RESOURCEPATH_ID, "QVResource.qvr"), bin + "/QVResource.qvr");
    EXPECT_EQ(Resolve(R0_LOC_NATIVEPATH_ID, "/etc/x"), "/etc/x");

    // Undefined locations leave the output untouched.
    EXPECT_EQ(Resolve(R0_LOC_DYNAMICPATH_ID + 2, "x"), "unresolved");
    EXPECT_EQ(Resolve(0x40000006, "x"), "unresolved");
    EXPECT_EQ(Resolve(0x12345678, "x"), "unresolved");
    EXPECT_EQ(R0LocGet(R0_LOC_DYNAMICPATH_ID + 4), nullptr);

    // A partial native path warns and resolves under the current directory.
    g_traces.clear();
    UtDebugSetSink(Record, nullptr);
    EXPECT_EQ(Resolve(R0_LOC_NATIVEPATH_ID, "rel\\x"), bin + "/rel/x");
    // The sink is removed right after the one call under test, before an assertion can leave the
    // function.
    UtDebugSetSink(nullptr, nullptr);
    ASSERT_EQ(g_traces.size(), 1u);
    EXPECT_EQ(g_traces[0], "WARNING: Location R0_LOC_NATIVEPATH_ID used with a partial path!!\n");
}

TEST_F(LocationTest, ResourcePathListAndDynamicPaths) {
    tree.MakeDir("A");
    tree.MakeDir("B");
    // The lines end in CR LF, and neither character may end up in a folder name. DynamicPath1 is
    // written with a trailing slash, yet the resolved path has a single slash before "f".
    tree.WriteFile("bin/game.ini", "[R0Loc]\r\nResourcePath=" + tree.At("A") + ";" + tree.At("B") +
                                       "\r\nDynamicPath1=" + tree.At("dyn") +
                                       "/\r\nDynamicPath2=\r\n");
    ASSERT_TRUE(R0LocationsStaticInit());
    const R0Location* list = R0LocGet(R0_LOC_RESOURCEPATH_ID);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->folders,
              (std::vector<std::string>{tree.At("A"), tree.At("B"), tree.At("bin")}));
    EXPECT_EQ(Resolve(R0_LOC_DYNAMICPATH_ID + 1, "f"), tree.At("dyn") + "/f");
    EXPECT_EQ(R0LocGet(R0_LOC_DYNAMICPATH_ID + 2), nullptr); // empty key: undefined

    // A list naming the program folder gets no extra entry.
    tree.WriteFile("bin/game.ini",
                   "[R0Loc]\r\nResourcePath=" + tree.At("B") + ";" + tree.At("bin") + "\r\n");
    ASSERT_TRUE(R0LocationsStaticInit());
    // The second initialisation replaces the three folders from before. The list holds B and bin,
    // and bin is already the program folder, so the count stays at two.
    EXPECT_EQ(R0LocGet(R0_LOC_RESOURCEPATH_ID)->folders.size(), 2u);
}

TEST_F(LocationTest, ProgramFileName) {
    UtString name;
    ASSERT_TRUE(R0LocGetApplicationFileName(false, &name));
    EXPECT_STREQ(UtStrGetChars(name.Buffer()), "game.exe");
    ASSERT_TRUE(R0LocGetApplicationFileName(true, &name));
    EXPECT_STREQ(UtStrGetChars(name.Buffer()), "game");
    // A program name without an extension has nothing to strip and comes back whole.
    HostProcessSetProgramPath(tree.At("bin/meadowplay").c_str());
    ASSERT_TRUE(R0LocGetApplicationFileName(true, &name));
    EXPECT_STREQ(UtStrGetChars(name.Buffer()), "meadowplay");

    HostProcessSetProgramPathMissing(true);
    EXPECT_FALSE(R0LocGetApplicationFileName(true, &name));
    // A failed call leaves the previous name in the string.
    EXPECT_STREQ(UtStrGetChars(name.Buffer()), "meadowplay");
    EXPECT_FALSE(R0LocationsStaticInit());
    // The flag belongs to the faked process and TearDown makes no such call, so it is switched off
    // here for the tests that follow.
    HostProcessSetProgramPathMissing(false);
}

// The one rule, asked directly: a component, a path, a location's path, and
// the UTF-16 form of a component.
TEST(PathRule, ComponentsPathsAndLocationPaths) {
    // One table of cases drives the component, path and location checks, so each text states its
    // expected answer for all three side by side.
    for (const PathRuleCase& c : PathRuleCases()) {
        // The label is cut to 24 characters to keep failure messages readable for long texts.
        SCOPED_TRACE(c.text.substr(0, 24));
        EXPECT_EQ(R0NameIsSafeComponent(c.text), c.name);
        EXPECT_EQ(R0NameIsSafeComponent(std::u16string(c.text.begin(), c.text.end())), c.name);
        EXPECT_EQ(R0PathIsInside(c.text), c.path);
        std::string tail = "untouched";
        EXPECT_EQ(R0LocNativeRelative(c.text, &tail), c.location);
    }
    // A UTF-16 name is measured in its own units.
    EXPECT_TRUE(R0NameIsSafeComponent(std::u16string(255, u'\u00E9')));
    // The explicit length of 3 keeps the zero inside the string. Built from the pointer alone, the
    // name would end after "a" and the zero would never be tested.
    EXPECT_FALSE(R0NameIsSafeComponent(std::u16string(u"a\u0000b", 3)));
}
