// Lights and light lists of the rendering layer.
//
// The graphics runtime keeps its own light lists; once a frame it
// transforms each with the active camera, which adds the list's lit lights
// to the layer's scene-light list (emptied by PR_BeginScene). Operations on
// a light index outside the list's capacity do nothing.
#pragma once

#include "engine/render/pr_state.h"
#include "engine/render/pr_types.h"

#include <cstdint>

enum : int32_t {
    PR_LIGHT_FREE = -1,
    PR_LIGHT_DIRECTIONAL = 0,
    PR_LIGHT_POINT = 1,
    PR_LIGHT_SPOT = 2, // the only type with a target and a cone
};

struct PR_Light {
    int32_t type;
    PR_Vector3 position;
    PR_Vector3 viewPosition;
    float strength1024; // strength x 2^-10
    float falloff;
    float strengthOverFalloff;
    uint32_t reserved[4];
    int32_t on;
    PR_Vector3 colour;
    uint32_t reserved2;
    PR_Vector3 direction; // unit view-space direction to the target (spot)
    float cone[2];        // inner, outer (spot)
    PR_Vector3 target;    // spot
    float attenuation[3];
    uint8_t ownerHeap; // heap whose PR_FreeLights releases the slot
    uint8_t pad[3];
    PR_Vector3 specular;
};

// count records, zeroed and initialised (an array held before is freed).
void PR_AllocLights(PR_LightList* list, int32_t count);
// Every record: white, falloff 1, off, at the origin, strength 1, free,
// attenuation (1, 0.0027, 0), owner heap 0.
void PR_InitializeLights(PR_LightList* list);
// From heap 0 releases the array; from another heap frees only the slots
// owned by that heap.
void PR_FreeLights(PR_LightList* list);
void PR_SetLightType(PR_LightList* list, int32_t i, int32_t type);
void PR_SetLightOn(PR_LightList* list, int32_t i);
void PR_SetLightOff(PR_LightList* list, int32_t i);
// Also sets the view position.
void PR_SetLightPosition(PR_LightList* list, int32_t i, float x, float y, float z);
void PR_SetLightTarget(PR_LightList* list, int32_t i, float x, float y, float z);
void PR_SetLightCone(PR_LightList* list, int32_t i, float inner, float outer);
void PR_SetLightColor(PR_LightList* list, int32_t i, float r, float g, float b);
void PR_SetLightSpecularColor(PR_LightList* list, int32_t i, float r, float g, float b);
void PR_SetLightAttenuation(PR_LightList* list, int32_t i, float a0, float a1, float a2);
// strength / falloff is 0 while the falloff is 0.
void PR_SetLightStrength(PR_LightList* list, int32_t i, float strength);
void PR_SetLightFalloff(PR_LightList* list, int32_t i, float falloff);
// View positions (and spot directions) from the active camera's scaled
// view, then PR_AddLightsToScene; the scene lights are sent again.
void PR_TransformLights(PR_LightList* list);
// Copies the lit lights in use, in order, while the scene list has room.
void PR_AddLightsToScene(PR_LightList* list);
