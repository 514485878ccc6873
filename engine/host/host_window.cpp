/*
 * Simulates a window system in memory: classes, windows, the message queue, drawing-context
 * colours and screen modes live in one state object. Each window has a record here and a matching
 * one, holding its client area, with the desktop. Sent messages run the window's procedure at
 * once, while posted ones wait in the queue, and waiting for a delayed one advances the host
 * clock. A procedure may destroy windows, so a record found before a send has to be looked up
 * again after it. Tests inject failures through counters, flags and lists of refused modes.
 */
#include "engine/host/host_window_fake.h"
#include "engine/host/host_window_local.h"

#include "engine/host/host_child.h"
#include "engine/host/host_clock_fake.h"

#include "engine/host/host_allocator.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_result.h"

#include <algorithm>

// Classes, windows and the queue take C-library memory: windows are made and
// messages posted with a level heap current.
namespace {
struct Window {
    HostString className;
    HostString title;
    uint32_t processId;
    uint32_t style;
    uint32_t exStyle;
    HostWindow parent;
    HostRect rect; // screen coordinates, frame included
    bool focus;
    int32_t paints;
    int32_t validated;
    uint64_t userData;
    uint32_t textColor = 0x000000;
    uint32_t backgroundColor = 0xFFFFFF;
    HostWindowProc proc = nullptr; // own procedure; null: the class's
    // Decides whether HostWindowSend uses proc or looks the class up. Once set it stays set, even
    // if the class's own procedure is put back.
    bool subclassed = false;
    int32_t id = 0;
    bool wide = false;
    // Flags of the last show or hide notice, as the procedure left them.
    uint32_t positionFlags = 0;
};

struct Queued {
    HostMessage message;
    // Zero makes the message available at once, whatever the clock reads.
    uint64_t due; // clock counter at which it becomes available
};

constexpr HostScreenMode kDefaultMode{1024, 768, 32, 60};

// The loops give 3 * 2 * 2 = 12 modes with the refresh rate changing fastest: 640 x 480 at 16 bits
// and 60, the same at 75, then 32 bits at 60.
HostVector<HostScreenMode> DefaultSettings() {
    HostVector<HostScreenMode> settings;
    const uint32_t sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (const auto& size : sizes)
        for (uint32_t bits : {16u, 32u})
            for (uint32_t refresh : {60u, 75u})
                settings.push_back({size[0], size[1], bits, refresh});
    return settings;
}

bool SameMode(const HostScreenMode& a, const HostScreenMode& b) {
    return a.width == b.width && a.height == b.height && a.bits == b.bits && a.refresh == b.refresh;
}

bool Listed(const HostVector<HostScreenMode>& list, const HostScreenMode& mode) {
    for (const HostScreenMode& entry : list)
        if (SameMode(entry, mode))
            return true;
    return false;
}

// Adds the mode to the list or takes it out of it.
void Mark(HostVector<HostScreenMode>& list, const HostScreenMode& mode, bool on) {
    // Stopping at the first match is enough because a mode is added only when no entry equals it,
    // so the list never holds it twice.
    for (size_t i = 0; i < list.size(); ++i) {
        if (SameMode(list[i], mode)) {
            if (!on)
                list.erase(list.begin() + ptrdiff_t(i));
            return;
        }
    }
    if (on)
        list.push_back(mode);
}

struct PixelDc {
    HostDcPixels pixels{};
    uint32_t textColor = 0x000000;
    uint32_t backgroundColor = 0xFFFFFF;
};

// The classes the system always has.
HostMap<HostString, HostWindowClass> SystemClasses() {
    HostMap<HostString, HostWindowClass> classes;
    classes.emplace(HOST_EDIT_CLASS,
                    HostWindowClass{HOST_EDIT_CLASS, HostEditClassProc, 0, 0, 0, 0});
    return classes;
}

struct State {
    HostMap<HostString, HostWindowClass> classes = SystemClasses();
    HostMap<HostDc, PixelDc> pixelDcs;
    uint64_t lastPixelDc = 0;
    HostMap<HostWindow, Window> windows;
    HostVector<HostWindow> order; // creation order
    HostDeque<Queued> queue;
    // Incremented before use, so the first window is 0x200001 and 0 stays free to mean no window.
    HostWindow nextHandle = 0x200000;
    HostWindow focus = 0;
    int32_t failClasses = 0;
    int32_t failWindows = 0;
    HostScreenMode current = kDefaultMode;
    HostScreenMode stored = kDefaultMode;
    bool failGet = false;
    bool failChange = false;
    HostVector<HostScreenMode> changes;
    HostVector<HostScreenMode> settings = DefaultSettings();
    HostVector<HostScreenMode> refusedTests;
    HostVector<HostScreenMode> refusedChanges;
    HostVector<HostScreenMode> tests;
    bool listening = false;
};
State g;

Window* Lookup(HostWindow window) {
    auto it = g.windows.find(window);
    return it != g.windows.end() ? &it->second : nullptr;
}

// Doubles as the null check, so callers can pass the result of Lookup straight in.
bool Ours(const Window* w) {
    return w != nullptr && w->processId == HostProcessCurrentId();
}

// All bits of the combined style must be set. A window with only some of them counts as frameless,
// and its client area is its whole rectangle.
bool Framed(uint32_t style) {
    return (style & HOST_WS_OVERLAPPEDWINDOW) == HOST_WS_OVERLAPPEDWINDOW;
}

HostRect ClientOf(const Window& w) {
    HostRect r = w.rect;
    if (Framed(w.style)) {
        r.left += HOST_FRAME_SIDE;
        r.right -= HOST_FRAME_SIDE;
        r.top += HOST_FRAME_TOP;
        r.bottom -= HOST_FRAME_BOTTOM;
        // A window smaller than its frame gets an empty client area, not an inverted one.
        if (r.right < r.left)
            r.right = r.left;
        if (r.bottom < r.top)
            r.bottom = r.top;
    }
    return r;
}

// The desktop keeps the client area.
void SyncDesktop(HostWindow window) {
    if (const Window* w = Lookup(window))
        HostDesktopSetRect(window, ClientOf(*w));
}

uint64_t Now() {
    return HostClockCounter();
}

uint64_t CounterAfter(uint64_t microseconds) {
    const uint64_t frequency = HostClockFrequency();
    // Whole seconds and the remainder are converted apart, which keeps the products small for long
    // delays. At 1000 counts a second, 2500000 microseconds give 2 * 1000 + 500000 * 1000 /
    // 1000000 = 2500 counts.
    return Now() + microseconds / 1000000 * frequency +
           microseconds % 1000000 * frequency / 1000000;
}

void Post(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam, uint64_t due) {
    g.queue.push_back({{window, message, wParam, lParam}, due});
}

// Activation follows the foreground window; like the system, the windows
// are told at once, not through the queue.
void OnForeground(HostWindow previous, HostWindow current) {
    if (Window* w = Lookup(previous); Ours(w)) {
        const HostDesktopWindow* d = HostDesktopFind(previous);
        const uint64_t minimised = d != nullptr && d->minimised ? 1 : 0;
        HostWindowSend(previous, HOST_WM_ACTIVATE, HOST_WA_INACTIVE | minimised << 16,
                       int64_t(current));
    }
    // The message above may have destroyed the new window or moved the foreground on, so both are
    // checked afresh. A window no longer in front is not told that it became active.
    if (Window* w = Lookup(current); Ours(w) && HostDesktopGetForeground() == current)
        HostWindowSend(current, HOST_WM_ACTIVATE, HOST_WA_ACTIVE, int64_t(previous));
}

void Listen() {
    if (!g.listening) {
        HostDesktopSetForegroundListener(OnForeground);
        g.listening = true;
    }
}

HostWindow AddWindow(Window w, bool visible) {
    Listen();
    const HostWindow handle = ++g.nextHandle;
    const HostDesktopWindow desktop{handle, w.processId, w.parent, 0, ClientOf(w), visible, false};
    // When the desktop refuses, no record is kept here and only the handle number is used up.
    if (!HostDesktopAddWindow(desktop))
        return 0;
    g.windows.emplace(handle, std::move(w));
    g.order.push_back(handle);
    return handle;
}

// Earliest queued message that is available, or the end.
HostDeque<Queued>::iterator FirstAvailable() {
    const uint64_t now = Now();
    // Posting order decides among the available messages, not the due time. If one due at 50 was
    // posted before one due at 20, the clock at 30 gives the second, but at 60 the first.
    return std::find_if(g.queue.begin(), g.queue.end(),
                        [now](const Queued& q) { return q.due <= now; });
}

// The clock counter of the earliest delayed message, or 0 when none waits.
uint64_t NextDue() {
    // Useful only when FirstAvailable has found nothing, because 0 serves as "none yet" here and
    // as "at once" in the queue. Both callers make that check first.
    uint64_t due = 0;
    for (const Queued& q : g.queue)
        if (due == 0 || q.due < due)
            due = q.due;
    return due;
}

void AdvanceTo(uint64_t due) {
    const uint64_t now = Now();
    // The extra microsecond makes up for the truncating division. With 3 counts to go at 2000000 a
    // second, the quotient is 1 microsecond, or 2 counts, which falls short; 2 microseconds cover
    // it.
    if (due > now)
        HostClockAdvanceMicroseconds((due - now) * 1000000 / HostClockFrequency() + 1);
}
} // namespace

