// What the in-world interface's source files share: the keys they use by
// their own names and the check of a registered object.
#pragma once

#include "engine/util/ut_key.h"

#include <cstdint>

class ObBase;
class ObDraw;

namespace MainInterfaceKeys {

constexpr UtKeyId dkInteractive = UtDictKeyConst("dkInteractive");
static_assert(dkInteractive == 0x4EBA8D40);
constexpr UtKeyId dkClickable = UtDictKeyConst("dkClickable");
static_assert(dkClickable == 0x80232D2D);
constexpr UtKeyId dkRolloverID = UtDictKeyConst("dkRolloverID");
constexpr UtKeyId dkRolloverTime = UtDictKeyConst("dkRolloverTime");
constexpr UtKeyId dkRolloverSoundName = 0x80369C8F;
constexpr UtKeyId dkMouseUpSoundID = UtDictKeyConst("dkMouseUpSoundID");
constexpr UtKeyId dkInputEnabled = UtDictKeyConst("dkInputEnabled");
constexpr UtKeyId dkScuba = UtDictKeyConst("dkScuba");
constexpr UtKeyId dkInSub = UtDictKeyConst("dkInSub");
constexpr UtKeyId dkDesiredOAt = UtDictKeyConst("dkDesiredOAt");
constexpr UtKeyId dkDesiredOUp = UtDictKeyConst("dkDesiredOUp");

} // namespace MainInterfaceKeys

// The live drawable object of the instance id, or null.
ObDraw* MainInterfaceLiveDrawable(int32_t objectId);
