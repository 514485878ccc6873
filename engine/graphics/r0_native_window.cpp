// The render window, screen rectangle, placeholder frame and path resolving
// shared by the media and Flash items.
#include "engine/graphics/r0_debug_draw.h"
#include "engine/graphics/r0_native_window_local.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

// Small independent helpers for content shown in the render window: finding the window, placing
// and framing a rectangle, and preparing paths and text. They share no state of their own, but
// drawing the frame changes the debug and text colours.
uint64_t R0NativeRenderWindow() {
    const auto* window = static_cast<const uint64_t*>(R0GraphicsGetSystemHandle(1));
    return window != nullptr ? *window : 0;
}

// Edges are scaled first and then moved by the matrix's translation; its rotation is ignored. Each
// step truncates toward zero: an edge of 11 scaled by 0.5 gives 5, and an offset of 100.7 makes it
// 105.
void R0NativeScreenRect(const R0Matrix* matrix, const MpVector3D* scale, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, int32_t* outLeft, int32_t* outTop,
                        int32_t* outRight, int32_t* outBottom) {
    const int32_t tx = matrix != nullptr ? int32_t(matrix->m[3][0]) : 0;
    const int32_t ty = matrix != nullptr ? int32_t(matrix->m[3][1]) : 0;
    if (scale != nullptr) {
        left = int32_t(float(left) * scale->x);
        right = int32_t(float(right) * scale->x);
        top = int32_t(float(top) * scale->y);
        bottom = int32_t(float(bottom) * scale->y);
    }
    if (outLeft != nullptr)
        *outLeft = tx + left;
    if (outTop != nullptr)
        *outTop = ty + top;
    if (outRight != nullptr)
        *outRight = tx + right;
    if (outBottom != nullptr)
        *outBottom = ty + bottom;
}

namespace {
// The value is used for alpha as well as for the three colours.
void Grey(float value) {
    const float colour[4] = {value, value, value, value};
    R0DebugSetColor(colour);
}
} // namespace

// Two nested outlines one pixel apart, dark at the top and left and light at the bottom and right,
// which makes the area look sunken.
void R0NativeDrawFrame(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Grey(0.3f);
    R0DebugDrawLine2D(left, top, right, top);
    R0DebugDrawLine2D(left, top, left, bottom);
    Grey(0.9f);
    R0DebugDrawLine2D(left, bottom, right, bottom);
    R0DebugDrawLine2D(right, top, right, bottom);
    Grey(0.1f);
    R0DebugDrawLine2D(left + 1, top + 1, right - 1, top + 1);
    R0DebugDrawLine2D(left + 1, top + 1, left + 1, bottom - 1);
    Grey(0.7f);
    R0DebugDrawLine2D(left + 1, bottom - 1, right - 1, bottom - 1);
    R0DebugDrawLine2D(right - 1, top + 1, right - 1, bottom - 1);
    // These text colours stay set after the return, for text drawn next.
    const float red[4] = {1, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    R0TextSetColors(red, white);
}

bool R0NativeResolveFile(uint32_t location, const UtString* path, UtString* out) {
    if (path == nullptr || UtStrGetLength(path->Buffer()) == 0)
        return false;
    return R0LocResolvePath(location, *path, true, out);
}

// The result points into copy, so it lasts only while copy lives unchanged. Empty text gives a
// constant empty string, and null means the conversion failed.
const char16_t* R0NativeWideText(const UtString& text, UtString* copy) {
    *copy = text;
    if (UtStrGetLength(copy->Buffer()) == 0)
        return u"";
    if (UtStrSetEncoding(copy->Buffer(), R0_TEXT_UTF16) != R0_TEXT_UTF16)
        return nullptr;
    return reinterpret_cast<const char16_t*>(UtStrGetRawChars(copy->Buffer(), nullptr));
}
