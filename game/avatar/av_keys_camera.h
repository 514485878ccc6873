// Keys of the game cameras: the follow camera's settings and the keys that
// name its settings section.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName),
// except the two kept by their ids alone.
#pragma once

#include "engine/util/ut_key.h"

namespace AvCameraKeys {

// The follow camera's settings, in the order of the settings sections.
constexpr UtKeyId dkCamSpeed = UtDictKeyConst("dkCamSpeed");
constexpr UtKeyId dkCamRotSpeed = UtDictKeyConst("dkCamRotSpeed");
constexpr UtKeyId dkCamOffsetX = UtDictKeyConst("dkCamOffsetX");
constexpr UtKeyId dkCamOffsetY = UtDictKeyConst("dkCamOffsetY");
constexpr UtKeyId dkCamOffsetZ = UtDictKeyConst("dkCamOffsetZ");
constexpr UtKeyId dkCamDistance = UtDictKeyConst("dkCamDistance");
constexpr UtKeyId dkCamFocusHeight = UtDictKeyConst("dkCamFocusHeight");
constexpr UtKeyId dkCamRotation = UtDictKeyConst("dkCamRotation");
constexpr UtKeyId dkCamPrecision = UtDictKeyConst("dkCamPrecision");
constexpr UtKeyId dkCamMinDistance = UtDictKeyConst("dkCamMinDistance");
constexpr UtKeyId dkCamMinDistanceY = UtDictKeyConst("dkCamMinDistanceY");
constexpr UtKeyId dkCamMinNearClipY = UtDictKeyConst("dkCamMinNearClipY");
constexpr UtKeyId dkCamTargetVelMultiplier = UtDictKeyConst("dkCamTargetVelMultiplier");
constexpr UtKeyId dkUseWorldOcclusion = UtDictKeyConst("dkUseWorldOcclusion");
constexpr UtKeyId dkUseCameraLeveling = UtDictKeyConst("dkUseCameraLeveling");
constexpr UtKeyId dkUseTargetOcclusion = UtDictKeyConst("dkUseTargetOcclusion");
constexpr UtKeyId dkLimitCameraMovement = UtDictKeyConst("dkLimitCameraMovement");
constexpr UtKeyId dkLimitAvatarMovement = UtDictKeyConst("dkLimitAvatarMovement");
constexpr UtKeyId dkUseCameraMinDistanceY = UtDictKeyConst("dkUseCameraMinDistanceY");
constexpr UtKeyId dkUseCameraMinNearClipY = UtDictKeyConst("dkUseCameraMinNearClipY");
constexpr UtKeyId dkNoCameraVerticleCompensation = UtDictKeyConst("dkNoCameraVerticleCompensation");
constexpr UtKeyId dkUseIgnoreCamCollisionFlag = UtDictKeyConst("dkUseIgnoreCamCollisionFlag");
constexpr UtKeyId dkCamIgnoreAllObjects = UtDictKeyConst("dkCamIgnoreAllObjects");

// The settings section in use (string; absent when none) and its precision.
constexpr UtKeyId dkCamSlotSelected = UtDictKeyConst("dkCamSlotSelected");
constexpr UtKeyId dkCamSlotPrecision = UtDictKeyConst("dkCamSlotPrecision");
// Eased height values while flying (vector).
constexpr UtKeyId dkCamTargetFlyOffsets = UtDictKeyConst("dkCamTargetFlyOffsets");
// The tunnel the camera is in (object id).
constexpr UtKeyId dkTunnelCollision = UtDictKeyConst("dkTunnelCollision");
// Instance-name key of the object whose section is in use, and the object
// whose section is to be applied next (u32, -1 none).
constexpr UtKeyId dkCamSettingsObj = 0x69A42450;
constexpr UtKeyId dkCamNextSettingsObj = 0x7FAC1969;
// The section name a camera settings object carries (string).
constexpr UtKeyId dkCamSettingsDict = 0xE4FE7CD1;
// The viewpoint camera's next map-view time.
constexpr UtKeyId dkNextTime = 0x05E8415C;

} // namespace AvCameraKeys
