// Rounds of a lesson booked into the child's results by day, mastery by
// lesson type, the completion query, lesson summaries and the lesson log.
#include "learning/lm_round.h"

#include "engine/host/host_clock_fake.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_variant.h"
#include "learning/lm_lesson.h"
#include "learning/lm_lesson_manager.h"
#include "learning/lm_lesson_results.h"
#include "learning/lm_lesson_summary.h"
#include "learning/lm_skill.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"
#include "tests/learning/records_test_util.h"
#include "tests/support/trace_capture.h"
#include "tools/content/learning_content_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

const LearningSkill kSkill{{1, 2, 3, 4}, {{1, 11, {{1, 101, 1, 0}, {2, 102, 1, 0}}}}};
const UtString kAddress("1:2:3:4");
const UtString kNoSkill("9:9:9:9");

LearningLesson Lesson(const char* type, bool withSkill) {
    LearningLesson lesson;
    lesson.name = type;
    lesson.displayName = type;
    lesson.lessonType = type;
    if (withSkill)
        lesson.skills.push_back(kSkill);
    return lesson;
}

// Lessons of packet 1 of pack 1, by number.
enum : int32_t { kReview = 1, kExposure, kAssessment, kPractice, kUnordered, kOther };

constexpr int64_t kDay = 86400;

// One booked day row of a lesson, read straight from the child's record.
struct DayRow {
    uint32_t date;
    std::vector<uint32_t> stats, results;
};

// Content with one skill and the lessons: pack 1 with packet 1 (the six
// lessons above) and packet 2 (three Review lessons), pack 2 with one.
bool WriteLearning(LocationSandbox& box) {
    LearningPacket first{"First",
                         {Lesson("Review", false), Lesson("Exposure", false),
                          Lesson("Assessment", true), Lesson("Practice in Order", true),
                          Lesson("Practice (Unordered)", false), Lesson("Quiz", false)}};
    LearningPacket second{
        "Second", {Lesson("Review", false), Lesson("Review", false), Lesson("Review", false)}};
    return LearningWriteManagedContent(box.App(), {kSkill}) &&
           LearningWriteLessons(
               box.App(), "Garden", 80,
               {{1, {first, second}, {}}, {2, {{"Other", {Lesson("Review", false)}}}, {}}});
}

// The booked day rows of lesson l of pack:packet, read straight from the
// child's record.
std::vector<DayRow> BookedRows(QVUser* child, int32_t lesson, const char* packPacket) {
    std::vector<DayRow> rows;
    const UtString lessons("Lessons"), app("Garden");
    UtString path("State:");
    path.AppendText(packPacket);
    UtDict* state = child->ResolveProductPath(Str("Curriculum"), &lessons, &app, &path, false);
    UtData* store = state != nullptr
                        ? UtDataGetDataPtr(child->GetStore(), state, K("Performance"), lesson - 1)
                        : nullptr;
    const uint32_t count = store != nullptr ? store->GetRowCount(nullptr) : 0;
    for (uint32_t r = 0; r < count; ++r) {
        DayRow row{};
        if (const uint32_t* date = UtDataGetU32Ptr(store, nullptr, K("Date"), int32_t(r)))
            row.date = *date;
        const char* keys[] = {"Stats", "Results"};
        std::vector<uint32_t>* arrays[] = {&row.stats, &row.results};
        for (int k = 0; k < 2; ++k)
            for (uint32_t i = 0;; ++i) {
                const uint32_t* element =
                    UtDataGetU32ArrayElementPtr(store, nullptr, K(keys[k]), int32_t(r), i);
                if (element == nullptr)
                    break;
                arrays[k]->push_back(*element);
            }
        rows.push_back(row);
    }
    return rows;
}

