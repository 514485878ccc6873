// The game cameras.
#pragma once

#include <cstdint>

class ObBase;

void InitOverviewCamera(ObBase* object, int32_t argument);
void InitFollowCamera(ObBase* object, int32_t argument);
void InitTrackingCamera(ObBase* object, int32_t argument);
void InitViewpointCamera(ObBase* object, int32_t argument);
int32_t CameraKeyboardProc(ObBase* object, uint32_t frameArgument);
int32_t CameraMouseCheatProc(ObBase* object, uint32_t frameArgument);
int32_t FollowCameraProc(ObBase* object, uint32_t frameArgument);

// The mouse position the cameras' module records every frame, which the
// rollover handling compares against; (0, 0) at start.
extern int32_t CameraLastMouseX;
extern int32_t CameraLastMouseY;
void CamerasResetRunState();
