// Interface items: the base of every element of an interface, and the text
// item drawn through a text record.
//
// An item is free (no interface, no render item) or in exactly one
// interface, where it owns one render item of the interface's render list.
// The item and its scene object point at each other; the item owns the
// object (deleting the item kills it) and its two contact infos. Main
// thread only.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class ClContactInfo;
class ObPosition;
class UiInterface;
class UtString;
struct ClRay;
struct R0CameraText;
struct R0Font;
struct R0RenderItem;
struct RsRecord;

// Item flags.
enum : uint32_t {
    UI_ITEM_CURSOR_INTERACTIVE = 0x1, // takes part in hit tests
    UI_ITEM_VISIBLE = 0x2,
    UI_ITEM_PIXEL_ALPHA = 0x4, // hit tests of sprites test the pixel's alpha
    UI_CONTROL_MARK = 0x8,     // the controls' mark
};

// The smallest depth an item's render item takes.
constexpr float UI_ITEM_MIN_DEPTH = 0.00001f;

class UiItem {
  public:
    // Made in code: type id -1, visible only.
    explicit UiItem(int32_t priority = 0);
    // From the item data of an interface record (native order): {u32 flags,
    // u32 type id, u32 priority, s32 x, s32 y}. Always checks pixel alpha;
    // flag bits 1 and 0 give visible and cursor-interactive.
    explicit UiItem(const void* itemData);
    // Leaves its interface, kills its object, deletes its contact infos;
    // its script handle dies with it.
    virtual ~UiItem();
    UiItem(const UiItem&) = delete;
    UiItem& operator=(const UiItem&) = delete;

    virtual ObPosition* GetObject();
    // Forgets the old object (unbinding it) and binds the new one (null:
    // none), which joins the interface's object queue.
    virtual void SetObject(ObPosition* object);
    virtual void GetPosition(int32_t* outX, int32_t* outY);
    // Laid out at once when the interface was laid out in this frame.
    virtual void SetPosition(int32_t newX, int32_t newY);
    // The object's scale, else the render item's, else (1, 1, 1).
    virtual void GetScale(MpVector3D* out);
    virtual void SetScale(const MpVector3D& value);
    // The render item's depth (0 without one).
    virtual float GetDepth();
    // -1 (nothing changed) below 0.00001 or without render item, else 0.
    virtual int32_t SetDepth(float depth);
    virtual int32_t GetState();
    virtual void SetState(int32_t value);
    // The nearest contact of the last ray hit test; null when none.
    virtual ClContactInfo* GetContactInfo();
    // The render-item kind the item needs: 1 for an attached drawable with
    // a model, else 0.
    virtual uint32_t GetRenderType();
    // What the render item draws: the drawable's model, or null.
    virtual void* GetRenderObject();
    // The drawable's model is a flip-book.
    virtual bool IsSprite();
    // The scale the item is drawn at on the screen: sprites are scaled by
    // the interface.
    virtual void GetScreenScale(MpVector3D* out);
    virtual void Draw();
    virtual void DrawToTexture(int32_t texture);
    // True when the item lies under the mouse.
    virtual bool HitTest(int32_t x, int32_t y, const ClRay* ray);

