// The activity run of a lesson: the round record, results through the
// lesson's skills, mastery by lesson type, booking rounds by day and the
// completion query.
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "learning/lm_lesson.h"
#include "learning/lm_lesson_results.h"
#include "learning/lm_round.h"
#include "learning/lm_skill.h"
#include "learning/qv_local.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"

namespace {

// Runs the activity of one lesson: answers go to the lesson's skills and to a round record, and
// finished rounds are booked into the child's results. StartActivity comes first, because it
// creates m_round, and without that nothing can be booked or looked up. BeginRound then zeroes the
// counts, the SetResult methods fill them, and EndRound stores them together with a mastery
// verdict that its caller passes in. A booked round is the element with the same index in the
// "Stats" and "Results" arrays of a day's row, and the length of "Stats" is the number of rounds.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// The key is looked up on the first call and then kept, so the row loops below do not repeat the
// name lookup.
UtKeyId StatsKey() {
    static const UtKeyId key = K("Stats");
    return key;
}

UtKeyId ResultsKey() {
    static const UtKeyId key = K("Results");
    return key;
}

// The Results element of a round, 0 when the row lacks it.
uint32_t ResultsOf(const LMLessonResults& results, int32_t row, uint32_t index) {
    uint32_t value = 0;
    // With 0 no flag is set, so a round whose element is missing reads as neither achieved nor
    // mastered.
    return results.GetElement(row, ResultsKey(), index, &value) ? value : 0;
}

} // namespace

// Without an owner the round still exists, with no child, an empty name and a percentage of 0;
// EndRound then refuses to book it.
void LMLesson::StartActivity(bool useMasteredBefore) {
    UtStrFixed<256> appName;
    QVUser* child = nullptr;
    uint32_t mastery = 0;
    if (m_owner != nullptr) {
        m_owner->GetAppName(&appName);
        child = m_owner->GetCurrentUser();
        mastery = m_owner->GetMasteryPercentage();
    }
    // Destroys the old round before the new one is built; the next line alone would construct the
    // new record while the old one still existed.
    m_round.reset();
    m_round.reset(new LMRound(child, this, appName, mastery));
    // IsMasteredBefore reads the results through m_round, so the new round must be in place and
    // the cached answer dropped before it is asked.
    m_masteredBeforeCached = false;
    const bool masteredBefore = useMasteredBefore && IsMasteredBefore();
    for (const auto& skill : m_skills)
        skill->StartActivity(masteredBefore);
}

void LMLesson::EndActivity() {
    for (const auto& skill : m_skills)
        skill->ReleaseLevelRecord();
}

bool LMLesson::IsMasteredBefore() {
    if (m_masteredBeforeCached)
        return m_masteredBefore;
    bool mastered = false;
    if (m_owner != nullptr && m_owner->GetSkillMasteryFlag() && m_round != nullptr) {
        // The last booked round: the last element of the last row with any.
        const LMLessonResults results(m_round->GetResults(false));
        // Rows are searched from the newest back. With 2 rounds in row 0 and none in row 1, row 1
        // is skipped and element 1 of row 0 decides.
        for (int32_t row = int32_t(results.GetRowCount()) - 1; row >= 0; --row) {
            const uint32_t n = results.GetArraySize(row, StatsKey());
            if (n == 0)
                continue;
            // Tests the achieved flag, not the mastered flag that IsCompleted reads. EndRound does
            // not give the achieved flag to "Exposure" rounds.
            mastered = (ResultsOf(results, row, n - 1) & LM_RESULT_ACHIEVED) != 0;
            break;
        }
    }
    m_masteredBefore = mastered;
    // A false answer is cached too, even one given because there was no round yet; StartActivity
    // and the practice branch of Mastered clear it.
    m_masteredBeforeCached = true;
    return mastered;
}

void LMLesson::BeginRound() {
    if (m_round != nullptr)
        m_round->Reset();
}

// An "Assessment" answer bypasses the skills, so it reaches the round as not counted. The skill is
// served before the round is checked, so it takes the result even when there is no round.
bool LMLesson::SetResult(const UtString& skillAddress, uint32_t subLevelId, bool success) {
    bool counted = false;
    if (m_lessonType != K("Assessment")) {
        if (LMSkill* skill = GetSkill(skillAddress))
            counted =
                success ? skill->SetResultSuccess(subLevelId) : skill->SetResultFailure(subLevelId);
    }
    if (m_round == nullptr)
        return false;
    if (success)
        m_round->AddSuccess(counted);
    else
        m_round->AddFailure(counted);
    return counted;
}

void LMLesson::SetResultSuccess(const UtString& skillAddress, uint32_t subLevelId) {
    SetResult(skillAddress, subLevelId, true);
}

void LMLesson::SetResultFailure(const UtString& skillAddress, uint32_t subLevelId) {
    SetResult(skillAddress, subLevelId, false);
}

