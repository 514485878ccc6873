// Tasks: the things a quest step asks the child to do (bring an item, meet
// somebody, visit a place, catch fish...). Every task lives in the one list
// of the area's quest manager; its record comes from the task archive
// through the task index.
#pragma once

#include "engine/scene/ob_ref.h"
#include "engine/util/r0_list.h"

#include <cstdint>

class ObBase;
class QuestManager;
class UtData;

// The task index and the task records: resource 0x20000000 holds the index
// (task id -> record number n), 0x20000000 + n the records, all of this
// form type.
constexpr uint32_t GS_TASK_RESOURCE_BASE = 0x20000000;
constexpr uint32_t GS_TASK_FORM_TYPE = 0x546B466D; // 'TkFm'
constexpr uint32_t GS_TASK_NONE = 0xFFFFFFFF;

// The base of every entry of a task list.
class TaskNode : public r0listnode {
  public:
    virtual ~TaskNode() = default;
};

class Task : public TaskNode {
  public:
    Task() { Reset(); }
    ~Task() override;

    // Every field but the record, the task id, the spawned character and
    // the list link to its "nothing set" value.
    void Reset();

    // Loads the task's record and sets the task up: 0, or -5 when no record
    // exists for the id.
    int32_t SetUp(uint32_t id);
    // Makes the task completable (once): its kind's set-up, then the quest
    // state is saved while a step runs.
    void Activate();
    void SetUpKind();
    // The per-frame check of the kinds a position or a playing movie
    // completes.
    void Poll();
    void Finish();
    void FinishFreeTask();
    void ReleaseAll();
    void CleanUpObjects();
    // The task when this event completes it (or it was complete), else null.
    Task* CheckForCompletion(uint32_t kind, uint32_t value1, uint32_t value2, uint32_t value3);

    uint32_t taskId = GS_TASK_NONE;
    UtData* record = nullptr; // owned
    int32_t dialogCount = 0;
    bool active = false;
    bool setUp = false;
    uint32_t kind = 0;
    uint32_t catchTarget = 0;
    bool complete = false;
    ObRef objectiveCharacter;
    uint32_t objectiveCharacterKey = GS_TASK_NONE;
    uint32_t objectiveLine = GS_TASK_NONE;
    uint32_t mouthAnimation = 0;
    uint32_t offeringCharacterKey = 0;
    ObRef setUpObject;
    uint32_t objectiveTable = GS_TASK_NONE;
    ObRef spawnedCharacter;
};

// One result of FindMatchingTasks.
class TaskFilterNode : public TaskNode {
  public:
    Task* task = nullptr;     // not owned
    UtData* record = nullptr; // the searched sub-record, not owned; null = the task record's table
    int32_t row = -1;
};

// The area's task index, null when it could not be loaded.
extern UtData* TaskIndex;

// Makes the current area's task index: true on failure (no index then).
bool CreateTaskIndex();
void DestroyTaskIndex();
// Loads the flat record of the resource (of the task form type) into the
// emptied data: the loader's result, or the lookup's negative result.
int32_t LoadTaskResource(uint32_t resourceId, UtData& data);
bool LoadTaskRecord(uint32_t taskId, UtData& data);

// Appends to the result list a filter node for every task of the source
// list (tasks, or the filter nodes of an earlier result) whose sub-record
// (or record table) has a row with the column equal to the value. The
// source list is not changed.
void FindMatchingTasks(R0List* source, R0List* result, uint32_t subRecordKey, uint32_t columnKey,
                       uint32_t value, uint32_t ignored);
void ClearTaskFilterList(R0List* list);
