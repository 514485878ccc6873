// What the object behaviours' source files share: the keys they read and
// write.
#pragma once

#include "engine/util/ut_key.h"

namespace GsBehaviourKeys {

constexpr UtKeyId dkJump = UtDictKeyConst("dkJump");
constexpr UtKeyId dkHeight = UtDictKeyConst("dkHeight");
constexpr UtKeyId dkSetNewY = UtDictKeyConst("dkSetNewY");
constexpr UtKeyId dkAnimate = UtDictKeyConst("dkAnimate");
constexpr UtKeyId dkSoundChannel = UtDictKeyConst("dkSoundChannel");
constexpr UtKeyId dkCraftData = UtDictKeyConst("dkCraftData");
constexpr UtKeyId dkActivationPos = UtDictKeyConst("dkActivationPos");
constexpr UtKeyId dkAnimObject = UtDictKeyConst("dkAnimObject");
constexpr UtKeyId dkJumpPadTarget = UtDictKeyConst("dkJumpPadTarget");
constexpr UtKeyId dkWaterObject = UtDictKeyConst("dkWaterObject");
constexpr UtKeyId dkIgnoreCollision = UtDictKeyConst("dkIgnoreCollision");
constexpr UtKeyId dkDefaultTexture = UtDictKeyConst("dkDefaultTexture");
constexpr UtKeyId dkInteractive = UtDictKeyConst("dkInteractive");
// A speed factor of spline movers that object records may carry.
constexpr UtKeyId SplineSpeedFactor = 0x4BC1C4E0;
// The name key of a decoration's replaceable texture slot.
constexpr UtKeyId ReplaceableTextureSlot = 0xB2290FAA;

} // namespace GsBehaviourKeys
