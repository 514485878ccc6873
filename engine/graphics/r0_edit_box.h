// The edit box: the drawn object of render kind 4 behind an edit control. It
// owns a text record and a native edit window, a child of the render window:
// while active (state 1) the window is shown at the item's place and has the
// focus; otherwise it is hidden and the text record is drawn.
#pragma once

#include "engine/graphics/ui_native_control.h"
#include "engine/host/host_font.h"
#include "engine/host/host_window.h"

#include <cstdint>

class UtString;
struct R0CameraText;
struct R0Font;

// Box flags: the low four bits are the state.
enum : uint32_t {
    R0_EDIT_STATE_MASK = 0xF,
    R0_EDIT_NONE = 0,
    R0_EDIT_ACTIVE = 1,       // window shown
    R0_EDIT_INACTIVE = 2,     // window hidden, text drawn
    R0_EDIT_HIDDEN = 3,       // inactive and hidden by the control
    R0_EDIT_SHOWN = 0x20,     // the render item is drawn
    R0_EDIT_NO_WINDOW = 0x40, // the window could not be made
};

// Events the box reports to its callback.
enum : int32_t {
    R0_EDIT_EVENT_ENTER = 0,
    R0_EDIT_EVENT_ESCAPE = 1,
    R0_EDIT_EVENT_TAB = 2,
    R0_EDIT_EVENT_TEXT_CHANGED = 10,
    R0_EDIT_EVENT_FOCUS_IN = 11,
    R0_EDIT_EVENT_FOCUS_OUT = 12,
};

// Text flags that choose window styles (the text record's flags).
enum : uint32_t {
    R0_EDIT_TEXT_MULTILINE = 0x40,
    R0_EDIT_TEXT_16BIT = 0x200,
    R0_EDIT_TEXT_HSCROLL = 0x10000,
    R0_EDIT_TEXT_VSCROLL = 0x20000,
    R0_EDIT_TEXT_PASSWORD = 0x40000,
    R0_EDIT_TEXT_UPPERCASE = 0x80000,
    R0_EDIT_TEXT_LOWERCASE = 0x100000,
    R0_EDIT_TEXT_NUMBER = 0x200000,
    R0_EDIT_TEXT_AUTOHSCROLL = 0x400000,
    R0_EDIT_TEXT_AUTOVSCROLL = 0x800000,
};

// The class of wide edit windows.
constexpr char R0_EDIT_WIDE_CLASS[] = "QvEDIT";

struct R0EditBox;
using R0EditBoxCallback = void (*)(R0EditBox* box, int32_t event, int32_t value, void* userData);

struct R0EditBox : R0NativeControl {
    R0CameraText* text = nullptr; // owned
    HostWindow window = 0;        // 0 when it could not be made
    int32_t controlId = 0;
    uint32_t flags = 0;
    int32_t windowX = 0, windowY = 0;
    uint32_t spare = 0;
    R0EditBoxCallback callback = nullptr;
    void* userData = nullptr;
    HostBrush brush = 0;
    uint32_t brushColor = 0; // 0x00BBGGRR
};

// Makes a box with its window at (x + left, y + top), right - left + 1 wide
// and bottom - top + 1 high, child of `parent`. Null without memory.
R0EditBox* R0EditBoxCreate(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                           int32_t bottom, uint32_t textFlags, HostWindow parent);
void R0EditBoxDestroy(R0EditBox* box);
int32_t R0EditBoxSetText(R0EditBox* box, const UtString* text);
// Syncs from the window first.
const UtString* R0EditBoxGetText(R0EditBox* box);
// 0, or 1 when a 16-bit window has no text buffer.
int32_t R0EditBoxSyncText(R0EditBox* box, bool toWindow);
void R0EditBoxSetColors(R0EditBox* box, const float* text, const float* background);
void R0EditBoxGetColors(const R0EditBox* box, float* text, float* background);
void R0EditBoxSetFont(R0EditBox* box, R0Font* font, bool owned);
R0Font* R0EditBoxGetFont(const R0EditBox* box);
void R0EditBoxSetFlags(R0EditBox* box, uint32_t flags);
uint32_t R0EditBoxGetFlags(const R0EditBox* box);
bool R0EditBoxIs16Bit(const R0EditBox* box);
void R0EditBoxSetRect(R0EditBox* box, int32_t left, int32_t top, int32_t right, int32_t bottom);
void R0EditBoxGetRect(const R0EditBox* box, int32_t* left, int32_t* top, int32_t* right,
                      int32_t* bottom);
void R0EditBoxSetCallback(R0EditBox* box, R0EditBoxCallback callback, void* userData);
R0EditBoxCallback R0EditBoxGetCallback(const R0EditBox* box);
void* R0EditBoxGetUserData(const R0EditBox* box);
// -1 inside the text record's screen rectangle, else 0.
int32_t R0EditBoxHitTest(const R0EditBox* box, int32_t x, int32_t y, const R0Matrix* matrix,
                         const MpVector3D* scale);
// Moves the focus from one box (or none) to another (none: the render
// window).
void R0EditBoxSetFocus(R0EditBox* from, R0EditBox* to);
// The state, visibility, drawing and destruction the render items use are
// declared with the native controls (ui_native_control.h).
