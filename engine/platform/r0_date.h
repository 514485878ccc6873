// Calendar time, local dates and the beep.
#pragma once

#include <cstdint>

// Calendar time and local dates come from the host's calendar, which keeps
// no time zone and no daylight saving: calendar time counts seconds from
// 1 January 1970, 00:00:00 local time, and dates run from then to the end
// of the year 9999.

// A local date.
struct R0LocalDate {
    int32_t seconds;
    int32_t minutes;
    int32_t hours;
    int32_t day;   // of the month, 1 to 31
    int32_t month; // 1 to 12
    int32_t year;  // full year
    int32_t daylightSaving;
    int32_t weekday;   // 0 Sunday
    int32_t dayOfYear; // 0 to 365
};

// Seconds of calendar time now.
int64_t R0GetTime();

// Fills the record with the local date of the time (daylight saving 0);
// returns the record, or null when none is given or the time has no local
// date (the record untouched).
R0LocalDate* R0TimeToLocalDate(int64_t time, R0LocalDate* date);

// The calendar time of a local date (weekday, day of year and daylight
// saving are not used; out-of-range fields carry over into the next larger
// ones). -1 for a missing record or a date outside the calendar.
constexpr int64_t R0_DATE_NO_TIME = -1;
int64_t R0DateToTime(const R0LocalDate* date);

// A 750 Hz tone of 300 ms.
void R0Beep();
