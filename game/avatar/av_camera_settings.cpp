// The follow camera's settings sections in "CameraDicts.ini", the settings'
// texts and the follow camera's behaviour procedure.
#include "game/avatar/av_camera_settings.h"

#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys_camera.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_engagement.h"

#include "engine/platform/r0_date.h"
#include "engine/platform/r0_ini.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace AvCameraKeys;

// Moves the follow camera's settings between its key dictionary and the sections of an ini file,
// and tracks which section or settings object is in use. Loading and saving walk one name table: a
// parser turns file text into typed dictionary values and a formatter turns them back. A selected
// section is remembered on the camera with its precision, so a later reset or precision restore
// can return to it; a settings object overrides the values without changing that selection. The
// behaviour procedure applies a pending object and serves the cheat's load and save slots.
const CameraSettingName CameraSettingNames[CAMERA_SETTING_COUNT + 1] = {
    {"dkCamSpeed", dkCamSpeed},
    {"dkCamRotSpeed", dkCamRotSpeed},
    {"dkCamOffsetX", dkCamOffsetX},
    {"dkCamOffsetY", dkCamOffsetY},
    {"dkCamOffsetZ", dkCamOffsetZ},
    {"dkCamDistance", dkCamDistance},
    {"dkCamFocusHeight", dkCamFocusHeight},
    {"dkCamRotation", dkCamRotation},
    {"dkCamPrecision", dkCamPrecision},
    {"dkCamMinDistance", dkCamMinDistance},
    {"dkCamMinDistanceY", dkCamMinDistanceY},
    {"dkCamMinNearClipY", dkCamMinNearClipY},
    {"dkCamTargetVelMultiplier", dkCamTargetVelMultiplier},
    {"dkUseWorldOcclusion", dkUseWorldOcclusion},
    {"dkUseCameraLeveling", dkUseCameraLeveling},
    {"dkUseTargetOcclusion", dkUseTargetOcclusion},
    {"dkLimitCameraMovement", dkLimitCameraMovement},
    {"dkLimitAvatarMovement", dkLimitAvatarMovement},
    {"dkUseCameraMinDistanceY", dkUseCameraMinDistanceY},
    {"dkUseCameraMinNearClipY", dkUseCameraMinNearClipY},
    {"dkNoCameraVerticleCompensation", dkNoCameraVerticleCompensation},
    {"dkUseIgnoreCamCollisionFlag", dkUseIgnoreCamCollisionFlag},
    {"dkCamIgnoreAllObjects", dkCamIgnoreAllObjects},
    {nullptr, 0},
};

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr float kDefaultPrecision = 0.9f;

// The type words of a value text, in the order they are tried.
enum class SettingType { String, Int, Uint, Float, IdString, Key, Vector };
struct TypeWord {
    const char* word;
    SettingType type;
};
// A word matches as a prefix of the text and the first match wins, so a new word that extends an
// existing one has to stand before it.
const TypeWord kTypeWords[] = {
    {"string", SettingType::String},     {"int", SettingType::Int},
    {"uint", SettingType::Uint},         {"float", SettingType::Float},
    {"idstring", SettingType::IdString}, {"key", SettingType::Key},
    {"vector", SettingType::Vector},
};

// The slot keys of the camera cheat: Tab loads, Caps Lock saves, a digit
// picks the slot.
constexpr uint32_t kLoadKey = 0x09;
constexpr uint32_t kSaveKey = 0x14;
constexpr uint32_t kFirstDigitKey = 0x30;
constexpr uint32_t kSlotCount = 10;
constexpr int32_t kKeyboardFocused = 2;

// Made at each use: its text would live in the heap current at the first
// call, a level's, which goes with the level.
UtString SettingsFile() {
    return UtString(CAMERA_SETTINGS_FILE);
}

const char* Text(const UtString& s) {
    return UtStrGetChars(s.Buffer());
}

// Replaces the key's value, whatever type it held.
void Store(UtDict* dict, UtKeyId key, const UtVariant& value) {
    dict->Erase(key);
    (*dict)[key] = value;
}

