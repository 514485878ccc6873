/*
 * Checks the ini-backed system configuration, ini access by location, the error and message boxes,
 * and the exit that renderer errors cause, all against fake host services. A test writes an ini
 * file into a temporary folder, calls the engine, then reads the result from the configuration,
 * the output arguments or the log of message boxes. The fixture places the program "game.exe" in
 * that folder, which gives the engine both the file name "game.ini" and the box caption "game".
 * Configuration, locations, system state and box log are shared by the whole process, so they are
 * set up before and cleared after each test.
 */
#include "engine/host/host_ini_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_error.h"
#include "engine/platform/r0_system.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"
#include "tests/support/host_exit_catcher.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

namespace {
UtString S(const char* text) {
    return UtString(text);
}
UtString W(const char16_t* text) {
    return UtString(text, R0_TEXT_UTF16);
}

// The text of a string in its own encoding, UTF-16 units widened to bytes
// only when they are ASCII.
std::string Text(const UtString& s) {
    uint32_t encoding = 0;
    const char* chars = UtStrGetRawChars(s.Buffer(), &encoding);
    if (chars == nullptr)
        return std::string();
    if (encoding != R0_TEXT_UTF16)
        return std::string(chars, s.Buffer()->length);
    std::string out;
    // The length counts bytes, not characters: "Pip" in UTF-16 has length 6, and the bytes at 0, 2
    // and 4 are the low halves of its units. The high halves are dropped, so the result is only
    // meaningful for ASCII text.
    for (uint32_t i = 0; i < s.Buffer()->length; i += 2)
        out += chars[i];
    return out;
}
uint32_t EncodingOf(const UtString& s) {
    return s.Buffer()->encoding;
}

// A program "game" in a temporary folder with its ini file.
class ConfigTest : public ::testing::Test {
  protected:
    // The program path comes first, so that whatever is worked out after it sees the temporary
    // folder. The ready flag is set by hand; without it R0ErrorShow uses neither the ini file nor
    // the program name.
    void SetUp() override {
        HostProcessSetProgramPath(tree.At("game.exe").c_str());
        R0ConfigResetDefaults();
        ASSERT_TRUE(R0LocationsStaticInit());
        R0SystemGetState()->flags = R0_STATE_LOCATIONS_READY;
        HostMessageBoxClearLog();
    }
    // Clears the whole system state, not just the ready flag, because tests also change other
    // flags, such as the one for wide text.
    void TearDown() override {
        HostProcessSetProgramPath(nullptr);
        R0ConfigResetDefaults();
        R0LocationsReset();
        *R0SystemGetState() = R0SystemState{};
        HostMessageBoxClearLog();
    }
    void WriteIni(const std::string& text) { tree.WriteFile("game.ini", text); }

    // Built together with the fixture, so it exists before SetUp asks it for a path and outlives
    // TearDown.
    TempTree tree;
};
} // namespace

// The flags differ from the 0x1C1E of an empty section only in bit 0, the one FullScreen=1 sets.
// The other values are the defaults; the sound memory is 10 x 1024 x 1024 bytes.
TEST_F(ConfigTest, OnlyFullScreenGivesFlags1C1F) {
    WriteIni("[R0SystemConfig]\r\nFullScreen=1\r\n");
    EXPECT_EQ(R0InitConfig(), 0);
    const R0SystemConfig* c = R0GetSystemConfig();
    EXPECT_EQ(c->flags, 0x1C1Fu);
    EXPECT_EQ(c->defaultWidth, 800u);
    EXPECT_EQ(c->defaultHeight, 600u);
    EXPECT_EQ(c->bitDepth, 32u);
    EXPECT_EQ(c->refreshRate, 60.0f);
    EXPECT_EQ(c->iconResourceId, 101);
    EXPECT_EQ(c->soundMemorySize, 10485760u);
}

