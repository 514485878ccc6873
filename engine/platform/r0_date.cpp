/*
 * Converts between calendar seconds and broken-down local dates by passing both directions to the
 * host calendar, and forwards the clock reading and the beep. It holds no state, so the calls may
 * come in any order.
 */
#include "engine/platform/r0_date.h"

#include "engine/host/host_clock.h"
#include "engine/host/host_process.h"

int64_t R0GetTime() {
    return HostClockCalendarSeconds();
}

R0LocalDate* R0TimeToLocalDate(int64_t time, R0LocalDate* date) {
    HostDateTime local{};
    int32_t dayOfYear = 0;
    if (date == nullptr || !HostCalendarDate(time, &local, &dayOfYear))
        return nullptr;
    date->seconds = local.second;
    date->minutes = local.minute;
    date->hours = local.hour;
    date->day = local.day;
    date->month = local.month;
    date->year = local.year;
    date->daylightSaving = 0;
    date->weekday = local.dayOfWeek;
    date->dayOfYear = dayOfYear;
    return date;
}

int64_t R0DateToTime(const R0LocalDate* date) {
    if (date == nullptr)
        return R0_DATE_NO_TIME;
    const int64_t time = HostCalendarSeconds(date->year, date->month, date->day, date->hours,
                                             date->minutes, date->seconds);
    // The round trip only asks whether the calendar covers the result; the date it yields is
    // thrown away.
    HostDateTime check{};
    return HostCalendarDate(time, &check, nullptr) ? time : -1;
}

void R0Beep() {
    HostBeep(750, 300);
}
