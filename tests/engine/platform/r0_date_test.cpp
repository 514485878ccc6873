#include "engine/platform/r0_date.h"
#include "engine/host/host_process.h"

#include <gtest/gtest.h>

TEST(R0Date, LocalDatesRoundTripAndCarryOver) {
    EXPECT_GT(R0GetTime(), 1000000000);
    R0LocalDate date{};
    ASSERT_EQ(R0TimeToLocalDate(1700000000, &date), &date);
    EXPECT_GE(date.year, 2023);
    EXPECT_GE(date.month, 1);
    EXPECT_LE(date.month, 12);
    EXPECT_EQ(R0DateToTime(&date), 1700000000);
    EXPECT_EQ(R0TimeToLocalDate(0, nullptr), nullptr);
    EXPECT_EQ(R0DateToTime(nullptr), -1);

    // Weekday and day of year are ignored; 32 January is 1 February.
    R0LocalDate jan{0, 0, 12, 32, 1, 2007, -1, 6, 300};
    int64_t t = R0DateToTime(&jan);
    ASSERT_NE(t, -1);
    ASSERT_NE(R0TimeToLocalDate(t, &date), nullptr);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 1);
    EXPECT_EQ(date.weekday, 4); // 1 February 2007 was a Thursday
    EXPECT_EQ(date.dayOfYear, 31);
}

TEST(R0Date, BeepIs750HzFor300Ms) {
    HostBeepClearLog();
    R0Beep();
    ASSERT_EQ(HostBeepLog().size(), 1u);
    EXPECT_EQ(HostBeepLog()[0].frequency, 750u);
    EXPECT_EQ(HostBeepLog()[0].duration, 300u);
}
