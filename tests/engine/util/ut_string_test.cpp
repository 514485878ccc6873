/*
 * Follows the string buffer through its life: creation, copying, writing at a position, cutting,
 * addressing, encoding and release, including what remains when the text service or memory is
 * unavailable. Lengths and capacities count bytes while positions count characters, which take two
 * bytes in UTF-16. Storage decides the outcome of a write: growable strings take a larger block,
 * fixed buffers cut the text, and literals stay untouched. The native encoding and the text
 * service switch are global, so the tests that change them set them back.
 */
#include "engine/util/ut_string.h"

#include "engine/host/host_text_fake.h"

#include "tests/support/heap_exhaustion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// The record borrows the text, so the text must outlive it. Returning the record by value is fine
// because its pointer leads to that text, not into the record.
UtStrBuffer Lit(const char* text) {
    UtStrBuffer s;
    UtStrInitLiteral(&s, text);
    return s;
}

UtStrBuffer LitW(const char16_t* text) {
    UtStrBuffer s;
    UtStrInitLiteralW(&s, text);
    return s;
}

std::string Narrow(UtStrBuffer* s) {
    EXPECT_EQ(s->encoding, R0_TEXT_ANSI);
    const char* chars = UtStrGetRawChars(s, nullptr);
    // A string without a block has null characters, which is treated as empty text.
    return chars ? std::string(chars, s->length) : std::string();
}

std::u16string Wide(UtStrBuffer* s) {
    EXPECT_EQ(s->encoding, R0_TEXT_UTF16);
    const char* chars = UtStrGetRawChars(s, nullptr);
    // The length is in bytes, so it is halved for the unit count, and memcpy needs no alignment of
    // the source.
    std::u16string out(s->length / 2, u'\0');
    if (chars)
        std::memcpy(out.data(), chars, s->length);
    return out;
}

// A record followed by its 256 inline bytes, as callers lay it out.
struct Fixed256Record {
    UtStrBuffer buffer;
    // UtStrInitFixed256 receives just the record's address and uses the memory straight after it,
    // so these bytes must stay directly behind the buffer.
    char bytes[256];
};
} // namespace

TEST(UtStrKinds, EachCreatorSetsItsFlagsAndCapacity) {
    struct Case {
        const char* name;
        UtStrBuffer* s;
        // In these cases 1 marks a record made by a New call, 2 characters held outside the
        // record, 4 the 256-byte form, and the top bit borrowed text.
        uint32_t flags;
        // Inline capacity is rounded up to a multiple of four and is at least four: 0 gives 4, 5
        // gives 8 and 8 stays 8.
        uint32_t capacity;
        bool inlineChars;
    } cases[] = {
        {"New", UtStrNew(), 3, 0, false},
        {"NewFixed256", UtStrNewFixed256(), 5, 256, true},
        {"NewInline 0", UtStrNewInline(0), 1, 4, true},
        {"NewInline 5", UtStrNewInline(5), 1, 8, true},
        {"NewInline 8", UtStrNewInline(8), 1, 8, true},
        {"NewFromText", UtStrNewFromText("abc", R0_TEXT_DEFAULT), 3, 4, false},
        {"NewInlineFromBytes", UtStrNewInlineFromBytes("abcde", 5, 0), 1, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.s, nullptr);
        EXPECT_EQ(c.s->flags, c.flags);
        EXPECT_EQ(c.s->capacity, c.capacity);
        EXPECT_EQ(c.s->reserved, 0u);
        if (c.inlineChars) {
            // Inline characters begin right after the record, so one allocation holds both.
            EXPECT_EQ(c.s->characters, reinterpret_cast<char*>(c.s + 1));
        }
        // The size covers the record, 24 bytes, and the capacity, whether the characters are
        // inline or in their own block.
        EXPECT_EQ(UtStrGetAllocSize(c.s), 24 + c.capacity);
        UtStrDelete(c.s);
    }

    Fixed256Record record;
    UtStrInitFixed256(&record.buffer);
    EXPECT_EQ(record.buffer.flags, 4u);
    EXPECT_EQ(record.buffer.capacity, 256u);
    EXPECT_EQ(record.buffer.characters, record.bytes);
    UtStrDelete(&record.buffer); // embedded: no effect
    EXPECT_EQ(record.buffer.capacity, 256u);

    UtStrBuffer literal = Lit("R0Loc");
    EXPECT_EQ(literal.flags, 0x80000002u);
    EXPECT_EQ(literal.length, 5u);
    // A literal's capacity includes its terminator: 5 + 1 here, and 4 + 2 for the UTF-16 one
    // below.
    EXPECT_EQ(literal.capacity, 6u);
    UtStrBuffer wideLiteral = LitW(u"ab");
    EXPECT_EQ(wideLiteral.encoding, R0_TEXT_UTF16);
    EXPECT_EQ(wideLiteral.length, 4u);
    EXPECT_EQ(wideLiteral.capacity, 6u);
    // Null text gives an empty literal with no characters and not even room for a terminator.
    UtStrBuffer nullLiteral = Lit(nullptr);
    EXPECT_EQ(nullLiteral.length, 0u);
    EXPECT_EQ(nullLiteral.capacity, 0u);
    EXPECT_EQ(nullLiteral.characters, nullptr);
}