// A round of the answers for the address, ended as a connection ends it.
bool Play(LMLesson* lesson, uint32_t successes, uint32_t failures,
          const UtString& address = kNoSkill, bool completed = true, uint32_t subLevelId = 101) {
    lesson->BeginRound();
    for (uint32_t i = 0; i < successes; ++i)
        lesson->SetResultSuccess(address, subLevelId);
    for (uint32_t i = 0; i < failures; ++i)
        lesson->SetResultFailure(address, subLevelId);
    return lesson->EndRound(completed, lesson->Mastered(completed));
}

// Content with one skill and lessons in the program folder; the keeper set
// up on them with "Ann" signed in, on 16 December 2026.
class RoundFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        HostDateTime start{2026, 12, 0, 16, 10, 0, 0, 0};
        ASSERT_EQ(HostClockSetStartDate(start), 0);
        ASSERT_TRUE(WriteLearning(m_box));
        ASSERT_TRUE(m_keeper.Initialize(nullptr, true, false));
        ASSERT_NE(m_keeper.GetLessonManager(), nullptr);
        SignIn("Ann");
    }
    void TearDown() override { HostClockReset(); }

    void SignIn(const char* name, bool readOnly = false) {
        ASSERT_TRUE(m_keeper.OpenUser(Str(name), false, true, readOnly));
    }

    // Lesson l of the current packet, selected, its activity started.
    LMLesson* Start(int32_t lesson, bool useMasteredBefore = false) {
        EXPECT_TRUE(m_keeper.SelectLesson(lesson));
        LMLesson* current = m_keeper.GetLessonManager()->GetCurrentLesson();
        EXPECT_NE(current, nullptr);
        if (current != nullptr)
            current->StartActivity(useMasteredBefore);
        return current;
    }

    // The booked rows of lesson l of pack.packet of the signed-in child.
    std::vector<DayRow> Booked(int32_t lesson, const char* packPacket = "1:1") {
        return BookedRows(m_keeper.GetCurrentUser(), lesson, packPacket);
    }

    // The next day: the clock moves on and the child signs in again.
    void NextDay(const char* child = "Ann") {
        HostClockAdvanceMicroseconds(uint64_t(kDay) * 1000000);
        SignIn(child);
    }

    LocationSandbox m_box{"[TUTREC]\n"};
    TUTREC m_keeper;
};

bool Traced(const TraceCapture& trace, const char* text) {
    for (const std::string& line : trace.Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

constexpr uint32_t kDec16 = 0x0C1007EA; // 16 December 2026, packed
constexpr uint32_t kDec17 = 0x0C1107EA;

} // namespace

// The round achieves mastery when its failures stay within 100 - the
// mastery percentage; a Review lesson is mastered only by a completed round
// that achieved it.
TEST_F(RoundFixture, RoundsAchieveMasteryByTheirFailures) {
    struct Case {
        uint32_t successes, failures, mastery;
        bool achieved;
    };
    const Case cases[] =
        {
            {8, 2, 80, true},         {7, 3, 80, false},         {0, 0, 80, false},
            {10, 0, 100, true},       {9, 1, 100, false},        {0, 5, 0, true},
            {3, 0, 101, false}, // no percentage above 100
            {70000, 30000, 70, true}, {69000, 31000, 70, false},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.successes) + "/" + std::to_string(c.failures) + " at " +
                     std::to_string(c.mastery));
        m_keeper.SetMasteryPercentage(c.mastery);
        LMLesson* review = Start(kReview);
        review->BeginRound();
        for (uint32_t i = 0; i < c.successes; ++i)
            review->SetResultSuccess(kNoSkill, 1);
        for (uint32_t i = 0; i < c.failures; ++i)
            review->SetResultFailure(kNoSkill, 1);
        EXPECT_EQ(review->RoundAchievedMastery(), c.achieved);
        EXPECT_EQ(review->Mastered(true), c.achieved);
        EXPECT_FALSE(review->Mastered(false)); // whatever the answers
        review->BeginRound();
        EXPECT_FALSE(review->RoundAchievedMastery());
    }
}

