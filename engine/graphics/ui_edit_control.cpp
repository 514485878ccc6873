/*
 * Wraps a native edit box as an interface item, so that text typed in a window is placed, drawn
 * and hit-tested like other items. The constructors create the box and hand over to Finish, which
 * connects the window, the state and the callback and registers the box. Native events come back
 * through UiEditControlCallBack, which updates the state on focus changes and passes a UiEvent to
 * the interface. The box can go before the control through ForgetEditBox, which is why many
 * methods test it for null. A font loaded from a resource is held by its id and released once.
 */
#include "engine/graphics/ui_edit_control.h"

#include "engine/graphics/r0_camera_text.h"
#include "engine/graphics/r0_edit_box.h"
#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_render_item.h"
#include "engine/graphics/ui_interface.h"
#include "engine/host/host_font.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_text.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t NO_FONT = 0xFFFFFFFFu;
// Length of the stored string's header; the text bytes start right after it, with the encoding at
// offset 4 and the length at 12.
constexpr uint32_t STORED_TEXT_HEADER = 24;

uint32_t ReadU32(const void* data, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, 4);
    return value;
}

float ReadF32(const void* data, uint32_t offset) {
    float value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, 4);
    return value;
}

HostWindow RenderWindow() {
    // The handle query gives a pointer to the window value, not the value itself; null becomes 0,
    // no window.
    const auto* window = static_cast<const uint64_t*>(R0GraphicsGetSystemHandle(1));
    return window != nullptr ? *window : 0;
}

} // namespace

UiControl::UiControl(int32_t itemPriority) : UiItem(itemPriority) {
    state = 0;
    previousState = 0;
}

UiControl::UiControl(const void* itemData) : UiItem(itemData) {
    state = 0;
    previousState = 0;
}

UiEditControl::UiEditControl(int32_t atX, int32_t atY, int32_t top, int32_t bottom, int32_t left,
                             int32_t right, uint32_t textFlags) {
    x = atX;
    y = atY;
    box = R0EditBoxCreate(atX, atY, left, top, right, bottom, textFlags, RenderWindow());
    Finish(UI_EDIT_INACTIVE);
}

UiEditControl::UiEditControl(const void* itemData, const void* storedText) : UiControl(itemData) {
    const bool wide = storedText != nullptr && ReadU32(storedText, 4) == R0_TEXT_UTF16;
    const uint32_t textFlags = ReadU32(itemData, 68) | (wide ? uint32_t(R0_CAMERA_TEXT_WIDE) : 0u);
    // The record holds the rectangle as top, bottom, left, right from offset 72, while the box
    // takes left, top, right, bottom.
    box = R0EditBoxCreate(x, y, int32_t(ReadU32(itemData, 80)), int32_t(ReadU32(itemData, 72)),
                          int32_t(ReadU32(itemData, 84)), int32_t(ReadU32(itemData, 76)), textFlags,
                          RenderWindow());
    if (box != nullptr) {
        const uint32_t fontId = ReadU32(itemData, 20);
        if (fontId != NO_FONT) {
            // The font's record is taken from the resource manager and has to be given back once:
            // by the destructor or SetFontStyle when a font was made from it, or right here when
            // that failed.
            void* record = RsResourceManager::GetFont(fontId);
            R0Font* font = record != nullptr
                               ? R0FontCreateFromResource(record, int32_t(ReadU32(itemData, 24)),
                                                          int32_t(ReadU32(itemData, 28)),
                                                          ReadU32(itemData, 32))
                               : nullptr;
            if (font != nullptr) {
                R0EditBoxSetFont(box, font, true);
                fontResourceId = int32_t(fontId);
            } else if (record != nullptr) {
                RsResourceManager::ReleaseFont(fontId);
            }
        }
        UtString value;
        if (storedText != nullptr)
            UtStrSetBytes(value.Buffer(),
                          static_cast<const uint8_t*>(storedText) + STORED_TEXT_HEADER,
                          ReadU32(storedText, 12), ReadU32(storedText, 4));
        R0EditBoxSetText(box, &value);
        const float textColor[3] = {ReadF32(itemData, 36), ReadF32(itemData, 40),
                                    ReadF32(itemData, 44)};
        const float background[3] = {ReadF32(itemData, 52), ReadF32(itemData, 56),
                                     ReadF32(itemData, 60)};
        R0EditBoxSetColors(box, textColor, background);
    }
    Finish(int32_t(ReadU32(itemData, 88)));
}

