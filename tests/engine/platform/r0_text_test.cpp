/*
 * Checks R0ConvertText, whose room argument carries the destination size in and a byte count out.
 * Without a destination, or when a same-encoding copy does not fit, that count is what the whole
 * text needs; after a conversion it is what was written, and the return value repeats it. The last
 * test turns the host's text service off for the whole process, so it has to turn it on again.
 */
#include "engine/platform/r0_text.h"

#include "engine/host/host_text_fake.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(R0ConvertText, MeasuresWithoutADestination) {
    struct Case {
        const char* name;
        const void* source;
        // Sizes are in bytes on both sides: the euro sign goes in as one 2-byte UTF-16 unit and
        // needs 3 bytes in UTF-8.
        uint32_t bytes, from, to, needed;
    } cases[] = {
        {"ANSI to UTF-16 is twice the characters", "abc\xE9", 4, 0, 3, 8},
        {"default to UTF-16", "abc", 3, 1, 3, 6},
        {"UTF-8 to UTF-16", "\xC3\xA9t", 3, 2, 3, 4},
        {"UTF-16 to UTF-8", u"\u20ac", 2, 3, 2, 3},
        {"UTF-8 to ANSI", "\xE2\x82\xAC!", 4, 2, 0, 2},
        {"same encoding", "abc", 3, 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case needs 1234, so a call that leaves room untouched fails the check.
        uint32_t room = 1234;
        EXPECT_EQ(R0ConvertText(c.source, c.bytes, c.from, nullptr, &room, c.to), 0u);
        EXPECT_EQ(room, c.needed);
    }
}

TEST(R0ConvertText, ConvertsBetweenCodePagesThroughUtf16) {
    char out[8] = {};
    uint32_t room = sizeof out;
    EXPECT_EQ(R0ConvertText("\xE2\x82\xAC\xC3\xA9", 5, 2, out, &room, 0), 2u);
    EXPECT_EQ(room, 2u);
    EXPECT_EQ(std::string(out, 2), "\x80\xE9");
    room = sizeof out;
    EXPECT_EQ(R0ConvertText("\x80\xE9", 2, 0, out, &room, 2), 5u);
    EXPECT_EQ(std::string(out, 5), "\xE2\x82\xAC\xC3\xA9");
}

TEST(R0ConvertText, SameEncodingCopiesOnlyWhenAllFits) {
    char out[4] = {'k', 'k', 'k', 'k'};
    uint32_t room = 2;
    EXPECT_EQ(R0ConvertText("abc", 3, 0, out, &room, 0), 0u);
    EXPECT_EQ(room, 3u);
    EXPECT_EQ(out[0], 'k');
    room = 3;
    EXPECT_EQ(R0ConvertText("abc", 3, 0, out, &room, 1), 3u);
    EXPECT_EQ(std::string(out, 3), "abc");
}

TEST(R0ConvertText, DifferentEncodingsWriteWhatFits) {
    alignas(2) char out[9] = {};
    uint32_t room = 5; // odd room: whole units only
    // Five bytes hold two 2-byte units, so only "ab" is written and room reports 4, not the 8 that
    // all of "abcd" needs.
    EXPECT_EQ(R0ConvertText("abcd", 4, 0, out, &room, 3), 4u);
    EXPECT_EQ(room, 4u);
    EXPECT_EQ(std::memcmp(out, u"ab", 4), 0);
    // odd addresses on both sides
    room = 8;
    // The buffer is aligned to 2, so out + 1 is certain to be odd.
    EXPECT_EQ(R0ConvertText("xy", 2, 0, out + 1, &room, 3), 4u);
    EXPECT_EQ(std::memcmp(out + 1, u"xy", 4), 0);
    char narrow[4] = {};
    room = 4;
    EXPECT_EQ(R0ConvertText(out + 1, 4, 3, narrow, &room, 0), 2u);
    EXPECT_EQ(std::string(narrow, 2), "xy");
}

TEST(R0ConvertText, FailureRules) {
    char out[8] = {'k'};
    uint32_t room = 8;
    EXPECT_EQ(R0ConvertText("a", 1, 4, out, &room, 0), 0u);
    EXPECT_EQ(room, 0u);
    EXPECT_EQ(R0ConvertText("a", 1, 0, out, nullptr, 3), 0u);
    HostTextSetAvailable(false);
    room = 8;
    EXPECT_EQ(R0ConvertText("a", 1, 0, out, &room, 3), 0u);
    EXPECT_EQ(room, 0u);
    EXPECT_EQ(out[0], 'k');
    room = 8;
    EXPECT_EQ(R0ConvertText("ab", 2, 0, out, &room, 0), 2u); // copies still work
    HostTextSetAvailable(true);
}
