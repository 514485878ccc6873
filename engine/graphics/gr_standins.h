// Entry points of the graphics runtime that are not built yet. Whoever builds
// the real function removes it here and from gr_standins.cpp.
#pragma once

#include "engine/util/ut_string.h"

#include <cstdint>
#include <string>
#include <vector>

// 0 when the rendering device is set up, -1 when no display mode could be set.
int32_t R0GrSystemInitializeDevice(uint32_t adapter, void* window, void* instance, uint32_t width,
                                   uint32_t height, uint32_t flags);
int32_t GrGraphicsManagerStartUp(uint8_t* flag);
void GrGraphicsManagerShutDown();
// The frame's graphics steps and the level switch's reset.
void GrGraphicsManagerUpdate();
void GrModelManagerUpdate();
void GrGraphicsManagerRender();
void GrGraphicsManagerResetLevel();

// Render channels of the graphics manager and the interface layer's items
// and screens, as the script natives use them. Each stand-in keeps the state
// its operations touch; the interface issue replaces them.
class ObCamera;
class ObPosition;
class UiInterface;
struct R0Font;

constexpr int32_t GR_CHANNEL_COUNT = 8;

// The channel's camera, or null for a bad channel.
ObCamera* GrGraphicsManagerGetChannelCamera(int32_t channel);
// Appends the interface to the channel's list and gives it the channel id:
// 0, or -1 for a bad channel.
int32_t GrGraphicsManagerAddInterface(int32_t channel, UiInterface* ui);
// Inserts the interface before the other one in the channel's list: 0, or
// -1 for a bad channel or another that is not in it.
int32_t GrGraphicsManagerInsertInterface(int32_t channel, UiInterface* ui, UiInterface* other);
// Unlinks the interface from its channel: 0, or -1 when it is in none.
int32_t GrGraphicsManagerRemoveInterface(UiInterface* ui);
// Stand-in state: the channel cameras and the head of each channel list.
void GrStandinSetChannelCamera(int32_t channel, ObCamera* camera);
UiInterface* GrStandinChannelHead(int32_t channel);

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
    // From the item data of an interface record (native order): the stand-in
    // keeps flag bits 0-2, the type id (u32 at 4), the priority (8) and the
    // position (s32 at 12 and 16).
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

class UiControl : public UiItem {};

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

class UiInterface {
  public:
    static constexpr int32_t CAPACITY = 32;
    UiInterface() : UiInterface(nullptr, CAPACITY) {}
    // From the 24-byte interface header of an interface record {u32 flags
    // (bits 0 and 1 kept), interface id (the type id), four s32 screen
    // rectangle} (null: none) with room for `capacity` items; Capacity() is
    // 0 when that room could not be allocated.
    UiInterface(const void* header, int32_t capacity);
    virtual ~UiInterface(); // deletes its items; its script handle dies with it
    UiInterface(const UiInterface&) = delete;
    UiInterface& operator=(const UiInterface&) = delete;

    void GetNativeResolution(int32_t* width, int32_t* height) const {
        *width = nativeWidth;
        *height = nativeHeight;
    }
    void SetNativeResolution(int32_t width, int32_t height) {
        nativeWidth = width;
        nativeHeight = height;
    }
    void GetOffset(int32_t* outX, int32_t* outY) const {
        *outX = offsetX;
        *outY = offsetY;
    }
    void SetOffset(int32_t newX, int32_t newY) {
        offsetX = newX;
        offsetY = newY;
    }
    // Appends an item that is in no interface yet, kept in priority order.
    bool Add(UiItem* item);
    void Remove(UiItem* item);
    // Leaves its channel and is deleted.
    void RemoveAndDelete();
    int32_t SizeOf() const { return count; }
    int32_t Capacity() const { return capacity; }
    UiItem* GetItemAt(int32_t position) const;
    UiItem* GetItem(int32_t typeId) const;
    UiInterface* Next() const { return next; }
    UiInterface* Previous() const { return previous; }
    void SetFront();
    void SetBack();
    void Forward();
    void Backward();
    uint8_t GetVisibility() const { return visible ? 1 : 0; }
    void SetVisibility(bool on) { visible = on; }
    uint8_t GetCursorInteractive() const { return (flags & 1) != 0; }
    void SetCursorInteractive(bool on) { flags = on ? (flags | 1) : (flags & ~1u); }
    void SortItems();