TEST(UtStrKinds, ResetInlinePtrRepointsABytewiseCopy) {
    UtStrBuffer* s = UtStrNewFixed256FromText("name", 0);
    // The record holds a pointer, so the raw bytes need its alignment.
    alignas(8) char copy[sizeof(UtStrBuffer) + 256];
    std::memcpy(copy, s, sizeof copy);
    auto* c = reinterpret_cast<UtStrBuffer*>(copy);
    // After the bytewise copy the pointer still leads into the source record. Without this call,
    // reading the copy after the source is deleted would touch freed memory.
    UtStrResetInlinePtr(c);
    EXPECT_EQ(c->characters, copy + sizeof(UtStrBuffer));
    UtStrDelete(s);
    EXPECT_EQ(Narrow(c), "name");
}

TEST(UtStrCreate, ConvertsInputToTheStoredEncodings) {
    struct Case {
        const char* name;
        const void* text;
        // Encoding 1 stands for the 8-bit default and is stored as 0. UTF-8 is converted on the
        // way in: 5 bytes for four characters become 8 bytes of UTF-16.
        uint32_t encoding;
        uint32_t storedEncoding;
        uint32_t length;
    } cases[] = {
        {"ANSI", "caf\xE9", 0, 0, 4},
        {"default", "abc", 1, 0, 3},
        {"UTF-8 becomes UTF-16", "caf\xC3\xA9", 2, 3, 8},
        {"UTF-16", u"xy", 3, 3, 4},
        {"empty", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtStrBuffer* s = UtStrNewFromText(c.text, c.encoding);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->length, c.length);
        if (c.length != 0) {
            EXPECT_EQ(s->encoding, c.storedEncoding);
            // exactly the text plus the terminator
            EXPECT_EQ(s->capacity, c.length + (c.storedEncoding == 3 ? 2 : 1));
        }
        UtStrDelete(s);
    }
    UtStrBuffer* s = UtStrNewFromText("caf\xC3\xA9", 2);
    EXPECT_EQ(Wide(s), u"caf\u00e9");
    UtStrDelete(s);
    // An unknown encoding gives null rather than an empty string.
    EXPECT_EQ(UtStrNewFromText("abc", 7), nullptr);
    EXPECT_EQ(UtStrNewFixed256FromText("abc", 4), nullptr);
    // The fixed creator refuses UTF-8 text, although its counterpart that takes bytes and a count
    // accepts it in the next test.
    EXPECT_EQ(UtStrNewFixed256FromText("abc", 2), nullptr);
    UtStrBuffer* byDefault = UtStrNewFixed256FromText("abc", 1);
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->length, 3u);
    UtStrDelete(byDefault);
    // With a null source the count of 5 is ignored and the result is an empty string, not null.
    UtStrBuffer* empty = UtStrNewFromBytes(nullptr, 5, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->characters, nullptr);
    UtStrDelete(empty);
}

