// The engine's mouse, keyboard and joypads.
//
// Each device has an init, a poll and a shutdown operation in the device
// table (r0_device.h), run at start-up, once a frame and at shutdown. Device
// states: 0 off, 1 on but the program or the pointer is not in front, 2 on
// and usable.
//
// The mouse follows the window's messages, or with "HardwareMouse" the
// device-input kit's pointer device. The keyboard reads 101 keys once a poll;
// with "DisableTaskKeys" a low-level hook swallows the system's
// task-switching keys while the program is active. Up to two game
// controllers are the joypads.
#pragma once

#include <cstdint>

// Window messages the mouse feed reads.
enum : uint32_t {
    R0_MSG_MOUSEMOVE = 0x200,
    R0_MSG_LBUTTONDOWN = 0x201,
    R0_MSG_LBUTTONUP = 0x202,
    R0_MSG_RBUTTONDOWN = 0x204,
    R0_MSG_RBUTTONUP = 0x205,
};

// Virtual-key codes the keyboard and its hook use by name.
enum : uint32_t {
    R0_VK_TAB = 0x09,
    R0_VK_RETURN = 0x0D,
    R0_VK_SHIFT = 0x10,
    R0_VK_CONTROL = 0x11,
    R0_VK_MENU = 0x12,
    R0_VK_ESCAPE = 0x1B,
    R0_VK_LWIN = 0x5B,
    R0_VK_RWIN = 0x5C,
    R0_VK_LSHIFT = 0xA0,
    R0_VK_RSHIFT = 0xA1,
    R0_VK_LCONTROL = 0xA2,
    R0_VK_RCONTROL = 0xA3,
    R0_VK_LMENU = 0xA4,
    R0_VK_RMENU = 0xA5,
    R0_VK_ENTER_COPY = 151, // receives a copy of Enter each poll
};

constexpr int32_t R0_KEYBOARD_POLLED_KEYS = 101;
extern const uint8_t R0KeyboardPolledKeys[R0_KEYBOARD_POLLED_KEYS];

// ---- Mouse

int32_t R0MouseInit(uint32_t unused);
int32_t R0MousePoll(uint32_t unused);
int32_t R0MouseShutdown();

int32_t R0MouseGetState();
int32_t R0MouseGetX(); // content-window client coordinates
int32_t R0MouseGetY();
int32_t R0MouseGetDX(); // change since the previous poll
int32_t R0MouseGetDY();
int32_t R0MouseGetWheel();
int32_t R0MouseGetWheelDelta();
uint32_t R0MouseGetButtons(); // bit 0 left, bit 1 right
uint32_t R0MouseGetButtonsPressed();
uint32_t R0MouseGetButtonsReleased();
uint32_t R0MouseGetButtonsHeld();
// 0, or -1 while the mouse is off.
int32_t R0MouseSetPosition(int32_t x, int32_t y);
// The window-message feed (only while the mouse is on).
void R0MouseOnMessage(uint32_t message, uint64_t wParam, int64_t lParam);

// ---- Keyboard

int32_t R0KeyboardInit(uint32_t unused);
int32_t R0KeyboardPoll(uint32_t unused);
int32_t R0KeyboardShutdown();

int32_t R0KeyboardGetState();
// 1 or 0; 0 while the keyboard is off. The key is taken modulo 256.
int32_t R0KeyboardKeyDown(uint32_t key);
int32_t R0KeyboardKeyPressed(uint32_t key);
int32_t R0KeyboardKeyReleased(uint32_t key);
int32_t R0KeyboardKeyHeld(uint32_t key);

// ---- Joypads

constexpr int32_t R0_JOYPAD_MAX = 2;

struct R0JoyPad {
    int32_t x, y, dx, dy;
    int32_t z, rz, dz, drz; // the two further axes
    uint32_t buttons;       // one bit per button, 32
    uint32_t previousButtons;
};

int32_t R0JoyPadInit(uint32_t unused);
int32_t R0JoyPadPoll(uint32_t unused);
int32_t R0JoyPadShutdown();
// 2 while the rendering layer's window is active and the first pad is
// acquired, else 1; 0 off.
int32_t R0JoyPadGetState();
int32_t R0JoyPadGetCount();
const R0JoyPad* R0JoyPadGet(int32_t index);
