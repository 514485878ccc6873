/*
 * Checks how a lesson manager loads numbered packs, moves between packs, packets and lessons, and
 * keeps a child's place. A test usually writes lesson files into a sandbox folder, initializes its
 * own manager on them, and then compares the position as a "pack.packet.lesson" text. The files
 * must be saved before the manager starts, because it reads them in Initialize, which succeeds
 * only once per manager. The child's records come from a separate keeper, and a child must be
 * signed in there before a position can be saved or restored.
 */
#include "learning/lm_lesson_manager.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_variant.h"
#include "learning/cm_activity_info.h"
#include "learning/lm_lesson.h"
#include "learning/lm_skill.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"
#include "tests/learning/lm_test_lessons.h"
#include "tests/learning/records_test_util.h"
#include "tools/content/learning_content_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kContentLoc = 0x40000001;

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// A keeper without content (so without lessons of its own) for the child's
// records; the tests run their own lesson manager beside it.
class LessonsFixture : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_keeper.Initialize(nullptr, true, false)); }

    // Initializes the manager on "Lessons" and hands back what it reports. The percentage goes in
    // as 0 and the name as "QVApp", so a test can see whether the lessons replaced them. Both
    // outputs are copied whatever the result, so they mean something only when it is 0.
    int32_t Start(LessonManager& manager, uint32_t* mastery = nullptr,
                  std::string* appName = nullptr) {
        uint32_t percentage = 0;
        UtString name("QVApp");
        const int32_t result =
            manager.Initialize(kContentLoc, nullptr, Str("Lessons"), &percentage, &name);
        if (mastery != nullptr)
            *mastery = percentage;
        if (appName != nullptr)
            *appName = StringText(name);
        return result;
    }

    // pack.packet.lesson of the manager.
    static std::string Position(const LessonManager& manager) {
        // Numbers count from 1; a manager that loaded nothing gives "0.0.0".
        return std::to_string(manager.GetCurrentPackNumber()) + "." +
               std::to_string(manager.GetCurrentPacketNumber()) + "." +
               std::to_string(manager.GetCurrentLessonNumber());
    }

    // Writes one value of the stored position straight into the signed-in child's record, past the
    // manager, so that a test can make states that selecting would not produce. The path uses
    // "QVApp", the name Start passes in, so it fits only lessons that bring no product name of
    // their own. A failed ASSERT here leaves this helper but not the calling test.
    void SetState(const char* key, uint32_t value) {
        QVUser* child = m_keeper.GetCurrentUser();
        ASSERT_NE(child, nullptr);
        const UtString lessons("Lessons"), app("QVApp"), state("State");
        UtDict* container =
            child->ResolveProductPath(Str("Curriculum"), &lessons, &app, &state, true);
        ASSERT_NE(container, nullptr);
        ASSERT_EQ(child->GetStore()->SetValue(container, K(key), UtVariant(value), -1), 0);
    }

    // Declared before the keeper, so the sandbox exists first and is removed last, after the
    // keeper's destructor has run.
    LocationSandbox m_box;
    TUTREC m_keeper;
};

} // namespace