TEST(UtStrCreate, Fixed256KeepsWhatFitsWithItsTerminator) {
    std::string long8(300, 'a');
    // Changing letters let the later comparison show that the first 255 characters were kept, not
    // merely the right number.
    for (int i = 0; i < 300; ++i)
        long8[i] = char('a' + i % 26);
    std::u16string long16(200, u'\u00e9');

    struct Case {
        const char* name;
        UtStrBuffer* s;
        // The 256 bytes include the terminator, leaving 255 for 8-bit text and 254, or 127 units,
        // for UTF-16. The UTF-8 case is cut after conversion, as 300 characters would need 600
        // bytes.
        uint32_t length;
    } cases[] = {
        {"300 bytes of 8-bit text", UtStrNewFixed256FromBytes(long8.data(), 300, 0), 255},
        {"256 bytes", UtStrNewFixed256FromBytes(long8.data(), 256, 0), 255},
        {"255 bytes", UtStrNewFixed256FromBytes(long8.data(), 255, 0), 255},
        {"from text", UtStrNewFixed256FromText(long8.c_str(), 0), 255},
        {"UTF-16 bytes", UtStrNewFixed256FromBytes(long16.data(), 400, 3), 254},
        {"UTF-16 text", UtStrNewFixed256FromText(long16.c_str(), 3), 254},
        {"UTF-8 bytes", UtStrNewFixed256FromBytes(std::string(300, 'u').c_str(), 300, 2), 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.s, nullptr);
        EXPECT_EQ(c.s->length, c.length);
        EXPECT_EQ(c.s->capacity, 256u);
        UtStrGetRawChars(c.s, nullptr); // terminator fits
        UtStrDelete(c.s);
    }
    UtStrBuffer* s = UtStrNewFixed256FromBytes(long8.data(), 300, 0);
    EXPECT_EQ(Narrow(s), long8.substr(0, 255));
    UtStrDelete(s);

    UtStrFixed<256> fixed(long8.c_str(), 0);
    EXPECT_EQ(UtStrGetLength(fixed.Buffer()), 255u);
    UtStrFixed<32> small(long16.c_str(), 3);
    // 32 bytes minus a two-byte terminator leave room for 15 units.
    EXPECT_EQ(UtStrGetLength(small.Buffer()), 30u);
    EXPECT_EQ(small.Buffer()->flags, 0u);
    EXPECT_EQ(small.Buffer()->capacity, 32u);
}

