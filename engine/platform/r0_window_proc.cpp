// The window procedures of the main (content) window and of the background
// window, and the handling both share.
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_edit_box.h"
#include "engine/graphics/ui_edit_control.h"
#include "engine/host/host_cursor.h"
#include "engine/host/host_window.h"
#include "engine/platform/r0_child.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_linkage.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/r0_window_local.h"
#include "engine/render/pr_device.h"

namespace {
// Only records the wish to quit; the window stays alive and the current frame can finish.
// R0SystemBeginFrame reports the request to the caller.
void SetQuit() {
    R0SystemGetState()->flags |= R0_STATE_QUIT_REQUESTED;
}

// The linkage callback sees the message before the host does. A result of 0 from it means the
// message is dealt with; with another result, or no callback, the host's default handling decides.
int64_t DefaultPath(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (HostLinkageProcessProc callback = R0LinkageGetMessageCallback())
        if (callback(window, message, wParam, lParam) == 0)
            return 0;
    return HostWindowDefaultProc(window, message, wParam, lParam);
}

// The edit control of a native edit window that is a child of `window`,
// or null: the window's user data must be the live handle of an edit control.
UiEditControl* EditControlOf(uint64_t window, uint64_t editWindow) {
    HostWindowInfo info;
    if (!HostWindowGetInfo(editWindow, &info) || info.parent != window)
        return nullptr;
    const uint64_t handle = HostWindowGetUserData(editWindow);
    // The user data is 64 bits wide but a handle has 32. Without the upper limit, the cast would
    // cut a larger value down to a number that might be some other item's handle.
    if (handle == 0 || handle > 0xFFFFFFFFu)
        return nullptr;
    // The handle may belong to an interface item of another kind; the cast then gives null, and
    // callers treat the window as not theirs.
    return dynamic_cast<UiEditControl*>(R0HandleResolveUiItem(uint32_t(handle)));
}

// RGBA floats as a system colour (0x00BBGGRR).
uint32_t ColorRef(const float color[4]) {
    // Red ends up in the lowest byte: channels that convert to 0x11, 0x22 and 0x33 give
    // 0x00332211. The fourth float is not used.
    return uint32_t(R0ColorChannelToByte(color[0])) |
           uint32_t(R0ColorChannelToByte(color[1])) << 8 |
           uint32_t(R0ColorChannelToByte(color[2])) << 16;
}

// Presents the last frame again: the kept back-buffer image into the
// current camera's viewport.
void RepaintLastFrame() {
    R0Camera* camera = R0CameraGetCurrent();
    if (camera == nullptr)
        return;
    R0CameraBeginFrame();
    R0CameraClear(3, nullptr);
    int32_t rect[4] = {0, 0, 0, 0}; // left, top, right, bottom
    // The call fills top, bottom, left and right in that order, while the copy below expects left,
    // top, right, bottom; hence the crossed indices.
    R0CameraGetViewportRect(camera, &rect[1], &rect[3], &rect[0], &rect[2]);
    R0CameraCopyBackBuffer(camera, rect);
    R0CameraEndScene();
    R0CameraEndFrame();
}

// Cases that break reach DefaultPath and so the linkage callback. Destruction and system commands
// go straight to the host's default handling, and the callback does not see them.
int64_t CommonProc(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
    case HOST_WM_DESTROY:
        HostWindowPostQuit(0);
        return HostWindowDefaultProc(window, message, wParam, lParam);
    case HOST_WM_ACTIVATE: {
        // The low word holds the kind of activation and the high word other information, so the
        // value must be masked before it is compared.
        const uint32_t activation = uint32_t(wParam & 0xFFFF);
        // While a child is bound, activation is passed on to it and the renderer is not told.
        // Deactivation fails the first test and reaches PR_HandleActivate with or without a child.
        if (activation != HOST_WA_INACTIVE && R0SystemValidateBoundApplication(nullptr) == 0) {
            // The bound child takes the activation.
            if (activation == HOST_WA_ACTIVE || activation == HOST_WA_CLICKACTIVE)
                R0SystemActivateBoundApplication();
            return 0;
        }
        return PR_HandleActivate(window, message, wParam, lParam);
    }
    case HOST_WM_CLOSE:
        SetQuit();
        return 0;
    case HOST_WM_SYSCOMMAND:
        // The system uses the low four bits of a system command for itself, so comparing the
        // unmasked value could miss a match.
        switch (wParam & 0xFFF0) {
        case HOST_SC_CLOSE:
            SetQuit();
            return 0;
        case HOST_SC_SCREENSAVE:
            // Either option holds back the screen saver, while monitor power-off below is held
            // back only by the power saving option.
            if (R0ConfigHas(R0_CONFIG_DISABLE_SCREEN_SAVER) ||
                R0ConfigHas(R0_CONFIG_DISABLE_POWER_SAVING))
                return 0;
            break;
        case HOST_SC_MONITORPOWER:
            if (R0ConfigHas(R0_CONFIG_DISABLE_POWER_SAVING))
                return 0;
            break;
        default:
            break;
        }
        return HostWindowDefaultProc(window, message, wParam, lParam);
    case HOST_WM_POWERBROADCAST:
        // A request to suspend is refused, and a low battery is treated as a request to quit.
        // Other power events go on to DefaultPath.
        if (wParam == HOST_PBT_QUERYSUSPEND)
            return HOST_BROADCAST_QUERY_DENY;
        if (wParam == HOST_PBT_BATTERYLOW) {
            SetQuit();
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultPath(window, message, wParam, lParam);
}
} // namespace

int64_t R0BackgroundWindowProc(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
    R0SystemState* state = R0SystemGetState();
    // Acts only on the first move after the pointer leaves the content window. The flag is cleared
    // again by R0MainWindowProc, so a hidden cursor is shown once per crossing and not on every
    // move.
    if (message == HOST_WM_MOUSEMOVE && state->pointerOutside == 0) {
        state->pointerOutside = 1;
        if (R0CursorIsHidden())
            HostCursorShow(true);
    }
    return CommonProc(window, message, wParam, lParam);
}

int64_t R0MainWindowProc(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
    R0SystemState* state = R0SystemGetState();
    switch (message) {
    case HOST_WM_MOUSEMOVE:
        // The other half of the crossing: back over the content window, a cursor the program hides
        // is hidden again.
        if (state->pointerOutside != 0) {
            state->pointerOutside = 0;
            if (R0CursorIsHidden())
                HostCursorShow(false);
        }
        break;
    case HOST_WM_SIZE:
    case HOST_WM_DISPLAYCHANGE:
        // Only the foreground window resizes the screen; otherwise the message gets the common
        // handling. The camera is marked before the resize, so its view is worked out again for
        // the new size.
        if (HostWindowGetForeground() == window) {
            if (R0Camera* camera = R0CameraGetCurrent())
                camera->dirty |= R0_CAMERA_DIRTY_VIEW;
            HostRect client{0, 0, 0, 0};
            HostWindowGetClientRect(window, &client);
            return R0GraphicsResizeScreen(client.right, client.bottom);
        }
        return CommonProc(window, message, wParam, lParam);
    case HOST_WM_PAINT:
        // Must happen even when nothing is drawn, because a window whose area stays invalid keeps
        // receiving paint messages.
        HostWindowValidate(window);
        if (state->flags & R0_STATE_REPAINT)
            RepaintLastFrame();
        return 1;
    case HOST_WM_SETCURSOR:
        return PR_HandleSetCursor(window, message, wParam, lParam);
    case HOST_WM_COMMAND:
        // The high word of wParam is the notification and lParam the edit window that sent it. If
        // no edit control belongs to that window, the message goes on to the common handling.
        if (((wParam >> 16) & 0xFFFF) == HOST_EN_CHANGE) {
            if (UiEditControl* edit = EditControlOf(window, uint64_t(lParam))) {
                // The control is marked before the callback runs, so the callback already finds
                // the change noted.
                edit->SetTextChanged();
                R0EditBox* box = edit->GetEditBox();
                if (R0EditBoxCallback callback = R0EditBoxGetCallback(box))
                    callback(box, R0_EDIT_EVENT_TEXT_CHANGED, 0, R0EditBoxGetUserData(box));
                return 0;
            }
        }
        break;
    case HOST_WM_CTLCOLOREDIT:
        if (UiEditControl* edit = EditControlOf(window, uint64_t(lParam))) {
            float color[4];
            edit->GetTextColor(color);
            // Here wParam is the edit window's device context. The colours are set on it, and the
            // returned brush fills the area behind the text.
            HostDcSetTextColor(wParam, ColorRef(color));
            edit->GetBackgroundColor(color);
            HostDcSetBackgroundColor(wParam, ColorRef(color));
            return int64_t(HostWindowDefaultBrush());
        }
        break;
    case HOST_WM_ENTERSIZEMOVE:
    case HOST_WM_ENTERMENULOOP:
        return PR_SuspendFocus(window, message, wParam, lParam);
    case HOST_WM_EXITSIZEMOVE:
    case HOST_WM_EXITMENULOOP:
        return PR_ResumeFocus(window, message, wParam, lParam);
    case HOST_WM_USER:
        // Both ends count: 1000 and 1999 reach the hooks, 999 and 2000 are handled like other
        // messages. The hooks' result does not affect the message.
        if (lParam >= 1000 && lParam <= 1999) {
            R0SystemCallMessageHooks(int32_t(lParam));
            return 0;
        }
        break;
    default:
        break;
    }
    // Messages that returned in the switch above never get here; mouse moves leave it with a break
    // so that the mouse code sees them.
    if (!R0ConfigHas(R0_CONFIG_FULL_SCREEN))
        R0MouseOnMessage(message, wParam, lParam);
    return CommonProc(window, message, wParam, lParam);
}

bool R0WindowAttachEditControl(uint64_t editWindow, UiEditControl* control) {
    // A handle is stored rather than a pointer, so EditControlOf can find out that the control is
    // gone. A null control yields handle 0 and the window's user data is left alone.
    const uint32_t handle = control != nullptr ? R0HandleCreateUiItem(control) : 0;
    return handle != 0 && HostWindowSetUserData(editWindow, handle);
}
