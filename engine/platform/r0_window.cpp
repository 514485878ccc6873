// The program's window: start-up, display modes, shutdown, and the windows
// the control host asks for.
#include "engine/platform/r0_window.h"

#include "engine/host/host_cursor.h"
#include "engine/host/host_window.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_error.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window_local.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_state.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"

#include <string>

namespace {
// The mode found at start-up. R0WindowsInit stores this object's address in the system state and
// R0GraphicsSetDisplayMode reads the mode back through that pointer, so it has to outlive the
// start-up call.
R0DisplayMode g_systemMode{};

constexpr uint32_t kClassRedraw = 0x0003; // redraw on horizontal and vertical size change
constexpr uint32_t kBlackBrush = 4;
constexpr uint64_t kApplicationIcon = 32512;
constexpr uint64_t kProgramIcon = 101;

// Changes the flag in the shared configuration itself, so the setting stays off after start-up.
// Nothing is printed when the flag was not set.
void ClearWithWarning(uint32_t flag, const char* warning) {
    R0SystemConfig* config = R0GetSystemConfig();
    if (config->flags & flag) {
        config->flags &= ~flag;
        UtDebugPrint(warning);
    }
}

// A class that already exists with the same procedure counts as success, so a repeated start-up
// passes. The same name with another procedure gives -1, because windows of that class would send
// their messages to the wrong handler.
int32_t Register(const char* name, HostWindowProc proc) {
    const HostWindowClass* existing = HostWindowFindClass(name);
    if (existing != nullptr)
        return existing->proc == proc ? 0 : -1;
    std::vector<uint8_t> icon;
    // The icon bytes are fetched only to learn whether the resource exists; the class receives the
    // icon's number, not the data. Without the option the lookup is skipped altogether.
    const bool ownIcon = R0ConfigHas(R0_CONFIG_USE_ICON) && HostResourceFind("ICON", "101", &icon);
    return HostWindowRegisterClass({name, proc, kClassRedraw,
                                    ownIcon ? kProgramIcon : kApplicationIcon,
                                    HostCursorLoadSystem(HOST_CURSOR_ARROW), kBlackBrush});
}

// Hosted-control windows are windows of this service.
uint64_t ControlCreate(const char* className, uint64_t parent, int32_t x, int32_t y, int32_t width,
                       int32_t height, uint32_t style) {
    // A class name the host does not know is registered on demand, without a procedure, and later
    // controls of that name find it there. A failed registration returns 0, the value that stands
    // for no window.
    if (HostWindowFindClass(className) == nullptr &&
        HostWindowRegisterClass({className, nullptr, 0, 0, 0, 0}) != 0)
        return 0;
    return HostWindowCreate(className, "", style, 0, x, y, width, height, parent);
}
int32_t ControlDestroy(uint64_t window) {
    return HostWindowDestroy(window) ? HOST_CONTROL_OK : HOST_CONTROL_E_NO_WINDOW;
}
int32_t ControlShow(uint64_t window, bool show) {
    return HostWindowShow(window, show ? HOST_SW_SHOWNORMAL : HOST_SW_HIDE)
               ? HOST_CONTROL_OK
               : HOST_CONTROL_E_NO_WINDOW;
}
// Turns a request with "keep this part" flags into one complete move: the current rectangle
// supplies whatever the flags exclude, and HostWindowMove then gets all four values. Flags other
// than the three tested here have no effect.
int32_t ControlSetPos(uint64_t window, int32_t x, int32_t y, int32_t width, int32_t height,
                      uint32_t flags) {
    HostWindowInfo info;
    if (!HostWindowGetInfo(window, &info))
        return HOST_CONTROL_E_NO_WINDOW;
    HostRect place = info.windowRect;
    // Stays at zero when the window has no parent that can be queried, so the position kept under
    // HOST_SWP_NOMOVE is then the window's own left and top.
    HostRect parentClient{0, 0, 0, 0};
    HostWindowInfo parent;
    if (HostWindowGetInfo(info.parent, &parent))
        parentClient = parent.clientRect;
    if (flags & HOST_SWP_NOMOVE) {
        // The move takes a position relative to the parent's client area, so the parent's origin
        // is taken off: a window at left 150 whose parent's client area starts at 100 keeps x =
        // 50.
        x = place.left - parentClient.left;
        y = place.top - parentClient.top;
    }
    if (flags & HOST_SWP_NOSIZE) {
        width = place.right - place.left;
        height = place.bottom - place.top;
    }
    HostWindowMove(window, x, y, width, height, (flags & HOST_SWP_NOREDRAW) == 0);
    return HOST_CONTROL_OK;
}
// The host is given the address of this table, so it has static storage. R0WindowsShutDown
// withdraws it by setting a null backend.
const HostControlWindowBackend kControlWindows{ControlCreate, ControlDestroy, ControlShow,
                                               ControlSetPos};

// Undoes a start-up that fails after the settings were switched off.
struct StartGuard {
    // Runs at every return taken after the guard is made, which is why the failing steps in
    // R0WindowsInit simply return. It copes with a start-up that got no window, since
    // R0WindowsShutDown tests for one.
    ~StartGuard() {
        if (done)
            return;
        R0SystemRestoreSettings();
        R0WindowsShutDown();
    }
    bool done = false;
};
} // namespace