void UiEditControl::Finish(int32_t initialState) {
    if (box == nullptr)
        return;
    if (box->window != 0)
        R0WindowAttachEditControl(box->window, this);
    // A state the control does not know is reported and leaves it inactive.
    SetState(initialState);
    // Set after the initial state, so the focus taken by a control that starts active raises no
    // event through this callback. UI_EDIT_INACTIVE equals the state from the constructor, so
    // SetState does nothing for it.
    R0EditBoxSetCallback(box, UiEditControlCallBack, this);
    RsResourceManager::RegisterNativeControl(box);
}

UiEditControl::~UiEditControl() {
    // Out of the interface before the render item's object goes.
    if (ui != nullptr)
        ui->Remove(this);
    // Null after ForgetEditBox, so a box the level has already destroyed is not destroyed again.
    // Unregistering comes first, so the manager does not keep a dead box.
    if (box != nullptr) {
        RsResourceManager::UnregisterNativeControl(box);
        R0EditBoxDestroy(box);
        box = nullptr;
    }
    if (fontResourceId != -1) {
        RsResourceManager::ReleaseFont(uint32_t(fontResourceId));
        fontResourceId = -1;
    }
}

void UiEditControl::ForgetEditBox() {
    // Cleared before the refresh, so that GetRenderType and GetRenderObject already answer 0 and
    // null when the render item is brought up to date.
    box = nullptr;
    if (renderItem != nullptr)
        RefreshRenderItem();
}

void UiEditControl::SetState(int32_t value) {
    if (value == state)
        return;
    switch (value) {
    case UI_EDIT_INACTIVE:
        previousState = state;
        state = value;
        R0EditBoxSetState(box, R0_EDIT_HIDDEN);
        return;
    case UI_EDIT_ACTIVE:
        // The state is stored before the focus moves: a focus event that arrives during the call
        // enters SetState again with the same value, and returns at its first test. Without this
        // order the two could keep calling each other.
        previousState = state;
        state = value;
        R0EditBoxSetState(box, R0_EDIT_ACTIVE);
        if (box != nullptr)
            R0EditBoxSetFocus(nullptr, box);
        return;
    default:
        UtDebugPrint("WARNING: UiEditControl::SetState -- State type %d unsupported!!\n", value);
        return;
    }
}

uint32_t UiEditControl::GetRenderType() {
    return box != nullptr ? uint32_t(R0_RENDER_ITEM_EDIT) : 0u;
}

void* UiEditControl::GetRenderObject() {
    return box;
}

void UiEditControl::Draw() {
    if (renderItem == nullptr || !R0RenderItemIsVisible(renderItem))
        return;
    MpVector3D scale;
    GetScreenScale(&scale);
    R0RenderItemDraw(renderItem, R0RenderItemGetMatrix(renderItem), &scale);
}

void UiEditControl::DrawToTexture(int32_t texture) {
    // Unlike Draw this does not ask whether the item is visible, so a hidden control can still be
    // drawn to a texture.
    if (renderItem == nullptr)
        return;
    MpVector3D scale;
    GetScreenScale(&scale);
    R0RenderItemDrawToTexture(renderItem, R0RenderItemGetMatrix(renderItem), &scale, texture);
}

bool UiEditControl::HitTest(int32_t hitX, int32_t hitY, const ClRay*) {
    // The box is tested by screen point, matrix and scale; the ray goes unused.
    if (!GetCursorInteractive() || renderItem == nullptr || box == nullptr)
        return false;
    MpVector3D scale;
    GetScreenScale(&scale);
    return R0EditBoxHitTest(box, hitX, hitY, R0RenderItemGetMatrix(renderItem), &scale) != 0;
}

