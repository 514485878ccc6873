// What the media and Flash items share: the render window they are children
// of, their screen rectangle and the bevelled frame drawn in place of an
// inactive window.
#pragma once

#include "engine/platform/ax_host.h"
#include "engine/util/r0_math.h"

#include <cstdint>

class UtString;

// The render window's handle, 0 when there is none yet.
uint64_t R0NativeRenderWindow();

// The rectangle (relative to the matrix's translation) on the screen: each
// side scaled and truncated when a scale is given.
void R0NativeScreenRect(const R0Matrix* matrix, const MpVector3D* scale, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, int32_t* outLeft, int32_t* outTop,
                        int32_t* outRight, int32_t* outBottom);

// Pixel lines around the rectangle: the outer top and left in grey 0.3, the
// outer bottom and right in grey 0.9, one pixel further in the inner top and
// left in grey 0.1 and the inner bottom and right in grey 0.7; the text
// colours are set back to red on white afterwards.
void R0NativeDrawFrame(int32_t left, int32_t top, int32_t right, int32_t bottom);

// The path resolved at the location as an existing file; false when it does
// not resolve.
bool R0NativeResolveFile(uint32_t location, const UtString* path, UtString* out);

// The text as UTF-16 in `copy`; its terminated characters, or null when it
// cannot be converted.
const char16_t* R0NativeWideText(const UtString& text, UtString* copy);

// Both items keep their window's host record (`player`), the window's
// rectangle relative to the anchor (`left`, `top`, `right`, `bottom`) and
// the anchor it was last moved to (`anchorX`, `anchorY`).

// Moves the window so its rectangle sits at the anchor (x, y); nothing when
// the anchor is where it was.
template <typename Item> void R0NativeItemMove(Item& item, int32_t x, int32_t y) {
    if (x == item.anchorX && y == item.anchorY)
        return;
    AxHostMoveWindow(item.player, x + item.left, y + item.top, x + item.right, y + item.bottom);
    item.anchorX = x;
    item.anchorY = y;
}

inline void R0NativeShowWindow(AxHostRecord* player, bool on) {
    if (on)
        AxHostShowWindow(player);
    else
        AxHostHideWindow(player);
}

// A shown item's draw: an active item's window follows the render item's
// screen position (the matrix's translation, the anchor); an inactive one
// gets the bevelled frame over its screen rectangle.
template <typename Item>
void R0NativeItemDraw(Item& item, bool active, bool inactive, const R0Matrix* matrix,
                      const MpVector3D* scale) {
    if (active) {
        R0NativeItemMove(item, matrix != nullptr ? int32_t(matrix->m[3][0]) : 0,
                         matrix != nullptr ? int32_t(matrix->m[3][1]) : 0);
    } else if (inactive) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        R0NativeScreenRect(matrix, scale, item.left, item.top, item.right, item.bottom, &left, &top,
                           &right, &bottom);
        R0NativeDrawFrame(left, top, right, bottom);
    }
}
