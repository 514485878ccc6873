/*
 * Keeps one mouse snapshot that polls refresh and the getters read. With the hardware setting,
 * buttons and wheel come from an input device and the position from the system cursor; otherwise
 * R0MouseOnMessage gathers position and buttons as window messages arrive, and the next poll
 * copies them. A poll moves the old buttons aside before taking new ones, so the pressed, released
 * and held sets compare the last two polls. While the state is 0, polls and messages change
 * nothing, so R0MouseInit has to come first.
 */
#include "engine/platform/r0_input.h"

#include "engine/host/host_desktop.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_system.h"
#include "engine/render/pr_input.h"
#include "engine/util/ut_debug.h"

namespace {
struct Mouse {
    int32_t x, y, wheel;
    int32_t dx, dy, wheelDelta;
    uint16_t buttons, previousButtons;
    int32_t messageX, messageY;
    uint16_t messageButtons;
    PR_InputDevice* device;
    // 0 until a start succeeds, then 2; a message-mode poll lowers it to 1 while the cursor is
    // outside the content window or over another window.
    int32_t state;
};
Mouse g_mouse;

bool Hardware() {
    return R0ConfigHas(R0_CONFIG_HARDWARE_MOUSE);
}

// The system cursor in the content window's client coordinates; false
// without a content window.
bool CursorInContent(int32_t* x, int32_t* y, bool* inside) {
    HostRect rect;
    int32_t sx, sy;
    HostDesktopGetCursorPos(&sx, &sy);
    if (!HostDesktopGetRect(R0SystemGetState()->contentWindow, &rect))
        return false;
    *x = sx - rect.left;
    *y = sy - rect.top;
    *inside = sx >= rect.left && sx < rect.right && sy >= rect.top && sy < rect.bottom;
    return true;
}

void PollHardware() {
    bool inside = false;
    int32_t x = g_mouse.x, y = g_mouse.y;
    // x and y already hold the old position, so without a content window they stay as they are and
    // both deltas become 0.
    CursorInContent(&x, &y, &inside);
    PR_InputMouseState s{};
    ReadMouseDevice(g_mouse.device, &s);
    g_mouse.previousButtons = g_mouse.buttons;
    g_mouse.buttons = uint16_t(((s.buttons[0] & 0x80) ? 1 : 0) | ((s.buttons[1] & 0x80) ? 2 : 0));
    g_mouse.dx = x - g_mouse.x;
    g_mouse.dy = y - g_mouse.y;
    // The device's z is handled as a running total: 240 after 120 gives a delta of 120.
    g_mouse.wheelDelta = s.z - g_mouse.wheel;
    g_mouse.x = x;
    g_mouse.y = y;
    g_mouse.wheel = s.z;
    // A click that starts over another visible window is not the program's.
    int32_t sx, sy;
    HostDesktopGetCursorPos(&sx, &sy);
    HostWindow under = HostDesktopWindowFromPoint(sx, sy);
    // Only bits that were up at the last poll are cleared: buttons 3 with previous 1 become 1, so
    // a drag begun earlier survives outside the window. A dropped button counts as up and is
    // tested again next poll.
    if (under != R0SystemGetState()->contentWindow && HostDesktopIsVisible(under))
        g_mouse.buttons &= uint16_t(~(g_mouse.buttons & ~g_mouse.previousButtons));
}

void PollMessages() {
    int32_t x, y, sx, sy;
    bool inside = false;
    CursorInContent(&x, &y, &inside);
    HostDesktopGetCursorPos(&sx, &sy);
    g_mouse.state =
        inside && HostDesktopWindowFromPoint(sx, sy) == R0SystemGetState()->contentWindow ? 2 : 1;
    g_mouse.previousButtons = g_mouse.buttons;
    g_mouse.buttons = g_mouse.messageButtons;
    g_mouse.dx = g_mouse.messageX - g_mouse.x;
    g_mouse.dy = g_mouse.messageY - g_mouse.y;
    g_mouse.x = g_mouse.messageX;
    g_mouse.y = g_mouse.messageY;
}
} // namespace

