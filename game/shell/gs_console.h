// The developer console.
#pragma once

#include <cstdint>

class ObBase;

int32_t ConsoleKeyProc(ObBase* object, uint32_t frameArgument);
// Makes the current area's console screen (hidden until opened).
void CreateConsoleInterface();