TEST_F(LessonsFixture, TheFirstPackAndTheConsecutiveOnesLoad) {
    struct Case {
        std::vector<std::string> packs;
        int32_t result;
        uint32_t first, count;
    };
    // The first pack is looked for among the numbers 1 to 25, then the following numbers are taken
    // until one is missing. So "1", "3" gives one pack because 2 is absent, while "25", "26", "27"
    // gives three: the limit of 25 holds for the first pack only.
    const Case cases[] = {
        {{"2", "3"}, 0, 2, 2}, {{"1", "3"}, 0, 1, 1}, {{"25", "26", "27"}, 0, 25, 3},
        {{"26"}, -1, 1, 0}, // beyond the first 25 numbers
        {{}, -1, 1, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        {
            // The inner scope ends the writer before the manager reads the files.
            TestLessons lessons("Lessons");
            for (const std::string& pack : c.packs)
                lessons.Pack(pack, uint32_t(std::stoul(pack)), {Lessons(2)});
            ASSERT_EQ(lessons.Save(), 0);
        }
        LessonManager manager(&m_keeper);
        EXPECT_EQ(Start(manager), c.result) << "case " << index;
        EXPECT_EQ(manager.GetPackCount(), c.count) << "case " << index;
        // After a failed start there is no position to compare; the 1 in those rows is only a
        // filler.
        if (c.result == 0) {
            EXPECT_EQ(Position(manager), std::to_string(c.first) + ".1.1") << "case " << index;
        }
        // Without this the packs of one case would leak into the next: "2" and "3" left from the
        // first case would join "1" and "3" of the second and give three packs instead of one.
        std::filesystem::remove_all(m_box.Tree().At("app/Lessons"));
        ++index;
    }
}

TEST_F(LessonsFixture, ThePrefixSearchFindsAPackAndStaysOn) {
    TestLessons lessons;
    lessons.Product("Garden Math", 0);
    // The last argument is the ending of the container names inside the pack, such as
    // "Activities_N" and "1_N", which are looked for below.
    lessons.Pack("4_Numbers", 4, {Lessons(1), Lessons(3)}, {}, "N");
    lessons.Pack("5_Shapes", 5, {Lessons(1)}, {}, "S");
    lessons.Pack("6", 6, {Lessons(1)});
    ASSERT_EQ(lessons.Save(), 0);
    LessonManager manager(&m_keeper);
    uint32_t mastery = 0;
    std::string appName;
    ASSERT_EQ(Start(manager, &mastery, &appName), 0);
    // The product was written with a percentage of 0, which counts as not given, so the default
    // applies.
    EXPECT_EQ(mastery, LM_DEFAULT_MASTERY_PERCENTAGE);
    EXPECT_EQ(appName, "Garden Math");
    // Packs 4 and 5 only, although a pack named "6" was saved as well.
    EXPECT_EQ(manager.GetPackCount(), 2u);
    EXPECT_EQ(Position(manager), "4.1.1");
    EXPECT_FALSE(manager.GetExactNames());
    EXPECT_EQ(manager.GetPacketCount(), 2u);
    // From then on names are found by the prefix search only: "6" without
    // "_" ended the packs.
    EXPECT_EQ(manager.FindContainer(nullptr, Str("6"), true, nullptr), nullptr);
    EXPECT_TRUE(manager.SelectPacket(2, false));
    EXPECT_EQ(manager.GetLessonCount(), 3u);
    // The pack's own containers and the packets were released after reading.
    UtDict* pack = manager.FindContainer(nullptr, Str("4"), true, nullptr);
    // The pack itself must still be found, otherwise the missing keys below would prove nothing.
    ASSERT_NE(pack, nullptr);
    for (const char* name : {"Activities_N", "Activities_N.utd", "1_N", "1_N.utd"})
        EXPECT_FALSE(pack->HasKey(K(name))) << name;
    EXPECT_TRUE(manager.SelectPack(5));
    EXPECT_EQ(Position(manager), "5.1.1");
    EXPECT_EQ(Start(manager), -1); // only once
}

TEST_F(LessonsFixture, SelectingPacksPacketsAndLessons) {
    TestLessons lessons;
    lessons.Product("Garden", 75);
    lessons.Pack("1", 1, {Lessons(2, "First"), Lessons(4, "Second")});
    lessons.Pack("2", 2, {Lessons(3, "Other")});
    ASSERT_EQ(lessons.Save(), 0);
    LessonManager manager(&m_keeper);
    uint32_t mastery = 0;
    ASSERT_EQ(Start(manager, &mastery), 0);
    EXPECT_EQ(mastery, 75u);
    ASSERT_TRUE(manager.SelectPacket(2, false));
    ASSERT_TRUE(manager.SelectLesson(3));
    EXPECT_EQ(Position(manager), "1.2.3");
    // Kept to show that selecting the current pack again does not even replace the lesson object.
    LMLesson* lesson = manager.GetCurrentLesson();
    // The current pack again keeps packet and lesson.
    EXPECT_TRUE(manager.SelectPack(1));
    EXPECT_EQ(Position(manager), "1.2.3");
    EXPECT_EQ(manager.GetCurrentLesson(), lesson);
    // Lesson numbers outside 1 .. count are not lessons.
    EXPECT_FALSE(manager.SelectLesson(0));
    // Packet 2 has four lessons, so 5 is the first number past the end.
    EXPECT_FALSE(manager.SelectLesson(5));
    EXPECT_FALSE(manager.SelectLesson(-1));
    EXPECT_EQ(Position(manager), "1.2.3");
    EXPECT_EQ(manager.MakeLesson(0), nullptr);
    EXPECT_EQ(manager.MakeLesson(5), nullptr);
    UtString text;
    manager.GetLessonName(4, &text);
    EXPECT_EQ(StringText(text), "L4");
    // The text still holds "L4" here, so the empty result shows that the output is cleared for an
    // unknown lesson and not left alone.
    manager.GetLessonName(0, &text);
    EXPECT_EQ(StringText(text), "");
    manager.GetPacketDescription(1, &text);
    EXPECT_EQ(StringText(text), "First");
    manager.GetPacketDescription(3, &text);
    EXPECT_EQ(StringText(text), "");
    // Another pack: its packet 1 and lesson 1; a missing one keeps all.
    EXPECT_TRUE(manager.SelectPack(2));
    EXPECT_EQ(Position(manager), "2.1.1");
    EXPECT_FALSE(manager.SelectPack(3));
    // Pack 2 has a single packet, so the request fails even with the other flag value.
    EXPECT_FALSE(manager.SelectPacket(2, true));
    EXPECT_EQ(Position(manager), "2.1.1");
    // A lesson made aside is not selected.
    std::unique_ptr<LMLesson> made(manager.MakeLesson(3));
    // The caller owns a lesson from MakeLesson, hence the unique_ptr; the current lesson stays
    // with the manager.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetLessonNumber(), 3u);
    EXPECT_EQ(StringText(made->GetPacketPath()), "2:1");
    // The id comes from the lesson's data and is separate from its number, which is 3.
    EXPECT_EQ(made->GetLessonId(), 1002u);
    EXPECT_EQ(made->GetLessonType(), K("Practice in Order"));
    EXPECT_EQ(Position(manager), "2.1.1");
    // Without a child nothing is saved.
    EXPECT_FALSE(manager.SaveState());
}

TEST_F(LessonsFixture, TheChildsPositionIsRestoredAndSaved) {
    TestLessons lessons;
    lessons.Pack("1", 1, {Lessons(2), Lessons(2)});
    lessons.Pack("2", 2, {Lessons(2), Lessons(3)});
    ASSERT_EQ(lessons.Save(), 0);
    LessonManager manager(&m_keeper);
    ASSERT_EQ(Start(manager), 0);
    ASSERT_TRUE(m_keeper.OpenUser(Str("Ann"), false, true, false));
    // No "ProductPack": the start.
    ASSERT_TRUE(manager.SelectPack(2));
    // Pack 2 was selected just before, so that reaching 1.1.1 is a real move and not the place the
    // manager already had.
    ASSERT_TRUE(manager.RestoreState());
    EXPECT_EQ(Position(manager), "1.1.1");
    // "ProductPack" 2 alone: packet 1, lesson 1; "Lesson" without "LessonPacket" is not read.
    SetState("ProductPack", 2);
    SetState("Lesson", 2);
    ASSERT_TRUE(manager.RestoreState());
    EXPECT_EQ(Position(manager), "2.1.1");
    SetState("LessonPacket", 2);
    // Packet 2 of pack 2 has three lessons, so 3 is the last valid number.
    SetState("Lesson", 3);
    ASSERT_TRUE(manager.RestoreState());
    EXPECT_EQ(Position(manager), "2.2.3");
    // A stored lesson past the packet's end starts the child over.
    SetState("Lesson", 4);
    // Lesson 4 of 3 is not cut down to 3, nor is the valid pack and packet kept: the whole
    // position falls back to 1.1.1.
    ASSERT_TRUE(manager.RestoreState());
    EXPECT_EQ(Position(manager), "1.1.1");
    // Selecting saves; the next keeper's manager finds the position.
    ASSERT_TRUE(manager.SelectPack(2));
    ASSERT_TRUE(manager.SelectPacket(2, false));
    ASSERT_TRUE(manager.SelectLesson(2));
    EXPECT_TRUE(m_keeper.GetCurrentUser()->IsDirty());
    // The second keeper reads the child from disk, so the changes have to be written out first.
    ASSERT_EQ(m_keeper.FlushUsers(), 0);
    // An empty name signs the child out of this keeper before another one opens the same record.
    ASSERT_TRUE(m_keeper.OpenUser(Str(""), false, true, false));
    TUTREC next;
    ASSERT_TRUE(next.Initialize(nullptr, true, false));
    ASSERT_TRUE(next.OpenUser(Str("Ann"), false, true, false));
    LessonManager again(&next);
    ASSERT_EQ(Start(again), 0);
    ASSERT_TRUE(again.RestoreState());
    EXPECT_EQ(Position(again), "2.2.2");
}

TEST_F(LessonsFixture, DisplayRecordsAndLessonKeys) {
    TestPacket packet = Lessons(2);
    // Without a display name the lesson is shown through its content item, here 42.
    packet.lessons[1].displayName = "";
    packet.lessons[1].displayItem = 42;
    packet.lessons[0].gameTypes = {K("Tiles"), K("Fish")};
    packet.lessons[0].skills = {{{1, 2, 3, 4}, 1, 0, 2}, {{5, 6, 7, 8}, 1, 2, 3}};
    TestLessons lessons;
    lessons.Pack("1", 1, {packet});
    ASSERT_EQ(lessons.Save(), 0);
    LessonManager manager(&m_keeper);
    ASSERT_EQ(Start(manager), 0);
    UtData record;
    manager.GetLessonDisplayName(1, &record);
    EXPECT_EQ(StringText(*UtDataGetStringPtr(&record, nullptr, K("Text"), 0)), "Lesson 1");
    // A lesson with a text of its own carries the default item id beside it.
    EXPECT_EQ(*UtDataGetU32Ptr(&record, nullptr, K("ContentItemID"), 0), LM_DISPLAY_NAME_ITEM_ID);
    manager.GetLessonDisplayName(2, &record);
    // The "Text" cell left by lesson 1 is gone, not merely empty, so one record can be reused
    // between calls.
    EXPECT_EQ(UtDataGetStringPtr(&record, nullptr, K("Text"), 0), nullptr);
    EXPECT_EQ(*UtDataGetU32Ptr(&record, nullptr, K("ContentItemID"), 0), 42u);
    // The packet has two lessons, so 3 is unknown and the record is emptied.
    manager.GetLessonDisplayName(3, &record);
    EXPECT_EQ(record.GetRowCount(nullptr), 0u);

    LMLesson* lesson = manager.GetCurrentLesson();
    ASSERT_NE(lesson, nullptr);
    EXPECT_EQ(lesson->GetGameTypes(), (std::vector<uint32_t>{K("Tiles"), K("Fish")}));
    ASSERT_EQ(lesson->GetSkillCount(), 2u);
    EXPECT_EQ(lesson->GetSkill(Str("5:6:7:8")), lesson->GetSkillAt(1));
    // The address has to match in full; its first three parts alone find nothing.
    EXPECT_EQ(lesson->GetSkill(Str("5:6:7")), nullptr);
    EXPECT_EQ(lesson->GetSkillAt(0)->GetStartSubLevel(), 1);
    EXPECT_EQ(lesson->GetSkillAt(1)->GetEndSubLevel(), 3);
    EXPECT_EQ(lesson->GetMinQuestionsPerRound(), 3u);
}

TEST_F(LessonsFixture, MissingLessonsDataGivesTheLoadResult) {
    LessonManager manager(&m_keeper);
    EXPECT_LT(Start(manager), 0);
    EXPECT_EQ(manager.GetPackCount(), 0u);
    EXPECT_EQ(Position(manager), "0.0.0");
    EXPECT_EQ(manager.GetCurrentLesson(), nullptr);
    // Filled beforehand, so the empty text below proves that the call cleared it.
    UtString text("x");
    manager.GetLessonName(1, &text);
    EXPECT_EQ(StringText(text), "");
}

// The record files the content writer makes (as the demo's) read as lessons.
TEST_F(LessonsFixture, LessonsWrittenAsRecordFilesLoad) {
    LearningLesson lesson;
    lesson.name = "Count";
    lesson.displayName = "Count the Ducks";
    lesson.defaultActivity = 7;
    lesson.skills = {LearningSkill{{1, 2, 3, 4}, {}}};
    // Differs from the first lesson only in its empty display name.
    LearningLesson second = lesson;
    second.displayName = "";
    const LearningPack pack{
        1, {{"Counting", {lesson, second}}}, {{7, "Pond", "MCContent", "Meadow", ""}}};
    ASSERT_TRUE(LearningWriteLessons(m_box.App(), "MeadowLessons", 0, {pack}));
    LessonManager manager(&m_keeper);
    uint32_t mastery = 0;
    std::string appName;
    ASSERT_EQ(Start(manager, &mastery, &appName), 0);
    // The product name in the written files replaced the "QVApp" that Start passes in.
    EXPECT_EQ(appName, "MeadowLessons");
    EXPECT_EQ(mastery, LM_DEFAULT_MASTERY_PERCENTAGE);
    EXPECT_EQ(Position(manager), "1.1.1");
    EXPECT_EQ(manager.GetLessonCount(), 2u);
    UtString text;
    manager.GetPacketDescription(1, &text);
    EXPECT_EQ(StringText(text), "Counting");
    UtData record;
    manager.GetLessonDisplayName(1, &record);
    EXPECT_EQ(StringText(*UtDataGetStringPtr(&record, nullptr, K("Text"), 0)), "Count the Ducks");
    LMLesson* current = manager.GetCurrentLesson();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetDefaultActivityId(), 7u);
    EXPECT_EQ(current->GetSkillCount(), 1u);
    EXPECT_NE(current->GetSkill(Str("1:2:3:4")), nullptr);
    EXPECT_EQ(manager.GetCurrentPack()->GetActivities().GetRowCount(nullptr), 1u);
}

