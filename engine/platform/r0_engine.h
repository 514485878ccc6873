// Engine start-up, main loop and shutdown.
//
// EngineInit brings the engine managers up in a fixed order after the
// platform (R0SystemInit); EngineMainLoop runs frames until one reports a
// quit; EngineShutDown takes the managers down in their own order.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

// Name of the global resource archive.
constexpr const char* R0_GLOBAL_ARCHIVE = "QVResource.qvr";

// 0, or the negative result of the first step that failed.
int32_t EngineInit();

// Calls EngineFrame until it returns non-zero; returns 0.
int32_t EngineMainLoop();

void EngineShutDown();
