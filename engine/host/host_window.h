// Windows, window classes, the message queue and the display.
//
// A window belongs to a registered class whose procedure gets its messages.
// Windows of every process share the desktop (host_desktop.h): the desktop
// holds each window's client rectangle in screen coordinates, its visibility
// and the foreground window, which is also the active window. Changing the
// foreground sends (at once, not through the queue) activation messages to
// the program's windows that lose and gain it.
//
// Headless: one message queue for the program's main thread. Tests post
// messages (also after a delay on the clock) and the pump takes them in
// order; a wait with nothing queued moves the clock on to the next delayed
// message or by the time given. A blocking wait on a queue that will never
// get a message gives the quit message (no user is there to wake it). A
// framed window's client area is its rectangle less a fixed frame. The
// display has a current mode (depth 32 unless a test sets another), mode
// changes are recorded, and the reads and changes can be made to fail
// (host_window_fake.h).
// Window handles are opaque; 0 is none.
#pragma once

#include "engine/host/host_allocator.h"
#include "engine/host/host_control.h" // HOST_WS_CHILD, HOST_WS_VISIBLE, HOST_WS_CLIPSIBLINGS
#include "engine/host/host_desktop.h"
#include "engine/host/host_rect.h"

#include <cstdint>
#include <string>
#include <vector>

// Messages (the values the system uses).
enum : uint32_t {
    HOST_WM_DESTROY = 0x0002,
    HOST_WM_SIZE = 0x0005,
    HOST_WM_ACTIVATE = 0x0006,
    HOST_WM_PAINT = 0x000F,
    HOST_WM_CLOSE = 0x0010,
    HOST_WM_QUIT = 0x0012,
    HOST_WM_SETCURSOR = 0x0020,
    HOST_WM_DISPLAYCHANGE = 0x007E,
    HOST_WM_COMMAND = 0x0111,
    HOST_WM_SYSCOMMAND = 0x0112,
    HOST_WM_CTLCOLOREDIT = 0x0133,
    HOST_WM_MOUSEMOVE = 0x0200,
    HOST_WM_ENTERMENULOOP = 0x0211,
    HOST_WM_EXITMENULOOP = 0x0212,
    HOST_WM_POWERBROADCAST = 0x0218,
    HOST_WM_ENTERSIZEMOVE = 0x0231,
    HOST_WM_EXITSIZEMOVE = 0x0232,
    HOST_WM_USER = 0x0400,
};

// Activation states (low word of the activation message's word parameter;
// the high word is 1 when the window is minimised).
enum : uint32_t { HOST_WA_INACTIVE = 0, HOST_WA_ACTIVE = 1, HOST_WA_CLICKACTIVE = 2 };

// System commands (word parameter of HOST_WM_SYSCOMMAND).
enum : uint32_t {
    HOST_SC_MINIMIZE = 0xF020,
    HOST_SC_CLOSE = 0xF060,
    HOST_SC_SCREENSAVE = 0xF140,
    HOST_SC_MONITORPOWER = 0xF170,
};

// Power events (word parameter of HOST_WM_POWERBROADCAST) and the answer that
// refuses a suspend.
enum : uint32_t { HOST_PBT_QUERYSUSPEND = 0x0000, HOST_PBT_BATTERYLOW = 0x0009 };
constexpr int64_t HOST_BROADCAST_QUERY_DENY = 0x424D5144;

// Window styles beyond those of host_control.h.
enum : uint32_t {
    HOST_WS_OVERLAPPEDWINDOW = 0x00CF0000, // caption, frame, system menu, boxes
    HOST_WS_POPUP = 0x80000000,
    HOST_WS_CLIPCHILDREN = 0x02000000,
};
enum : uint32_t {
    HOST_WS_EX_TOPMOST = 0x00000008,
    HOST_WS_EX_WINDOWEDGE = 0x00000100,
    HOST_WS_EX_CLIENTEDGE = 0x00000200,
};
// Position the system chooses.
constexpr int32_t HOST_CW_USEDEFAULT = INT32_MIN;
// Where the headless system puts such a window.
constexpr int32_t HOST_DEFAULT_X = 44;
constexpr int32_t HOST_DEFAULT_Y = 44;
// Frame of a window with HOST_WS_OVERLAPPEDWINDOW (headless): the client area
// is this much smaller than the window on each side.
constexpr int32_t HOST_FRAME_SIDE = 5;
constexpr int32_t HOST_FRAME_TOP = 28;
constexpr int32_t HOST_FRAME_BOTTOM = 5;

