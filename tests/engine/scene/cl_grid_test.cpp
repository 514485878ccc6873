// Collision grid cell values read and written as colours.
#include "engine/scene/cl_grid.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ClGridColourTest, ChannelsReadAsFloatsFromTheHighestByte) {
    float rgba[4];
    ClGridValueToColour(0xFF8000FFu, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(rgba[1], 0.5019608f);
    EXPECT_EQ(rgba[2], 0.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
    // Every channel value comes back whole when truncated after x 255.
    for (uint32_t c = 0; c < 256; ++c) {
        ClGridValueToColour(c << 24 | c << 16 | c << 8 | c, rgba);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(uint32_t(rgba[i] * 255.0f), c) << c;
        EXPECT_EQ(ClGridColourToValue(rgba), c << 24 | c << 16 | c << 8 | c);
    }
    ClGridValueToColour(0x80FF0001u, rgba);
    EXPECT_EQ(uint32_t(rgba[0] * 255.0f), 128u);
    EXPECT_EQ(uint32_t(rgba[1] * 255.0f), 255u);
    EXPECT_EQ(uint32_t(rgba[2] * 255.0f), 0u);
    EXPECT_EQ(uint32_t(rgba[3] * 255.0f), 1u);
}

TEST(ClGridColourTest, ComponentsOutsideZeroToOneStayInTheirChannel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][4] = {{1.5f, 0.5f, -1.0f, nan}, {inf, -inf, 2.0f, -0.0f}};
    EXPECT_EQ(ClGridColourToValue(cases[0]), 0xFF7F0000u);
    EXPECT_EQ(ClGridColourToValue(cases[1]), 0xFF00FF00u);
    const float exact[4] = {1.0f, 0.0f, 0.999f, 0.5f};
    EXPECT_EQ(ClGridColourToValue(exact), 0xFF00FE7Fu); // truncation
}

} // namespace