TEST(UtStrCreate, CloneAndSubstringCopyInTheSourceEncoding) {
    UtStrBuffer hello = Lit("hello");
    UtStrBuffer* clone = UtStrClone(&hello);
    // The clone of a literal is an ordinary growable string with its own characters, not another
    // borrowed one.
    EXPECT_EQ(clone->flags, 3u);
    EXPECT_EQ(Narrow(clone), "hello");
    UtStrBuffer* inlineClone = UtStrCloneInline(&hello);
    EXPECT_EQ(inlineClone->flags, 1u);
    EXPECT_EQ(inlineClone->capacity, 8u);
    EXPECT_EQ(Narrow(inlineClone), "hello");

    struct Case {
        // A start at or past the end, or a negative one, yields an empty string rather than null,
        // and a count that is too large is cut: start 3 with count 10 gives "lo".
        int32_t start;
        uint16_t count;
        const char* expected;
    } cases[] = {{1, 3, "ell"}, {3, 10, "lo"}, {0, 0, ""}, {5, 2, ""}, {-1, 2, ""}, {-2, 2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        UtStrBuffer* sub = UtStrSubstring(&hello, c.start, c.count);
        UtStrBuffer* subInline = UtStrSubstringInline(&hello, c.start, c.count);
        EXPECT_EQ(Narrow(sub), c.expected);
        EXPECT_EQ(Narrow(subInline), c.expected);
        UtStrDelete(sub);
        UtStrDelete(subInline);
    }
    UtStrBuffer wide = LitW(u"wxyz");
    // Start and count are in characters, so this copies bytes 2 to 5 of the UTF-16 text.
    UtStrBuffer* wideSub = UtStrSubstring(&wide, 1, 2);
    EXPECT_EQ(Wide(wideSub), u"xy");
    UtStrDelete(wideSub);
    UtStrDelete(clone);
    UtStrDelete(inlineClone);
}

TEST(UtStrLifetime, ClearFreesGrowableAndKeepsFixedCapacity) {
    UtStrBuffer* s = UtStrNewFromText(u"wide", 3);
    // Clearing releases the block and also returns the encoding from UTF-16 to 8-bit.
    UtStrClear(s);
    EXPECT_EQ(s->characters, nullptr);
    EXPECT_EQ(s->capacity, 0u);
    EXPECT_EQ(s->length, 0u);
    EXPECT_EQ(s->encoding, 0u);
    UtStrDelete(s);

    UtStrFixed<32> fixed("abc", 0);
    UtStrClear(fixed.Buffer());
    EXPECT_EQ(fixed.Buffer()->capacity, 32u);
    EXPECT_EQ(fixed.Buffer()->length, 0u);
    EXPECT_STREQ(UtStrGetChars(fixed.Buffer()), "");

    const char text[] = "borrowed";
    UtStrBuffer literal = Lit(text);
    UtStrClear(&literal); // someone else's text: left alone
    EXPECT_EQ(literal.length, 8u);
    EXPECT_EQ(literal.characters, text);
}

TEST(UtString, NewStringHasNoBlockAndReadsEmpty) {
    UtString s;
    EXPECT_EQ(s.Buffer()->flags, 2u);
    EXPECT_EQ(s.Buffer()->characters, nullptr);
    // Reading an empty string returns an empty text without allocating, so the characters pointer
    // is still null afterwards.
    EXPECT_STREQ(UtStrGetChars(s.Buffer()), "");
    EXPECT_EQ(s.Buffer()->characters, nullptr);
    EXPECT_EQ(s.Buffer()->capacity, 0u);
}

TEST(UtString, ConstructorsCopiesAndConcatenation) {
    UtString a("abc");
    UtString b(a);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(UtStringDiffers(a, b));
    UtStrBuffer literal = Lit("def");
    UtString c(literal);
    EXPECT_STREQ(UtStrGetChars(c.Buffer()), "def");
    // Building a string from a literal copies the text, so it can change without affecting the
    // borrowed characters.
    EXPECT_NE(c.Buffer()->characters, literal.characters);

    UtString joined = UtStringConcat(a, c);
    EXPECT_STREQ(UtStrGetChars(joined.Buffer()), "abcdef");
    UtString joinedText = UtStringConcatText(a, "!");
    EXPECT_STREQ(UtStrGetChars(joinedText.Buffer()), "abc!");
    // A text in front: of a wide string too, which keeps its characters.
    EXPECT_STREQ(UtStrGetChars(UtStringConcatCStr("x/", a).Buffer()), "x/abc");
    EXPECT_STREQ(UtStrGetChars(UtStringConcatCStr(nullptr, a).Buffer()), "abc");
    UtString wide(u"\u00e9t\u00e9", R0_TEXT_UTF16);
    UtString wideJoined = UtStringConcatCStr("LearningActivities/", wide);
    // Converting explicitly makes the comparison independent of the encoding the join left behind.
    UtStrSetEncoding(wideJoined.Buffer(), R0_TEXT_UTF16);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(
                  UtStrGetRawChars(wideJoined.Buffer(), nullptr))),
              u"LearningActivities/\u00e9t\u00e9");
    a += c;
    a.AppendText("g");
    EXPECT_STREQ(UtStrGetChars(a.Buffer()), "abcdefg");
    b = a;
    EXPECT_TRUE(b == a);
    b = UtString();
    // Assigning an empty string leaves no block behind.
    EXPECT_EQ(b.Buffer()->characters, nullptr);

    EXPECT_STREQ(UtStrGetChars(UtString(uint16_t(65535)).Buffer()), "65535");
    EXPECT_STREQ(UtStrGetChars(UtString(uint32_t(0xFFFFFFFFu)).Buffer()), "4294967295");
    EXPECT_STREQ(UtStrGetChars(UtString(int32_t(-5)).Buffer()), "-5");

    UtString n;
    // Written as a subtraction because 2147483648 does not fit an int literal.
    n.SetLong(-2147483647 - 1);
    EXPECT_STREQ(UtStrGetChars(n.Buffer()), "-2147483648");
    n.SetULong(7);
    n.AppendS32(-3);
    EXPECT_STREQ(UtStrGetChars(n.Buffer()), "7-3");
    // The argument is reduced to 16 bits: 0x12345 becomes 0x2345, which is 9029.
    n.SetU16(0x12345);
    EXPECT_STREQ(UtStrGetChars(n.Buffer()), "9029");
    n.AppendF32(1.5f);
    // The float is appended with six decimals straight after the existing digits.
    EXPECT_STREQ(UtStrGetChars(n.Buffer()), "90291.500000");

    UtStrFixed<256> fixed(a);
    EXPECT_STREQ(UtStrGetChars(fixed.Buffer()), "abcdefg");
    UtStrFixed<256> fixedCopy(fixed);
    // The characters live inside the object, so a copy must point at its own bytes. A pointer
    // copied unchanged would still lead into the other string.
    const char* inside = fixedCopy.Buffer()->characters;
    EXPECT_GE(inside, reinterpret_cast<const char*>(&fixedCopy));
    EXPECT_LT(inside, reinterpret_cast<const char*>(&fixedCopy) + sizeof fixedCopy);
    EXPECT_NE(fixedCopy.Buffer()->characters, fixed.Buffer()->characters);
    EXPECT_TRUE(fixedCopy == fixed);
}

