// The flow of quests, steps, rewards and levels.
//
// Each level of the player has a table of quests; the quest the child is on
// is the one whose number is the child's experience in the level. A quest
// is a table of steps, a step up to five tasks. The flow waits for the
// voice lines it starts (the intro, a step's and the quest's closing
// lines), for the avatar's reward reaction and for the level reward panel;
// OnVoiceEvent, the avatar's reaction state and Update carry it on. A line
// that cannot be said (no name, no resource, nobody to say it) lets the
// flow go on at once, so a quest never waits for a line that never plays.

#include "game/shell/gs_quest_manager.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_state.h"
#include "game/avatar/av_status.h"
#include "game/characters/ch_characters.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_dialog_box.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_quest_manager_local.h"
#include "game/shell/gs_tasks.h"
#include "game/shell/gs_timed_events.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_variant.h"

#include <new>

using namespace GsQuestLocal;

namespace {

constexpr int32_t kNoQuest = -6;
constexpr uint32_t kMaxStepTasks = 5;
constexpr uint16_t kLinePriority = 30;
constexpr uint32_t kLineStoppable = 1;
constexpr uint32_t kPanelSeconds = 4;
constexpr uint32_t kPanelLastLevel = 12;
// The guide's lines for a recess: no further level; the curriculum is not
// complete (not said at level 6).
constexpr uint32_t kNoLevelLine = 0x21A000CE;
constexpr uint32_t kCurriculumLine = 0x21A000DD;
constexpr uint32_t kQuietCurriculumLevel = 6;
constexpr const char* kNoContentLine = "DlgBodoNoContent";
constexpr const char* kEndRecessLine = "DlgBodoEndRecess";
constexpr const char* kFillerTaskData = "FillerTaskData";
constexpr const char* kWorldPath = "Online:World";
constexpr const char* kLastCompletedMission = "LastCompletedMission";
constexpr UtKeyId tsQuestLevelParams = UtDictKeyConst("tsQuestLevelParams");

// Voice-channel events: the line was stopped, the line came to its end.
constexpr uint32_t kVoiceStopped = 8;
constexpr uint32_t kVoiceEnded = 16;

// Engagement states.
constexpr int32_t kEngageIdle = 0;
constexpr int32_t kEngageStarting = 1;
constexpr int32_t kEngageConversation = 2;
constexpr int32_t kEngageLine = 3;

EngagementInterface* Engagement() {
    return CurrentEngagementInterface;
}

int32_t EngagementState() {
    return CurrentEngagementInterface != nullptr ? CurrentEngagementInterface->state : kEngageIdle;
}

void HideInterface() {
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->ShowInterface(false, true);
}

void ShowInterface() {
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->ShowInterface(true, true);
}

// The resource id of a name key kept in the data's row, -1 when absent.
uint32_t IdOfKey(UtData* data, UtKeyId key, int32_t row) {
    const uint32_t nameKey = U32Of(data, key, row, GS_QUEST_NO_LINE);
    return nameKey != GS_QUEST_NO_LINE ? RsResourceManager::GetResourceID(nameKey)
                                       : GS_QUEST_NO_LINE;
}

bool ScheduleLine(uint32_t speaker, uint32_t line, uint32_t flags) {
    return CurrentTimedEventManager != nullptr &&
           CurrentTimedEventManager->ScheduleEvent(speaker, line, kLinePriority, flags,
                                                   TIMED_EVENT_NEVER) != nullptr;
}

// A closing line of a step or a quest, said by its speaker: inside an
// engagement with the speaker, in a new engagement when the speaker is within
// reach, else scheduled at the speaker. False when nobody will say it.
bool SpeakClosingLine(uint32_t line, uint32_t speaker) {
    EngagementInterface* engagement = Engagement();
    if (engagement != nullptr && engagement->state != kEngageIdle) {
        ObBase* engaged = engagement->GetCharacter();
        if (engaged != nullptr && speaker != GS_QUEST_NO_LINE && engaged->GetType() == speaker) {
            if (engagement->state == kEngageStarting) {
                // Said as soon as the engagement runs.
                engagement->reason = GS_ENGAGE_LINE;
                engagement->requestedLine = line;
            } else {
                engagement->PlayVoice(line, true, false);
            }
            return true;
        }
    }
    if (engagement != nullptr) {
        if (engagement->state == kEngageConversation) {
            engagement->EndEngagement();
            HideInterface();
            SetAvatarState(AV_STATE_FROZEN, false);
        } else if (engagement->state == kEngageStarting) {
            engagement->skipNextStart = true;
        }
    }
    ObBase* character = speaker != GS_QUEST_NO_LINE ? FindNPC(speaker) : nullptr;
    if (character != nullptr && engagement != nullptr && WithinReach(character)) {
        engagement->StartEngagement(character, GS_ENGAGE_LINE, line);
        return true;
    }
    return ScheduleLine(speaker, line, 0);
}

bool IsNamedLine(uint32_t soundId, const char* name) {
    const uint32_t id = RsResourceManager::GetResourceIDByName(name);
    return id != GS_QUEST_NO_LINE && soundId == id;
}

void SetAvatarKey(UtKeyId key, uint32_t value) {
    if (ObBase* avatar = AvatarObject())
        (*avatar)[key].SetU32(value);
}

void RaisePlayerLevel() {
    if (CurrentAvatarStatus != nullptr)
        CurrentAvatarStatus->SetLevel(CurrentAvatarStatus->GetLevel() + 1);
    if (AvatarInventory != nullptr)
        AvatarInventory->GrantLevelItems();
}

// The text parameter of the level's parameters: the record's own entry, or
// its first row.
const UtString* ParamText(UtData& params, UtKeyId key) {
    if (params.HasKey(nullptr, key))
        return UtDataGetStringPtr(&params, nullptr, key, -1);
    return UtDataGetStringPtr(&params, nullptr, key, 0);
}

} // namespace