// Takes a signed value too, so a switch written as "int,1" reads as 1 and -1 reads as 0xFFFFFFFF,
// which is kNone. Any other type counts as absent, a float 1.0 included.
uint32_t U32Or(const UtDict* dict, UtKeyId key, uint32_t absent) {
    auto found = dict->Find(key);
    if (found == dict->end())
        return absent;
    switch (found->second.GetType()) {
    case UT_TYPE_ULONG:
        return found->second.GetU32Const();
    case UT_TYPE_SLONG:
        return uint32_t(found->second.GetS32Const());
    default:
        return absent;
    }
}

float FloatOr(const UtDict* dict, UtKeyId key, float absent) {
    auto found = dict->Find(key);
    return found != dict->end() && found->second.GetType() == UT_TYPE_FLOAT
               ? found->second.GetF32Const()
               : absent;
}

ObCamera* AsCamera(ObBase* object) {
    return object != nullptr && (object->GetClassMask() & ObClassMaskBit(OB_CAMERA)) != 0
               ? static_cast<ObCamera*>(object)
               : nullptr;
}

// The camera's section in use becomes the name, with its precision.
void SelectSection(ObBase* camera, const UtString& name) {
    // Copies the precision the camera holds now, so the section's values have to be loaded before
    // this call. The copy stays put while dkCamPrecision is changed for a framing.
    UtVariant text;
    text.SetString(name);
    Store(camera, dkCamSlotSelected, text);
    Store(camera, dkCamSlotPrecision,
          UtVariant(FloatOr(camera, dkCamPrecision, kDefaultPrecision)));
}

struct LevelSearch {
    uint32_t level;
    UtString found;
    bool any = false;
};

// Compares the resource id of the section's key with the level's, not the text. Returning 0 lets
// the enumeration go on and -1 ends it, so the first match is kept.
int32_t MatchLevelSection(const UtString& name, uint32_t keyId, void* user) {
    LevelSearch* search = static_cast<LevelSearch*>(user);
    if (RsResourceManager::GetResourceID(keyId) != search->level)
        return 0;
    search->found = name;
    search->any = true;
    return -1;
}

} // namespace

// Splits at the first comma, so later ones stay in the value: "vector,[1,2,3]" gives the value
// "[1,2,3]". The key is computed from the name, so a name outside CameraSettingNames is stored
// too.
void ParseCameraSetting(UtDict* dict, const char* name, const char* text) {
    if (dict == nullptr || name == nullptr || text == nullptr)
        return;
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr)
        return;
    const TypeWord* word = nullptr;
    for (const TypeWord& w : kTypeWords)
        if (std::strncmp(text, w.word, std::strlen(w.word)) == 0) {
            word = &w;
            break;
        }
    if (word == nullptr)
        return;
    const std::string value = std::string(comma + 1).substr(0, CAMERA_SETTING_TEXT_MAX);
    const UtKeyId key = UtDictKeyFromName(name);
    switch (word->type) {
    case SettingType::String: {
        UtVariant v;
        v.SetString(UtString(value.c_str()));
        Store(dict, key, v);
        break;
    }
    case SettingType::Int:
        Store(dict, key, UtVariant(int32_t(std::strtol(value.c_str(), nullptr, 10))));
        break;
    case SettingType::Uint:
        // A leading minus gives the two's complement.
        Store(dict, key, UtVariant(uint32_t(std::strtoll(value.c_str(), nullptr, 10))));
        break;
    case SettingType::Float:
        Store(dict, key, UtVariant(std::strtof(value.c_str(), nullptr)));
        break;
    case SettingType::IdString:
        // The name is turned into an id here and is not kept; FormatCameraSetting has no case that
        // writes an idstring or key word back.
        Store(dict, key,
              UtVariant(RsResourceManager::GetResourceID(UtDictKeyFromName(value.c_str()))));
        break;
    case SettingType::Key:
        Store(dict, key, UtVariant(UtDictKeyFromName(value.c_str())));
        break;
    case SettingType::Vector: {
        // The numbers read replace the vector's; an absent vector starts at
        // (0, 0, 0).
        if (dict->GetType(key) != UT_TYPE_VECTOR3D) {
            UtVariant zero;
            zero.SetMpVector3D(MpVector3D(0, 0, 0));
            Store(dict, key, zero);
        }
        // The reference is taken after Store, which replaces the entry. sscanf stops at the first
        // number it cannot read: "[4,5" over (1, 2, 3) leaves (4, 5, 3).
        MpVector3D& v = (*dict)[key].GetMpVector3D();
        std::sscanf(value.c_str(), "[%f,%f,%f]", &v.x, &v.y, &v.z);
        break;
    }
    }
}