// Full screen wins over the switching flag, so the answer is the same before and after
// R0WindowsInit clears that flag.
bool R0WindowResolutionSwitching() {
    return !R0ConfigHas(R0_CONFIG_FULL_SCREEN) && R0ConfigHas(R0_CONFIG_RES_SWITCH);
}

// Settles the configuration flags first, since the window classes, styles, position and size are
// all chosen from them. A main window that exists is recorded in the state at once, and the steps
// that cannot report failure come last.
int32_t R0WindowsInit() {
    R0SystemState* state = R0SystemGetState();
    R0SystemConfig* config = R0GetSystemConfig();

    // The class name doubles as the title when the program's file name cannot be found. The title
    // matters beyond display, because the search for a running instance compares it.
    std::string title = R0_WINDOW_CLASS;
    UtString name;
    if (R0LocGetApplicationFileName(true, &name))
        title = UtStrGetChars(name.Buffer());
    else
        UtDebugPrint("WARNING - R0WindowsInit --> R0LocGetApplicationFileName failed!!\n");

    // Done before the guard exists, so a second instance leaves without touching the settings or
    // shutting anything down. Class and title must both match; a program with the same class but
    // another title is not a duplicate.
    if (HostWindow first = HostWindowFind(R0_WINDOW_CLASS, title.c_str())) {
        HostWindowSetForeground(first);
        UtDebugPrint("ERROR - R0WindowsInit --> Duplicate application found!!\n");
        return R0_ERR_FAILED;
    }

    // Must stand before the settings are saved, so that each failure from here on restores them.
    StartGuard guard;
    R0SystemSaveSettings();

    HostScreenMode current;
    if (!HostDisplayGetCurrent(&current)) {
        R0ErrorShow(R0_FATAL_GRAPHICS_DEVICE);
        return R0_ERR_FAILED;
    }
    g_systemMode = {current.width, current.height, current.bits, current.refresh};

    // Stays false for full screen and for resolution switching. When true, two classes are
    // registered and two windows made instead of one.
    bool background = false;
    if (R0ConfigHas(R0_CONFIG_FULL_SCREEN)) {
        PR_Settings.windowed = 0;
        ClearWithWarning(R0_CONFIG_RES_SWITCH, "WARNING - R0_CONFIG_RES_SWITCH does not need to be "
                                               "set if R0_CONFIG_FULL_SCREEN is used!\n");
        ClearWithWarning(R0_CONFIG_BORDERLESS, "WARNING - R0_CONFIG_BORDERLESS does not need to be "
                                               "set if R0_CONFIG_FULL_SCREEN is used!\n");
        ClearWithWarning(R0_CONFIG_PAUSE_IN_BACKGROUND,
                         "WARNING - R0_CONFIG_PAUSE_IN_BACKGROUND does not need to be set if "
                         "R0_CONFIG_FULL_SCREEN is used!\n");
        ClearWithWarning(R0_CONFIG_MINIMIZE_IN_BACKGROUND,
                         "WARNING - R0_CONFIG_MINIMIZE_IN_BACKGROUND does not need to be set if "
                         "R0_CONFIG_FULL_SCREEN is used!\n");
        ClearWithWarning(
            R0_CONFIG_BACKGROUND_WINDOW,
            "WARNING - R0_CONFIG_BACKGROUND_WINDOW is ignored if R0_CONFIG_FULL_SCREEN is used!\n");
    } else {
        PR_Settings.windowed = 1;
        if (R0ConfigHas(R0_CONFIG_RES_SWITCH)) {
            ClearWithWarning(R0_CONFIG_BACKGROUND_WINDOW,
                             "WARNING - R0_CONFIG_BACKGROUND_WINDOW is ignored if "
                             "R0_CONFIG_RES_SWITCH is used!\n");
        } else {
            background = R0ConfigHas(R0_CONFIG_BACKGROUND_WINDOW);
            // The content window is centred inside a window of the current screen size, so a
            // larger default size would give negative offsets. An equal size passes: 1024 x 768
            // fits a 1024 x 768 screen, 1280 x 768 does not.
            if (background &&
                (config->defaultWidth > current.width || config->defaultHeight > current.height)) {
                R0ErrorShow(R0_FATAL_USER_SETTINGS);
                UtDebugPrint("ERROR - R0WindowsInit --> Default window size does not fit current "
                             "resolution!\n");
                return R0_ERR_FAILED;
            }
            // Checked only in this branch, where the screen keeps its current mode and therefore
            // its depth.
            if (current.bits != 16 && current.bits != 32) {
                R0ErrorShow(R0_FATAL_USER_SETTINGS);
                UtDebugPrint(
                    "ERROR - R0WindowsInit --> Current bit depth, of %d, is unsupported!\n",
                    int32_t(current.bits));
                return R0_ERR_FAILED;
            }
        }
    }

    if (R0ConfigHas(R0_CONFIG_BIT_DEPTH)) {
        // An unsupported depth only prints a warning. PR_Settings.color32 then keeps the value it
        // had and start-up goes on.
        if (config->bitDepth == 16)
            PR_Settings.color32 = 0;
        else if (config->bitDepth == 32)
            PR_Settings.color32 = 1;
        else
            UtDebugPrint("WARNING - Only supported bit depths are 16 & 32. %d not supported!\n",
                         int32_t(config->bitDepth));
    }

    // In background mode the outer window takes the main class with the background procedure, and
    // the main procedure moves to the content class. The outer window thus has R0_WINDOW_CLASS in
    // both layouts, which the search for a running instance relies on.
    if (background ? (Register(R0_WINDOW_CLASS, R0BackgroundWindowProc) != 0 ||
                      Register(R0_CONTENT_WINDOW_CLASS, R0MainWindowProc) != 0)
                   : Register(R0_WINDOW_CLASS, R0MainWindowProc) != 0)
        return R0_ERR_FAILED;

    const bool windowed = PR_Settings.windowed != 0;
    // A frameless topmost popup is the default and serves full screen and borderless windows; only
    // a framed window replaces both style values.
    uint32_t style = HOST_WS_POPUP | HOST_WS_CLIPCHILDREN;
    uint32_t exStyle = HOST_WS_EX_TOPMOST;
    if (windowed && !R0ConfigHas(R0_CONFIG_BORDERLESS)) {
        style = HOST_WS_OVERLAPPEDWINDOW | HOST_WS_CLIPCHILDREN;
        exStyle = HOST_WS_EX_WINDOWEDGE | HOST_WS_EX_CLIENTEDGE;
    }
    const bool atOrigin = R0ConfigHas(R0_CONFIG_RES_SWITCH);
    // The background window covers the current screen, and the default size goes to the content
    // window instead.
    const int32_t width = int32_t(background ? current.width : config->defaultWidth);
    const int32_t height = int32_t(background ? current.height : config->defaultHeight);
    const HostWindow main =
        HostWindowCreate(R0_WINDOW_CLASS, title.c_str(), style, exStyle,
                         atOrigin ? 0 : HOST_CW_USEDEFAULT, 0, width, height, 0);
    if (main == 0)
        return R0_ERR_FAILED;
    // Stored before the next step that can fail, because R0WindowsShutDown destroys only a window
    // it finds in the state.
    state->mainWindow = main;

    HostWindow content = main;
    HostRect client;
    if (!HostWindowGetClientRect(main, &client))
        return R0_ERR_FAILED;
    const int32_t dw = int32_t(config->defaultWidth);
    const int32_t dh = int32_t(config->defaultHeight);
    if (background) {
        // Half of the space left over goes on each side: a 1920 x 1080 client area with a 1280 x
        // 720 default puts the content window at 320, 180.
        content = HostWindowCreate(R0_CONTENT_WINDOW_CLASS, "",
                                   HOST_WS_CHILD | HOST_WS_VISIBLE | HOST_WS_CLIPCHILDREN, 0,
                                   (client.right - dw) / 2, (client.bottom - dh) / 2, dw, dh, main);
        if (content == 0)
            return R0_ERR_FAILED;
    } else if (client.right != dw || client.bottom != dh) {
        // Grow the window by what the frame takes, so the client area gets
        // the default size.
        HostRect outer;
        // For example, if 800 x 600 is wanted and the outer size of 800 x 600 leaves a client area
        // of 784 x 561, the window grows to 816 x 639. Its top left corner stays where it is.
        if (!HostWindowGetWindowRect(main, &outer) ||
            !HostWindowMove(main, outer.left, outer.top,
                            outer.right - outer.left + dw - client.right,
                            outer.bottom - outer.top + dh - client.bottom, true))
            return R0_ERR_FAILED;
    }
    state->contentWindow = content;

    // An instance already present in the renderer's state is kept; the program's own is used only
    // when there is none.
    PR_SetWindow(content,
                 PR_State.window.instance != 0 ? PR_State.window.instance : state->instance);
    PR_State.window.active = 1;

    state->systemDisplayMode = &g_systemMode;
    // Installed after the last step that can fail, so control requests are served only once both
    // window handles are in the state.
    HostControlSetWindowBackend(&kControlWindows);
    HostWindowBringToTop(main);
    HostWindowSetFocus(main);
    // A full-screen window is still hidden when this function returns; only the windowed modes are
    // shown here.
    HostWindowShow(main, windowed ? HOST_SW_SHOWNORMAL : HOST_SW_HIDE);
    HostWindowSetForeground(main);
    HostWindowUpdate(main);
    guard.done = true;
    return 0;
}

