// Pixel-format descriptors, reading and writing one pixel, the format maps
// and the surface helpers.
#include "engine/graphics/r0_texture.h"

#include "engine/host/host_render_device.h"
#include "engine/render/pr_state.h"
#include "engine/render/pr_texture.h"

#include <cmath>

namespace {

constexpr R0PixelChannel Channel(uint32_t mask, uint32_t shift) {
    // The channel's maximum is mask >> shift; absent channels scale by 0.
    return {mask, shift, mask == 0 ? 0.0f : 255.0f / float(mask >> shift),
            mask == 0 ? 0.0f : float(mask >> shift) / 255.0f};
}

// A mask of 0 marks an absent channel, and the code below tests for it. The scales are 0 as well,
// which avoids a division by zero.
constexpr R0PixelChannel NONE = Channel(0, 0);

// The row number is the format id, so rows must not be moved: other code uses ids such as 4, 5, 8
// and 10 directly. Each row holds the bytes per pixel, then red, green, blue and alpha. Rows with
// 0 bytes read as nothing and are not written.
constexpr R0PixelFormat FORMATS[R0_PIXEL_FORMAT_COUNT] = {
    {0, {NONE, NONE, NONE, NONE}},
    {1, {Channel(0xFF, 0), Channel(0xFF, 0), Channel(0xFF, 0), Channel(0xFF, 0)}},
    {2, {Channel(0xF800, 11), Channel(0x07E0, 5), Channel(0x001F, 0), NONE}},
    {2, {Channel(0x7C00, 10), Channel(0x03E0, 5), Channel(0x001F, 0), NONE}},
    {2, {Channel(0xF800, 11), Channel(0x07C0, 6), Channel(0x003E, 1), Channel(0x0001, 0)}},
    {2, {Channel(0x7C00, 10), Channel(0x03E0, 5), Channel(0x001F, 0), Channel(0x8000, 15)}},
    {2, {Channel(0xF000, 12), Channel(0x0F00, 8), Channel(0x00F0, 4), Channel(0x000F, 0)}},
    {3, {Channel(0xFF0000, 16), Channel(0xFF00, 8), Channel(0xFF, 0), NONE}},
    {4, {Channel(0xFF0000, 16), Channel(0xFF00, 8), Channel(0xFF, 0), Channel(0xFF000000, 24)}},
    {1, {Channel(0xFF, 0), Channel(0xFF, 0), Channel(0xFF, 0), Channel(0xFF, 0)}},
    {4, {Channel(0xFF, 0), Channel(0xFF00, 8), Channel(0xFF0000, 16), Channel(0xFF000000, 24)}},
    {4, {Channel(0xFF00, 8), Channel(0xFF0000, 16), Channel(0xFF000000, 24), Channel(0xFF, 0)}},
    {4, {Channel(0xFF000000, 24), Channel(0xFF0000, 16), Channel(0xFF00, 8), Channel(0xFF, 0)}},
    {0, {NONE, NONE, NONE, NONE}},
    {0, {NONE, NONE, NONE, NONE}},
    {0, {NONE, NONE, NONE, NONE}},
};
static_assert(sizeof(FORMATS) / sizeof(FORMATS[0]) == R0_PIXEL_FORMAT_COUNT,
              "one descriptor per format id");

// Two and four bytes are read low byte first, so 0x00 0xF8 gives 0xF800, full red in format 2.
// Three bytes are read high byte first, which puts red in the first byte for format 7.
uint32_t Fetch(const uint8_t* p, uint32_t bytes) {
    switch (bytes) {
    case 1:
        return p[0];
    case 2:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3:
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
    case 4:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    default:
        return 0;
    }
}

// Scales to 0..255 with rounding. A 5-bit 16 gives 16 * 255 / 31 = 131.6 and so 132; Reduce turns
// 132 back into 16.
int32_t Expand(const R0PixelChannel& c, uint32_t value) {
    return int32_t(std::floor(c.expand * float((value & c.mask) >> c.shift) + 0.5f));
}

int32_t Clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Clamping first keeps the scaled value within the channel's bits, so it cannot spill into a
// neighbour. An absent channel adds no bits.
uint32_t Reduce(const R0PixelChannel& c, int32_t v) {
    if (c.mask == 0)
        return 0;
    const uint32_t value = uint32_t(std::floor(c.reduce * float(Clamp255(v)) + 0.5f));
    return (value << c.shift) & c.mask;
}

} // namespace

