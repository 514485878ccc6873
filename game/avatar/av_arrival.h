// The avatar's arrival.
#pragma once

#include <cstdint>

class ObBase;

int32_t AvatarArrivalProc(ObBase* object, uint32_t frameArgument);

// Run state of the arrival, put back at start-up: the countdown of the
// arrival's first frames (0) and the character to engage on arrival (-1,
// none).
extern uint32_t ArrivalCountdown;
extern uint32_t ArrivalPendingCharacter;
void ArrivalResetRunState();