// Also serves as the clean-up of a failed start-up, so it must work when no window or class was
// made. The windows go before the classes they belong to.
void R0WindowsShutDown() {
    R0SystemState* state = R0SystemGetState();
    if (state->mainWindow != 0) {
        // Withdrawn first, so the control host can no longer ask for windows while the main one is
        // being destroyed.
        HostControlSetWindowBackend(nullptr);
        HostWindowDestroy(state->mainWindow);
    }
    HostWindowUnregisterClass(R0_CONTENT_WINDOW_CLASS);
    HostWindowUnregisterClass(R0_WINDOW_CLASS);
    state->mainWindow = 0;
    state->contentWindow = 0;
    // The queue goes with the program's windows.
    HostMessage message;
    // Destroying a window makes its procedure post a quit message. Left in the queue, it would be
    // met by whatever pumps messages next, such as a second start-up in the same process.
    while (HostWindowPeekMessage(&message)) {
    }
}

int32_t R0GraphicsSetDisplayMode(int32_t mode) {
    // Comes before the check of the mode number, so without resolution switching even an unknown
    // number returns 0 and callers need not test the window mode themselves.
    if (!R0WindowResolutionSwitching())
        return 0;
    if (mode != R0_DISPLAY_MODE_USER && mode != R0_DISPLAY_MODE_SYSTEM) {
        UtDebugPrint("WARNING - R0GraphicsSetDisplayMode --> display mode %d is unsupported!\n",
                     mode);
        return R0_ERR_FAILED;
    }
    const R0SystemState* state = R0SystemGetState();
    const R0DisplayMode* chosen =
        mode == R0_DISPLAY_MODE_USER ? state->programDisplayMode : state->systemDisplayMode;
    // Either pointer can be null: the system mode is set only near the end of R0WindowsInit, and
    // the program's mode is not set in that function at all.
    if (chosen == nullptr)
        return R0_ERR_FAILED;
    const HostScreenMode wanted{chosen->width, chosen->height, chosen->bits, chosen->refresh};
    if (HostDisplayChange(&wanted) != 0) {
        UtDebugPrint("ERROR - R0GraphicsSetDisplayMode --> ChangeDisplaySettings with %d x %d, %d "
                     "bit, %d refresh, failed!!\n",
                     int32_t(wanted.width), int32_t(wanted.height), int32_t(wanted.bits),
                     int32_t(wanted.refresh));
        return R0_ERR_FAILED;
    }
    UtDebugPrint("R0GraphicsSetDisplayMode -- Video mode set to %d x %d, %d bit, %d refresh.\n",
                 int32_t(wanted.width), int32_t(wanted.height), int32_t(wanted.bits),
                 int32_t(wanted.refresh));
    return 0;
}
