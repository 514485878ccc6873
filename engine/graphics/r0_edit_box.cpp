/*
 * Pairs a native edit window with a camera text object that holds the string, colours, font, flags
 * and rectangle. In the active state the window is shown and follows the drawing matrix; in the
 * inactive and hidden states the text object is drawn instead. New text goes to the text object
 * first and then to the window, and typed text comes back when it is asked for or when the window
 * loses focus. BoxWindowProc sits in front of the edit class's procedure and finds its box through
 * the item handle in the window's user data; a window without a valid handle gets the class's
 * behaviour alone.
 */
#include "engine/graphics/r0_edit_box.h"

#include "engine/graphics/r0_camera_text.h"
#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_render_item.h"
#include "engine/graphics/ui_edit_control.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_text.h"
#include "engine/util/ut_string.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// The next window's control id.
int32_t g_nextControlId = 100;
// The edit class's own procedure, kept when a window is subclassed.
HostWindowProc g_classProc = nullptr;

// One less than the 512-byte buffer, which leaves room for the closing zero.
constexpr uint32_t kMaxNarrowText = 511;   // characters sent to an 8-bit window
constexpr uint32_t kNarrowBuffer = 512;    // bytes read back from it
constexpr uint32_t kMaxWideReadBack = 256; // characters read back from a wide window

uint32_t StateOf(const R0EditBox* box) {
    return box->flags & R0_EDIT_STATE_MASK;
}

// Packs red into the low byte, then green, then blue. Fractions are cut and the result clamped:
// {1, 0.5, 0} gives 255, 127 and 0, so 0x007FFF, and a channel of 1.2 becomes 306 and then 255.
uint32_t ColorRef(const float* color) {
    auto channel = [](float value) {
        const int32_t byte = int32_t(value * 255.0f);
        return uint32_t(std::clamp(byte, 0, 255));
    };
    return channel(color[0]) | channel(color[1]) << 8 | channel(color[2]) << 16;
}

// Multiline is set whatever the flags say: the buffer-handle messages that R0EditBoxSyncText uses
// for wide text work on multiline edits.
uint32_t WindowStyle(uint32_t textFlags) {
    uint32_t style = HOST_WS_CHILD | HOST_WS_CLIPSIBLINGS | HOST_ES_MULTILINE;
    // Only the two lowest alignment bits count; 0 and 3 both leave the text at the left.
    switch (textFlags & R0_CAMERA_TEXT_ALIGN_MASK & 0x3) {
    case 1:
        style |= HOST_ES_RIGHT;
        break;
    case 2:
        style |= HOST_ES_CENTER;
        break;
    default:
        break;
    }
    const struct {
        uint32_t flag, style;
    } map[] = {{R0_EDIT_TEXT_AUTOHSCROLL, HOST_ES_AUTOHSCROLL},
               {R0_EDIT_TEXT_AUTOVSCROLL, HOST_ES_AUTOVSCROLL},
               {R0_EDIT_TEXT_HSCROLL, HOST_WS_HSCROLL},
               {R0_EDIT_TEXT_VSCROLL, HOST_WS_VSCROLL},
               {R0_EDIT_TEXT_MULTILINE, HOST_ES_MULTILINE},
               {R0_EDIT_TEXT_PASSWORD, HOST_ES_PASSWORD},
               {R0_EDIT_TEXT_UPPERCASE, HOST_ES_UPPERCASE},
               {R0_EDIT_TEXT_LOWERCASE, HOST_ES_LOWERCASE},
               {R0_EDIT_TEXT_NUMBER, HOST_ES_NUMBER}};
    for (const auto& entry : map)
        if (textFlags & entry.flag)
            style |= entry.style;
    return style;
}

// The wide class: a copy of the system edit class under its own name.
bool RegisterWideClass() {
    // Finding the class already there counts as success, so this can run before each wide window
    // is created.
    if (HostWindowFindClass(R0_EDIT_WIDE_CLASS) != nullptr)
        return true;
    const HostWindowClass* system = HostWindowFindClass(HOST_EDIT_CLASS);
    if (system == nullptr)
        return false;
    HostWindowClass copy = *system;
    copy.name = R0_EDIT_WIDE_CLASS;
    return HostWindowRegisterClass(copy) == 0;
}

