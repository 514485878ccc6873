// Tutorials: starts and the seen marks, the end of a tutorial, stops, the
// active list's limit and the manager's services.
#include "game/shell/gs_tutorial_manager.h"

#include "engine/platform/r0_application.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_quest_manager.h"
#include "tests/game/shell/gs_tutorial_fixture.h"

namespace tutorial_test {
namespace {

// The area's order: the first-visit tutorial, else the revisit one.
bool StartArea(TutorialManager* tutorials) {
    // The revisit tutorial is tried only when the first one refuses to start, so a single call
    // starts one of them at most. The first is started with the mark flag and the second without
    // it.
    return tutorials->StartTutorialByName(kFirst, true, 1) ||
           tutorials->StartTutorialByName(kRevisit, false, 1);
}

TEST_F(TutorialTest, AFirstVisitTutorialPlaysOnceThenTheRevisitOneEveryTime) {
    TestTutorials tables;
    // A WAIT row keeps the tutorial active until its button is clicked, which lets the test look
    // at the state between start and end.
    tables.Add(kFirst, {Row::Command(WAIT, kScreen, kButtonA)});
    tables.Add(kRevisit, {Row::Command(WAIT, kScreen, kButtonB)});
    Load(tables);

    ASSERT_TRUE(StartArea(tutorials));
    EXPECT_TRUE(Active(kFirst));
    EXPECT_FALSE(Active(kRevisit));
    EXPECT_FALSE(Seen(kFirst)) << "marked when it ends, not when it starts";
    Click(kScreen, kButtonA);
    EXPECT_FALSE(Active(kFirst));
    EXPECT_TRUE(Seen(kFirst));

    // A later session of the same child.
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        // Switching to another child and back means the mark has to come from Ann's record as
        // opened again, not from anything the manager remembers.
        ASSERT_TRUE(Open("Bo"));
        ASSERT_TRUE(Open("Ann"));
        CreateTutorialManager();
        // The old manager is gone after CreateTutorialManager, so the member must follow the new
        // one before it is used.
        tutorials = CurrentTutorialManager;
        EXPECT_FALSE(tutorials->StartTutorialByName(kFirst, true, 1));
        ASSERT_TRUE(StartArea(tutorials));
        EXPECT_FALSE(Active(kFirst));
        EXPECT_TRUE(Active(kRevisit));
        // The revisit tutorial is finished in both rounds. Had the first round left a mark,
        // StartArea would fail in the second.
        Click(kScreen, kButtonB);
        EXPECT_FALSE(Active(kRevisit));
        EXPECT_FALSE(Seen(kRevisit)) << "started without the mark";
    }
    // Another child sees the first-visit tutorial.
    ASSERT_TRUE(Open("Bo"));
    // The same manager that refused this tutorial for Ann starts it for Bo, so the mark belongs to
    // the child.
    EXPECT_TRUE(tutorials->StartTutorialByName(kFirst, true, 1));
}

TEST_F(TutorialTest, OnlyAStoredOneMeansSeen) {
    struct Case {
        UtVariant stored;
        bool starts;
    };
    // Only the unsigned 1 blocks the start. The unsigned 0 and 2 have the right type but another
    // number; the signed 1, the 1.0 and the text "1" have another type.
    const Case cases[] = {
        {UtVariant(uint32_t(1)), false}, {UtVariant(uint32_t(0)), true},
        {UtVariant(uint32_t(2)), true},  {UtVariant(int32_t(1)), true},
        {UtVariant(1.0f), true},         {UtVariant(UtString("1")), true},
    };
    // One tutorial per case: a stored value keeps its type.
    TestTutorials tables;
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(cases); ++i) {
        names.push_back("NS_tsTutorial.TbTutSeen_tn" + std::to_string(i));
        tables.Add(names.back(), {Row::Command(WAIT, kScreen, kButtonA)});
    }
    Load(tables);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const UtKeyId name = Id(names[i].c_str());
        // Written under "Tutorial" and the tutorial's key, the place where Mark reads. The value
        // goes in directly, so the test can store types the manager itself would not be asked to
        // write.
        ASSERT_TRUE(GetGlobalTUTREC()->SetUserValueById(UtString("Tutorial"), name, cases[i].stored,
                                                        -1, false));
        // A fresh manager for each case, so that IsRunning tells about this case alone and not
        // about a tutorial still waiting from the one before.
        CreateTutorialManager();
        tutorials = CurrentTutorialManager;
        // The mark flag is false here and the stored 1 still blocks the start: the flag concerns
        // marking at the end, not the check at the start.
        EXPECT_EQ(tutorials->StartTutorial(name, false, 0), cases[i].starts);
        EXPECT_EQ(tutorials->IsRunning(), cases[i].starts);
    }
}

