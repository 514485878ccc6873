// Drawn controls of the U3D toolkit: items whose look lives on a drawable
// scene object kept beside the item (not attached to it, so the interface
// neither lays it out nor draws it; the scene does), and the buttons built
// on them: a button state with a click sound and a linked item, state
// pictures (textures or look codes), a press movement and a label drawn
// into the texture. Main thread only.
#pragma once

#include "engine/graphics/ui_edit_control.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ObDraw;
struct R0Font;

// Look codes: a state picture that names a look instead of a texture.
enum : uint32_t {
    U3D_LOOK_FIRST = 0xFFF0,
    U3D_LOOK_TINT_GREY4 = 0xFFF5,   // material colour 0.4, mode 1
    U3D_LOOK_TINT_GREY1 = 0xFFF6,   // material colour 0.1, mode 1
    U3D_LOOK_TINT_WHITE = 0xFFF7,   // material colour 1.0, mode 1
    U3D_LOOK_VERTEX_GREY7 = 0xFFF8, // vertex colour 0.7, mode 4
    U3D_LOOK_VERTEX_GREY4 = 0xFFF9, // vertex colour 0.4, mode 4
    U3D_LOOK_VERTEX_WHITE = 0xFFFA, // vertex colour 1.0, mode 4
    U3D_LOOK_MODE_1 = 0xFFFB,
    U3D_LOOK_MODE_5 = 0xFFFC,
    U3D_LOOK_MODE_4 = 0xFFFD,
    U3D_LOOK_MODE_7 = 0xFFFE,
    U3D_LOOK_MODE_6 = 0xFFFF,
};

// The collision query's hit.
constexpr int32_t U3D_RAY_HIT = 6002;
// The depth of the screen point a screen ray is cast to.
constexpr float U3D_SCREEN_RAY_DEPTH = 100.0f;

class U3DDraw : public UiControl {
  public:
    U3DDraw();
    // Releases an owned texture; the object is not killed.
    ~U3DDraw() override;

    using UiItem::SetObject;
    ObPosition* GetObject() override;
    ClContactInfo* GetContactInfo() override { return &contact; }
    void Draw() override {}
    bool HitTest(int32_t x, int32_t y, const ClRay* ray) override;

    // Forgets object, textures and word (nothing is released).
    virtual void ClearObject();
    // An object that is not drawable is killed and none is kept.
    virtual void SetObjectFromResource(uint32_t resourceId);
    // The live object whose instance id the name stands for (8-bit text);
    // none when the name is unknown or the object is not drawable.
    virtual void SetObjectByName(const char* name);
    virtual void SetObject(ObDraw* value);
    // Leaves the interface; with kill the object is killed. Releases the
    // overlay texture, and the texture when owned.
    virtual void Detach(bool kill);
    // The ray against the object; on a hit the first contact's texture
    // coordinates come from the box of the object's collision shape.
    virtual bool RayHit(const MpVector3D& start, const MpVector3D& end);
    // From channel 0's camera through the screen point.
    virtual bool ScreenHit(int32_t x, int32_t y);
    // From the first contact of the last hit; false without one. Any output
    // may be null.
    virtual bool GetHitInfo(MpVector3D* position, MpVector3D* normal, int32_t* index, float* u,
                            float* v, int32_t* pixelX, int32_t* pixelY, int32_t* part);
    virtual void GetObjectPosition(MpVector3D* out);
    virtual void SetObjectPosition(const MpVector3D& value);
    // Depth <= 0: the object's own depth on the screen.
    virtual void MoveToScreen(int32_t x, int32_t y, float depth);
    // False when unchanged.
    virtual bool SetShown(bool on, bool activate);
    virtual void SetEnabled(bool on) { SetDisabled(!on); }
    virtual bool SetDisabled(bool on);
    // Not owned; a negative slot keeps the slot.
    virtual void SetTexture(int32_t handle, int32_t textureSlot);
    virtual int32_t GetTexture() { return texture; }
    virtual void Redraw();
    virtual void FillTextures(const float color[4]);
    virtual void SetWord(int32_t value) { word = value; }
    virtual int32_t GetWord() { return word; }

    ObDraw* GetDrawObject() const { return drawObject; }
    bool IsShown() const { return shown != 0; }
    bool IsDisabled() const { return disabled != 0; }
    int32_t GetSlot() const { return slot; }
    void SetOverlayTexture(int32_t handle) { overlayTexture = handle; }
    void SetSourceTexture(int32_t handle, int32_t width, int32_t height);
    int32_t GetTextureWidth() const { return textureWidth; }
    int32_t GetTextureHeight() const { return textureHeight; }