TEST_F(RoundFixture, MasteryFollowsTheLessonType) {
    // Exposure: the round's exposure flag.
    LMLesson* exposure = Start(kExposure);
    exposure->BeginRound();
    EXPECT_FALSE(exposure->Mastered(true));
    exposure->SetResultExposure();
    EXPECT_TRUE(exposure->Mastered(false));
    exposure->BeginRound();
    EXPECT_FALSE(exposure->Mastered(true));
    // Assessment: the round's completion, whatever the answers.
    LMLesson* assessment = Start(kAssessment);
    assessment->BeginRound();
    assessment->SetResultFailure(kAddress, 101);
    EXPECT_TRUE(assessment->Mastered(true));
    EXPECT_FALSE(assessment->Mastered(false));
    // Practice without skills, and a type of no rule.
    TraceCapture trace;
    EXPECT_FALSE(Start(kUnordered)->Mastered(true));
    EXPECT_TRUE(Traced(trace, "No skills attached to this lesson!"));
    EXPECT_FALSE(Start(kOther)->Mastered(true));
    EXPECT_TRUE(Traced(trace, "LMLesson::Mastered() - unsupported lesson type"));
    // Without a round record nothing counts.
    LMLesson* unstarted = m_keeper.GetLessonManager()->MakeLesson(kExposure);
    EXPECT_FALSE(unstarted->Mastered(true));
    EXPECT_FALSE(unstarted->RoundAchievedMastery());
    EXPECT_FALSE(unstarted->EndRound(true, true));
    EXPECT_FALSE(unstarted->IsCompleted(true));
    delete unstarted;
}

// Practice lessons are mastered through their first skill, which books the
// results of its address; an Assessment leaves the skill alone.
TEST_F(RoundFixture, ResultsReachTheSkillOfTheirAddressExceptInAssessments) {
    m_keeper.SetSkillMasteryFlag(true);
    LMLesson* practice = Start(kPractice);
    LMSkill* skill = practice->GetSkill(kAddress);
    ASSERT_NE(skill, nullptr);
    ASSERT_NE(skill->GetLevelRecord(), nullptr);
    skill->AddPendingQuestions(1, 0); // one question of each sublevel handed out
    skill->AddPendingQuestions(1, 1);
    practice->BeginRound();
    practice->SetResultSuccess(kAddress, 101);
    EXPECT_FALSE(practice->Mastered(true)); // sublevel 2 not answered yet
    practice->SetResultSuccess(kAddress, 102);
    practice->SetResultSuccess(kAddress, 102); // not handed out: not counted
    practice->SetResultFailure(kNoSkill, 101);
    EXPECT_TRUE(practice->Mastered(true));
    ASSERT_TRUE(practice->EndRound(true, true));
    std::vector<DayRow> rows = Booked(kPractice);
    ASSERT_EQ(rows.size(), 1u);
    // 3 of 4 right (75 per cent), not achieved at 80, two results counted.
    EXPECT_EQ(rows[0].stats, std::vector<uint32_t>{0x00030001});
    EXPECT_EQ(rows[0].results, std::vector<uint32_t>{0x2000 | 0x800 | 0x100 | 75});
    EXPECT_EQ(skill->GetLevelRecord()->GetSubLevelU32Value(2, K("ItemCount")), 1);

    LMLesson* assessment = Start(kAssessment);
    LMSkill* assessed = assessment->GetSkill(kAddress);
    assessed->AddPendingQuestions(1, 0);
    ASSERT_TRUE(Play(assessment, 1, 0, kAddress));
    EXPECT_EQ(Booked(kAssessment)[0].results, std::vector<uint32_t>{0x0D64}); // nothing counted
    EXPECT_EQ(assessed->GetPendingQuestions(101), 1);
    EXPECT_EQ(assessed->GetLevelRecord()->GetSubLevelU32Value(1, K("ItemCount")), 1); // before
}

