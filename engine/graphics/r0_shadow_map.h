// The shadow map of the graphics runtime.
#pragma once

#include <cstdint>

// Clears the shadow map again after a device reset.
void R0ShadowMapClear();

// Pass modes the render-state pass reads.
enum : int32_t {
    R0_SHADOW_PASS_NORMAL = 0,
    R0_SHADOW_PASS_CASTERS = 1,
    R0_SHADOW_PASS_RECEIVERS = 2,
};
void R0ShadowMapBeginCasters();
void R0ShadowMapEndCasters();
void R0ShadowMapBeginReceivers();
void R0ShadowMapEndReceivers();
int32_t R0ShadowMapGetMode();
void R0ShadowMapSetColor(const float colour[4]);
void R0ShadowMapGetColor(float colour[4]);
// The map's texture handle, 0 without a map.
int32_t R0ShadowMapGetTexture();
