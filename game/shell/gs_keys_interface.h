// Keys of the in-world interface: objects, the map's arrival markers, the music and voice channel.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName).
#pragma once

#include "engine/util/ut_key.h"

namespace GsInterfaceKeys {

constexpr UtKeyId dkPriority = UtDictKeyConst("dkPriority");
constexpr UtKeyId dkOldVisibility = UtDictKeyConst("dkOldVisibility");
constexpr UtKeyId dkSelectCenter = UtDictKeyConst("dkSelectCenter");
constexpr UtKeyId dkSelectOffset = UtDictKeyConst("dkSelectOffset");
constexpr UtKeyId dkFOV = UtDictKeyConst("dkFOV");
constexpr UtKeyId dkWalkDestProc = UtDictKeyConst("dkWalkDestProc");
constexpr UtKeyId dkWalkDestObj = UtDictKeyConst("dkWalkDestObj");
constexpr UtKeyId NS_Beach_Marker_AvatarStart = UtDictKeyConst("NS_Beach.Marker_AvatarStart");
constexpr UtKeyId NS_Neighborhood_Marker_AvatarStart =
    UtDictKeyConst("NS_Neighborhood.Marker_AvatarStart");
constexpr UtKeyId NS_Neighborhood2_Marker_AvatarStart =
    UtDictKeyConst("NS_Neighborhood2.Marker_AvatarStart");
constexpr UtKeyId NS_Zidodor_Marker_AvatarStart = UtDictKeyConst("NS_Zidodor.Marker_AvatarStart");
constexpr UtKeyId NS_MdTown_Marker_Start = UtDictKeyConst("NS_MdTown.Marker_Start");
constexpr UtKeyId NS_Jungle_Marker_AvatarStartJungle =
    UtDictKeyConst("NS_Jungle.Marker_AvatarStartJungle");
constexpr UtKeyId dkMusicVolume = UtDictKeyConst("dkMusicVolume");
constexpr UtKeyId dkMusicFadeDirection = UtDictKeyConst("dkMusicFadeDirection");

} // namespace GsInterfaceKeys