// Show commands.
enum HostShowCommand : int32_t {
    HOST_SW_HIDE = 0,
    HOST_SW_SHOWNORMAL = 1,
    HOST_SW_MINIMIZE = 6,
    HOST_SW_RESTORE = 9, // shows, not minimised, and brings it to the front
};

using HostWindowProc = int64_t (*)(HostWindow window, uint32_t message, uint64_t wParam,
                                   int64_t lParam);

struct HostWindowClass {
    HostString name;     // kept by the service
    HostWindowProc proc; // null: the default procedure
    uint32_t style;      // class style bits, kept
    uint64_t icon;       // kept
    uint64_t cursor;     // kept
    uint32_t background; // stock brush number, kept
};

// 0, or -1 for an empty name, a class of that name already registered, or an
// injected failure.
int32_t HostWindowRegisterClass(const HostWindowClass& windowClass);
const HostWindowClass* HostWindowFindClass(const char* name);
// The cursor of the class of one of the program's windows (the cursor its
// windows show). False for an unknown window or another process's.
bool HostWindowSetClassCursor(HostWindow window, uint64_t cursor);
// False when no such class is registered or a window of it exists.
bool HostWindowUnregisterClass(const char* name);

// Makes a window of the program's process with its rectangle in screen
// coordinates (a child's position is relative to its parent's client area);
// HOST_CW_USEDEFAULT as x takes the system's default place. With
// HOST_WS_VISIBLE it is shown at once. 0 for an unknown class, a child style
// without a parent, or an injected failure.
HostWindow HostWindowCreate(const char* className, const char* title, uint32_t style,
                            uint32_t exStyle, int32_t x, int32_t y, int32_t width, int32_t height,
                            HostWindow parent);
// Sends the destroy message to the window (after its children), then
// removes them. False for an unknown window.
bool HostWindowDestroy(HostWindow window);

// The first top-level window of any process with that class and title
// (null title: any), in the order they were made; 0 when none.
HostWindow HostWindowFind(const char* className, const char* title);

struct HostWindowInfo {
    std::string className;
    std::string title;
    uint32_t processId;
    uint32_t style;
    uint32_t exStyle;
    HostWindow parent;
    HostRect windowRect; // screen coordinates, frame included
    HostRect clientRect; // screen coordinates
    bool visible;
    bool minimised;
    bool focus;                 // has the keyboard focus
    int32_t paints;             // paint requests made (update, move with repaint)
    int32_t validated;          // times its area was validated
    int32_t id = 0;             // control id (HostWindowCreateChild)
    bool wide = false;          // made through the wide functions
    uint32_t positionFlags = 0; // flags of the last HOST_WM_WINDOWPOSCHANGING
};
bool HostWindowGetInfo(HostWindow window, HostWindowInfo* info);
// The client area in client coordinates (left and top 0).
bool HostWindowGetClientRect(HostWindow window, HostRect* rect);
bool HostWindowGetWindowRect(HostWindow window, HostRect* rect);

// Shows, hides, minimises or restores (HostShowCommand). False for an unknown
// window.
bool HostWindowShow(HostWindow window, int32_t command);
// Places the window (position relative to the parent's client area for a
// child); queues the size message when the size changed.
bool HostWindowMove(HostWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                    bool repaint);
bool HostWindowSetForeground(HostWindow window);
HostWindow HostWindowGetForeground();
bool HostWindowBringToTop(HostWindow window);
bool HostWindowSetFocus(HostWindow window);
bool HostWindowUpdate(HostWindow window);   // queues a paint message
bool HostWindowValidate(HostWindow window); // the paint is done

// Notification codes of a control (high word of the command message's word
// parameter; the long parameter is the control's window).
enum : uint32_t { HOST_EN_CHANGE = 0x0300 }; // an edit window's text changed

