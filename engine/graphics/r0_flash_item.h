// Flash items: a Flash movie in a hosted Flash window over the render window.
// An item keeps the control, the window's rectangle relative to an anchor
// point, the anchor, its state and the movie path. It is also the drawn
// object of a render item of kind 32, drawn like a media item: while active
// (state 1) its window follows the render item; otherwise a bevelled frame
// is drawn instead.
#pragma once

#include "engine/graphics/ui_native_control.h"

#include <cstdint>

class UtString;
struct AxHostRecord;

// Item flags; the low four bits are the state.
enum : uint32_t {
    R0_FLASH_STATE_MASK = 0xF,
    R0_FLASH_ACTIVE = 1,
    R0_FLASH_INACTIVE = 2,
    R0_FLASH_NO_PLAYER = 0x10,
    R0_FLASH_SHOWN = 0x20,
};

struct R0FlashItem;
// Receives the movie's commands (AX_FLASH_* of the control host) with their
// text as a UTF-16 string that lives for the call (empty for the progress
// codes). A request (AX_FLASH_REQUEST) is answered with R0FlashSetReturnValue
// before returning. The callback may destroy the item.
using R0FlashCommandCallback = int32_t (*)(R0FlashItem* item, int32_t command, const UtString* text,
                                           void* userData);

struct R0FlashItem : R0NativeControl {
    AxHostRecord* player = nullptr; // null when it was not made
    R0FlashCommandCallback callback = nullptr;
    void* userData = nullptr;
    int32_t left = 0, right = 0, top = 0, bottom = 0; // relative to the anchor
    uint32_t flags = 0;
    int32_t anchorX = 0, anchorY = 0;
    UtString* moviePath = nullptr; // owned, UTF-16; empty when it did not resolve
};

// Makes an item; when the movie path resolves at the location, the Flash
// control is made in the render window over the rectangle offset by (x, y),
// playing that movie (flags 0x21), else the item has no player (0x32). The
// item is registered with the level's native controls. Null only without
// memory.
R0FlashItem* R0FlashCreate(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                           int32_t bottom, uint32_t location, const UtString* moviePath);
// Installs the command relay on the control (none when the callback is null)
// and stores callback and user data.
void R0FlashSetCommandCallback(R0FlashItem* item, R0FlashCommandCallback callback, void* userData);
void R0FlashStop(R0FlashItem* item);
// The text, as UTF-16, to the movie's external-interface calls.
void R0FlashCallFunction(R0FlashItem* item, const UtString* request);
void R0FlashSetReturnValue(R0FlashItem* item, const UtString* text);
// Closes the control, unregisters the item, deletes the movie path and frees
// the item. The render items' destroy of kind 32 (R0FlashItemDestroy,
// ui_native_control.h) does the same, releasing the control.
void R0FlashDestroy(R0FlashItem* item);
void R0FlashMove(R0FlashItem* item, int32_t x, int32_t y);
int32_t R0FlashGetState(const R0FlashItem* item);
void R0FlashGetScreenRect(const R0FlashItem* item, const R0Matrix* matrix, const MpVector3D* scale,
                          int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
