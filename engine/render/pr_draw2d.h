// 2D lines and text of the built-in 8 x 8 bitmap font, drawn straight into a
// locked surface of 16 or 32 bits per pixel.
//
// Colours are 32-bit values with red in bits 24 to 31, green 16 to 23 and
// blue 8 to 15, packed into the pixel layout GetRGB16 took from the back
// buffer. Drawing stays inside the clip rectangle and inside the
// destination surface, whatever the clip says.
#pragma once

#include "engine/host/host_render_device.h"

#include <array>
#include <cstdint>

// The font block: a 15-byte title, the 16-bit offset of the glyph-offset
// table (1553), 128 glyph records {width, height, rows}, the offset table.
constexpr uint32_t PR_FONT_SIZE = 17 + 128 * 12 + 128 * 2;
extern const std::array<uint8_t, PR_FONT_SIZE> PR_BuiltInFont;

// Sets the pixel layout from the surface's format; 1.
int32_t GetRGB16(HostSurface* surface);
uint32_t PR_PackColor(uint32_t colour);
uint32_t PR_MakeRGBA(uint32_t red, uint32_t green, uint32_t blue);

// The destination; its clip becomes the whole surface.
void PR_SetDest(HostSurface* surface);
// Locks the destination; the bits (null on failure) and pitch are kept.
uint8_t* PR_LockDest();
void PR_UnlockDest();
// Inclusive edges.
void PR_SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

void PRGFX_SetColor(uint32_t colour);
void PRGFX_SetBackColor(uint32_t colour);
// 0 set bits in the foreground, 1 clear bits in the background, other
// values both.
void PRGFX_SetTextMode(int32_t mode);

// Locks, draws and unlocks the destination.
void PRGFX_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// Into the locked destination (nothing drawn when it is not locked). The
// glyph width, or 0 for a code outside 0 to 127; a null font is the
// built-in one. A font block must hold its glyph records in full.
int32_t PRGFX_DrawChar(int32_t code, int32_t x, int32_t y, const uint8_t* font);
// Locks, draws each character of the text with the built-in font, unlocks.
void PRGFX_OutTextXY(int32_t x, int32_t y, const char* text);

// The palette entry (of 256 red, green, blue byte triples) nearest to the
// colour; the lowest index among equals.
int32_t PR_ClosestColor(int32_t red, int32_t green, int32_t blue, const uint8_t* palette);
