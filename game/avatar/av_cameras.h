// The game cameras.
#pragma once

#include <cstdint>

class ObBase;
class ObCamera;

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

// The camera state, for the whole run: the camera in use (null before the
// first area's cameras), its index (0 overview, 1 follow, 2 tracking,
// 3 viewpoint) and the index the game returns to (every outdoor area sets
// 1 before its set-up).
extern ObCamera* CurrentCamera;
extern uint32_t CurrentCameraIndex;
extern uint32_t GameCameraIndex;
// The follow camera's index (camera 0x81100001).
constexpr uint32_t FOLLOW_CAMERA_INDEX = 1;
// Sets up the game cameras of a new area from its camera table (a
// resource id, -1 none), before its objects run.
void InitGameCamera(uint32_t cameraTableId);
// Makes the camera of the index current.
void SelectCamera(uint32_t index);
// Puts the follow camera back behind the avatar (snap: at once).
void ResetCameraSettings(bool snap, bool resetPrecision);
