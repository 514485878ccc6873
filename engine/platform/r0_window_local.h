// Shared between the window's start-up, its procedures and the pump.
#pragma once

#include <cstdint>

int64_t R0MainWindowProc(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam);
int64_t R0BackgroundWindowProc(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam);

// Windowed with "ResolutionSwitch", after the configuration checks.
bool R0WindowResolutionSwitching();
