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

// One turn of the engine with the application value (0: the one given at
// start-up): messages, clock, devices, sound, graphics, physics, object
// updates, collision, render, loader poll and a pending level switch. 0, -2
// (quit from the pump) or -2001 (an object asked to quit). A nested call
// pumps messages and returns 0.
int32_t EngineFrame(uint32_t applicationValue);

// Observer of the frames: called at the end of every frame that ran, with
// the number of frames run so far (the headless run prints the clock with
// it). Null removes it.
using EngineFrameObserver = void (*)(uint32_t frames, void* user);
void EngineSetFrameObserver(EngineFrameObserver observer, void* user);

// Calls EngineFrame until it returns non-zero; returns 0.
int32_t EngineMainLoop();

// Forgets every manager's per-level state and activates the level; the
// activation's result.
int32_t EngineReinitForLevel(uint16_t levelId);

void EngineShutDown();
