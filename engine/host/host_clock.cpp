/*
 * Keeps time as one atomic count of microseconds, which auto-advancing reads, manual steps and
 * sleeps push forward and a reset puts back to 0. Calendar times come from adding the whole
 * seconds of that count to a start time in seconds since 1970; a pair of civil-date conversions
 * turns such sums into date fields and back. The count may be touched from several threads and the
 * start date has its own mutex, but the sleep hook has no lock and belongs to the main thread.
 */
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_result.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {
std::atomic<uint64_t> g_micros{0};
std::atomic<uint64_t> g_autoAdvance{0};
std::mutex g_dateMutex;
int64_t g_startSeconds = 0; // seconds since 1970-01-01 at clock 0
bool g_startSet = false;
HostClockSleepHook g_sleepHook = nullptr; // main thread: set by tests
void* g_sleepUser = nullptr;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the year before, which puts the leap day last in
    // the counted year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year that begins on 1 March: 1 April gives (153 * 1 + 2) / 5 + 0 = 31, the length
    // of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days; 719468 is the distance from 1 March of year 0 to 1 January
    // 1970.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Taking out the leap days first keeps the last day of a leap year from counting as the next
    // year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

int64_t StartSeconds() {
    std::lock_guard<std::mutex> lock(g_dateMutex);
    if (!g_startSet) {
        // The default is filled in on first use, so a reset need only clear the flag.
        g_startSeconds = DaysFromCivil(2007, 1, 1) * 86400 + 9 * 3600;
        g_startSet = true;
    }
    return g_startSeconds;
}

// The date of seconds since 1970 (any sign).
HostDateTime DateOf(int64_t seconds, int32_t* dayOfYear) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 becomes day -1 with rest
    // 86399, which is 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    HostDateTime t{};
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(m);
    t.day = static_cast<uint16_t>(d);
    // Adding 11 keeps the sum positive for negative days: day 0 gives 4 (Thursday), day -1 gives
    // 10 % 7 = 3 (Wednesday).
    t.dayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    t.hour = static_cast<uint16_t>(rest / 3600);
    t.minute = static_cast<uint16_t>(rest / 60 % 60);
    t.second = static_cast<uint16_t>(rest % 60);
    if (dayOfYear != nullptr)
        *dayOfYear = static_cast<int32_t>(days - DaysFromCivil(y, 1, 1));
    return t;
}
} // namespace

uint64_t HostClockCounter() {
    uint64_t step = g_autoAdvance.load();
    // fetch_add returns the value before the addition, so the step is added again to return the
    // time after this read's own advance.
    if (step != 0)
        return g_micros.fetch_add(step) + step;
    return g_micros.load();
}

uint64_t HostClockFrequency() {
    return 1000000;
}

void HostClockAdvanceMicroseconds(uint64_t microseconds) {
    g_micros.fetch_add(microseconds);
}

void HostClockSetAutoAdvance(uint64_t microsecondsPerRead) {
    g_autoAdvance.store(microsecondsPerRead);
}

void HostClockReset() {
    g_micros.store(0);
    g_autoAdvance.store(0);
    g_sleepHook = nullptr;
    g_sleepUser = nullptr;
    std::lock_guard<std::mutex> lock(g_dateMutex);
    g_startSet = false;
}

// The clock moves before the hook runs, so a hook that reads the time sees the sleep as already
// over.
void HostSleep(uint32_t milliseconds) {
    HostClockAdvanceMicroseconds(static_cast<uint64_t>(milliseconds) * 1000);
    if (g_sleepHook != nullptr)
        g_sleepHook(milliseconds, g_sleepUser);
    std::this_thread::yield();
}

void HostClockSetSleepHook(HostClockSleepHook hook, void* user) {
    g_sleepHook = hook;
    g_sleepUser = user;
}

int64_t HostClockCalendarSeconds() {
    return StartSeconds() + static_cast<int64_t>(g_micros.load() / 1000000);
}

bool HostCalendarDate(int64_t seconds, HostDateTime* out, int32_t* dayOfYear) {
    constexpr int64_t kEnd = 2932897LL * 86400; // 1 January 10000
    if (seconds < 0 || seconds >= kEnd)
        return false;
    *out = DateOf(seconds, dayOfYear);
    return true;
}

int64_t HostCalendarSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                            int64_t second) {
    // Months carry into years first; the rest is a count of seconds.
    const int64_t monthIndex = month - 1;
    // Rounds down for negative indexes too: month 0 has index -1 and carry -1, which leaves month
    // 12 of the year before.
    const int64_t carry = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    const auto m = static_cast<unsigned>(monthIndex - carry * 12 + 1);
    // The day is added as a plain count to the first of the month, so day 0 or day 40 needs no
    // special case.
    const int64_t days = DaysFromCivil(year + carry, m, 1) + day - 1;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

HostDateTime HostClockLocalTime() {
    // One read serves both parts, so seconds and milliseconds agree: 1234567 microseconds give 1
    // second and 234 milliseconds.
    const uint64_t micros = g_micros.load();
    HostDateTime t = DateOf(StartSeconds() + static_cast<int64_t>(micros / 1000000), nullptr);
    t.milliseconds = static_cast<uint16_t>(micros / 1000 % 1000);
    return t;
}

int32_t HostClockSetStartDate(const HostDateTime& start) {
    static const unsigned kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (start.month < 1 || start.month > 12 || start.day < 1 ||
        start.day > kDays[start.month - 1] || start.hour > 23 || start.minute > 59 ||
        start.second > 59)
        return HOST_FAILED;
    // The table above lets 29 February through in any year; converting there and back exposes a
    // wrong one, as 29 February 2007 returns as 1 March.
    const int64_t days = DaysFromCivil(start.year, start.month, start.day);
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    if (m != start.month || d != start.day) // 29 February of a common year
        return HOST_FAILED;
    std::lock_guard<std::mutex> lock(g_dateMutex);
    // The milliseconds and day of the week in the given start are ignored.
    g_startSeconds = days * 86400 + start.hour * 3600 + start.minute * 60 + start.second;
    g_startSet = true;
    return 0;
}
