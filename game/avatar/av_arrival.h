// The avatar's arrival.
#pragma once

#include <cstdint>

class ObBase;

int32_t AvatarArrivalProc(ObBase* object, uint32_t frameArgument);

class ObPosition;

// Puts the avatar at its start point (dkStartPos and dkStartOrientation),
// or at the next default spawn point.
void RespawnAvatarAtStart(ObPosition* avatar);
// The backpack's gift callback: gives the item of the slot to the engaged
// character; -3 for slot -1.
int32_t GiveBackpackItemToNPC(void* argument, int32_t slot);
// Starts the voice prompts that keep an idle child company.
void StartAvatarIdlePrompts();
// Records a point of the avatar's trail while the trail log is on.
void RecordAvatarTrail(ObPosition* avatar);

// Run state of the arrival, put back at start-up: the countdown of the
// arrival's first frames (0) and the character to engage on arrival (-1,
// none).
extern uint32_t ArrivalCountdown;
extern uint32_t ArrivalPendingCharacter;
void ArrivalResetRunState();

// Behaviour procedure of states 1, 10 and 14: the face fidgets; 1101.
int32_t AvatarFaceFidgetProc(ObBase* object, uint32_t frameArgument);
// The face fidgets' times (engine milliseconds): no fidget before the
// first, the next fidget due at the second. 0 at start-up.
extern uint32_t AvatarNoFidgetBeforeTime;
extern uint32_t AvatarFaceFidgetDueTime;
