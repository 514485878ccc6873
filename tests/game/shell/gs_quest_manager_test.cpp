// The quest manager: its first frames by area, the click that skips its
// lines, and the quest state in the child's record (saving, restoring with
// the values checked, resetting).
#include "tests/game/shell/gs_quest_manager_fixture.h"

#include "engine/platform/r0_cursor.h"
#include "game/shell/gs_change_level.h"
#include "tests/support/trace_capture.h"

using namespace quest_test;

namespace {

// Quest 0: five steps of one task each; quest 1: two steps.
std::vector<QuestDef> TwoQuests() {
    // The step counts, 5 and 2, let StepCount tell which quest is loaded, and the task ids of the
    // two quests do not overlap.
    QuestDef first;
    for (uint32_t s = 0; s < 5; ++s)
        first.steps.push_back(StepDef{{100 + s}});
    QuestDef second;
    second.steps = {StepDef{{200}}, StepDef{{201}}};
    return {first, second};
}

uint32_t StepCount(UtData& data) {
    UtData* steps = UtDataGetDataPtr(&data, nullptr, UtDictKeyConst("tsQuestStep"), 0);
    return steps != nullptr ? steps->GetRowCount(nullptr) : 0;
}

} // namespace

// A manager's first Update decides by area and level. Resuming starts the quest for the
// experience, and a visit is a NotifyEvent call with the previous area's id. The learning house
// resumes without a visit; the avatar creator, and the credits at level 12, do neither.
TEST_F(QuestTest, TheFirstFrameResumesOrOnlyReadsTheStateByArea) {
    WriteLevels({{1, TwoQuests()}, {13, TwoQuests()}});
    struct Case {
        uint16_t area;
        uint32_t level;
        bool resumes; // the quest for the experience starts
        bool visits;  // "Visit" from the previous area
    };
    const Case cases[] = {
        {1, 1, false, false},  // the avatar creator
        {5, 12, false, false}, // the credits below level 13
        {5, 13, true, true},   //
        {8, 1, true, false},   // the learning house
        {3, 1, true, true},    // the beach
    };
    GsSetPreviousLevelId(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        FreeTasks(quests);
        quests = QuestManager();
        // An earlier case that resumed has saved step 0; without this the next manager would find
        // that step and go on from it.
        Save("QuestCurrentStep", UtVariant(kNone));
        SetPlayerLevel(c.level);
        RsResourceManager::CallerSlot().levelNumber = c.area;
        GsStandinLog().clear();
        quests.Update();
        EXPECT_EQ(quests.GetFrameCount(), 1);
        EXPECT_EQ(quests.step, c.resumes ? 0 : GS_QUEST_NO_STEP);
        EXPECT_EQ(StepCount(quests.questData), c.resumes ? 5u : 0u);
        const GsLoggedStandin* visit = Last("QuestManager::NotifyEvent");
        ASSERT_EQ(visit != nullptr, c.visits);
        if (visit != nullptr) {
            EXPECT_EQ(visit->subject, reinterpret_cast<const void*>(uintptr_t(12)));
            EXPECT_EQ(visit->argument, 0);
        }
    }
    // The previous area is kept outside the fixture, so it is put back for later tests.
    GsSetPreviousLevelId(GS_NO_LEVEL);
}

// Frame 1 leaves the cursor hidden and frame 2 shows it. The counter then stops at 2, so a cursor
// hidden later stays hidden.
TEST_F(QuestTest, TheSecondFrameShowsTheCursor) {
    WriteQuests(TwoQuests());
    RsResourceManager::CallerSlot().levelNumber = 3;
    R0CursorHide();
    quests.Update();
    EXPECT_TRUE(R0CursorIsHidden());
    quests.Update();
    EXPECT_FALSE(R0CursorIsHidden());
    EXPECT_EQ(quests.GetFrameCount(), 2);
    R0CursorHide();
    quests.Update();
    EXPECT_TRUE(R0CursorIsHidden()); // only the second frame
    EXPECT_EQ(quests.GetFrameCount(), 2);
    R0CursorShow();
}