TEST_F(RoundFixture, EndRoundComposesStatsAndResults) {
    // A completed Review round of 8/2 at 80 naming no skill of the lesson.
    LMLesson* review = Start(kReview);
    ASSERT_TRUE(Play(review, 8, 2));
    // A round with neither questions nor exposure books nothing.
    EXPECT_FALSE(Play(review, 0, 0));
    std::vector<DayRow> rows = Booked(kReview);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, kDec16);
    EXPECT_EQ(rows[0].stats, std::vector<uint32_t>{0x00080002});
    EXPECT_EQ(rows[0].results, std::vector<uint32_t>{0x00000D50});
    // Exposure in another lesson type is booked without its bit.
    review->BeginRound();
    review->SetResultExposure();
    ASSERT_TRUE(review->EndRound(false, false));
    EXPECT_EQ(Booked(kReview)[0].results.back(), 0u);
    EXPECT_TRUE(m_keeper.GetCurrentUser()->IsDirty());

    // Exposure: Stats 0 and only the mastered, exposure and completed bits.
    LMLesson* exposure = Start(kExposure);
    EXPECT_FALSE(Play(exposure, 0, 0));
    EXPECT_EQ(Booked(kExposure).size(), 0u);
    exposure->BeginRound();
    exposure->SetResultExposure();
    exposure->SetResultSuccess(kNoSkill, 1);
    ASSERT_TRUE(exposure->EndRound(true, exposure->Mastered(true)));
    rows = Booked(kExposure);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stats, std::vector<uint32_t>{0});
    EXPECT_EQ(rows[0].results, std::vector<uint32_t>{0x00000B00});
}

// Counts past their fields are held at the field's largest value, so no
// field spills into its neighbour.
TEST_F(RoundFixture, CountsPastTheirFieldsAreHeld) {
    LMLesson* review = Start(kReview);
    ASSERT_TRUE(Play(review, 3, 70000));
    ASSERT_TRUE(Play(review, 70000, 2));
    m_keeper.SetSkillMasteryFlag(false);
    LMLesson* practice = Start(kPractice);
    practice->GetSkill(kAddress)->AddPendingQuestions(300, 0);
    ASSERT_TRUE(Play(practice, 300, 0, kAddress));
    std::vector<DayRow> rows = Booked(kReview);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stats, (std::vector<uint32_t>{0x0003FFFF, 0xFFFF0002}));
    EXPECT_EQ(rows[0].results[0] & 0xFF, 0u); // 3 of 70003
    EXPECT_EQ(rows[0].results[1] & 0xFF, 99u);
    const uint32_t results = Booked(kPractice)[0].results[0];
    EXPECT_EQ((results >> 12) & 0xFF, 255u);
    EXPECT_EQ(results >> 20, 0u);
    EXPECT_EQ(results & 0xFF, 100u);
}

TEST_F(RoundFixture, RoundsOfOneDayShareItsRow) {
    LMLesson* review = Start(kReview);
    ASSERT_TRUE(Play(review, 1, 0));
    ASSERT_TRUE(Play(review, 0, 1));
    // The round record follows its child through a new sign-in.
    NextDay();
    ASSERT_TRUE(Play(review, 2, 0));
    std::vector<DayRow> rows = Booked(kReview);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].date, kDec16);
    EXPECT_EQ(rows[0].stats, (std::vector<uint32_t>{0x00010000, 0x00000001}));
    EXPECT_EQ(rows[1].date, kDec17);
    EXPECT_EQ(rows[1].stats, std::vector<uint32_t>{0x00020000});
    EXPECT_EQ(rows[1].results.size(), 1u);
}