TEST_F(TutorialTest, WithoutAChildsRecordEveryTutorialStartsAndNothingIsMarked) {
    TestTutorials tables;
    // SHOW does not wait, so the row has already run when the start call returns.
    tables.Add(kFirst, {Row::Command(SHOW, kScreen, kButtonA)});
    Load(tables);
    // Ann's mark is set before her record is closed. The start below succeeds only because no
    // record is there to ask.
    ASSERT_TRUE(GetGlobalTUTREC()->SetUserValueById(UtString("Tutorial"), Id(kFirst),
                                                    UtVariant(uint32_t(1)), -1, false));
    ASSERT_TRUE(Open("")); // the child's record is closed
    // Hidden first, so that a visible button afterwards proves that the row ran.
    a->SetVisibility(false);
    EXPECT_TRUE(tutorials->StartTutorialByName(kFirst, true, 0));
    EXPECT_TRUE(a->GetVisibility());
    // With no child open this has nowhere to write. Ann's record, opened again below, must show no
    // value for this name.
    tutorials->MarkTutorialSeenByName(kRevisit);
    ASSERT_TRUE(Open("Ann"));
    EXPECT_EQ(Mark(kRevisit).GetType(), uint32_t(UT_TYPE_NONE));
    EXPECT_TRUE(Seen(kFirst));
}

TEST_F(TutorialTest, ATutorialWithoutAReadableTableDoesNotStart) {
    TestTutorials tables;
    // A table of one column only.
    ArchiveBytes narrow;
    narrow.U32(1).U32(0).U8(1).U8(0).U8(0).U8(0);
    narrow.U32(0).U32(UT_TYPE_ULONG).U32(20).U32(1).U32(0).U32(0);
    tables.AddRecord(kRevisit, narrow);
    tables.Add(kOther, {Row::Command(WAIT, kScreen, kButtonA)});
    Load(tables);
    // One tutorial is kept waiting so that the failed starts have something to disturb: the count
    // must stay 1 and the running flag must stay set.
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, false, 0));

    // The first name has no table at all, the second has a table that loads but lacks the needed
    // columns. Both must be refused in the same way.
    for (const char* name : {kFirst, kRevisit}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(tutorials->StartTutorialByName(name, true, 0));
        EXPECT_EQ(tutorials->active.GetCount(), 1u);
        EXPECT_TRUE(tutorials->IsRunning());
    }
    EXPECT_FALSE(tutorials->StartTutorialByName(nullptr, true, 0));
    // The opposite state: nothing runs in the new manager, and a failed start must not switch the
    // flag on. Together with the loop above this shows the flag untouched in both positions.
    CreateTutorialManager();
    EXPECT_FALSE(CurrentTutorialManager->StartTutorialByName(kFirst, true, 0));
    EXPECT_FALSE(CurrentTutorialManager->IsRunning()) << "the running flag is not touched";
}

TEST_F(TutorialTest, ATableWithoutRowsEndsAtOnceMarkedAndReported) {
    TestTutorials tables;
    // With no rows there is nothing to wait for, so start and end both happen inside the start
    // call, which still answers true.
    tables.Add(kFirst, {});
    tables.Add(kOther, {Row::Command(WAIT, kScreen, kButtonA)});
    Load(tables);
    QuestManager quests;
    // The global points at a local object, so it has to be set back to null before the test ends.
    CurrentQuestManager = &quests;
    // This one stays waiting. When the empty tutorial ends, only its own entry may leave the list,
    // and the running flag must stay set for this one.
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, false, 0));

    // Makes the logged NotifyEvent answer 1. The log checked below then holds the processing of
    // completed tasks right after it.
    GsStandinSetAnswer("QuestManager::NotifyEvent", 1);
    EXPECT_TRUE(tutorials->StartTutorialByName(kFirst, true, 0));
    CurrentQuestManager = nullptr;
    EXPECT_TRUE(Seen(kFirst));
    ASSERT_EQ(tutorials->active.GetCount(), 1u);
    EXPECT_EQ(tutorials->active.GetData()[0]->nameId, Id(kOther));
    EXPECT_TRUE(tutorials->IsRunning());
    // Told with the tutorial's name key, then the completed tasks run.
    const std::vector<std::string> calls = GsStandinLogNames();
    EXPECT_EQ(calls, (std::vector<std::string>{"QuestManager::NotifyEvent",
                                               "QuestManager::ProcessCompletedTasks"}));
    ASSERT_FALSE(GsStandinLog().empty());
    // The log keeps its subject as a pointer-sized value, so the name key is compared after a cast
    // to the same width.
    EXPECT_EQ(uintptr_t(GsStandinLog()[0].subject), uintptr_t(Id(kFirst)));
    EXPECT_EQ(GsStandinLog()[0].argument, -1);
}

