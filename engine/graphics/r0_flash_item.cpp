// Flash items over the hosted Flash control: creation, the command relay,
// the movie calls, moving, showing and drawing as a render item, and
// destruction.
#include "engine/graphics/r0_flash_item.h"

#include "engine/graphics/r0_native_window_local.h"
#include "engine/host/host_control.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_string.h"

#include <new>

namespace {

// The kind is checked before the downcast, so the entry points that take a general native control
// do nothing for null or for a control of another kind.
R0FlashItem* ItemOf(R0NativeControl* control) {
    return control != nullptr && control->kind == R0_NATIVE_FLASH
               ? static_cast<R0FlashItem*>(control)
               : nullptr;
}

int32_t Relay(AxHostRecord*, int32_t command, const void* value, void* context) {
    // The context is the item that R0FlashSetCommandCallback passed when it installed this relay.
    auto* item = static_cast<R0FlashItem*>(context);
    if (item->callback == nullptr)
        return 0;
    // The callback gets its own copy of the text; the item may be gone when
    // it returns.
    UtString text;
    // The value is read as text for these two commands only; for others the callback gets an empty
    // string.
    if ((command == AX_FLASH_REQUEST || command == AX_FLASH_QUIT) && value != nullptr)
        UtStrSetText(text.Buffer(), value, R0_TEXT_UTF16);
    // Nothing of the item may be touched after this call, so its result is returned directly.
    return item->callback(item, command, &text, item->userData);
}

void CallWithText(R0FlashItem* item, const UtString* text,
                  int32_t (*call)(AxHostRecord*, const char16_t*)) {
    if (item == nullptr || item->player == nullptr || text == nullptr)
        return;
    // Storage for a converted text. It has to outlive the call below, since the characters may lie
    // in it.
    UtString wide;
    if (const char16_t* chars = R0NativeWideText(*text, &wide))
        call(item->player, chars);
}

void TearDown(R0FlashItem* item, bool release) {
    // Unregistered first, while the item is still whole, so the manager keeps no pointer to freed
    // memory.
    RsResourceManager::UnregisterNativeControl(item);
    if (item->player != nullptr) {
        if (release)
            AxFlashRelease(item->player);
        else
            AxFlashDestroy(item->player);
    }
    delete item->moviePath;
    delete item;
}

} // namespace

R0FlashItem* R0FlashCreate(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                           int32_t bottom, uint32_t location, const UtString* moviePath) {
    auto* item = new (std::nothrow) R0FlashItem;
    if (item == nullptr)
        return nullptr;
    item->moviePath = new (std::nothrow) UtString;
    // Later code uses the path without a null check, so an item is never handed out without one.
    if (item->moviePath == nullptr) {
        delete item;
        return nullptr;
    }
    // ItemOf recognises the item by this value.
    item->kind = R0_NATIVE_FLASH;
    item->left = left;
    item->top = top;
    item->right = right;
    item->bottom = bottom;
    UtString resolved;
    // When the path does not resolve, the movie path stays empty and the item is made without a
    // player.
    if (R0NativeResolveFile(location, moviePath, &resolved)) {
        *item->moviePath = resolved;
        UtStrSetEncoding(item->moviePath->Buffer(), R0_TEXT_UTF16);
        // The control takes the movie as 8-bit text.
        UtString ansi(resolved);
        // The result is the encoding actually reached; if it is not the 8-bit one, no control is
        // made.
        if (UtStrSetEncoding(ansi.Buffer(), R0_TEXT_ANSI) == R0_TEXT_ANSI) {
            item->player = AxFlashCreate(R0NativeRenderWindow(), x, y, left, top, right, bottom,
                                         UtStrGetRawChars(ansi.Buffer(), nullptr));
            // A host window without its control plays nothing either.
            if (item->player != nullptr &&
                (item->player->hostWindow == 0 ||
                 HostControlFromWindow(item->player->hostWindow) == nullptr)) {
                // Dropping the player here gives the item the same state as one whose control was
                // never made.
                AxFlashDestroy(item->player);
                item->player = nullptr;
            }
        }
    }
    // Shown is set in both cases, so an item without a player still reaches the inactive drawing
    // in R0FlashDraw.
    item->flags = item->player != nullptr
                      ? (R0_FLASH_ACTIVE | R0_FLASH_SHOWN)
                      : (R0_FLASH_INACTIVE | R0_FLASH_SHOWN | R0_FLASH_NO_PLAYER);
    // The rectangle stays relative; only the anchor holds the place.
    item->anchorX = x;
    item->anchorY = y;
    RsResourceManager::RegisterNativeControl(item);
    return item;
}

