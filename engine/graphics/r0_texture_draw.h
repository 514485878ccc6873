// Textures drawn as screen-space rectangles through the current camera.
//
// The rectangle is cut to the current camera's viewport and its texture
// coordinates move in proportion; nothing is drawn without a camera or
// outside the viewport. Results: 0, or 1 for a bad handle.
#pragma once

#include <cstdint>

// The source rectangle (texels; a negative width or height is the
// texture's own) onto the screen rectangle (pixels; a negative width or
// height is the texture's natural size), tinted by the colour (RGBA
// floats; null is white).
int32_t R0TextureDrawRect(int32_t handle, float srcX, float srcY, float srcWidth, float srcHeight,
                          int32_t left, int32_t top, int32_t width, int32_t height,
                          const float colour[4]);
// White, from left to right and top to bottom; a right not above left (a
// bottom not below top) takes the natural width (height).
int32_t R0TextureDraw(int32_t handle, int32_t left, int32_t right, int32_t top, int32_t bottom);
// At its natural size (colour null: white).
int32_t R0TextureDrawAt(int32_t handle, int32_t x, int32_t y, const float colour[4]);
// The natural size times the scales.
int32_t R0TextureDrawScaled(int32_t handle, int32_t x, int32_t y, float scaleX, float scaleY,
                            const float colour[4]);
// Rectangles drawn so far.
uint32_t R0TextureDrawnCount();

// ---- Printing ----

class UtString;
struct R0PrintPlacement;
using R0PrintLayout = R0PrintPlacement;

// Prints level 0 of the texture as one page (R0PrintSurface): false when it
// has no surface (no job is started), cannot be locked, or the page was not
// printed. The texture is unlocked again whatever the outcome.
bool R0TexturePrint(int32_t handle, const UtString* documentName, const R0PrintLayout* layout,
                    uint32_t flags);
