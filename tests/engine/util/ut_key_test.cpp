/*
 * Checks that a dictionary key is the CRC-32 of its name, with build-time and run-time forms
 * agreeing, and that a CRC can be continued over further bytes. Key lookup from a string may
 * convert that string in place.
 */
#include "engine/util/ut_key.h"

#include "engine/util/ut_string.h"

#include <gtest/gtest.h>

// Computed during static initialisation, as the program does for its fixed names.
static const UtKeyId g_earlyKey = UtDictKeyFromName("__table");

TEST(UtKey, KnownIds) {
    struct Case {
        const char* name;
        uint32_t key;
    } cases[] = {
        {"", 0},
        {"123456789", 0xCBF43926u},
        {"__table", 0x85228459u},
        {"__parent", 0xB0F566B1u},
        {"A", 0xD3D99E8Bu},
        {"a", 0xE8B7BE43u},
    };
    // Case matters, as "A" and "a" give different keys, and an empty name gives 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UtDictKeyFromName(c.name), c.key);
        UtString s(c.name);
        EXPECT_EQ(UtDictKeyFromString(s), c.key);
    }
    EXPECT_EQ(g_earlyKey, 0x85228459u);
    EXPECT_EQ(UtDictKeyFromName(nullptr), 0u);
    EXPECT_EQ(UtCrc32Table()[0], 0u);
    EXPECT_EQ(UtCrc32Table()[1], 0x77073096u);
}

TEST(UtKey, BuildTimeIdsEqualTheRuntimeOnes) {
    static_assert(UtDictKeyConst("123456789") == 0xCBF43926u);
    static_assert(UtDictKeyConst("") == 0u);
    static_assert(UtDictKeyConst(nullptr) == 0u);
    const char* const names[] = {"", "A", "a", "__table", "dkSpeed", "\xFF\x80", "Name.With.Dots"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(UtDictKeyConst(name), UtDictKeyFromName(name));
    }
}

TEST(UtKey, ContinuingACrc) {
    // Continuing needs just the finished CRC of the first part. Starting from 0 equals a fresh
    // CRC, and zero bytes leave it unchanged.
    EXPECT_EQ(UtCrc32Update(UtCrc32("abc", 3), "def", 3), UtCrc32("abcdef", 6));
    EXPECT_EQ(UtCrc32Update(0, "abc", 3), UtCrc32("abc", 3));
    EXPECT_EQ(UtCrc32Update(0x12345678u, "", 0), 0x12345678u);
    const char high[] = "\xFF\x80";
    EXPECT_EQ(UtCrc32(high, 2), 0x3F456CADu); // bytes are unsigned
}

TEST(UtKey, Utf16NameGivesThe8BitKeyAndIsLeft8Bit) {
    UtString wide(u"__parent", 3);
    EXPECT_EQ(UtDictKeyFromString(wide), 0xB0F566B1u);
    // Computing the key changed the string itself: 16 bytes of UTF-16 became 8 bytes.
    EXPECT_EQ(wide.Buffer()->encoding, 0u);
    EXPECT_EQ(UtStrGetLength(wide.Buffer()), 8u);
}
