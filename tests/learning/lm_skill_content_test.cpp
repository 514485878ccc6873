// Skills linked to managed content: the level's containers, the progress
// table built from the level tables, and results that count.
#include "learning/lm_skill.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"
#include "learning/cm_content_manager.h"
#include "learning/lm_lesson_results.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"
#include "tests/learning/records_test_util.h"
#include "tools/content/learning_content_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Tests how a skill row ties into written content and into a child's stored progress. The fixture
// writes one skill, starts a keeper over it and signs in a child; each test then builds a one-row
// skill table and hands it to LMSkill. From there the path runs from content links to the progress
// table derived from the levels, then to results booked in the child's store. Starting an activity
// comes before booking, because it sets up the level record and, if needed, the progress row. One
// test saves and reads the outcome back through a second keeper.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// Skill 1:2:3:4 with level 1 (id 10: sublevels 101 with its own minimum 5
// and a content group, 102 taking the level's minimum 4) and level 2 (id 20:
// sublevel 201).
const LearningSkill kSkill{
    {1, 2, 3, 4}, {{1, 10, {{1, 101, 5, 100}, {2, 102, 0, 0}}, 4}, {2, 20, {{1, 201, 3, 0}}, 0}}};

// Builds row 0 of a lesson's skill table. The four address ids are the loop index plus one, giving
// 1:2:3:4, which must match kSkill or the skill finds no content. Zero for start or end goes in
// unchanged, leaving LMSkill to interpret it.
UtData SkillRow(uint32_t level, uint32_t start, uint32_t end) {
    UtData table;
    const char* keys[] = {"SubjectID", "TopicID", "SubTopicID", "SkillID"};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t id = i + 1;
        UtDataSetU32(&table, nullptr, K(keys[i]), &id, 0);
    }
    UtDataSetU32(&table, nullptr, K("Level"), &level, 0);
    UtDataSetU32(&table, nullptr, K("StartSubLevel"), &start, 0);
    UtDataSetU32(&table, nullptr, K("EndSubLevel"), &end, 0);
    return table;
}

// Copies one row's array into a vector, so a single comparison checks length, order and values.
// The element pointer is dereferenced without a null check, which relies on the index staying
// below GetArraySize.
std::vector<uint32_t> Array(UtData* data, UtDict* container, const char* key, int32_t row) {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < data->GetArraySize(container, K(key), row); ++i)
        values.push_back(*UtDataGetU32ArrayElementPtr(data, container, K(key), row, i));
    return values;
}

class SkillContentFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Content is written before the keeper initializes, since the content manager asserted
        // below has to find it.
        ASSERT_TRUE(LearningWriteManagedContent(m_box.App(), {kSkill}));
        ASSERT_TRUE(m_keeper.Initialize(nullptr, true, false));
        ASSERT_NE(m_keeper.GetContentManager(), nullptr);
        ASSERT_TRUE(m_keeper.OpenUser(Str("Ann"), false, true, false));
        m_child = m_keeper.GetCurrentUser();
    }

    // The child's progress container of the skill, or null.
    UtDict* Progress() {
        const UtString first("1:2"), second("3:4:QVApp");
        // The final false asks for a lookup without creating the container. The test of a missing
        // container depends on this: creating it here would defeat its first expectation.
        return m_child->ResolveProductPath(Str("Curriculum"), &m_keeper.GetCurriculumName(), &first,
                                           &second, false);
    }

    // Declared ahead of the keeper so that it is constructed first and destroyed last; the keeper
    // works inside this location for its whole life.
    LocationSandbox m_box;
    TUTREC m_keeper;
    QVUser* m_child = nullptr;
};

} // namespace

