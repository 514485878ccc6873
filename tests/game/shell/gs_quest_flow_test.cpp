// The quest flow: quests started by the experience, steps ended through
// their closing lines and rewards, the end of a quest with the level reward
// panel, the next quest or level, recesses and their announcements.
#include "tests/game/shell/gs_quest_manager_fixture.h"

#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_base.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_state.h"
#include "game/creative/cr_inventory.h"
#include "tests/support/trace_capture.h"

using namespace quest_test;

namespace {

// A plain quest to build on: no lines, no speakers and no reward, so EndStep has nothing to wait
// for and runs straight on to the next step or the quest's end.
QuestDef OneStep(std::vector<uint32_t> tasks = {11}) {
    QuestDef quest;
    quest.steps = {StepDef{std::move(tasks)}};
    return quest;
}

// Quest data that has been cleared has no step table and counts as 0.
uint32_t StepCount(UtData& data) {
    UtData* steps = UtDataGetDataPtr(&data, nullptr, UtDictKeyConst("tsQuestStep"), 0);
    return steps != nullptr ? steps->GetRowCount(nullptr) : 0;
}

bool Traced(const TraceCapture& trace, const std::string& text) {
    for (const std::string& line : trace.Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

// The second quest has two steps, so the step count at the end proves which quest was loaded. The
// quest's end adds a point, shows the panel and leaves no step running; a later Update closes the
// panel and starts the quest for the new experience.
TEST_F(QuestTest, AOneStepQuestEndsAndThePanelLeadsToTheNextQuest) {
    QuestDef second = OneStep({21});
    second.steps.push_back(StepDef{{22}});
    WriteQuests({OneStep(), second});
    // With the counter at 2, Update has its first two frames behind it, so it neither resumes a
    // quest by itself nor shows the cursor.
    quests.frameCounter = 2;
    ASSERT_GE(quests.StartQuestForExperience(0), 0);
    ASSERT_EQ(quests.step, 0);

    // The last task of the step is done.
    quests.EndStep();
    EXPECT_EQ(Experience(), 1u);
    EXPECT_EQ(quests.step, GS_QUEST_NO_STEP);
    EXPECT_EQ(Saved("QuestCurrentStep").GetU32Const(), kNone);
    EXPECT_TRUE(PanelShown());
    EXPECT_TRUE(quests.rewardPanelShown);

    // The panel stays for 4 s and while a line plays.
    Seconds(3.9f);
    quests.Update();
    EXPECT_TRUE(quests.rewardPanelShown);
    // Now 4.1 s have passed and time alone would close the panel; the line started next is what
    // holds it.
    Seconds(0.2f);
    SnSoundManager::PlayDefault(kIntro, nullptr);
    quests.Update();
    EXPECT_TRUE(quests.rewardPanelShown);
    // The fixture registers its sounds on channel 1, so this silences the line and the next Update
    // may close the panel.
    SnSoundManager::Stop(1);
    quests.Update();
    EXPECT_FALSE(quests.rewardPanelShown);
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(GrGraphicsManagerGetChannelMouseFlags(0), 4u);
    // The quest of the new experience.
    EXPECT_EQ(quests.step, 0);
    EXPECT_EQ(StepCount(quests.questData), 2u);
}

// The intro holds back the first step, the step's line holds back the point, and the quest's line
// holds back the panel.
TEST_F(QuestTest, TheQuestsLinesCarryTheFlowOnWhenTheyStop) {
    QuestDef quest = OneStep();
    quest.intro = "Intro";
    quest.introSpeaker = kGiver;
    quest.steps[0].endLine = "StepEnd";
    quest.steps[0].endSpeaker = kGiver;
    quest.endLine = "QuestEnd";
    quest.endSpeaker = kGiver;
    WriteQuests({quest});
    ASSERT_GE(quests.StartQuestForExperience(0), 0);
    EXPECT_EQ(Scheduled(), std::vector<uint32_t>{kIntro});
    EXPECT_EQ(Saved("QuestCurrentStep").GetType(), UT_TYPE_NONE);
    LineEnds(quests, kIntro);
    EXPECT_EQ(Saved("QuestCurrentStep").GetU32Const(), 0u); // the step began

    quests.EndStep();
    EXPECT_EQ(quests.stepEndLine, kStepEnd);
    // The closing line goes in front. The intro is still queued because the test reported its end
    // by hand and never ran the timed events.
    EXPECT_EQ(Scheduled(), (std::vector<uint32_t>{kStepEnd, kIntro}));
    EXPECT_EQ(Experience(), 0u);
    LineEnds(quests, kStepEnd);
    EXPECT_EQ(Experience(), 1u);
    EXPECT_EQ(quests.questEndLine, kQuestEnd);
    EXPECT_FALSE(PanelShown());
    LineEnds(quests, kQuestEnd);
    EXPECT_EQ(quests.questEndLine, GS_QUEST_NO_LINE);
    EXPECT_TRUE(quests.rewardPanelShown);
    EXPECT_TRUE(PanelShown());
    // Lines nobody awaits change nothing.
    const float closes = quests.rewardPanelTime;
    // Both lines have been dealt with, so their ends must not restart the panel's time or add a
    // second point.
    LineEnds(quests, kQuestEnd);
    LineEnds(quests, kIntro);
    EXPECT_EQ(quests.rewardPanelTime, closes);
    EXPECT_EQ(Experience(), 1u);
}

// The step's end speaker resolves through the name table to kGiverId, the type id of the engaged
// character, so the line belongs to the engagement already there. State 2 speaks at once through
// PlayVoice; state 1 gets the line as its request and its reason changes to GS_ENGAGE_LINE.
// Neither case puts the line into the timed events.
TEST_F(QuestTest, AClosingLineOfTheEngagedSpeakerIsSaidInTheEngagement) {
    QuestDef quest = OneStep();
    quest.steps.push_back(StepDef{{12}});
    quest.steps[0].endLine = "StepEnd";
    quest.steps[0].endSpeaker = kGiver;
    WriteQuests({quest});
    ObBase giver;
    giver.typeId = kGiverId;
    struct Case {
        int32_t state;
        bool played;  // PlayVoice inside the running engagement
        bool request; // the starting engagement says it when it runs
    };
    for (const Case& c : {Case{2, true, false}, Case{1, false, true}}) {
        SCOPED_TRACE(c.state);
        EngagementInterface engagement;
        engagement.state = c.state;
        engagement.reason = GS_ENGAGE_CONVERSATION;
        CurrentEngagementInterface = &engagement;
        GsStandinSetAnswer("EngagementInterface::GetCharacter", reinterpret_cast<intptr_t>(&giver));
        // FreeTasks finds the tasks through the list's head, so it has to run before the manager
        // is overwritten.
        FreeTasks(quests);
        quests = QuestManager();
        ASSERT_GE(quests.StartQuest(0, 0), 0);
        // Cleared after the start, so the counts below cover EndStep alone.
        GsStandinLog().clear();
        quests.EndStep();
        const GsLoggedStandin* played = Last("EngagementInterface::PlayVoice");
        EXPECT_EQ(played != nullptr, c.played);
        if (played != nullptr) {
            EXPECT_EQ(uint32_t(played->argument), kStepEnd);
        }
        EXPECT_EQ(engagement.reason, c.request ? GS_ENGAGE_LINE : GS_ENGAGE_CONVERSATION);
        EXPECT_EQ(engagement.requestedLine, c.request ? kStepEnd : kNone);
        EXPECT_EQ(Count("EngagementInterface::StartEngagement"), 0);
        EXPECT_EQ(Count("EngagementInterface::EndEngagement"), 0);
        EXPECT_TRUE(Scheduled().empty());
        EXPECT_EQ(quests.stepEndLine, kStepEnd);
        // The engagement is local to the loop body, so the global must let go of it before the
        // body ends.
        CurrentEngagementInterface = nullptr;
    }
}

// Six tasks are written and five asked for, in table order; the sixth is dropped.
TEST_F(QuestTest, AStepStartsAtMostFiveTasks) {
    WriteQuests({OneStep({1, 2, 3, 4, 5, 6})});
    ASSERT_GE(quests.StartQuest(0, 0), 0);
    std::vector<int32_t> asked;
    for (const GsLoggedStandin& call : GsStandinLog())
        if (call.name == "QuestManager::CreateTask")
            asked.push_back(call.argument);
    EXPECT_EQ(asked, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

// The level has rows 0 and 1. The number 2 equals the row count and is the first one refused above
// the table; -1 lies below it. A refused start returns -6, traces the number and leaves the
// manager without a step.
TEST_F(QuestTest, StartQuestRefusesANumberOutsideTheLevelsTable) {
    WriteQuests({OneStep(), OneStep()});
    struct Case {
        int32_t number;
        bool loads;
    };
    for (const Case& c :
         {Case{-1, false}, Case{2, false}, Case{0x7FFFFFFF, false}, Case{1, true}}) {
        SCOPED_TRACE(c.number);
        TraceCapture trace;
        FreeTasks(quests);
        quests = QuestManager();
        const int32_t result = quests.StartQuest(c.number, 0);
        EXPECT_EQ(result >= 0, c.loads);
        if (!c.loads) {
            EXPECT_EQ(result, -6);
            EXPECT_TRUE(
                Traced(trace, "No mission or quest with index " + std::to_string(c.number)));
            EXPECT_EQ(quests.step, GS_QUEST_NO_STEP);
        }
    }
}

// The levels written here have no quests, so the manager looks to the next level. The player rises
// when the table has another row and the pack between the two levels is complete. After the last
// level StartNextQuest sets no recess, while ResumeQuest sets one and announces it.
TEST_F(QuestTest, ALevelWithoutQuestsAdvancesOrAnnouncesTheRecess) {
    Inventory inventory;
    AvatarInventory = &inventory;
    struct Case {
        const char* name;
        uint32_t level;
        uint32_t levels; // rows of the level table
        bool packDone;   // the curriculum pack before the next level
        bool afterQuest; // the end of a quest (quiet), else an area start
        int32_t recess;
        uint32_t announced; // the guide's line, 0 none
        bool raised;
    };
    const Case cases[] = {
        {"the next level starts", 1, 2, true, true, GS_RECESS_NONE, 0, true},
        {"no further level, quietly", 1, 1, true, true, GS_RECESS_NONE, 0, false},
        {"no further level", 1, 1, true, false, GS_RECESS_NO_LEVEL, 0x21A000CE, false},
        {"the curriculum", 5, 7, false, true, GS_RECESS_CURRICULUM, 0x21A000DD, false},
        {"the curriculum at level 6", 6, 7, false, true, GS_RECESS_CURRICULUM, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLevels({{c.levels, {}}});
        QuestManagerResetRunState();
        SetPlayerLevel(c.level);
        // Completed packs stay in the child's record from case to case. The cases do not disturb
        // one another, because level 1 completes pack 1 while the curriculum cases ask for packs 5
        // and 6.
        if (c.packDone)
            CompletePackBefore(c.level + 1);
        FreeTasks(quests);
        quests = QuestManager();
        GsStandinLog().clear();
        if (c.afterQuest)
            quests.StartNextQuest();
        else
            quests.ResumeQuest();
        EXPECT_EQ(quests.recessState, c.recess);
        const GsLoggedStandin* guide = Last("QuestManager::SpeakAsGuide");
        EXPECT_EQ(guide != nullptr ? uint32_t(guide->argument) : 0u, c.announced);
        EXPECT_EQ(Level(), c.raised ? c.level + 1 : c.level);
        EXPECT_EQ(Count("Inventory::GrantLevelItems"), c.raised ? 1 : 0);
        if (c.raised) {
            EXPECT_EQ(Saved("LastCompletedMission", "Online:World").GetU32Const(), c.level);
        }
    }
    // A recess is announced once.
    SetPlayerLevel(1);
    GsStandinLog().clear();
    // The last case left the curriculum recess, so the first call changes the state and speaks;
    // the second repeats the same state and stays silent.
    quests.SetRecessState(GS_RECESS_NO_LEVEL);
    quests.SetRecessState(GS_RECESS_NO_LEVEL);
    EXPECT_EQ(Count("QuestManager::SpeakAsGuide"), 1);
    AvatarInventory = nullptr;
}

// The end of the kEndRecess line finishes the recess: the tasks are released, the scavenger rows
// and the object still out are removed, and the manager goes on with the first quest or, when the
// level has none, with the next level.
TEST_F(QuestTest, TheEndOfARecessClearsItAndStartsTheQuests) {
    Inventory inventory;
    AvatarInventory = &inventory;
    struct Case {
        const char* name;
        bool quests; // the level has quests
        bool raises; // the player level goes up
    };
    for (const Case& c : {Case{"quests left", true, false}, Case{"none left", false, true}}) {
        SCOPED_TRACE(c.name);
        if (c.quests) {
            WriteQuests({OneStep()});
        } else {
            // Two levels without quests and a complete pack 1 are what lets the level rise from 1
            // to 2.
            WriteLevels({{2, {}}});
            CompletePackBefore(2);
        }
        SetPlayerLevel(1);
        FreeTasks(quests);
        quests = QuestManager();
        quests.recessState = GS_RECESS_SCAVENGER;
        // A scavenger object still out, and one of another area.
        ObPosition* out = Position();
        ASSERT_NE(out, nullptr);
        const int32_t outId = out->GetID();
        quests.scavengerData.SetValue(nullptr, GsAppKeys::dkObjID, UtVariant(uint32_t(outId)), 0);
        // This row names no object here, and clearing the table has to cope with that.
        quests.scavengerData.SetValue(nullptr, GsAppKeys::dkObjID, UtVariant(kNone), 1);
        AddTask(quests, 11, true, false);
        AddTask(quests, 12, true, false);
        GsStandinLog().clear();
        quests.OnVoiceEvent(SN_EVENT_FINISHED, kEndRecess, 0, 0);
        EXPECT_EQ(Count("Task::ReleaseAll"), 2);
        EXPECT_EQ(Count("QuestManager::RemoveTask"), 2);
        EXPECT_EQ(quests.scavengerData.GetRowCount(nullptr), 0u);
        EXPECT_EQ(RsResourceManager::GetObject(outId), nullptr);
        EXPECT_EQ(quests.recessState, GS_RECESS_NONE);
        EXPECT_EQ(quests.step, c.quests ? 0 : GS_QUEST_NO_STEP);
        EXPECT_EQ(Level(), c.raises ? 2u : 1u);
        EXPECT_EQ(Count("Inventory::GrantLevelItems"), c.raises ? 1 : 0);
        // Filler task data comes with the raise. The case without a raise runs first, so the value
        // is still unwritten when it is checked.
        EXPECT_EQ(Saved("FillerTaskData").GetType(), c.raises ? UT_TYPE_UTDATA : UT_TYPE_NONE);
    }
    AvatarInventory = nullptr;
}

// Both cases end step 0 of two with the reward "Cheer". A swimming avatar keeps its state and the
// next step follows at once; a ready one goes into the reaction and the flow waits, which the
// absent trace text shows.
TEST_F(QuestTest, WhileTheAvatarSwimsTheRewardIsSkippedAndTheSwimKept) {
    QuestDef quest = OneStep();
    quest.steps[0].reward = UtDictKeyConst("Cheer");
    quest.steps.push_back(StepDef{{12}});
    WriteQuests({quest});
    struct Case {
        uint32_t state;
        uint32_t after; // the avatar's state after the step
        bool goesOn;    // the next step starts without a reaction
    };
    for (const Case& c : {Case{AV_STATE_SWIM, AV_STATE_SWIM, true},
                          Case{AV_STATE_READY, AV_STATE_REACTION, false}}) {
        SCOPED_TRACE(c.state);
        ObAnim avatar;
        avatar[AvStateKeys::dkAvatarState].SetU32(c.state);
        avatar[AvStateKeys::dkAvatarPreviousState].SetU32(AV_STATE_READY);
        avatar[AvStateKeys::dkAvatarNextState].SetU32(c.state);
        AvatarAnim = &avatar;
        FreeTasks(quests);
        quests = QuestManager();
        ASSERT_GE(quests.StartQuest(0, 0), 0);
        EXPECT_EQ(quests.GetRewardAnimation(), UtDictKeyConst("Cheer"));
        TraceCapture trace;
        quests.EndStep();
        EXPECT_EQ(GetAvatarState(), c.after);
        EXPECT_EQ(Traced(trace, "Quest step ended post reward"), c.goesOn);
        AvatarAnim = nullptr;
    }
}

TEST_F(QuestTest, TheNextQuestStartedAtOnceKeepsItsFirstReward) {
    // Past level 12 no panel waits: the next quest starts while the last
    // step of the first one ends.
    QuestDef second = OneStep({21});
    second.steps[0].reward = UtDictKeyConst("Cheer");
    WriteLevels({{13, {OneStep(), second}}});
    SetPlayerLevel(13);
    quests.frameCounter = 2;
    ASSERT_GE(quests.StartQuestForExperience(0), 0);
    ASSERT_EQ(quests.GetRewardAnimation(), GS_QUEST_NO_LINE);

    quests.EndStep();
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(quests.step, 0);
    // The second quest sets this reward while EndStep of the first is still running. Clearing the
    // old reward after that start would wipe it.
    EXPECT_EQ(quests.GetRewardAnimation(), UtDictKeyConst("Cheer"));
}