TEST_F(TutorialTest, TheLastEndClearsTheRunningFlag) {
    TestTutorials tables;
    tables.Add(kFirst, {Row::Command(WAIT, kScreen, kButtonA)});
    tables.Add(kOther, {Row::Command(WAIT, kScreen, kButtonB)});
    Load(tables);
    // Without a quest manager the end reports nothing and goes on.
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, false, 0));
    // The two tutorials wait for different buttons, so this click ends the first and leaves the
    // second, and the flag with it.
    Click(kScreen, kButtonA);
    EXPECT_TRUE(tutorials->IsRunning());
    Click(kScreen, kButtonB);
    EXPECT_FALSE(tutorials->IsRunning());
    EXPECT_EQ(tutorials->active.GetCount(), 0u);
    EXPECT_EQ(GsStandinLogCount("QuestManager::NotifyEvent"), 0);
}

TEST_F(TutorialTest, StopEndsTheFirstOfThatNameAndMarksItOnlyWhenAsked) {
    TestTutorials tables;
    tables.Add(kFirst, {Row::Command(WAIT, kScreen, kButtonA)});
    tables.Add(kOther, {Row::Command(WAIT, kScreen, kButtonB)});
    Load(tables);
    QuestManager quests;
    CurrentQuestManager = &quests;
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, true, 0));
    // The same name can be active twice, because the seen mark is written at the end and not at
    // the start. The list now holds first, first, other.
    ASSERT_TRUE(tutorials->StartTutorial(Id(kFirst), true, 0));
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, true, 0));

    tutorials->StopTutorialByName(kRevisit, true); // none active: nothing
    EXPECT_EQ(tutorials->active.GetCount(), 3u);
    // Kept to tell the two entries of the same name apart: after one stop this pointer must have
    // moved to place 0, which shows that the earlier entry was removed.
    TutorialManager::Tutorial* second = tutorials->active.GetData()[1];
    // Both entries were started with the mark flag, yet a stop ignores it and goes by its own
    // argument, which marks nothing when left out.
    tutorials->StopTutorialByName(kFirst);
    EXPECT_FALSE(Seen(kFirst)) << "a stop marks only with its own flag";
    ASSERT_EQ(tutorials->active.GetCount(), 2u);
    EXPECT_EQ(tutorials->active.GetData()[0], second);
    tutorials->StopTutorial(Id(kFirst), true);
    EXPECT_TRUE(Seen(kFirst));
    tutorials->StopTutorial(Id(kOther), false);
    EXPECT_FALSE(Seen(kOther));
    EXPECT_FALSE(tutorials->IsRunning());
    EXPECT_EQ(GsStandinLogCount("QuestManager::NotifyEvent"), 0) << "only a finished one reports";
    CurrentQuestManager = nullptr;
}

TEST_F(TutorialTest, ANinthTutorialDoesNotStartAndRunsNothing) {
    TestTutorials tables;
    std::vector<std::string> names;
    // Eight waiting tutorials fill the active list, each under its own name, such as TbTutWait_tn0
    // for the first.
    for (int i = 0; i < 8; ++i) {
        names.push_back("NS_tsTutorial.TbTutWait_tn" + std::to_string(i));
        tables.Add(names.back(), {Row::Command(WAIT, kScreen, kButtonA)});
    }
    // HIDE would act at once, so a button B that is still visible after the refused start shows
    // that no row was run.
    tables.Add(kFirst, {Row::Command(HIDE, kScreen, kButtonB)});
    Load(tables);
    for (const std::string& name : names)
        ASSERT_TRUE(tutorials->StartTutorialByName(name.c_str(), false, 0));

    EXPECT_FALSE(tutorials->StartTutorialByName(kFirst, true, 0));
    EXPECT_TRUE(b->GetVisibility());
    EXPECT_FALSE(Active(kFirst));
    EXPECT_EQ(tutorials->active.GetCount(), 8u);
    // A place is free again once one ends.
    Click(kScreen, kButtonA);
    // The eight wait for the same button, so one click ends them together and the list must cope
    // with losing every entry during that click.
    EXPECT_EQ(tutorials->active.GetCount(), 0u);
    EXPECT_TRUE(tutorials->StartTutorialByName(kFirst, true, 0));
    EXPECT_FALSE(b->GetVisibility());
}

