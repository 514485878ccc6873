// The game cameras: the four camera objects of an area, which of them is
// current, their set-up when the engine makes them, the follow camera's
// settings keys and the framing operations other parts use.
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/scene/ob_camera.h"
#include "engine/util/r0_math.h"

#include <cstdint>

class ObBase;
class ObCamera;
class ObGroup;
class ObPosition;
class MovementPhysics;
class UiInterface;

// The camera objects by index (0 overview, 1 follow, 2 tracking,
// 3 viewpoint) and their count.
constexpr uint32_t OVERVIEW_CAMERA_ID = 0x81100002;
constexpr uint32_t FOLLOW_CAMERA_ID = 0x81100001;
constexpr uint32_t TRACKING_CAMERA_ID = 0x81100000;
constexpr uint32_t VIEWPOINT_CAMERA_ID = 0x81100003;
constexpr uint32_t GAME_CAMERA_COUNT = 4;
extern const uint32_t GameCameraIds[GAME_CAMERA_COUNT];
// The current area's camera of the index, null when it lacks it (or for an
// index above 3).
ObCamera* GameCamera(uint32_t index);
constexpr uint32_t OVERVIEW_CAMERA_INDEX = 0;
// The follow camera's index (camera 0x81100001).
constexpr uint32_t FOLLOW_CAMERA_INDEX = 1;
constexpr uint32_t TRACKING_CAMERA_INDEX = 2;
constexpr uint32_t VIEWPOINT_CAMERA_INDEX = 3;

// Binding handlers of the four camera types: each sets the camera up when
// the engine makes it.
void InitOverviewCamera(ObBase* object, int32_t argument);
void InitFollowCamera(ObBase* object, int32_t argument);
void InitTrackingCamera(ObBase* object, int32_t argument);
void InitViewpointCamera(ObBase* object, int32_t argument);
int32_t CameraKeyboardProc(ObBase* object, uint32_t frameArgument);
int32_t CameraMouseCheatProc(ObBase* object, uint32_t frameArgument);
int32_t FollowCameraProc(ObBase* object, uint32_t frameArgument);
// Keeps the tracking camera 35 units from the avatar's head, on the line
// to (-29, 21, 29): 1101.
int32_t TrackingCameraProc(ObBase* object, uint32_t frameArgument);
// Moves the current camera along the spline of the object that runs it and
// aims it at the avatar: 1101.
int32_t SplineCameraProc(ObBase* object, uint32_t frameArgument);
// Every camera's post-render callback.
void CameraFrameProc(ObCamera* camera);

// The behaviour lists the camera set-up installs.
extern const ObjectBehaviour OverviewCameraList[];
extern const ObjectBehaviour FollowCameraList[];
extern const ObjectBehaviour TrackingCameraList[];

// The mouse position the cameras' module records every frame, which the
// rollover handling compares against; (0, 0) at start.
extern int32_t CameraLastMouseX;
extern int32_t CameraLastMouseY;

// The camera state. The camera in use is the current area's (null between
// areas, and when the area lacks the camera); the indexes, the followed
// object, the frozen flag and the fog are the run's.
extern ObCamera* CurrentCamera;
// Index of the current camera; SelectFixedCamera leaves it.
extern uint32_t CurrentCameraIndex;
// The index the game returns to (every outdoor area sets 1 before its
// set-up).
extern uint32_t GameCameraIndex;
// The object the follow camera follows (the avatar after a reset), -1 none.
extern uint32_t CameraTargetID;
// The current level's camera table (a data table resource), -1 none.
extern uint32_t LevelCameraTableID;
// Set while the keyboard editor flies the follow camera freely.
extern uint8_t CameraFrozen;
// The last fog given to the follow camera.
extern float FollowCameraFogColor[4];
extern float FollowCameraFogStart;
extern float FollowCameraFogEnd;
// Puts the camera state back to its start values, the module and the
// camera physics of the area aside (the level scope clears those).
void CamerasResetRunState();

// The module every game camera carries: it aims the area's camera light
// with the current camera and records the mouse position every frame.
class GlobalCameraModule : public ObCameraModule {
  public:
    void BeginFrame(ObCamera* camera) override;
    void EndFrame(ObCamera* camera) override;
    void BeginInterfaces(ObCamera* camera) override;
    void EndInterfaces(ObCamera* camera) override;
    void BeforeInterface(ObCamera* camera, UiInterface* ui) override;
    void AfterInterface(ObCamera* camera, UiInterface* ui) override;
};

// The current area's one camera module, made on first use.
GlobalCameraModule* AreaCameraModule();
// The follow camera's movement module of the current area (null until the
// follow camera's handler makes it), and its setter (level scope).
MovementPhysics* AreaCameraPhysics();
void SetAreaCameraPhysics(MovementPhysics* physics);

// Sets up the game cameras of a new area from its camera table (a
// resource id, -1 none), before its objects run: the overview camera is
// current with index 0; a module the area's cameras already carry stays.
void InitGameCamera(uint32_t cameraTableId);
// Makes the camera of the index current; an index above 3, or one whose
// camera the area lacks, changes nothing.
void SelectCamera(uint32_t index);
// Selects the camera after the current one (0 after 2) and keeps its index
// as the one the game returns to.
void SelectNextCamera();
// Makes the camera object current without changing the index.
void SelectFixedCamera(uint32_t objectId);
// Takes the current camera's behaviour list away, once until restored;
// gives it back.
int32_t SaveCameraProc();
int32_t RestoreCameraProc();
// Puts the follow camera back behind the avatar (snap: at once; reset
// precision: dkCamPrecision back to its default too).
void ResetCameraSettings(bool snap, bool resetPrecision);
// Writes the default settings of the follow camera but its speed and turn
// rate; dkCamPrecision only when asked.
void WriteCameraSettingDefaults(ObBase* camera, bool withPrecision);
// Selects the overview camera and frames the object from the level's camera
// table, or 14 behind and 11 above it.
void FocusCameraOnObject(ObPosition* object);
// The follow camera follows the character with its catalogue camera values.
void FrameCharacterWithCamera(ObBase* character);
// Keeps the fog and gives it to the follow camera.
void SetFollowCameraFog(const float rgba[4], float start, float end);
// Snaps the current camera to its place behind the followed object.
void SetCameraPosition();

// Unregisters the group's children from the click registry, then kills the
// group; null does nothing.
void RemoveClickableGroup(ObGroup* group);
// The object of the resource when it is a group; another object is killed:
// null.
ObGroup* CreateGroupObject(uint32_t resourceId);
