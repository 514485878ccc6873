// Keys of the level base and the object behaviours.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName).
#pragma once

#include "engine/util/ut_key.h"

namespace GsLevelBaseKeys {

constexpr UtKeyId dkCollisionNormal = UtDictKeyConst("dkCollisionNormal");
constexpr UtKeyId dkSwimTimeScale = UtDictKeyConst("dkSwimTimeScale");
constexpr UtKeyId dkJumpTimeScale = UtDictKeyConst("dkJumpTimeScale");
constexpr UtKeyId dkForwardSpeed = UtDictKeyConst("dkForwardSpeed");
// dkUVScrollSpeed and dkUScrollSpeed differ by one letter and are independent, so an object can
// hold both at once.
constexpr UtKeyId dkUVScrollSpeed = UtDictKeyConst("dkUVScrollSpeed");
constexpr UtKeyId dkUScrollSpeed = UtDictKeyConst("dkUScrollSpeed");
// The leading underscore is in the string too; without it the id would be a different one.
constexpr UtKeyId _dkUseY = UtDictKeyConst("_dkUseY");
constexpr UtKeyId dkRotationSpeed = UtDictKeyConst("dkRotationSpeed");
// The dkOld keys are entries of their own: writing one leaves the object's live speed, position or
// animation untouched.
constexpr UtKeyId dkOldSpeed = UtDictKeyConst("dkOldSpeed");
constexpr UtKeyId dkOldCollision = UtDictKeyConst("dkOldCollision");
constexpr UtKeyId dkOldPosition = UtDictKeyConst("dkOldPosition");
constexpr UtKeyId dkOldOrientation = UtDictKeyConst("dkOldOrientation");
constexpr UtKeyId dkOldAnim = UtDictKeyConst("dkOldAnim");
constexpr UtKeyId dkOldLoopCount = UtDictKeyConst("dkOldLoopCount");
constexpr UtKeyId dkThemeObject = UtDictKeyConst("dkThemeObject");
// AddWalkOverObject stores the u32 value 1 here once it has listed an object; an object turned
// away by a full list does not get the key.
constexpr UtKeyId dkWalkoverObject = UtDictKeyConst("dkWalkoverObject");
constexpr UtKeyId dkMailBoxAlert = UtDictKeyConst("dkMailBoxAlert");
constexpr UtKeyId dkState = UtDictKeyConst("dkState");
constexpr UtKeyId dkCurrentAD = UtDictKeyConst("dkCurrentAD");
constexpr UtKeyId dkCurrentADFrame = UtDictKeyConst("dkCurrentADFrame");

} // namespace GsLevelBaseKeys
