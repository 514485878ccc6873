// Screen text of the graphics runtime: colours, bitmap font and text drawn
// at a screen position.
#pragma once

#include <cstdint>

void R0TextSetColors(const float foreground[4], const float background[4]);
void R0TextSetBitmapFont(int32_t font);
void R0TextDraw(const char* text, int32_t x, int32_t y);