// A round record belongs to the child it was made for: with another child or
// a read-only record signed in, nothing is booked anywhere.
TEST_F(RoundFixture, ARoundBooksOnlyIntoItsOwnWritableChild) {
    LMLesson* review = Start(kReview);
    SignIn("Bob");
    EXPECT_FALSE(Play(review, 5, 0));
    EXPECT_EQ(Booked(kReview).size(), 0u);
    EXPECT_FALSE(review->IsCompleted(true));
    SignIn("Ann");
    EXPECT_EQ(Booked(kReview).size(), 0u);
    ASSERT_TRUE(Play(review, 5, 0));
    ASSERT_EQ(m_keeper.FlushUsers(), 0);
    SignIn("Ann", true);
    EXPECT_FALSE(Play(review, 5, 0));
    EXPECT_EQ(Booked(kReview)[0].stats.size(), 1u);
    EXPECT_TRUE(review->IsCompleted(false)); // still readable
}

TEST_F(RoundFixture, CompletionIsTheNewestRoundOrAnyRound) {
    EXPECT_FALSE(m_keeper.IsLessonCompleted(true)); // no activity yet
    LMLesson* review = Start(kReview);
    EXPECT_FALSE(m_keeper.IsLessonCompleted(false));
    ASSERT_TRUE(Play(review, 10, 0)); // mastered
    ASSERT_TRUE(Play(review, 0, 10)); // not
    EXPECT_FALSE(m_keeper.IsLessonCompleted(false));
    EXPECT_TRUE(m_keeper.IsLessonCompleted(true));
    // A day without rounds looks back at the newest round, writing nothing.
    NextDay();
    EXPECT_FALSE(m_keeper.IsLessonCompleted(false));
    EXPECT_TRUE(m_keeper.IsLessonCompleted(true));
    EXPECT_EQ(Booked(kReview).size(), 1u);
    ASSERT_TRUE(Play(review, 10, 0));
    EXPECT_TRUE(m_keeper.IsLessonCompleted(false));
    // Back on the 16th (a clock set back), the later row is not looked at.
    HostClockReset();
    HostDateTime earlier{2026, 12, 0, 16, 10, 0, 0, 0};
    ASSERT_EQ(HostClockSetStartDate(earlier), 0);
    SignIn("Ann");
    EXPECT_FALSE(m_keeper.IsLessonCompleted(false));
    EXPECT_TRUE(m_keeper.IsLessonCompleted(true));
}

TEST_F(RoundFixture, MasteredBeforeIsTheLastRoundsAchievedMastery) {
    struct Case {
        bool flag;
        uint32_t lastSuccesses;
        bool masteredBefore;
    };
    const Case cases[] = {{true, 10, true}, {true, 5, false}, {false, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.lastSuccesses));
        m_keeper.SetSkillMasteryFlag(c.flag);
        LMLesson* review = Start(kReview);
        ASSERT_TRUE(Play(review, 0, 10));
        ASSERT_TRUE(Play(review, c.lastSuccesses, 10 - c.lastSuccesses, kNoSkill, false));
        review->StartActivity(true);
        EXPECT_EQ(review->IsMasteredBefore(), c.masteredBefore);
    }
    // Cached until the next start or mastery test.
    m_keeper.SetSkillMasteryFlag(true);
    LMLesson* practice = Start(kPractice, true);
    EXPECT_FALSE(practice->IsMasteredBefore());
    ASSERT_TRUE(Play(practice, 10, 0)); // Mastered() clears the cache
    EXPECT_TRUE(practice->IsMasteredBefore());
    ASSERT_TRUE(Play(practice, 0, 10, kNoSkill, true));
    EXPECT_FALSE(practice->IsMasteredBefore());
}