// Never null: an id out of range gets the empty row 0, so callers may use the result unchecked.
const R0PixelFormat* R0PixelFormatGet(uint32_t format) {
    return &FORMATS[format < R0_PIXEL_FORMAT_COUNT ? format : 0];
}

void R0PixelRead(uint32_t format, const uint8_t* pixel, int32_t* red, int32_t* green, int32_t* blue,
                 int32_t* alpha) {
    const R0PixelFormat& f = *R0PixelFormatGet(format);
    const uint32_t value = Fetch(pixel, f.bytesPerPixel);
    int32_t* out[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i) {
        const R0PixelChannel& c = f.channels[i];
        // A missing colour channel reads as 0 but a missing alpha as -1, which callers can tell
        // from a real alpha of 0. R0PixelWrite takes the same -1 as "leave alpha alone".
        const int32_t v = c.mask != 0 ? Expand(c, value) : i == 3 ? -1 : 0;
        // Callers pass null for channels they do not want.
        if (out[i] != nullptr)
            *out[i] = v;
    }
}

void R0PixelWrite(uint32_t format, uint8_t* pixel, int32_t red, int32_t green, int32_t blue,
                  int32_t alpha) {
    const R0PixelFormat& f = *R0PixelFormatGet(format);
    const R0PixelChannel* c = f.channels;
    uint32_t value = Reduce(c[0], red) | Reduce(c[1], green) | Reduce(c[2], blue);
    // With alpha -1 the bits already in the pixel are kept, so the destination must then hold
    // valid data. Other values are clamped and reduced like a colour.
    const uint32_t alphaBits =
        alpha == -1 ? Fetch(pixel, f.bytesPerPixel) & c[3].mask : Reduce(c[3], alpha);
    value |= alphaBits;
    switch (f.bytesPerPixel) {
    case 1:
        // In the one-byte formats all four channels share the mask 0xFF, so the combined value
        // would mix colour into the alpha; only the alpha bits are stored.
        pixel[0] = uint8_t(alphaBits);
        break;
    case 2:
        pixel[0] = uint8_t(value);
        pixel[1] = uint8_t(value >> 8);
        break;
    case 3:
        // Red goes first, matching the order in which Fetch reads three bytes. The channels are 8
        // bits wide and need no scaling.
        pixel[0] = uint8_t(Clamp255(red));
        pixel[1] = uint8_t(Clamp255(green));
        pixel[2] = uint8_t(Clamp255(blue));
        break;
    case 4:
        for (int i = 0; i < 4; ++i)
            pixel[i] = uint8_t(value >> (8 * i));
        break;
    default:
        break;
    }
}

// Several ids share one device format, so the way back is not exact: X1R5G5B5 becomes A1R5G5B5 and
// R0TextureFormatFromD3D returns it as R0_PIXEL_FORMAT_A1R5G5B5. Ids without a case take the
// display adapter's current format.
uint32_t R0TextureFormatToD3D(uint32_t format) {
    switch (format) {
    case R0_PIXEL_FORMAT_P8:
        return HOST_FMT_P8;
    case R0_PIXEL_FORMAT_R5G6B5:
        return HOST_FMT_R5G6B5;
    case R0_PIXEL_FORMAT_X1R5G5B5:
    case R0_PIXEL_FORMAT_R5G5B5A1:
    case R0_PIXEL_FORMAT_A1R5G5B5:
        return HOST_FMT_A1R5G5B5;
    case R0_PIXEL_FORMAT_R4G4B4A4:
        return HOST_FMT_A4R4G4B4;
    case R0_PIXEL_FORMAT_R8G8B8:
        return HOST_FMT_R8G8B8;
    case R0_PIXEL_FORMAT_A8R8G8B8:
        return HOST_FMT_A8R8G8B8;
    default:
        return PR_State.devices.mode.adapterFormat;
    }
}

