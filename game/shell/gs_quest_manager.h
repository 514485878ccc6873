// The quest manager.
#pragma once

#include <cstdint>

class ObBase;

int32_t QuestProc(ObBase* object, uint32_t frameArgument);
int32_t QuestSpareProc(ObBase* object, uint32_t frameArgument);

class QuestManager {
  public:
    // Stores the running quest's state in the child's record.
    void SaveQuestState();
    // The number of updates run so far (0 before the first frame).
    int32_t GetFrameCount() const;
    // Whether a quest runs.
    bool IsQuestRunning() const;
    // Reports what the child did: true when a task took the event.
    bool NotifyEvent(uint32_t kindKey, uint32_t objectKey, int32_t value, int32_t extra);
    // Finishes the tasks that are complete.
    void ProcessCompletedTasks();
    // The quest goes on after the avatar's reward reaction.
    void AfterStepReward();
    // Deletes the scavenger-hunt list's row of the object.
    void RemoveScavengerObject(int32_t objectId);
    // The current step's reward animation (an animation key id), -1 none.
    uint32_t GetRewardAnimation() const;
    // The quest characters kept with the avatar (following or led by the
    // child): the one of the index, null beyond the last.
    ObBase* GetKeptCharacter(int32_t index) const;
    // Places the tasks' quest characters: the first one placed, or null.
    ObBase* SpawnFirstQuestNPC();
    // Checks the active tasks.
    void PollTasks();
    // Says the current objective again (the help button).
    void RepeatCurrentObjective();
    // A voice-channel event.
    void OnVoiceEvent(uint32_t event, uint32_t soundId, uint32_t value1, uint32_t value2);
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
