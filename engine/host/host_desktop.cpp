/*
 * Simulates a desktop in memory: a list of windows, the foreground window, the cursor position and
 * logs of what was asked. Each function looks its window up by handle, and an unknown handle
 * changes nothing. The list order doubles as stacking order, later windows lying above earlier
 * ones. Showing, hiding, raising and removing report foreground changes through SetForeground,
 * which tells the listener.
 */
#include "engine/host/host_desktop_fake.h"

#include <algorithm>

namespace {
HostVector<HostDesktopWindow> g_windows;
HostVector<HostDesktopRecord> g_log;
HostVector<std::pair<int32_t, int32_t>> g_cursorMoves;
HostWindow g_foreground = 0;
int32_t g_cursorX = 0;
int32_t g_cursorY = 0;
HostDesktopForegroundListener g_listener = nullptr;

void SetForeground(HostWindow window) {
    const HostWindow previous = g_foreground;
    // Stored before the listener runs, so a listener that asks for the foreground gets the new
    // window. Setting the same window again does not call it.
    g_foreground = window;
    if (previous != window && g_listener != nullptr)
        g_listener(previous, window);
}

// The pointer refers into the list and must not be kept across adding or removing windows.
HostDesktopWindow* Lookup(HostWindow window) {
    for (HostDesktopWindow& w : g_windows)
        if (w.window == window)
            return &w;
    return nullptr;
}

bool Contains(const HostRect& r, int32_t x, int32_t y) {
    // Right and bottom edges are outside: a window from 0 to 100 holds 99 but not 100, so
    // neighbours sharing an edge never both match.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The deepest visible child of parent containing the point (parent itself
// when none does); later windows lie above earlier ones.
HostWindow DeepestAt(HostWindow parent, int32_t x, int32_t y) {
    // Walks from the top down and descends into the first hit. A hidden window thus takes its
    // children out of the search, and a child counts only where its parent is hit too. Child
    // rectangles use the same coordinates as their parents.
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it)
        if (it->parent == parent && it->visible && Contains(it->rect, x, y))
            return DeepestAt(it->window, x, y);
    return parent;
}
} // namespace

bool HostDesktopAddWindow(const HostDesktopWindow& window) {
    // 0 stands for no window and for the parent of top-level windows, so it cannot be a handle.
    if (window.window == 0 || Lookup(window.window) != nullptr)
        return false;
    g_windows.push_back(window);
    return true;
}

void HostDesktopRemoveWindow(HostWindow window) {
    // Erased before the foreground is cleared, so the listener can no longer find the window.
    std::erase_if(g_windows, [window](const HostDesktopWindow& w) { return w.window == window; });
    if (g_foreground == window)
        SetForeground(0);
}

void HostDesktopRemoveProcessWindows(uint32_t processId) {
    // The handles are gathered first because each removal changes the list, which would break a
    // loop still running over it.
    std::vector<HostWindow> gone;
    for (const HostDesktopWindow& w : g_windows)
        if (w.processId == processId)
            gone.push_back(w.window);
    for (HostWindow w : gone)
        HostDesktopRemoveWindow(w);
}

void HostDesktopReset() {
    g_windows.clear();
    g_log.clear();
    g_cursorMoves.clear();
    // Set directly, so the listener hears nothing of a reset; it stays installed.
    g_foreground = 0;
    g_cursorX = g_cursorY = 0;
}

const HostDesktopWindow* HostDesktopFind(HostWindow window) {
    return Lookup(window);
}

bool HostDesktopGetRect(HostWindow window, HostRect* rect) {
    const HostDesktopWindow* w = Lookup(window);
    if (w == nullptr || rect == nullptr)
        return false;
    *rect = w->rect;
    return true;
}

void HostDesktopSetRect(HostWindow window, const HostRect& rect) {
    if (HostDesktopWindow* w = Lookup(window))
        w->rect = rect;
}

bool HostDesktopIsVisible(HostWindow window) {
    const HostDesktopWindow* w = Lookup(window);
    return w != nullptr && w->visible;
}

bool HostDesktopShow(HostWindow window, HostDesktopAction action) {
    HostDesktopWindow* w = Lookup(window);
    // Bringing to the front is refused here and not logged; HostDesktopSetForeground does that.
    if (w == nullptr || action == HOST_DESKTOP_FRONT)
        return false;
    g_log.push_back({window, action});
    w->visible = action != HOST_DESKTOP_HIDE;
    if (action == HOST_DESKTOP_RESTORE)
        w->minimised = false;
    else if (action == HOST_DESKTOP_MINIMISE)
        w->minimised = true;
    // Comes last because the listener may change the window list, after which w could no longer be
    // used.
    if ((action == HOST_DESKTOP_HIDE || action == HOST_DESKTOP_MINIMISE) && g_foreground == window)
        SetForeground(0);
    return true;
}

bool HostDesktopSetForeground(HostWindow window) {
    if (Lookup(window) == nullptr)
        return false;
    // Logged even when the window is already in front, although the listener is then not called.
    g_log.push_back({window, HOST_DESKTOP_FRONT});
    SetForeground(window);
    return true;
}

HostWindow HostDesktopGetForeground() {
    return g_foreground;
}

HostWindow HostDesktopFindProcessWindow(uint32_t processId) {
    // The earliest added match wins. Child, owned, hidden and empty windows are passed over, so a
    // 0 by 0 helper window is not returned.
    for (const HostDesktopWindow& w : g_windows)
        if (w.processId == processId && w.parent == 0 && w.owner == 0 && w.visible &&
            w.rect.right > w.rect.left && w.rect.bottom > w.rect.top)
            return w.window;
    return 0;
}

HostWindow HostDesktopWindowFromPoint(int32_t x, int32_t y) {
    return DeepestAt(0, x, y);
}

void HostDesktopGetCursorPos(int32_t* x, int32_t* y) {
    if (x != nullptr)
        *x = g_cursorX;
    if (y != nullptr)
        *y = g_cursorY;
}

void HostDesktopSetCursorPos(int32_t x, int32_t y) {
    g_cursorX = x;
    g_cursorY = y;
    // Each call is recorded, even one that leaves the cursor where it was.
    g_cursorMoves.emplace_back(x, y);
}

void HostDesktopSetForegroundListener(HostDesktopForegroundListener listener) {
    g_listener = listener;
}

const HostVector<HostDesktopRecord>& HostDesktopLog() {
    return g_log;
}
const HostVector<std::pair<int32_t, int32_t>>& HostDesktopCursorMoves() {
    return g_cursorMoves;
}

void HostDesktopClearLog() {
    // Clears only the records; the windows, the foreground and the cursor position stay.
    g_log.clear();
    g_cursorMoves.clear();
}