TEST_F(RoundFixture, SummariesNumberTheRoundsOfTheirRange) {
    LMLesson* review = Start(kReview);
    ASSERT_TRUE(Play(review, 10, 0));
    ASSERT_TRUE(Play(review, 0, 10, kNoSkill, false));
    NextDay();
    ASSERT_TRUE(Play(review, 3, 1));
    NextDay();
    ASSERT_TRUE(Play(review, 1, 1, kNoSkill, false));

    LMLessonSummary* all = m_keeper.CreateLessonSummary(1, 1, kReview, 0, 0);
    ASSERT_EQ(all->GetRoundCount(), 4u);
    LMSummaryRound round;
    ASSERT_TRUE(all->GetRound(3, &round));
    EXPECT_EQ(round.successes, 3u);
    EXPECT_EQ(round.answers, 4u);
    EXPECT_EQ(round.percentage, 75u);
    EXPECT_TRUE(round.completed);
    EXPECT_FALSE(round.mastered);
    EXPECT_FALSE(round.achieved);
    EXPECT_FALSE(all->GetRound(0, &round));
    EXPECT_FALSE(all->GetRound(5, &round));
    EXPECT_EQ(all->GetCumulativePercentage(), (10u + 3 + 1) * 100 / 26);
    uint32_t month = 0, day = 0, year = 0;
    EXPECT_FALSE(all->GetLastRoundCompleted(&month, &day, &year));
    ASSERT_TRUE(all->GetFirstCompleted(&month, &day, &year));
    EXPECT_EQ(month * 10000 + day * 100 + year % 100, 121626u);
    EXPECT_TRUE(all->IsCompleted());
    EXPECT_EQ(all->GetPercent(), all->GetCumulativePercentage());
    EXPECT_EQ(all->GetKindKey(), K("Review"));
    m_keeper.DeleteLessonSummary(all);

    // Day bounds: the first row on or after the start, the last on or
    // before the end.
    const int64_t today = m_keeper.GetCurrentUser()->GetOpenTime();
    struct Case {
        int64_t start, end;
        uint32_t rounds, percentage;
        bool lastCompleted;
    };
    const Case cases[] = {
        {today - kDay, today - kDay, 1, 75, true}, // the 17th alone: 3/4
        {today - 2 * kDay, today - kDay, 3, 13 * 100 / 24, true},
        {today - kDay, 0, 2, 4 * 100 / 6, false},
        {today + kDay, 0, 0, 0, false},     // after the last row
        {0, today - 3 * kDay, 0, 0, false}, // before the first row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        LMLessonSummary* summary = m_keeper.CreateLessonSummary(1, 1, kReview, c.start, c.end);
        EXPECT_EQ(summary->GetRoundCount(), c.rounds);
        EXPECT_EQ(summary->GetCumulativePercentage(), c.percentage);
        EXPECT_EQ(summary->GetLastRoundCompleted(&month, &day, &year), c.lastCompleted);
        m_keeper.DeleteLessonSummary(summary);
    }
}

TEST_F(RoundFixture, TheCumulativePercentageWeighsEveryAnswer) {
    LMLesson* review = Start(kReview);
    ASSERT_TRUE(Play(review, 10, 0));
    ASSERT_TRUE(Play(review, 0, 10));
    LMLessonSummary* summary = m_keeper.CreateLessonSummary(1, 1, kReview, 0, 0);
    EXPECT_EQ(summary->GetCumulativePercentage(), 50u);
    m_keeper.DeleteLessonSummary(summary);
    // No answers at all.
    LMLessonSummary* exposure = m_keeper.CreateLessonSummary(1, 1, kExposure, 0, 0);
    EXPECT_EQ(exposure->GetRoundCount(), 0u);
    EXPECT_EQ(exposure->GetPercent(), 0u);
    EXPECT_FALSE(exposure->IsCompleted());
    EXPECT_EQ(exposure->GetKindKey(), K("Exposure"));
    m_keeper.DeleteLessonSummary(exposure);
}