uint32_t R0TextureFormatFromD3D(uint32_t d3dFormat) {
    switch (d3dFormat) {
    case HOST_FMT_R8G8B8:
        return R0_PIXEL_FORMAT_R8G8B8;
    case HOST_FMT_A8R8G8B8:
    // The format without alpha is treated as the one with it, so its spare byte is read as alpha.
    case HOST_FMT_X8R8G8B8:
        return R0_PIXEL_FORMAT_A8R8G8B8;
    case HOST_FMT_R5G6B5:
        return R0_PIXEL_FORMAT_R5G6B5;
    case HOST_FMT_A1R5G5B5:
        return R0_PIXEL_FORMAT_A1R5G5B5;
    case HOST_FMT_A4R4G4B4:
        return R0_PIXEL_FORMAT_R4G4B4A4;
    case HOST_FMT_P8:
        return R0_PIXEL_FORMAT_P8;
    default:
        return R0_PIXEL_FORMAT_DISPLAY;
    }
}

uint32_t R0D3DFormatBytesPerPixel(uint32_t d3dFormat) {
    switch (d3dFormat) {
    case HOST_FMT_R8G8B8:
        return 3;
    case HOST_FMT_A8R8G8B8:
    case HOST_FMT_X8R8G8B8:
    case HOST_FMT_A8B8G8R8:
        return 4;
    case HOST_FMT_R5G6B5:
    case HOST_FMT_A1R5G5B5:
        return 2;
    default:
        return 0;
    }
}

// The case labels are FORMATS row numbers. Groups of ids share a result, so it cannot be mapped
// back to one format; ids without a case give 0.
int32_t R0TextureFormatToLayer(uint32_t format) {
    switch (format) {
    case 1:
        return 11;
    case 3:
    case 4:
    case 5:
        return 1;
    case 6:
        return 4;
    case 7:
    case 8:
    case 10:
    case 11:
        return 16;
    case 9:
        return 8;
    default:
        return 0;
    }
}

// ---- Surfaces ----

void* R0SurfaceLock(HostSurface* surface, int32_t* pitch) {
    return PR_LockSurface(surface, pitch);
}

void R0SurfaceUnlock(HostSurface* surface) {
    PR_UnlockSurface(surface);
}

uint32_t R0SurfaceGetFormat(HostSurface* surface) {
    HostSurfaceDesc desc{};
    // The null test comes first so that GetDesc is never called through a null surface; a failed
    // query also gives 0.
    return surface != nullptr && !HostFailed(surface->GetDesc(&desc)) ? desc.format : 0;
}

uint32_t R0SurfaceGetWidth(HostSurface* surface) {
    return uint32_t(PR_GetSurfaceWidth(surface));
}

uint32_t R0SurfaceGetHeight(HostSurface* surface) {
    return uint32_t(PR_GetSurfaceHeight(surface));
}

uint32_t R0SurfaceBytesPerPixel(HostSurface* surface) {
    return R0D3DFormatBytesPerPixel(R0SurfaceGetFormat(surface));
}

// The surface is locked only to learn its pitch, which includes any row padding: a height of 50
// with a pitch of 512 gives 25600 bytes. If the lock fails, the size is estimated at 4 bytes per
// pixel, so 100 by 50 gives 20000.
uint32_t R0SurfaceGetByteSize(HostSurface* surface) {
    const uint32_t width = R0SurfaceGetWidth(surface), height = R0SurfaceGetHeight(surface);
    int32_t pitch = 0;
    if (R0SurfaceLock(surface, &pitch) == nullptr)
        return width * height * 4;
    R0SurfaceUnlock(surface);
    return uint32_t(pitch) * height;
}
