#include "learning/lm_lesson_results.h"

#include "engine/platform/r0_date.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

int64_t Time(int32_t year, int32_t month, int32_t day, int32_t hours = 12) {
    R0LocalDate date{};
    date.year = year;
    date.month = month;
    date.day = day;
    date.hours = hours;
    return R0DateToTime(&date);
}

uint32_t Packed(uint32_t year, uint32_t month, uint32_t day) {
    return month << 24 | day << 16 | year;
}

// A store whose rows carry the given packed dates, in order.
UtData Store(std::initializer_list<uint32_t> dates) {
    UtData store;
    int32_t row = 0;
    for (uint32_t date : dates)
        UtDataSetU32(&store, nullptr, UtDictKeyFromName("Date"), &date, row++);
    return store;
}

} // namespace

TEST(LMLessonResults, DatesPackMonthDayAndFullYear) {
    EXPECT_EQ(LMPackDate(Time(2026, 12, 17)), 0x0C1107EAu);
    EXPECT_EQ(LMPackDate(Time(2026, 12, 17, 0)), LMPackDate(Time(2026, 12, 17, 23)));
    uint32_t month, day, year;
    LMUnpackDate(0x0C1107EAu, &month, &day, &year);
    EXPECT_EQ(month, 12u);
    EXPECT_EQ(day, 17u);
    EXPECT_EQ(year, 2026u);
}

TEST(LMLessonResults, ARowForADayIsAddedOnceAndKeepsItsArrays) {
    UtData store;
    LMLessonResults results(&store);
    EXPECT_EQ(results.GetRowOfTime(Time(2026, 3, 10)), -1);
    EXPECT_EQ(results.GetRowForTime(Time(2026, 3, 10, 8)), 0);
    EXPECT_EQ(results.GetRowForTime(Time(2026, 3, 10, 20)), 0);
    EXPECT_EQ(results.GetRowForTime(Time(2026, 3, 11)), 1);
    const UtKeyId success = UtDictKeyFromName("Success");
    ASSERT_EQ(results.Append(0, success, 7), 0);
    ASSERT_EQ(results.Append(0, success, 9), 0);
    EXPECT_EQ(results.GetArraySize(0, success), 2u);
    EXPECT_EQ(results.GetArraySize(1, success), 0u);
    uint32_t value = 0;
    ASSERT_TRUE(results.GetElement(0, success, 1, &value));
    EXPECT_EQ(value, 9u);
    EXPECT_FALSE(results.GetElement(0, success, 2, &value));
    EXPECT_EQ(results.GetDate(1), Packed(2026, 3, 11));
    EXPECT_EQ(results.Append(-1, success, 1), -3);
}

// Each store is looked up at several times; stored dates that are no
// calendar day (year 65535, 31 February) sit beside real ones and are never
// the answer, and nothing walks the days up to them.
TEST(LMLessonResults, LookUpsByCalendarDayWithoutSteppingThroughDays) {
    const uint32_t far = Packed(65535, 12, 31);
    const uint32_t feb31 = Packed(2026, 2, 31);
    struct Case {
        std::initializer_list<uint32_t> dates;
        int64_t time;
        int32_t of, onOrAfter, onOrBefore;
    };
    const Case cases[] = {
        // Mar 10, far, Mar 14.
        {{Packed(2026, 3, 10), far, Packed(2026, 3, 14)}, Time(2026, 3, 10), 0, 0, 0},
        {{Packed(2026, 3, 10), far, Packed(2026, 3, 14)}, Time(2026, 3, 12), -1, 2, 0},
        {{Packed(2026, 3, 10), far, Packed(2026, 3, 14)}, Time(2026, 3, 15), -1, -1, 2},
        {{Packed(2026, 3, 10), far, Packed(2026, 3, 14)}, Time(2026, 3, 1), -1, 0, -1},
        // The far date first: nothing is before it by the first-row rule.
        {{far, Packed(2026, 3, 14)}, Time(2026, 3, 12), -1, 1, -1},
        {{far, Packed(2026, 3, 14)}, Time(2026, 3, 20), -1, -1, -1},
        // The far date last: no real day after the time up to it.
        {{Packed(2026, 3, 14), far}, Time(2026, 3, 20), -1, -1, 0},
        {{Packed(2026, 3, 14), far}, Time(2026, 3, 1), -1, 0, -1},
        // 31 February is not 3 March; years order before months and days.
        {{feb31, Packed(2026, 3, 5)}, Time(2026, 3, 3), -1, 1, -1},
        {{Packed(2025, 12, 31), Packed(2026, 1, 1)}, Time(2025, 12, 31), 0, 0, 0},
        {{Packed(2025, 12, 31), feb31, Packed(2026, 5, 1)}, Time(2026, 4, 1), -1, 2, 0},
        // Two rows of one day: the later row is found first.
        {{Packed(2026, 3, 9), Packed(2026, 3, 14), Packed(2026, 3, 14)},
         Time(2026, 3, 12),
         -1,
         2,
         0},
        {{}, Time(2026, 3, 12), -1, -1, -1},
    };
    int index = 0;
    for (const Case& c : cases) {
        UtData store = Store(c.dates);
        const LMLessonResults results(&store);
        EXPECT_EQ(results.GetRowOfTime(c.time), c.of) << "case " << index;
        EXPECT_EQ(results.GetFirstRowOnOrAfter(c.time), c.onOrAfter) << "case " << index;
        EXPECT_EQ(results.GetLastRowOnOrBefore(c.time), c.onOrBefore) << "case " << index;
        ++index;
    }
}