// The box of an edit window: its user data names an item whose render
// object is an edit box drawing through this window; null otherwise.
R0EditBox* BoxOfWindow(HostWindow window) {
    // The handle is resolved again for every message instead of keeping a box pointer, so a
    // deleted item is noticed. Values over 32 bits are refused because the cast would cut them
    // down to some other handle. The last test rejects an item whose current box draws through a
    // different window.
    const uint64_t handle = HostWindowGetUserData(window);
    if (handle == 0 || handle > 0xFFFFFFFFu)
        return nullptr;
    UiItem* item = R0HandleResolveUiItem(uint32_t(handle));
    if (item == nullptr || item->GetRenderType() != R0_RENDER_ITEM_EDIT)
        return nullptr;
    auto* box = static_cast<R0EditBox*>(item->GetRenderObject());
    return box != nullptr && box->window == window ? box : nullptr;
}

// Handles a message in three steps: the box's own work, then the listener's event, then the
// class's procedure. Only background erasing, and a listener that removed the box, end it early. A
// Tab key, for example, is reported and still reaches the edit.
int64_t BoxWindowProc(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam) {
    R0EditBox* box = BoxOfWindow(window);
    if (box == nullptr)
        return HostWindowCallProc(g_classProc, window, message, wParam, lParam);
    switch (message) {
    case HOST_WM_KILLFOCUS:
        // Fetches the typed text before the focus-out event is sent, so the listener already finds
        // it in the box.
        R0EditBoxSyncText(box, false);
        break;
    case HOST_WM_ERASEBKGND: {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        R0CameraTextGetRect(box->text, &left, &top, &right, &bottom);
        // For this message wParam carries the device context. Returning 1 reports the background
        // as erased, so the class does not paint its own over the box's colour.
        HostDcFillRect(HostDc(wParam), HostRect{left, top, right, bottom + 1}, box->brush);
        return 1;
    }
    case HOST_WM_WINDOWPOSCHANGING:
        // Changes the caller's structure in place; the message then goes on to the class's
        // procedure with the added flag.
        if (auto* pos = reinterpret_cast<HostWindowPos*>(intptr_t(lParam));
            pos != nullptr && (pos->flags & HOST_SWP_HIDEWINDOW))
            pos->flags |= HOST_SWP_NOREDRAW;
        break;
    default:
        break;
    }
    if (box->callback != nullptr) {
        // -1 means that the message is not one the listener is told about.
        int32_t event = -1;
        if (message == HOST_WM_SETFOCUS)
            event = R0_EDIT_EVENT_FOCUS_IN;
        else if (message == HOST_WM_KILLFOCUS)
            event = R0_EDIT_EVENT_FOCUS_OUT;
        else if (message == HOST_WM_KEYDOWN && wParam == HOST_VK_TAB)
            event = R0_EDIT_EVENT_TAB;
        else if (message == HOST_WM_KEYDOWN && wParam == HOST_VK_RETURN)
            event = R0_EDIT_EVENT_ENTER;
        else if (message == HOST_WM_KEYDOWN && wParam == HOST_VK_ESCAPE)
            event = R0_EDIT_EVENT_ESCAPE;
        if (event >= 0) {
            box->callback(box, event, 0, box->userData);
            // The listener may have deleted the control and its box.
            if (BoxOfWindow(window) == nullptr)
                return 0;
        }
    }
    return HostWindowCallProc(g_classProc, window, message, wParam, lParam);
}
} // namespace