int32_t HostWindowRegisterClass(const HostWindowClass& windowClass) {
    if (windowClass.name.empty() || g.classes.count(windowClass.name) != 0)
        return HOST_FAILED;
    // Reached only by a valid new class, so an empty or duplicate name does not use up an injected
    // failure.
    if (g.failClasses > 0) {
        --g.failClasses;
        return HOST_FAILED;
    }
    g.classes.emplace(windowClass.name, windowClass);
    return 0;
}

const HostWindowClass* HostWindowFindClass(const char* name) {
    auto it = name != nullptr ? g.classes.find(name) : g.classes.end();
    return it != g.classes.end() ? &it->second : nullptr;
}

bool HostWindowSetClassCursor(HostWindow window, uint64_t cursor) {
    const Window* w = Lookup(window);
    if (!Ours(w))
        return false;
    auto it = g.classes.find(w->className);
    if (it == g.classes.end())
        return false;
    // The cursor belongs to the class, so the change holds for every window of that class, not
    // just the one passed in.
    it->second.cursor = cursor;
    return true;
}

bool HostWindowUnregisterClass(const char* name) {
    if (HostWindowFindClass(name) == nullptr)
        return false;
    // A class stays while a window of this process uses it. Windows of other processes that carry
    // the same class name do not hold it back.
    for (const auto& [handle, w] : g.windows)
        if (w.className == name && Ours(&w))
            return false;
    g.classes.erase(name);
    return true;
}

