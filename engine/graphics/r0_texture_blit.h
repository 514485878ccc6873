// 2D operations on texture pixels: copies between surfaces under the
// process-wide blit-flags word, fills, alpha edits, reading pixels back.
//
// Every operation locks, works and unlocks within one call. Results: 0 on
// success (also when a rectangle clips to nothing), 1 when a texture cannot
// be locked or a handle is bad.
#pragma once

#include "engine/graphics/r0_texture.h"

#include <cstdint>

struct R0Bitmap;
struct R0Camera;

// The blit-flags word (0x10200 at start; kept across R0TextureTableInit).
enum : uint32_t {
    R0_BLIT_MASK_IS_ALPHA_MASK = 0x0000000F,
    R0_BLIT_MASK_IS_ALPHA = 0x00000001,     // an 8-bit mask's value is the source alpha
    R0_BLIT_MIRROR_VERTICAL = 0x00000010,   // destination rows bottom-up
    R0_BLIT_MIRROR_HORIZONTAL = 0x00000020, // destination columns right-to-left
    R0_BLIT_ALPHA_MASK = 0x0000FF00,
    R0_BLIT_ALPHA_KEEP = 0x000,
    R0_BLIT_ALPHA_SOURCE = 0x200,
    R0_BLIT_ALPHA_INVERTED = 0x300,
    R0_BLIT_ALPHA_CLEAR_ZERO = 0x400,
    R0_BLIT_ALPHA_ADD = 0x500,
    R0_BLIT_ALPHA_MULTIPLY = 0x600,
    R0_BLIT_ALPHA_BRIGHTNESS = 0x700,
    R0_BLIT_ALPHA_OPAQUE = 0x800,
    R0_BLIT_COLOUR_MASK = 0x00FF0000,
    R0_BLIT_COLOUR_KEEP = 0x00000,
    R0_BLIT_COLOUR_COPY = 0x10000,
    R0_BLIT_COLOUR_ADD = 0x20000,
    R0_BLIT_COLOUR_MULTIPLY = 0x30000,
    R0_BLIT_COLOUR_SCREEN = 0x40000, // screen above mid-grey
    R0_BLIT_COLOUR_BLEND = 0x50000,  // by the source alpha
    R0_BLIT_COLOUR_OPACITY = 0x60000,
    R0_BLIT_COLOUR_ALPHA_GREY = 0x70000,
    R0_BLIT_TILE = 0x1000000,          // stretches tile the source
    R0_BLIT_TILE_ANCHORED = 0x2000000, // tiles anchored to destination coordinates
    R0_BLIT_DEFAULT = R0_BLIT_COLOUR_COPY | R0_BLIT_ALPHA_SOURCE,
};

void R0TextureSetBlitFlags(uint32_t flags);
uint32_t R0TextureGetBlitFlags();

// Combines one source pixel (0..255 channels, alpha -1 when the source has
// none) into a destination pixel by the colour and alpha modes of the flags.
void R0PixelBlend(int32_t srcAlpha, int32_t srcRed, int32_t srcGreen, int32_t srcBlue,
                  uint32_t dstFormat, uint8_t* dstPixel, int32_t maskValue, bool maskGiven);

// A clipped copy. Width or height 0 copy the source's full width or height.
// The mask (optional) is placed at (maskX, maskY) in destination
// coordinates; pixels whose mask byte is 0, or that lie outside the mask,
// are skipped. An 8-bit mask counts as an alpha source.
int32_t R0TextureBlit(int32_t src, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                      int32_t dst, int32_t dstX, int32_t dstY, const R0Bitmap* mask, int32_t maskX,
                      int32_t maskY);
// A scaled (bilinear) or, with R0_BLIT_TILE, tiled copy. A source size of 0
// is the source's full size.
int32_t R0TextureStretchBlit(int32_t src, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                             int32_t dst, int32_t dstX, int32_t dstY, int32_t dstW, int32_t dstH,
                             const R0Bitmap* mask, int32_t maskX, int32_t maskY);