// Returns null only when the box or its text object cannot be allocated. If the window cannot be
// made, the box still exists, marked R0_EDIT_NO_WINDOW, and shows its text through the text
// object. Either way it starts inactive.
R0EditBox* R0EditBoxCreate(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                           int32_t bottom, uint32_t textFlags, HostWindow parent) {
    const bool wide = (textFlags & R0_EDIT_TEXT_16BIT) != 0;
    // Has to come before the window is created, which names this class. A failure is not checked
    // here; it shows up as a window of 0.
    if (wide)
        RegisterWideClass();
    R0EditBox* box = new (std::nothrow) R0EditBox;
    if (box == nullptr)
        return nullptr;
    box->kind = R0_NATIVE_EDIT;
    box->text = R0CameraTextCreate(textFlags);
    if (box->text == nullptr) {
        delete box;
        return nullptr;
    }
    box->controlId = g_nextControlId;
    // Right and bottom are inclusive, hence the + 1: left 10 and right 109 make a window 100 wide.
    box->window = HostWindowCreateChild(wide ? R0_EDIT_WIDE_CLASS : HOST_EDIT_CLASS,
                                        WindowStyle(textFlags), x + left, y + top, right - left + 1,
                                        bottom - top + 1, parent, box->controlId, wide);
    if (box->window != 0) {
        const HostWindowProc previous = HostWindowSetProc(box->window, BoxWindowProc);
        // Keeping BoxWindowProc itself as the class's procedure would make it call itself without
        // end.
        if (previous != BoxWindowProc)
            g_classProc = previous;
        box->flags = R0_EDIT_SHOWN | R0_EDIT_INACTIVE;
    } else {
        box->flags = R0_EDIT_SHOWN | R0_EDIT_NO_WINDOW | R0_EDIT_INACTIVE;
    }
    R0CameraTextSetRect(box->text, left, top, right, bottom);
    R0CameraTextSetFlags(box->text, textFlags);
    box->windowX = x;
    box->windowY = y;
    const float black[3] = {0, 0, 0};
    const float white[3] = {1, 1, 1};
    // Also creates the background brush that erasing needs, so it has to run before the window is
    // shown.
    R0EditBoxSetColors(box, black, white);
    ++g_nextControlId;
    return box;
}

// Teardown order matters: the link from window to box is cut first, then the window goes, and only
// then the brush and text that its messages could have used.
void R0EditBoxDestroy(R0EditBox* box) {
    if (box == nullptr)
        return;
    // Nothing the window says while it goes reaches the box.
    box->callback = nullptr;
    box->userData = nullptr;
    if (box->window != 0) {
        // With no handle left, BoxOfWindow gives null, so a focus loss during destruction cannot
        // write text into a half-removed box.
        HostWindowSetUserData(box->window, 0);
        HostWindowDestroy(box->window);
        box->window = 0;
    }
    if (box->brush != 0)
        HostBrushDelete(box->brush);
    R0CameraTextDestroy(box->text);
    delete box;
}

// The text object is updated even when there is no window, which counts as success. Wide windows
// are filled by R0EditBoxSyncText and narrow ones right here.
int32_t R0EditBoxSetText(R0EditBox* box, const UtString* text) {
    if (box == nullptr || text == nullptr)
        return 1;
    R0CameraTextSetText(box->text, text);
    if (box->window == 0)
        return 0;
    if (R0EditBoxIs16Bit(box))
        return R0EditBoxSyncText(box, true);
    // Works on a copy, so the caller's string keeps its encoding.
    UtString copy(*text);
    UtStrSetEncoding(copy.Buffer(), R0_TEXT_ANSI);
    char bytes[kMaxNarrowText + 1] = {};
    // The zeroed array supplies the terminator. Of a 600-character ANSI text the window gets 511,
    // while the text object holds all 600 until the next read from the window replaces them.
    const uint32_t length = std::min(UtStrGetLength(copy.Buffer()), kMaxNarrowText);
    std::memcpy(bytes, UtStrGetChars(copy.Buffer()), length);
    HostWindowSend(box->window, HOST_WM_SETTEXT, 0, int64_t(intptr_t(bytes)));
    return 0;
}

const UtString* R0EditBoxGetText(R0EditBox* box) {
    if (box == nullptr)
        return nullptr;
    // The result is ignored on purpose: without a window the stored text is already the current
    // one.
    R0EditBoxSyncText(box, false);
    return R0CameraTextGetText(box->text);
}

