// The tutorials' command words.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName).
#pragma once

#include "engine/util/ut_key.h"

namespace GsTutorialKeys {

constexpr UtKeyId FirstTime = UtDictKeyConst("FirstTime");
constexpr UtKeyId SHOW = UtDictKeyConst("SHOW");
constexpr UtKeyId HIDE = UtDictKeyConst("HIDE");
constexpr UtKeyId ENABLE = UtDictKeyConst("ENABLE");
constexpr UtKeyId DISABLE = UtDictKeyConst("DISABLE");
constexpr UtKeyId FLASH = UtDictKeyConst("FLASH");
constexpr UtKeyId STILL = UtDictKeyConst("STILL");
constexpr UtKeyId WAIT = UtDictKeyConst("WAIT");
constexpr UtKeyId ONEFRAME = UtDictKeyConst("ONEFRAME");

} // namespace GsTutorialKeys
