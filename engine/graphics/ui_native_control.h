// Controls of the interface layer that own a native window: edit, media
// player and Flash items.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

// The kinds of native controls.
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

// The media item's (r0_media_item.h) and the Flash item's (r0_flash_item.h)
// destroy ignore a control of another kind.
//
// What render items ask of the native controls: draw at the matrix's
// translation (scale may be null), show or hide the native window, and
// the edit box's state (1 active, 2 inactive, 3 hidden by the control) and
// whether its window is shown.
void R0EditBoxDraw(R0NativeControl* box, const R0Matrix* matrix, const MpVector3D* scale);
void R0EditBoxSetVisible(R0NativeControl* box, bool on);
int32_t R0EditBoxGetState(const R0NativeControl* box);
void R0EditBoxSetState(R0NativeControl* box, int32_t state);
bool R0EditBoxIsWindowShown(const R0NativeControl* box);
void R0MediaItemDraw(R0NativeControl* item, const R0Matrix* matrix, const MpVector3D* scale);
void R0MediaItemSetVisible(R0NativeControl* item, bool on);
void R0FlashDraw(R0NativeControl* item, const R0Matrix* matrix, const MpVector3D* scale);
void R0FlashSetVisible(R0NativeControl* item, bool on);
