#include "engine/host/host_ini_fake.h"

#include "engine/host/host_file_fake.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

TEST(HostIni, ReadsWithTheFileRules) {
    TempTree tree;
    tree.WriteFile("a.ini",
                   "; comment\r\nignored=1\r\n[ First ]\r\n  Key =  value with spaces  \r\n"
                   "Empty=\r\n;Key=commented\r\nnoequals\r\n[second]\nkey=2\n");
    const std::string path = tree.At("a.ini");
    std::string value = "untouched";
    const struct {
        const char *section, *key;
        int32_t result;
        const char* value;
    } cases[] = {
        {"first", "KEY", 1, "value with spaces"}, // names without case, trimmed
        {"First", "Empty", 0, nullptr},           // empty value = absent
        {"First", "ignored", 0, nullptr},         // before any section
        {"Second", "key", 1, "2"},                // bare line feeds
        {"Third", "key", 0, nullptr},
    };
    for (const auto& c : cases) {
        value = "untouched";
        EXPECT_EQ(HostIniReadA(path.c_str(), c.section, c.key, &value), c.result)
            << c.section << "/" << c.key;
        EXPECT_EQ(value, c.value ? c.value : "untouched");
    }
    EXPECT_EQ(HostIniReadA(tree.At("missing.ini").c_str(), "First", "Key", &value), 0);
    std::vector<std::string> names;
    EXPECT_EQ(HostIniSectionsA(path.c_str(), &names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"First", "second"}));
}

TEST(HostIni, WritesCreateFileSectionAndKeyAndKeepTheRest) {
    TempTree tree;
    const std::string path = tree.At("w.ini");
    EXPECT_EQ(HostIniWriteA(path.c_str(), "One", "a", "1"), 0);
    EXPECT_EQ(HostIniWriteA(path.c_str(), "Two", "b", "2"), 0);
    EXPECT_EQ(HostIniWriteA(path.c_str(), "one", "c", "3"), 0);
    EXPECT_EQ(HostIniWriteA(path.c_str(), "ONE", "A", "new"), 0);
    EXPECT_EQ(tree.ReadFile("w.ini"), "[One]\r\nA=new\r\nc=3\r\n[Two]\r\nb=2\r\n");
    EXPECT_EQ(HostIniWriteA(tree.At("no/such/dir.ini").c_str(), "S", "k", "v"), -1);
    const char* refused[][3] = {
        {"One", "a", "x\r\n[Evil]"}, {"One]", "a", "x"},  {"One", "a=b", "x"}, {"One", "", "x"},
        {"One", ";a", "x"},          {"One\n", "a", "x"}, {"One", "[a", "x"}};
    for (const auto& r : refused)
        EXPECT_EQ(HostIniWriteA(path.c_str(), r[0], r[1], r[2]), -1) << r[0] << "/" << r[1];
    HostIniSetFailures(false, true);
    EXPECT_EQ(HostIniWriteA(path.c_str(), "One", "a", "x"), -1);
    HostIniSetFailures(true, false);
    std::string value;
    EXPECT_EQ(HostIniReadA(path.c_str(), "One", "c", &value), -1);
    HostIniSetFailures(false, false);
    EXPECT_EQ(HostIniReadA(path.c_str(), "One", "c", &value), 1);
}

TEST(HostIni, Utf16RequestsAndFilesAndTheRequestLog) {
    TempTree tree;
    // An 8-bit file read through the UTF-16 form: Windows-1252 bytes widened.
    tree.WriteFile("ansi.ini", "[S]\r\nk=caf\xE9 \x80\r\n");
    std::u16string wide;
    const std::string ansiFile = tree.At("ansi.ini");
    const std::u16string ansiPath(ansiFile.begin(), ansiFile.end());
    HostIniClearLog();
    EXPECT_EQ(HostIniReadW(ansiPath.c_str(), u"s", u"K", &wide), 1);
    EXPECT_EQ(wide, u"caf\u00e9 \u20ac");
    ASSERT_EQ(HostIniLog().size(), 1u);
    EXPECT_TRUE(HostIniLog()[0].wide);
    EXPECT_EQ(HostIniLog()[0].section, "s");

    // A UTF-16 file keeps its encoding when written.
    tree.WriteFile("wide.ini", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12));
    const std::string widePath = tree.At("wide.ini");
    const std::u16string wPath(widePath.begin(), widePath.end());
    EXPECT_EQ(HostIniWriteW(wPath.c_str(), u"S", u"name", u"\u0416"), 0);
    EXPECT_EQ(HostIniReadW(wPath.c_str(), u"S", u"name", &wide), 1);
    EXPECT_EQ(wide, u"\u0416");
    const std::string bytes = tree.ReadFile("wide.ini");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::string ansi;
    EXPECT_EQ(HostIniReadA(widePath.c_str(), "S", "name", &ansi), 1);
    EXPECT_EQ(ansi, "?"); // no Windows-1252 byte for it
    std::vector<std::u16string> names;
    EXPECT_EQ(HostIniSectionsW(wPath.c_str(), &names), 0);
    EXPECT_EQ(names, std::vector<std::u16string>{u"S"});
}

