/*
 * Defines the camera globals with their starting values: no current camera, index 2 for the game
 * camera, both IDs at 0xFFFFFFFF.
 */
#include "game/avatar/av_arrival.h"
#include "game/avatar/av_cameras.h"

int32_t CameraLastMouseX = 0;
int32_t CameraLastMouseY = 0;
ObCamera* CurrentCamera = nullptr;
uint32_t CurrentCameraIndex = 0;
uint32_t GameCameraIndex = 2;
uint32_t CameraTargetID = 0xFFFFFFFFu;
uint32_t LevelCameraTableID = 0xFFFFFFFFu;
uint8_t CameraFrozen = 0;
float FollowCameraFogColor[4] = {0.5f, 0.85f, 1.0f, 0.0f};
float FollowCameraFogStart = 32.0f;
float FollowCameraFogEnd = 1756.0f;
