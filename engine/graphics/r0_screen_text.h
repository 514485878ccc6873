// Screen text of the graphics runtime: colours, bitmap font and text drawn
// at a screen position.
#pragma once

#include "engine/host/host_window.h"

#include <cstdint>

class UtString;

void R0TextSetColors(const float foreground[4], const float background[4]);
// The colours last set (white on black before any); either may be null.
void R0TextGetColors(float foreground[4], float background[4]);
void R0TextSetBitmapFont(int32_t font);
void R0TextDraw(const char* text, int32_t x, int32_t y);

// Draws the text into a device context in the rectangle (left, right, top,
// bottom, offset by x and y); with flag 0x10000000 only measures it and
// writes the rectangle back relative to x and y. 0.
int32_t R0TextDrawGDI(HostDc dc, const UtString* text, int32_t x, int32_t y, int32_t rect[4],
                      uint32_t flags);
