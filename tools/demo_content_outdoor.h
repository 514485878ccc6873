// The demo's outdoor area, area 1 of the game's table: the four game cameras
// (their records in level 0's second archive, the follow camera's with a
// bounds record), the avatar's body and emitters, and a short tune.
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t DEMO_LEVEL_OUTDOOR = 1;
constexpr const char* DEMO_OUTDOOR_NAME = "Outdoor"; // in the global archive's names
constexpr const char* DEMO_OUTDOOR_ARCHIVE = "QVOutdoor.qvr";
constexpr const char* DEMO_OUTDOOR_GLOBAL_ARCHIVE = "QVOutdoorGlobal.qvr"; // level 0's
constexpr uint32_t DEMO_OUTDOOR_TUNE_MS = 500;

// The camera records of level 0 (engine records on disk, "ObFm" elements
// 0xAF to 0xB2), which the game's bindings set up, and the ids of their
// objects in the area's instance list.
constexpr uint32_t DEMO_FOLLOW_CAMERA_TYPE = 0x205000AFu;
constexpr uint32_t DEMO_TRACKING_CAMERA_TYPE = 0x205000B0u;
constexpr uint32_t DEMO_OVERVIEW_CAMERA_TYPE = 0x205000B1u;
constexpr uint32_t DEMO_VIEWPOINT_CAMERA_TYPE = 0x205000B2u;
// The follow camera's collision model: a kept, prepared bounds record, a
// sphere of the radius.
constexpr uint32_t DEMO_FOLLOW_CAMERA_BOUNDS_ID = 0x80010000u;
constexpr float DEMO_FOLLOW_CAMERA_RADIUS = 1.0f;

// The avatar's body: an animated object of the area's records ("ObFm"
// element 0), which the area's init hands to the avatar's set-up; the walk
// marker and the dust emitters the set-up gives it (level 0's records).
constexpr uint32_t DEMO_AVATAR_RECORD_ID = 0x00400000u;
constexpr uint32_t DEMO_WALK_MARKER_TYPE = 0x209000A3u;
constexpr uint32_t DEMO_DUST_EMITTER_TYPE = 0x209000A6u;

// Writes both archives into the folder; false when one cannot be written,
// failedFile (may be null) then names it.
bool DemoContentWriteOutdoor(const std::string& folder, std::string* failedFile);
