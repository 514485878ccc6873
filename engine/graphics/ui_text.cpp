/*
 * Implements UiText, a UI item that wraps one camera text object holding the string, font,
 * colours, flags and rectangle. The accessors read from or write to that object and tolerate its
 * being null, so a failed creation leaves an item that holds no text. An item is built either from
 * bare flags or from stored item data plus a stored string record. fontResourceId records whether
 * the item owns its font: -1 means it does not, and another value names the font resource to
 * release. R0StoredTextPrepare checks a stored string record and clears one word in it.
 */
#include "engine/graphics/r0_camera_text.h"
#include "engine/graphics/r0_render_item.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/r0_text.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_string.h"

#include <cstddef>
#include <cstring>

namespace {

// As a signed value this is -1, the same value fontResourceId uses for a font the item does not
// own.
constexpr uint32_t NO_FONT = 0xFFFFFFFFu;

uint32_t ReadU32(const void* data, uint32_t offset) {
    // Copying through memcpy lets the offset be unaligned; the bytes are taken in the machine's
    // own order.
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, 4);
    return value;
}

float ReadF32(const void* data, uint32_t offset) {
    float value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, 4);
    return value;
}

// A stored string record: {flags, encoding, reserved, length in bytes,
// capacity, character word}, its characters after the header.
constexpr uint32_t STORED_TEXT_HEADER = 24;

bool IsWide(const void* storedText) {
    return storedText != nullptr && ReadU32(storedText, 4) == R0_TEXT_UTF16;
}

void TakeStoredText(UtString* text, const void* storedText) {
    // With no stored string the caller's text is left untouched, so the constructor goes on to set
    // a default-made UtString.
    if (storedText == nullptr)
        return;
    // The length at offset 12 is in bytes, not characters, and the encoding at offset 4 goes along
    // with it.
    UtStrSetBytes(text->Buffer(), static_cast<const uint8_t*>(storedText) + STORED_TEXT_HEADER,
                  ReadU32(storedText, 12), ReadU32(storedText, 4));
}

} // namespace

UiText::UiText(uint32_t textFlags, int32_t itemPriority)
    : UiItem(itemPriority), text(R0CameraTextCreate(textFlags)) {}

UiText::UiText(const void* itemData, const void* storedText) : UiItem(itemData) {
    const bool wide = IsWide(storedText);
    // The stored flags are combined with the wide bit that follows from the string's encoding, so
    // applying them at the end does not drop that bit.
    const uint32_t textFlags = ReadU32(itemData, 68) | (wide ? uint32_t(R0_CAMERA_TEXT_WIDE) : 0u);
    // Only the wide bit is given at creation; the full flags follow once font, text and colours
    // are in place.
    text = R0CameraTextCreate(wide ? uint32_t(R0_CAMERA_TEXT_WIDE) : 0u);
    if (text == nullptr)
        return;
    const uint32_t fontId = ReadU32(itemData, 20);
    if (fontId != NO_FONT) {
        void* fontRecord = RsResourceManager::GetFont(fontId);
        R0Font* font = fontRecord != nullptr
                           ? RsResourceManager::CreateFont(
                                 fontRecord, int32_t(ReadU32(itemData, 24)),
                                 int32_t(ReadU32(itemData, 28)), ReadU32(itemData, 32))
                           : nullptr;
        if (font != nullptr) {
            // From here the item owns both the created font and the resource reference, and
            // fontResourceId is set so that the destructor gives both back.
            R0CameraTextSetFont(text, font, false);
            fontResourceId = int32_t(fontId);
        } else if (fontRecord != nullptr) {
            // The font record was obtained but no font came of it, so the reference is returned
            // here; fontResourceId stays unset and nothing later would do it.
            RsResourceManager::ReleaseFont(fontId);
        }
    }
    UtString value;
    TakeStoredText(&value, storedText);
    R0CameraTextSetText(text, &value);
    const float textColor[3] = {ReadF32(itemData, 36), ReadF32(itemData, 40),
                                ReadF32(itemData, 44)};
    const float background[3] = {ReadF32(itemData, 52), ReadF32(itemData, 56),
                                 ReadF32(itemData, 60)};
    R0CameraTextSetColors(text, textColor, background);
    R0CameraTextSetFlags(text, textFlags);
    // The record keeps the edges as top, bottom, left, right, which is the parameter order of
    // SetRect.
    SetRect(int32_t(ReadU32(itemData, 72)), int32_t(ReadU32(itemData, 76)),
            int32_t(ReadU32(itemData, 80)), int32_t(ReadU32(itemData, 84)));
}

