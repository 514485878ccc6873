// Controls of the interface layer and the edit control with its native
// edit window.
#pragma once

#include "engine/graphics/ui_item.h"
#include "engine/util/ut_string.h"

class UiControl : public UiItem {};

// An edit control's event callback: (item, event, value, the item's user
// data).
using UiEventCallback = int32_t (*)(UiItem* item, int32_t event, int32_t value, void* userData);
constexpr int32_t UI_EVENT_TEXT_CHANGED = 10; // an edit control's text was edited

struct UiRect {
    int32_t x, y, width, height;
};

// The edit control's text, colours, font, alignment and rectangle.
struct UiTextState {
    UtString text;
    float textColor[4] = {0, 0, 0, 1};
    float backgroundColor[4] = {1, 1, 1, 1};
    R0Font* font = nullptr;
    uint32_t alignment = 0;
    UiRect rect = {0, 0, 0, 0};
};

class UiEditControl : public UiItem {
  public:
    UiEditControl() = default;
    UiEditControl(const void* itemData, const void* storedText);
    // Window glue: the native edit window reports a text change (the mark
    // stays until the interface takes it) and asks for its two colours.
    void SetTextChanged() { textChanged = true; }
    bool TakeTextChanged() {
        const bool was = textChanged;
        textChanged = false;
        return was;
    }
    void SetEventCallback(UiEventCallback callback, void* data) {
        eventCallback = callback;
        userData = data;
    }
    UiEventCallback GetEventCallback() const { return eventCallback; }
    void* GetUserData() const { return userData; }
    void GetTextColor(float out[4]) const;       // RGBA floats
    void GetBackgroundColor(float out[4]) const; // RGBA floats
    bool textChanged = false;
    UiEventCallback eventCallback = nullptr;
    void* userData = nullptr;

    void GetText(UtString* out) { *out = s.text; }
    void SetText(const UtString& value) { s.text = value; }
    void SetTextColor(const float color[4]);
    void SetBackgroundColor(const float color[4]);
    void FitRect();
    uint8_t GetClipping() const { return clipping ? 1 : 0; }
    void SetClipping(bool on) { clipping = on; }

    UiTextState s;
    uint32_t transparency = 0;
    bool clipping = false;
};