// A summary of any lesson leaves the current position, its packet and its
// lesson as they are; a lesson outside its packet has no rounds.
TEST_F(RoundFixture, SummariesLeaveTheCurrentLessonAlone) {
    LMLesson* review = Start(kReview);
    ASSERT_TRUE(Play(review, 4, 0));
    struct Case {
        uint32_t pack, packet;
        int32_t lesson;
        bool known;
        uint32_t rounds;
    };
    const Case cases[] = {{1, 1, kReview, true, 1}, {1, 2, 3, true, 0},  {2, 1, 1, true, 0},
                          {1, 1, 7, false, 0},      {1, 1, 0, false, 0}, {1, 3, 1, false, 0},
                          {3, 1, 1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pack) + "." + std::to_string(c.packet) + "." +
                     std::to_string(c.lesson));
        LMLessonSummary* summary = m_keeper.CreateLessonSummary(c.pack, c.packet, c.lesson, 0, 0);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->GetLesson() != nullptr, c.known);
        EXPECT_EQ(summary->GetRoundCount(), c.rounds);
        EXPECT_EQ(summary->GetKindKey(), c.known ? K("Review") : 0u);
        m_keeper.DeleteLessonSummary(summary);
        EXPECT_EQ(m_keeper.GetCurrentPack(), 1u);
        EXPECT_EQ(m_keeper.GetCurrentPacket(), 1u);
        EXPECT_EQ(m_keeper.GetLessonManager()->GetCurrentLesson(), review);
    }
    ASSERT_TRUE(Play(review, 0, 4)); // the current lesson still plays
    EXPECT_EQ(Booked(kReview)[0].stats.size(), 2u);
}

TEST_F(RoundFixture, TheLessonLogGetsOneRowPerLesson) {
    ASSERT_TRUE(m_keeper.SelectPacket(2, false));
    LMLesson* third = Start(3);
    ASSERT_TRUE(Play(third, 10, 0));
    ASSERT_TRUE(Play(third, 5, 5, kNoSkill, true));
    ASSERT_TRUE(m_keeper.LogLesson(3));
    EXPECT_FALSE(m_keeper.LogLesson(4)); // outside the packet: nothing written
    EXPECT_FALSE(m_keeper.LogLesson(0));
    ASSERT_EQ(m_keeper.FlushUsers(), 0);
    // Read back from disk by another keeper.
    TUTREC next;
    ASSERT_TRUE(next.Initialize(nullptr, true, false));
    ASSERT_TRUE(next.OpenUser(Str("Ann"), true, true, true));
    QVUser* child = next.GetCurrentUser();
    auto value = [&](const char* key, int32_t row) -> int64_t {
        UtVariant out;
        if (!child->GetProductData(Str("Garden"), Str("LessonLog:1:2"), K(key), out, row) ||
            out.GetType() != UT_TYPE_ULONG)
            return -1;
        return out.GetU32();
    };
    EXPECT_EQ(value("LastDate", 2), kDec16);
    EXPECT_EQ(value("Complete", 2), 1);
    EXPECT_EQ(value("CumulativePct", 2), 75);
    EXPECT_EQ(value("LessonID", 2), 103);
    EXPECT_EQ(value("LastDate", 3), -1);
    UtData* store = child->GetStore();
    const UtString sub("LessonLog:1:2"), app("Garden");
    UtDict* log = child->ResolveProductPath(Str("Products"), &app, nullptr, &sub, false);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(store->GetRowCount(log), 3u);

    // A lesson without rounds is logged as not completed, at 0.
    ASSERT_TRUE(m_keeper.LogLesson(1));
    UtVariant out;
    ASSERT_TRUE(m_keeper.GetCurrentUser()->GetProductData(Str("Garden"), Str("LessonLog:1:2"),
                                                          K("Complete"), out, 0));
    EXPECT_EQ(out.GetType(), uint32_t(UT_TYPE_ULONG));
    EXPECT_EQ(out.GetU32(), 0u);
    // Without a child nothing is logged.
    SignIn("");
    EXPECT_FALSE(m_keeper.LogLesson(3));
}