// ---- Quests ----

// The level's parameters name its dialogue set.
static void LoadDialoguePrefix(QuestManager& manager) {
    manager.dialoguePrefix = UtString();
    UtData params;
    if (!LoadQuestLevelParams(params, tsQuestLevelParams, -1))
        return;
    const UtString* name = ParamText(params, GsQuestKeys::tfDialogueQVRName);
    if (name == nullptr)
        return;
    UtString prefix;
    prefix.AppendText("NS_");
    prefix.Append(*name);
    prefix.AppendText(".");
    manager.dialoguePrefix = prefix;
}

int32_t QuestManager::StartQuestForExperience(int32_t) {
    return StartQuest(int32_t(PlayerExperience()), 0);
}

int32_t QuestManager::StartQuest(int32_t number, int32_t firstStep) {
    UtData quests;
    const uint32_t count =
        LoadQuestLevelParams(quests, GsQuestKeys::tsQuest, -1) ? quests.GetRowCount(nullptr) : 0;
    // Compared unsigned: a negative number is no quest either.
    if (uint32_t(number) >= count) {
        UtDebugPrint("No mission or quest with index %d", number);
        return kNoQuest;
    }
    LoadDialoguePrefix(*this);
    step = firstStep;
    // The row replaces whatever quest was loaded.
    questData.Clear();
    const int32_t copied = quests.CopyRecord(nullptr, uint32_t(number), questData, nullptr, 0);
    if (copied < 0)
        return copied;

    UtDebugPrint("*=*=* Quest %d intro starting *=*=*", number);
    introLine = LineId(dialoguePrefix, TextOf(&questData, GsQuestKeys::tfOfferIMNsName, 0));
    if (introLine != GS_QUEST_NO_LINE &&
        !ScheduleLine(IdOfKey(&questData, GsQuestKeys::tfOfferObjectNsName, 0), introLine,
                      kLineStoppable))
        introLine = GS_QUEST_NO_LINE;
    // Otherwise the quest begins when the intro has stopped.
    if (introLine == GS_QUEST_NO_LINE)
        BeginQuest();
    return copied;
}

int32_t QuestManager::BeginQuest() {
    UtDebugPrint("*=*=* Quest starting *=*=*");
    const int32_t result = StartCurrentStep();
    if (result != 1)
        UtDebugPrint("*=*=* Quest failed to start *=*=*");
    return result;
}