// A write stopped at any of its file changes, or by a crash at any byte of
// the new text, leaves the old file readable and unchanged; the next write
// then lands.
TEST(HostIni, AnInterruptedWriteLeavesTheOldFile) {
    TempTree tree;
    const std::string path = tree.At("keep.ini");
    const std::string old = "; the child's settings\r\n[Game]\r\nLevel=3\r\nName=Anna\r\n";
    const std::string written = "; the child's settings\r\n[Game]\r\nLevel=4\r\nName=Anna\r\n";
    tree.WriteFile("keep.ini", old);
    HostFileFailChangesFrom(0);
    ASSERT_EQ(HostIniWriteA(path.c_str(), "Game", "Level", "4"), 0);
    const uint64_t changes = HostFileChangeCount();
    ASSERT_GE(changes, 4u); // open, write, sync, replace
    for (uint64_t n = 1; n <= changes; ++n) {
        tree.WriteFile("keep.ini", old);
        HostFileFailChangesFrom(n);
        EXPECT_EQ(HostIniWriteA(path.c_str(), "Game", "Level", "5"), -1) << n;
        HostFileFailChangesFrom(0);
        EXPECT_EQ(tree.ReadFile("keep.ini"), old) << n;
    }
    std::string value;
    for (size_t cut = 0; cut < written.size(); ++cut) {
        tree.WriteFile("keep.ini", old);
        tree.WriteFile("keep.ini.new~", written.substr(0, cut)); // what a crash leaves
        ASSERT_EQ(HostIniReadA(path.c_str(), "Game", "Level", &value), 1) << cut;
        EXPECT_EQ(value, "3") << cut;
        EXPECT_EQ(tree.ReadFile("keep.ini"), old) << cut;
    }
    EXPECT_EQ(HostIniWriteA(path.c_str(), "Game", "Level", "4"), 0);
    EXPECT_EQ(tree.ReadFile("keep.ini"), written);
    EXPECT_EQ(HostPathGetKind((path + ".new~").c_str()), HOST_PATH_NONE);
}

// Names are taken as the file's names are read (trimmed, a line ending at a
// NUL), so what a write reports as written is what a read of the same names
// finds, and a value that would come back trimmed is refused.
TEST(HostIni, NamesWithBlanksAtTheEndsReadBackAsWritten) {
    TempTree tree;
    const std::string path = tree.At("names.ini");
    int32_t level = 0;
    for (const char* section : {"Game ", " Game", "\tGame\t", "game"}) {
        EXPECT_EQ(HostIniWriteA(path.c_str(), section, " Level ", std::to_string(level).c_str()), 0)
            << section;
        std::string value;
        EXPECT_EQ(HostIniReadA(path.c_str(), section, "Level\t", &value), 1) << section;
        EXPECT_EQ(value, std::to_string(level)) << section;
        ++level;
    }
    EXPECT_EQ(tree.ReadFile("names.ini"), "[Game]\r\nLevel=3\r\n"); // one section, one entry
    for (const char* value : {"Anna ", " Anna", "Anna\t"})
        EXPECT_EQ(HostIniWriteA(path.c_str(), "Game", "Name", value), -1) << value;
    EXPECT_EQ(HostIniWriteA(path.c_str(), "Game", "Name", "Anna Lee"), 0); // blanks inside stay
    EXPECT_EQ(HostIniWriteA(path.c_str(), "Game", " \t", "x"), -1);        // a key of blanks
    std::string value;
    EXPECT_EQ(HostIniReadA(path.c_str(), "Game", "Name", &value), 1);
    EXPECT_EQ(value, "Anna Lee");

    // A header with a tab and a NUL inside: the name is read up to the NUL,
    // and that name is the one reads and writes reach.
    tree.WriteFile("odd.ini", std::string("[ab\t\0x]\r\nk=1\r\n", 14));
    const std::string odd = tree.At("odd.ini");
    std::vector<std::string> names;
    ASSERT_EQ(HostIniSectionsA(odd.c_str(), &names), 0);
    ASSERT_EQ(names, std::vector<std::string>{"ab"});
    EXPECT_EQ(HostIniReadA(odd.c_str(), names[0].c_str(), "k", &value), 1);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(HostIniWriteA(odd.c_str(), "ab\t", "k", "2"), 0);
    EXPECT_EQ(HostIniReadA(odd.c_str(), "ab", "k", &value), 1);
    EXPECT_EQ(value, "2");
    names.clear();
    ASSERT_EQ(HostIniSectionsA(odd.c_str(), &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"ab"}); // no second section
    // A tab inside a name is part of it, on both sides.
    EXPECT_EQ(HostIniWriteA(path.c_str(), "a\tb", "k", "v"), 0);
    EXPECT_EQ(HostIniReadA(path.c_str(), "a\tb", "k", &value), 1);
    EXPECT_EQ(HostIniReadA(path.c_str(), "a b", "k", &value), 0);
}