// Copies the text one way: to the window when toWindow is set, otherwise from the window into the
// text object. Wide windows are read and written through the edit's own memory buffer, narrow ones
// with text messages. Without a window the result is 1 and the stored text stays.
int32_t R0EditBoxSyncText(R0EditBox* box, bool toWindow) {
    if (box == nullptr || box->window == 0)
        return 1;
    if (R0EditBoxIs16Bit(box)) {
        const HostLocal buffer = HostLocal(HostWindowSend(box->window, HOST_EM_GETHANDLE, 0, 0));
        if (buffer == 0)
            return 1;
        if (toWindow) {
            UtString copy(*R0CameraTextGetText(box->text));
            UtStrSetEncoding(copy.Buffer(), R0_TEXT_UTF16);
            const uint32_t count = UtStrGetCharCount(copy.Buffer());
            // The edit's present buffer is given up here, and the one allocated next takes its
            // place through HOST_EM_SETHANDLE.
            HostLocalFree(buffer);
            // Two bytes per unit and two for the terminator, so 5 characters need 12 bytes. Zero
            // filling provides the terminator, also when the copy stops early.
            const HostLocal fresh =
                HostLocalAlloc(HOST_LMEM_MOVEABLE | HOST_LMEM_ZEROINIT, count * 2 + 2);
            if (fresh == 0)
                return 1;
            auto* out = static_cast<char16_t*>(HostLocalLock(fresh));
            const char* chars = UtStrGetRawChars(copy.Buffer(), nullptr);
            for (uint32_t i = 0; i < count && chars != nullptr; ++i) {
                // Copied bytewise because the string's storage is a char pointer with no promise
                // of 16-bit alignment. An embedded zero ends the text, as it would for the edit.
                char16_t c;
                std::memcpy(&c, chars + i * 2, 2);
                if (c == 0)
                    break;
                out[i] = c;
            }
            HostLocalUnlock(fresh);
            // From here the window uses the new buffer, so it must not be freed on this side.
            HostWindowSend(box->window, HOST_EM_SETHANDLE, fresh, 0);
            return 0;
        }
        const auto* units = static_cast<const char16_t*>(HostLocalLock(buffer));
        // The size is in bytes, so halving it gives units. The count stops at the first zero, the
        // buffer's end or 256 units, whichever comes first: a text of 300 units is stored as its
        // first 256.
        const size_t available = HostLocalSize(buffer) / 2;
        uint32_t count = 0;
        while (units != nullptr && count < kMaxWideReadBack && count < available &&
               units[count] != 0)
            ++count;
        UtString value;
        // Has to happen before the unlock, since units points into the locked buffer.
        UtStrSetBytes(value.Buffer(), units, count * 2, R0_TEXT_UTF16);
        HostLocalUnlock(buffer);
        R0CameraTextSetText(box->text, &value);
        return 0;
    }
    if (toWindow) {
        // A copy, because R0EditBoxSetText writes to the very text object this string comes from.
        // For a narrow box that call does not come back here, so there is no recursion.
        UtString copy(*R0CameraTextGetText(box->text));
        R0EditBoxSetText(box, &copy);
        return 0;
    }
    char bytes[kNarrowBuffer] = {};
    const int64_t count =
        HostWindowSend(box->window, HOST_WM_GETTEXT, kNarrowBuffer, int64_t(intptr_t(bytes)));
    UtString value;
    // A negative reply is taken as an empty text rather than turning into a huge unsigned length.
    UtStrSetBytes(value.Buffer(), bytes, uint32_t(std::max<int64_t>(count, 0)), R0_TEXT_ANSI);
    const UtString* current = R0CameraTextGetText(box->text);
    // The window hands back ANSI bytes. If the stored text was UTF-16, the new value is converted
    // too, so reading from the window does not change the text's encoding.
    uint32_t encoding = R0_TEXT_ANSI;
    if (current != nullptr)
        UtStrGetRawChars(current->Buffer(), &encoding);
    if (encoding == R0_TEXT_UTF16)
        UtStrSetEncoding(value.Buffer(), R0_TEXT_UTF16);
    R0CameraTextSetText(box->text, &value);
    return 0;
}

// A null background leaves the brush alone.
void R0EditBoxSetColors(R0EditBox* box, const float* text, const float* background) {
    if (box == nullptr)
        return;
    R0CameraTextSetColors(box->text, text, background);
    if (background == nullptr)
        return;
    const uint32_t color = ColorRef(background);
    // The brush is tested first because a colour match means nothing until one exists: black is 0,
    // the same as an unset value.
    if (box->brush != 0 && color == box->brushColor)
        return;
    if (box->brush != 0)
        HostBrushDelete(box->brush);
    box->brush = HostBrushCreateSolid(color);
    box->brushColor = color;
}

