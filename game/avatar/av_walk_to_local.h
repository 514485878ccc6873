// What the walk-to's and the rides' source files share.
#pragma once

#include "game/avatar/av_avatar.h"
#include "game/shell/gs_object_helpers.h"

#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_base.h"
#include "engine/util/ut_key.h"

#include <cstdint>

// The animation-table entry of swimming.
constexpr uint32_t AV_ANIM_SWIM = 16;
// Loop count of an endless animation, its blend.
constexpr int32_t AV_PLAY_ENDLESS = -1;
constexpr int32_t AV_PLAY_BLEND_MS = 200;

// A number key read as an integer whatever its numeric type.
inline int64_t AvKeyNumber(ObBase* object, UtKeyId key, int64_t absent) {
    return GsKeyNumber(object, key, absent);
}

// A float key; the default when absent or of another type.
inline float AvKeyFloat(ObBase* object, UtKeyId key, float absent) {
    const UtDict::Iterator it = object->Find(key);
    if (it == object->end() || it->second.GetType() != UT_TYPE_FLOAT)
        return absent;
    return it->second.GetF32Const();
}

// The entry of the animation table is the avatar's current animation (an
// empty entry never is).
inline bool AvIsEntryPlaying(ObBase* avatar, uint32_t entry) {
    auto* anim = dynamic_cast<ObAnim*>(avatar);
    int32_t current = 0;
    return AvatarAnimTable[entry] != 0 && anim != nullptr && anim->GetAnimKey(&current) >= 0 &&
           uint32_t(current) == AvatarAnimTable[entry];
}

inline int32_t AvPlayEntry(ObBase* avatar, uint32_t entry, int32_t loops, float speed) {
    return PlayAnimByName(avatar, AvatarAnimTable[entry], 0.0f, AV_PLAY_BLEND_MS, loops, speed);
}