int32_t R0MouseInit(uint32_t) {
    if (g_mouse.state != 0)
        return g_mouse.state;
    g_mouse = Mouse{};
    if (!Hardware()) {
        g_mouse.state = 2;
        return 0;
    }
    PR_Input_CreateDevices(HOST_INPUT_CLASS_POINTER);
    g_mouse.device = PR_Input_FindDevice(PR_INPUT_KIND_MOUSE);
    // The state stays 0 here although 0 is returned, so R0MouseGetState is what tells a caller
    // that there is no mouse.
    if (g_mouse.device == nullptr) {
        UtDebugPrint("WARNING: R0MouseInit - Failed to initialize mouse input interface.\n");
        return 0;
    }
    g_mouse.state = 2;
    const R0SystemConfig* config = R0GetSystemConfig();
    PR_Input_SetMouseBounds(g_mouse.device, 0, 0, int32_t(config->defaultWidth),
                            int32_t(config->defaultHeight));
    return 0;
}

int32_t R0MousePoll(uint32_t) {
    if (g_mouse.state == 0)
        return 0;
    if (Hardware() && g_mouse.device != nullptr)
        PollHardware();
    else
        PollMessages();
    return 0;
}

int32_t R0MouseShutdown() {
    g_mouse.state = 0;
    g_mouse.device = nullptr;
    return 0;
}

int32_t R0MouseGetState() {
    return g_mouse.state;
}
int32_t R0MouseGetX() {
    return g_mouse.x;
}
int32_t R0MouseGetY() {
    return g_mouse.y;
}
int32_t R0MouseGetDX() {
    return g_mouse.dx;
}
int32_t R0MouseGetDY() {
    return g_mouse.dy;
}
int32_t R0MouseGetWheel() {
    return g_mouse.wheel;
}
int32_t R0MouseGetWheelDelta() {
    return g_mouse.wheelDelta;
}
uint32_t R0MouseGetButtons() {
    return g_mouse.buttons;
}
uint32_t R0MouseGetButtonsPressed() {
    return g_mouse.buttons & ~g_mouse.previousButtons;
}
uint32_t R0MouseGetButtonsReleased() {
    return g_mouse.previousButtons & ~g_mouse.buttons;
}
uint32_t R0MouseGetButtonsHeld() {
    return g_mouse.previousButtons & g_mouse.buttons;
}

int32_t R0MouseSetPosition(int32_t x, int32_t y) {
    if (g_mouse.state == 0)
        return R0_ERR_FAILED;
    if (Hardware() && g_mouse.device != nullptr) {
        PR_Input_SetMousePosition(g_mouse.device, x, y);
    } else {
        HostRect rect;
        if (HostDesktopGetRect(R0SystemGetState()->contentWindow, &rect))
            HostDesktopSetCursorPos(rect.left + x, rect.top + y);
    }
    // Storing the target now keeps the jump itself out of the next deltas once a poll reads the
    // new position.
    g_mouse.x = x;
    g_mouse.y = y;
    return 0;
}

void R0MouseOnMessage(uint32_t message, uint64_t, int64_t lParam) {
    if (g_mouse.state == 0)
        return;
    switch (message) {
    case R0_MSG_MOUSEMOVE:
        // The cast to 16 bits restores the sign: 0xFFF6 becomes -10, a point left of the client
        // area, not 65526.
        g_mouse.messageX = int16_t(lParam & 0xFFFF);
        g_mouse.messageY = int16_t((lParam >> 16) & 0xFFFF);
        break;
    case R0_MSG_LBUTTONDOWN:
        g_mouse.messageButtons |= 1;
        break;
    case R0_MSG_LBUTTONUP:
        g_mouse.messageButtons &= uint16_t(~1u);
        break;
    case R0_MSG_RBUTTONDOWN:
        g_mouse.messageButtons |= 2;
        break;
    case R0_MSG_RBUTTONUP:
        g_mouse.messageButtons &= uint16_t(~2u);
        break;
    default:
        break;
    }
}