namespace {
HostWindow Create(const char* className, const char* title, uint32_t style, uint32_t exStyle,
                  int32_t x, int32_t y, int32_t width, int32_t height, HostWindow parent,
                  int32_t id, bool wide) {
    if (HostWindowFindClass(className) == nullptr)
        return 0;
    const Window* parentWindow = Lookup(parent);
    // A child needs a living parent, as its position is worked out from the parent's client area
    // below.
    if ((style & HOST_WS_CHILD) && parentWindow == nullptr)
        return 0;
    if (g.failWindows > 0) {
        --g.failWindows;
        return 0;
    }
    // The marker in x alone decides, and y is then replaced too, whatever the caller gave.
    if (x == HOST_CW_USEDEFAULT) {
        x = HOST_DEFAULT_X;
        y = HOST_DEFAULT_Y;
    }
    // Child positions arrive relative to the parent's client area and are stored in screen
    // coordinates: 10, 20 inside a client area starting at 100, 50 becomes 110, 70. Any other
    // window is recorded as top-level, even if a parent was passed.
    if (style & HOST_WS_CHILD) {
        const HostRect client = ClientOf(*parentWindow);
        x += client.left;
        y += client.top;
    } else {
        parent = 0;
    }
    Window w{className,
             title != nullptr ? title : "",
             HostProcessCurrentId(),
             style,
             exStyle,
             parent,
             {x, y, x + std::max(width, 0), y + std::max(height, 0)},
             false,
             0,
             0,
             0};
    w.id = id;
    w.wide = wide;
    const HostWindow handle = AddWindow(std::move(w), (style & HOST_WS_VISIBLE) != 0);
    // Attached only once the window has its handle and record, since the edit control's state is
    // kept under that handle.
    if (handle != 0 && HostEditClassProcOf(className))
        HostEditAttach(handle, wide);
    return handle;
}
} // namespace

HostWindow HostWindowCreate(const char* className, const char* title, uint32_t style,
                            uint32_t exStyle, int32_t x, int32_t y, int32_t width, int32_t height,
                            HostWindow parent) {
    return Create(className, title, style, exStyle, x, y, width, height, parent, 0, false);
}

HostWindow HostWindowCreateChild(const char* className, uint32_t style, int32_t x, int32_t y,
                                 int32_t width, int32_t height, HostWindow parent, int32_t id,
                                 bool wide) {
    // The child style is forced, so a missing parent makes the call fail instead of giving a
    // top-level window.
    return Create(className, nullptr, style | HOST_WS_CHILD, 0, x, y, width, height, parent, id,
                  wide);
}

