// The renderer's lights.
#pragma once

struct PR_LightList;

// The runtime's own light list, transformed into the scene lights each frame.
extern PR_LightList R0Lights;

// The renderer's ambient colour as the ambient render state takes it.
uint32_t R0LightsGetAmbient();
