// The 3D buttons' animation names and rollover keys.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName).
#pragma once

#include "engine/util/ut_key.h"

namespace GsButtonKeys {

constexpr UtKeyId Up = UtDictKeyConst("Up");
constexpr UtKeyId Down = UtDictKeyConst("Down");
constexpr UtKeyId Highlight = UtDictKeyConst("Highlight");
constexpr UtKeyId Disabled = UtDictKeyConst("Disabled");
constexpr UtKeyId Flash = UtDictKeyConst("Flash");
constexpr UtKeyId Still = UtDictKeyConst("Still");
constexpr UtKeyId Play = UtDictKeyConst("Play");
constexpr UtKeyId dkRolloverTime = UtDictKeyConst("dkRolloverTime");

// The name key of an object's rollover sound.
constexpr UtKeyId dkRolloverSoundName = 0x80369C8Fu;

// The keys of a button's object: its rollover sound, its first-click line
// and its speaker, and the sound of its click.
constexpr UtKeyId dkRolloverID = UtDictKeyConst("dkRolloverID");
constexpr UtKeyId dkSoundID = UtDictKeyConst("dkSoundID");
constexpr UtKeyId dkNPC = UtDictKeyConst("dkNPC");
constexpr UtKeyId dkMouseUpSoundID = UtDictKeyConst("dkMouseUpSoundID");

} // namespace GsButtonKeys