TEST(UtStrWrite, AppendingConvertsTheDestination) {
    // 8-bit text appended to UTF-16 turns the string into 8-bit text.
    UtString xy(u"xy", 3);
    UtStrAppendText(xy.Buffer(), "abc", 0);
    EXPECT_EQ(xy.Buffer()->encoding, 0u);
    // The two UTF-16 units shrink from 4 bytes to 2 before the 3 new ones are added.
    EXPECT_EQ(xy.Buffer()->length, 5u);
    EXPECT_EQ(Narrow(xy.Buffer()), "xyabc");

    // UTF-8 into an empty string is stored as UTF-16.
    UtString u;
    UtStrAppendText(u.Buffer(), "\xC3\xA9t\xC3\xA9", 2);
    EXPECT_EQ(u.Buffer()->encoding, 3u);
    EXPECT_EQ(u.Buffer()->length, 6u);
    EXPECT_EQ(Wide(u.Buffer()), u"\u00e9t\u00e9");

    // UTF-16 into 8-bit text turns it into UTF-16.
    UtString mixed("ab");
    UtStrAppendText(mixed.Buffer(), u"\u20ac", 3);
    EXPECT_EQ(Wide(mixed.Buffer()), u"ab\u20ac");

    // Encoding 1 is the 8-bit default wherever an encoding is passed.
    UtString d;
    UtStrSetText(d.Buffer(), "de", 1);
    UtStrAppendBytes(d.Buffer(), "fg", 2, 1);
    EXPECT_EQ(Narrow(d.Buffer()), "defg");
    // The earlier text survives because an unknown encoding is rejected before anything is
    // cleared.
    UtStrSetText(d.Buffer(), "x", 9); // unknown encoding: unchanged
    EXPECT_EQ(Narrow(d.Buffer()), "defg");
}

