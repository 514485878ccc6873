// What the quest manager's source files share: the saved values' names, the
// lookups of the quest data and the voice lines named in it.
#pragma once

#include "engine/util/ut_data.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ObBase;
class UtVariant;

namespace GsQuestLocal {

// Values kept in the child's record, in the game's own product container.
constexpr const char* kQuestCurrentStep = "QuestCurrentStep";
constexpr const char* kQuestData = "QuestData";
constexpr const char* kQuestPadData = "QuestPadData";
constexpr const char* kQuestStepActive = "QuestStepActive";
constexpr const char* kRecessActive = "RecessActive";
constexpr const char* kRecessTime = "RecessTime";
constexpr const char* kScavengerData = "ScavengerData";
constexpr UtKeyId TaskCompleted = UtDictKeyConst("TaskCompleted");

// Reads and writes a value of the child's record; false without a keeper
// or a child.
bool RecordGet(const char* key, UtVariant& out);
bool RecordSet(const char* key, const UtVariant& value);
bool RecordSetIn(const char* subPath, const char* key, const UtVariant& value);
// Saves the records.
void RecordFlush();

// The sound id of the line prefix + name: -1 for an empty or missing name
// and for a name that names no resource.
uint32_t LineId(const UtString& prefix, const UtString* name);
// The string of the row's cell, or null.
const UtString* TextOf(UtData* data, UtKeyId key, int32_t row);
// The u32 of the row's cell (an entry at row -1), or the fallback.
uint32_t U32Of(UtData* data, UtKeyId key, int32_t row, uint32_t fallback);

// The quest data's step table, or null.
UtData* Steps(UtData& questData);
// The step row's nested table of the key (tsStepTask, tsQNPCSetup ...), or
// null for a step outside the table.
UtData* StepTable(UtData& questData, int32_t step, UtKeyId key);

// The player's level and experience (0 without the player status).
uint32_t PlayerLevel();
uint32_t PlayerExperience();

// The object of a resource name key, or null.
ObBase* ObjectOfKey(uint32_t nameKey);
// True when the object stands within the reach distance of the avatar: its
// click registry reach, 20 units when it is not registered.
bool WithinReach(ObBase* object);

} // namespace GsQuestLocal
