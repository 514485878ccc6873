// The headless desktop's test side, also used by the host's own window and
// child-process services: adding and removing windows, moving them, the
// foreground listener, the log of requests and cursor moves, and the reset.
#pragma once

#include "engine/host/host_desktop.h"

// Adds a window (its handle must be new and not 0). Returns false otherwise.
bool HostDesktopAddWindow(const HostDesktopWindow& window);
// Removes a window; the foreground becomes 0 when it was in front.
void HostDesktopRemoveWindow(HostWindow window);
// Removes every window of a process (the process has ended).
void HostDesktopRemoveProcessWindows(uint32_t processId);
// Forgets every window, the log and the cursor position.
void HostDesktopReset();

void HostDesktopSetRect(HostWindow window, const HostRect& rect);

// Told whenever the foreground window changes (the window service turns it
// into activation messages); kept across HostDesktopReset. Null removes it.
using HostDesktopForegroundListener = void (*)(HostWindow previous, HostWindow current);
void HostDesktopSetForegroundListener(HostDesktopForegroundListener listener);

// The show, hide and front requests, oldest first.
struct HostDesktopRecord {
    HostWindow window;
    HostDesktopAction action;
};
const HostVector<HostDesktopRecord>& HostDesktopLog();
const HostVector<std::pair<int32_t, int32_t>>& HostDesktopCursorMoves();
void HostDesktopClearLog();
