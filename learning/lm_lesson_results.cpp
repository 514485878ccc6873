// Results by day: packed dates, day rows and the look-ups by calendar day.
#include "learning/lm_lesson_results.h"

#include "engine/platform/r0_date.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"

namespace {

// The function-local static is set on the first call, so the name is looked up once and later
// calls return the stored key.
UtKeyId DateKey() {
    static const UtKeyId key = UtDictKeyFromName("Date");
    return key;
}

// The day as one ordered number: year, then month, then day.
uint64_t DayOrder(uint32_t packed) {
    uint32_t month, day, year;
    LMUnpackDate(packed, &month, &day, &year);
    // The packed form keeps the month in its top bits, so comparing packed values would put 31
    // December 2023 after 1 January 2024. Month and day take at most 8 bits here, so the three
    // parts cannot overlap and two dates share an order only when they are the same date.
    return (uint64_t(year) << 16) | (uint64_t(month) << 8) | day;
}

// Whether the packed date names a real calendar day (no carry into the next
// month, within the calendar).
bool IsCalendarDay(uint32_t packed) {
    uint32_t month, day, year;
    LMUnpackDate(packed, &month, &day, &year);
    // The value 0, which stands for no date, ends here because its month is 0. Day 31 passes for
    // every month; the round trip below deals with the shorter ones.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    R0LocalDate date{};
    date.day = int32_t(day);
    date.month = int32_t(month);
    date.year = int32_t(year);
    // Noon lies far from both ends of the day, so a local clock shift of an hour cannot move the
    // time into a neighbouring day.
    date.hours = 12;
    const int64_t time = R0DateToTime(&date);
    // If 30 February is carried into March, packing the time again gives a March date that differs
    // from the input, so the date is refused.
    return time != -1 && LMPackDate(time) == packed;
}

} // namespace

uint32_t LMPackDate(int64_t time) {
    R0LocalDate date{};
    if (R0TimeToLocalDate(time, &date) == nullptr)
        return 0;
    // 5 March 2024 becomes 0x030507E8: month 3, day 5, year 2024.
    return (uint32_t(date.month) << 24) | (uint32_t(date.day & 0xFF) << 16) |
           (uint32_t(date.year) & 0xFFFF);
}

// Each output may be null. LMLessonSummary::IsCompleted relies on this and passes three nulls down
// to here.
void LMUnpackDate(uint32_t packed, uint32_t* month, uint32_t* day, uint32_t* year) {
    if (month != nullptr)
        *month = packed >> 24;
    if (day != nullptr)
        *day = (packed >> 16) & 0xFF;
    if (year != nullptr)
        *year = packed & 0xFFFF;
}

LMLessonResults::LMLessonResults(UtData* store) : m_store(store) {}

uint32_t LMLessonResults::GetRowCount() const {
    return m_store != nullptr ? m_store->GetRowCount(nullptr) : 0;
}

uint32_t LMLessonResults::GetDate(int32_t row) const {
    if (row < 0)
        return 0;
    const uint32_t* date = UtDataGetU32Ptr(m_store, nullptr, DateKey(), row);
    return date != nullptr ? *date : 0;
}

int32_t LMLessonResults::GetRowOfTime(int64_t time) const {
    const uint32_t packed = LMPackDate(time);
    // Without this return a time without a local date would match a row without a "Date", since
    // GetDate gives 0 for that too.
    if (packed == 0)
        return UT_ERR_NOT_FOUND;
    // When two rows carry the same day, the one added later is returned. An empty table starts at
    // -1 and skips the loop.
    for (int32_t row = int32_t(GetRowCount()) - 1; row >= 0; --row) {
        if (GetDate(row) == packed)
            return row;
    }
    return UT_ERR_NOT_FOUND;
}

int32_t LMLessonResults::GetRowForTime(int64_t time) {
    const int32_t found = GetRowOfTime(time);
    if (found >= 0 || m_store == nullptr)
        return found;
    const uint32_t packed = LMPackDate(time);
    // The count is the number of the new row, so rows stay in the order they were added; the limit
    // below keeps that number within int32_t.
    const uint32_t count = GetRowCount();
    if (packed == 0 || count >= 0x7FFFFFFFu)
        return UT_ERR_NOT_FOUND;
    if (UtDataSetU32(m_store, nullptr, DateKey(), &packed, int32_t(count)) != 0)
        return UT_ERR_NOT_FOUND;
    return int32_t(count);
}

// The row of the time; else, by the rule kept from stepping one day at a
// time, the nearest stored calendar day after (before) the time that does
// not pass the last (first) row's day; -1 when there is none.
int32_t LMLessonResults::NearestRow(int64_t time, bool after) const {
    const int32_t found = GetRowOfTime(time);
    const uint32_t count = GetRowCount();
    if (found >= 0 || count == 0)
        return found;
    const uint32_t packed = LMPackDate(time);
    if (packed == 0)
        return UT_ERR_NOT_FOUND;
    const uint64_t day = DayOrder(packed);
    const uint64_t bound = DayOrder(GetDate(after ? int32_t(count) - 1 : 0));
    // An equal day needs no case of its own, because GetRowOfTime would already have found that
    // row.
    if (after ? day > bound : bound >= day)
        return UT_ERR_NOT_FOUND;
    int32_t best = -1;
    uint64_t bestDay = 0;
    for (int32_t row = int32_t(count) - 1; row >= 0; --row) {
        const uint32_t date = GetDate(row);
        const uint64_t order = DayOrder(date);
        // The time's own day is excluded and the bound is included. With rows for 1, 5 and 9 March
        // and a time on 3 March, searching forward picks 5 March from 5 and 9, and searching
        // backward picks 1 March.
        const bool between = after ? order > day && order <= bound : order < day && order >= bound;
        if (!between || !IsCalendarDay(date))
            continue;
        // Rows need not be in date order, so the scan runs through the whole table. The strict
        // comparison keeps the higher row among rows of the same day.
        if (best < 0 || (after ? order < bestDay : order > bestDay)) {
            best = row;
            bestDay = order;
        }
    }
    return best;
}

int32_t LMLessonResults::GetFirstRowOnOrAfter(int64_t time) const {
    return NearestRow(time, true);
}

int32_t LMLessonResults::GetLastRowOnOrBefore(int64_t time) const {
    return NearestRow(time, false);
}

int32_t LMLessonResults::Append(int32_t row, UtKeyId key, uint32_t value) {
    if (m_store == nullptr || row < 0)
        return UT_ERR_WRONG_KIND;
    // The present size is the index one past the last element, so a row without an array gets its
    // first element at index 0.
    return UtDataSetU32ArrayElement(m_store, nullptr, key, value, row, GetArraySize(row, key));
}

uint32_t LMLessonResults::GetArraySize(int32_t row, UtKeyId key) const {
    if (m_store == nullptr || row < 0)
        return 0;
    return m_store->GetArraySize(nullptr, key, row);
}

bool LMLessonResults::GetElement(int32_t row, UtKeyId key, uint32_t index, uint32_t* out) const {
    const uint32_t* element = UtDataGetU32ArrayElementPtr(m_store, nullptr, key, row, index);
    // Callers use false as the end of the array and count the index up until it comes; out is then
    // left untouched.
    if (element == nullptr)
        return false;
    if (out != nullptr)
        *out = *element;
    return true;
}