bool HostWindowDestroy(HostWindow window) {
    Window* w = Lookup(window);
    if (w == nullptr)
        return false;
    // Handles are collected before any child is destroyed, because the recursive calls erase from
    // the map being walked. A child that has gone in the meantime just makes its call return
    // false.
    std::vector<HostWindow> children;
    for (const auto& [handle, other] : g.windows)
        if (other.parent == window)
            children.push_back(handle);
    for (HostWindow child : children)
        HostWindowDestroy(child);
    // Focus is cleared before the message goes out, so a procedure asking for the focus during it
    // gets 0, and a nested destroy does not send the message again.
    if (g.focus == window) {
        g.focus = 0;
        if (Window* gone = Lookup(window))
            gone->focus = false;
        HostWindowSend(window, HOST_WM_KILLFOCUS, 0, 0);
    }
    // The procedures run so far may have destroyed this window themselves. The work is then done,
    // and going on would message and remove it a second time.
    if (Lookup(window) == nullptr)
        return true;
    HostWindowSend(window, HOST_WM_DESTROY, 0, 0);
    if (Lookup(window) == nullptr)
        return true;
    HostEditDetach(window);
    // Messages still queued for the window go with it, delayed ones included, so the queue never
    // hands out a message for a destroyed window.
    std::erase_if(g.queue, [window](const Queued& q) { return q.message.window == window; });
    g.windows.erase(window);
    std::erase(g.order, window);
    // Comes after the local record is erased: should the removal change the foreground,
    // OnForeground no longer finds this window and sends it nothing.
    HostDesktopRemoveWindow(window);
    return true;
}

bool HostWindowExists(HostWindow window) {
    return Lookup(window) != nullptr;
}

HostWindow HostWindowFind(const char* className, const char* title) {
    // Creation order makes the oldest match win. Only top-level windows count, a null title
    // matches any title and a null class name matches nothing.
    for (HostWindow handle : g.order) {
        const Window& w = g.windows.at(handle);
        if (w.parent == 0 && className != nullptr && w.className == className &&
            (title == nullptr || w.title == title))
            return handle;
    }
    return 0;
}

HostWindow HostWindowAddForeign(uint32_t processId, const char* className, const char* title,
                                const HostRect& rect) {
    // The class name is stored without a check against the registered classes. The popup style
    // gives the window no frame, so its client area equals the rectangle passed in.
    Window w{className != nullptr ? className : "",
             title != nullptr ? title : "",
             processId,
             HOST_WS_POPUP,
             0,
             0,
             rect,
             false,
             0,
             0,
             0};
    return AddWindow(std::move(w), true);
}

bool HostWindowGetInfo(HostWindow window, HostWindowInfo* info) {
    const Window* w = Lookup(window);
    // Visibility and the minimised state live only in the desktop's record, so both records must
    // exist for an answer.
    const HostDesktopWindow* d = HostDesktopFind(window);
    if (w == nullptr || d == nullptr || info == nullptr)
        return false;
    *info = HostWindowInfo{w->className.c_str(), w->title.c_str(), w->processId, w->style,
                           w->exStyle,           w->parent,        w->rect,      ClientOf(*w),
                           d->visible,           d->minimised,     w->focus,     w->paints,
                           w->validated};
    info->id = w->id;
    info->wide = w->wide;
    info->positionFlags = w->positionFlags;
    return true;
}

bool HostWindowGetClientRect(HostWindow window, HostRect* rect) {
    const Window* w = Lookup(window);
    if (w == nullptr || rect == nullptr)
        return false;
    // Moved to start at 0, 0: a client area from 100 to 740 across is reported as 0 to 640.
    const HostRect client = ClientOf(*w);
    *rect = {0, 0, client.right - client.left, client.bottom - client.top};
    return true;
}

bool HostWindowGetWindowRect(HostWindow window, HostRect* rect) {
    const Window* w = Lookup(window);
    if (w == nullptr || rect == nullptr)
        return false;
    *rect = w->rect;
    return true;
}

