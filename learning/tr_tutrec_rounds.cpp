// The record keeper's rounds side: the completion query, lesson summaries
// and the lesson log.
#include "engine/platform/r0_date.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_variant.h"
#include "learning/lm_lesson.h"
#include "learning/lm_lesson_manager.h"
#include "learning/lm_lesson_results.h"
#include "learning/lm_lesson_summary.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"

namespace {

// The keeper's pool for the scope, popped on every path.
class RoundsPool {
  public:
    // Construction pushes and destruction pops, so pushes and pops stay paired even on an early
    // return. Scopes may nest: an inner one gives back the heap its outer one had set.
    explicit RoundsPool(TUTREC* keeper) : m_keeper(keeper) { m_keeper->PushMemoryPool(); }
    ~RoundsPool() { m_keeper->PopMemoryPool(); }
    RoundsPool(const RoundsPool&) = delete;
    RoundsPool& operator=(const RoundsPool&) = delete;

  private:
    TUTREC* m_keeper;
};

} // namespace

bool TUTREC::IsLessonCompleted(bool everCompleted) {
    LMLesson* lesson = m_lessonManager != nullptr ? m_lessonManager->GetCurrentLesson() : nullptr;
    if (lesson == nullptr)
        return false;
    // Declared after the early return, so a call without a lesson never touches the pool stack;
    // the result is computed before the pop.
    RoundsPool pool(this);
    return lesson->IsCompleted(everCompleted);
}

LMLessonSummary* TUTREC::CreateLessonSummary(uint32_t pack, uint32_t packet, int32_t lesson,
                                             int64_t startTime, int64_t endTime) {
    RoundsPool pool(this);
    // Null without a lesson manager or for a lesson outside the packet; the summary is still made
    // then, so callers must test GetLesson() before using it.
    LMLesson* made =
        m_lessonManager != nullptr ? m_lessonManager->MakeLessonOf(pack, packet, lesson) : nullptr;
    if (made != nullptr)
        made->StartActivity(false);
    return new LMLessonSummary(m_lessonManager, made, startTime, endTime);
}

void TUTREC::DeleteLessonSummary(LMLessonSummary* summary) {
    // The summary was allocated with the keeper's heap current, so it is deleted with that heap
    // current too.
    RoundsPool pool(this);
    delete summary;
}

bool TUTREC::LogLesson(int32_t lesson) {
    QVUser* child = UserFor(false);
    // A read-only record is refused here, before a summary is made.
    if (m_lessonManager == nullptr || child == nullptr || child->IsReadOnly())
        return false;
    RoundsPool pool(this);
    const uint32_t pack = m_lessonManager->GetCurrentPackNumber();
    const uint32_t packet = m_lessonManager->GetCurrentPacketNumber();
    // Both times 0 leave the period open at either end, so the entry is not limited to today's
    // rounds.
    LMLessonSummary* summary = CreateLessonSummary(pack, packet, lesson, 0, 0);
    bool ok = false;
    if (summary->GetLesson() != nullptr) {
        // Paired by index with the keys below: keep both arrays in the same order and the loop's
        // bound equal to their length.
        const uint32_t values[] = {
            LMPackDate(R0GetTime()),
            summary->GetLastRoundCompleted(nullptr, nullptr, nullptr) ? 1u : 0u,
            summary->GetCumulativePercentage(),
            summary->GetLesson()->GetLessonId(),
        };
        const char* keys[] = {"LastDate", "Complete", "CumulativePct", "LessonID"};
        // Pack 2 and packet 3 give "LessonLog:2:3".
        UtString subPath("LessonLog:");
        subPath.Append(UtString(pack));
        subPath.AppendText(":");
        subPath.Append(UtString(packet));
        // Rows count from 0, so lesson 1 goes to row 0; row -1 would be the container's own entry.
        const int32_t row = int32_t(summary->GetLesson()->GetRow());
        ok = true;
        // The first write that fails ends the loop, and its false is the result.
        for (int i = 0; i < 4 && ok; ++i)
            ok = child->SetProductData(m_appName, subPath, UtDictKeyFromName(keys[i]),
                                       UtVariant(values[i]), row);
    }
    // Reached with or without a lesson, and only after the last use of the summary's lesson.
    DeleteLessonSummary(summary);
    return ok;
}
