// The round record of a lesson and the packing of booked rounds.
#include "learning/lm_round.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"
#include "learning/lm_lesson.h"
#include "learning/qv_local.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"

#include <algorithm>

namespace {

// One more, held at the largest count.
void Raise(uint32_t* count) {
    // Without this check a full count would wrap round to 0.
    if (*count < UINT32_MAX)
        ++*count;
}

} // namespace

uint32_t LMPackStats(uint32_t successes, uint32_t failures) {
    // Each count is held before it is placed, so large failures cannot spill into the successes:
    // 70000 and 3 give 0xFFFF0003.
    return (std::min(successes, LM_STATS_FIELD_MAX) << 16) | std::min(failures, LM_STATS_FIELD_MAX);
}

uint32_t LMPackResults(uint32_t percentage, uint32_t flags, uint32_t counted) {
    // Masking keeps stray bits in flags out of the percentage and count fields.
    const uint32_t known =
        LM_RESULT_MASTERED | LM_RESULT_EXPOSURE | LM_RESULT_ACHIEVED | LM_RESULT_COMPLETED;
    return std::min(percentage, 100u) | (flags & known) |
           (std::min(counted, LM_RESULT_COUNT_MAX) << LM_RESULT_COUNT_SHIFT);
}

uint32_t LMRoundPercentage(uint32_t successes, uint32_t questions) {
    if (questions == 0)
        return 0;
    // The product is made in 64 bits, since successes above about 42 million times 100 would
    // overflow 32. The division rounds down, so 2 of 3 gives 66.
    return uint32_t(std::min<uint64_t>(uint64_t(successes) * 100 / questions, 100));
}

LMRound::LMRound(QVUser* child, LMLesson* lesson, const UtString& appName,
                 uint32_t masteryPercentage)
    : m_lesson(lesson), m_appName(appName), m_questions(0), m_successes(0), m_failures(0),
      m_exposure(false), m_counted(0), m_masteryPercentage(masteryPercentage) {
    if (child != nullptr)
        m_recordName = child->RecordName();
    // Called for its effect of making the store, after the record name is set, because GetResults
    // finds the child by that name.
    GetResults(true);
}

QVUser* LMRound::GetChild() const {
    if (UtStrGetLength(m_recordName.Buffer()) == 0 || m_lesson == nullptr ||
        m_lesson->GetOwner() == nullptr)
        return nullptr;
    QVUser* current = m_lesson->GetOwner()->GetCurrentUser();
    if (current == nullptr ||
        UtStrCompare(current->RecordName().Buffer(), m_recordName.Buffer(), 0) != 0)
        return nullptr;
    return current;
}

UtData* LMRound::GetResults(bool create) const {
    QVUser* child = GetChild();
    if (child == nullptr)
        return nullptr;
    // For a read-only record the call becomes a plain look-up, so neither the path nor the store
    // is made below.
    create = create && !child->IsReadOnly();
    QVPoolScope pool;
    const UtString lessons("Lessons");
    UtString path("State:");
    path.Append(m_lesson->GetPacketPath());
    UtDict* state = child->ResolveProductPath(UtString(QV_CONTAINER_CURRICULUM), &lessons,
                                              &m_appName, &path, create);
    if (state == nullptr)
        return nullptr;
    UtData* store = child->GetStore();
    const UtKeyId key = UtDictKeyFromName("Performance");
    const int32_t row = int32_t(m_lesson->GetRow());
    // A store that is already there is returned with its rows; only a missing one leads to the
    // write.
    if (UtData* found = UtDataGetDataPtr(store, state, key, row))
        return found;
    if (!create)
        return nullptr;
    // A column of another type refuses the write and is left as it is: the
    // lesson then has no results.
    const UtData empty;
    if (UtDataSetData(store, state, key, &empty, row) != 0)
        return nullptr;
    child->MarkDirty();
    // The address comes from a fresh look-up, because the local empty store is only the source of
    // the write.
    return UtDataGetDataPtr(store, state, key, row);
}

// Only the counts and the exposure flag go back; child, lesson, app name and mastery percentage
// stay for the next round.
void LMRound::Reset() {
    m_questions = 0;
    m_successes = 0;
    m_failures = 0;
    m_counted = 0;
    m_exposure = false;
}

void LMRound::AddSuccess(bool counted) {
    Raise(&m_questions);
    Raise(&m_successes);
    if (counted)
        Raise(&m_counted);
}

void LMRound::AddFailure(bool counted) {
    // Questions rise with every answer, whether counted or not, so they serve as the divisor in
    // AchievedMastery.
    Raise(&m_questions);
    Raise(&m_failures);
    if (counted)
        Raise(&m_counted);
}

bool LMRound::AchievedMastery() const {
    if (m_questions == 0)
        return false;
    // The failed share is rounded down in the child's favour: 1 failure in 3 questions is 33,
    // which passes a mastery percentage of 67. Signed numbers let a percentage above 100 make the
    // limit negative, which no share can meet.
    const int64_t failed = int64_t(uint64_t(m_failures) * 100 / m_questions);
    return failed <= 100 - int64_t(m_masteryPercentage);
}
