// Tasks: the task object.

#include "game/shell/gs_tasks.h"

#include "engine/util/ut_data.h"

Task::~Task() {
    // TaskNode's destructor is virtual, so deleting a task through a list node also frees the
    // record it owns; a null record is harmless.
    delete record;
}

void Task::Reset() {
    dialogCount = 0;
    active = false;
    setUp = false;
    kind = 0;
    catchTarget = 0;
    complete = false;
    objectiveCharacter.Clear();
    objectiveCharacterKey = GS_TASK_NONE;
    objectiveLine = GS_TASK_NONE;
    offeringCharacterKey = 0;
    setUpObject.Clear();
    objectiveTable = GS_TASK_NONE;
}

UtData* TaskIndex = nullptr;