void FormatCameraSetting(UtString* out, const UtDict* dict, const char* name) {
    if (out == nullptr)
        return;
    *out = UtString();
    if (dict == nullptr || name == nullptr)
        return;
    auto found = dict->Find(UtDictKeyFromName(name));
    if (found == dict->end())
        return;
    const UtVariant& v = found->second;
    char number[128];
    switch (v.GetType()) {
    case UT_TYPE_STRING:
        *out = UtStringConcat(UtString("string,"), v.GetUtString());
        return;
    case UT_TYPE_SLONG:
        std::snprintf(number, sizeof number, "int,%d", v.GetS32Const());
        break;
    case UT_TYPE_ULONG:
        // Printed as signed to match the parser: 0xFFFFFFFF becomes "uint,-1", which strtoll and
        // the cast turn back into 0xFFFFFFFF.
        std::snprintf(number, sizeof number, "uint,%d", int32_t(v.GetU32Const()));
        break;
    case UT_TYPE_FLOAT:
        std::snprintf(number, sizeof number, "float,%f", double(v.GetF32Const()));
        break;
    case UT_TYPE_VECTOR3D: {
        const MpVector3D& at = v.GetMpVector3D();
        std::snprintf(number, sizeof number, "vector,[%f,%f,%f]", double(at.x), double(at.y),
                      double(at.z));
        break;
    }
    default:
        return;
    }
    *out = UtString(number);
}

// Lays the section over the camera's present values: a setting the section lacks keeps what the
// camera had, so two sections loaded in turn can leave a mix.
void LoadCameraSettings(ObBase* camera, const char* sectionName) {
    if (camera == nullptr || sectionName == nullptr || sectionName[0] == 0)
        return;
    const UtString section(sectionName);
    for (const CameraSettingName* row = CameraSettingNames; row->name != nullptr; ++row) {
        UtString value;
        if (R0IniReadString(CAMERA_SETTINGS_LOCATION, SettingsFile(), section, UtString(row->name),
                            nullptr, &value) != 0)
            continue;
        ParseCameraSetting(camera, row->name, Text(value));
    }
    // Runs even when the section had no such line, using the value the camera holds; a key that is
    // absent or of no integer type switches the collision off.
    if (ObCamera* c = AsCamera(camera))
        c->SetWorldCollision(U32Or(camera, dkUseWorldOcclusion, 0) != 0);
}

void SaveCameraSettings(ObBase* camera, const char* sectionName) {
    if (camera == nullptr || sectionName == nullptr || sectionName[0] == 0)
        return;
    const UtString section(sectionName);
    // A setting the camera lacks is written as empty text. That has no comma, so
    // ParseCameraSetting would leave the key alone on a later load.
    for (const CameraSettingName* row = CameraSettingNames; row->name != nullptr; ++row) {
        UtString value;
        FormatCameraSetting(&value, camera, row->name);
        R0IniWriteString(CAMERA_SETTINGS_LOCATION, SettingsFile(), section, UtString(row->name),
                         value);
    }
}

// Acts on the follow camera even when another one is current. Without select the remembered
// section stays, so ResetCameraSettings goes back to that one and not to the section loaded here.
void ApplyCameraSettings(const char* sectionName, bool snap, bool select) {
    ObCamera* follow = GameCamera(FOLLOW_CAMERA_INDEX);
    if (follow == nullptr)
        return;
    LoadCameraSettings(follow, sectionName);
    if (snap)
        SetCameraPosition();
    if (select && sectionName != nullptr)
        SelectSection(follow, UtString(sectionName));
}

