/*
 * Checks the string helpers of the file layer, then the handler table that PR_FileSelect,
 * PR_FileLoad and PR_FileDone work through. The stub callbacks log into g_calls, so a test can
 * compare the calls and their order with a list. Without a matching handler, PR_FileLoad is
 * expected to read from the disk, and g_calls must stay empty.
 */
#include "engine/render/pr_file.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/r0_memfile.h"
#include "tests/engine/render/pr_test_fixture.h"
#include "tests/support/temp_tree.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;

void Select(const char* name) {
    g_calls.push_back(std::string("select ") + name);
}
// Matches the three bytes Load hands out. It logs nothing, so size queries don't show in the
// expected call lists.
uint32_t Size(const char*) {
    return 3;
}
// Logs before it looks at the name, so a failed load still shows in g_calls. The block comes from
// R0MemAlloc and no pointer to it is kept here.
void* Load(const char* name) {
    g_calls.push_back(std::string("load ") + name);
    if (std::strcmp(name, "missing") == 0)
        return nullptr;
    auto* data = static_cast<char*>(R0MemAlloc(3));
    std::memcpy(data, "xyz", 3);
    return data;
}
void Done() {
    g_calls.push_back("done");
}

class PRFileTest : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        // g_calls is a global that outlives the fixture, so calls logged by an earlier test would
        // otherwise spoil the comparisons.
        g_calls.clear();
    }
};

} // namespace

TEST_F(PRFileTest, CompareNoCaseAndCopyUpper) {
    struct Case {
        const char* a;
        const char* b;
        int32_t result;
    } cases[] = {
        {"abc", "ABD", -1}, {"abc", "AB", 1}, {"AbC", "aBc", 0}, {"", "a", -1}, {"b", "A", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(PR_CompareNoCase(c.a, c.b), c.result) << c.a << " " << c.b;

    char out[8];
    // The filler shows which bytes were written. A size of 5 fits four characters and the
    // terminator; a size of 4 is used up by the characters, so out[4] must still be '#'.
    std::memset(out, '#', sizeof out);
    PR_CopyUpper(out, ".chm", 5);
    EXPECT_STREQ(out, ".CHM");
    std::memset(out, '#', sizeof out);
    PR_CopyUpper(out, ".chmx", 4); // no room: no terminator
    EXPECT_EQ(std::string(out, 5), ".CHM#");
}

TEST_F(PRFileTest, TheTableHoldsThirtyTwoHandlers) {
    // Thirty-two ".x" entries fill the table and the last call alone offers ".chr", so selecting
    // lib.chr could match only if that entry had been stored.
    for (int i = 0; i < 33; ++i)
        PR_RegisterFileExtension(i == 32 ? ".chr" : ".x", Select, Size, Load, Done, nullptr,
                                 nullptr);
    EXPECT_EQ(PR_Settings.files.count, 32);
    PR_FileSelect("lib.chr");
    EXPECT_TRUE(g_calls.empty()); // the 33rd was ignored
    EXPECT_EQ(PR_Settings.files.selected, -1);
}

TEST_F(PRFileTest, ALowerCaseNameSelectsItsHandlerAndLoadsComeFromIt) {
    PR_RegisterFileExtension(".CHM", Select, Size, Load, Done, nullptr, nullptr);
    PR_RegisterFileExtension(".chr", Select, Size, Load, Done, nullptr, nullptr);
    EXPECT_STREQ(PR_Settings.files.entries[1].extension, ".CHR");
    // The directory has a dot of its own: text taken from the first dot would be ".v1/x.chr" and
    // match neither entry.
    PR_FileSelect("dir.v1/x.chr");
    EXPECT_EQ(PR_Settings.files.selected, 1);
    EXPECT_STREQ(PR_Settings.files.selectedName, "dir.v1/x.chr");
    R0MemFile* f = PR_FileLoad("member.scr");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 3u);
    EXPECT_EQ(f->owned, 1u);
    EXPECT_EQ(std::memcmp(f->data, "xyz", 3), 0);
    R0MemFileClose(f);
    // Size still answers 3 for this name, so it is the null from Load that makes the result null.
    EXPECT_EQ(PR_FileLoad("missing"), nullptr);
    PR_FileDone();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"select dir.v1/x.chr", "load member.scr",
                                                 "load missing", "done"}));
    PR_FileDone(); // nothing selected: no second done
    EXPECT_EQ(g_calls.size(), 4u);
}

TEST_F(PRFileTest, WithoutAHandlerFilesComeFromTheDisk) {
    PR_RegisterFileExtension(".CHR", Select, Size, Load, Done, nullptr, nullptr);
    TempTree tree;
    tree.WriteFile("model.pro", "hello");
    PR_FileSelect("nodot");
    EXPECT_EQ(PR_Settings.files.redirect, 0);
    std::string path = tree.At("model.pro");
    R0MemFile* f = PR_FileLoad(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 5u);
    EXPECT_EQ(std::memcmp(f->data, "hello", 5), 0);
    R0MemFileClose(f);
    // An empty file and an absent one differ: the first gives a file of size 0 that must be
    // closed, the second gives null.
    tree.WriteFile("empty.pro", "");
    f = PR_FileLoad(tree.At("empty.pro").c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 0u);
    R0MemFileClose(f);
    EXPECT_EQ(PR_FileLoad(tree.At("absent.pro").c_str()), nullptr);
    EXPECT_TRUE(g_calls.empty());
}
