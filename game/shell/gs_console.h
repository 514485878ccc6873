// The developer console.
#pragma once

#include <cstdint>

class ObBase;

int32_t ConsoleKeyProc(ObBase* object, uint32_t frameArgument);
// Makes the current area's console screen (hidden until opened).
void CreateConsoleInterface();

// The console's developer cheats, 0 at start: bits of CheatFlags.
extern uint32_t CheatFlags;
constexpr uint32_t CheatStrafe = 0x1;
constexpr uint32_t CheatBoost = 0x2;
constexpr uint32_t CheatFlying = 0x4;
constexpr uint32_t CheatRight = 0x8;
constexpr uint32_t CheatDebugKeys = 0x100;
constexpr uint32_t CheatCamera = 0x200;
constexpr uint32_t CheatAllObjects = 0x1000;
