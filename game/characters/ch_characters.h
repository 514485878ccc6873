// Characters: the character objects' callbacks and their AI records.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class ObBase;

void CharacterObjectInit(ObBase* object, int32_t argument);
void CharacterObjectKill(ObBase* object, int32_t argument);
int32_t CharacterFrameProc(ObBase* object, uint32_t frameArgument);
int32_t AIUpdateCallback(ObBase* object, uint32_t frameArgument);
int32_t CharacterIdleProc(ObBase* object, uint32_t frameArgument);

class UtEndian;

// Converts one "AiFm" record element in place (the characters' AI records).
int32_t AIRecordResConvert(void* element, uint32_t length, const UtEndian* converter);

// The area's character table: the character object of a row, null for an
// empty row or one beyond the table.
constexpr int32_t CH_CHARACTER_TABLE_ROWS = 32;
ObBase* GetCharacterAt(int32_t index);
// Whether the object moves with character physics, and that physics' height.
bool GetCharacterPhysicsHeight(ObBase* object, float* height);

// The characters' set-up at an area start: the action factories, then the
// characters of the area's table (a resource id, -1 none).
void RegisterActionFactories();
void InitNPCs(uint32_t npcTableId);
// 1 pauses every character, 0 resumes them; the pauses nest.
void PauseNPCs(int32_t pause, int32_t arg1, int32_t arg2);

class AIEntity;

// The AI entity of the character chosen for debugging; null at start-up.
extern AIEntity* DebugCharacter;
void CharactersResetRunState();

// The character of the type in the area's character table, or null.
ObBase* FindNPC(uint32_t typeId);
// Makes a character of the resource id at the position, facing the
// direction, with its table row, movement physics and AI entity: the
// object, or null.
ObBase* CreateNPC(uint32_t id, MpVector3D position, MpVector3D facing, int32_t row, int32_t active,
                  int32_t flags);