bool HostWindowShow(HostWindow window, int32_t command) {
    Window* w = Lookup(window);
    if (w == nullptr)
        return false;
    const HostDesktopWindow* desktop = HostDesktopFind(window);
    const bool wasVisible = desktop != nullptr && desktop->visible;
    const bool hide = command == HOST_SW_HIDE;
    // True only when visibility really changes: a visible window being hidden, or a hidden one
    // being shown by any other command. Minimising a visible window therefore sends no notice.
    if (desktop != nullptr && wasVisible == hide) {
        // The window is told of the change it is about to see.
        HostWindowPos pos{window, hide ? uint32_t(HOST_SWP_HIDEWINDOW) : HOST_SWP_SHOWWINDOW};
        HostWindowSend(window, HOST_WM_WINDOWPOSCHANGING, 0, int64_t(intptr_t(&pos)));
        // The procedure may have destroyed the window, so the old pointer must not be used. It may
        // also have edited the flags through the pointer in lParam. The edited value is recorded,
        // but the command below is carried out either way.
        w = Lookup(window);
        if (w == nullptr)
            return false;
        w->positionFlags = pos.flags;
    }
    switch (command) {
    case HOST_SW_HIDE:
        return HostDesktopShow(window, HOST_DESKTOP_HIDE);
    case HOST_SW_MINIMIZE:
        return HostDesktopShow(window, HOST_DESKTOP_MINIMISE);
    case HOST_SW_RESTORE:
        HostDesktopShow(window, HOST_DESKTOP_RESTORE);
        // Restoring also activates, but only a top-level window; a child leaves the foreground as
        // it is.
        if (w->parent == 0)
            HostDesktopSetForeground(window);
        return true;
    default:
        return HostDesktopShow(window, HOST_DESKTOP_SHOW);
    }
}

bool HostWindowMove(HostWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                    bool repaint) {
    Window* w = Lookup(window);
    if (w == nullptr)
        return false;
    // As on creation, a child's position is relative to its parent's client area; a top-level
    // window has parent 0, which Lookup does not find.
    if (const Window* parent = Lookup(w->parent)) {
        const HostRect client = ClientOf(*parent);
        x += client.left;
        y += client.top;
    }
    // Compared before the rectangle is overwritten, so a move that keeps the size posts no size
    // message.
    const bool resized =
        w->rect.right - w->rect.left != width || w->rect.bottom - w->rect.top != height;
    w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    SyncDesktop(window);
    // Only the counter goes up here; a paint message comes from HostWindowUpdate alone.
    if (repaint)
        ++w->paints;
    if (resized && Ours(w)) {
        const HostRect client = ClientOf(*w);
        const uint32_t cw = uint32_t(client.right - client.left) & 0xFFFF;
        const uint32_t ch = uint32_t(client.bottom - client.top) & 0xFFFF;
        // The client size is packed with the width in the low 16 bits and the height above it: 640
        // x 480 gives 0x01E00280. It is posted, so the procedure sees it only when the queue is
        // worked off.
        Post(window, HOST_WM_SIZE, 0, int64_t(cw | ch << 16), 0);
    }
    return true;
}

bool HostWindowSetForeground(HostWindow window) {
    return HostDesktopSetForeground(window);
}
HostWindow HostWindowGetForeground() {
    return HostDesktopGetForeground();
}

// The headless desktop keeps no stacking order beyond creation order.
bool HostWindowBringToTop(HostWindow window) {
    return Lookup(window) != nullptr;
}

bool HostWindowSetFocus(HostWindow window) {
    if (Lookup(window) == nullptr)
        return false;
    const HostWindow previous = g.focus;
    if (previous == window)
        return true;
    if (previous != 0)
        HostWindowSend(previous, HOST_WM_KILLFOCUS, window, 0);
    // The window losing focus has just run its procedure, which may have destroyed the one about
    // to get it.
    if (Lookup(window) == nullptr)
        return false;
    // All records are rewritten, so at most one window carries the focus flag. Flag and handle are
    // set before the message below, and its procedure already sees the new focus.
    for (auto& [handle, w] : g.windows)
        w.focus = handle == window;
    g.focus = window;
    HostWindowSend(window, HOST_WM_SETFOCUS, previous, 0);
    return true;
}

HostWindow HostWindowGetFocus() {
    return Lookup(g.focus) != nullptr ? g.focus : 0;
}

HostWindowProc HostWindowSetProc(HostWindow window, HostWindowProc proc) {
    Window* w = Lookup(window);
    if (w == nullptr || proc == nullptr)
        return nullptr;
    HostWindowProc previous = w->proc;
    // On the first replacement the class's procedure is the previous one, since the window has
    // none of its own. It may be null, which HostWindowCallProc takes as default handling, so the
    // result can be passed on there unchecked.
    if (!w->subclassed) {
        const HostWindowClass* windowClass = HostWindowFindClass(w->className.c_str());
        previous = windowClass != nullptr ? windowClass->proc : nullptr;
    }
    w->proc = proc;
    w->subclassed = true;
    return previous;
}

