// The shadow map of the graphics runtime.
#pragma once

// Clears the shadow map again after a device reset.
void R0ShadowMapClear();
