// Controls of the interface layer and the edit control with its native
// edit window.
#pragma once

#include "engine/graphics/ui_item.h"

#include <cstdint>

struct R0EditBox;

// The small base of interactive items: a state pair and the mark (item
// flag UI_CONTROL_MARK).
class UiControl : public UiItem {
  public:
    explicit UiControl(int32_t priority = 0);
    explicit UiControl(const void* itemData);
    uint8_t GetMark() const { return (flags & UI_CONTROL_MARK) != 0 ? 1 : 0; }
    void SetMark(bool on) { SetFlag(UI_CONTROL_MARK, on); }
};

// Control states: inactive (the engine draws the text) and active (the
// native window is shown and has the focus).
enum : int32_t {
    UI_EDIT_INACTIVE = 0,
    UI_EDIT_ACTIVE = 3,
};

// Actions of the edit control's events (kind UI_EVENT_EDIT).
enum : uint16_t {
    UI_EDIT_ACTION_ENTER = 4,
    UI_EDIT_ACTION_ESCAPE = 5,
    UI_EDIT_ACTION_TEXT_CHANGED = 6,
    UI_EDIT_ACTION_FOCUS_LOST = 7,
    UI_EDIT_ACTION_FOCUS_RECEIVED = 8,
};

// The text-entry item: an edit box (owned) registered with the level while
// it lives.
class UiEditControl : public UiControl {
  public:
    // At (x, y) with the rectangle and text flags; the window is a child of
    // the render window.
    UiEditControl(int32_t x, int32_t y, int32_t top, int32_t bottom, int32_t left, int32_t right,
                  uint32_t textFlags);
    // From an edit item record's data and the stored string record that
    // follows it (null: none).
    UiEditControl(const void* itemData, const void* storedText);
    ~UiEditControl() override;

    void SetState(int32_t value) override;
    uint32_t GetRenderType() override;
    void* GetRenderObject() override;
    bool IsSprite() override { return true; }
    void Draw() override;
    void DrawToTexture(int32_t texture) override;
    bool HitTest(int32_t x, int32_t y, const ClRay* ray) override;

    // Reads the window's text first.
    void GetText(UtString* out);
    void SetText(const UtString& value);
    void GetTextColor(float out[4]) const;
    void SetTextColor(const float rgb[3]);
    void GetBackgroundColor(float out[4]) const;
    void SetBackgroundColor(const float rgb[3]);
    uint16_t GetTransparency();
    void SetTransparency(uint16_t mode);
    R0Font* GetFontStyle();
    void SetFontStyle(R0Font* font);
    uint32_t GetAlignmentFlags();
    void SetAlignmentFlags(uint32_t value);
    void GetRect(int32_t* top, int32_t* bottom, int32_t* left, int32_t* right);
    void SetRect(int32_t top, int32_t bottom, int32_t left, int32_t right);
    // The rectangle of the window's text measured in the control's font.
    void FitRect();
    uint8_t GetClipping();
    void SetClipping(bool on);

    // The window's text changed: the box's text follows it.
    void SetTextChanged();
    R0EditBox* GetEditBox() const { return box; }
    // The level's end destroyed the box: the control stays without one.
    void ForgetEditBox();
    int32_t GetFontResourceId() const { return fontResourceId; }

  private:
    void Finish(int32_t initialState);
    R0EditBox* box = nullptr;
    int32_t fontResourceId = -1;
};

// The edit box's callback of every edit control: turns the box's events into
// the interface's events.
void UiEditControlCallBack(R0EditBox* box, int32_t event, int32_t value, void* control);