// A round booked and saved while every changing file call from the n-th on
// fails, as a crash there leaves the disk: a fresh keeper finds the child's
// results with the earlier round, or with both, never with a torn day row.
TEST(RoundSaves, BookedRoundsSurviveASaveInterruptedAnywhere) {
    TraceCapture quiet;
    bool completed = false;
    for (uint64_t n = 1; !completed && n < 200; ++n) {
        SCOPED_TRACE("changing call " + std::to_string(n));
        LocationSandbox box("[TUTREC]\n");
        ASSERT_TRUE(WriteLearning(box));
        {
            auto keeper = std::make_unique<TUTREC>();
            ASSERT_TRUE(keeper->Initialize(nullptr, true, false));
            ASSERT_TRUE(keeper->OpenUser(Str("Ann"), false, true, false));
            LMLesson* review = keeper->GetLessonManager()->GetCurrentLesson();
            review->StartActivity(false);
            ASSERT_TRUE(Play(review, 4, 0));
            ASSERT_EQ(keeper->FlushUsers(), 0);
            FailChangesFrom fail(n);
            ASSERT_TRUE(Play(review, 0, 4));
            keeper->LogLesson(1); // may fail with the disk
            keeper->FlushUsers();
            completed = fail.Count() < n;
            keeper.reset(); // the end of the program: its own saves fail too
        }
        TUTREC fresh;
        ASSERT_TRUE(fresh.Initialize(nullptr, true, false));
        ASSERT_TRUE(fresh.OpenUser(Str("Ann"), true, true, true));
        const std::vector<DayRow> rows = BookedRows(fresh.GetCurrentUser(), kReview, "1:1");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].stats.size(), rows[0].results.size());
        ASSERT_GE(rows[0].stats.size(), 1u);
        EXPECT_LE(rows[0].stats.size(), 2u);
        EXPECT_EQ(rows[0].stats[0], 0x00040000u);
        if (completed) {
            EXPECT_EQ(rows[0].stats.size(), 2u);
        }
    }
    EXPECT_TRUE(completed);
}

// A lesson whose results cell holds something else keeps it: nothing is
// booked over it and the queries find no rounds.
TEST_F(RoundFixture, AResultsCellOfAnotherTypeIsLeftAsItIs) {
    QVUser* child = m_keeper.GetCurrentUser();
    const UtString lessons("Lessons"), app("Garden"), path("State:1:1");
    UtDict* state = child->ResolveProductPath(Str("Curriculum"), &lessons, &app, &path, true);
    ASSERT_NE(state, nullptr);
    const uint32_t seven = 7;
    ASSERT_EQ(UtDataSetU32(child->GetStore(), state, K("Performance"), &seven, 0), 0);
    LMLesson* review = Start(kReview);
    EXPECT_FALSE(Play(review, 5, 0));
    EXPECT_FALSE(review->IsCompleted(true));
    LMLessonSummary* summary = m_keeper.CreateLessonSummary(1, 1, kReview, 0, 0);
    EXPECT_EQ(summary->GetRoundCount(), 0u);
    m_keeper.DeleteLessonSummary(summary);
    const uint32_t* kept = UtDataGetU32Ptr(child->GetStore(), state, K("Performance"), 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, 7u);
}

// Without lessons the record keeper answers no lesson: a summary of no
// rounds, no completion, no log.
TEST(RoundKeeper, WithoutLessonsNothingIsCountedOrLogged) {
    LocationSandbox box;
    TUTREC keeper;
    ASSERT_TRUE(keeper.Initialize(nullptr, true, false));
    ASSERT_EQ(keeper.GetLessonManager(), nullptr);
    ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
    LMLessonSummary* summary = keeper.CreateLessonSummary(1, 1, 1, 0, 0);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetLesson(), nullptr);
    EXPECT_EQ(summary->GetRoundCount(), 0u);
    EXPECT_EQ(summary->GetPercent(), 0u);
    EXPECT_FALSE(summary->IsCompleted());
    keeper.DeleteLessonSummary(summary);
    EXPECT_FALSE(keeper.IsLessonCompleted(true));
    EXPECT_FALSE(keeper.LogLesson(1));
}
