/*
 * Pins the exact output for seed 1, repeatability after reseeding, and the range from 0 to
 * UT_RAND_MAX inclusive.
 */
#include "engine/util/ut_random.h"

#include <gtest/gtest.h>

TEST(UtRand, FixedSequenceFromTheSeed) {
    UtSrand(1);
    EXPECT_EQ(UtRand(), 41);
    EXPECT_EQ(UtRand(), 18467);
    EXPECT_EQ(UtRand(), 6334);
    UtSrand(12345);
    int32_t first = UtRand();
    UtSrand(12345);
    EXPECT_EQ(UtRand(), first);
    for (int i = 0; i < 1000; ++i) {
        int32_t r = UtRand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, UT_RAND_MAX);
    }
}
