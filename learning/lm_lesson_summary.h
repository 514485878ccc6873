// A lesson's booked rounds over a date range, for the learning house, the
// lesson log and the parents' tool. Made by TUTREC::CreateLessonSummary and
// deleted by TUTREC::DeleteLessonSummary.
//
// The rounds are numbered 1..N in order over the day rows from the first row
// on or after the start (row 0 with an open start) to the last row on or
// before the end (the last row with an open end), and within a row by index;
// N is 0 when either bound finds no row. The numbering is made on first use.
#pragma once

#include "engine/util/ut_key.h"
#include "learning/lm_lesson_results.h"

#include <cstdint>
#include <utility>
#include <vector>

class LessonManager;
class LMLesson;

// A time bound of a summary that is open.
constexpr int64_t LM_SUMMARY_OPEN = 0;

// One round of a summary.
struct LMSummaryRound {
    uint32_t successes;
    uint32_t answers; // successes + failures
    uint32_t percentage;
    uint32_t counted; // counted results
    bool completed;
    bool mastered;
    bool achieved; // the round achieved mastery
};

class LMLessonSummary {
  public:
    // A summary of lesson (owned, its activity started; null: a summary of
    // no rounds) between the calendar times (LM_SUMMARY_OPEN: open).
    LMLessonSummary(LessonManager* manager, LMLesson* lesson, int64_t startTime, int64_t endTime);
    // Ends the lesson's activity and deletes it.
    ~LMLessonSummary();
    LMLessonSummary(const LMLessonSummary&) = delete;
    LMLessonSummary& operator=(const LMLessonSummary&) = delete;

    uint32_t GetRoundCount();
    // Round i (1..N); false (out zeroed) for another number.
    bool GetRound(uint32_t i, LMSummaryRound* out);
    // Sum of successes x 100 / sum of answers over all rounds; 0 without
    // answers.
    uint32_t GetCumulativePercentage();
    // Round N was completed; then the date of its row.
    bool GetLastRoundCompleted(uint32_t* month, uint32_t* day, uint32_t* year);
    // The first round (from 1) that was completed, with the date of its row.
    bool GetFirstCompleted(uint32_t* month, uint32_t* day, uint32_t* year);

    // The names the parents' tool uses: a round of the range was completed;
    // the cumulative percentage; the lesson's type (0 without a lesson).
    bool IsCompleted();
    uint32_t GetPercent() { return GetCumulativePercentage(); }
    UtKeyId GetKindKey() const;

    LMLesson* GetLesson() const { return m_lesson; }
    LessonManager* GetManager() const { return m_manager; }

  private:
    void Number();
    LMLessonResults Rows();
    bool Elements(const LMLessonResults& rows, uint32_t i, uint32_t* stats, uint32_t* results,
                  uint32_t* date);
    bool Round(const LMLessonResults& rows, uint32_t i, LMSummaryRound* out);
    bool Completed(const LMLessonResults& rows, uint32_t i, uint32_t* month, uint32_t* day,
                   uint32_t* year);

    LessonManager* m_manager;
    int64_t m_start;
    int64_t m_end;
    LMLesson* m_lesson;
    std::vector<std::pair<int32_t, uint32_t>> m_rounds; // (day row, index) of round i at i - 1
    bool m_numbered;
};

using LessonSummary = LMLessonSummary;
