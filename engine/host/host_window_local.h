// What the window service shares with its edit windows.
#pragma once

#include "engine/host/host_window.h"

// The procedure of the system's edit class.
int64_t HostEditClassProc(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam);
// Whether the class of that name runs the edit class's procedure.
bool HostEditClassProcOf(const char* className);
// A new edit window's state; forgotten (with its local buffer) when the
// window goes.
void HostEditAttach(HostWindow window, bool wide);
void HostEditDetach(HostWindow window);
// Forgets every edit window and local buffer.
void HostEditReset();