TEST_F(LessonsFixture, TheKeeperAnswersNoLessonWithoutLessons) {
    // The keeper was initialized without content, so it has no manager to ask; its queries then
    // answer 0, false or an emptied output.
    EXPECT_EQ(m_keeper.GetLessonManager(), nullptr);
    EXPECT_EQ(m_keeper.GetPackCount(), 0u);
    EXPECT_EQ(m_keeper.GetCurrentPack(), 0u);
    EXPECT_EQ(m_keeper.GetPacketCount(), 0u);
    EXPECT_EQ(m_keeper.GetCurrentPacket(), 0u);
    EXPECT_EQ(m_keeper.GetLessonCount(), 0u);
    EXPECT_EQ(m_keeper.GetCurrentLesson(), 0u);
    EXPECT_FALSE(m_keeper.SelectPack(1));
    EXPECT_FALSE(m_keeper.SelectPacket(1, false));
    EXPECT_FALSE(m_keeper.SelectLesson(1));
    EXPECT_FALSE(m_keeper.FindActivityInfo(nullptr));
    UtString text("x");
    m_keeper.GetLessonName(1, &text);
    EXPECT_EQ(StringText(text), "");
    m_keeper.GetPacketDescription(1, &text);
    EXPECT_EQ(StringText(text), "");
    UtData record;
    const uint32_t one = 1;
    // Gives the record a row first, so that the count of 0 shows it was cleared.
    UtDataSetU32(&record, nullptr, K("Text"), &one, 0);
    m_keeper.GetLessonDisplayName(1, &record);
    EXPECT_EQ(record.GetRowCount(nullptr), 0u);
}