TEST_F(ConfigTest, ValuesAndTheirEdgeCases) {
    // A zero bit depth or refresh rate falls back to the default, and so does an empty width, but
    // a width without digits is kept as 0. Digits count up to the first other character, so
    // "1024px" gives 1024. In the last case four keys change four bits of 0x1C1E: 0x4 and 0x800
    // are cleared, 0x40 and 0x20000 are set, which matches two values meaning off ("no", 0) and
    // two meaning on (7, 1).
    const struct {
        const char* ini;
        uint32_t flags, width, height, depth;
        float rate;
    } cases[] = {
        {"", 0x1C1E, 800, 600, 32, 60.0f},
        {"BitDepth=0\r\nRefreshRate=0\r\n", 0x1C1E, 800, 600, 32, 60.0f},
        {"BitDepth=16\r\nRefreshRate=75.5\r\n", 0x1C1E, 800, 600, 16, 75.5f},
        {"DefaultWidth=\r\nDefaultHeight=768\r\n", 0x1C1E, 800, 768, 32, 60.0f},
        {"DefaultWidth=abc\r\n", 0x1C1E, 0, 600, 32, 60.0f},
        {"DefaultWidth=1024px\r\n", 0x1C1E, 1024, 600, 32, 60.0f},
        {"Borderless=no\r\nDisableScreenSaver=0\r\nHardwareMouse=7\r\nRequireResources=1\r\n",
         0x2145A, 800, 600, 32, 60.0f},
    };
    for (const auto& c : cases) {
        // Without this a value read in the previous round could pass for a default in this one.
        R0ConfigResetDefaults();
        WriteIni(std::string("[R0SystemConfig]\r\n") + c.ini);
        EXPECT_EQ(R0InitConfig(), 0);
        const R0SystemConfig* r = R0GetSystemConfig();
        EXPECT_EQ(r->flags, c.flags) << c.ini;
        EXPECT_EQ(r->defaultWidth, c.width) << c.ini;
        EXPECT_EQ(r->defaultHeight, c.height) << c.ini;
        EXPECT_EQ(r->bitDepth, c.depth) << c.ini;
        EXPECT_EQ(r->refreshRate, c.rate) << c.ini;
    }
}

TEST_F(ConfigTest, IniAccessAtALocation) {
    tree.WriteFile("data/x.ini", "[S]\r\nname=Pip\r\nnum=42abc\r\nbig=99999999999\r\nf=2.5e1x\r\n");
    const UtString file = S("data\\x.ini"), section = S("S"), dflt = S("dflt");
    UtString s;
    // Section and key are asked for in another case than the file has them, and must still be
    // found.
    EXPECT_EQ(R0IniReadString(R0_LOC_APPDIR_ID, file, S("s"), S("NAME"), &dflt, &s), 0);
    EXPECT_EQ(Text(s), "Pip");
    EXPECT_EQ(EncodingOf(s), R0_TEXT_ANSI);
    // The same file with a forward slash: both separators must lead to it. The key is absent, so
    // the default is returned and the call still succeeds.
    EXPECT_EQ(R0IniReadString(R0_LOC_APPDIR_ID, S("data/x.ini"), section, S("none"), &dflt, &s), 0);
    EXPECT_EQ(Text(s), "dflt");
    // A missing key without a default gives an empty string, not an error, and replaces the "dflt"
    // left from the call before.
    EXPECT_EQ(R0IniReadString(R0_LOC_APPDIR_ID, file, section, S("none"), nullptr, &s), 0);
    EXPECT_EQ(Text(s), "");
    // A UTF-16 key makes the request UTF-16.
    EXPECT_EQ(R0IniReadString(R0_LOC_APPDIR_ID, file, section, W(u"name"), &dflt, &s), 0);
    EXPECT_EQ(EncodingOf(s), R0_TEXT_UTF16);
    EXPECT_EQ(Text(s), "Pip");
    ASSERT_FALSE(HostIniLog().empty());
    EXPECT_TRUE(HostIniLog().back().wide);

    uint32_t n = 5;
    EXPECT_EQ(R0IniReadInt(R0_LOC_APPDIR_ID, file, section, S("num"), 1, &n), 0);
    EXPECT_EQ(n, 42u);
    // A number too big for 32 bits stops at the highest value. Plain wrapping would give
    // 1215752191 instead.
    EXPECT_EQ(R0IniReadInt(R0_LOC_APPDIR_ID, file, section, S("big"), 1, &n), 0);
    EXPECT_EQ(n, 0xFFFFFFFFu);
    float f = 0;
    // The exponent is part of the number, and reading stops at the "x": 2.5e1 is 25.
    EXPECT_EQ(R0IniReadFloat(R0_LOC_APPDIR_ID, file, section, S("f"), 1.0f, &f), 0);
    EXPECT_EQ(f, 25.0f);

    // An undefined location leaves the output untouched.
    n = 5;
    EXPECT_EQ(R0IniReadInt(R0_LOC_DYNAMICPATH_ID + 1, S("x.ini"), section, S("num"), 1, &n), -1);
    EXPECT_EQ(n, 5u);

    // The section "New" is not in the file yet, so the write has to add it. Of the 2000 characters
    // written, reading returns 1023 and still reports success, so callers get no sign that a long
    // value was cut.
    EXPECT_EQ(R0IniWriteString(R0_LOC_APPDIR_ID, file, S("New"), S("k"),
                               S(std::string(2000, 'v').c_str())),
              0);
    EXPECT_EQ(R0IniReadString(R0_LOC_APPDIR_ID, file, S("New"), S("k"), nullptr, &s), 0);
    EXPECT_EQ(Text(s).size(), 1023u);
}

