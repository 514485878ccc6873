// Calendar time, local dates and the beep.
#pragma once

#include <cstdint>

// A local date; all fields as the C library's local time gives them.
struct R0LocalDate {
    int32_t seconds;
    int32_t minutes;
    int32_t hours;
    int32_t day;        // of the month, 1 to 31
    int32_t month;      // 1 to 12
    int32_t year;       // full year
    int32_t daylightSaving;
    int32_t weekday;    // 0 Sunday
    int32_t dayOfYear;  // 0 to 365
};

// Seconds of calendar time (the C library's time).
int64_t R0GetTime();

// Fills the record with the local date of the time; returns the record, or
// null when none is given or the time has no local date.
R0LocalDate* R0TimeToLocalDate(int64_t time, R0LocalDate* date);

// The calendar time of a local date (weekday and day of year are not used;
// out-of-range fields carry over as the C library does). -1 for a missing
// record or a date the C library cannot represent.
int64_t R0DateToTime(const R0LocalDate* date);

// A 750 Hz tone of 300 ms.
void R0Beep();
