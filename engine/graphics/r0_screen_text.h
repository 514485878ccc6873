// Screen text of the graphics runtime: text in the rendering layer's bitmap
// font at a screen position, and text drawn with a font through the host's
// text service into a device context, a render target or a measuring
// context.
#pragma once

#include "engine/host/host_window.h"

#include <cstdint>

class UtString;
struct R0Camera;
struct R0Font;

// Text flags of the device-context text (also the camera text records').
enum : uint32_t {
    R0_TEXT_ALIGN_MASK = 0x3, // 1 right, 2 centred
    R0_TEXT_ALIGN_RIGHT = 0x1,
    R0_TEXT_ALIGN_CENTRE = 0x2,
    R0_TEXT_VALIGN_MASK = 0xC, // 4 bottom, 8 vertically centred
    R0_TEXT_VALIGN_BOTTOM = 0x4,
    R0_TEXT_VALIGN_CENTRE = 0x8,
    R0_TEXT_CLIP = 0x10,
    R0_TEXT_LINES = 0x40, // several lines (else one line)
    R0_TEXT_RTL_READING = 0x100,
    R0_TEXT_WORD_BREAK = 0x400,
};

// Stores both colours (RGBA floats; a null one stays) and gives the
// rendering layer both as its RGB colours.
void R0TextSetColors(const float foreground[4], const float background[4]);
// The colours last set (white on black before any); either may be null.
void R0TextGetColors(float foreground[4], float background[4]);
// The bitmap font number of the texts that follow (the rendering layer has
// only its built-in font, which draws every number).
void R0TextSetBitmapFont(int32_t font);
int32_t R0TextGetBitmapFont();
// Draws at most 1023 characters of the 8-bit text in the bitmap font at x
// and y, offset by the current camera's viewport left and top (as given
// without a current camera). Reported to the call observer as "text" with
// the position drawn at, the colours and the bitmap font.
constexpr uint32_t R0_TEXT_DRAW_MAX = 1023;
void R0TextDraw(const char* text, int32_t x, int32_t y);

// The font of the device-context text (null: the context's own).
void R0TextSetFont(R0Font* font);
R0Font* R0TextGetFont();

// Draws the text into a device context in the rectangle (left, right, top,
// bottom, offset by x and y) with the current font, the foreground colour
// and, with flag 0x20, an opaque background in the background colour. With
// flag 0x10000000 only measures it and writes the rectangle back relative
// to x and y. 8-bit and UTF-16 texts are drawn; a text of any other
// encoding is not. 0.
int32_t R0TextDrawGDI(HostDc dc, const UtString* text, int32_t x, int32_t y, int32_t rect[4],
                      uint32_t flags);

// Draws into the render target of the camera (null: the current camera's;
// the screen without one) through its device context, offset by the
// camera's viewport left and top. R0TextDrawGDI's result, or 1 when no
// context can be had.
int32_t R0TextDrawToTarget(R0Camera* camera, const UtString* text, int32_t x, int32_t y,
                           int32_t rect[4], uint32_t flags);
// Measures as R0TextDrawGDI with the measuring flag does, in a memory
// context the text service keeps, offset by the camera's (or the current
// camera's) viewport left and top. R0TextDrawGDI's result, or 1 when no
// context can be had.
int32_t R0TextMeasure(R0Camera* camera, const UtString* text, int32_t x, int32_t y, int32_t rect[4],
                      uint32_t flags);
// Releases the measuring context the text service keeps (and with it the
// font the service has selected there); the next measure makes it again.
void R0TextReleaseMeasuring();
