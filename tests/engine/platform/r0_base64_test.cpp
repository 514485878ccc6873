/*
 * Checks the Base64 encoder and the function that predicts its output size, with and without line
 * breaks. A small helper encodes into a fixed buffer and returns just the characters written, so a
 * refused call shows up as an empty string.
 */
#include "engine/platform/r0_base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// size is what the encoder is told it may fill. It can be set below 256 to test for missing room,
// but never above, as the buffer would be overrun.
std::string Encode(const std::string& in, uint32_t line = 0, int32_t size = 256) {
    char buffer[256];
    int32_t n = R0Base64Encode(in.data(), int32_t(in.size()), line, buffer, size);
    return std::string(buffer, size_t(n > 0 ? n : 0));
}
} // namespace

TEST(R0Base64, MatchesTheStandardEncodingForEveryTailLength) {
    // The test vectors of the standard, lengths 1 to 6, then 7 and 8.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"foobarb", "Zm9vYmFyYg=="},
                 {"foobarba", "Zm9vYmFyYmE="}};
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(c.in), c.out) << c.in;
        EXPECT_EQ(R0Base64EncodedSize(uint32_t(std::string(c.in).size()), 0),
                  std::string(c.out).size())
            << c.in;
    }
    // The explicit length keeps the zero byte in the string. FF FE 00 gives "//4A" and the single
    // 3F gives "Pw==".
    EXPECT_EQ(Encode(std::string("\xFF\xFE\x00\x3F", 4)), "//4APw==");
    EXPECT_EQ(Encode(""), "");
}

TEST(R0Base64, LineLengthBreaksAfterEveryLine) {
    // 57 bytes are 19 groups of 3 and so 76 characters, one full line. The 117 bytes here make two
    // full lines and one group of 4.
    std::string in(57 * 2 + 3, 'x');
    std::string out = Encode(in, 76);
    ASSERT_EQ(out.size(), 76u + 1 + 76 + 1 + 4);
    EXPECT_EQ(out[76], '\n');
    EXPECT_EQ(out[153], '\n');
    EXPECT_EQ(out.find('\n', 154), std::string::npos);
    // A full line gets its line feed even when nothing follows it: 76 + 1.
    EXPECT_EQ(R0Base64EncodedSize(57, 76), 77u);
    EXPECT_EQ(Encode(std::string(57, 'x'), 76).size(), 77u);
    // Only the low 16 bits of the line length count; 0x10000 means none.
    EXPECT_EQ(R0Base64EncodedSize(57, 0x10000), 76u);
    EXPECT_EQ(Encode(std::string(57, 'x'), 0x10000).size(), 76u);
    // A line length that is no multiple of 4 breaks after whole groups.
    EXPECT_EQ(Encode("abcdefghi", 6), "YWJjZGVm\nZ2hp");
    // 9 bytes give 12 characters. The line passes 6 at the second group, so one break follows
    // character 8, and the last 4 are too few for another: 13.
    EXPECT_EQ(R0Base64EncodedSize(9, 6), 13u);
}

TEST(R0Base64, RefusesMissingRoomAndEmptyInput) {
    EXPECT_EQ(Encode("foobar", 0, 7), "");
    // Exactly 8 characters fit in 8 bytes, so no room is needed for a terminator.
    EXPECT_EQ(Encode("foobar", 0, 8), "Zm9vYmFy");
    EXPECT_EQ(Encode("foo", 4, 4), ""); // no room for the line feed
    EXPECT_EQ(Encode("foo", 4, 5), "Zm9v\n");
    char buffer[8];
    EXPECT_EQ(R0Base64Encode("abc", -1, 0, buffer, 8), 0);
    EXPECT_EQ(R0Base64Encode(nullptr, 3, 0, buffer, 8), 0);
    EXPECT_EQ(R0Base64Encode("abc", 3, 0, nullptr, 8), 0);
}