void R0FlashSetCommandCallback(R0FlashItem* item, R0FlashCommandCallback callback, void* userData) {
    if (item == nullptr)
        return;
    if (callback != nullptr)
        AxFlashSetCallback(item->player, Relay, item);
    else
        AxFlashSetCallback(item->player, nullptr, nullptr);
    // Stored after the relay is installed; a command arriving in between finds either the previous
    // callback or null, which Relay answers with 0.
    item->callback = callback;
    item->userData = userData;
}

void R0FlashStop(R0FlashItem* item) {
    if (item != nullptr)
        AxFlashStop(item->player);
}

void R0FlashCallFunction(R0FlashItem* item, const UtString* request) {
    CallWithText(item, request, AxFlashCallFunction);
}

void R0FlashSetReturnValue(R0FlashItem* item, const UtString* text) {
    CallWithText(item, text, AxFlashSetReturnValue);
}

void R0FlashDestroy(R0FlashItem* item) {
    if (item != nullptr)
        TearDown(item, false);
}

void R0FlashItemDestroy(R0NativeControl* control) {
    if (R0FlashItem* item = ItemOf(control))
        TearDown(item, true);
}

void R0FlashMove(R0FlashItem* item, int32_t x, int32_t y) {
    if (item != nullptr)
        R0NativeItemMove(*item, x, y);
}

int32_t R0FlashGetState(const R0FlashItem* item) {
    // Masks out the state: flags of 0x32 give 2, inactive.
    return item != nullptr ? int32_t(item->flags & R0_FLASH_STATE_MASK) : 0;
}

void R0FlashSetVisible(R0NativeControl* control, bool on) {
    R0FlashItem* item = ItemOf(control);
    // Returning when nothing changes is what makes the toggle below correct.
    if (item == nullptr || on == ((item->flags & R0_FLASH_SHOWN) != 0))
        return;
    item->flags ^= R0_FLASH_SHOWN;
    // Without an active window the flag alone is enough, as R0FlashDraw reads it.
    if (R0FlashGetState(item) != R0_FLASH_ACTIVE)
        return;
    R0NativeShowWindow(item->player, on);
}

void R0FlashGetScreenRect(const R0FlashItem* item, const R0Matrix* matrix, const MpVector3D* scale,
                          int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    // For a null item the four outputs are left unwritten, so callers must not rely on them then.
    if (item != nullptr)
        R0NativeScreenRect(matrix, scale, item->left, item->top, item->right, item->bottom, left,
                           top, right, bottom);
}

void R0FlashDraw(R0NativeControl* control, const R0Matrix* matrix, const MpVector3D* scale) {
    R0FlashItem* item = ItemOf(control);
    if (item == nullptr || (item->flags & R0_FLASH_SHOWN) == 0)
        return;
    // The render item's screen position is the anchor: the window goes to
    // the rectangle placed there.
    const int32_t state = R0FlashGetState(item);
    // The two tests are separate, so a state that is neither active nor inactive passes false for
    // both.
    R0NativeItemDraw(*item, state == R0_FLASH_ACTIVE, state == R0_FLASH_INACTIVE, matrix, scale);
}