TEST_F(SkillContentFixture, TheSkillLinksItsLevelsContainers) {
    UtData row = SkillRow(1, 0, 0);
    LMSkill skill(&m_keeper, &row, 0);
    EXPECT_NE(skill.GetSkillContainer(), nullptr);
    EXPECT_NE(skill.GetSkillInfoContainer(), nullptr);
    ASSERT_NE(skill.GetSkillLevelsTable(), nullptr);
    EXPECT_EQ(skill.GetSkillLevelsTable()->GetRowCount(nullptr), 2u);
    EXPECT_NE(skill.GetLevelContainer(), nullptr);
    EXPECT_NE(skill.GetGroupsContainer(), nullptr);
    EXPECT_NE(skill.GetGeneratedContainer(), nullptr);
    EXPECT_NE(skill.GetPromptContainer(), nullptr);
    ASSERT_NE(skill.GetSubLevelTable(), nullptr);
    EXPECT_EQ(skill.GetSubLevelTable()->GetRowCount(nullptr), 2u);
    // "StartSubLevel" 0 counts as 1, "EndSubLevel" 0 is the last sublevel.
    EXPECT_EQ(skill.GetStartSubLevel(), 1);
    EXPECT_EQ(skill.GetEndSubLevel(), 2);
    EXPECT_NE(skill.GetContentParams(K("MCContent")), nullptr);
    EXPECT_EQ(skill.GetContentParams(K("SeqContent")), nullptr);
    EXPECT_EQ(skill.GetContentParams(K("BasicContent")), nullptr);
    // Another level relinks; a level the skill lacks keeps the links.
    ASSERT_TRUE(skill.SetLevel(2));
    EXPECT_EQ(skill.GetSubLevelTable()->GetRowCount(nullptr), 1u);
    // Keeps the pointer itself, because an equal row count could not tell a kept link from a
    // relinked table.
    UtData* kept = skill.GetSubLevelTable();
    EXPECT_FALSE(skill.SetLevel(9));
    EXPECT_EQ(skill.GetSubLevelTable(), kept);
}