    UiInterface* GetInterface() const { return ui; }
    int32_t GetType() const { return typeId; }
    int32_t GetPriority() const { return priority; }
    // Re-sorts the interface's render list.
    void SetPriority(int32_t value);
    uint8_t GetVisibility() const { return (flags & UI_ITEM_VISIBLE) != 0; }
    void SetVisibility(bool on);
    uint8_t GetCursorInteractive() const { return (flags & UI_ITEM_CURSOR_INTERACTIVE) != 0; }
    void SetCursorInteractive(bool on);
    uint8_t GetPixelAlphaCheck() const { return (flags & UI_ITEM_PIXEL_ALPHA) != 0; }
    void SetPixelAlphaCheck(bool on);
    void SetFlag(uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
    R0RenderItem* GetRenderItem() const { return renderItem; }
    // The spare contact info of the ray tests (owned; null: none) and the
    // flags or-ed into both contact infos' result flags before a ray test.
    void SetContactInfos(ClContactInfo* first, ClContactInfo* spare);
    void SetContactQueryFlags(uint32_t value) { contactQueryFlags = value; }

    int32_t typeId = -1;
    uint32_t flags = UI_ITEM_VISIBLE;
    int32_t x = 0, y = 0;
    int32_t priority = 0;
    UiInterface* ui = nullptr;
    ObPosition* object = nullptr;
    R0RenderItem* renderItem = nullptr;
    ClContactInfo* contactInfo = nullptr;
    ClContactInfo* spareContactInfo = nullptr;
    uint32_t contactQueryFlags = 0;
    int32_t state = 0;
    int32_t previousState = 0;

  protected:
    // The render item's kind and drawn object from GetRenderType and
    // GetRenderObject.
    void RefreshRenderItem();
    // The render item into the texture at the scale, from the viewport's
    // pixels to the texture's.
    void DrawIntoTexture(int32_t texture, MpVector3D scale);

  private:
    bool RayTest(const ClRay* ray, uint32_t pixelAlpha, ObPosition* object, float* bestDepth);
    friend class UiInterface;
};

// Text items: a text record (owned) drawn at the item's place.
class UiText : public UiItem {
  public:
    // Made in code with a new text record of those text flags.
    explicit UiText(uint32_t textFlags = 0, int32_t priority = 0);
    // From the item data of a text item record {item data, font id, font
    // width, height, style, text RGBA, background RGBA, text flags, top,
    // bottom, left, right} and the stored string record that follows it
    // (null: none). The font comes from the font resource when it can.
    UiText(const void* itemData, const void* storedText);
    // Destroys the text record and a font that came from a resource.
    ~UiText() override;

    uint32_t GetRenderType() override;
    void* GetRenderObject() override;
    bool IsSprite() override { return true; }
    void Draw() override;
    void DrawToTexture(int32_t texture) override;
    // Inside the text record's given rectangle scaled by the screen scale.
    bool HitTest(int32_t x, int32_t y, const ClRay* ray) override;

    void GetText(UtString* out);
    void SetText(const UtString& value);
    void GetTextColor(float out[4]);
    void SetTextColor(const float rgb[3]); // alpha 1
    void GetBackgroundColor(float out[4]);
    void SetBackgroundColor(const float rgb[3]); // alpha 1
    // 2 with an opaque background, else 0.
    uint16_t GetTransparency();
    void SetTransparency(uint16_t mode);
    R0Font* GetFontStyle();
    // The font is not owned; one that came from a resource is given back.
    void SetFontStyle(R0Font* font);
    uint32_t GetAlignmentFlags();
    void SetAlignmentFlags(uint32_t value);
    // Inclusive pixels.
    void GetRect(int32_t* top, int32_t* bottom, int32_t* left, int32_t* right);
    void SetRect(int32_t top, int32_t bottom, int32_t left, int32_t right);
    // The extent the text needs, from the current rectangle's left and top.
    void GetRenderRect(int32_t* top, int32_t* bottom, int32_t* left, int32_t* right);
    // Top 0, left 0, bottom and right the rendered extent less 1 (0 for
    // an empty extent).
    void FitRect();
    uint8_t GetClipping();
    void SetClipping(bool on);
    R0CameraText* GetTextRecord() const { return text; }
    int32_t GetFontResourceId() const { return fontResourceId; }

  private:
    R0CameraText* text = nullptr;
    int32_t fontResourceId = -1;
};

// Prepares a stored text record (kind 15) of `bytes` bytes: sub-kind 0
// holds one stored string {flags, encoding, reserved, length in bytes,
// capacity, character word} with its characters inline after it. 0, or
// -3010 (nothing changed) for another sub-kind, an encoding other than
// 8-bit or UTF-16, or characters past the record; the character word
// becomes 0 (the characters are always the inline ones).
int32_t R0StoredTextPrepare(RsRecord* record, uint32_t bytes);
