/*
 * Checks comparison, searching and printf-style formatting on string buffers, mostly through
 * tables run over several storage kinds or encodings. Encoding 0 is 8-bit text, 2 is UTF-8 and 3
 * is UTF-16; operands in encodings 0 and 3 meet in UTF-16, which can leave a writable operand
 * converted. Formatting follows the native encoding, a global setting, so tests that change it
 * return it to 0.
 */
#include "engine/util/ut_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// The record points at the caller's text without copying it, so the text must outlive the record.
UtStrBuffer Lit(const char* text) {
    UtStrBuffer s;
    UtStrInitLiteral(&s, text);
    return s;
}

// Restores the 8-bit native encoding after a test that changes it.
struct NativeEncoding {
    explicit NativeEncoding(uint32_t e) { UtStrSetNativeEncoding(e); }
    // This sets 0 rather than the previous value, so guards cannot be nested. It also runs when an
    // assertion leaves the test early.
    ~NativeEncoding() { UtStrSetNativeEncoding(0); }
};
} // namespace

TEST(UtStrCompare, Table) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t flags;
        // Results are exactly -1, 0 or 1, and a string that is a prefix of the other is the
        // smaller one.
        int32_t expected;
    } cases[] = {
        {"abc", "ABC", 0, 1},
        {"abc", "ABC", UT_STR_IGNORE_CASE, 0},
        {"ab", "abc", 0, -1},
        {"abc", "ab", 0, 1},
        {"", "", 0, 0},
        {"", "a", 0, -1},
        {"\xE9", "a", 0, 1}, // bytes are unsigned
        {"abcdefgh1", "abcdefgh2", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b << " flags " << c.flags);
        UtString a(c.a), b(c.b);
        EXPECT_EQ(UtStrCompare(a.Buffer(), b.Buffer(), c.flags), c.expected);
        UtStrBuffer la = Lit(c.a), lb = Lit(c.b);
        EXPECT_EQ(UtStrCompare(&la, &lb, c.flags), c.expected);
        // the same in UTF-16
        UtStrSetEncoding(a.Buffer(), 3);
        UtStrSetEncoding(b.Buffer(), 3);
        EXPECT_EQ(UtStrCompare(a.Buffer(), b.Buffer(), c.flags), c.expected);
    }
}

TEST(UtStrCompare, MixedEncodingsMeetInUtf16) {
    UtString narrow("\xC9t\xE9");
    // Ignoring case, this equals the 8-bit text above, where byte 0xC9 is the capital form of
    // 0xE9.
    UtString wide(u"\u00e9T\u00e9", 3);
    EXPECT_EQ(UtStrCompare(narrow.Buffer(), wide.Buffer(), UT_STR_IGNORE_CASE), 0);
    EXPECT_EQ(narrow.Buffer()->encoding, 3u); // a writable operand is converted in place
    UtStrBuffer literal = Lit("\xE9TX");
    // The first two characters match, then X (0x58) is smaller than U+00E9, giving -1.
    EXPECT_EQ(UtStrCompare(&literal, wide.Buffer(), 0), -1);
    EXPECT_EQ(literal.encoding, 0u); // a literal is compared through a copy

    UtString utf8a("x"), utf8b("x");
    UtStrSetEncoding(utf8a.Buffer(), 2);
    UtStrSetEncoding(utf8b.Buffer(), 2);
    // UTF-8 operands are not compared even when their bytes are equal: the result is -100, and a
    // search reports no match.
    EXPECT_EQ(UtStrCompare(utf8a.Buffer(), utf8b.Buffer(), 0), -100);
    EXPECT_EQ(UtStrFind(utf8a.Buffer(), 0, utf8b.Buffer(), 0), -1);
}

TEST(UtStrCompare, Ranges) {
    UtString a("hello world"), b("say WORLD");
    struct Case {
        // A start equal to the length, such as 11 in "hello world", is refused with -100, whereas
        // -1 names the end and gives an empty span.
        int32_t startA, startB;
        uint32_t count, flags;
        int32_t expected;
    } cases[] = {
        {6, 4, 5, UT_STR_IGNORE_CASE, 0},
        {6, 4, 5, 0, 1},
        {6, 4, 50, UT_STR_IGNORE_CASE, 0}, // both spans cut at the end
        {0, 0, 0, 0, 0},
        {11, 0, 1, 0, -100},
        {-1, 0, 1, 0, -1}, // the end: empty span is smaller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startA << "," << c.startB << "," << c.count);
        EXPECT_EQ(UtStrCompareRange(a.Buffer(), c.startA, b.Buffer(), c.startB, c.count, c.flags),
                  c.expected);
    }
}