int32_t QuestManager::StartCurrentStep() {
    UtData* steps = Steps(questData);
    if (steps == nullptr) {
        UtDebugPrint("*=*=* Quest step failed to start (no QuestStepData) *=*=*");
        return 0;
    }
    if (uint32_t(step) >= steps->GetRowCount(nullptr))
        return 2;
    UtData* stepTasks = UtDataGetDataPtr(steps, nullptr, GsQuestKeys::tsStepTask, step);
    const uint32_t rows = stepTasks != nullptr ? stepTasks->GetRowCount(nullptr) : 0;
    if (rows == 0) {
        UtDebugPrint("*=*=* Quest step failed to start (no tasks in the quest step) *=*=*");
        return 0;
    }
    uint32_t ids[kMaxStepTasks + 1];
    uint32_t n = 0;
    for (; n < rows && n < kMaxStepTasks; ++n)
        ids[n] = U32Of(stepTasks, GsQuestKeys::TaskID, int32_t(n), GS_TASK_NONE);
    ids[n] = GS_TASK_NONE;
    StartStepTasks(ids);

    // Tasks finished before the state was saved: the row of the task's own
    // id holds the mark (a task that could not be made, or a free task
    // before the step's, must not shift the marks onto another task).
    stepTasks = StepTable(questData, step, GsQuestKeys::tsStepTask);
    for (r0listnode* node = tasks.head; node != nullptr && stepTasks != nullptr;
         node = node->next) {
        Task* task = static_cast<Task*>(static_cast<TaskNode*>(node));
        const int32_t row =
            UtDataFindRowU32(stepTasks, nullptr, 0, GsQuestKeys::TaskID, &task->taskId);
        if (row >= 0 && U32Of(stepTasks, TaskCompleted, row, 0) == 1)
            task->complete = true;
    }
    SaveQuestState();
    return 1;
}

void QuestManager::StartStepTasks(const uint32_t* taskIds) {
    offeringCharacter.Clear();
    offerEngaged = false;
    UtVariant active;
    stepItemsGiven = RecordGet(kQuestStepActive, active) && active.GetType() == UT_TYPE_ULONG &&
                             active.GetU32Const() != 0
                         ? 1
                         : 0;

    int32_t dialogRows = 0;
    bool offered = false;
    if (UtData* steps = Steps(questData)) {
        rewardAnimation = U32Of(steps, GsQuestKeys::tfStepRewardAnim, step, GS_QUEST_NO_LINE);
        if (rewardAnimation == 0)
            rewardAnimation = GS_QUEST_NO_LINE;
        UtDebugPrint("Reward Anim Key for the current quest step: %x", rewardAnimation);
        if (UtData* npcs = UtDataGetDataPtr(steps, nullptr, GsQuestKeys::tsQNPCSetup, step))
            dialogRows = SetUpQuestNPCs(npcs, false);
        if (UtData* pets = UtDataGetDataPtr(steps, nullptr, GsQuestKeys::tsQPetSetup, step))
            SetUpQuestNPCs(pets, true);
        uint32_t line = GS_QUEST_NO_LINE, characterKey = GS_QUEST_NO_LINE;
        offered = OfferStep(steps, nullptr, step, &line, &characterKey, nullptr);
        if (offered)
            dialogRows = 0;
    }

    for (const uint32_t* id = taskIds; id != nullptr && *id != GS_TASK_NONE; ++id) {
        Task* task = CreateTask(*id);
        if (task == nullptr)
            continue;
        // A resumed step's tasks, and tasks nobody has to offer, start at once.
        if (stepItemsGiven != 0 || (dialogRows == 0 && task->dialogCount == 0))
            task->Activate();
    }

    EngagementInterface* engagement = Engagement();
    if ((offerEngaged || offered) && engagement != nullptr &&
        engagement->state == kEngageConversation)
        engagement->EndEngagement();
    // The child hears the offer from the character in person.
    ObBase* offering = offeringCharacter.Get();
    if (!QuestOfferMade && !offerEngaged && !offered && offering != nullptr &&
        engagement != nullptr) {
        QuestOfferMade = true;
        engagement->StartEngagement(offering, GS_ENGAGE_CONVERSATION, GS_QUEST_NO_LINE);
    }
}

// ---- Steps ----

void QuestManager::EndStep() {
    if (MainInterfaceShown())
        HideInterface();
    RecordSet(kQuestStepActive, UtVariant(0u));
    const int32_t finished = step;
    step = finished + 1;
    QuestOfferMade = false;
    SaveQuestState();
    SetAvatarState(AV_STATE_FROZEN, false);

    UtData* steps = Steps(questData);
    stepEndLine = LineId(dialoguePrefix, TextOf(steps, GsQuestKeys::tfStepEndIMVO, finished));
    if (stepEndLine == GS_QUEST_NO_LINE) {
        SaveAndReward();
        return;
    }
    // The reward follows when the line has stopped.
    if (!SpeakClosingLine(stepEndLine, IdOfKey(steps, GsQuestKeys::tfStepEndNPC, finished))) {
        stepEndLine = GS_QUEST_NO_LINE;
        SaveAndReward();
    }
}

void QuestManager::SaveAndReward() {
    SaveQuestState();
    StartStepReward();
}

