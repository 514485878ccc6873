// The star counters: a child's count of stars of a kind, kept in the
// child's record and drawn as a number on a display object's texture.

#include "game/shell/gs_object_behaviours.h"

#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_object_helpers_local.h"

#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/tr_tutrec.h"

#include <string>

namespace {

constexpr const char* kStarsPath = "Stars";
constexpr const char* kNumberSlot = "STARNUMBERTEX";
constexpr const char* kTextureSuffix = "Tex";
constexpr uint32_t kNumberFont = 0x82300002;
constexpr int32_t kFontWidth = 20;
constexpr int32_t kFontHeight = 40;
constexpr uint32_t kCounterFormat = 2;
constexpr uint32_t kWipeBlitFlags = 0x10000;
// Centred both ways.
constexpr uint32_t kNumberTextFlags = R0_TEXT_ALIGN_CENTRE | R0_TEXT_VALIGN_CENTRE;

// The 8-bit text of an engine string ("" when it has none).
std::string Text(const UtString& text) {
    const char* chars = UtStrGetChars(text.Buffer());
    return chars != nullptr ? std::string(chars) : std::string();
}

// Draws the value on the display's "STARNUMBERTEX" slot: over a copy of the
// texture the model was loaded with, in a texture of the counter's own made
// on the first call.
void DrawCounter(ObDraw* display, const UtString& name, uint32_t value) {
    int32_t slot = -1;
    if (display->FindMaterialByName(kNumberSlot, &slot) != 0)
        return;
    const int32_t loaded = display->GetSharedTexture(slot, 0);
    int32_t target = display->GetTexture(slot, 0);
    if (loaded == 0)
        return;
    const uint32_t width = R0TextureGetWidth(loaded);
    const uint32_t height = R0TextureGetHeight(loaded);
    if (target == loaded) {
        const std::string own = Text(name) + kTextureSuffix;
        target = R0TextureCreate(own.c_str(), width, height, kCounterFormat, 0, 1);
        if (target == 0)
            return;
    }
    // The copy of the loaded texture wipes the old number.
    const uint32_t blitFlags = R0TextureGetBlitFlags();
    R0TextureSetBlitFlags(kWipeBlitFlags);
    R0TextureBlit(loaded, 0, 0, 0, 0, target, 0, 0, nullptr, 0, 0);
    R0TextureSetBlitFlags(blitFlags);

    const void* record = RsResourceManager::GetFont(kNumberFont);
    R0Font* font =
        record != nullptr ? R0FontCreateFromResource(record, kFontWidth, kFontHeight, 0) : nullptr;
    float foreground[4], background[4];
    R0TextGetColors(foreground, background);
    R0Font* previousFont = R0TextGetFont();
    const float black[4] = {0, 0, 0, 1};
    const float clear[4] = {0, 0, 0, 0};
    R0TextSetColors(black, clear);
    R0TextSetFont(font);
    const UtString number(value);
    int32_t rect[4] = {0, int32_t(width), 0, int32_t(height)};
    R0TextureDrawTextDevice(target, &number, 0, 0, rect, kNumberTextFlags);
    R0TextSetFont(previousFont);
    R0TextSetColors(foreground, background);
    display->SetTexture(slot, 0, target);
    R0TextureRebuildMips(target);
    R0FontDestroy(font);
    if (record != nullptr)
        RsResourceManager::ReleaseFont(kNumberFont);
}

} // namespace

void UpdateStarCounter(int32_t displayId, const UtString& name, int32_t delta) {
    TUTREC* keeper = GetGlobalTUTREC();
    const UtString path(kStarsPath);
    UtVariant stored;
    uint32_t value = 0;
    if (keeper != nullptr && keeper->GetUserValue(path, name, stored, -1, false) &&
        stored.GetType() == UT_TYPE_ULONG)
        value = stored.GetU32Const();
    if (delta != 0) {
        // A count never goes below none.
        value = delta < 0 && uint32_t(-int64_t(delta)) > value ? 0 : value + uint32_t(delta);
        if (keeper != nullptr)
            keeper->SetUserValue(path, name, UtVariant(value), -1, false);
    }
    if (displayId == -1)
        return;
    if (ObDraw* display = GsAsDraw(RsResourceManager::GetObject(displayId)))
        DrawCounter(display, name, value);
}
