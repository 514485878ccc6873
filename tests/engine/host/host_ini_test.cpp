#include "engine/host/host_ini_fake.h"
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