TEST_F(TutorialTest, ANewManagerEndsTheTutorialsOfTheOneBefore) {
    TestTutorials tables;
    // The FLASH row runs at the start and the WAIT row then holds the tutorial, so the old manager
    // is replaced in the middle of a tutorial.
    tables.Add(kFirst,
               {Row::Command(FLASH, kScreen, kButtonA), Row::Command(WAIT, kScreen, kButtonB)});
    Load(tables);
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, true, 0));
    EXPECT_EQ(Shown(a), "Flash");
    CreateTutorialManager();
    ASSERT_NE(CurrentTutorialManager, tutorials);
    tutorials = CurrentTutorialManager;
    EXPECT_FALSE(tutorials->IsRunning());
    EXPECT_EQ(tutorials->active.GetCount(), 0u);
    // Being ended by a new manager is not a finish: although the tutorial was started with the
    // mark flag, the child is not marked.
    EXPECT_FALSE(Seen(kFirst));
    // The area is set up anew: its first-visit tutorial starts again.
    EXPECT_TRUE(tutorials->StartTutorialByName(kFirst, true, 0));
}

TEST_F(TutorialTest, ANewManagerLeavesAManagerItDidNotMakeToItsOwner) {
    TestTutorials tables;
    tables.Add(kFirst, {Row::Command(WAIT, kScreen, kButtonA)});
    Load(tables);
    TutorialManager own;
    ASSERT_TRUE(own.StartTutorialByName(kFirst, false, 0));
    // The global is about to be overwritten, after which neither TearDown nor
    // CreateTutorialManager could reach the fixture's manager to delete it.
    delete tutorials; // the fixture's
    CurrentTutorialManager = &own;
    // The current manager lives on the stack here, so deleting it would be an error.
    // CreateTutorialManager may end only a manager that it made itself.
    CreateTutorialManager();
    ASSERT_NE(CurrentTutorialManager, nullptr);
    EXPECT_NE(CurrentTutorialManager, &own);
    EXPECT_TRUE(own.IsTutorialActive(Id(kFirst)));
    EXPECT_FALSE(CurrentTutorialManager->IsRunning());
    // The area's change forgets the manager without deleting it (its heap
    // goes); the next area's is a new one.
    TutorialManager* made = CurrentTutorialManager;
    GsLevelScopeClear();
    EXPECT_EQ(CurrentTutorialManager, nullptr);
    CreateTutorialManager();
    EXPECT_NE(CurrentTutorialManager, nullptr);
    // The cleared scope has dropped this manager, so the test deletes it. TearDown takes care of
    // the one made after it.
    delete made;
}

TEST_F(TutorialTest, TheGameGivesTheEngineItsTutorialEntries) {
    TestTutorials tables;
    tables.Add(kFirst, {Row::Command(WAIT, kScreen, kButtonA)});
    Load(tables);
    const R0ApplicationServices* game = GameApplicationServices();
    // The second argument asks for the mark and the third turns into the option checked below.
    // Both are true here and both false in Bo's round.
    game->TutorialManagerStartTutorialByName(UtString(kFirst), true, true);
    ASSERT_TRUE(Active(kFirst));
    EXPECT_EQ(tutorials->active.GetData()[0]->options, TUTORIAL_OPTION_ANY_CLICK_ENDS);
    game->TutorialManagerOnUiItemEvent(a);
    EXPECT_FALSE(Active(kFirst));
    EXPECT_TRUE(Seen(kFirst));

    // Bo has no mark, so the tutorial that Ann has just finished can start again.
    ASSERT_TRUE(Open("Bo"));
    game->TutorialManagerStartTutorialByName(UtString(kFirst), false, false);
    ASSERT_TRUE(Active(kFirst));
    game->TutorialManagerOnClick(int32_t(kScreen), int32_t(kButtonA));
    EXPECT_FALSE(Active(kFirst));

    // Without a manager they do nothing.
    delete CurrentTutorialManager;
    CurrentTutorialManager = nullptr;
    game->TutorialManagerStartTutorialByName(UtString(kFirst), true, true);
    game->TutorialManagerOnClick(-1, -1);
    game->TutorialManagerOnUiItemEvent(a);
}

} // namespace
} // namespace tutorial_test