void R0EditBoxGetColors(const R0EditBox* box, float* text, float* background) {
    if (box != nullptr)
        R0CameraTextGetColors(box->text, text, background);
}

void R0EditBoxSetFont(R0EditBox* box, R0Font* font, bool owned) {
    if (box == nullptr)
        return;
    R0CameraTextSetFont(box->text, font, owned);
    // A font of 0 makes the edit fall back to the system font; the last argument, 1, asks for an
    // immediate redraw.
    if (box->window != 0)
        HostWindowSend(box->window, HOST_WM_SETFONT, font != nullptr ? font->native : 0, 1);
}

R0Font* R0EditBoxGetFont(const R0EditBox* box) {
    return box != nullptr ? R0CameraTextGetFont(box->text) : nullptr;
}

// Reaches the text object only; the window keeps the style and class it was created with.
// R0_EDIT_TEXT_16BIT should therefore stay as it was at creation, since R0EditBoxIs16Bit reads it
// here to choose how text is exchanged.
void R0EditBoxSetFlags(R0EditBox* box, uint32_t flags) {
    if (box != nullptr)
        R0CameraTextSetFlags(box->text, flags);
}

uint32_t R0EditBoxGetFlags(const R0EditBox* box) {
    return box != nullptr ? R0CameraTextGetFlags(box->text) : 0;
}

bool R0EditBoxIs16Bit(const R0EditBox* box) {
    return box != nullptr && R0CameraTextTestFlags(box->text, R0_EDIT_TEXT_16BIT) != 0;
}

void R0EditBoxSetRect(R0EditBox* box, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (box == nullptr)
        return;
    R0CameraTextSetRect(box->text, left, top, right, bottom);
    // Resizes at the last known position. A changed left or top takes effect at the next active
    // draw, which works out the position again.
    if (box->window != 0)
        HostWindowMove(box->window, box->windowX, box->windowY, right - left + 1, bottom - top + 1,
                       true);
}

void R0EditBoxGetRect(const R0EditBox* box, int32_t* left, int32_t* top, int32_t* right,
                      int32_t* bottom) {
    if (box != nullptr)
        R0CameraTextGetRect(box->text, left, top, right, bottom);
}

// R0EditItemDestroy casts the user data to UiEditControl, so a box that ends that way must carry
// such a control or null here.
void R0EditBoxSetCallback(R0EditBox* box, R0EditBoxCallback callback, void* userData) {
    if (box == nullptr)
        return;
    box->callback = callback;
    box->userData = userData;
}

R0EditBoxCallback R0EditBoxGetCallback(const R0EditBox* box) {
    return box != nullptr ? box->callback : nullptr;
}

void* R0EditBoxGetUserData(const R0EditBox* box) {
    return box != nullptr ? box->userData : nullptr;
}

void R0EditBoxSetState(R0NativeControl* control, int32_t state) {
    auto* box = static_cast<R0EditBox*>(control);
    if (box == nullptr || int32_t(StateOf(box)) == state)
        return;
    // A box without a window cannot become active; it keeps its state and goes on being drawn as
    // text.
    if (state == R0_EDIT_ACTIVE && (box->flags & R0_EDIT_NO_WINDOW))
        return;
    box->flags = (box->flags & ~R0_EDIT_STATE_MASK) | (uint32_t(state) & R0_EDIT_STATE_MASK);
    // While the box is not marked shown, only the state bits change; R0EditBoxSetVisible or the
    // next draw brings the window up later.
    if (state >= int32_t(R0_EDIT_ACTIVE) && state <= int32_t(R0_EDIT_HIDDEN) &&
        (box->flags & R0_EDIT_SHOWN) && box->window != 0)
        HostWindowShow(box->window, state == R0_EDIT_ACTIVE ? HOST_SW_SHOWNORMAL : HOST_SW_HIDE);
}