// Device contexts: what a window is drawn with. Headless: one per window,
// keeping a text and a background colour (0x00BBGGRR; black on white at
// creation). A control asking its parent for its colours hands over its own
// context.
using HostDc = uint64_t;
constexpr uint32_t HOST_CLR_INVALID = 0xFFFFFFFF;
// The previous colour, or HOST_CLR_INVALID for an unknown context.
uint32_t HostDcSetTextColor(HostDc dc, uint32_t color);
uint32_t HostDcSetBackgroundColor(HostDc dc, uint32_t color);
// A memory context for measuring text: no pixels, black on white; 0 when the
// host has no room. What is drawn into it is measured and then dropped.
HostDc HostDcCreateMemory();
// Deletes a memory context; false for any other context.
bool HostDcDeleteMemory(HostDc dc);
// The system's brush for a control's background (never 0).
uint64_t HostWindowDefaultBrush();

// Per-window value for the program's own use (0 at creation).
bool HostWindowSetUserData(HostWindow window, uint64_t value);
uint64_t HostWindowGetUserData(HostWindow window);

// The message queue of the main thread.
struct HostMessage {
    HostWindow window; // 0 for a thread message (the quit message)
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};
// Queues the message for a window of the program (false for an unknown
// window or one of another process).
bool HostWindowPostMessage(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam);
void HostWindowPostQuit(int32_t code);
// Takes the oldest available message; false when none is.
bool HostWindowPeekMessage(HostMessage* message);
// Takes the oldest message, waiting for one (headless: the clock moves on to
// a delayed one; with none at all, the quit message comes).
void HostWindowGetMessage(HostMessage* message);
// Waits up to the time for a message to become available (headless: the
// clock moves on by the time, or to the next delayed message within it).
void HostWindowWaitMessage(uint64_t microseconds);
// Calls the window's procedure at once, bypassing the queue (0 for an
// unknown window).
int64_t HostWindowSend(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam);
// Calls the window's procedure (0 for a message without a live window).
int64_t HostWindowDispatch(const HostMessage& message);
// The system's default handling: close destroys the window, the close system
// command sends close, minimise minimises; everything else gives 0.
int64_t HostWindowDefaultProc(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam);

// The display.
struct HostScreenMode {
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    uint32_t refresh;
};
// The current mode; false when the system does not give it (failure
// injected).
bool HostDisplayGetCurrent(HostScreenMode* mode);
// Changes the display mode for a full-screen program (null: back to the
// stored mode). 0, or -1 (injected failure; nothing changes). A change
// queues the display-change message to the program's top-level windows.
int32_t HostDisplayChange(const HostScreenMode* mode);
// The system's display settings in enumeration order: false past the last.
bool HostDisplayEnumSettings(uint32_t index, HostScreenMode* mode);
// Whether a full-screen change to the mode would be taken: 0, or -1 (a
// refused mode, no mode, or the global failure). Nothing is switched.
int32_t HostDisplayTestChange(const HostScreenMode* mode);

// The keyboard focus. Moving it sends HOST_WM_KILLFOCUS (word parameter: the
// window that gets it) to the window that loses it, then HOST_WM_SETFOCUS
// (the window that had it) to the one that gets it; destroying the focus
// window sends it HOST_WM_KILLFOCUS (0) first. 0 when no window has it.
HostWindow HostWindowGetFocus();

// A window's own procedure in place of its class's (subclassing). Returns
// the procedure it had (the class's until one was set, which may be null for
// the default procedure); null and nothing changes for an unknown window or
// a null procedure.
HostWindowProc HostWindowSetProc(HostWindow window, HostWindowProc proc);
// Calls a procedure kept from HostWindowSetProc (null: the default one).
int64_t HostWindowCallProc(HostWindowProc proc, HostWindow window, uint32_t message,
                           uint64_t wParam, int64_t lParam);

