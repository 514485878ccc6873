// Keys of the floating object motion.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName).
#pragma once

#include "engine/util/ut_key.h"

namespace GsFloatingKeys {

constexpr UtKeyId dkFloatRotateTime = UtDictKeyConst("dkFloatRotateTime");
constexpr UtKeyId dkFloatRotateSpeed = UtDictKeyConst("dkFloatRotateSpeed");
constexpr UtKeyId dkFloatMoveSpeed = UtDictKeyConst("dkFloatMoveSpeed");
constexpr UtKeyId dkFloatRotatePosX = UtDictKeyConst("dkFloatRotatePosX");
constexpr UtKeyId dkFloatRotatePosY = UtDictKeyConst("dkFloatRotatePosY");
constexpr UtKeyId dkFloatRotatePosZ = UtDictKeyConst("dkFloatRotatePosZ");
constexpr UtKeyId dkFloatMaxDist = UtDictKeyConst("dkFloatMaxDist");
constexpr UtKeyId dkFloatEndDist = UtDictKeyConst("dkFloatEndDist");
constexpr UtKeyId dkFloatRangeDist = UtDictKeyConst("dkFloatRangeDist");

} // namespace GsFloatingKeys