TEST_F(SkillContentFixture, TheProgressTableComesFromTheLevelTables) {
    // The skill stands at level 2, yet the built table must cover level 1 too, one row per level.
    UtData row = SkillRow(2, 1, 0);
    LMSkill skill(&m_keeper, &row, 0);
    UtData table;
    ASSERT_TRUE(BuildSkillProgressTable(&skill, &table));
    ASSERT_EQ(table.GetRowCount(nullptr), 2u);
    EXPECT_EQ(*UtDataGetU32Ptr(&table, nullptr, K("LevelNumber"), 0), 1u);
    EXPECT_EQ(Array(&table, nullptr, "SubLevel", 0), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(Array(&table, nullptr, "SubLevelID", 0), (std::vector<uint32_t>{101, 102}));
    // 101 brings its own minimum of 5; 102 has 0 and so falls back to the level's 4.
    EXPECT_EQ(Array(&table, nullptr, "MinSubLevelQuestions", 0), (std::vector<uint32_t>{5, 4}));
    EXPECT_EQ(Array(&table, nullptr, "ItemCount", 0), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(*UtDataGetU32Ptr(&table, nullptr, K("LevelNumber"), 1), 2u);
    EXPECT_EQ(Array(&table, nullptr, "SubLevelID", 1), (std::vector<uint32_t>{201}));
    // The skill's own level is back.
    EXPECT_EQ(skill.GetLevel(), 2);
    // One row means level 2's sublevels are linked again; level 1 would show two.
    EXPECT_EQ(skill.GetSubLevelTable()->GetRowCount(nullptr), 1u);
    // A skill without level rows gives none.
    UtData other = SkillRow(1, 1, 1);
    // Overwriting SkillID turns the address into 1:2:3:9, which the written content lacks.
    const uint32_t unknown = 9;
    UtDataSetU32(&other, nullptr, K("SkillID"), &unknown, 0);
    LMSkill missing(&m_keeper, &other, 0);
    EXPECT_FALSE(BuildSkillProgressTable(&missing, &table));
}

TEST_F(SkillContentFixture, AMissingProgressContainerIsBuiltAndResultsOfHandedOutQuestionsCount) {
    EXPECT_EQ(Progress(), nullptr);
    UtData row = SkillRow(1, 1, 0);
    LMSkill skill(&m_keeper, &row, 0);
    EXPECT_EQ(skill.StartActivity(false), 1);
    UtDict* progress = Progress();
    ASSERT_NE(progress, nullptr);
    // Both levels get a row, although the activity was started for level 1 alone.
    EXPECT_EQ(m_child->GetStore()->GetRowCount(progress), 2u);
    skill.AddPendingQuestions(2, 0);
    EXPECT_EQ(skill.GetPendingQuestions(101), 2);
    // Each counted result uses up one pending question: 2 falls to 1, then to 0, so the third
    // result for 101 returns false. 102 had none pending to begin with.
    EXPECT_TRUE(skill.SetResultSuccess(101));
    EXPECT_TRUE(skill.SetResultFailure(101));
    EXPECT_FALSE(skill.SetResultSuccess(101)); // no question of it left
    EXPECT_FALSE(skill.SetResultSuccess(102));
    RKSkillLevel* level = skill.GetLevelRecord();
    EXPECT_EQ(level->GetSubLevelU32Value(1, K("ItemCount")), 2);
    EXPECT_EQ(level->GetSubLevelU32Value(2, K("ItemCount")), 0);
    UtData* performance = UtDataGetDataPtr(m_child->GetStore(), progress, K("Performance"), 0);
    ASSERT_NE(performance, nullptr);
    const LMLessonResults results(performance);
    // Refused results are still booked: two successes for 101 and one for 102 make 3, while only
    // the two counted answers appear as attempts and in ItemCount.
    EXPECT_EQ(results.GetArraySize(0, K("Success")), 3u);
    EXPECT_EQ(results.GetArraySize(0, K("QuestionAttempt")), 2u);
    skill.ReleaseLevelRecord();
    EXPECT_EQ(skill.GetPendingQuestions(101), 0);
    // Saved, the table is found again by the next keeper.
    ASSERT_EQ(m_keeper.FlushUsers(), 0);
    ASSERT_TRUE(m_keeper.OpenUser(Str(""), false, true, false));
    // A second keeper opens the same child from disk, so the count of 2 read below can't come from
    // the first keeper's memory.
    TUTREC next;
    ASSERT_TRUE(next.Initialize(nullptr, true, false));
    ASSERT_TRUE(next.OpenUser(Str("Ann"), false, true, false));
    LMSkill again(&next, &row, 0);
    // The level record exists only once the activity has started, so this must precede
    // GetLevelRecord.
    again.StartActivity(false);
    EXPECT_EQ(again.GetLevelRecord()->GetSubLevelU32Value(1, K("ItemCount")), 2);
}

TEST_F(SkillContentFixture, ALevelTrainedForTheFirstTimeGetsItsRow) {
    UtData levelTwo = SkillRow(2, 1, 0);
    LMSkill first(&m_keeper, &levelTwo, 0);
    first.StartActivity(false);
    UtDict* progress = Progress();
    ASSERT_NE(progress, nullptr);
    // Only level 2's row stays.
    UtData* store = m_child->GetStore();
    // Row 0 belongs to level 1; deleting it moves level 2's row up to index 0.
    ASSERT_EQ(store->DeleteRow(progress, 0), 0);
    ASSERT_EQ(store->GetRowCount(progress), 1u);
    first.ReleaseLevelRecord();
    UtData levelOne = SkillRow(1, 1, 0);
    LMSkill skill(&m_keeper, &levelOne, 0);
    skill.StartActivity(false);
    ASSERT_EQ(store->GetRowCount(progress), 2u);
    // The new row is appended, leaving the rows in the order level 2, level 1. Rows therefore have
    // to be found by LevelNumber, not by position.
    EXPECT_EQ(*UtDataGetU32Ptr(store, progress, K("LevelNumber"), 1), 1u);
    EXPECT_EQ(Array(store, progress, "SubLevelID", 1), (std::vector<uint32_t>{101, 102}));
    // Nothing has been answered yet, so a true value here reflects the level's row being present
    // rather than any booked answer.
    EXPECT_TRUE(skill.GetLevelRecord()->HasResults());
}
