// The program's window and the message pump.
//
// R0WindowsInit makes the one top-level window from the configuration (full
// screen, windowed with or without a frame, or a content window centred on a
// black background window), makes sure only one instance runs and switches
// the screen saver and monitor power saving off while the program runs.
// R0SystemBeginFrame, at the start of every frame, drains the message queue,
// paces the frames against the frame threshold, follows the program's
// activation and reports a quit request. Message hooks let other parts react
// to activation changes and posted user messages. Main thread only.
#pragma once

#include <cstdint>

// A display mode.
struct R0DisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    uint32_t refresh;
};

// Window class and title of the main window, and class of the content
// window in background-window mode.
constexpr const char* R0_WINDOW_CLASS = "QV Engine";
constexpr const char* R0_CONTENT_WINDOW_CLASS = "QV_CONTENT_WIN";

// 0, or -1 (a second instance, which is brought to the front, or a failed
// step; the settings switched off are then back on and the windows made are
// gone).
int32_t R0WindowsInit();
// Destroys the windows (R0SystemShutDown) and forgets the pending messages.
void R0WindowsShutDown();
// The frame's result when the program is to end: quit was requested (or,
// from EngineFrame, no level is left to run).
constexpr int32_t R0_PUMP_QUIT = -2;
// 0 to run the frame, R0_PUMP_QUIT when quit was requested.
int32_t R0SystemBeginFrame();

constexpr int32_t R0_DISPLAY_MODE_USER = -2;   // the program's display mode
constexpr int32_t R0_DISPLAY_MODE_SYSTEM = -1; // the system's
// Only windowed with "ResolutionSwitch" does anything: 0, or -1 when the mode
// is missing, unknown or could not be set.
int32_t R0GraphicsSetDisplayMode(int32_t mode);

// Message hooks: up to 32 functions of a code, called from the last
// registered to the first. Codes: 1 the program became inactive, 2 active
// again (both in pausing mode only), 3 a bound child started, 4 it ended,
// 1000 to 1999 a user message with that long parameter.
using R0MessageHook = int32_t (*)(int32_t code);
int32_t R0SystemAddMessageHook(R0MessageHook hook); // 0, or -1 when 32 are registered
// 0, or -1 when a hook returned a negative value; a hook returning 1 ends
// the walk.
int32_t R0SystemCallMessageHooks(int32_t code);
void R0SystemClearMessageHooks(); // tests

// A native edit window of the interface (a child of the program's window)
// names its edit control by the control's item handle in its user data; the
// window's procedure then reports the edit window's text changes to the
// control and colours it with the control's colours. False for an unknown
// window or a control without a handle.
class UiEditControl;
bool R0WindowAttachEditControl(uint64_t editWindow, UiEditControl* control);

// The pump's frame threshold in ticks of the rendering layer's timer (120 a
// second): milliseconds / 8.333333, never below one tick; Reset gives one
// tick.
void R0SystemSetFrameThreshold(uint32_t milliseconds);
void R0SystemResetFrameThreshold();
float R0SystemGetFrameThreshold();
