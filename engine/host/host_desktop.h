// The desktop: top-level windows of all processes, the foreground window and
// the system cursor's position.
//
// The headless desktop is a table that tests (and the host's window service)
// fill: each window has an owning process, an optional parent or owner, a
// screen rectangle (client area equal to the window), and visible and
// minimised flags. Every show, hide and front request is recorded
// (host_desktop_fake.h). Window handles are opaque; 0 is none.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/host/host_allocator.h"
#include "engine/host/host_rect.h"

using HostWindow = uint64_t;

struct HostDesktopWindow {
    HostWindow window;
    uint32_t processId;
    HostWindow parent; // child windows: their parent; 0 for top-level windows
    HostWindow owner;  // owned top-level windows: their owner; 0 when unowned
    HostRect rect;     // screen coordinates
    bool visible;
    bool minimised;
};

// What a show request asks for.
enum HostDesktopAction : int32_t {
    HOST_DESKTOP_HIDE = 0,
    HOST_DESKTOP_SHOW = 1,    // show in its default state
    HOST_DESKTOP_RESTORE = 2, // show, not minimised
    HOST_DESKTOP_MINIMISE = 3,
    HOST_DESKTOP_FRONT = 4, // brought to the foreground
};

// The window's record, or null when there is no such window.
const HostDesktopWindow* HostDesktopFind(HostWindow window);
bool HostDesktopGetRect(HostWindow window, HostRect* rect);
bool HostDesktopIsVisible(HostWindow window);

// Shows, hides, restores or minimises; false for an unknown window. A hidden
// or minimised window stops being the foreground window.
bool HostDesktopShow(HostWindow window, HostDesktopAction action);
// Brings a window to the foreground; false for an unknown window.
bool HostDesktopSetForeground(HostWindow window);
HostWindow HostDesktopGetForeground();

// The first visible, unowned top-level window of a process with a non-empty
// rectangle, in the order the windows were added; 0 when there is none.
HostWindow HostDesktopFindProcessWindow(uint32_t processId);

// The visible window under a screen point: the last added visible top-level
// window containing the point, or the deepest visible child of it that does;
// 0 over the bare desktop.
HostWindow HostDesktopWindowFromPoint(int32_t x, int32_t y);

// The system cursor's position in screen coordinates. Setting it is recorded.
void HostDesktopGetCursorPos(int32_t* x, int32_t* y);
void HostDesktopSetCursorPos(int32_t x, int32_t y);
