// Stand-ins of the parts not built yet, grouped by part: each records its
// call (GsStandinReport) and answers the value a test set, else the
// absent value. Whoever builds the real entry point deletes its body here.

#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_credits.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_learning_houses.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_quest_manager_local.h"
#include "game/shell/gs_signin.h"
#include "game/shell/gs_standin_report.h"
#include "game/shell/gs_tasks.h"
#include "game/shell/gs_timed_events.h"
#include "game/shell/gs_treasure_hunt.h"
#include "game/shell/gs_tutorial_manager.h"

#include "engine/platform/r0_application.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"

// ---- Outdoor areas: the treasure hunt ----

TreasureHuntManager* CreateTreasureHunt(ObBase* activityObject) {
    GsStandinReport("CreateTreasureHunt", activityObject);
    // With no answer set, the absent value 0 turns into a null pointer, which the header allows as
    // a result.
    return reinterpret_cast<TreasureHuntManager*>(GsStandinAnswer("CreateTreasureHunt"));
}

// ---- Credits area ----

int32_t Init_Credits(LevelInitInfo* info) {
    // A null info is allowed and is reported with level 0. The result is 0 whatever answer a test
    // sets, as the table is not asked.
    GsStandinReport("Init_Credits", info, info != nullptr ? info->levelId : 0);
    return 0;
}

void CreditsBoardInit(ObBase* object, int32_t argument) {
    GsStandinReport("CreditsBoardInit", object, argument);
}

void CreditsCameraInit(ObBase* object, int32_t argument) {
    GsStandinReport("CreditsCameraInit", object, argument);
}