void LoadLevelCameraSettings(ObCamera* camera) {
    if (camera == nullptr)
        return;
    LevelSearch search;
    search.level = RsResourceManager::GetCurrentLevelID();
    R0IniEnumSections(CAMERA_SETTINGS_LOCATION, SettingsFile(), MatchLevelSection, &search);
    if (!search.any)
        return;
    LoadCameraSettings(camera, Text(search.found));
    SelectSection(camera, search.found);
}

void ApplyCameraSettingsObject(ObBase* object, bool snap) {
    if (object == nullptr)
        return;
    auto found = object->Find(dkCamSettingsDict);
    if (found != object->end() && found->second.GetType() == UT_TYPE_STRING) {
        const UtString name = found->second.GetUtString();
        // Snap is false because it is done once at the end, also for an object that names no
        // section. Select is false so that the object's section stays a passing override.
        ApplyCameraSettings(Text(name), false, false);
        if (ObCamera* follow = GameCamera(FOLLOW_CAMERA_INDEX)) {
            // Marks the object as in use and drops the pending request. FollowCameraProc compares
            // against this key, so it does not read the same section from the file on each call.
            Store(follow, dkCamSettingsObj, UtVariant(object->GetIDKey()));
            Store(follow, dkCamNextSettingsObj, UtVariant(kNone));
        }
    }
    if (snap)
        SetCameraPosition();
}

// Undoes a changed dkCamPrecision, such as the 0.999999 of FrameCharacterWithCamera. If the
// selected section was stored with 0.95, the key returns to 0.95; without a selection
// dkCamSlotPrecision is ignored.
void RestoreCameraPrecision() {
    ObCamera* camera = CurrentCamera;
    if (camera == nullptr || uint32_t(camera->GetID()) != FOLLOW_CAMERA_ID)
        return;
    const float precision = camera->HasKey(dkCamSlotSelected)
                                ? FloatOr(camera, dkCamSlotPrecision, kDefaultPrecision)
                                : kDefaultPrecision;
    Store(camera, dkCamPrecision, UtVariant(precision));
}

int32_t FollowCameraProc(ObBase* camera, uint32_t) {
    if (camera == nullptr)
        return OB_RESULT_GO_ON;
    const uint32_t next = U32Or(camera, dkCamNextSettingsObj, kNone);
    // An engagement holds a pending object back: its key stays set, so a later call applies it
    // once the engagement is over.
    const bool engaged =
        CurrentEngagementInterface != nullptr && CurrentEngagementInterface->IsEngaged();
    if (next != kNone && !engaged) {
        ObBase* object = RsResourceManager::GetObject(int32_t(next));
        if (object != nullptr && (object->GetFlags() & OB_FLAG_DEAD) == 0 &&
            object->GetIDKey() != U32Or(camera, dkCamSettingsObj, kNone))
            ApplyCameraSettingsObject(object, false);
    }
    if ((CheatFlags & CheatCamera) == 0 || R0KeyboardGetState() != kKeyboardFocused)
        return OB_RESULT_GO_ON;
    const bool load = R0KeyboardKeyDown(kLoadKey) != 0;
    const bool save = !load && R0KeyboardKeyDown(kSaveKey) != 0;
    if (!load && !save)
        return OB_RESULT_GO_ON;
    // kSlotCount means that no digit is pressed. The lowest digit wins: with 3 and 7 pressed, key
    // 0x33 is met first and the name becomes "CameraSlot3".
    uint32_t slot = kSlotCount;
    for (uint32_t digit = 0; digit < kSlotCount; ++digit)
        if (R0KeyboardKeyPressed(kFirstDigitKey + digit) != 0) {
            slot = digit;
            break;
        }
    if (slot == kSlotCount)
        return OB_RESULT_GO_ON;
    char name[32];
    std::snprintf(name, sizeof name, "CameraSlot%d", int32_t(slot));
    if (load)
        LoadCameraSettings(camera, name);
    else
        SaveCameraSettings(camera, name);
    // Done after a save as well, so the slot just written becomes the section that a reset loads.
    SelectSection(camera, UtString(name));
    R0Beep();
    return OB_RESULT_GO_ON;
}