void LMLesson::SetResultExposure() {
    if (m_round != nullptr)
        m_round->SetExposure();
}

bool LMLesson::RoundAchievedMastery() const {
    return m_round != nullptr && m_round->AchievedMastery();
}

bool LMLesson::Mastered(bool roundCompleted) {
    const UtKeyId type = m_lessonType;
    if (type == K("Exposure"))
        return m_round != nullptr && m_round->GetExposure();
    if (type == K("Assessment"))
        return roundCompleted;
    if (type == K("Practice in Order") || type == K("Practice (Unordered)")) {
        // The practice test drops the cached answer, so the next IsMasteredBefore reads the booked
        // rounds again.
        m_masteredBeforeCached = false;
        if (m_skills.empty()) {
            UtDebugPrint("No skills attached to this lesson!");
            return false;
        }
        const bool flag = m_owner != nullptr && m_owner->GetSkillMasteryFlag();
        // Only the first skill decides. It is asked even when the round fell short, and is told
        // through the argument whether flag, completion and percentage all held.
        return m_skills[0]->IsMastered(flag && roundCompleted && RoundAchievedMastery());
    }
    if (type == K("Review"))
        return roundCompleted && RoundAchievedMastery();
    UtDebugPrint("LMLesson::Mastered() - unsupported lesson type");
    return false;
}

// The counts are left as they are, so BeginRound has to run before the next round; a second call
// without it would book the same answers again.
bool LMLesson::EndRound(bool roundCompleted, bool mastered) {
    if (m_round == nullptr || (m_round->GetQuestions() == 0 && !m_round->GetExposure()))
        return false;
    QVUser* child = m_round->GetChild();
    if (child == nullptr || child->IsReadOnly())
        return false;
    QVPoolScope pool;
    LMLessonResults results(m_round->GetResults(true));
    // The row follows the time the record was opened, so a round that ends after midnight still
    // counts for the day the child began.
    const int32_t row = results.GetRowForTime(child->GetOpenTime());
    if (row < 0)
        return false;
    // Marked before the writes, so that a booking that stops halfway is also noted as a change.
    child->MarkDirty();
    uint32_t stats = 0;
    uint32_t booked = 0;
    const uint32_t completed = roundCompleted ? LM_RESULT_COMPLETED : 0;
    const uint32_t masteredFlag = mastered ? LM_RESULT_MASTERED : 0;
    // An "Exposure" round keeps stats at 0 but still writes that element, since the array has to
    // grow for the round to count.
    if (m_lessonType == K("Exposure")) {
        booked = LMPackResults(
            0, masteredFlag | completed | (m_round->GetExposure() ? LM_RESULT_EXPOSURE : 0), 0);
    } else {
        stats = LMPackStats(m_round->GetSuccesses(), m_round->GetFailures());
        const uint32_t achieved = m_round->AchievedMastery() ? LM_RESULT_ACHIEVED : 0;
        booked = LMPackResults(LMRoundPercentage(m_round->GetSuccesses(), m_round->GetQuestions()),
                               masteredFlag | achieved | completed, m_round->GetCountedResults());
    }
    // "Stats" decides the round's index, so it is written last: a failed
    // write leaves at most a spare "Results" element, overwritten by the
    // next round of the day.
    UtData* store = results.GetStore();
    // The current length is the index of the new element: after two rounds today n is 2, and both
    // arrays receive element 2.
    const uint32_t n = results.GetArraySize(row, StatsKey());
    return UtDataSetU32ArrayElement(store, nullptr, ResultsKey(), booked, row, n) == 0 &&
           UtDataSetU32ArrayElement(store, nullptr, StatsKey(), stats, row, n) == 0;
}

bool LMLesson::IsCompleted(bool everCompleted) {
    if (m_round == nullptr)
        return false;
    QVUser* child = m_round->GetChild();
    const LMLessonResults results(m_round->GetResults(false));
    if (child == nullptr || results.GetRowCount() == 0)
        return false;
    // Today's row, or, when there is none, the rows before the one a booking
    // today would add.
    const int32_t today = results.GetRowOfTime(child->GetOpenTime());
    const int32_t start = today >= 0 ? today : int32_t(results.GetRowCount()) - 1;
    for (int32_t row = start; row >= 0; --row) {
        const uint32_t n = results.GetArraySize(row, StatsKey());
        // Without everCompleted the newest day with a round settles the answer, and older rows are
        // not looked at.
        if (!everCompleted && n > 0)
            return (ResultsOf(results, row, n - 1) & LM_RESULT_MASTERED) != 0;
        for (uint32_t i = 0; everCompleted && i < n; ++i)
            if ((ResultsOf(results, row, i) & LM_RESULT_MASTERED) != 0)
                return true;
    }
    return false;
}
