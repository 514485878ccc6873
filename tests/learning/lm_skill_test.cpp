#include "learning/lm_skill.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"
#include "learning/lm_lesson_results.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"
#include "tests/learning/records_test_util.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

void SetU32(UtData* data, UtDict* container, const char* key, uint32_t value, int32_t row) {
    ASSERT_EQ(UtDataSetU32(data, container, K(key), &value, row), 0);
}

// A lesson's skill table with one row: skill 1:2:3:4 at level 1.
UtData SkillRow(uint32_t start, uint32_t end) {
    UtData table;
    const char* keys[] = {"SubjectID", "TopicID", "SubTopicID", "SkillID"};
    for (uint32_t i = 0; i < 4; ++i)
        SetU32(&table, nullptr, keys[i], i + 1, 0);
    SetU32(&table, nullptr, "Level", 1, 0);
    SetU32(&table, nullptr, "StartSubLevel", start, 0);
    SetU32(&table, nullptr, "EndSubLevel", end, 0);
    return table;
}

// One sublevel's arrays of the progress row.
struct SubLevel {
    uint32_t number, id, minimum, itemCount;
};

// A keeper with the child "Ann" signed in and no content.
class SkillFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_keeper.Initialize(nullptr, true, false));
        ASSERT_TRUE(m_keeper.OpenUser(Str("Ann"), false, true, false));
        m_child = m_keeper.GetCurrentUser();
        ASSERT_NE(m_child, nullptr);
    }

    // The child's progress on level 1 of skill 1:2:3:4 with the sublevels.
    UtDict* WriteProgress(const std::vector<SubLevel>& subLevels) {
        UtDict* progress = m_child->ResolveProductPath(
            Str("Curriculum"), &m_keeper.GetCurriculumName(), &kFirst, &kSecondApp, true);
        EXPECT_NE(progress, nullptr);
        UtData* store = m_child->GetStore();
        SetU32(store, progress, "LevelNumber", 1, 0);
        for (uint32_t i = 0; i < subLevels.size(); ++i) {
            const SubLevel& s = subLevels[i];
            const uint32_t values[] = {s.number, s.id, s.minimum, s.itemCount};
            const char* keys[] = {"SubLevel", "SubLevelID", "MinSubLevelQuestions", "ItemCount"};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(UtDataSetU32ArrayElement(store, progress, K(keys[k]), values[k], 0, i),
                          0);
        }
        return progress;
    }

    // The level's results by day in the progress row.
    UtData* Performance(UtDict* progress) {
        UtData* store = m_child->GetStore();
        if (UtData* found = UtDataGetDataPtr(store, progress, K("Performance"), 0))
            return found;
        const UtData empty;
        EXPECT_EQ(UtDataSetData(store, progress, K("Performance"), &empty, 0), 0);
        return UtDataGetDataPtr(store, progress, K("Performance"), 0);
    }

    // Puts count copies of id at elements from of a day row's array (written
    // back to front, so the array grows once).
    void Fill(UtData* performance, int32_t row, const char* key, uint32_t id, uint32_t count,
              uint32_t from = 0) {
        for (uint32_t i = from + count; i-- > from;)
            ASSERT_EQ(UtDataSetU32ArrayElement(performance, nullptr, K(key), id, row, i), 0);
    }

    RKSkillLevel* Level(LMSkill& skill, uint32_t mastery) {
        m_levels.emplace_back(new RKSkillLevel(
            m_child, nullptr, &skill, m_keeper.GetCurriculumName(), Str("QVApp"), 1, mastery, 0));
        return m_levels.back().get();
    }

    const UtString kFirst{"1:2"};
    const UtString kSecondApp{"3:4:QVApp"};
    LocationSandbox m_box;
    TUTREC m_keeper;
    QVUser* m_child = nullptr;
    std::vector<std::unique_ptr<RKSkillLevel>> m_levels;
};