void UiEditControl::GetText(UtString* out) {
    // The out text is assigned in both cases, so no old content stays in it when there is no box.
    const UtString* value = box != nullptr ? R0EditBoxGetText(box) : nullptr;
    if (value != nullptr)
        *out = *value;
    else
        *out = UtString("");
}

void UiEditControl::SetText(const UtString& value) {
    R0EditBoxSetText(box, &value);
}

void UiEditControl::GetTextColor(float out[4]) const {
    // Without a box the array is left as it was, so the caller has to fill it first.
    if (box != nullptr)
        R0EditBoxGetColors(box, out, nullptr);
}

void UiEditControl::SetTextColor(const float rgb[3]) {
    R0EditBoxSetColors(box, rgb, nullptr);
}

void UiEditControl::GetBackgroundColor(float out[4]) const {
    if (box != nullptr)
        R0EditBoxGetColors(box, nullptr, out);
}

void UiEditControl::SetBackgroundColor(const float rgb[3]) {
    R0EditBoxSetColors(box, nullptr, rgb);
}

uint16_t UiEditControl::GetTransparency() {
    // One flag bit holds two modes: anything but R0_CAMERA_TEXT_TRANS_NONE clears it in
    // SetTransparency and reads back here as R0_CAMERA_TEXT_TRANS_BG.
    return box != nullptr && (R0EditBoxGetFlags(box) & R0_CAMERA_TEXT_OPAQUE)
               ? R0_CAMERA_TEXT_TRANS_NONE
               : R0_CAMERA_TEXT_TRANS_BG;
}

void UiEditControl::SetTransparency(uint16_t mode) {
    if (box == nullptr)
        return;
    const uint32_t old = R0EditBoxGetFlags(box);
    R0EditBoxSetFlags(box, mode == R0_CAMERA_TEXT_TRANS_NONE ? old | R0_CAMERA_TEXT_OPAQUE
                                                             : old & ~R0_CAMERA_TEXT_OPAQUE);
}

R0Font* UiEditControl::GetFontStyle() {
    return R0EditBoxGetFont(box);
}

void UiEditControl::SetFontStyle(R0Font* font) {
    if (box == nullptr || font == R0EditBoxGetFont(box))
        return;
    // A font of the control's own resource goes with its owning record.
    R0EditBoxSetFont(box, font, false);
    // The box already uses the new font here, so releasing the old resource takes nothing from
    // under it.
    if (fontResourceId != -1) {
        RsResourceManager::ReleaseFont(uint32_t(fontResourceId));
        fontResourceId = -1;
    }
}

uint32_t UiEditControl::GetAlignmentFlags() {
    return box != nullptr ? R0EditBoxGetFlags(box) & R0_CAMERA_TEXT_ALIGN_MASK : 0;
}

void UiEditControl::SetAlignmentFlags(uint32_t value) {
    if (box == nullptr)
        return;
    const uint32_t old = R0EditBoxGetFlags(box);
    R0EditBoxSetFlags(box,
                      (old & ~R0_CAMERA_TEXT_ALIGN_MASK) | (value & R0_CAMERA_TEXT_ALIGN_MASK));
}

void UiEditControl::GetRect(int32_t* top, int32_t* bottom, int32_t* left, int32_t* right) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    R0EditBoxGetRect(box, &l, &t, &r, &b);
    *top = t;
    *bottom = b;
    *left = l;
    *right = r;
}

void UiEditControl::SetRect(int32_t top, int32_t bottom, int32_t left, int32_t right) {
    R0EditBoxSetRect(box, left, top, right, bottom);
}

