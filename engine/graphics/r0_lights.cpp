/*
 * Hands out entries of one fixed light list by number and turns each operation on a number into a
 * call on the rendering layer. R0LightsInit must come first, as it makes both R0Lights and the
 * scene list. A light is then taken with R0LightCreate, adjusted through the setters and given
 * back with R0LightDestroy. Whether an entry is taken is recorded only in its type, which is
 * PR_LIGHT_FREE while it is available.
 */
#include "engine/graphics/r0_lights.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/pr_light.h"
#include "engine/render/pr_state.h"

PR_LightList R0Lights;

namespace {

bool g_started = false;

// The light's index, -1 for a number outside the list.
int32_t Index(int32_t n) {
    // With a capacity of 16, number 1 gives 0 and 16 gives 15, while 0 and 17 give -1. Most
    // callers pass -1 straight on, so the layer's functions have to accept it.
    return n >= 1 && n <= R0Lights.capacity && R0Lights.lights != nullptr ? n - 1 : -1;
}

} // namespace

void R0LightsInit() {
    PR_AllocLights(&PR_State.lights.scene, R0_LIGHT_COUNT);
    PR_AllocLights(&R0Lights, R0_LIGHT_COUNT);
    g_started = true;
}

void R0LightsShutdown() {
    PR_FreeLights(&R0Lights);
    PR_FreeLights(&PR_State.lights.scene);
    // On any other heap the mark stays, since the lists outlive a level heap's shutdown.
    if (R0MemGetCurrentHeap() == 0)
        g_started = false;
}

bool R0LightsStarted() {
    return g_started;
}

int32_t R0LightCreate() {
    // Takes the lowest free entry, so a destroyed light's number is the next to be reused if no
    // lower one is free.
    for (int32_t i = 0; R0Lights.lights != nullptr && i < R0Lights.capacity; ++i) {
        if (R0Lights.lights[i].type != PR_LIGHT_FREE)
            continue;
        PR_SetLightColor(&R0Lights, i, 1, 1, 1);
        PR_SetLightFalloff(&R0Lights, i, 1);
        PR_SetLightOff(&R0Lights, i);
        PR_SetLightPosition(&R0Lights, i, 0, 0, 0);
        PR_SetLightStrength(&R0Lights, i, 1);
        PR_SetLightAttenuation(&R0Lights, i, 1, 0.0027f, 0);
        // This is what takes the entry; until here the search above would still count it as free.
        PR_SetLightType(&R0Lights, i, PR_LIGHT_DIRECTIONAL);
        R0Lights.lights[i].ownerHeap = R0MemGetCurrentHeap();
        // The layer transforms the lights up to the last one in use.
        if (R0Lights.used < i + 1)
            R0Lights.used = i + 1;
        return i + 1;
    }
    return 0;
}

void R0LightDestroy(int32_t n) {
    const int32_t i = Index(n);
    PR_SetLightOff(&R0Lights, i);
    PR_SetLightType(&R0Lights, i, PR_LIGHT_FREE);
}

// Exactly 1 switches the light on; 2 or 255 switches it off.
void R0LightSetOn(int32_t n, uint8_t on) {
    if (on == 1)
        PR_SetLightOn(&R0Lights, Index(n));
    else
        PR_SetLightOff(&R0Lights, Index(n));
}

// PR_LIGHT_FREE is not reachable from here, so a type change cannot give the light back.
void R0LightSetType(int32_t n, int32_t type) {
    const int32_t layerType = type == 1   ? PR_LIGHT_POINT
                              : type == 2 ? PR_LIGHT_SPOT
                                          : PR_LIGHT_DIRECTIONAL;
    PR_SetLightType(&R0Lights, Index(n), layerType);
}

void R0LightSetColor(int32_t n, const float rgb[3]) {
    if (rgb != nullptr)
        PR_SetLightColor(&R0Lights, Index(n), rgb[0], rgb[1], rgb[2]);
}

void R0LightSetColor2(int32_t n, const float rgb[3]) {
    if (rgb != nullptr)
        PR_SetLightSpecularColor(&R0Lights, Index(n), rgb[0], rgb[1], rgb[2]);
}

void R0LightSetCone(int32_t n, float inner, float outer) {
    PR_SetLightCone(&R0Lights, Index(n), inner, outer);
}

void R0LightSetRange(int32_t n, float value) {
    // Zero and negative values also fall under the limit and become 10000.
    PR_SetLightFalloff(&R0Lights, Index(n), value <= 0.00001f ? 10000.0f : value);
}

void R0LightSetStrength(int32_t n, float value) {
    PR_SetLightStrength(&R0Lights, Index(n), value);
}

void R0LightSetPosition(int32_t n, const float point[3]) {
    if (point != nullptr)
        PR_SetLightPosition(&R0Lights, Index(n), point[0], point[1], point[2]);
}

// Set the type and position first, since both are read here at the time of the call. With
// direction (0, -1, 0), a spot light at (10, 0, 0) gets the target (10, -1, 0), while a
// directional light gets the position (0, 1, 0).
void R0LightSetDirection(int32_t n, const float direction[3]) {
    const int32_t i = Index(n);
    // Checked here, unlike in the other setters, because the entry itself is read below.
    if (i < 0 || direction == nullptr)
        return;
    const PR_Light& light = R0Lights.lights[i];
    if (light.type != PR_LIGHT_DIRECTIONAL)
        PR_SetLightTarget(&R0Lights, i, light.position.x + direction[0],
                          light.position.y + direction[1], light.position.z + direction[2]);
    else
        PR_SetLightPosition(&R0Lights, i, -direction[0], -direction[1], -direction[2]);
}
