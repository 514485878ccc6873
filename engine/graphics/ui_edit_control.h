// Controls of the interface layer and the edit control with its native
// edit window.
#pragma once

#include "engine/graphics/ui_item.h"

class UiControl : public UiItem {};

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