UiText::~UiText() {
    // Out of the interface before the render item's record goes.
    if (ui != nullptr)
        ui->Remove(this);
    // The font pointer is fetched while the text object still exists, but the font is deleted only
    // after the text that uses it is gone.
    R0Font* font = R0CameraTextGetFont(text);
    R0CameraTextDestroy(text);
    text = nullptr;
    // A font set from outside through SetFontStyle leaves this at -1 and is not deleted here.
    if (fontResourceId != -1) {
        RsResourceManager::DeleteFont(font);
        RsResourceManager::ReleaseFont(uint32_t(fontResourceId));
        fontResourceId = -1;
    }
}

uint32_t UiText::GetRenderType() {
    return R0_RENDER_ITEM_TEXT;
}

void* UiText::GetRenderObject() {
    return text;
}

void UiText::Draw() {
    if (renderItem == nullptr || !R0RenderItemIsVisible(renderItem))
        return;
    MpVector3D scale;
    GetScreenScale(&scale);
    R0RenderItemDraw(renderItem, R0RenderItemGetMatrix(renderItem), &scale);
}

void UiText::DrawToTexture(int32_t texture) {
    MpVector3D scale;
    GetScreenScale(&scale);
    DrawIntoTexture(texture, scale);
}

bool UiText::HitTest(int32_t hitX, int32_t hitY, const ClRay*) {
    // An item without cursor interaction is never hit. The ray argument is ignored; the test uses
    // the screen position, the render matrix and the screen scale.
    if (!GetCursorInteractive() || renderItem == nullptr || text == nullptr)
        return false;
    MpVector3D scale;
    GetScreenScale(&scale);
    return R0CameraTextHitTest(text, hitX, hitY, R0RenderItemGetMatrix(renderItem), &scale) != 0;
}

void UiText::GetText(UtString* out) {
    const UtString* value = text != nullptr ? R0CameraTextGetText(text) : nullptr;
    if (value != nullptr)
        *out = *value;
    else
        *out = UtString("");
}

void UiText::SetText(const UtString& value) {
    if (text != nullptr)
        R0CameraTextSetText(text, &value);
}

void UiText::GetTextColor(float out[4]) {
    if (text != nullptr)
        R0CameraTextGetColors(text, out, nullptr);
}

void UiText::SetTextColor(const float rgb[3]) {
    if (text != nullptr)
        R0CameraTextSetColors(text, rgb, nullptr);
}

void UiText::GetBackgroundColor(float out[4]) {
    if (text != nullptr)
        R0CameraTextGetColors(text, nullptr, out);
}

void UiText::SetBackgroundColor(const float rgb[3]) {
    if (text != nullptr)
        R0CameraTextSetColors(text, nullptr, rgb);
}

uint16_t UiText::GetTransparency() {
    // Only the opaque flag decides the answer, and an item without a text object reports a
    // transparent background.
    return text != nullptr && R0CameraTextTestFlags(text, R0_CAMERA_TEXT_OPAQUE)
               ? R0_CAMERA_TEXT_TRANS_NONE
               : R0_CAMERA_TEXT_TRANS_BG;
}

void UiText::SetTransparency(uint16_t mode) {
    if (text == nullptr)
        return;
    const uint32_t old = R0CameraTextGetFlags(text);
    // Every mode other than R0_CAMERA_TEXT_TRANS_NONE clears the opaque flag; the remaining flags
    // are kept.
    R0CameraTextSetFlags(text, mode == R0_CAMERA_TEXT_TRANS_NONE ? old | R0_CAMERA_TEXT_OPAQUE
                                                                 : old & ~R0_CAMERA_TEXT_OPAQUE);
}

R0Font* UiText::GetFontStyle() {
    return text != nullptr ? R0CameraTextGetFont(text) : nullptr;
}

