// Results by day: a view on one nested record store whose table has one row
// per calendar day on which something was booked, in the order the rows
// were added. Each row's "Date" packs the local date as month << 24 |
// day << 16 | full year; the rows' arrays ("Stats" and "Results" of a
// lesson, "Success", "Failure" and "QuestionAttempt" of a skill level) get
// one element per event of that day.
//
// Look-ups compare calendar days by year, then month, then day (the packed
// value itself is not ordered, the year sits in its low bits); a stored
// "Date" that is no calendar day is never matched, and no look-up walks the
// days between two dates.
#pragma once

#include "engine/util/ut_key.h"

#include <cstdint>

class UtData;

// The packed local date of a calendar time; 0 when the time has no local
// date.
uint32_t LMPackDate(int64_t time);
// Month, day and year of a packed date.
void LMUnpackDate(uint32_t packed, uint32_t* month, uint32_t* day, uint32_t* year);

class LMLessonResults {
  public:
    // A view on store (not owned; it must outlive the view).
    explicit LMLessonResults(UtData* store);

    UtData* GetStore() const { return m_store; }
    uint32_t GetRowCount() const;
    // The row's "Date", or 0 without one.
    uint32_t GetDate(int32_t row) const;

    // The row dated the day of the time, searched from the last row down;
    // -1 when none.
    int32_t GetRowOfTime(int64_t time) const;
    // That row, else a new last row dated that day; -1 when the time has no
    // local date or the row cannot be added.
    int32_t GetRowForTime(int64_t time);
    // The row of the time; else -1 when the time is after the last row's
    // day; else the row of the smallest stored day after the time and not
    // after the last row's day (-1 when there is none).
    int32_t GetFirstRowOnOrAfter(int64_t time) const;
    // The row of the time; else -1 when the first row's day is not before
    // the time; else the row of the largest stored day before the time and
    // not before the first row's day (-1 when there is none).
    int32_t GetLastRowOnOrBefore(int64_t time) const;

    // Appends value to the row's unsigned array of the key: 0 or the
    // writer's negative result.
    int32_t Append(int32_t row, UtKeyId key, uint32_t value);
    // Element count of the row's array of the key (0 without one).
    uint32_t GetArraySize(int32_t row, UtKeyId key) const;
    // Element index of the row's array of the key, or false.
    bool GetElement(int32_t row, UtKeyId key, uint32_t index, uint32_t* out) const;

  private:
    int32_t NearestRow(int64_t time, bool after) const;

    UtData* m_store;
};