TEST(UtStrFind, Table) {
    enum Kind { Find, FindLast, FirstOf, LastOf, FirstNotOf, LastNotOf };
    struct Case {
        Kind kind;
        const char* haystack;
        // A start of -1 means the end, which leaves nothing for a forward search but the whole
        // string for a backward one. In a backward search the start is the last character a match
        // may cover: "lo" occupies 3 and 4 in "hello", so start 3 fails and 4 succeeds.
        int32_t start;
        const char* needle;
        uint32_t flags;
        // Results are character positions, not byte offsets, and therefore the same in both
        // encodings. An empty needle is found at the start position, while an empty character set
        // matches nothing.
        int32_t expected;
    } cases[] = {
        {Find, "hello", 0, "lo", 0, 3},
        {Find, "hello", 4, "lo", 0, -1},
        {Find, "hello", 3, "lo", 0, 3},
        {Find, "hello", -1, "lo", 0, -1},
        {Find, "hello", 0, "LO", UT_STR_IGNORE_CASE, 3},
        {Find, "hello", 2, "", 0, 2},
        {Find, "", 0, "a", 0, -1},
        {Find, "hello", 9, "o", 0, -1},
        {FindLast, "hello", -1, "lo", 0, 3},
        {FindLast, "hello", -1, "l", 0, 3},
        {FindLast, "hello", 2, "l", 0, 2},
        {FindLast, "hello", 3, "lo", 0, -1},
        {FindLast, "hello", 4, "lo", 0, 3},
        {FindLast, "hello", 400, "lo", 0, 3}, // start past the end counts as the end
        {FindLast, "lo", -1, "hello", 0, -1},
        {FirstOf, "a/b\\c", 0, "\\/", 0, 1},
        {FirstOf, "a/b\\c", 2, "\\/", 0, 3},
        {FirstOf, "abc", 0, "", 0, -1},
        {FirstOf, "abc", -1, "c", 0, -1},
        {LastOf, "a/b\\c", -1, "\\/", 0, 3},
        {LastOf, "a/b\\c", 2, "\\/", 0, 1},
        {LastOf, "a/b\\c", 99, "/", 0, 1},
        {LastOf, "abc", -1, "B", UT_STR_IGNORE_CASE, 1},
        {FirstNotOf, "  x ", 0, " ", 0, 2},
        {FirstNotOf, "   ", 0, " ", 0, -1},
        {LastNotOf, "  x ", -1, " ", 0, 2},
        {LastNotOf, "x   ", 2, " ", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " '" << c.haystack << "' from " << c.start
                                        << " '" << c.needle << "'");
        for (uint32_t encoding : {0u, 3u}) {
            UtString h(c.haystack), n(c.needle);
            // Just the haystack is converted, so the second pass also searches UTF-16 text with an
            // 8-bit needle.
            UtStrSetEncoding(h.Buffer(), encoding);
            int32_t r = 0;
            switch (c.kind) {
            case Find:
                r = UtStrFind(h.Buffer(), c.start, n.Buffer(), c.flags);
                break;
            case FindLast:
                r = UtStrFindLast(h.Buffer(), c.start, n.Buffer(), c.flags);
                break;
            case FirstOf:
                r = UtStrFindFirstOf(h.Buffer(), c.start, n.Buffer(), c.flags);
                break;
            case LastOf:
                r = UtStrFindLastOf(h.Buffer(), c.start, n.Buffer(), c.flags);
                break;
            case FirstNotOf:
                r = UtStrFindFirstNotOf(h.Buffer(), c.start, n.Buffer(), c.flags);
                break;
            case LastNotOf:
                r = UtStrFindLastNotOf(h.Buffer(), c.start, n.Buffer(), c.flags);
                break;
            }
            EXPECT_EQ(r, c.expected) << "encoding " << encoding;
        }
    }
}