void QuestManager::StartStepReward() {
    const uint32_t state = GetAvatarState();
    const uint32_t previous = GetAvatarPreviousState();
    const bool inWater =
        state == AV_STATE_SWIM || state == AV_STATE_SCUBA ||
        (state == AV_STATE_FROZEN && (previous == AV_STATE_SWIM || previous == AV_STATE_SCUBA));
    // Without an avatar no reaction could end the reward.
    if (rewardAnimation == GS_QUEST_NO_LINE || inWater || AvatarObject() == nullptr) {
        AfterStepReward();
        return;
    }
    if (EngagementState() == kEngageConversation || EngagementState() == kEngageLine)
        Engagement()->EndEngagement();
    SetAvatarKey(AvStateKeys::dkRewardAnimMode, 0);
    // The reaction state plays the reward animation; its end comes back to
    // AfterStepReward.
    SetAvatarState(AV_STATE_REACTION, false);
}

void QuestManager::AfterStepReward() {
    if (EngagementState() == kEngageIdle) {
        const uint32_t state = GetAvatarState();
        if (state == AV_STATE_SWIM || state == AV_STATE_SCUBA || state == AV_STATE_SWING) {
            SetAvatarKey(AvStateKeys::dkAvatarNextState, state);
        } else {
            SetAvatarState(AV_STATE_READY, false);
            ResetCameraSettings(true, false);
        }
    }
    ShowInterface();
    NextStep();
}

int32_t QuestManager::NextStep() {
    UtDebugPrint("*=*=* Quest step ended post reward *=*=*");
    stepItemsGiven = 0;
    offeringCharacter.Clear();
    offerEngaged = false;
    QuestOfferMade = false;
    if (UtData* npcs = StepTable(questData, step, GsQuestKeys::tsQNPCSetup))
        ReleaseQuestNPCs(npcs);

    const int32_t result = StartCurrentStep();
    if (result == 2) {
        if (CurrentAvatarStatus != nullptr)
            CurrentAvatarStatus->AddExperience(1);
        step = GS_QUEST_NO_STEP;
        ClearSavedQuestState();
        UtDebugPrint("*=*=* Quest ended, one experience added *=*=*");
        // Cleared before the quest ends: the next quest may already start
        // its first step (and set its reward) inside EndQuest.
        rewardAnimation = GS_QUEST_NO_LINE;
        EndQuest();
    }
    if (EngagementState() == kEngageConversation)
        Engagement()->BeginConversation();
    return result;
}

// ---- The end of a quest and the level ----

void QuestManager::EndQuest() {
    HideInterface();
    SetAvatarState(AV_STATE_FROZEN, false);
    questEndLine = LineId(dialoguePrefix, TextOf(&questData, GsQuestKeys::tfEndIMNsName, 0));
    if (questEndLine == GS_QUEST_NO_LINE) {
        if (EngagementState() == kEngageConversation)
            Engagement()->EndEngagement();
        ShowLevelRewardIfDue();
        return;
    }
    // The panel follows when the line has stopped.
    if (!SpeakClosingLine(questEndLine, IdOfKey(&questData, GsQuestKeys::tfEndObjectNsName, 0))) {
        questEndLine = GS_QUEST_NO_LINE;
        ShowLevelRewardIfDue();
    }
}

void QuestManager::ShowLevelRewardIfDue() {
    if (CurrentAvatarStatus == nullptr ||
        CurrentAvatarStatus->GetExperience() > CurrentAvatarStatus->GetExperienceNeeded() ||
        CurrentAvatarStatus->GetLevel() > kPanelLastLevel) {
        CloseLevelReward();
        return;
    }
    CurrentAvatarStatus->ShowLevelReward(true);
    rewardPanelShown = true;
    rewardPanelTime = EvEventManager::GetSeconds() + float(kPanelSeconds);
}

void QuestManager::CloseLevelReward() {
    rewardPanelTime = 0.0f;
    rewardPanelShown = false;
    if (CurrentAvatarStatus != nullptr)
        CurrentAvatarStatus->ShowLevelReward(false);
    StartNextQuest();
}

void QuestManager::StartNextQuest() {
    questData.Clear();
    if (StartQuestForExperience(0) == kNoQuest)
        AdvanceLevel(true);
    if (EngagementState() == kEngageConversation)
        Engagement()->BeginConversation();
}

void QuestManager::AdvanceLevel(bool quiet) {
    const uint32_t level = PlayerLevel();
    const int32_t result = CanStartMissionPack(level + 1);
    if (result == 0) {
        recessState = GS_RECESS_NONE;
        RecordSetIn(kWorldPath, kLastCompletedMission, UtVariant(level));
        QuestRecessAnnounced = false;
        if (CurrentAvatarStatus != nullptr)
            CurrentAvatarStatus->SetLevel(level + 1);
        StartQuestForExperience(0);
        if (AvatarInventory != nullptr)
            AvatarInventory->GrantLevelItems();
        return;
    }
    if (result == GS_RECESS_NO_LEVEL && quiet)
        return;
    SetRecessState(result);
}

