// Tasks: the steps of quests that the child completes.
#pragma once

// Makes the current area's task index.
void CreateTaskIndex();
