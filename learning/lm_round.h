// Rounds of a lesson: the round record an activity run counts into, and the
// packing of a booked round into the lesson's results by day.
//
// A lesson's results live in the child's record below "Curriculum" /
// "Lessons" / AppName / "State" / pack / packet (the last three static), in
// row l - 1 of the table "Performance": a nested record store whose day rows
// (LMLessonResults) hold the arrays "Stats" and "Results", one element per
// round booked that day, at the same index in both.
//
// Stats element: successes in bits 16-31, failures in bits 0-15, each held
// at 65535 when larger. Results element: the round's success percentage in
// bits 0-7, then the flags below, and from bit 12 the number of counted
// results, held at 255 so that it reads back whole from bits 12-19.
#pragma once

#include "engine/util/ut_string.h"

#include <cstdint>

class LMLesson;
class QVUser;
class UtData;

constexpr uint32_t LM_RESULT_PERCENT_MASK = 0xFF;
constexpr uint32_t LM_RESULT_MASTERED = 1u << 8;   // the lesson counted as mastered
constexpr uint32_t LM_RESULT_EXPOSURE = 1u << 9;   // the round's exposure ("Exposure" lessons)
constexpr uint32_t LM_RESULT_ACHIEVED = 1u << 10;  // the round achieved mastery
constexpr uint32_t LM_RESULT_COMPLETED = 1u << 11; // the round was completed
constexpr uint32_t LM_RESULT_COUNT_SHIFT = 12;
constexpr uint32_t LM_RESULT_COUNT_MAX = 0xFF;
constexpr uint32_t LM_STATS_FIELD_MAX = 0xFFFF;

// The Stats element of a round.
uint32_t LMPackStats(uint32_t successes, uint32_t failures);
// The Results element of a round: percentage (held at 100), flags, counted
// results.
uint32_t LMPackResults(uint32_t percentage, uint32_t flags, uint32_t counted);
// successes x 100 / questions (integer); 0 without questions.
uint32_t LMRoundPercentage(uint32_t successes, uint32_t questions);

class LMRound {
  public:
    // The round record of lesson for the child (null: none), under AppName,
    // with the mastery percentage. The child is remembered by its record
    // name and found again through the lesson's record keeper at each use,
    // so a round never writes into a record that was closed or into another
    // child's. The lesson's results are made when missing.
    LMRound(QVUser* child, LMLesson* lesson, const UtString& appName, uint32_t masteryPercentage);
    LMRound(const LMRound&) = delete;
    LMRound& operator=(const LMRound&) = delete;

    // The record keeper's signed-in child when it is the round's child;
    // else null.
    QVUser* GetChild() const;
    // The lesson's results store (row l - 1 of "Performance"), made empty
    // when missing and create is set (never in a read-only record); null
    // when it cannot be had. The address is good until the child's record
    // changes; look it up again for each use.
    UtData* GetResults(bool create) const;

    // Counts of the round; all 0 at the start.
    void Reset();
    // One answer more; counted: the skill counted it.
    void AddSuccess(bool counted);
    void AddFailure(bool counted);
    void SetExposure() { m_exposure = true; }

    uint32_t GetQuestions() const { return m_questions; }
    uint32_t GetSuccesses() const { return m_successes; }
    uint32_t GetFailures() const { return m_failures; }
    uint32_t GetCountedResults() const { return m_counted; }
    bool GetExposure() const { return m_exposure; }
    uint32_t GetMasteryPercentage() const { return m_masteryPercentage; }
    const UtString& GetAppName() const { return m_appName; }
    LMLesson* GetLesson() const { return m_lesson; }

    // Questions > 0 and failures x 100 / questions <= 100 - the mastery
    // percentage (never with a percentage above 100).
    bool AchievedMastery() const;

  private:
    UtStrFixed<256> m_recordName; // empty: no child
    LMLesson* m_lesson;
    UtStrFixed<256> m_appName;
    uint32_t m_questions;
    uint32_t m_successes;
    uint32_t m_failures;
    bool m_exposure;
    uint32_t m_counted;
    uint32_t m_masteryPercentage;
};