int64_t HostWindowCallProc(HostWindowProc proc, HostWindow window, uint32_t message,
                           uint64_t wParam, int64_t lParam) {
    if (Lookup(window) == nullptr)
        return 0;
    return proc != nullptr ? proc(window, message, wParam, lParam)
                           : HostWindowDefaultProc(window, message, wParam, lParam);
}

bool HostWindowType(const char16_t* text) {
    if (HostWindowGetFocus() == 0)
        return false;
    // The focus is read again for each unit because a procedure may move it while handling a
    // character. If it is lost midway, the remaining units are dropped and the result is still
    // true.
    for (const char16_t* c = text; c != nullptr && *c != 0; ++c)
        HostWindowSend(HostWindowGetFocus(), HOST_WM_CHAR, *c, 1);
    return true;
}

bool HostWindowPressKey(uint32_t virtualKey) {
    const HostWindow focus = HostWindowGetFocus();
    if (focus == 0)
        return false;
    // Only the key-down message is sent; no character or key-up follows from it.
    HostWindowSend(focus, HOST_WM_KEYDOWN, virtualKey, 1);
    return true;
}

bool HostWindowUpdate(HostWindow window) {
    Window* w = Lookup(window);
    if (w == nullptr)
        return false;
    // Each call counts and posts a paint message of its own, without merging it with one already
    // queued. A window of another process is only counted.
    ++w->paints;
    if (Ours(w))
        Post(window, HOST_WM_PAINT, 0, 0, 0);
    return true;
}

bool HostWindowValidate(HostWindow window) {
    Window* w = Lookup(window);
    if (w == nullptr)
        return false;
    // Counts the call only; paint messages already queued stay there.
    ++w->validated;
    return true;
}

bool HostWindowSetUserData(HostWindow window, uint64_t value) {
    Window* w = Lookup(window);
    if (w == nullptr)
        return false;
    w->userData = value;
    return true;
}

uint64_t HostWindowGetUserData(HostWindow window) {
    const Window* w = Lookup(window);
    return w != nullptr ? w->userData : 0;
}

namespace {
// A window's context is its handle with a tag above every window handle; a
// context over pixels has a tag of its own and a number.
constexpr HostDc kDcTag = HostDc(1) << 48;
constexpr HostDc kPixelDcTag = HostDc(2) << 48;

struct DcColors {
    uint32_t* text;
    uint32_t* background;
};

DcColors ColorsOf(HostDc dc) {
    // Clearing the low 48 bits leaves the tag. A context 0x0001000000200001 is thus window
    // 0x200001, while 0x0002000000000001 is the first context over pixels. The window is looked up
    // each time, so the context of a destroyed window yields no colours.
    if ((dc & ~(kDcTag - 1)) == kDcTag) {
        if (Window* w = Lookup(HostWindow(dc & (kDcTag - 1))))
            return {&w->textColor, &w->backgroundColor};
    } else if ((dc & ~(kDcTag - 1)) == kPixelDcTag) {
        auto it = g.pixelDcs.find(dc);
        if (it != g.pixelDcs.end())
            return {&it->second.textColor, &it->second.backgroundColor};
    }
    return {nullptr, nullptr};
}

// Keeps the low 24 bits of the new colour, so 0xFF123456 is stored as 0x123456. The old colour is
// returned, which lets a caller put it back later.
uint32_t Exchange(uint32_t* slot, uint32_t color) {
    if (slot == nullptr)
        return HOST_CLR_INVALID;
    const uint32_t previous = *slot;
    *slot = color & 0xFFFFFF;
    return previous;
}
} // namespace

HostDc HostWindowGetDc(HostWindow window) {
    // Nothing is allocated: repeated calls give the same value, and the colours set through it
    // stay with the window.
    return Lookup(window) != nullptr ? kDcTag | window : 0;
}

uint32_t HostDcSetTextColor(HostDc dc, uint32_t color) {
    return Exchange(ColorsOf(dc).text, color);
}

uint32_t HostDcSetBackgroundColor(HostDc dc, uint32_t color) {
    return Exchange(ColorsOf(dc).background, color);
}

uint32_t HostDcGetTextColor(HostDc dc) {
    const uint32_t* color = ColorsOf(dc).text;
    return color != nullptr ? *color : HOST_CLR_INVALID;
}

uint32_t HostDcGetBackgroundColor(HostDc dc) {
    const uint32_t* color = ColorsOf(dc).background;
    return color != nullptr ? *color : HOST_CLR_INVALID;
}