int32_t R0EditBoxGetState(const R0NativeControl* control) {
    const auto* box = static_cast<const R0EditBox*>(control);
    return box != nullptr ? int32_t(StateOf(box)) : 0;
}

void R0EditBoxSetVisible(R0NativeControl* control, bool on) {
    auto* box = static_cast<R0EditBox*>(control);
    if (box == nullptr)
        return;
    box->flags = on ? box->flags | R0_EDIT_SHOWN : box->flags & ~R0_EDIT_SHOWN;
    // In the other states the window is already hidden, so only the flag changes.
    if (StateOf(box) == R0_EDIT_ACTIVE && box->window != 0)
        HostWindowShow(box->window, on ? HOST_SW_SHOWNORMAL : HOST_SW_HIDE);
}

// Asks the window itself rather than the box's flags, which can differ from it.
bool R0EditBoxIsWindowShown(const R0NativeControl* control) {
    const auto* box = static_cast<const R0EditBox*>(control);
    HostWindowInfo info;
    return box != nullptr && box->window != 0 && HostWindowGetInfo(box->window, &info) &&
           info.visible;
}

void R0EditBoxDraw(R0NativeControl* control, const R0Matrix* matrix, const MpVector3D* scale) {
    auto* box = static_cast<R0EditBox*>(control);
    if (box == nullptr)
        return;
    // Drawing counts as being visible, so R0EditBoxSetVisible with false lasts only until the next
    // draw.
    box->flags |= R0_EDIT_SHOWN;
    switch (StateOf(box)) {
    case R0_EDIT_ACTIVE: {
        if (box->window == 0)
            return;
        if (!R0EditBoxIsWindowShown(box))
            HostWindowShow(box->window, HOST_SW_SHOWNORMAL);
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        R0CameraTextGetRect(box->text, &left, &top, &right, &bottom);
        // Only the matrix's translation moves the window, cut to whole pixels: 100.7 with a left
        // of 5 gives 105. Rotation and scale have no effect on it.
        const int32_t wx = (matrix != nullptr ? int32_t(matrix->m[3][0]) : 0) + left;
        const int32_t wy = (matrix != nullptr ? int32_t(matrix->m[3][1]) : 0) + top;
        // Moving only on a change spares the window a repaint on every frame.
        if (wx != box->windowX || wy != box->windowY) {
            box->windowX = wx;
            box->windowY = wy;
            HostWindowMove(box->window, wx, wy, right - left + 1, bottom - top + 1, true);
        }
        return;
    }
    case R0_EDIT_INACTIVE:
    case R0_EDIT_HIDDEN:
        R0CameraTextDraw(box->text, matrix, scale);
        return;
    default:
        return;
    }
}

int32_t R0EditBoxHitTest(const R0EditBox* box, int32_t x, int32_t y, const R0Matrix* matrix,
                         const MpVector3D* scale) {
    return box != nullptr ? R0CameraTextHitTest(box->text, x, y, matrix, scale) : 0;
}

// Moves the focus to the window of to, or to the render window when to is null. A from box that
// does not hold the focus is sent the loss message by hand, so its text is still fetched and its
// listener told.
void R0EditBoxSetFocus(R0EditBox* from, R0EditBox* to) {
    const auto* render = static_cast<const uint64_t*>(R0GraphicsGetSystemHandle(1));
    const HostWindow target = to != nullptr ? to->window : render != nullptr ? *render : 0;
    // The window that has the focus hears of its loss when the focus moves.
    if (from != nullptr && from->window != 0 && from->window != HostWindowGetFocus())
        HostWindowSend(from->window, HOST_WM_KILLFOCUS, target, 0);
    // With no target window the focus stays where it is.
    if (target != 0)
        HostWindowSetFocus(target);
}

// The owner is told first, while the user data is still there: R0EditBoxDestroy clears it and
// frees the box, and the control must not keep a pointer to it.
void R0EditItemDestroy(R0NativeControl* control) {
    auto* box = static_cast<R0EditBox*>(control);
    if (box == nullptr)
        return;
    // The control stays with its interface, without a box.
    if (auto* owner = static_cast<UiEditControl*>(box->userData))
        owner->ForgetEditBox();
    R0EditBoxDestroy(box);
}
