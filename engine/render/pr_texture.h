// Textures, surfaces and fog of the rendering layer.
//
// PR_SetMode probes the texture formats the device takes and picks the
// default ones (RGB565, RGB555, RGBA4444, RGBA8888). A new texture gets the
// format the layer's texture-format request maps to, with box-filtered
// mipmaps down to the maximum mipmap levels. Surfaces are off-screen images
// in the scratch pool that the loaders fill.
#pragma once

#include "engine/host/host_render_device.h"
#include "engine/render/pr_state.h"

#include <cstdint>

// Texture-format codes of the request and of PR_ChooseTextureFormat.
enum : int32_t {
    PR_TEXFMT_RGB565 = 0,
    PR_TEXFMT_RGB555 = 1,
    PR_TEXFMT_RGBA4444 = 4,
    PR_TEXFMT_8BIT = 11,
    PR_TEXFMT_RGBA8888 = 16,
};

// Component widths of a format (all 0 for formats the table does not know).
PR_TextureFormat PR_TextureFormatOf(uint32_t format);

void PR_FindTextureFormats();
// The code chosen for the request, with its device format and bytes per
// pixel (those of the table entry actually chosen).
int32_t PR_ChooseTextureFormat(uint32_t* format, int32_t* bytesPerPixel);
// Levels for an image before the limit: 1, and one more per halving while
// both sides are above 8, at most 5.
int32_t PR_MipMapCount(int32_t width, int32_t height);

// A managed texture from an 8-bit surface (palette: the image's 768-byte
// palette of 6-bit components, used for its mipmaps and a device palette),
// or from width x height pixels of four bytes red, green, blue, alpha. The
// level count goes to levels. Null on failure (after PR_Error -10 when the
// device refused the texture).
HostTexture* PR_ConvertTexture(HostSurface* surface, const uint8_t* palette, int32_t paletteNumber,
                               int32_t* levels);
HostTexture* PR_ConvertTexture32(const uint8_t* pixels, int32_t width, int32_t height,
                                 int32_t paletteNumber, int32_t* levels);
// Method 0 takes each block's top-left pixel, method 1 its average (through
// the palette for 8-bit surfaces). Null when the reduced size is empty.
HostSurface* PR_MipMapCreate(HostSurface* surface, int32_t level, int32_t method,
                             const uint8_t* palette);
// The block comes from the layer's allocate hook; free it with PR_MemFree.
uint8_t* PR_MipMapCreate32(const uint8_t* pixels, int32_t width, int32_t height, int32_t level,
                           int32_t method);

HostSurface* PR_AllocateSurface(int32_t width, int32_t height, uint32_t format);
void PR_FreeSurface(HostSurface* surface);
int32_t PR_GetSurfaceWidth(HostSurface* surface);
int32_t PR_GetSurfaceHeight(HostSurface* surface);
// Locks the whole surface; null on failure.
uint8_t* PR_LockSurface(HostSurface* surface, int32_t* pitch);
void PR_UnlockSurface(HostSurface* surface);

// 0 when nothing changed; else the device's result (HOST_OK without vertex
// fog, where only the values are kept).
HostResult PR_SetFogEnable(int32_t on);
// Keeps start, end and 1 / (end - start) (0 for an empty range).
HostResult PR_SetFogRange(float start, float end);

// The settings the texture loader uses: the maximum mip level count of
// converted textures, the switch that lets an 8-bit picture's palette
// replace the current one, and the current palette (6-bit components).
struct PR_TextureSettings {
    int32_t maxMipmapLevels;
    int32_t paletteCapture;
    uint8_t palette[256][3];
};
void PR_GetTextureSettings(PR_TextureSettings* settings);
void PR_SetTextureSettings(const PR_TextureSettings* settings);