void UiEditControl::FitRect() {
    if (box == nullptr)
        return;
    R0Font* font = R0EditBoxGetFont(box);
    if (font == nullptr)
        return;
    const UtString* text = R0EditBoxGetText(box);
    // Without a device context or text the size stays 1 by 1, which gives the rectangle 0, 0, 0,
    // 0.
    int32_t width = 1, height = 1;
    const HostDc dc = HostDcCreateMemory();
    if (dc != 0 && text != nullptr) {
        const HostFont previous = HostDcSelectFont(dc, font->native);
        // Measured on a copy, as the change to UTF-16 would otherwise alter the box's own text.
        UtString copy(*text);
        UtStrSetEncoding(copy.Buffer(), R0_TEXT_UTF16);
        HostRect rect{0, 0, 0, 0};
        const auto* units =
            reinterpret_cast<const char16_t*>(UtStrGetRawChars(copy.Buffer(), nullptr));
        if (units != nullptr) {
            // HOST_DT_CALCRECT only measures and draws nothing; HOST_DT_NOPREFIX keeps an
            // ampersand as a character instead of an underline mark.
            HostDrawTextW(dc, units, int32_t(UtStrGetCharCount(copy.Buffer())), &rect,
                          HOST_DT_CALCRECT | HOST_DT_NOPREFIX);
            width = std::max(rect.right - rect.left, 1);
            height = std::max(rect.bottom - rect.top, 1);
        }
        // The old font goes back before the context is deleted, so the box's font is not left
        // selected in it.
        if (previous != 0)
            HostDcSelectFont(dc, previous);
    }
    if (dc != 0)
        HostDcDeleteMemory(dc);
    // The edges are inclusive: text measured as 120 by 16 gives right 119 and bottom 15.
    SetRect(0, height - 1, 0, width - 1);
}

uint8_t UiEditControl::GetClipping() {
    UtDebugPrint("WARNING: UiEditControl::GetClipping -- Unsupported... Always true!!\n");
    return 1;
}

void UiEditControl::SetClipping(bool) {
    UtDebugPrint("WARNING: UiEditControl::SetClipping -- Unsupported... Always true!!\n");
}

void UiEditControl::SetTextChanged() {
    R0EditBoxSyncText(box, false);
}

void UiEditControlCallBack(R0EditBox*, int32_t event, int32_t, void* userData) {
    auto* control = static_cast<UiEditControl*>(userData);
    // Events before the control is in an interface are dropped whole, so a focus change then
    // leaves the state alone too.
    if (control == nullptr || control->GetInterface() == nullptr)
        return;
    UiEvent uiEvent;
    uiEvent.kind = UI_EVENT_EDIT;
    uiEvent.ui = control->GetInterface();
    uiEvent.item = control;
    uint16_t action = 0;
    switch (event) {
    case R0_EDIT_EVENT_ENTER:
        action = UI_EDIT_ACTION_ENTER;
        UtDebugPrint("UiEditControlCallBack -- Enter pressed.\n");
        break;
    case R0_EDIT_EVENT_ESCAPE:
        action = UI_EDIT_ACTION_ESCAPE;
        UtDebugPrint("UiEditControlCallBack -- Escape/Cancel pressed.\n");
        break;
    case R0_EDIT_EVENT_TEXT_CHANGED:
        action = UI_EDIT_ACTION_TEXT_CHANGED;
        UtDebugPrint("UiEditControlCallBack -- Text changed.\n");
        break;
    case R0_EDIT_EVENT_FOCUS_IN:
        // The state is changed before the event goes out, so handlers run with the new one in
        // place.
        control->SetState(UI_EDIT_ACTIVE);
        action = UI_EDIT_ACTION_FOCUS_RECEIVED;
        UtDebugPrint("UiEditControlCallBack -- Focus received.\n");
        break;
    case R0_EDIT_EVENT_FOCUS_OUT:
        control->SetState(UI_EDIT_INACTIVE);
        action = UI_EDIT_ACTION_FOCUS_LOST;
        UtDebugPrint("UiEditControlCallBack -- Focus lost.\n");
        break;
    default:
        return;
    }
    uiEvent.action = action;
    UiInterface* ui = uiEvent.ui;
    if (UiEventFunction callback = ui->GetEventCallback())
        callback(&uiEvent);
    if (UiEventListener* listener = ui->GetEventListener())
        listener->HandleEvent(&uiEvent);
}