HostDc HostDcCreateOverPixels(const HostDcPixels& pixels) {
    if (pixels.bits == nullptr || pixels.width == 0 || pixels.height == 0 ||
        (pixels.bitsPerPixel != 16 && pixels.bitsPerPixel != 32))
        return 0;
    const HostDc dc = kPixelDcTag | ++g.lastPixelDc;
    PixelDc& entry = g.pixelDcs[dc];
    // The description is stored as given, and deleting the context erases only this entry, so the
    // pixel memory stays the caller's to manage.
    entry.pixels = pixels;
    return dc;
}

HostDc HostDcCreateMemory() {
    try {
        const HostDc dc = kPixelDcTag | ++g.lastPixelDc;
        // The null pixel pointer of an empty entry is what marks a memory context;
        // HostDcDeleteMemory relies on it to refuse contexts made over pixels.
        g.pixelDcs[dc] = PixelDc{};
        return dc;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool HostDcDeleteMemory(HostDc dc) {
    auto it = g.pixelDcs.find(dc);
    if (it == g.pixelDcs.end() || it->second.pixels.bits != nullptr)
        return false;
    g.pixelDcs.erase(it);
    return true;
}

bool HostDcGetPixels(HostDc dc, HostDcPixels* pixels) {
    auto it = g.pixelDcs.find(dc);
    if (it == g.pixelDcs.end() || pixels == nullptr)
        return false;
    *pixels = it->second.pixels;
    return true;
}

bool HostDcDelete(HostDc dc) {
    // Takes contexts of both pixel kinds. A window's context is not in this map, so it gives false
    // and changes nothing.
    return g.pixelDcs.erase(dc) != 0;
}

uint64_t HostWindowDefaultBrush() {
    return 0x1900000;
}

bool HostWindowPostMessage(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam) {
    return HostWindowPostDelayed(window, message, wParam, lParam, 0);
}

bool HostWindowPostDelayed(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam,
                           uint64_t delayMicroseconds) {
    // Windows of other processes are refused here, just like unknown handles.
    if (!Ours(Lookup(window)))
        return false;
    Post(window, message, wParam, lParam,
         delayMicroseconds != 0 ? CounterAfter(delayMicroseconds) : 0);
    return true;
}

void HostWindowPostQuit(int32_t code) {
    // The quit message takes its place behind those already queued. It belongs to window 0, so
    // destroying a window does not remove it. The code is sign-extended: -1 travels as 64 one
    // bits.
    Post(0, HOST_WM_QUIT, uint64_t(int64_t(code)), 0, 0);
}

bool HostWindowPeekMessage(HostMessage* message) {
    auto it = FirstAvailable();
    if (it == g.queue.end())
        return false;
    // A null destination still takes the message off the queue and so discards it.
    if (message != nullptr)
        *message = it->message;
    g.queue.erase(it);
    return true;
}

void HostWindowGetMessage(HostMessage* message) {
    if (FirstAvailable() == g.queue.end()) {
        if (g.queue.empty()) {
            // Nothing can ever arrive: the quit message ends the wait.
            if (message != nullptr)
                *message = {0, HOST_WM_QUIT, 0, 0};
            return;
        }
        // Only delayed messages are left, so the clock jumps to the earliest of them and the peek
        // below finds a message.
        AdvanceTo(NextDue());
    }
    HostWindowPeekMessage(message);
}

void HostWindowWaitMessage(uint64_t microseconds) {
    if (FirstAvailable() != g.queue.end())
        return;
    const uint64_t limit = CounterAfter(microseconds);
    const uint64_t due = NextDue();
    // Stops at whichever comes first. At 1000000 counts a second, a wait of 10000 microseconds
    // with a message due in 4000 advances the clock by 4001; with the message due in 20000 it
    // advances by the full 10000.
    if (due != 0 && due < limit)
        AdvanceTo(due);
    else
        HostClockAdvanceMicroseconds(microseconds);
}

int64_t HostWindowDispatch(const HostMessage& message) {
    // Messages for window 0, such as quit, have no procedure to go to.
    return message.window != 0
               ? HostWindowSend(message.window, message.message, message.wParam, message.lParam)
               : 0;
}

int64_t HostWindowSend(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam) {
    const Window* w = Lookup(window);
    if (w == nullptr)
        return 0;
    // The window's own procedure comes before the class's, and the default handling is last. The
    // class is looked up on each send, so one that is not registered falls through to the default.
    if (w->subclassed)
        return HostWindowCallProc(w->proc, window, message, wParam, lParam);
    const HostWindowClass* windowClass = HostWindowFindClass(w->className.c_str());
    if (windowClass == nullptr || windowClass->proc == nullptr)
        return HostWindowDefaultProc(window, message, wParam, lParam);
    return windowClass->proc(window, message, wParam, lParam);
}

int64_t HostWindowDefaultProc(HostWindow window, uint32_t message, uint64_t wParam, int64_t) {
    switch (message) {
    case HOST_WM_CLOSE:
        // Closing destroys only by default: a procedure that handles the close message itself and
        // does not pass it on keeps the window alive.
        HostWindowDestroy(window);
        return 0;
    case HOST_WM_SYSCOMMAND:
        // The mask ignores the low four bits, so 0x1234 is compared as 0x1230. Close is sent
        // through the window's procedure, which can still turn it down.
        if ((wParam & 0xFFF0) == HOST_SC_CLOSE)
            return HostWindowSend(window, HOST_WM_CLOSE, 0, 0);
        if ((wParam & 0xFFF0) == HOST_SC_MINIMIZE)
            HostWindowShow(window, HOST_SW_MINIMIZE);
        return 0;
    default:
        return 0;
    }
}

size_t HostWindowPendingMessages() {
    // Counts delayed messages that are not yet available as well.
    return g.queue.size();
}

bool HostDisplayGetCurrent(HostScreenMode* mode) {
    if (g.failGet || mode == nullptr)
        return false;
    *mode = g.current;
    return true;
}

int32_t HostDisplayChange(const HostScreenMode* mode) {
    // A refused change leaves the current mode alone and is not logged. The refusal list applies
    // only to a named mode, not to the return to the stored one.
    if (g.failChange || (mode != nullptr && Listed(g.refusedChanges, *mode)))
        return HOST_FAILED;
    // Null goes back to the stored mode, which this function never alters, so a change is always
    // temporary.
    g.current = mode != nullptr ? *mode : g.stored;
    g.changes.push_back(g.current);
    // Top-level windows of this process are told through the queue in creation order, with the
    // width in the low 16 bits and the height above: 800 x 600 gives 0x02580320.
    for (HostWindow handle : g.order) {
        const Window& w = g.windows.at(handle);
        if (w.parent == 0 && Ours(&w))
            Post(handle, HOST_WM_DISPLAYCHANGE, g.current.bits,
                 int64_t((g.current.width & 0xFFFF) | (g.current.height & 0xFFFF) << 16), 0);
    }
    return 0;
}

const HostVector<HostScreenMode>& HostDisplayChangeLog() {
    return g.changes;
}

bool HostDisplayEnumSettings(uint32_t index, HostScreenMode* mode) {
    // Callers count the index up from 0 until this gives false.
    if (mode == nullptr || index >= g.settings.size())
        return false;
    *mode = g.settings[index];
    return true;
}

int32_t HostDisplayTestChange(const HostScreenMode* mode) {
    if (mode == nullptr)
        return HOST_FAILED;
    // Logged before the verdict, so refused modes appear in the test log too. The current mode is
    // not touched.
    g.tests.push_back(*mode);
    return g.failChange || Listed(g.refusedTests, *mode) ? -1 : 0;
}

void HostDisplaySetSettings(const HostVector<HostScreenMode>& settings) {
    g.settings = settings;
}

void HostDisplayRefuseMode(const HostScreenMode& mode, bool test, bool change) {
    // Each call settles both lists: false for test or change withdraws an earlier refusal of that
    // kind.
    Mark(g.refusedTests, mode, test);
    Mark(g.refusedChanges, mode, change);
}

const HostVector<HostScreenMode>& HostDisplayTestLog() {
    return g.tests;
}

// Sets the starting point for a test: both modes change without a log entry or a message to the
// windows.
void HostDisplaySetCurrent(const HostScreenMode& mode) {
    g.current = mode;
    g.stored = mode;
}

void HostDisplayFail(bool failGet, bool failChange) {
    g.failGet = failGet;
    g.failChange = failChange;
}

void HostWindowFailClasses(int32_t count) {
    // The next count registrations that would otherwise succeed fail instead; 0 turns this off.
    g.failClasses = count;
}
void HostWindowFailWindows(int32_t count) {
    g.failWindows = count;
}

void HostWindowReset() {
    // The desktop's records are removed first, while the list of handles still exists; the
    // assignment below throws it away.
    for (HostWindow handle : g.order)
        HostDesktopRemoveWindow(handle);
    HostEditReset();
    const HostWindow next = g.nextHandle; // handles are never reused
    g = State{};
    g.nextHandle = next;
    // Matches the fresh state, in which listening is false, so the next window created installs
    // the listener again.
    HostDesktopSetForegroundListener(nullptr);
}
