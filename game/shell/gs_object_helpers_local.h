// What the object helpers' source files share: the keys they read and the
// class checks of scene objects.
#pragma once

#include "game/shell/gs_object_helpers.h"

#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_position.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_key.h"

namespace GsHelperKeys {

constexpr UtKeyId dkInputEnabled = UtDictKeyConst("dkInputEnabled");
// Kept by their ids alone.
constexpr UtKeyId dkActivationDistance = 0x1C6A2DAB;
constexpr UtKeyId dkNextTime = 0x05E8415C;
constexpr UtKeyId dkClickable = 0x80232D2D;
constexpr UtKeyId dkCamStartPos = 0x64E169C7;
// A walk-over object that is water.
constexpr UtKeyId WaterMarker = 0xB878D6F1;
// The avatar's greatest depth it wades in.
constexpr UtKeyId AvatarWadeDepth = 0xFB1128AD;
// An object that keeps its facing along a spline.
constexpr UtKeyId KeepFacingOnSpline = 0x7E7E3EA7;
// A picked object the click walks right up to.
constexpr UtKeyId WalkRightUp = 0xAD4EBFF6;
// The avatar's walk-to asks to go on in the direction walked.
constexpr UtKeyId WalkOnRequested = 0x39E5771E;
// The behaviour list an object had before it started flashing.
constexpr UtKeyId SavedBehaviourList = UtDictKeyConst("dkFlashSavedBehaviours");

} // namespace GsHelperKeys

inline bool GsIsClass(const ObBase* object, uint16_t code) {
    return object != nullptr && (object->GetClassMask() & ObClassMaskBit(code)) != 0;
}

// A float key of the object, the default when absent or of another type.
float GsKeyFloat(ObBase* object, UtKeyId key, float absent);

// The keypad movement's speed factor back to 1.
void GsFreeCameraResetSpeed();

// Whether the world's ground colour under the point has a green byte other
// than 0 (false for a world without colour data, or none).
bool GsIsUsableGround(const MpVector3D& point);
// The pick distance alone.
void GsSetPickDistance(float distance);
// Start values of the picking's and the trail's state.
void GsPickResetRunState();
void GsTrailResetRunState();
