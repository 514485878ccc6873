// The media-item pool: creation over the hosted media player, the player's
// event relay, playback, moving, showing and drawing as a render item, and
// the pool's focus handler.
#include "engine/graphics/r0_media_item.h"

#include "engine/graphics/r0_native_window_local.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_resource_manager.h"

namespace {

// Entries live as long as the program and are reused, so a pointer to one stays valid memory after
// the item is destroyed. The in-use flag tells whether it still stands for an item.
R0MediaItem g_pool[R0_MEDIA_POOL_SIZE];
bool g_focusHandlerAdded = false;

// The pool entry in use that the control is, or null.
R0MediaItem* EntryOf(R0NativeControl* control) {
    if (control == nullptr)
        return nullptr;
    for (R0MediaItem& item : g_pool)
        if (&item == control)
            return (item.flags & R0_MEDIA_IN_USE) != 0 ? &item : nullptr;
    return nullptr;
}

// A player in the render window over the rectangle offset by (x, y); null
// when its window could not be made.
AxMediaHostRecord* MakePlayer(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                              int32_t bottom, const UtString* file) {
    // Holds the converted text that url points to, so it has to live until the player has been
    // created. With no file the player is made with a null url.
    UtString wide;
    const char16_t* url = nullptr;
    if (file != nullptr && (url = R0NativeWideText(*file, &wide)) == nullptr)
        return nullptr;
    AxMediaHostRecord* player =
        AxMediaPlayerCreate(R0NativeRenderWindow(), x, y, left, top, right, bottom, url);
    // A player without a host window is of no use to the item, so it is destroyed here and the
    // caller sees one kind of failure.
    if (player != nullptr && player->hostWindow == 0) {
        AxMediaPlayerDestroy(player);
        return nullptr;
    }
    return player;
}

// Keeps the playing flag in step with the player's events and then passes each event on to the
// item's callback. The context is the pool entry given in R0MediaItemSetCallback.
int32_t Relay(AxMediaHostRecord*, int32_t event, int32_t value, void* context) {
    auto* item = static_cast<R0MediaItem*>(context);
    if ((item->flags & R0_MEDIA_IN_USE) == 0)
        return 0;
    switch (event) {
    case AX_MEDIA_ENDED:
    case AX_MEDIA_STOPPED:
    case AX_MEDIA_PAUSED:
        item->flags &= ~R0_MEDIA_PLAYING;
        break;
    case AX_MEDIA_PLAYING:
        item->flags |= R0_MEDIA_PLAYING;
        break;
    default:
        break;
    }
    // The callback may destroy the item; the entry itself stays.
    if (item->callback != nullptr)
        item->callback(item, event, value, item->userData);
    return 0;
}

} // namespace

// Takes the first free pool entry and returns null when none is left. A file that cannot be
// resolved or a player that cannot be made does not fail the call: the item comes back inactive
// and marked as having no player.
R0MediaItem* R0MediaItemCreate(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, uint32_t location, const UtString* path) {
    // The flag is set only when the hook was accepted, so a failed attempt is repeated at the next
    // creation.
    if (!g_focusHandlerAdded)
        g_focusHandlerAdded = R0SystemAddMessageHook(R0MovieMessageHook) == R0_OK;
    R0MediaItem* item = nullptr;
    for (R0MediaItem& entry : g_pool) {
        if ((entry.flags & R0_MEDIA_IN_USE) == 0) {
            item = &entry;
            break;
        }
    }
    if (item == nullptr)
        return nullptr;
    item->kind = R0_NATIVE_MEDIA;
    // Claims the entry and drops every flag of its previous use in one step.
    item->flags = R0_MEDIA_IN_USE;
    item->player = nullptr;
    item->callback = nullptr;
    item->userData = nullptr;
    UtStrClear(item->filePath.Buffer());
    item->left = left;
    item->top = top;
    item->right = right;
    item->bottom = bottom;
    if (path == nullptr)
        item->player = MakePlayer(x, y, left, top, right, bottom, nullptr);
    else if (R0NativeResolveFile(location, path, &item->filePath))
        item->player = MakePlayer(x, y, left, top, right, bottom, &item->filePath);
    else
        UtStrClear(item->filePath.Buffer());
    item->flags |= item->player != nullptr
                       ? (R0_MEDIA_ACTIVE | R0_MEDIA_SHOWN)
                       : (R0_MEDIA_INACTIVE | R0_MEDIA_SHOWN | R0_MEDIA_NO_PLAYER);
    item->anchorX = x;
    item->anchorY = y;
    RsResourceManager::RegisterNativeControl(item);
    return item;
}