  protected:
    // The ray against the object into `info`: the hit point in the object's
    // space and the box of its collision shape. False without a hit.
    bool QueryRay(const MpVector3D& start, const MpVector3D& end, ClContactInfo* info,
                  uint32_t queryFlags);
    // The box of the first element of the object's collision shape.
    bool ShapeBox(MpVector3D* min, MpVector3D* max);
    // The two ends of the ray from channel 0's camera through (x, y).
    bool ScreenRay(int32_t x, int32_t y, MpVector3D* start, MpVector3D* end);

    ObDraw* drawObject = nullptr;
    int32_t texture = 0, overlayTexture = 0, sourceTexture = 0;
    int32_t textureWidth = 0, textureHeight = 0, sourceWidth = 0, sourceHeight = 0;
    int16_t slot = 0;
    ClContactInfo contact{1};
    uint8_t disabled = 0, shown = 0, textureOwned = 0;
    int32_t word = 0;
};

class U3DButtonBase : public U3DDraw {
  public:
    U3DButtonBase();
    void ClearObject() override;
    // A new state word is stored; down (not selected) plays the click
    // sound; the linked item takes the same word.
    void SetState(int32_t value) override;
    virtual void SetClickSound(uint32_t soundId) { clickSound = soundId; }
    virtual void SetLinkedItem(UiItem* item) { linkedItem = item; }
    virtual UiItem* GetLinkedItem() { return linkedItem; }
    void SetValues(int32_t a, int32_t b, int32_t c, int32_t d);
    uint32_t GetClickSound() const { return clickSound; }

  protected:
    uint32_t clickSound = 0xFFFFFFFF;
    int32_t values[4] = {};
    UiItem* linkedItem = nullptr;
};

class U3DButton : public U3DButtonBase {
  public:
    U3DButton();
    void ClearObject() override;
    void SetState(int32_t value) override;

    // Pictures of up, highlight, disabled and selected: look codes from
    // 0xFFF0 to 0xFFFF, other values texture resource ids. A depth other
    // than 0 moves the object that far against its forward direction while
    // down.
    virtual void SetStatePictures(int32_t textureSlot, uint32_t up, uint32_t highlight,
                                  uint32_t disabledPicture, uint32_t selected, float depth);
    // The same with texture handles, each also kept as that state's look
    // code but the selected one.
    virtual void SetStateTextures(int32_t textureSlot, int32_t up, int32_t highlight,
                                  int32_t disabledTexture, int32_t selected, float depth);
    virtual void ApplyLook(uint32_t code);
    // The rectangle is in texture pixels from (x, y); left >= right on a
    // textured control takes the texture's size.
    virtual void SetLabel(const UtString& text, int32_t x, int32_t y, int32_t left, int32_t right,
                          int32_t top, int32_t bottom, R0Font* font, uint32_t textFlags);
    virtual void SetLabelColors(const float up[4], const float down[4], const float highlight[4],
                                const float disabledColor[4], const float fifth[4],
                                bool letterHighlight, int32_t firstLetter, int32_t letterCount,
                                bool endingHighlight);
    // Right edge in, bottom edge out; never in state 4100.
    virtual bool LabelHit(int32_t px, int32_t py);
    virtual bool ScreenLabelHit(int32_t x, int32_t y);
    virtual void SetLabelText(const UtString& text);
    virtual void RedrawAll() { Redraw(); }
    virtual void DrawLabel();
    // The label text's extent with the text flags into the label rectangle.
    virtual void MeasureLabel();

    void GetLabelRect(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) const;
    float GetPressDepth() const { return pressDepth; }
    int32_t GetStateTexture(int32_t i) const { return stateTextures[i]; }
    uint32_t GetLookCode(int32_t i) const { return lookCodes[i]; }

    // Indexes of the state pictures.
    enum : int32_t {
        PICTURE_UP = 0,
        PICTURE_DISABLED = 1,
        PICTURE_HIGHLIGHT = 2,
        PICTURE_SELECTED = 3
    };

  protected:
    // The picture of state i: its texture on the slot, else its look code.
    void ShowPicture(int32_t i);
    void ShowUpPicture();
    void PressPositions(float depth);
    // Draws count characters of the label from first, at x offset dx.
    void DrawLabelPart(int32_t target, int32_t first, int32_t count, int32_t dx,
                       const float color[4]);

    MpVector3D restPosition, pressedPosition;
    float pressDepth = 0;
    int32_t stateTextures[4] = {};
    uint32_t lookCodes[4] = {};
    int32_t labelX = 0, labelY = 0;
    int32_t labelLeft = 0, labelRight = 0, labelTop = 0, labelBottom = 0;
    R0Font* labelFont = nullptr;
    uint32_t labelFlags = 0;
    UtString labelText;
    float labelColors[5][4] = {};
    uint8_t letterHighlightOn = 0;
    int32_t highlightFirst = 0, highlightCount = 0;
    uint8_t endingHighlightOn = 0;
};