TEST(UtStrWrite, OverwritesAtAPositionWithoutShifting) {
    struct Case {
        const char* name;
        // Position -1 is the way to append. The character count itself, 5 for "hello", is refused,
        // so a caller cannot append by passing the computed end.
        int32_t position;
        const char* text;
        const char* expected;
    } cases[] = {
        {"start", 0, "XY", "XYllo"},
        {"middle", 2, "XY", "heXYo"},
        {"past the end grows", 3, "XYZW", "helXYZW"},
        {"end", -1, "!", "hello!"},
        {"at the count is refused", 5, "!", "hello"},
        {"negative is refused", -2, "!", "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtString s("hello");
        // Characters behind the written range keep their places: two characters at 2 turn "hello"
        // into "heXYo", and the string grows only when the text runs past its end.
        UtStrWriteBytes(s.Buffer(), c.position, c.text, uint32_t(std::strlen(c.text)), 0);
        EXPECT_EQ(Narrow(s.Buffer()), c.expected);
    }
}

TEST(UtStrWrite, WritesFromItsOwnTextSafely) {
    UtString s("abc");
    // Source and destination are the same block, which growth may replace, so the source text has
    // to stay readable until it has been copied.
    UtStrAppend(s.Buffer(), s.Buffer());
    EXPECT_EQ(Narrow(s.Buffer()), "abcabc");
    UtStrAppendBytes(s.Buffer(), s.Buffer()->characters + 1, 2, 0);
    EXPECT_EQ(Narrow(s.Buffer()), "abcabcbc");
    UtStrSetBytes(s.Buffer(), s.Buffer()->characters, 3, 0);
    EXPECT_EQ(Narrow(s.Buffer()), "abc");
    // The ranges overlap by two characters. Copying forward byte by byte would reread what was
    // just written and give "aaaa".
    UtStrCopySubstring(s.Buffer(), 1, s.Buffer(), 0, 3);
    EXPECT_EQ(Narrow(s.Buffer()), "aabc");
}

TEST(UtStrWrite, FixedBuffersCutAndLiteralsAreNeverWritten) {
    UtStrFixed<32> f;
    std::string forty(40, 'q');
    UtStrSetText(f.Buffer(), forty.c_str(), 0);
    // A 32-byte buffer keeps 31 characters and its terminator, so the append that follows finds no
    // room and changes nothing.
    EXPECT_EQ(f.Buffer()->length, 31u);
    UtStrAppendText(f.Buffer(), "more", 0);
    EXPECT_EQ(f.Buffer()->length, 31u);
    UtStrSetText(f.Buffer(), u"0123456789012345678901234567890123", 3);
    // The 34 units are cut to 15, which is 30 bytes plus a two-byte terminator.
    EXPECT_EQ(f.Buffer()->length, 30u);

    // The text is a writable array, so a stray write through the literal would show up in the
    // comparison below.
    char text[] = "const";
    UtStrBuffer literal = Lit(text);
    UtStrAppendText(&literal, "x", 0);
    UtStrSetText(&literal, u"w", 3);
    UtStrTruncate(&literal, 2);
    EXPECT_STREQ(text, "const");
    EXPECT_EQ(literal.length, 5u);
}

TEST(UtStrWrite, CopyTruncateAndSubstrings) {
    UtString s("hello");
    struct Case {
        // A count beyond the length, or a negative one, leaves the string as it is; 0 empties it.
        int32_t count;
        const char* expected;
    } truncations[] = {{2, "he"}, {0, ""}, {5, "hello"}, {9, "hello"}, {-1, "hello"}};
    for (const Case& c : truncations) {
        SCOPED_TRACE(c.count);
        UtString t(s);
        UtStrTruncate(t.Buffer(), c.count);
        EXPECT_EQ(Narrow(t.Buffer()), c.expected);
    }

    UtString d("destination");
    // An empty source range still cuts the destination at the write position, here 0, rather than
    // leaving it alone.
    UtStrCopySubstring(d.Buffer(), 0, s.Buffer(), 1, 0);
    EXPECT_EQ(d.Buffer()->length, 0u);
    UtStrSetText(d.Buffer(), "destination", 0);
    UtStrCopySubstring(d.Buffer(), 4, s.Buffer(), 1, 3);
    // "ell" replaces "ina" at positions 4 to 6 and the tail "tion" stays.
    EXPECT_EQ(Narrow(d.Buffer()), "destelltion");
    UtStrCopySubstring(d.Buffer(), 4, s.Buffer(), 7, 3); // start outside: cut at 4
    EXPECT_EQ(Narrow(d.Buffer()), "dest");

    UtString a("ab");
    // The count of 10 is cut to the two characters left, "lo". The next two calls add nothing, one
    // for a start outside the source and one for a zero count.
    UtStrAppendSubstring(a.Buffer(), s.Buffer(), 3, 10);
    UtStrAppendSubstring(a.Buffer(), s.Buffer(), 9, 1);
    UtStrAppendSubstring(a.Buffer(), s.Buffer(), 0, 0);
    EXPECT_EQ(Narrow(a.Buffer()), "ablo");

    UtString empty;
    UtStrCopy(a.Buffer(), empty.Buffer());
    // Copying an empty string over this one also gives up its block.
    EXPECT_EQ(a.Buffer()->characters, nullptr);
}

TEST(UtStrQuery, CharacterAddressing) {
    UtString s("abc");
    UtString w(u"abc", 3);
    struct Case {
        // Index 3, the character count, has no pointer but a byte offset of 3, while -1 points at
        // the terminator. Index 99 has its offset limited to 3, and -2 falls back to 0, so an
        // offset alone does not prove that an index is valid.
        int32_t index;
        int32_t expected; // byte offset of the pointer, -1 for null
        uint32_t offset;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, -1, 3}, {-1, 3, 3}, {-2, -1, 0}, {99, -1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        uint32_t size = 0, encoding = 9;
        char* p = UtStrGetCharPtr(s.Buffer(), c.index, &size, &encoding);
        EXPECT_EQ(p ? int32_t(p - s.Buffer()->characters) : -1, c.expected);
        // Character size and encoding are filled in even when the returned pointer is null.
        EXPECT_EQ(size, 1u);
        EXPECT_EQ(encoding, 0u);
        EXPECT_EQ(UtStrGetByteOffset(s.Buffer(), c.index), c.offset);
        char* q = UtStrGetCharPtr(w.Buffer(), c.index, &size, nullptr);
        EXPECT_EQ(q ? int32_t(q - w.Buffer()->characters) : -1,
                  c.expected < 0 ? -1 : 2 * c.expected);
        EXPECT_EQ(size, 2u);
        EXPECT_EQ(UtStrGetByteOffset(w.Buffer(), c.index), 2 * c.offset);
    }
    EXPECT_EQ(UtStrGetCharCount(w.Buffer()), 3u);
    UtString empty;
    // Without a block there is nothing to point at, whereas the empty fixed buffer below returns
    // the start of its own bytes for index 0.
    EXPECT_EQ(UtStrGetCharPtr(empty.Buffer(), 0, nullptr, nullptr), nullptr);
    UtStrFixed<32> emptyFixed;
    EXPECT_EQ(UtStrGetCharPtr(emptyFixed.Buffer(), 0, nullptr, nullptr),
              emptyFixed.Buffer()->characters);
}

TEST(UtStrEncoding, InPlaceConversionAndItsRefusals) {
    UtString s("caf\xE9");
    // The return value is the encoding in force afterwards, so a refused conversion shows as the
    // old number.
    EXPECT_EQ(UtStrSetEncoding(s.Buffer(), 3), 3u);
    EXPECT_EQ(Wide(s.Buffer()), u"caf\u00e9");
    EXPECT_EQ(UtStrSetEncoding(s.Buffer(), 2), 2u);
    EXPECT_EQ(s.Buffer()->length, 5u);
    // UTF-8 characters vary in size, and such a string reports no characters and gives no pointer
    // to one, although it holds 5 bytes.
    EXPECT_EQ(UtStrGetCharCount(s.Buffer()), 0u);
    EXPECT_EQ(UtStrGetCharPtr(s.Buffer(), 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(UtStrSetEncoding(s.Buffer(), 1), 0u);
    EXPECT_EQ(Narrow(s.Buffer()), "caf\xE9");
    EXPECT_EQ(UtStrSetEncoding(s.Buffer(), 8), 0u);

    // A fixed buffer too small for the converted text keeps its encoding.
    UtStrFixed<32> f(std::string(20, 'z').c_str(), 0);
    // Twenty characters need 40 bytes and a terminator in UTF-16, more than the 32 available.
    EXPECT_EQ(UtStrSetEncoding(f.Buffer(), 3), 0u);
    EXPECT_EQ(f.Buffer()->length, 20u);

    // A literal is never converted in place.
    const char text[] = "lit";
    UtStrBuffer literal = Lit(text);
    EXPECT_EQ(UtStrSetEncoding(&literal, 3), 0u);
    UtStrSetNativeEncoding(3);
    // With a UTF-16 native encoding a literal still returns its 8-bit text, so the caller must
    // check the encoding before reading the characters.
    EXPECT_EQ(UtStrGetChars(&literal), text);
    EXPECT_EQ(literal.encoding, 0u);
    UtString native("abc");
    const char* chars = UtStrGetChars(native.Buffer());
    EXPECT_EQ(native.Buffer()->encoding, 3u);
    // Eight bytes cover the three units and the two-byte terminator.
    EXPECT_EQ(std::memcmp(chars, u"abc", 8), 0);
    UtStrSetNativeEncoding(1);
    EXPECT_EQ(UtStrGetNativeEncoding(), 0u);
    EXPECT_STREQ(UtStrGetChars(native.Buffer()), "abc");
}

TEST(UtStrEncode, ExtractsAllOrNothing) {
    UtString s("caf\xE9");
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    // The result counts bytes without a terminator. Text that does not fit entirely gives 0, as
    // with the 4-byte buffer below, instead of a cut piece.
    EXPECT_EQ(UtStrEncode(buffer, 16, 2, s.Buffer()), 5u);
    EXPECT_EQ(std::string(buffer, 5), "caf\xC3\xA9");
    EXPECT_EQ(UtStrEncode(buffer, 4, 2, s.Buffer()), 0u);
    EXPECT_EQ(UtStrEncode(buffer, 3, 0, s.Buffer()), 0u);
    EXPECT_EQ(UtStrEncode(buffer, 16, 1, s.Buffer()), 4u);
    // Two characters starting at 1, written as two UTF-16 units.
    EXPECT_EQ(UtStrEncodeSubstring(buffer, 16, 3, s.Buffer(), 1, 2), 4u);
    EXPECT_EQ(std::memcmp(buffer, u"af", 4), 0);
    UtString empty;
    EXPECT_EQ(UtStrEncode(buffer, 16, 0, empty.Buffer()), 0u);
}

TEST(UtStrEncode, CopyToBufferTerminatesInsideTheBuffer) {
    UtString s("abc");
    struct Case {
        uint32_t bufferBytes;
        uint32_t encoding;
        // The text is copied only if its terminator fits as well: "abc" in UTF-16 needs 6 + 2
        // bytes, so 8 succeeds and 7 copies nothing. In that case the buffer still receives a
        // terminator at its start.
        uint32_t written;
    } cases[] = {
        {8, 3, 6}, {7, 3, 0}, {9, 3, 6}, {4, 0, 3}, {3, 0, 0}, {2, 3, 0}, {1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bufferBytes << " bytes, encoding " << c.encoding);
        // The guard bytes after the buffer must stay untouched.
        char storage[16];
        std::memset(storage, 'G', sizeof storage);
        EXPECT_EQ(UtStrCopyToBuffer(storage, c.bufferBytes, c.encoding, s.Buffer()), c.written);
        uint32_t t = c.encoding == 3 ? 2 : 1;
        EXPECT_EQ(storage[c.written], 0);
        if (t == 2) {
            EXPECT_EQ(storage[c.written + 1], 0);
        }
        for (uint32_t i = c.bufferBytes; i < sizeof storage; ++i)
            EXPECT_EQ(storage[i], 'G') << i;
    }
    char one = 'G';
    // One byte cannot hold a UTF-16 terminator, so the buffer is left as it was, and the same goes
    // for a size of zero.
    EXPECT_EQ(UtStrCopyToBuffer(&one, 1, 3, s.Buffer()), 0u);
    EXPECT_EQ(one, 'G');
    EXPECT_EQ(UtStrCopyToBuffer(&one, 0, 0, s.Buffer()), 0u);
    EXPECT_EQ(one, 'G');
}

TEST(UtStrEncoding, WithoutTheTextServiceConversionsAreDropped) {
    UtString wide(u"xy", 3);
    UtString narrow("ab");
    HostTextSetAvailable(false);
    UtStrAppendText(wide.Buffer(), "abc", 0);  // would need the UTF-16 text in 8-bit form
    UtStrAppendText(narrow.Buffer(), "cd", 0); // same encoding: still written
    EXPECT_EQ(UtStrSetEncoding(narrow.Buffer(), 3), 0u);
    char buffer[8];
    uint32_t encoded = UtStrEncode(buffer, sizeof buffer, 2, narrow.Buffer());
    UtStrBuffer* utf8 = UtStrNewFromText("\xC3\xA9", 2);
    // The service returns before the checks, so the early exit of the ASSERT below cannot leave it
    // switched off for later tests.
    HostTextSetAvailable(true);
    EXPECT_EQ(Wide(wide.Buffer()), u"xy");
    EXPECT_EQ(Narrow(narrow.Buffer()), "abcd");
    EXPECT_EQ(encoded, 0u);
    ASSERT_NE(utf8, nullptr);
    // The failed conversion yields an empty string, not null, so a caller testing for null alone
    // would miss the lost text.
    EXPECT_EQ(utf8->length, 0u);
    UtStrDelete(utf8);
}

TEST(UtStrFixed, HoldsAtMost127UnitsOfUtf16) {
    std::u16string text(300, u'\u0416');
    UtStrFixed<256> f(text.c_str(), 3);
    EXPECT_EQ(f.Buffer()->encoding, 3u);
    EXPECT_EQ(f.Buffer()->length, 254u);
    UtStrFixed<256> g;
    g = f;
    EXPECT_EQ(g.Buffer()->length, 254u);
    EXPECT_NE(g.Buffer()->characters, f.Buffer()->characters);
    // The growable copy is free of the fixed limit, so one more unit takes it from 254 to 256
    // bytes.
    UtString grown(f);
    UtStrAppendText(grown.Buffer(), u"\u0416", 3);
    EXPECT_EQ(grown.Buffer()->length, 256u);
}

TEST(UtStrWrite, FailedGrowthCutsAndKeepsRoomForTheTerminator) {
    struct Case {
        const char* name;
        uint32_t encoding, capacity;
        const void* text;
        const void* appended;
        // When growth fails, the append uses the room already there: capacity 5 keeps "abcd" and a
        // terminator, and 8 bytes keep three UTF-16 units and a two-byte one. With capacity 4
        // "abc" is already full.
        uint32_t length;
    } cases[] = {
        {"8-bit", 0, 5, "abc", "de", 4},
        {"UTF-16", 3, 8, u"ab", u"cd", 6},
        {"no room left", 0, 4, "abc", "de", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtStrBuffer* s = UtStrNew();
        // Reserving first fixes the exact capacity, since the text set below fits and needs no
        // larger block.
        ASSERT_EQ(UtStrReserve(s, c.capacity, false), 0);
        UtStrSetText(s, c.text, c.encoding);
        WithoutMemory([&] { UtStrAppendText(s, c.appended, c.encoding); });
        EXPECT_EQ(s->capacity, c.capacity);
        EXPECT_EQ(s->length, c.length);
        EXPECT_LE(s->length + (c.encoding == 3 ? 2 : 1), s->capacity);
        UtStrDelete(s);
    }
    UtStrBuffer* s = UtStrNewFromText("abc", 0);
    // This creator allocates just the text and its terminator, so there is no spare byte for any
    // of "def".
    WithoutMemory([&] { UtStrAppendText(s, "def", 0); });
    EXPECT_EQ(Narrow(s), "abc");
    UtStrDelete(s);
}

TEST(UtStrCreate, ExhaustedMemoryGivesNull) {
    WithoutMemory([] {
        EXPECT_EQ(UtStrNew(), nullptr);
        EXPECT_EQ(UtStrNewFromText("abc", 0), nullptr);
        EXPECT_EQ(UtStrNewFixed256(), nullptr);
        EXPECT_EQ(UtStrNewInline(8), nullptr);
        // A constructor cannot return null, so here exhausted memory leaves an empty string that
        // can still be read.
        UtString s("abc");
        EXPECT_EQ(s.Buffer()->length, 0u);
        EXPECT_STREQ(UtStrGetChars(s.Buffer()), "");
    });
}
