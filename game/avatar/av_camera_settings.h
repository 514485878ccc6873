// The follow camera's settings sections: named sets of its 23 settings in
// "CameraDicts.ini" (program folder), the conversion of a setting to and
// from its text, and the follow camera's behaviour procedure.
#pragma once

#include "engine/util/ut_key.h"

#include <cstdint>

class ObBase;
class ObCamera;
class UtDict;
class UtString;

// The settings file and its location.
constexpr const char* CAMERA_SETTINGS_FILE = "CameraDicts.ini";
constexpr uint32_t CAMERA_SETTINGS_LOCATION = 0x40000001;
// The longest value text taken after the type word's comma.
constexpr uint32_t CAMERA_SETTING_TEXT_MAX = 1023;

// The settings a section holds, in their order, with their key ids; closed
// by {null, 0}.
struct CameraSettingName {
    const char* name;
    UtKeyId key;
};
constexpr uint32_t CAMERA_SETTING_COUNT = 23;
extern const CameraSettingName CameraSettingNames[CAMERA_SETTING_COUNT + 1];

// Stores the value text's value under the key id of the name ("type,value";
// a text without a comma or of an unknown type word changes nothing).
void ParseCameraSetting(UtDict* dict, const char* name, const char* text);
// The setting's text ("type,value"); empty for an absent key or a type no
// section keeps.
void FormatCameraSetting(UtString* out, const UtDict* dict, const char* name);
// Reads the section's settings into the camera, then switches the camera's
// own world collision to dkUseWorldOcclusion; nothing for a null camera or
// an empty name.
void LoadCameraSettings(ObBase* camera, const char* sectionName);
// Writes the camera's settings into the section.
void SaveCameraSettings(ObBase* camera, const char* sectionName);
// Loads the section into the follow camera; snap: at its place at once;
// select: the section becomes the camera's selected one.
void ApplyCameraSettings(const char* sectionName, bool snap, bool select);
// Loads the first section that names the current level into the camera
// and selects it; nothing when none does.
void LoadLevelCameraSettings(ObCamera* camera);
// Applies the section the object names (dkCamSettingsDict) and keeps the
// object as the one in use; snap: the camera at its place at once.
void ApplyCameraSettingsObject(ObBase* object, bool snap);
// The follow camera's precision back to its section's (0.9 without one).
void RestoreCameraPrecision();
