// The quest manager: knows where the child stands in the quests (the loaded
// quest, its running step, the tasks, a recess, the scavenger objects still
// out, the voice lines awaited). Every area start makes a new one; on its
// first frame it picks up the state saved in the child's record.
#pragma once

#include "engine/scene/ob_ref.h"
#include "engine/util/r0_list.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ObBase;
class Task;

int32_t QuestProc(ObBase* object, uint32_t frameArgument);
int32_t QuestSpareProc(ObBase* object, uint32_t frameArgument);

// A line id, step or recess value meaning none.
constexpr uint32_t GS_QUEST_NO_LINE = 0xFFFFFFFF;
constexpr int32_t GS_QUEST_NO_STEP = -1;
// Recess states: progress free; a scavenger hunt (older records only); no
// further level; the previous level's curriculum is not complete.
constexpr int32_t GS_RECESS_NONE = 0;
constexpr int32_t GS_RECESS_SCAVENGER = 1;
constexpr int32_t GS_RECESS_NO_LEVEL = -102;
constexpr int32_t GS_RECESS_CURRICULUM = -103;

class QuestManager {
  public:
    // ---- The manager and its saved state ----
    void Update();
    // Stores the running quest's state in the child's record.
    void SaveQuestState();
    void ClearSavedQuestState();
    bool RestoreQuestState();
    void Reset();
    // The number of updates run so far (0 before the first frame).
    int32_t GetFrameCount() const;
    // Whether a quest runs.
    bool IsQuestRunning() const;

    // ---- Tasks ----
    // A new task of the id appended to the list, or null when the task
    // archive has no such task.
    Task* CreateTask(uint32_t taskId);
    // Unlinks and deletes the task (and its row of the step's task table).
    void RemoveTask(Task* task);
    bool AllTasksComplete() const;
    // Places the tasks' quest characters: the first one placed, or null.
    ObBase* SpawnFirstQuestNPC();
    // Checks the active tasks.
    void PollTasks();

    // ---- Events ----
    // Reports what the child did: true when a task took the event.
    bool NotifyEvent(uint32_t kindKey, uint32_t objectKey, int32_t value, int32_t extra);
    // Finishes the tasks that are complete: 0 nothing done, 1 tasks
    // finished, 2 tasks finished and the step ended.
    int32_t ProcessCompletedTasks();

    // ---- The flow of quests, steps, rewards and levels ----
    // StartQuest of the quest numbered by the player's experience, from its
    // first step.
    int32_t StartQuestForExperience(int32_t ignored);
    // Loads quest n of the player's level: 0 or the copy's positive result,
    // the copy's negative result, -6 when the level has no such quest.
    int32_t StartQuest(int32_t number, int32_t firstStep);
    int32_t BeginQuest();
    int32_t StartCurrentStep();
    // The task ids end in -1.
    void StartStepTasks(const uint32_t* taskIds);
    void EndStep();
    void SaveAndReward();
    void StartStepReward();
    // The quest goes on after the avatar's reward reaction.
    void AfterStepReward();
    int32_t NextStep();
    void EndQuest();
    void ShowLevelRewardIfDue();
    void CloseLevelReward();
    void StartNextQuest();
    void AdvanceLevel(bool quiet);
    void SetRecessState(int32_t code);
    void ResumeQuest();
    // A voice-channel event.
    void OnVoiceEvent(uint32_t event, uint32_t soundId, uint32_t value1, uint32_t value2);
    // The current step's reward animation (an animation key id), -1 none.
    uint32_t GetRewardAnimation() const;

    // ---- Quest characters and offers ----
    // The rows of the set-up table whose line resolves to a sound id.
    int32_t SetUpQuestNPCs(UtData* setUpTable, bool pets);
    void ReleaseQuestNPCs(UtData* setUpTable);
    // Offers a step (null container: the record's step table at the row) or
    // a task (the container's set-up table): true when offered.
    bool OfferStep(UtData* record, UtData* container, int32_t row, uint32_t* outLine,
                   uint32_t* outCharacterKey, Task* task);
    // Says the current objective again (the help button).
    void RepeatCurrentObjective();
    // The guide says the line: true when it was spoken in an engagement.
    bool SpeakAsGuide(uint32_t line, bool interruptible);
    // The quest characters kept with the avatar (following or led by the
    // child): the one of the index, null beyond the last.
    ObBase* GetKeptCharacter(int32_t index) const;

    // ---- Scavenger objects ----
    ObBase* CreateScavengerObject(uint32_t objectId, uint32_t textureId, const float* restingPlace);
    // Deletes the scavenger-hunt list's row of the object.
    void RemoveScavengerObject(int32_t objectId);
    // Makes the live objects of the scavenger rows of the current area.
    void RecreateScavengerObjects();

    // Fields, in order.
    R0List tasks;                // Task nodes
    uint32_t stepItemsGiven = 0; // 0/1
    UtString dialoguePrefix;     // "NS_" + the area's dialogue archive + ".", or empty
    UtData questData;            // the loaded quest row with its steps
    int32_t step = GS_QUEST_NO_STEP;
    uint32_t rewardAnimation = GS_QUEST_NO_LINE;
    uint32_t introLine = GS_QUEST_NO_LINE;
    uint32_t stepEndLine = GS_QUEST_NO_LINE;
    uint32_t questEndLine = GS_QUEST_NO_LINE;
    bool offerEngaged = false;
    ObRef offeringCharacter;
    bool rewardPanelShown = false;
    float rewardPanelTime = 0.0f; // engine seconds
    int32_t recessState = GS_RECESS_NONE;
    float recessTime = 0.0f;
    UtData scavengerData;
    int32_t frameCounter = 0;
};

// The area's quest manager, null outside an area.
extern QuestManager* CurrentQuestManager;
// Makes the current area's quest manager.
void CreateQuestManager();

// The quest flow's flags, cleared at start-up: a step or task offer was
// spoken in the current step; the guide announced the current recess state.
extern bool QuestOfferMade;
extern bool QuestRecessAnnounced;
void QuestManagerResetRunState();