bool Traced(const TraceCapture& trace, const char* text) {
    for (const std::string& line : trace.Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST_F(SkillFixture, AddressAndSublevelBoundsComeFromTheRow) {
    UtData table = SkillRow(0, 2);
    LMSkill skill(&m_keeper, &table, 0);
    UtString address;
    skill.GetAddress(&address);
    EXPECT_EQ(StringText(address), "1:2:3:4");
    EXPECT_EQ(StringText(skill.GetAddressFirstHalf()), "1:2");
    EXPECT_EQ(StringText(skill.GetAddressSecondHalf()), "3:4");
    EXPECT_EQ(skill.GetStartSubLevel(), 1); // 0 counts as 1
    EXPECT_EQ(skill.GetEndSubLevel(), 2);
    EXPECT_EQ(skill.GetCurrentSubLevel(), -1);
    EXPECT_EQ(skill.GetLevel(), 1);
    // Without content the links stay empty and nothing is handed out.
    EXPECT_EQ(skill.GetSkillContainer(), nullptr);
    EXPECT_EQ(skill.GetSubLevelTable(), nullptr);
    EXPECT_EQ(skill.GetSkillLevelsTable(), nullptr);
    EXPECT_EQ(skill.GetContentParams(K("MCContent")), nullptr);
}

// Mastery of one sublevel (id 101, minimum 5) by its item count and its
// answers over the days, at a mastery percentage, with and without force.
TEST_F(SkillFixture, SublevelMasteryCountsAttemptsAndAnswersIn32Bits) {
    struct Case {
        uint32_t itemCount, successes, failures, mastery;
        bool force, mastered;
        uint32_t percentage;
    };
    const Case cases[] = {
        {4, 4, 0, 80, false, false, 100},            // too few attempts, all right
        {5, 4, 1, 80, false, true, 80},              // 4 of 5 at 80
        {5, 4, 1, 85, false, false, 80},             // not at 85
        {5, 1, 4, 80, true, true, 20},               // force: enough attempts suffice
        {4, 1, 3, 80, true, false, 25},              // force, too few attempts
        {5, 0, 0, 0, true, false, 0},                // never answered
        {100000, 70000, 30000, 70, false, true, 70}, // counts past 16 bits
        {100000, 70000, 30000, 71, false, false, 70},
        {40000, 5, 0, 80, false, true, 100}, // attempts past 32767
    };
    int index = 0;
    for (const Case& c : cases) {
        UtDict* progress = WriteProgress({{1, 101, 5, c.itemCount}, {2, 102, 5, 0}});
        UtData* performance = Performance(progress);
        performance->Clear();
        SetU32(performance, nullptr, "Date", 0x0C1107EA, 0);
        Fill(performance, 0, "Success", 101, c.successes);
        Fill(performance, 0, "Failure", 101, c.failures);
        // Answers of the other sublevel are not counted.
        Fill(performance, 0, "Failure", 102, 3, c.failures);
        UtData table = SkillRow(1, 2);
        LMSkill skill(&m_keeper, &table, 0);
        RKSkillLevel* level = Level(skill, c.mastery);
        ASSERT_TRUE(level->HasResults());
        RKSubLevelStats stats{};
        EXPECT_EQ(level->IsSubLevelMastered(1, c.force, &stats), c.mastered) << "case " << index;
        EXPECT_EQ(stats.successes, c.successes) << "case " << index;
        EXPECT_EQ(stats.failures, c.failures) << "case " << index;
        EXPECT_EQ(stats.percentage, c.percentage) << "case " << index;
        EXPECT_EQ(stats.attempts, c.itemCount) << "case " << index;
        EXPECT_EQ(stats.minimum, 5u) << "case " << index;
        // Without asking for the stats, too few attempts are not counted.
        RKSubLevelStats counted{};
        level->GetSubLevelStats(1, &counted, false);
        EXPECT_EQ(counted.successes, c.itemCount >= 5 ? c.successes : 0u) << "case " << index;
        // The record starts past a mastered first sublevel.
        EXPECT_EQ(level->GetCurrentSubLevel(), c.mastered && !c.force ? 2 : 1) << "case " << index;
        ++index;
    }
}

TEST_F(SkillFixture, SublevelsIdsAndValuesOfTheLevelRow) {
    WriteProgress({{1, 101, 5, 3}, {2, 102, 6, 0}});
    UtData table = SkillRow(1, 2);
    LMSkill skill(&m_keeper, &table, 0);
    RKSkillLevel* level = Level(skill, 80);
    EXPECT_EQ(level->SubLevelToId(2), 102);
    EXPECT_EQ(level->SubLevelToId(3), -1);
    EXPECT_EQ(level->IdToSubLevel(101), 1);
    EXPECT_EQ(level->IdToSubLevel(999), -1);
    EXPECT_EQ(level->IndexOfSubLevel(2), 1);
    EXPECT_EQ(level->GetSubLevelU32Value(2, K("MinSubLevelQuestions")), 6);
    EXPECT_EQ(level->GetSubLevelU32Value(1, K("NoSuchColumn")), -1);
    EXPECT_TRUE(level->SetSubLevelU32Value(1, K("ItemCount"), 9));
    EXPECT_EQ(level->GetSubLevelU32Value(1, K("ItemCount")), 9);
    TraceCapture trace;
    EXPECT_FALSE(level->SetSubLevelU32Value(7, K("ItemCount"), 1));
    EXPECT_TRUE(Traced(trace, "subLevelIndex not found"));
    EXPECT_FALSE(level->AreSubLevelsMastered(2, 1, true));
}

TEST_F(SkillFixture, ResultsOfOneDayShareItsRowAndAttemptsRaiseTheItemCount) {
    UtDict* progress = WriteProgress({{1, 101, 5, 0}, {2, 102, 5, 0}});
    UtData table = SkillRow(1, 2);
    LMSkill skill(&m_keeper, &table, 0);
    RKSkillLevel* level = Level(skill, 80);
    level->RecordSuccess(101);
    level->RecordFailure(102);
    level->RecordSuccess(102);
    level->RecordAttempt(101);
    TraceCapture trace;
    level->RecordAttempt(555); // no sublevel: booked, nothing counted
    EXPECT_TRUE(Traced(trace, "subLevelIndex not found"));
    UtData* performance = UtDataGetDataPtr(m_child->GetStore(), progress, K("Performance"), 0);
    ASSERT_NE(performance, nullptr);
    const LMLessonResults results(performance);
    ASSERT_EQ(results.GetRowCount(), 1u);
    EXPECT_EQ(results.GetDate(0), LMPackDate(m_child->GetOpenTime()));
    EXPECT_EQ(results.GetArraySize(0, K("Success")), 2u);
    EXPECT_EQ(results.GetArraySize(0, K("Failure")), 1u);
    EXPECT_EQ(results.GetArraySize(0, K("QuestionAttempt")), 2u);
    EXPECT_EQ(level->GetSubLevelU32Value(1, K("ItemCount")), 1);
    EXPECT_EQ(level->GetSubLevelU32Value(2, K("ItemCount")), 0);
    EXPECT_TRUE(m_child->IsDirty());
    // The booked results reach the disk with the next save.
    EXPECT_EQ(m_keeper.FlushUsers(), 0);
    EXPECT_TRUE(m_box.Tree().Exists(DatabaseDir() + "/QVU0000/Curriculum/QV/1/2"));
}

TEST_F(SkillFixture, AResultNeverHandedOutIsBookedButNotCounted) {
    UtDict* progress = WriteProgress({{1, 101, 5, 0}});
    UtData table = SkillRow(1, 1);
    LMSkill skill(&m_keeper, &table, 0);
    // Without a level record nothing can be booked.
    EXPECT_FALSE(skill.SetResultSuccess(101));
    EXPECT_EQ(skill.StartActivity(false), 1);
    EXPECT_FALSE(skill.SetResultSuccess(101));
    EXPECT_FALSE(skill.SetResultFailure(101));
    EXPECT_EQ(skill.GetLevelRecord()->GetSubLevelU32Value(1, K("ItemCount")), 0);
    UtData* performance = UtDataGetDataPtr(m_child->GetStore(), progress, K("Performance"), 0);
    ASSERT_NE(performance, nullptr);
    const LMLessonResults results(performance);
    EXPECT_EQ(results.GetArraySize(0, K("Success")), 1u);
    EXPECT_EQ(results.GetArraySize(0, K("Failure")), 1u);
    EXPECT_EQ(results.GetArraySize(0, K("QuestionAttempt")), 0u);
    EXPECT_FALSE(skill.IsMastered(false));
    skill.ReleaseLevelRecord();
    EXPECT_EQ(skill.GetLevelRecord(), nullptr);
}

// Question rows: their "tsBasicParams" and "tsSeqItems" tables resolved in
// place; an item that cannot be had (no content archives here) fails.
TEST(LMSkillRows, QuestionRowsResolveTheirTables) {
    UtData packet;
    const uint32_t zero = 0;
    ASSERT_EQ(UtDataSetU32(&packet, nullptr, K("Other"), &zero, 0), 0);
    EXPECT_FALSE(ResolveBasicParamsOfRow(&packet, nullptr, 0));
    EXPECT_FALSE(ResolveSeqItemsOfRow(&packet, nullptr, 0));
    EXPECT_FALSE(ResolveSeqItemsOfRow(&packet, nullptr, 5));

    UtData params; // a parameter of no item kind: nothing to resolve
    const UtString number("Number");
    UtDataSetString(&params, nullptr, K("ValueType"), &number, 0);
    ASSERT_EQ(UtDataSetData(&packet, nullptr, K("tsBasicParams"), &params, 0), 0);
    EXPECT_TRUE(ResolveBasicParamsOfRow(&packet, nullptr, 0));
    const UtString item("CI");
    const int32_t missing = 4242;
    UtDataSetString(&params, nullptr, K("ValueType"), &item, 1);
    UtDataSetS32(&params, nullptr, K("ValueCI"), &missing, 1);
    ASSERT_EQ(UtDataSetData(&packet, nullptr, K("tsBasicParams"), &params, 1), 0);
    EXPECT_FALSE(ResolveBasicParamsOfRow(&packet, nullptr, 1));

    UtData items; // ids below 0 are left as they are
    const int32_t none = -1;
    UtDataSetS32(&items, nullptr, K("ContentItemID"), &none, 0);
    UtDataSetS32(&items, nullptr, K("ContentItemID"), &none, 1);
    ASSERT_EQ(UtDataSetData(&packet, nullptr, K("tsSeqItems"), &items, 0), 0);
    EXPECT_TRUE(ResolveSeqItemsOfRow(&packet, nullptr, 0));
    UtDataSetS32(&items, nullptr, K("ContentItemID"), &missing, 1);
    ASSERT_EQ(UtDataSetData(&packet, nullptr, K("tsSeqItems"), &items, 1), 0);
    EXPECT_FALSE(ResolveSeqItemsOfRow(&packet, nullptr, 1));
}

// A skill is mastered when every sublevel from its start to its end is; the
// round's achieved mastery forces sublevels with enough attempts.
TEST_F(SkillFixture, ASkillIsMasteredWhenAllItsSublevelsAre) {
    UtDict* progress = WriteProgress({{1, 101, 2, 2}, {2, 102, 2, 2}, {3, 103, 2, 0}});
    UtData* performance = Performance(progress);
    SetU32(performance, nullptr, "Date", 0x0C1107EA, 0);
    Fill(performance, 0, "Success", 101, 2);
    Fill(performance, 0, "Success", 102, 1, 2);
    Fill(performance, 0, "Failure", 102, 1);
    m_keeper.SetMasteryPercentage(80);
    UtData firstTwo = SkillRow(1, 2);
    LMSkill skill(&m_keeper, &firstTwo, 0);
    EXPECT_FALSE(skill.IsMastered(false)); // sublevel 2 at 50 per cent
    EXPECT_EQ(skill.GetCurrentSubLevel(), 2);
    EXPECT_TRUE(skill.IsMastered(true));        // forced: enough attempts
    EXPECT_EQ(skill.GetLevelRecord(), nullptr); // the record was a temporary one
    UtData all = SkillRow(1, 3);
    LMSkill three(&m_keeper, &all, 0);
    EXPECT_FALSE(three.IsMastered(true)); // sublevel 3 has no attempts
    EXPECT_EQ(three.StartActivity(true), 3);
}