namespace {
// Enumeration callback; user must point to the vector that receives the pairs. Returning -1 on the
// second section asks the enumeration to stop, which the test uses to show that the third is not
// visited.
int32_t CollectSections(const UtString& name, uint32_t keyId, void* user) {
    auto* seen = static_cast<std::vector<std::pair<std::string, uint32_t>>*>(user);
    seen->push_back({Text(name), keyId});
    return seen->size() == 2 ? -1 : 0;
}
} // namespace

TEST_F(ConfigTest, SectionsInFileOrderWithKeyIdsUntilStopped) {
    tree.WriteFile("s.ini", "[Zeta]\r\n[A]\r\n[Mid]\r\n");
    std::vector<std::pair<std::string, uint32_t>> seen;
    // Stopping from the callback is not a failure, so the result is still 0. "Zeta" before "A"
    // shows that the names are not sorted.
    EXPECT_EQ(R0IniEnumSections(R0_LOC_APPDIR_ID, S("s.ini"), CollectSections, &seen), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "Zeta");
    EXPECT_EQ(seen[1].first, "A");
    EXPECT_EQ(seen[1].second, 0xD3D99E8Bu); // key id of "A"
    seen.clear();
    // This file was never written: a missing file counts as one without sections.
    EXPECT_EQ(R0IniEnumSections(R0_LOC_APPDIR_ID, S("empty.ini"), CollectSections, &seen), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ConfigTest, ErrorBoxTextsCaptionsAndUnknownCodes) {
    WriteIni("[R0ErrorMessages]\r\nResourceIO=Cannot read the game files.\r\n");
    // Code -2 takes its text from the ini file, while -5 has no entry there and keeps the built-in
    // text. Codes -13 and 0 both end at the general message.
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {-2, "Cannot read the game files."},
        {-5, "Sound device error."},
        {-13, "General system error."},
        {0, "General system error."},
    };
    for (const auto& c : cases) {
        HostMessageBoxClearLog();
        R0ErrorShow(c.code);
        // Has to be fatal, since the checks below index the first entry of the log.
        ASSERT_EQ(HostMessageBoxLog().size(), 1u);
        EXPECT_EQ(HostMessageBoxLog()[0].text, c.text) << c.code;
        EXPECT_EQ(HostMessageBoxLog()[0].caption, "game");
        EXPECT_EQ(HostMessageBoxLog()[0].style,
                  HOST_MB_ICONERROR | HOST_MB_SYSTEMMODAL | HOST_MB_SETFOREGROUND);
    }
    // "Unknown" is also read for codes outside the table.
    WriteIni("[R0ErrorMessages]\r\nUnknown=Oops.\r\n");
    HostMessageBoxClearLog();
    R0ErrorShow(-13);
    EXPECT_EQ(HostMessageBoxLog()[0].text, "Oops.");

    // Before the locations are ready: built-in text, empty caption.
    R0SystemGetState()->flags = 0;
    HostMessageBoxClearLog();
    // The ini file still holds "Oops." for this code, so the built-in text proves that the file is
    // not consulted.
    R0ErrorShow(-13);
    EXPECT_EQ(HostMessageBoxLog()[0].text, "General system error.");
    EXPECT_EQ(HostMessageBoxLog()[0].caption, "");
}

