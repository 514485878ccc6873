/*
 * A manually stepped clock is checked first as a microsecond counter and then as a calendar. Both
 * views read one global time, so advancing the counter also moves the date, and each test resets
 * the clock before and after use.
 */
#include "engine/host/host_clock_fake.h"

#include <gtest/gtest.h>

TEST(HostClock, StepsByHandAndAutoAdvancesOnRead) {
    HostClockReset();
    EXPECT_EQ(HostClockFrequency(), 1000000u);
    EXPECT_EQ(HostClockCounter(), 0u);
    EXPECT_EQ(HostClockCounter(), 0u);
    HostClockAdvanceMicroseconds(1500);
    EXPECT_EQ(HostClockCounter(), 1500u);
    HostClockSetAutoAdvance(10);
    // The automatic step is added before the value is returned: 1500 + 10 reads as 1510, then
    // 1520.
    EXPECT_EQ(HostClockCounter(), 1510u);
    EXPECT_EQ(HostClockCounter(), 1520u);
    HostClockSetAutoAdvance(0);
    HostSleep(3);
    // Sleeping moves the fake time instead of waiting: 1520 + 3 ms * 1000 = 4520.
    EXPECT_EQ(HostClockCounter(), 4520u);
    HostClockReset();
}

TEST(HostClock, CalendarFollowsTheClock) {
    HostClockReset();
    HostDateTime start = HostClockLocalTime();
    EXPECT_EQ(start.year, 2007);
    EXPECT_EQ(start.month, 1);
    EXPECT_EQ(start.day, 1);
    EXPECT_EQ(start.dayOfWeek, 1); // a Monday
    EXPECT_EQ(start.hour, 9);

    // The third field is the day of the week. It is passed as 0 and accepted, and the weekday read
    // back later is worked out from the date.
    HostDateTime leap{2008, 2, 0, 28, 23, 59, 59, 0};
    ASSERT_EQ(HostClockSetStartDate(leap), 0);
    // 23:59:59 plus 1.25 s crosses midnight into the leap day, giving 29 February 00:00:00.250.
    HostClockAdvanceMicroseconds(1250000);
    HostDateTime t = HostClockLocalTime();
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.milliseconds, 250);
    EXPECT_EQ(t.dayOfWeek, 5); // a Friday
    // Calendar seconds give the same date.
    EXPECT_EQ(HostClockCalendarSeconds(), HostCalendarSeconds(2008, 2, 29, 0, 0, 0));
    HostDateTime again{};
    int32_t dayOfYear = -1;
    ASSERT_TRUE(HostCalendarDate(HostClockCalendarSeconds(), &again, &dayOfYear));
    EXPECT_EQ(again.day, 29);
    EXPECT_EQ(again.dayOfWeek, 5);
    // Days of the year count from 0: 31 days of January plus 28 of February come before the 29th.
    EXPECT_EQ(dayOfYear, 59);

    // 2007 is not a leap year, so 29 February is refused, as is month 13 below.
    HostDateTime bad{2007, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_EQ(HostClockSetStartDate(bad), -1);
    bad = {2007, 13, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(HostClockSetStartDate(bad), -1);
    HostClockReset();
}
