// Media items: movies playing in a hosted media-player window over the render
// window. Items come from a fixed pool of 32; each keeps its player, the
// window's rectangle relative to an anchor point, the anchor, its state and
// the resolved file. An item is also the drawn object of a render item of
// kind 16: while active (state 1) its window follows the render item; while
// inactive (state 2, no player) a bevelled frame is drawn instead.
//
// The pool registers one focus handler with the platform's message hooks:
// when the program loses the focus (pausing mode) playing items pause, and
// they play again when it comes back. An item that the game paused stays
// paused.
#pragma once

#include "engine/graphics/ui_native_control.h"
#include "engine/util/ut_string.h"

#include <cstdint>

struct AxMediaHostRecord;

constexpr int32_t R0_MEDIA_POOL_SIZE = 32;

// Item flags; the low four bits are the state.
enum : uint32_t {
    R0_MEDIA_STATE_MASK = 0xF,
    R0_MEDIA_ACTIVE = 1,   // the window is the picture
    R0_MEDIA_INACTIVE = 2, // a frame is drawn instead
    R0_MEDIA_NO_PLAYER = 0x10,
    R0_MEDIA_SHOWN = 0x20,
    R0_MEDIA_FOCUS_PAUSED = 0x100, // paused because the program lost the focus
    R0_MEDIA_PLAYING = 0x200,
    R0_MEDIA_IN_USE = 0x80000000,
};

struct R0MediaItem;
// Receives the player's events (AX_MEDIA_* of the control host) with their
// value.
using R0MediaItemCallback = void (*)(R0MediaItem* item, int32_t event, int32_t value,
                                     void* userData);

struct R0MediaItem : R0NativeControl {
    uint32_t flags = 0;
    AxMediaHostRecord* player = nullptr; // null when it was not made
    R0MediaItemCallback callback = nullptr;
    void* userData = nullptr;
    int32_t anchorX = 0, anchorY = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0; // relative to the anchor
    UtStrFixed<256> filePath;                         // the resolved movie
};

// Takes a free pool entry (null when all 32 are in use). With a path, the
// path is resolved at the location and the player made in the render window
// over the rectangle offset by (x, y), playing that file; a path that does
// not resolve gives an item without player (flags 0x32). Without a path an
// empty player is made. The item is registered with the level's native
// controls.
R0MediaItem* R0MediaItemCreate(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, uint32_t location, const UtString* path);
// R0MediaItemDestroy (ui_native_control.h), the native-control destroy of
// kind 16, closes the player, unregisters the item and returns the entry to
// the pool; anything but a pool entry in use is left alone.

// Resolves the path into the item's file and has the player open it. The
// control's result; R0_ERR_FAILED without player or when the path does not
// resolve.
int32_t R0MediaItemOpen(R0MediaItem* item, uint32_t location, const UtString* path);
// Installs the event relay on the player and stores callback and user data.
void R0MediaItemSetCallback(R0MediaItem* item, R0MediaItemCallback callback, void* userData);
// The player's play and stop; R0_ERR_FAILED without player.
int32_t R0MediaItemPlay(R0MediaItem* item);
int32_t R0MediaItemStop(R0MediaItem* item);
// Moves the window to (x + left, y + top, x + right, y + bottom) when (x, y)
// is not the anchor already, and stores the anchor.
void R0MediaItemMove(R0MediaItem* item, int32_t x, int32_t y);
int32_t R0MediaItemGetState(const R0MediaItem* item);
// The rectangle placed at the matrix's translation, scaled when a scale is
// given (each side truncated).
void R0MediaItemGetScreenRect(const R0MediaItem* item, const R0Matrix* matrix,
                              const MpVector3D* scale, int32_t* left, int32_t* top, int32_t* right,
                              int32_t* bottom);
// Drawing and showing as a render item are declared with the native controls
// (ui_native_control.h).

// The pool's focus handler: 1 pauses every playing item, 2 plays again the
// items it paused. 0, so that later hooks still run.
int32_t R0MovieMessageHook(int32_t code);
