// The scene lights: the rendering layer's 16 lights, handed out to light
// objects by number (1 to 16; light n is entry n - 1 of the runtime's list).
//
// The runtime keeps its own list of 16 lights beside the rendering layer's
// scene-light list; each frame the layer transforms the runtime's list and
// adds its lit lights to the scene (at the start of each scene). A light
// records the heap current when it was taken, and a level heap's shutdown
// frees that heap's lights. Operations on a number outside 1 to 16, or
// before the lists are made, do nothing.
#pragma once

#include <cstdint>

struct PR_LightList;

// The runtime's own light list, transformed into the scene lights each frame.
extern PR_LightList R0Lights;

constexpr int32_t R0_LIGHT_COUNT = 16;

// Makes both light lists with 16 lights, all off and free.
void R0LightsInit();
// Frees both lists; on a level heap only that heap's lights become free. On
// heap 0 the lights-started mark is cleared too.
void R0LightsShutdown();
bool R0LightsStarted();

// The first free light, reset (white, falloff 1, off, at the origin,
// strength 1, attenuation (1, 0.0027, 0)), of type 0 and held by the
// caller's heap: its number, 0 when all 16 are taken.
int32_t R0LightCreate();
// Off and free.
void R0LightDestroy(int32_t n);
// On when the byte is 1, else off.
void R0LightSetOn(int32_t n, uint8_t on);
// Engine types 1 (point) and 2 (spot) are the layer's; any other is 0
// (directional).
void R0LightSetType(int32_t n, int32_t type);
void R0LightSetColor(int32_t n, const float rgb[3]);
// The light's second colour triple.
void R0LightSetColor2(int32_t n, const float rgb[3]);
void R0LightSetCone(int32_t n, float inner, float outer);
// The falloff distance; 10000 when the value is 0.00001 or less.
void R0LightSetRange(int32_t n, float value);
void R0LightSetStrength(int32_t n, float value);
void R0LightSetPosition(int32_t n, const float point[3]);
// A light of the layer's type 0 (directional) takes the negated direction as
// its position; any other its position plus the direction as its target.
void R0LightSetDirection(int32_t n, const float direction[3]);

// The renderer's ambient colour as the ambient render state takes it (A, R,
// G, B bytes); the render camera keeps it.
uint32_t R0LightsGetAmbient();