int32_t CreditsScrollProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("CreditsScrollProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

// ---- Learning and library houses ----

// ---- Object behaviours ----

// ---- Console ----

uint32_t ConsoleState = 0;

int32_t ConsoleKeyProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("ConsoleKeyProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

void CreateConsoleInterface() {
    GsStandinReport("CreateConsoleInterface");
}

// ---- Quests ----

// The object key is the call's subject (a number, not an address).
bool QuestManager::NotifyEvent(uint32_t kindKey, uint32_t objectKey, int32_t value, int32_t) {
    // The key is widened to uintptr_t first so that the cast to a pointer starts from an integer
    // of pointer size. An observer may compare this subject with a key but must not dereference
    // it. The kind key and the last argument do not reach the observer.
    GsStandinReport("QuestManager::NotifyEvent",
                    reinterpret_cast<const void*>(uintptr_t(objectKey)), value);
    (void)kindKey;
    return GsStandinAnswer("QuestManager::NotifyEvent") != 0;
}

int32_t QuestManager::ProcessCompletedTasks() {
    GsStandinReport("QuestManager::ProcessCompletedTasks", this);
    return int32_t(GsStandinAnswer("QuestManager::ProcessCompletedTasks"));
}

void QuestManager::RemoveScavengerObject(int32_t objectId) {
    GsStandinReport("QuestManager::RemoveScavengerObject", this, objectId);
}

// A list of one: the character a test set.
ObBase* QuestManager::GetKeptCharacter(int32_t index) const {
    GsStandinReport("QuestManager::GetKeptCharacter", this, index);
    // Index 0 gives the set character, or null when none is set; any other index gives null
    // without asking the table. A loop that runs until null therefore ends after at most one
    // character.
    return index == 0 ? reinterpret_cast<ObBase*>(GsStandinAnswer("QuestManager::GetKeptCharacter"))
                      : nullptr;
}

// ---- Quests: arrival and gifts ----

ObBase* QuestManager::SpawnFirstQuestNPC() {
    GsStandinReport("QuestManager::SpawnFirstQuestNPC", this);
    return reinterpret_cast<ObBase*>(GsStandinAnswer("QuestManager::SpawnFirstQuestNPC"));
}

void QuestManager::PollTasks() {
    GsStandinReport("QuestManager::PollTasks", this);
}

void QuestManager::RepeatCurrentObjective() {
    GsStandinReport("QuestManager::RepeatCurrentObjective", this);
}

// ---- Engagement ----

EngagementInterface* CurrentEngagementInterface = nullptr;

// The character is the call's subject, the reason its number.
void EngagementInterface::StartEngagement(ObBase* character, uint32_t reason, uint32_t) {
    GsStandinReport("EngagementInterface::StartEngagement", character, int32_t(reason));
}

ObBase* EngagementInterface::GetCharacter() const {
    GsStandinReport("EngagementInterface::GetCharacter", this);
    return reinterpret_cast<ObBase*>(GsStandinAnswer("EngagementInterface::GetCharacter"));
}

// A list of one item: the one a test set.
uint32_t EngagementInterface::GetWishedItem(int32_t index) const {
    GsStandinReport("EngagementInterface::GetWishedItem", this, index);
    // The absent value is -1 here and not 0, because it has to equal the value past the end. Cast
    // to uint32_t, -1 becomes 0xFFFFFFFF, so an unset answer looks like an empty list.
    return index == 0 ? uint32_t(GsStandinAnswer("EngagementInterface::GetWishedItem", -1))
                      : 0xFFFFFFFFu;
}

void EngagementInterface::AnswerDelivery() {
    GsStandinReport("EngagementInterface::AnswerDelivery", this);
}

// The reaction is the call's number.
void EngagementInterface::RefuseDelivery(uint32_t reaction) {
    GsStandinReport("EngagementInterface::RefuseDelivery", this, int32_t(reaction));
}

bool EngagementInterface::IsEngaged() const {
    GsStandinReport("EngagementInterface::IsEngaged", this);
    return GsStandinAnswer("EngagementInterface::IsEngaged") != 0;
}

void EngagementInterface::EndEngagement() {
    GsStandinReport("EngagementInterface::EndEngagement", this);
    state = 0;
}

void EngagementInterface::OnVoiceEvent(uint32_t event, uint32_t soundId, uint32_t, uint32_t) {
    GsStandinReport("EngagementInterface::OnVoiceEvent", this, int32_t(event));
    (void)soundId;
}

void EngagementInterface::Update() {
    GsStandinReport("EngagementInterface::Update", this);
}

// ---- Engagement: what the quest flow calls ----

// The line is the call's number.
void EngagementInterface::PlayVoice(uint32_t line, bool skippable, bool remember) {
    // The observer's number is signed: a line of 0x80000000 or more arrives negative, and
    // 0xFFFFFFFF as -1.
    GsStandinReport("EngagementInterface::PlayVoice", this, int32_t(line));
    (void)skippable;
    (void)remember;
}

void EngagementInterface::StopTalking(uint32_t eventKind) {
    GsStandinReport("EngagementInterface::StopTalking", this, int32_t(eventKind));
}

void EngagementInterface::BeginConversation() {
    GsStandinReport("EngagementInterface::BeginConversation", this);
}

// ---- Tasks ----

bool CreateTaskIndex() {
    GsStandinReport("CreateTaskIndex");
    // True is the failure result: no index is loaded, and TaskIndex is not set here.
    return true;
}

// ---- Quest manager: tasks (called by the quest flow) ----

Task* QuestManager::CreateTask(uint32_t taskId) {
    GsStandinReport("QuestManager::CreateTask", this, int32_t(taskId));
    // No task is made or listed, and no answer can change that; callers must cope with null.
    return nullptr;
}

void QuestManager::RemoveTask(Task* task) {
    // The subject is the task, not the manager. The task is neither unlinked nor deleted, so it
    // stays valid after the call.
    GsStandinReport("QuestManager::RemoveTask", task);
}

bool QuestManager::AllTasksComplete() const {
    GsStandinReport("QuestManager::AllTasksComplete", this);
    // Unset reads as false, so a step counts as unfinished until a test sets a nonzero answer.
    return GsStandinAnswer("QuestManager::AllTasksComplete") != 0;
}

void Task::Activate() {
    GsStandinReport("Task::Activate", this);
}

void Task::ReleaseAll() {
    GsStandinReport("Task::ReleaseAll", this);
}

// ---- Quest characters and offers ----

// Counts the rows whose line (tfDialog1NsName, else tfDialogNsName, after
// the dialogue prefix) names a resource.
int32_t QuestManager::SetUpQuestNPCs(UtData* setUpTable, bool pets) {
    GsStandinReport("QuestManager::SetUpQuestNPCs", setUpTable, pets ? 1 : 0);
    const uint32_t rows = setUpTable != nullptr ? setUpTable->GetRowCount(nullptr) : 0;
    int32_t count = 0;
    for (uint32_t row = 0; row < rows; ++row) {
        const UtString* name =
            UtDataGetStringPtr(setUpTable, nullptr, GsQuestKeys::tfDialog1NsName, int32_t(row));
        // An empty string counts as missing, just like null, and leads to the second column. Take
        // three rows: one filled in tfDialog1NsName, one only in tfDialogNsName, one in neither.
        // If the first two names resolve to a line and the third does not, the count is 2.
        if (name == nullptr || UtStrGetLength(name->Buffer()) == 0)
            name =
                UtDataGetStringPtr(setUpTable, nullptr, GsQuestKeys::tfDialogNsName, int32_t(row));
        if (GsQuestLocal::LineId(dialoguePrefix, name) != GS_QUEST_NO_LINE)
            ++count;
    }
    return count;
}

void QuestManager::ReleaseQuestNPCs(UtData* setUpTable) {
    GsStandinReport("QuestManager::ReleaseQuestNPCs", setUpTable);
}

bool QuestManager::OfferStep(UtData* record, UtData* container, int32_t row, uint32_t* outLine,
                             uint32_t* outCharacterKey, Task* task) {
    GsStandinReport("QuestManager::OfferStep", container != nullptr ? container : record, row);
    (void)task;
    // Each output is optional. Those given are filled even though the result is false, so a caller
    // that reads them finds GS_QUEST_NO_LINE, also for the character key, and not an old value.
    if (outLine != nullptr)
        *outLine = GS_QUEST_NO_LINE;
    if (outCharacterKey != nullptr)
        *outCharacterKey = GS_QUEST_NO_LINE;
    return false;
}

// The line is scheduled at the guide.
bool QuestManager::SpeakAsGuide(uint32_t line, bool interruptible) {
    GsStandinReport("QuestManager::SpeakAsGuide", this, int32_t(line));
    constexpr uint32_t kGuide = 0x20400095;
    // With a manager the line really is queued, at priority 30 and with no expiry. An
    // interruptible line gets flag 1, TIMED_EVENT_STOPPABLE, which lets the display cut it;
    // otherwise no flag is set. Both kinds wait while the display is busy. The result is false
    // either way.
    if (CurrentTimedEventManager != nullptr)
        CurrentTimedEventManager->ScheduleEvent(kGuide, line, 30, interruptible ? 1 : 0,
                                                TIMED_EVENT_NEVER);
    return false;
}

// ---- Scavenger objects ----

// The rows are the ones the quest manager holds.
void QuestManager::RecreateScavengerObjects() {
    GsStandinReport("QuestManager::RecreateScavengerObjects", this,
                    int32_t(scavengerData.GetRowCount(nullptr)));
}

ObBase* QuestManager::CreateScavengerObject(uint32_t objectId, uint32_t textureId,
                                            const float* restingPlace) {
    // The subject is the resting place, not the manager, so an observer can check the position;
    // the texture is not reported.
    GsStandinReport("QuestManager::CreateScavengerObject", restingPlace, int32_t(objectId));
    (void)textureId;
    return nullptr;
}