// Edit windows.
//
// The system class HOST_EDIT_CLASS is always registered; its procedure may be
// copied into a class of another name (HostWindowFindClass). An edit window
// keeps UTF-16 text; an 8-bit window trades it in the ANSI page
// (host_text.h). Typed characters (HOST_WM_CHAR) are stored as the styles
// say: upper or lower case, digits only (others are refused); a password
// window stores what was typed and shows it masked. Backspace takes the last
// character; other control characters are ignored. Each change a character
// makes sends the parent HOST_WM_COMMAND with HOST_EN_CHANGE and the control
// id (long parameter: the edit window); setting the text sends none. Painting
// erases the background (HOST_WM_ERASEBKGND to the window itself, word
// parameter its context) and asks the parent for the colours
// (HOST_WM_CTLCOLOREDIT: its context and the window). A wide window (made
// through the wide functions) keeps its text in a movable local buffer that
// HOST_EM_GETHANDLE hands out and HOST_EM_SETHANDLE replaces; the caller frees
// a buffer it replaces, the window frees the one it has when destroyed.
// Caret, selection, input methods, clipboard and drawing are not modelled.
constexpr char HOST_EDIT_CLASS[] = "EDIT";

enum : uint32_t {
    HOST_WM_SETFOCUS = 0x0007,
    HOST_WM_KILLFOCUS = 0x0008,
    HOST_WM_SETTEXT = 0x000C,           // long parameter: the text (char16_t in a wide window)
    HOST_WM_GETTEXT = 0x000D,           // word: buffer size in characters; long: the buffer
    HOST_WM_GETTEXTLENGTH = 0x000E,     // characters
    HOST_WM_ERASEBKGND = 0x0014,        // word parameter: the context; nonzero: erased
    HOST_WM_SETFONT = 0x0030,           // word parameter: the font; long: redraw
    HOST_WM_GETFONT = 0x0031,           // 0: the system font
    HOST_WM_WINDOWPOSCHANGING = 0x0046, // long parameter: HostWindowPos*
    HOST_WM_KEYDOWN = 0x0100,           // word parameter: the virtual key
    HOST_WM_CHAR = 0x0102,              // word parameter: the UTF-16 unit typed
    HOST_EM_SETHANDLE = 0x00BC,         // word parameter: a HostLocal of a wide window
    HOST_EM_GETHANDLE = 0x00BD,         // a wide window's HostLocal; 0 for an 8-bit one
};

// Virtual keys.
enum : uint32_t {
    HOST_VK_BACK = 0x08,
    HOST_VK_TAB = 0x09,
    HOST_VK_RETURN = 0x0D,
    HOST_VK_ESCAPE = 0x1B,
};

// Edit styles and scroll bars.
enum : uint32_t {
    HOST_ES_LEFT = 0x0000,
    HOST_ES_CENTER = 0x0001,
    HOST_ES_RIGHT = 0x0002,
    HOST_ES_MULTILINE = 0x0004,
    HOST_ES_UPPERCASE = 0x0008,
    HOST_ES_LOWERCASE = 0x0010,
    HOST_ES_PASSWORD = 0x0020,
    HOST_ES_AUTOVSCROLL = 0x0040,
    HOST_ES_AUTOHSCROLL = 0x0080,
    HOST_ES_NUMBER = 0x2000,
    HOST_WS_HSCROLL = 0x00100000,
    HOST_WS_VSCROLL = 0x00200000,
};

// A position change about to happen (showing and hiding send it): the
// procedure may add flags; the window keeps the flags it ended with
// (HostWindowInfo::positionFlags).
enum : uint32_t { HOST_SWP_SHOWWINDOW = 0x0040, HOST_SWP_HIDEWINDOW = 0x0080 };
struct HostWindowPos {
    HostWindow window;
    uint32_t flags;
};

// Makes a child window with a control id, 8-bit or wide. 0 as
// HostWindowCreate.
HostWindow HostWindowCreateChild(const char* className, uint32_t style, int32_t x, int32_t y,
                                 int32_t width, int32_t height, HostWindow parent, int32_t id,
                                 bool wide);

// Movable local buffers (zeroed when asked). Handles are opaque; 0 is none.
using HostLocal = uint64_t;
enum : uint32_t { HOST_LMEM_MOVEABLE = 0x0002, HOST_LMEM_ZEROINIT = 0x0040 };
HostLocal HostLocalAlloc(uint32_t flags, size_t bytes); // 0 when refused
// The buffer's bytes (null for an unknown handle); each lock wants an unlock.
void* HostLocalLock(HostLocal local);
bool HostLocalUnlock(HostLocal local);
size_t HostLocalSize(HostLocal local); // 0 for an unknown handle
bool HostLocalFree(HostLocal local);   // false for an unknown handle
