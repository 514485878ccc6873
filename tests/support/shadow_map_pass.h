// A caster pass on a small shadow map, for tests of what draws inside one
// (a started device and a texture table are needed), and the map's settings
// put back to their defaults.
#pragma once

#include "engine/graphics/r0_shadow_map.h"

#include <cstdint>

// Puts the process-wide map back: no map, no light, default settings.
inline void TestShadowMapReset() {
    R0ShadowMapEndCasters();
    R0ShadowMapEndReceivers();
    R0ShadowMapDestroy();
    const R0Matrix none = {};
    R0ShadowMapSetLight(&none);
    R0ShadowMapSetRange(R0_SHADOW_RANGE_DEFAULT);
    R0ShadowMapSetFar(R0_SHADOW_FAR_DEFAULT);
    R0ShadowMapSetDepthOffset(0);
    const float black[4] = {0, 0, 0, 1};
    R0ShadowMapSetColor(black);
}

// Makes a 16-texel map when there is none, sets a light looking straight
// down and begins a caster pass: 0, or -1 as R0ShadowMapBeginCasters.
inline int32_t TestShadowMapBeginCasters() {
    if (R0ShadowMapGetTexture() == 0 && R0ShadowMapCreate(16) != 0)
        return -1;
    const R0Matrix down = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 0}}};
    R0ShadowMapSetLight(&down);
    return R0ShadowMapBeginCasters();
}