// The current lesson's activity: the last match of the first pack, from the
// current one on, that has one.
TEST_F(LessonsFixture, TheLessonsActivityInfoIsTheLastMatchOfTheFirstPackWithOne) {
    // Both packs use this packet: lesson 1 asks for activity 7, lesson 2 for activity 9.
    TestPacket seven = Lessons(2);
    seven.lessons[0].defaultActivity = 7;
    seven.lessons[1].defaultActivity = 9;
    TestLessons lessons;
    lessons.Pack("1", 1, {seven}, {{7, "First"}, {8, "Other"}, {7, "Second"}});
    lessons.Pack("2", 2, {seven}, {{9, "Nine"}, {7, "Third"}});
    ASSERT_EQ(lessons.Save(), 0);
    LessonManager manager(&m_keeper);
    ASSERT_EQ(Start(manager), 0);
    // Returns the display name of the activity found for the current lesson, or "none", so that a
    // failed search reads differently from an empty name.
    auto found = [&manager]() {
        CMActivityInfo info;
        if (!manager.FindActivityInfo(&info))
            return std::string("none");
        UtString name;
        info.GetDisplayName(&name);
        return StringText(name);
    };
    // Activity 7 is in pack 1 twice and in pack 2 once. The later row of pack 1 wins, and "Third"
    // is not reached because the search stops at the first pack with a match.
    EXPECT_EQ(found(), "Second");
    ASSERT_TRUE(manager.SelectLesson(2));
    EXPECT_EQ(found(), "Nine"); // pack 1 has none: pack 2's
    ASSERT_TRUE(manager.SelectPack(2));
    // Changing the pack went back to lesson 1, so activity 7 is wanted again, and the search now
    // begins at pack 2.
    EXPECT_EQ(found(), "Third");
    // A null output gives false even though the activity exists.
    EXPECT_FALSE(manager.FindActivityInfo(nullptr));
    // A lesson keeps a copy of the info it is given.
    CMActivityInfo info;
    ASSERT_TRUE(manager.FindActivityInfo(&info));
    LMLesson* lesson = manager.GetCurrentLesson();
    lesson->SetActivityInfo(info);
    // Clearing the local info after handing it over would empty the lesson's too if the lesson
    // only referred to it.
    info.Clear();
    UtString name;
    lesson->GetActivityInfo().GetDisplayName(&name);
    EXPECT_EQ(StringText(name), "Third");
}
