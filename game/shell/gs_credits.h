// The credits area.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

// Declares the credits area's init, the inits of its board and camera, and its scrolling
// procedure.
class ObBase;

int32_t Init_Credits(LevelInitInfo* info);
void CreditsBoardInit(ObBase* object, int32_t argument);
void CreditsCameraInit(ObBase* object, int32_t argument);
int32_t CreditsScrollProc(ObBase* object, uint32_t frameArgument);
