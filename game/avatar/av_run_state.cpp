#include "game/avatar/av_arrival.h"

uint32_t ArrivalCountdown = 0;
uint32_t ArrivalPendingCharacter = 0xFFFFFFFFu;

void ArrivalResetRunState() {
    ArrivalCountdown = 0;
    ArrivalPendingCharacter = 0xFFFFFFFFu;
}