// A rectangle of the camera's render target (its own surface, else the top
// level of its texture), scaled into the texture with the flags 0x10000 for
// the call. 1 without a target or when either side cannot be locked.
int32_t R0TextureCopyFromCamera(int32_t texture, R0Camera* camera, int32_t srcX, int32_t srcY,
                                int32_t srcW, int32_t srcH, int32_t dstX, int32_t dstY,
                                int32_t dstW, int32_t dstH);
// A rectangle of the texture into an 8-bit bitmap through the blit: the
// bitmap gets the alpha the flags' alpha mode makes (a mask from a
// texture). 1 for a bitmap that is not 8 bits deep.
int32_t R0TextureCopyToBitmap(int32_t handle, int32_t srcX, int32_t srcY, int32_t width,
                              int32_t height, R0Bitmap* bitmap, int32_t dstX, int32_t dstY,
                              const R0Bitmap* mask, int32_t maskX, int32_t maskY);

// A rectangle of an 8-bit bitmap into the texture through the blit: each
// pixel reads as grey with that alpha, so the flags' colour and alpha modes
// decide the result. 1 for a bitmap that is not 8 bits deep or a texture
// that cannot be locked.
int32_t R0TextureBlitFromBitmap(const R0Bitmap* bitmap, int32_t srcX, int32_t srcY, int32_t width,
                                int32_t height, int32_t handle, int32_t dstX, int32_t dstY);

// Clips a copy's rectangle against both sides as every blit does (a width
// or height of 0 is the source's full size): false when nothing is left.
bool R0BlitClip(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight,
                int32_t* srcX, int32_t* srcY, int32_t* width, int32_t* height, int32_t* dstX,
                int32_t* dstY);

// The same copies between locked surfaces (1 when either has no pixels).
int32_t R0SurfaceBlit(const R0LockedSurface& src, int32_t srcX, int32_t srcY, int32_t width,
                      int32_t height, const R0LockedSurface& dst, int32_t dstX, int32_t dstY,
                      const R0Bitmap* mask, int32_t maskX, int32_t maskY);
int32_t R0SurfaceStretchBlit(const R0LockedSurface& src, int32_t srcX, int32_t srcY, int32_t srcW,
                             int32_t srcH, const R0LockedSurface& dst, int32_t dstX, int32_t dstY,
                             int32_t dstW, int32_t dstH, const R0Bitmap* mask, int32_t maskX,
                             int32_t maskY);
// A device surface locked as a plain view (a reference held): 0, or 1 when
// it cannot be described or locked. R0SurfaceUnlockView gives it back.
int32_t R0SurfaceLockView(HostSurface* surface, R0LockedSurface* view);
void R0SurfaceUnlockView(R0LockedSurface* view);

// ---- Fills, alpha and pixels ----

// Colours are four floats 0..1 (red, green, blue, alpha), taken x 255 and
// truncated; one-byte formats store only the alpha.
int32_t R0TextureFill(int32_t handle, const float colour[4]);
// The inclusive rectangle, clamped to the texture (nothing outside it).
int32_t R0TextureFillRect(int32_t handle, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          const float colour[4]);
// Formats 4 and 5: the alpha bit of every pixel set when alpha x 255 is
// not 0; formats 8 and 10: every alpha byte. 1 for a format without alpha;
// other formats with alpha are left (0).
int32_t R0TextureSetAlpha(int32_t handle, float alpha);
// Formats 8 and 10 (else 1): every pixel the colour with alpha 255 minus
// its former red; the mip levels are rebuilt.
int32_t R0TextureColorize(int32_t handle, const float colour[4]);
// Channel / 255; a format without alpha reports (2^32 - 1) / 255. 1 when
// (x, y) lies outside.
int32_t R0TextureGetPixel(int32_t handle, int32_t x, int32_t y, float colour[4]);
// True when the pixel's alpha x 255 is above 5 (never outside).
bool R0TextureHitTest(int32_t handle, int32_t x, int32_t y);
bool R0TextureHitTestUV(int32_t handle, float u, float v);
// A side that is not a power of two and lies strictly between 8 and 4096 is
// raised to the next power of two; then each is cut to the device's
// maximum texture size. True when either changed.
bool R0TextureRoundSize(uint32_t* width, uint32_t* height);
