#include "game/avatar/av_arrival.h"
#include "game/avatar/av_cameras.h"

uint32_t ArrivalCountdown = 0;
uint32_t ArrivalPendingCharacter = 0xFFFFFFFFu;

void ArrivalResetRunState() {
    ArrivalCountdown = 0;
    ArrivalPendingCharacter = 0xFFFFFFFFu;
}

int32_t CameraLastMouseX = 0;
int32_t CameraLastMouseY = 0;
ObCamera* CurrentCamera = nullptr;
uint32_t CurrentCameraIndex = 0;
uint32_t GameCameraIndex = 2;

void CamerasResetRunState() {
    CameraLastMouseX = 0;
    CameraLastMouseY = 0;
}