void UiText::SetFontStyle(R0Font* font) {
    // Setting the current font again must do nothing, because the code below would delete the very
    // font that is still in use.
    if (text == nullptr || font == R0CameraTextGetFont(text))
        return;
    R0Font* old = R0CameraTextGetFont(text);
    // The new font goes in before the old one is deleted, so the text never refers to a deleted
    // font. Afterwards the item owns no font, and the new one stays the caller's to free.
    R0CameraTextSetFont(text, font, false);
    if (fontResourceId != -1) {
        RsResourceManager::DeleteFont(old);
        RsResourceManager::ReleaseFont(uint32_t(fontResourceId));
        fontResourceId = -1;
    }
}

uint32_t UiText::GetAlignmentFlags() {
    return text != nullptr ? R0CameraTextGetFlags(text) & R0_CAMERA_TEXT_ALIGN_MASK : 0;
}

void UiText::SetAlignmentFlags(uint32_t value) {
    if (text == nullptr)
        return;
    const uint32_t old = R0CameraTextGetFlags(text);
    R0CameraTextSetFlags(text,
                         (old & ~R0_CAMERA_TEXT_ALIGN_MASK) | (value & R0_CAMERA_TEXT_ALIGN_MASK));
}

void UiText::GetRect(int32_t* top, int32_t* bottom, int32_t* left, int32_t* right) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    // The text object reports left, top, right, bottom, while this method hands out top, bottom,
    // left, right. The four output pointers must not be null.
    if (text != nullptr)
        R0CameraTextGetRect(text, &l, &t, &r, &b);
    *top = t;
    *bottom = b;
    *left = l;
    *right = r;
}

void UiText::SetRect(int32_t top, int32_t bottom, int32_t left, int32_t right) {
    if (text != nullptr)
        R0CameraTextSetRect(text, left, top, right, bottom);
}

void UiText::GetRenderRect(int32_t* top, int32_t* bottom, int32_t* left, int32_t* right) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    // The order here is left, right, top, bottom, unlike R0CameraTextGetRect, so the arguments of
    // the two calls cannot be swapped over.
    if (text != nullptr)
        R0CameraTextGetRenderRect(text, nullptr, &l, &r, &t, &b);
    *top = t;
    *bottom = b;
    *left = l;
    *right = r;
}

void UiText::FitRect() {
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    GetRenderRect(&top, &bottom, &left, &right);
    const int32_t width = right - left;
    const int32_t height = bottom - top;
    // Moves the rectangle to the origin and keeps only the size. A render rectangle from 10 to 110
    // is 100 wide and gives left 0, right 99; an empty or inverted extent gives 0.
    SetRect(0, height > 0 ? height - 1 : 0, 0, width > 0 ? width - 1 : 0);
}

uint8_t UiText::GetClipping() {
    return text != nullptr && R0CameraTextTestFlags(text, R0_CAMERA_TEXT_CLIP) ? 1 : 0;
}

void UiText::SetClipping(bool on) {
    if (text == nullptr)
        return;
    const uint32_t old = R0CameraTextGetFlags(text);
    R0CameraTextSetFlags(text, on ? old | R0_CAMERA_TEXT_CLIP : old & ~R0_CAMERA_TEXT_CLIP);
}

int32_t R0StoredTextPrepare(RsRecord* record, uint32_t bytes) {
    constexpr uint32_t HEADER = 8;
    // At least 32 bytes are needed, 8 before the text and 24 for its own header. This also keeps
    // the subtraction in the length check below from wrapping.
    if (record == nullptr || bytes < HEADER + STORED_TEXT_HEADER)
        return RS_ERR_CONVERT;
    uint8_t* raw = reinterpret_cast<uint8_t*>(record);
    if (raw[offsetof(RsRecord, subKind)] != 0)
        return RS_ERR_CONVERT;
    uint8_t* text = raw + HEADER;
    const uint32_t encoding = ReadU32(text, 4);
    const uint32_t length = ReadU32(text, 12);
    if ((encoding != R0_TEXT_ANSI && encoding != R0_TEXT_UTF16) ||
        length > bytes - HEADER - STORED_TEXT_HEADER)
        return RS_ERR_CONVERT;
    const uint32_t none = 0;
    // Clears the character word in the stored header, whatever the record held there.
    std::memcpy(text + 20, &none, 4);
    return 0;
}