void QuestManager::SetRecessState(int32_t code) {
    const int32_t old = recessState;
    recessState = code;
    if (QuestRecessAnnounced && code == old)
        return;
    QuestRecessAnnounced = true;
    uint32_t line = GS_QUEST_NO_LINE;
    if (code == GS_RECESS_NO_LEVEL)
        line = kNoLevelLine;
    else if (code == GS_RECESS_CURRICULUM && PlayerLevel() != kQuietCurriculumLevel)
        line = kCurriculumLine;
    if (line != GS_QUEST_NO_LINE)
        SpeakAsGuide(line, true);
}

void QuestManager::ResumeQuest() {
    LoadDialoguePrefix(*this);
    if (RestoreQuestState()) {
        UtDebugPrint("*=*=* Quest resuming *=*=*");
        const int32_t result = StartCurrentStep();
        if (result == 1)
            return;
        if (result != 2) {
            UtDebugPrint("*=*=* Quest failed to resume *=*=*");
            return;
        }
        // The saved step was past the last one: the quest was over.
        if (CurrentAvatarStatus != nullptr)
            CurrentAvatarStatus->AddExperience(1);
        step = GS_QUEST_NO_STEP;
        questData.Clear();
        ClearSavedQuestState();
    } else if (recessState > 0) {
        // A restored scavenger recess keeps the quests paused.
        return;
    }
    if (StartQuestForExperience(0) == kNoQuest)
        AdvanceLevel(false);
}

// ---- Voice lines ----

static void EndRecess(QuestManager& manager);

void QuestManager::OnVoiceEvent(uint32_t event, uint32_t soundId, uint32_t, uint32_t) {
    if (event != kVoiceStopped && event != kVoiceEnded)
        return;
    if (soundId == GS_QUEST_NO_LINE)
        return;
    if (soundId == introLine) {
        introLine = GS_QUEST_NO_LINE;
        BeginQuest();
    } else if (soundId == stepEndLine) {
        if (EngagementState() == kEngageConversation || EngagementState() == kEngageLine)
            Engagement()->StopTalking(event);
        stepEndLine = GS_QUEST_NO_LINE;
        SaveAndReward();
    } else if (soundId == questEndLine) {
        questEndLine = GS_QUEST_NO_LINE;
        ShowLevelRewardIfDue();
    } else if (IsNamedLine(soundId, kNoContentLine)) {
        MainExitDB* dialog = new (std::nothrow) MainExitDB;
        // Without its screen the dialog could never be answered: stay at once.
        if (dialog != nullptr && dialog->screen == nullptr)
            dialog->OnSecondButton();
    } else if (IsNamedLine(soundId, kEndRecessLine)) {
        EndRecess(*this);
    }
}

// The end of a recess: the scavenger objects go, the tasks go, and the
// quests start again (in the next level when this one has none left).
static void EndRecess(QuestManager& manager) {
    ShowInterface();
    if (CurrentMainInterface == nullptr ||
        CurrentMainInterface->GetMode() != MAIN_INTERFACE_MODE_MAP)
        SetAvatarState(AV_STATE_READY, false);
    const uint32_t rows = manager.scavengerData.GetRowCount(nullptr);
    for (uint32_t row = 0; row < rows; ++row) {
        const uint32_t id =
            U32Of(&manager.scavengerData, GsAppKeys::dkObjID, int32_t(row), GS_QUEST_NO_LINE);
        if (id == GS_QUEST_NO_LINE)
            continue;
        if (ObBase* object = RsResourceManager::GetObject(int32_t(id)))
            object->Kill();
    }
    manager.scavengerData.Clear();
    for (r0listnode* node = manager.tasks.head; node != nullptr;) {
        r0listnode* next = node->next;
        Task* task = static_cast<Task*>(static_cast<TaskNode*>(node));
        task->ReleaseAll();
        manager.RemoveTask(task);
        node = next;
    }
    // The recess is over, so the quest that starts now is saved again.
    manager.recessState = GS_RECESS_NONE;
    if (manager.StartQuestForExperience(0) == kNoQuest) {
        RaisePlayerLevel();
        RecordSet(kFillerTaskData, UtVariant(UtData()));
        manager.StartQuestForExperience(0);
    }
}
