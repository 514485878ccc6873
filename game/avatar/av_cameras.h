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