    int32_t typeId = -1;
    int32_t channelId = -1;
    uint32_t flags = 0;
    bool visible = true;
    int32_t nativeWidth = 640, nativeHeight = 480;
    int32_t offsetX = 0, offsetY = 0;
    int32_t rect[4] = {};
    UiItem** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    UiInterface* next = nullptr;     // towards the back of its channel list
    UiInterface* previous = nullptr; // towards the front
};
// Loaders of a level's prepared texture and material sets (mode 2: from the
// resource manager). Stand-ins: nothing is loaded, 0.
int32_t R0TextureSetLoad(void* record, uint32_t mode);
int32_t R0MaterialSetLoad(void* record, uint32_t mode);
// The window's size or the display changed: marks the current render camera
// for a resize; the result goes back to the window procedure.
int32_t R0GraphicsResize(int32_t clientWidth, int32_t clientHeight);

// Byte-order handler of the material-list form type: {u32, u32, u32 count,
// count entries of a u32 and twelve floats}. 0, or -3 when the entries do not
// fit the element (left as stored).
class UtEndian;
int32_t RsMlFmResConvert(void* element, uint32_t length, const UtEndian* converter);

// Cameras, text and textures of the graphics runtime as the resource
// manager's services use them. The stand-ins record their calls in
// GrStandinLog so that callers can be checked.
struct R0Camera {
    int32_t viewport[4] = {0, 0, 640, 480}; // left, top, right, bottom
    bool resizePending = false;             // the window's size changed since its last frame
};
struct R0Texture {
    int32_t references = 1;
    const void* record = nullptr;
};

R0Camera* R0CameraGetCurrent();
void R0CameraSetCurrent(R0Camera* camera);
void R0CameraClear(uint32_t flags, const float* colour);
void R0CameraBeginFrame();
void R0CameraEndScene();
void R0CameraEndFrame();
void R0CameraGetViewportRect(R0Camera* camera, int32_t edges[4]);
// Copies the kept back-buffer image of the last frame into the rectangle
// (left, top, right, bottom).
void R0CameraCopyBackBuffer(R0Camera* camera, const int32_t rect[4]);
void R0TextSetColors(const float foreground[4], const float background[4]);
void R0TextSetBitmapFont(int32_t font);
void R0TextDraw(const char* text, int32_t x, int32_t y);
// A texture from a "TrFm" element, or null for a null element.
R0Texture* R0TextureCreateFromRecord(const void* element, uint32_t a, void* b, uint32_t c,
                                     uint32_t d, uint32_t mode, uint32_t e);
// Drops one reference; the texture goes at zero.
void R0TextureRelease(R0Texture* texture);

struct GrStandinCall {
    std::string what; // "clear", "begin", "copy", "colors", "font", "text", "endscene", "endframe"
    int32_t x = 0, y = 0;
    float first[4] = {};
    float second[4] = {};
    std::string text;
    const void* subject = nullptr; // the record, texture or control a call is given
    uint32_t args[5] = {};         // its further arguments in order
};
std::vector<GrStandinCall>& GrStandinLog();

// A level's render settings as level loading hands them over.
struct GrLevelSettings {
    uint32_t count = 8;
    uint64_t value = 0;
    bool hasFloats = false;
    float floats[4] = {};
};
// The pending graphics context of the level being loaded (loader thread): 0.
int32_t GrGraphicsManagerCreateContext(const GrLevelSettings* settings);
// Level set-up at activation: 0.
int32_t GrGraphicsManagerInit(const GrLevelSettings* settings);
int32_t GrGraphicsManagerSetAmbientColor(float red, float green, float blue, float alpha);
void GrGraphicsManagerDiscardPending();