TEST(UtStrFormat, LongIsThirtyTwoBits) {
    UtString s;
    UtStrBuffer f = Lit("%ld");
    // The l modifier reads a 32-bit argument, even on platforms where long has 64 bits.
    UtStrFormat(s.Buffer(), &f, int32_t(-5));
    EXPECT_STREQ(UtStrGetChars(s.Buffer()), "-5");
    struct Case {
        const char* format;
        uint32_t value;
        const char* expected;
    } cases[] = {
        {"%lu", 0xFFFFFFFFu, "4294967295"},
        {"%lx", 0xDEADBEEFu, "deadbeef"},
        {"%08lX", 0xBEEFu, "0000BEEF"},
        {"%ld", 0x80000000u, "-2147483648"},
        {"%u", 7u, "7"},
        {"[%5lu]", 42u, "[   42]"},
        {"[%-5ld]", 42u, "[42   ]"},
        {"%hu", 0x12345u, "9029"},
        {"100%%", 0u, "100%"},
    };
    // The h modifier keeps the low 16 bits: 0x12345 becomes 0x2345, which is 9029. With %ld the
    // bits 0x80000000 print as the lowest signed number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        UtStrBuffer format = Lit(c.format);
        UtStrFormat(s.Buffer(), &format, c.value);
        EXPECT_STREQ(UtStrGetChars(s.Buffer()), c.expected);
    }
    // Mixing argument sizes shows that each conversion consumes its own argument. The star takes 4
    // as the width for 9, and 1 << 40 needs the full 64 bits.
    UtStrBuffer mixed = Lit("%ld %s %c %.2f %lld %*d|%-3s|%.2s");
    UtStrFormat(s.Buffer(), &mixed, int32_t(-1), "str", 'c', 2.5, int64_t(1) << 40, 4, 9, "ab",
                "xyz");
    EXPECT_STREQ(UtStrGetChars(s.Buffer()), "-1 str c 2.50 1099511627776    9|ab |xy");
    UtStrBuffer append = Lit("+%lu");
    UtStrAppendFormat(s.Buffer(), &append, uint32_t(3));
    EXPECT_STREQ(UtStrGetChars(s.Buffer()), "-1 str c 2.50 1099511627776    9|ab |xy+3");
}

TEST(UtStrFormat, EmptyOutputKeepsAndLongOutputIsCut) {
    UtString s("keep");
    UtStrBuffer empty = Lit("%s");
    UtStrFormat(s.Buffer(), &empty, "");
    // A format that produces no characters leaves the destination alone instead of emptying it.
    EXPECT_STREQ(UtStrGetChars(s.Buffer()), "keep");

    std::string big(2000, 'x');
    UtStrFormat(s.Buffer(), &empty, big.c_str());
    // Output with its terminator is limited to 1024 bytes, here 1023 characters plus one byte. In
    // UTF-16, below, it is 511 units, 1022 bytes, plus two.
    EXPECT_EQ(s.Buffer()->length, 1023u);
    UtStrBuffer wide = Lit("%2000d");
    UtStrFormat(s.Buffer(), &wide, 1);
    EXPECT_EQ(s.Buffer()->length, 1023u);

    NativeEncoding native(3);
    UtStrBuffer narrowArgument = Lit("%hs");
    UtStrFormat(s.Buffer(), &narrowArgument, big.c_str());
    EXPECT_EQ(s.Buffer()->encoding, 3u);
    EXPECT_EQ(s.Buffer()->length, 1022u);
}

TEST(UtStrFormat, WideNativeEncoding) {
    NativeEncoding native(3);
    UtString s;
    UtStrBuffer f = Lit("%ld:%s:%hs:%c");
    // With UTF-16 as the native encoding %s takes UTF-16 text, while %hs still takes 8-bit text,
    // whose byte 0xE9 becomes U+00E9.
    UtStrFormat(s.Buffer(), &f, int32_t(12), u"\u20ac", "\xE9", 'Z');
    EXPECT_EQ(s.Buffer()->encoding, 3u);
    // The length counts bytes, so half of it is the number of UTF-16 units.
    std::u16string out(s.Buffer()->length / 2, u'\0');
    std::memcpy(out.data(), s.Buffer()->characters, s.Buffer()->length);
    EXPECT_EQ(out, u"12:\u20ac:\u00e9:Z");

    // a writable format string is converted in place
    UtString format("<%lu>");
    UtStrFormat(s.Buffer(), format.Buffer(), uint32_t(4000000000u));
    EXPECT_EQ(format.Buffer()->encoding, 3u);
    // Back in 8-bit mode, UtStrGetChars converts the UTF-16 result, so it can be compared as plain
    // text.
    UtStrSetNativeEncoding(0);
    EXPECT_STREQ(UtStrGetChars(s.Buffer()), "<4000000000>");
}
