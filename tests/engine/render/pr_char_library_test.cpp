/*
 * Builds small character libraries in memory and checks how their directory is read, how members
 * are found and loaded, and how damaged entries are handled. A test writes bytes with
 * LibraryWriter, and Select opens them as a stream, hands the stream to the library code and
 * selects a library by name. Names and Load then turn the results into strings that are easy to
 * compare. The last test takes the same route through the general file layer.
 */
#include "engine/render/pr_char_library.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/pr_file.h"
#include "engine/render/r0_memfile.h"
#include "tests/engine/render/pr_test_fixture.h"
#include "tests/support/character_library_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class CHRLibraryTest : public RenderLayerTest {
  protected:
    // The library is released and the stream detached before the stream is closed, so the library
    // code is never left holding a closed one. In the test without a stream, stream_ is still null
    // here, so closing must accept null.
    void TearDown() override {
        CHR_ReleaseLibrary();
        CHR_SetLibraryStream(nullptr);
        R0MemFileClose(stream_);
        RenderLayerTest::TearDown();
    }
    void Select(std::vector<uint8_t>& bytes, const char* name = "hero.chr") {
        stream_ = R0MemFileOpen(bytes.data(), uint32_t(bytes.size()));
        CHR_SetLibraryStream(stream_);
        CHR_SelectLibrary(name);
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        char out[CHR_MEMBER_NAME];
        for (int32_t i = 0; CHR_GetMemberName(i, out) != nullptr; ++i)
            names.emplace_back(out);
        return names;
    }
    // The caller owns the loaded block and frees it. The length comes from the directory, not from
    // a terminator in the data. Absent and empty members both give "(null)".
    static std::string Load(const char* name) {
        void* data = CHR_LoadMember(name);
        if (data == nullptr)
            return "(null)";
        std::string text(static_cast<char*>(data), CHR_GetMemberSize(name));
        R0MemFree(data);
        return text;
    }
    R0MemFile* stream_ = nullptr;
};

} // namespace

TEST_F(CHRLibraryTest, MembersAreListedInFileOrderAndFoundInAnyCase) {
    LibraryWriter w;
    w.Member("HERO.SCR", "definition").Member("body.pro", "mesh").Member("EMPTY.DAT", "");
    Select(w.Bytes());
    EXPECT_EQ(CHR_CountMembers(), 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"HERO.SCR", "BODY.PRO", "EMPTY.DAT"}));
    EXPECT_EQ(Load("HERO.SCR"), "definition");
    EXPECT_EQ(Load("hero.scr"), "definition");
    EXPECT_EQ(Load("Body.Pro"), "mesh");
    EXPECT_EQ(CHR_GetMemberSize("empty.dat"), 0u);
    EXPECT_EQ(CHR_LoadMember("empty.dat"), nullptr); // size 0 loads as null
    EXPECT_EQ(CHR_GetMemberSize("absent"), 0u);
    EXPECT_EQ(CHR_LoadMember("absent"), nullptr);
    char out[CHR_MEMBER_NAME];
    EXPECT_EQ(CHR_GetMemberName(3, out), nullptr);
}

TEST_F(CHRLibraryTest, TheFirstOfTwoEqualNamesWinsAndShortEntriesWork) {
    LibraryWriter w(3);
    w.Member("A.TXT", "first").Member("A.TXT", "second").Member("LONGER.NAME", "x");
    Select(w.Bytes());
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.TXT", "A.TXT", "LONGER.NAME"}));
    EXPECT_EQ(Load("a.txt"), "first");
}

TEST_F(CHRLibraryTest, ACutOrOverlongEntryEndsTheDirectory) {
    LibraryWriter w;
    w.Member("ONE", "1").Member("TWO", "22").Member("THREE", "333");
    std::vector<uint8_t> cut(w.Bytes().begin(), w.Bytes().end() - 3 - 10); // into the last header
    Select(cut);
    EXPECT_EQ(Names(), (std::vector<std::string>{"ONE", "TWO"}));
    // Select overwrites stream_, so the first library and its stream must be let go here; TearDown
    // closes just the last one.
    CHR_ReleaseLibrary();
    R0MemFileClose(stream_);

    // The last member's data runs past the library: it is not listed.
    std::vector<uint8_t> shortData(w.Bytes().begin(), w.Bytes().end() - 1);
    Select(shortData);
    EXPECT_EQ(Names(), (std::vector<std::string>{"ONE", "TWO"}));
}

// The third argument of Member declares a name length that differs from the real one. Too long a
// length is cut to the field, so 100 letters come back as 63, and a length of -3 gives an empty
// name. The entry is still listed in each case, so a bad name does not end the directory.
TEST_F(CHRLibraryTest, NameLengthsAreHeldToTheirFields) {
    const std::string longName(100, 'q');
    LibraryWriter w;
    w.Member(longName, "data").Member("BAD", "x", 127).Member("NEG", "y", -3);
    LibraryWriter s(3);
    s.Member("SHORT", "z", 120);
    Select(w.Bytes());
    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], std::string(63, 'Q'));
    EXPECT_EQ(names[1].substr(0, 3), "BAD");
    EXPECT_LE(names[1].size(), 63u);
    EXPECT_EQ(names[2], "");
    CHR_ReleaseLibrary();
    R0MemFileClose(stream_);
    Select(s.Bytes());
    ASSERT_EQ(CHR_CountMembers(), 1);
    EXPECT_EQ(Load("SHORT"), "z"); // the length is held to the 14-byte field
    EXPECT_EQ(Names()[0], "SHORT");
}

TEST_F(CHRLibraryTest, WithoutAStreamNothingIsFound) {
    CHR_SetLibraryStream(nullptr);
    CHR_SelectLibrary("hero.chr");
    EXPECT_EQ(CHR_CountMembers(), 0);
    EXPECT_EQ(CHR_LoadMember("HERO.SCR"), nullptr);
}

TEST_F(CHRLibraryTest, TheFileLayerServesMembersOfASelectedLibrary) {
    CHR_RegisterLibraryExtensions();
    EXPECT_STREQ(PR_Settings.files.entries[0].extension, ".CHM");
    EXPECT_STREQ(PR_Settings.files.entries[1].extension, ".CHR");
    LibraryWriter w;
    w.Member("HERO.SCR", "text");
    // The stream must be set before PR_FileSelect, which picks the library code by the .chr
    // extension. PR_FileDone later drops the selection, so the member count falls to 0.
    stream_ = R0MemFileOpen(w.Bytes().data(), uint32_t(w.Bytes().size()));
    CHR_SetLibraryStream(stream_);
    PR_FileSelect("hero.chr");
    R0MemFile* f = PR_FileLoad("hero.scr");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->data), f->size), "text");
    R0MemFileClose(f);
    PR_FileDone();
    EXPECT_EQ(CHR_CountMembers(), 0);
}
