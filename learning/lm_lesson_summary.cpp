// Lesson summaries: the booked rounds of a lesson over a date range.
#include "learning/lm_lesson_summary.h"

#include "engine/util/ut_dict.h"
#include "learning/lm_lesson.h"
#include "learning/lm_lesson_results.h"
#include "learning/lm_round.h"

namespace {

UtKeyId StatsKey() {
    static const UtKeyId key = UtDictKeyFromName("Stats");
    return key;
}

UtKeyId ResultsKey() {
    static const UtKeyId key = UtDictKeyFromName("Results");
    return key;
}

} // namespace

// Nothing is read here. The range is applied by Number() on the first question about the rounds.
LMLessonSummary::LMLessonSummary(LessonManager* manager, LMLesson* lesson, int64_t startTime,
                                 int64_t endTime)
    : m_manager(manager), m_start(startTime), m_end(endTime), m_lesson(lesson), m_numbered(false) {}

LMLessonSummary::~LMLessonSummary() {
    // The activity is ended while the lesson still exists. The delete needs no check, since
    // deleting null does nothing.
    if (m_lesson != nullptr)
        m_lesson->EndActivity();
    delete m_lesson;
}

void LMLessonSummary::Number() {
    if (m_numbered)
        return;
    // Set before the early returns, so an empty outcome is kept as well. Rounds booked after the
    // first use do not join the list.
    m_numbered = true;
    if (m_lesson == nullptr || m_lesson->GetRound() == nullptr)
        return;
    const LMLessonResults results(m_lesson->GetRound()->GetResults(false));
    const uint32_t count = results.GetRowCount();
    if (count == 0)
        return;
    // A start time of 0 equals LM_SUMMARY_OPEN and so means no bound, not a moment in time.
    const int32_t first = m_start == LM_SUMMARY_OPEN ? 0 : results.GetFirstRowOnOrAfter(m_start);
    const int32_t last =
        m_end == LM_SUMMARY_OPEN ? int32_t(count) - 1 : results.GetLastRowOnOrBefore(m_end);
    if (first < 0 || last < 0)
        return;
    // With rows for 1 and 9 March and a range from 3 to 5 March, first is row 1 and last is row 0,
    // so the loop does not run and no round is numbered.
    for (int32_t row = first; row <= last; ++row) {
        const uint32_t n = results.GetArraySize(row, StatsKey());
        // Two rounds in row 0 and one in row 1 are stored as (0,0), (0,1), (1,0) and become rounds
        // 1, 2 and 3.
        for (uint32_t i = 0; i < n; ++i)
            m_rounds.emplace_back(row, i);
    }
}

uint32_t LMLessonSummary::GetRoundCount() {
    Number();
    return uint32_t(m_rounds.size());
}

// The elements and row date of round i; false for a number outside 1..N or
// a round whose row is gone.
bool LMLessonSummary::Elements(const LMLessonResults& rows, uint32_t i, uint32_t* stats,
                               uint32_t* results, uint32_t* date) {
    *stats = *results = *date = 0;
    if (i < 1 || i > m_rounds.size())
        return false;
    const auto [row, index] = m_rounds[i - 1];
    // The pair was stored at numbering time while the store is looked up anew for each query, so
    // the element has to be checked again. A missing "Results" element is not a failure: its value
    // stays 0 and the round still counts with its answers.
    if (!rows.GetElement(row, StatsKey(), index, stats))
        return false;
    rows.GetElement(row, ResultsKey(), index, results);
    *date = rows.GetDate(row);
    return true;
}

// The results of the summary's lesson (none without rounds).
LMLessonResults LMLessonSummary::Rows() {
    // Numbering comes first because a filled list proves that the lesson and its round record
    // exist; only then are they used here.
    Number();
    return LMLessonResults(m_rounds.empty() ? nullptr : m_lesson->GetRound()->GetResults(false));
}

bool LMLessonSummary::GetRound(uint32_t i, LMSummaryRound* out) {
    return out != nullptr && Round(Rows(), i, out);
}

bool LMLessonSummary::Round(const LMLessonResults& rows, uint32_t i, LMSummaryRound* out) {
    *out = LMSummaryRound{};
    uint32_t stats, results, date;
    if (!Elements(rows, i, &stats, &results, &date))
        return false;
    // A stats value of 0x00080002 gives 8 successes and 10 answers. A results value of 0xA850
    // gives 80 percent, the completed flag and 10 counted results.
    out->successes = stats >> 16;
    out->answers = out->successes + (stats & LM_STATS_FIELD_MAX);
    out->percentage = results & LM_RESULT_PERCENT_MASK;
    out->counted = (results >> LM_RESULT_COUNT_SHIFT) & LM_RESULT_COUNT_MAX;
    out->completed = (results & LM_RESULT_COMPLETED) != 0;
    out->mastered = (results & LM_RESULT_MASTERED) != 0;
    out->achieved = (results & LM_RESULT_ACHIEVED) != 0;
    return true;
}

uint32_t LMLessonSummary::GetCumulativePercentage() {
    uint64_t successes = 0, answers = 0;
    // Rows() must run before the loop, since it fills m_rounds, whose size is the loop's limit.
    const LMLessonResults rows = Rows();
    for (uint32_t i = 1; i <= m_rounds.size(); ++i) {
        LMSummaryRound round;
        if (!Round(rows, i, &round))
            continue;
        successes += round.successes;
        answers += round.answers;
    }
    // Dividing the sums weights rounds by their answers: 1 of 1 and 1 of 3 give 2 x 100 / 4 = 50,
    // not the mean of the two percentages.
    return answers > 0 ? uint32_t(successes * 100 / answers) : 0;
}

// Round i was completed; then its row's date.
bool LMLessonSummary::Completed(const LMLessonResults& rows, uint32_t i, uint32_t* month,
                                uint32_t* day, uint32_t* year) {
    uint32_t stats, results, date;
    // Elements sets the three values to 0 before it can fail, and the flag is tested only after it
    // succeeds.
    if (!Elements(rows, i, &stats, &results, &date) || (results & LM_RESULT_COMPLETED) == 0)
        return false;
    LMUnpackDate(date, month, day, year);
    return true;
}

bool LMLessonSummary::GetLastRoundCompleted(uint32_t* month, uint32_t* day, uint32_t* year) {
    const LMLessonResults rows = Rows();
    // Without rounds the number is 0, which Elements refuses. An uncompleted last round gives
    // false; no earlier round is tried.
    return Completed(rows, uint32_t(m_rounds.size()), month, day, year);
}

bool LMLessonSummary::GetFirstCompleted(uint32_t* month, uint32_t* day, uint32_t* year) {
    const LMLessonResults rows = Rows();
    for (uint32_t i = 1; i <= m_rounds.size(); ++i)
        if (Completed(rows, i, month, day, year))
            return true;
    return false;
}

bool LMLessonSummary::IsCompleted() {
    return GetFirstCompleted(nullptr, nullptr, nullptr);
}

UtKeyId LMLessonSummary::GetKindKey() const {
    return m_lesson != nullptr ? m_lesson->GetLessonType() : 0;
}
