// Clock and calendar.
//
// The headless clock is a counter of microseconds that moves only when told:
// a test or the headless run steps it by hand, or sets an amount by which
// every read advances it, so a loop that waits for time to pass ends
// (host_clock_fake.h). Sleep advances the clock by the time asked for and
// yields the processor. The calendar is a settable start date plus the time the clock has run; it
// is the local calendar, without time zone or daylight saving.
#pragma once

#include <cstdint>

// The high-resolution counter and its frequency (ticks a second).
uint64_t HostClockCounter();
uint64_t HostClockFrequency();

// Sleeps (headless: advances the clock by the time and yields).
void HostSleep(uint32_t milliseconds);

// Local date and time.
struct HostDateTime {
    uint16_t year;
    uint16_t month;     // 1-12
    uint16_t dayOfWeek; // 0 Sunday - 6 Saturday
    uint16_t day;       // 1-31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

// Calendar seconds: seconds since 1 January 1970, 00:00:00 of the calendar.
int64_t HostClockCalendarSeconds(); // at the clock's current time
// The date of calendar seconds (milliseconds 0), with the day of the year
// (0 to 365) when asked. Years outside 1970 to 9999 give false (out
// untouched).
bool HostCalendarDate(int64_t seconds, HostDateTime* out, int32_t* dayOfYear);
// The calendar seconds of a date whose fields may lie outside their ranges:
// they carry over (month 13 is January of the next year, day 0 the last day
// of the month before, and so on).
int64_t HostCalendarSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                            int64_t second);