// ---- Textures by name, masks, fonts and native controls ----
// The stand-ins log their calls in GrStandinLog ("textureload",
// "texturecreate", "maskcopy", "fontcreate", "fontdestroy", "editdestroy",
// "mediadestroy", "flashdestroy") with their arguments.

// A texture file by name: a new texture, or null for an empty path.
R0Texture* R0TextureLoad(uint32_t location, const char* path, uint32_t kind, uint32_t last);
// A named texture: a new texture, or null for a size of 0.
R0Texture* R0TextureCreate(const char* name, uint32_t width, uint32_t height, uint32_t format,
                           uint32_t flags, uint32_t last);

// A private copy of a "MkFm" mask's pixels (from the current heap), or null
// for a null record or without memory. The stand-in reads no mask format:
// every copy is 8 x 8 pixels of 8 bits.
struct R0Bitmap;
R0Bitmap* R0MaskCopy(const void* record, uint32_t a, uint32_t b, uint32_t c);

// A font handle record with the native font made from a font record (the
// record from the current heap): null for a null record, when the host
// makes no font or without memory.
struct R0Font {
    uint64_t native = 0; // the host's font
    const void* record = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t style = 0;
};
R0Font* R0FontCreate(const void* record, int32_t width, int32_t height, uint32_t style);
// Deletes the native font, its script handle and the record; null is ignored.
void R0FontDestroy(R0Font* font);

// A control of the interface layer that owns a native window, by kind.
enum : uint32_t {
    R0_NATIVE_EDIT = 4,
    R0_NATIVE_MEDIA = 16,
    R0_NATIVE_FLASH = 32,
};
struct R0NativeControl {
    uint32_t kind = 0;
};
void R0EditItemDestroy(R0NativeControl* control);
void R0MediaItemDestroy(R0NativeControl* control);
void R0FlashItemDestroy(R0NativeControl* control);

// ---- Run-long graphics services, started and stopped by the platform's
// graphics glue (r0_graphics_glue.h) ----
// A stop runs on the calling thread's heap: heap 0 releases the service, a
// level heap forgets only that heap's share. The stand-ins keep the sizes
// they were started with (0 once released).
struct PR_LightList;
struct GrStandinServices {
    int32_t textureCapacity = 0;
    int32_t particles = 0;
    int32_t emitters = 0;
    bool nodePools = false;
    int32_t renderStateResets = 0;
    uint32_t videoMemory[3][4] = {}; // [query][kind] answers
};
GrStandinServices& GrStandinServiceState();
int32_t R0TextureTableStart(int32_t capacity);
void R0TextureTableStop();
int32_t R0ParticlesStart(int32_t particles, int32_t emitters);
void R0ParticlesStop();
// The two node pools of the runtime's render nodes.
int32_t R0NodePoolsStart();
void R0NodePoolsStop();
// The runtime's own light list, transformed into the scene lights each frame.
extern PR_LightList R0Lights;
// Sets the rendering layer's texture-format request from an image type:
// 1 -> 11; 3, 4, 5 -> 1; 6 -> 4; 7, 8, 10, 11 -> 16; 9 -> 8; others -> 0. 0.
int32_t R0TextureSetDefaultFormat(int32_t imageType);
// Video-memory figures in bytes: query total, available or free, of kind 2
// (video memory) or 3 (texture memory); 0 for anything else.
enum : int32_t { R0_GR_MEMORY_TOTAL = 0, R0_GR_MEMORY_AVAILABLE = 1, R0_GR_MEMORY_FREE = 2 };
uint32_t R0GrGetVideoMemory(int32_t query, int32_t kind);
// Sends the baseline render, texture-stage and sampler states again.
void R0GrResetRenderStates();
