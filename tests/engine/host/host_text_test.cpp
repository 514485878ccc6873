/*
 * Checks conversion between 8-bit text and UTF-16, and the lowercasing of single UTF-16 units. Two
 * helpers wrap the raw calls, which return how many units they wrote, or how many are needed when
 * the output is null. Tables run good and malformed input through them, and short buffers show
 * where text is cut. Availability is a global switch in the fake, so a test that turns it off must
 * turn it on again.
 */
#include "engine/host/host_text_fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// room must not exceed the 64 units of the local buffer; tests only lower it.
std::u16string ToWide(uint32_t codePage, const std::string& text, uint32_t room = 64) {
    char16_t out[64];
    uint32_t n = HostTextToWide(codePage, text.data(), uint32_t(text.size()), out, room);
    // The null-output call measures the whole text, so it may exceed n when room cut the result,
    // but must not fall below it.
    EXPECT_EQ(HostTextToWide(codePage, text.data(), uint32_t(text.size()), nullptr, 0) >= n, true);
    return std::u16string(out, n);
}

std::string FromWide(uint32_t codePage, const std::u16string& text, uint32_t room = 64) {
    char out[64];
    uint32_t n = HostTextFromWide(codePage, text.data(), uint32_t(text.size()), out, room);
    return std::string(out, n);
}
} // namespace

TEST(HostText, ConversionTable) {
    struct Case {
        const char* name;
        uint32_t codePage;
        std::string narrow;
        std::u16string wide;
    } cases[] = {
        {"ANSI Latin-1", HOST_CP_ANSI, "caf\xE9", u"caf\u00e9"},
        {"ANSI euro and quotes", HOST_CP_ANSI, "\x80\x93\x9F", u"\u20ac\u201c\u0178"},
        {"ANSI undefined bytes", HOST_CP_ANSI, "\x81\x8D\x9D", u"\u0081\u008d\u009d"},
        {"UTF-8 two and three bytes", HOST_CP_UTF8, "\xC3\xA9\xE2\x82\xAC", u"\u00e9\u20ac"},
        {"UTF-8 four bytes", HOST_CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"empty", HOST_CP_UTF8, "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToWide(c.codePage, c.narrow), c.wide);
        EXPECT_EQ(FromWide(c.codePage, c.wide), c.narrow);
        // Sizes count units of the output encoding: the four UTF-8 bytes of U+1F600 need 2 wide
        // units, and those 2 units need 4 bytes on the way back.
        EXPECT_EQ(
            HostTextToWide(c.codePage, c.narrow.data(), uint32_t(c.narrow.size()), nullptr, 0),
            c.wide.size());
        EXPECT_EQ(HostTextFromWide(c.codePage, c.wide.data(), uint32_t(c.wide.size()), nullptr, 0),
                  c.narrow.size());
    }
}

// Each rejected byte gets its own U+FFFD: the three bytes ED A0 80 become three replacements, not
// one for the whole sequence.
TEST(HostText, MalformedInputIsReplacedNotRefused) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"stray continuation", "a\x80z", u"a\ufffdz"},
        {"cut sequence", "a\xE2\x82", u"a\ufffd\ufffd"},
        {"overlong", "\xC0\xAF", u"\ufffd\ufffd"},
        {"encoded surrogate", "\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToWide(HOST_CP_UTF8, c.utf8), c.wide);
    }
    EXPECT_EQ(FromWide(HOST_CP_UTF8, u"x\xD800y"), "x\xEF\xBF\xBDy");
    // Four units give three question marks, because the surrogate pair counts as one character.
    // U+0080 has no ANSI byte, as byte 0x80 is the euro sign.
    EXPECT_EQ(FromWide(HOST_CP_ANSI, u"\u4e2d\U0001F600\u0080"), "???");
}

TEST(HostText, WritesWholeCharactersOnly) {
    // "ab" fills two of three units and the pair needs two more, so it is dropped whole. Likewise
    // below, the euro sign needs three bytes where two are left.
    EXPECT_EQ(ToWide(HOST_CP_UTF8, "ab\xF0\x9F\x98\x80", 3), u"ab");
    EXPECT_EQ(FromWide(HOST_CP_UTF8, u"a\u20ac", 3), "a");
    EXPECT_EQ(FromWide(HOST_CP_ANSI, u"abc", 2), "ab");
}

TEST(HostText, UnknownCodePageAndUnavailableServiceGiveNothing) {
    char16_t out[8] = {u'k'};
    EXPECT_EQ(HostTextToWide(437, "a", 1, out, 8), 0u);
    EXPECT_EQ(out[0], u'k');
    HostTextSetAvailable(false);
    EXPECT_FALSE(HostTextIsAvailable());
    EXPECT_EQ(HostTextToWide(HOST_CP_ANSI, "a", 1, out, 8), 0u);
    EXPECT_EQ(HostTextFromWide(HOST_CP_ANSI, u"a", 1, nullptr, 0), 0u);
    EXPECT_EQ(out[0], u'k');
    EXPECT_EQ(HostTextUtf8FromAnsi("\xE9"), "\xC3\xA9"); // host records still work
    HostTextSetAvailable(true);
}

TEST(HostText, LowerCasing) {
    struct Case {
        char16_t upper, lower;
    } cases[] = {{u'A', u'a'},           {u'Z', u'z'},           {u'\u00c9', u'\u00e9'},
                 {u'\u00d7', u'\u00d7'}, {u'\u0178', u'\u00ff'}, {u'\u0100', u'\u0101'},
                 {u'\u0139', u'\u013a'}, {u'\u0391', u'\u03b1'}, {u'\u0410', u'\u0430'},
                 {u'\u0401', u'\u0451'}, {u'a', u'a'},           {u'1', u'1'}};
    // The table covers places where a fixed offset fails: U+00D7 lies among capitals but has no
    // lowercase, U+0178 maps back down to U+00FF, and U+0401 moves by 0x50 where U+0410 moves by
    // 0x20.
    for (const Case& c : cases)
        EXPECT_EQ(HostTextLowerWide(c.upper), c.lower) << int(c.upper);
}
