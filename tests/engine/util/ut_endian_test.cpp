/*
 * Checks the converters that change numbers in place between big-endian, little-endian and native
 * order. The tests load known bytes with memcpy, convert through a pointer and compare the value
 * or the bytes written back. The last test pins the order numbers, 0 for big, 1 for little and 2
 * for native, and the converter chosen for a pair of them.
 */
#include "engine/util/ut_endian.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

constexpr bool kLittleHost = std::endian::native == std::endian::little;

TEST(UtEndian, BigToNativeReadsStoredBytes) {
    const unsigned char u32[] = {0x12, 0x34, 0x56, 0x78};
    uint32_t value;
    // memcpy avoids a misaligned or type-punned read. On a little-endian host the value is
    // 0x78563412 until it is converted.
    std::memcpy(&value, u32, 4);
    g_UtEndianBToN.SwapU32(&value);
    EXPECT_EQ(0x12345678u, value);

    // The bytes are the IEEE pattern of 1.0: sign 0, biased exponent 0x3FF and a zero fraction.
    const unsigned char f64[] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    double d;
    std::memcpy(&d, f64, 8);
    g_UtEndianBToN.SwapF64(&d);
    EXPECT_EQ(1.0, d);

    const unsigned char f32[] = {0x3F, 0x80, 0, 0};
    float f;
    std::memcpy(&f, f32, 4);
    g_UtEndianBToN.SwapF32(&f);
    EXPECT_EQ(1.0f, f);

    // 0xFFFE read as a signed 16-bit number is -2.
    const unsigned char s16[] = {0xFF, 0xFE};
    int16_t s;
    std::memcpy(&s, s16, 2);
    g_UtEndianBToN.SwapS16(&s);
    EXPECT_EQ(-2, s);

    const unsigned char s64[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    int64_t l;
    std::memcpy(&l, s64, 8);
    g_UtEndianBToN.SwapS64(&l);
    EXPECT_EQ(0x0102030405060708, l);
}

TEST(UtEndian, NativeToBigWritesStoredBytesAndRoundTrips) {
    uint16_t v16 = 0xA1B2;
    g_UtEndianNToB.SwapU16(&v16);
    unsigned char bytes[8];
    std::memcpy(bytes, &v16, 2);
    EXPECT_EQ(0xA1, bytes[0]);
    EXPECT_EQ(0xB2, bytes[1]);
    // Swapping bytes is its own inverse, so the same converter applied twice restores the value on
    // either kind of host.
    g_UtEndianNToB.SwapU16(&v16);
    EXPECT_EQ(0xA1B2, v16);

    uint64_t v64 = 0x1122334455667788ull;
    g_UtEndianNToB.SwapU64(&v64);
    std::memcpy(bytes, &v64, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0x11 * (i + 1), bytes[i]) << i;
}

// On this host the little-endian side is native: every slot leaves the value.
TEST(UtEndian, LittleToNativeLeavesValuesOnLittleHost) {
    // On a big-endian host these slots have to swap, so the expectations below would not hold.
    if (!kLittleHost)
        GTEST_SKIP();
    const UtEndian& c = g_UtEndianLToN;
    double f64 = 1.5;
    uint64_t u64 = 0x0102030405060708ull;
    int64_t s64 = -3;
    float f32 = 2.5f;
    int32_t s32 = -7;
    uint32_t u32 = 0xDEADBEEF;
    uint16_t u16 = 0x1234;
    int16_t s16 = -9;
    c.SwapF64(&f64);
    c.SwapU64(&u64);
    c.SwapS64(&s64);
    c.SwapF32(&f32);
    c.SwapS32(&s32);
    c.SwapU32(&u32);
    c.SwapU16(&u16);
    c.SwapS16(&s16);
    EXPECT_EQ(1.5, f64);
    EXPECT_EQ(0x0102030405060708ull, u64);
    EXPECT_EQ(-3, s64);
    EXPECT_EQ(2.5f, f32);
    EXPECT_EQ(-7, s32);
    EXPECT_EQ(0xDEADBEEFu, u32);
    EXPECT_EQ(0x1234, u16);
    EXPECT_EQ(-9, s16);
}

// A float whose bit pattern is a signalling NaN keeps its exact bits.
TEST(UtEndian, FloatsConvertAsBitPatterns) {
    // 0x7FA00001 has all exponent bits set, a non-zero fraction and a clear quiet bit. Handling it
    // as a float value may set that bit on some processors.
    const unsigned char stored[] = {0x7F, 0xA0, 0x00, 0x01};
    float f;
    std::memcpy(&f, stored, 4);
    g_UtEndianBToN.SwapF32(&f);
    g_UtEndianNToB.SwapF32(&f);
    unsigned char back[4];
    std::memcpy(back, &f, 4);
    // The bytes are compared because a NaN is not equal even to itself.
    EXPECT_EQ(0, std::memcmp(stored, back, 4));
}

TEST(UtEndian, ConverterChoice) {
    struct Case {
        uint32_t source, target;
        const UtEndian* expected;
    };
    // For target 0 or 1 the source is ignored as long as it is 0 to 2. With target 2 the source
    // decides, and native to native gives null, as does a number above 2.
    const Case cases[] = {
        {0, 2, &g_UtEndianBToN}, {1, 2, &g_UtEndianLToN}, {0, 0, &g_UtEndianNToB},
        {1, 0, &g_UtEndianNToB}, {2, 0, &g_UtEndianNToB}, {0, 1, &g_UtEndianNToL},
        {1, 1, &g_UtEndianNToL}, {2, 1, &g_UtEndianNToL}, {2, 2, nullptr},
        {3, 2, nullptr},         {0, 3, nullptr},         {0xFFFFFFFF, 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, UtEndianGetConverter(c.source, c.target))
            << c.source << "," << c.target;

    struct Orders {
        const UtEndian& converter;
        uint32_t source, target;
    };
    const Orders orders[] = {{g_UtEndianBToN, 0, 2},
                             {g_UtEndianNToB, 2, 0},
                             {g_UtEndianNToL, 2, 1},
                             {g_UtEndianLToN, 1, 2}};
    for (const Orders& o : orders) {
        EXPECT_EQ(o.source, o.converter.GetSourceOrder());
        EXPECT_EQ(o.target, o.converter.GetTargetOrder());
    }
}

} // namespace
