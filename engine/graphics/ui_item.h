// UI items: the base of every interface element, and the text item.
#pragma once

#include "engine/util/ut_string.h"

#include <cstdint>

class ObPosition;
class UiInterface;
struct R0Font;

// Item flags.
enum : uint32_t {
    UI_ITEM_CURSOR_INTERACTIVE = 0x1,
    UI_ITEM_VISIBLE = 0x2,
    UI_ITEM_PIXEL_ALPHA = 0x4,
    UI_CONTROL_MARK = 0x8,
    UI_TEXT_CLIPPING = 0x10,
    UI_TEXT_NO_BACKGROUND = 0x20,
};

struct UiRect {
    int32_t x, y, width, height;
};

class UiItem {
  public:
    UiItem() = default;
    // From the item data of an interface record (native order): flag bits
    // 0-2, the type id (u32 at 4), the priority (8) and the position (s32 at
    // 12 and 16).
    explicit UiItem(const void* itemData);
    virtual ~UiItem(); // its script handle dies with it
    UiItem(const UiItem&) = delete;
    UiItem& operator=(const UiItem&) = delete;

    UiInterface* GetInterface() const { return ui; }
    int32_t GetPriority() const { return priority; }
    void SetPriority(int32_t value); // re-sorts the interface's list
    // The attached object is kept by its handle: one that has been
    // destroyed reads as none.
    ObPosition* GetObject() const;
    void SetObject(ObPosition* value);
    void GetPosition(int32_t* outX, int32_t* outY) const {
        *outX = x;
        *outY = y;
    }
    void SetPosition(int32_t newX, int32_t newY) {
        x = newX;
        y = newY;
    }
    int32_t GetState() const { return state; }
    void SetState(int32_t value) {
        previousState = state;
        state = value;
    }
    uint8_t GetVisibility() const { return (flags & UI_ITEM_VISIBLE) != 0; }
    void SetVisibility(bool on) { SetFlag(UI_ITEM_VISIBLE, on); }
    uint8_t GetCursorInteractive() const { return (flags & UI_ITEM_CURSOR_INTERACTIVE) != 0; }
    void SetCursorInteractive(bool on) { SetFlag(UI_ITEM_CURSOR_INTERACTIVE, on); }
    uint8_t GetPixelAlphaCheck() const { return (flags & UI_ITEM_PIXEL_ALPHA) != 0; }
    void SetPixelAlphaCheck(bool on) { SetFlag(UI_ITEM_PIXEL_ALPHA, on); }
    void SetFlag(uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

    int32_t typeId = -1;
    uint32_t flags = UI_ITEM_VISIBLE;
    uint32_t objectHandle = 0;
    UiInterface* ui = nullptr;
    int32_t priority = 0;
    int32_t state = 0;
    int32_t previousState = 0;
    int32_t x = 0, y = 0;
};

// What the text item and the edit control share.
struct UiTextState {
    UtString text;
    float textColor[4] = {0, 0, 0, 1};
    float backgroundColor[4] = {1, 1, 1, 1};
    R0Font* font = nullptr;
    uint32_t alignment = 0;
    UiRect rect = {0, 0, 0, 0};
};

class UiText : public UiItem {
  public:
    UiText() = default;
    // The item data and the stored string record that follows the item in
    // its interface record (null: none).
    UiText(const void* itemData, const void* storedText);
    void GetText(UtString* out) { *out = s.text; }
    void SetText(const UtString& value) { s.text = value; }
    void SetTextColor(const float color[4]); // alpha forced to 1
    uint32_t GetTransparency() const { return (flags & UI_TEXT_NO_BACKGROUND) ? 2 : 0; }
    void SetTransparency(uint32_t mode) { SetFlag(UI_TEXT_NO_BACKGROUND, mode == 2); }
    void SetFontStyle(R0Font* font) { s.font = font; }
    void SetAlignmentFlags(uint32_t value) { s.alignment = value & 0xF; }
    void SetRect(const UiRect& rect) { s.rect = rect; }
    // The rectangle the text takes when drawn: 8 by 16 pixels a character.
    UiRect GetRenderRect();
    void FitRect();
    void SetClipping(bool on) { SetFlag(UI_TEXT_CLIPPING, on); }
    uint8_t GetClipping() const { return (flags & UI_TEXT_CLIPPING) != 0; }

    UiTextState s;
};

// An item's event callback: (item, event, value, the item's user data).
using UiEventCallback = int32_t (*)(UiItem* item, int32_t event, int32_t value, void* userData);
constexpr int32_t UI_EVENT_TEXT_CHANGED = 10; // an edit control's text was edited
