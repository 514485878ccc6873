/*
 * Checks the conversions between seconds since 1 January 1970 and calendar dates, the engine's
 * current time, and the beep. The fake host clock is set to a known date and moved by hand, so the
 * expected times are exact. That clock is shared, so the fixture resets it around each test.
 */
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_date.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
struct R0DateTest : ::testing::Test {
    void SetUp() override { HostClockReset(); }
    void TearDown() override { HostClockReset(); }
};
} // namespace

TEST_F(R0DateTest, TimeFollowsTheHostCalendar) {
    HostDateTime start{};
    start.year = 2023;
    start.month = 11;
    start.day = 14;
    start.hour = 22;
    start.minute = 13;
    start.second = 20;
    ASSERT_EQ(HostClockSetStartDate(start), 0);
    EXPECT_EQ(R0GetTime(), 1700000000);
    // Moves on by 61.5 seconds; the half second is dropped, so 22:13:20 becomes 22:14:21.
    HostClockAdvanceMicroseconds(61500000);
    EXPECT_EQ(R0GetTime(), 1700000061);

    R0LocalDate date{};
    ASSERT_EQ(R0TimeToLocalDate(R0GetTime(), &date), &date);
    // Months count from 1, but the day of the year from 0: 14 November is the 318th day, hence
    // 317. Weekdays count from Sunday as 0.
    const R0LocalDate expected{21, 14, 22, 14, 11, 2023, 0, 2, 317}; // a Tuesday
    EXPECT_EQ(std::memcmp(&date, &expected, sizeof date), 0);
    EXPECT_EQ(R0DateToTime(&date), 1700000061);
}

TEST_F(R0DateTest, FieldsCarryOverAndDatesOutsideTheCalendarAreRefused) {
    // Fields out of range carry into the next larger one: month 0 is December of the year before,
    // so month -1 of 2001 is November 2000. Results before 1970 or after 9999 give -1.
    struct Case {
        R0LocalDate date;
        int64_t time;
    };
    // Weekday, day of year and daylight saving are not used.
    const Case cases[] = {
        {{0, 0, 0, 1, 1, 1970, 1, 6, 300}, 0},
        {{0, 0, 12, 32, 1, 2007, -1, 6, 300}, 1170331200}, // 1 February 2007
        {{0, 0, 0, 1, 13, 2007, 0, 0, 0}, 1199145600},     // 1 January 2008
        {{0, 0, 0, 0, 3, 2008, 0, 0, 0}, 1204243200},      // 29 February 2008
        {{-1, 0, 0, 1, 1, 2000, 0, 0, 0}, 946684799},      // 31 December 1999, 23:59:59
        {{0, 0, 0, 1, -1, 2001, 0, 0, 0}, 973036800},      // 1 November 2000
        {{59, 59, 23, 31, 12, 9999, 0, 0, 0}, 253402300799},
        {{0, 0, 0, 1, 1, 10000, 0, 0, 0}, -1},
        {{59, 59, 23, 31, 12, 1969, 0, 0, 0}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R0DateToTime(&c.date), c.time) << c.date.year << "-" << c.date.month;

    R0LocalDate date{};
    ASSERT_NE(R0TimeToLocalDate(1204243200, &date), nullptr);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 29);
    EXPECT_EQ(date.weekday, 5); // a Friday
    EXPECT_EQ(date.dayOfYear, 59);
    ASSERT_NE(R0TimeToLocalDate(253402300799, &date), nullptr);
    EXPECT_EQ(date.dayOfYear, 364);
    EXPECT_EQ(date.weekday, 5);

    // A refused time must leave the caller's date untouched, checked byte by byte.
    const R0LocalDate kept = date;
    EXPECT_EQ(R0TimeToLocalDate(-1, &date), nullptr);
    EXPECT_EQ(R0TimeToLocalDate(253402300800, &date), nullptr);
    EXPECT_EQ(std::memcmp(&date, &kept, sizeof date), 0);
    EXPECT_EQ(R0TimeToLocalDate(0, nullptr), nullptr);
    EXPECT_EQ(R0DateToTime(nullptr), -1);
}

TEST(R0Date, BeepIs750HzFor300Ms) {
    HostBeepClearLog();
    R0Beep();
    ASSERT_EQ(HostBeepLog().size(), 1u);
    EXPECT_EQ(HostBeepLog()[0].frequency, 750u);
    EXPECT_EQ(HostBeepLog()[0].duration, 300u);
}
