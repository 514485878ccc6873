// The developer console.
#pragma once

#include <cstdint>

class ObBase;

int32_t ConsoleKeyProc(ObBase* object, uint32_t frameArgument);
// Makes the current area's console screen (hidden until opened).
void CreateConsoleInterface();

// The console's cheat bits (0 at start).
extern uint32_t CheatFlags;
constexpr uint32_t CheatStrafe = 0x1;        // strafing with the right mouse button
constexpr uint32_t CheatBoost = 0x2;         // speed boost
constexpr uint32_t CheatFlying = 0x4;        // free flying
constexpr uint32_t CheatRight = 0x8;         // the letter keys walk
constexpr uint32_t CheatDebugKeys = 0x100;   // the debug keys
constexpr uint32_t CheatCamera = 0x200;      // the camera cheats
constexpr uint32_t CheatAllObjects = 0x1000; // every object
// The console window's state: 0 closed, 1 closing, 3 open.
extern uint32_t ConsoleState;