// Does nothing for null, a control from outside the pool or an item already destroyed, so a second
// call is harmless. Flags are cleared before the player goes, because destroying it may still
// raise events and Relay drops those of an unused entry.
void R0MediaItemDestroy(R0NativeControl* control) {
    R0MediaItem* item = EntryOf(control);
    if (item == nullptr)
        return;
    RsResourceManager::UnregisterNativeControl(item);
    item->flags = 0; // no event reaches the callback any more
    if (item->player != nullptr)
        AxMediaPlayerDestroy(item->player);
    item->player = nullptr;
    item->callback = nullptr;
    item->userData = nullptr;
    UtStrClear(item->filePath.Buffer());
}

// Needs an item that already has a player. If the path cannot be resolved the stored path is
// emptied, but the player is not touched and keeps what it had.
int32_t R0MediaItemOpen(R0MediaItem* item, uint32_t location, const UtString* path) {
    if (item == nullptr || item->player == nullptr)
        return R0_ERR_FAILED;
    if (!R0NativeResolveFile(location, path, &item->filePath)) {
        UtStrClear(item->filePath.Buffer());
        return R0_ERR_FAILED;
    }
    UtString wide;
    const char16_t* url = R0NativeWideText(item->filePath, &wide);
    if (url == nullptr)
        return R0_ERR_FAILED;
    return AxMediaPlayerSetURL(item->player, url);
}

// Relay is connected here and not in R0MediaItemCreate, so the playing flag follows the player
// from this call on, even with a null callback.
void R0MediaItemSetCallback(R0MediaItem* item, R0MediaItemCallback callback, void* userData) {
    if (item == nullptr)
        return;
    AxMediaPlayerSetCallback(item->player, Relay, item);
    item->callback = callback;
    item->userData = userData;
}

// The playing flag is not set here; it changes when the player reports the event to Relay.
int32_t R0MediaItemPlay(R0MediaItem* item) {
    if (item == nullptr || item->player == nullptr)
        return R0_ERR_FAILED;
    return AxMediaPlayerPlay(item->player);
}

int32_t R0MediaItemStop(R0MediaItem* item) {
    if (item == nullptr || item->player == nullptr)
        return R0_ERR_FAILED;
    return AxMediaPlayerStop(item->player);
}

void R0MediaItemMove(R0MediaItem* item, int32_t x, int32_t y) {
    if (item != nullptr)
        R0NativeItemMove(*item, x, y);
}

int32_t R0MediaItemGetState(const R0MediaItem* item) {
    return item != nullptr ? int32_t(item->flags & R0_MEDIA_STATE_MASK) : 0;
}

void R0MediaItemSetVisible(R0NativeControl* control, bool on) {
    R0MediaItem* item = EntryOf(control);
    if (item == nullptr || on == ((item->flags & R0_MEDIA_SHOWN) != 0))
        return;
    // The early return has ruled out equal states, so flipping the bit gives the requested one. It
    // is recorded for inactive items too, although they have no window to show.
    item->flags ^= R0_MEDIA_SHOWN;
    if (R0MediaItemGetState(item) != R0_MEDIA_ACTIVE)
        return;
    R0NativeShowWindow(item->player, on);
}

void R0MediaItemGetScreenRect(const R0MediaItem* item, const R0Matrix* matrix,
                              const MpVector3D* scale, int32_t* left, int32_t* top, int32_t* right,
                              int32_t* bottom) {
    // For a null item the four outputs are left unwritten, so the caller should set them
    // beforehand.
    if (item != nullptr)
        R0NativeScreenRect(matrix, scale, item->left, item->top, item->right, item->bottom, left,
                           top, right, bottom);
}

void R0MediaItemDraw(R0NativeControl* control, const R0Matrix* matrix, const MpVector3D* scale) {
    R0MediaItem* item = EntryOf(control);
    if (item == nullptr || (item->flags & R0_MEDIA_SHOWN) == 0)
        return;
    // The render item's screen position is the anchor: the window goes to
    // the rectangle placed there.
    const int32_t state = R0MediaItemGetState(item);
    R0NativeItemDraw(*item, state == R0_MEDIA_ACTIVE, state == R0_MEDIA_INACTIVE, matrix, scale);
}

// Pauses playing items on code 1 and resumes them on code 2. Items that were already paused or
// stopped lack the playing flag, so they are not marked and stay as they were on code 2.
int32_t R0MovieMessageHook(int32_t code) {
    for (R0MediaItem& item : g_pool) {
        if ((item.flags & R0_MEDIA_IN_USE) == 0)
            continue;
        if (code == 1 && (item.flags & R0_MEDIA_PLAYING) != 0) {
            // A separate mark is needed because the pause event makes Relay clear the playing
            // flag, and nothing else would then tell which items to resume.
            item.flags |= R0_MEDIA_FOCUS_PAUSED;
            AxMediaPlayerPause(item.player);
        } else if (code == 2 && (item.flags & R0_MEDIA_FOCUS_PAUSED) != 0) {
            item.flags &= ~R0_MEDIA_FOCUS_PAUSED;
            AxMediaPlayerPlay(item.player);
        }
    }
    return 0;
}
