// Light themes: the theme lights' procedures.
#pragma once

#include <cstdint>

class ObBase;

int32_t LightStrobeProc(ObBase* object, uint32_t frameArgument);
int32_t LightRotateProc(ObBase* object, uint32_t frameArgument);
int32_t LightPulseProc(ObBase* object, uint32_t frameArgument);
int32_t LightColorCycleProc(ObBase* object, uint32_t frameArgument);