// The recess is set up by hand with no step and empty quest data. Saving writes the recess state
// and time but leaves the last step and quest in the record; overwriting them would lose the place
// to go on from.
TEST_F(QuestTest, SavingDuringARecessKeepsTheLastQuestAndStep) {
    WriteQuests(TwoQuests());
    ASSERT_GE(quests.StartQuest(0, 0), 0);
    ASSERT_EQ(Saved("QuestCurrentStep").GetU32Const(), 0u);
    quests.step = GS_QUEST_NO_STEP;
    quests.questData.Clear();
    quests.recessState = GS_RECESS_CURRICULUM;
    quests.recessTime = 2.5f;
    quests.SaveQuestState();
    EXPECT_EQ(Saved("QuestCurrentStep").GetU32Const(), 0u);
    UtVariant data = Saved("QuestData");
    ASSERT_EQ(data.GetType(), UT_TYPE_UTDATA);
    EXPECT_EQ(StepCount(data.GetUtData()), 5u);
    EXPECT_EQ(Saved("RecessActive").GetU32Const(), uint32_t(GS_RECESS_CURRICULUM));
    EXPECT_EQ(Saved("RecessTime").GetF32Const(), 2.5f);
}

// Marks follow the task id and the complete flag. Task 12 is active and 13 inactive, yet both are
// marked; 11 is not complete and stays 0; 99 has no row and changes nothing in the table.
TEST_F(QuestTest, CompletedTasksAreMarkedInTheirOwnRowsOnly) {
    struct Case {
        const char* name;
        bool taskColumn;
        std::vector<std::pair<uint32_t, uint32_t>> rows;
    };
    const Case cases[] = {
        {"by task id", true, {{11, 0}, {12, 1}, {13, 1}}},
        // A table without the column, or a free task no row names, marks
        // nothing (no row -1 either).
        {"no task column", false, {{kNone, 0}, {kNone, 0}, {kNone, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepDef step{{11, 12, 13}};
        step.taskColumn = c.taskColumn;
        QuestDef quest;
        quest.steps = {step};
        WriteQuests({quest});
        FreeTasks(quests);
        quests = QuestManager();
        ASSERT_GE(quests.StartQuest(0, 0), 0);
        Save("QuestStepActive", UtVariant(0u));
        // Shifts list positions against row numbers: task 11 is second in the list but belongs to
        // row 0, so marking by position would hit the wrong rows.
        AddTask(quests, 99, true, true); // a free task first
        AddTask(quests, 11, true, false);
        AddTask(quests, 12, true, true);
        AddTask(quests, 13, false, true);
        quests.SaveQuestState();
        EXPECT_EQ(SavedStepRows(0), c.rows);
        EXPECT_EQ(Saved("QuestStepActive").GetU32Const(), 1u);
        UtVariant data = Saved("QuestData");
        ASSERT_EQ(data.GetType(), UT_TYPE_UTDATA);
        UtData* steps =
            UtDataGetDataPtr(&data.GetUtData(), nullptr, UtDictKeyConst("tsQuestStep"), 0);
        ASSERT_NE(steps, nullptr);
        UtData* tasks = UtDataGetDataPtr(steps, nullptr, UtDictKeyConst("tsStepTask"), 0);
        ASSERT_NE(tasks, nullptr);
        // A search that found no row must not have written at index -1, so no cell may answer
        // there.
        EXPECT_EQ(UtDataGetU32Ptr(tasks, nullptr, UtDictKeyConst("TaskCompleted"), -1), nullptr);
    }
}

// The mark is in row 1, while task 12 is third in the list. Matching by position would complete
// task 11; matching by id finds the right one.
TEST_F(QuestTest, RestoredMarksFindTheTaskOfTheirRow) {
    StepDef step{{11, 12}};
    step.done = {12};
    QuestDef quest;
    quest.steps = {step};
    WriteQuests({quest});
    // The tasks as the step made them, behind a free task.
    Task* free = AddTask(quests, 99, true, false);
    Task* first = AddTask(quests, 11, true, false);
    Task* second = AddTask(quests, 12, true, false);
    // The tasks have to be in the list before this call, because the start carries the marks of
    // the step's rows over to them.
    ASSERT_GE(quests.StartQuest(0, 0), 0);
    EXPECT_FALSE(free->complete);
    EXPECT_FALSE(first->complete);
    EXPECT_TRUE(second->complete);
}

// The saved step is checked against the 5 steps of the saved quest 0. Step 2 goes on there
// although the experience already points to quest 1. Step 5 equals the count and means a finished
// quest: the experience goes from 0 to 1 and quest 1 starts. 7 and 0x80000000, negative as a
// signed number, are dropped without a point, and the quest for the experience starts at step 0.
TEST_F(QuestTest, ASavedStepCountsOnlyWithinTheSavedQuest) {
    WriteQuests(TwoQuests());
    RsResourceManager::CallerSlot().levelNumber = 3;
    struct Case {
        const char* name;
        UtVariant saved;
        uint32_t experience; // before the area starts
        int32_t step;        // where the quest goes on
        uint32_t stepCount;  // of the quest that runs
        uint32_t added;      // experience points added
    };
    // With 1 point the quest for the experience is quest 1.
    const Case cases[] = {
        {"a running step", UtVariant(2u), 1, 2, 5, 0},
        {"the end of the quest", UtVariant(5u), 0, 0, 2, 1},
        {"past the end", UtVariant(7u), 1, 0, 2, 0},
        {"a negative step", UtVariant(0x80000000u), 1, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quest 0 saved, then the next area.
        SetExperience(0);
        FreeTasks(quests);
        quests = QuestManager();
        ASSERT_GE(quests.StartQuest(0, 0), 0);
        Save("QuestCurrentStep", c.saved);
        SetExperience(c.experience);
        FreeTasks(other);
        // The second manager plays the next area: it has to find the quest in the child's record,
        // not in the first manager.
        other = QuestManager();
        other.ResumeQuest();
        EXPECT_EQ(other.step, c.step);
        EXPECT_EQ(StepCount(other.questData), c.stepCount);
        EXPECT_EQ(Experience(), c.experience + c.added);
        EXPECT_EQ(Saved("QuestCurrentStep").GetU32Const(), uint32_t(c.step));
    }
}

// Both cases save the same time and the same two scavenger rows, so the code alone decides. With
// 42 the quest starts and no objects are asked for. With 1 the time and rows come back, the
// objects are asked for again, and no quest starts.
TEST_F(QuestTest, ASavedRecessIsCheckedAndAScavengerHuntRestored) {
    WriteQuests(TwoQuests());
    RsResourceManager::CallerSlot().levelNumber = 3;
    UtData rows;
    for (uint32_t row = 0; row < 2; ++row)
        rows.SetValue(nullptr, UtDictKeyConst("dkLevelID"), UtVariant(3u), int32_t(row));
    struct Case {
        const char* name;
        uint32_t saved;
        int32_t recess;
        bool questRuns;
        int32_t recreated; // rows handed to the re-creation, -1 not asked
    };
    const Case cases[] = {
        {"a code never written counts as none", 42, GS_RECESS_NONE, true, -1},
        {"a scavenger hunt pauses the quests", 1, GS_RECESS_SCAVENGER, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Save("QuestCurrentStep", UtVariant(kNone));
        Save("RecessActive", UtVariant(c.saved));
        Save("RecessTime", UtVariant(7.5f));
        Save("ScavengerData", UtVariant(rows));
        FreeTasks(quests);
        quests = QuestManager();
        GsStandinLog().clear();
        quests.ResumeQuest();
        EXPECT_EQ(quests.recessState, c.recess);
        EXPECT_EQ(quests.step, c.questRuns ? 0 : GS_QUEST_NO_STEP);
        const GsLoggedStandin* recreated = Last("QuestManager::RecreateScavengerObjects");
        EXPECT_EQ(recreated != nullptr ? recreated->argument : -1, c.recreated);
        if (c.recess == GS_RECESS_SCAVENGER) {
            EXPECT_EQ(quests.recessTime, 7.5f);
            EXPECT_EQ(quests.scavengerData.GetRowCount(nullptr), 2u);
        }
    }
}

// The click does not begin the quest directly. Update stops the sound, and the stop event,
// reported by hand here, starts the step; for the intro SN_EVENT_STOPPED works as
// SN_EVENT_FINISHED does.
TEST_F(QuestTest, AClickDuringTheIntroStopsItAndTheStopBeginsTheQuest) {
    QuestDef quest;
    quest.steps = {StepDef{{11}}};
    quest.intro = "Intro";
    quest.introSpeaker = kGiver;
    WriteQuests({quest});
    quests.frameCounter = 2;
    ASSERT_GE(quests.StartQuest(0, 0), 0);
    EXPECT_EQ(quests.introLine, kIntro);
    EXPECT_EQ(Scheduled(), std::vector<uint32_t>{kIntro});
    EXPECT_EQ(Saved("QuestCurrentStep").GetType(), UT_TYPE_NONE); // not begun
    // StartQuest has queued the line; this is what sets it playing on channel 1.
    CurrentTimedEventManager->Update();
    ASSERT_NE(SnSoundManager::IsPlaying(1), 0);
    quests.Update();
    EXPECT_NE(SnSoundManager::IsPlaying(1), 0); // no click yet
    GrGraphicsManagerSetChannelMouse(0, 10, 10, 4);
    quests.Update();
    EXPECT_EQ(SnSoundManager::IsPlaying(1), 0);
    quests.OnVoiceEvent(SN_EVENT_STOPPED, kIntro, 0, 0);
    EXPECT_EQ(quests.introLine, GS_QUEST_NO_LINE);
    EXPECT_EQ(Saved("QuestCurrentStep").GetU32Const(), 0u); // the step started
}

// Reset has to undo the quest in the manager and in the record, and also take the waiting intro
// out of the timed events, or it would be spoken for a quest that is gone.
TEST_F(QuestTest, ResetForgetsTheQuestAndItsLines) {
    QuestDef quest;
    quest.steps = {StepDef{{11}}};
    quest.intro = "Intro";
    WriteQuests({quest});
    ASSERT_GE(quests.StartQuest(0, 0), 0);
    // The intro still holds back the step, so StartQuest has not saved one; this gives Reset a
    // value to overwrite.
    Save("QuestCurrentStep", UtVariant(0u));
    quests.recessState = GS_RECESS_CURRICULUM;
    QuestOfferMade = true;
    quests.Reset();
    EXPECT_EQ(quests.step, GS_QUEST_NO_STEP);
    EXPECT_EQ(quests.introLine, GS_QUEST_NO_LINE);
    EXPECT_EQ(quests.recessState, GS_RECESS_NONE);
    EXPECT_EQ(StepCount(quests.questData), 0u);
    EXPECT_FALSE(QuestOfferMade);
    EXPECT_TRUE(Scheduled().empty());
    EXPECT_EQ(Saved("QuestCurrentStep").GetU32Const(), kNone);
    EXPECT_EQ(Saved("RecessActive").GetU32Const(), 0u);
}

// QuestProc returns 1101 with or without a manager; with one, it also runs a frame. In area 3 at
// level 1 that first frame resumes a quest.
TEST_F(QuestTest, TheProceduresRunTheCurrentManager) {
    WriteQuests(TwoQuests());
    RsResourceManager::CallerSlot().levelNumber = 3;
    EXPECT_EQ(QuestProc(nullptr, 0), 1101); // none: nothing
    CreateQuestManager();
    ASSERT_NE(CurrentQuestManager, nullptr);
    EXPECT_EQ(QuestProc(nullptr, 0), 1101);
    EXPECT_EQ(CurrentQuestManager->GetFrameCount(), 1);
    EXPECT_TRUE(CurrentQuestManager->IsQuestRunning());
    EXPECT_EQ(QuestSpareProc(nullptr, 0), 1101);
    // Clearing the scope drops the globals but leaves the objects alive, so the three pointers are
    // kept first and the objects deleted by hand.
    QuestManager* made = CurrentQuestManager;
    TimedEventManager* timed = CurrentTimedEventManager;
    VoiceOverDisplay* display = CurrentVoiceOverDisplay;
    GsLevelScopeClear(); // the area goes
    EXPECT_EQ(CurrentQuestManager, nullptr);
    FreeTasks(*made);
    delete made;
    delete timed;
    delete display;
}
