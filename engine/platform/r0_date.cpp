#include "engine/platform/r0_date.h"

#include <ctime>

#include "engine/host/host_process.h"

int64_t R0GetTime() { return int64_t(std::time(nullptr)); }

R0LocalDate* R0TimeToLocalDate(int64_t time, R0LocalDate* date) {
    if (date == nullptr)
        return nullptr;
    std::time_t t = std::time_t(time);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return nullptr;
    date->seconds = local.tm_sec;
    date->minutes = local.tm_min;
    date->hours = local.tm_hour;
    date->day = local.tm_mday;
    date->month = local.tm_mon + 1;
    date->year = local.tm_year + 1900;
    date->daylightSaving = local.tm_isdst;
    date->weekday = local.tm_wday;
    date->dayOfYear = local.tm_yday;
    return date;
}

int64_t R0DateToTime(const R0LocalDate* date) {
    if (date == nullptr)
        return -1;
    std::tm local{};
    local.tm_sec = date->seconds;
    local.tm_min = date->minutes;
    local.tm_hour = date->hours;
    local.tm_mday = date->day;
    local.tm_mon = date->month - 1;
    local.tm_year = date->year - 1900;
    local.tm_isdst = date->daylightSaving;
    return int64_t(std::mktime(&local));
}

void R0Beep() { HostBeep(750, 300); }
