// Keys of the timed events' table columns.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName).
#pragma once

#include "engine/util/ut_key.h"

namespace GsTimedEventKeys {

constexpr UtKeyId tfType = UtDictKeyConst("tfType");
constexpr UtKeyId tfMessage = UtDictKeyConst("tfMessage");
constexpr UtKeyId tfCharacter = UtDictKeyConst("tfCharacter");
constexpr UtKeyId tfDialog = UtDictKeyConst("tfDialog");
constexpr UtKeyId tsEventImage = UtDictKeyConst("tsEventImage");
constexpr UtKeyId tfImageTime = UtDictKeyConst("tfImageTime");
constexpr UtKeyId Birthday = UtDictKeyConst("Birthday");

} // namespace GsTimedEventKeys