TEST_F(ConfigTest, MessageBoxKindsAndWideText) {
    HostMessageBoxClearLog();
    R0MessageBox(R0_MB_INFORMATION, "i");
    R0MessageBox(R0_MB_WARNING, "w");
    // A kind that is not known still shows a box, only without an icon.
    R0MessageBox(7, "none");
    R0MessageBoxW(R0_MB_ERROR, u"\u00fc"); // wide text not ready: the 8-bit box
    R0SystemGetState()->flags |= R0_STATE_WIDE_TEXT_READY;
    R0MessageBoxW(R0_MB_ERROR, u"\u0416");
    const auto& log = HostMessageBoxLog();
    ASSERT_EQ(log.size(), 5u);
    const uint32_t base = HOST_MB_SYSTEMMODAL | HOST_MB_SETFOREGROUND;
    EXPECT_EQ(log[0].style, base | HOST_MB_ICONINFORMATION);
    EXPECT_EQ(log[1].style, base | HOST_MB_ICONWARNING);
    EXPECT_EQ(log[2].style, base);
    EXPECT_FALSE(log[3].wide);
    // The 8-bit box gets the text as UTF-8, where U+00FC is the two bytes C3 BC.
    EXPECT_EQ(log[3].text, "\xC3\xBC");
    EXPECT_TRUE(log[4].wide);
    EXPECT_EQ(log[4].caption, "game");
}

// No ini file is written here, so the built-in texts appear.
TEST_F(ConfigTest, RendererErrorsMapToFatalBoxesAndExitOne) {
    const struct {
        int32_t renderer;
        const char* text;
    } cases[] = {
        {-15, "Input device error."},
        {-14, "Invalid D3D version error."},
        {-12, "File system error."},
        {-3, "Graphics device error."},
    };
    for (const auto& c : cases) {
        HostMessageBoxClearLog();
        // The handler ends the program instead of returning; the catcher turns that exit into a
        // value, so the loop can go on and compare the exit code with 1.
        EXPECT_EQ(CatchHostExit([&] { R0PR_ErrorHandler(c.renderer); }), 1);
        ASSERT_EQ(HostMessageBoxLog().size(), 1u);
        EXPECT_EQ(HostMessageBoxLog()[0].text, c.text);
    }
}

// Without a program path the file name cannot be formed. Both calls then return -1 and leave their
// output as it was, so a caller's preset value survives. Once the path is back the same call
// succeeds, so the failure is not remembered.
TEST_F(ConfigTest, NoProgramNameNoConfigFile) {
    HostProcessSetProgramPathMissing(true);
    UtString name = S("kept");
    EXPECT_EQ(R0ConfigFileName(&name), -1);
    EXPECT_EQ(Text(name), "kept");
    uint32_t v = 3;
    EXPECT_EQ(R0ConfigReadInt(S("S"), S("k"), 1, &v), -1);
    EXPECT_EQ(v, 3u);
    HostProcessSetProgramPathMissing(false);
    EXPECT_EQ(R0ConfigFileName(&name), 0);
    EXPECT_EQ(Text(name), "game.ini");
}
