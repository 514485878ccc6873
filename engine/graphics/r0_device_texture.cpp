// The device side of table textures: converted pixel blocks uploaded, mip
// levels rebuilt by averaging, and text drawn through a level's device
// context.
#include "engine/graphics/r0_device_texture.h"

#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_state.h"
#include "engine/render/pr_texture.h"

namespace {

// The caller owns the reference that comes back and must release it. An unknown handle, an entry
// without a texture and a failed level request all give null.
HostSurface* TopLevel(int32_t handle) {
    const R0Texture* entry = R0TextureEntry(handle);
    HostSurface* surface = nullptr;
    if (entry == nullptr || entry->texture == nullptr ||
        HostFailed(entry->texture->GetSurfaceLevel(0, &surface)))
        return nullptr;
    return surface;
}

} // namespace

int32_t R0TextureUpload(int32_t handle, void* pixels, int32_t is32) {
    R0Texture* entry = R0TextureEntry(handle);
    if (entry == nullptr || pixels == nullptr)
        return 1;
    // Until here the pixels are untouched; from here on they are consumed, whether or not the
    // conversion succeeds.
    int32_t levels = 0;
    HostTexture* texture = nullptr;
    if (is32) {
        texture = PR_ConvertTexture32(static_cast<const uint8_t*>(pixels), entry->width,
                                      entry->height, 0, &levels);
        R0MemFree(pixels);
    } else {
        auto* surface = static_cast<HostSurface*>(pixels);
        texture = PR_ConvertTexture(surface, &PR_State.textures.palette[0][0], 0, &levels);
        PR_FreeSurface(surface);
    }
    if (texture == nullptr)
        return 1;
    // Looked up again, so the pointer taken before the conversion is not relied on afterwards.
    entry = R0TextureEntry(handle);
    // The old texture goes only once its replacement exists, so a failed conversion leaves the
    // entry as it was.
    if (entry->texture != nullptr)
        entry->texture->Release();
    entry->texture = texture;
    entry->levels = uint8_t(levels);
    // If the description cannot be read, format and bytesPerPixel keep their former values and the
    // upload still counts as done.
    HostSurfaceDesc desc{};
    if (!HostFailed(texture->GetLevelDesc(0, &desc))) {
        entry->format = R0TextureFormatFromD3D(desc.format);
        entry->bytesPerPixel = uint8_t(R0D3DFormatBytesPerPixel(desc.format));
    }
    return 0;
}

int32_t R0SurfaceDownsample(HostSurface* source, HostSurface* destination, int32_t level,
                            int32_t mode) {
    if (mode != 1)
        return 0;
    // The limit of 15 keeps the shift and the block side small: at most 32768 pixels.
    if (source == nullptr || destination == nullptr || level < 1 || level > 15)
        return 1;
    const uint32_t bytes = R0SurfaceBytesPerPixel(source);
    const uint32_t toBytes = R0SurfaceBytesPerPixel(destination);
    if (bytes == 0 || toBytes == 0)
        return 1;
    const uint32_t format = R0TextureFormatFromD3D(R0SurfaceGetFormat(source));
    const uint32_t toFormat = R0TextureFormatFromD3D(R0SurfaceGetFormat(destination));
    const uint32_t width = R0SurfaceGetWidth(source), height = R0SurfaceGetHeight(source);
    const uint32_t toWidth = R0SurfaceGetWidth(destination);
    const uint32_t toHeight = R0SurfaceGetHeight(destination);
    int32_t pitch = 0, toPitch = 0;
    auto* from = static_cast<const uint8_t*>(R0SurfaceLock(source, &pitch));
    if (from == nullptr)
        return 1;
    auto* to = static_cast<uint8_t*>(R0SurfaceLock(destination, &toPitch));
    // The source is already locked here, so this exit has to unlock it.
    if (to == nullptr) {
        R0SurfaceUnlock(source);
        return 1;
    }
    // At level 2 the block is 4 wide, so destination pixel (1, 0) averages source columns 4 to 7
    // of rows 0 to 3.
    const uint32_t block = 1u << level;
    for (uint32_t dy = 0; dy < toHeight; ++dy) {
        for (uint32_t dx = 0; dx < toWidth; ++dx) {
            // 64-bit sums, because a level 15 block holds 2^30 pixels, and channels of 255 would
            // overflow 32 bits.
            int64_t sum[4] = {0, 0, 0, 0};
            int64_t count = 0;
            bool alpha = true;
            for (uint32_t by = 0; by < block; ++by) {
                const uint64_t sy = uint64_t(dy) * block + by;
                // Blocks are cut at the source's edge and count holds only the pixels read. A 4 x
                // 1 source at level 1 has one row per block, so the divisor is 2, not 4.
                if (sy >= height)
                    break;
                for (uint32_t bx = 0; bx < block; ++bx) {
                    const uint64_t sx = uint64_t(dx) * block + bx;
                    if (sx >= width)
                        break;
                    int32_t c[4];
                    R0PixelRead(format, from + sy * uint32_t(pitch) + sx * bytes, &c[0], &c[1],
                                &c[2], &c[3]);
                    // One negative alpha in the block makes the written alpha -1, and the alpha
                    // sum is then dropped.
                    alpha = alpha && c[3] >= 0;
                    for (int k = 0; k < 4; ++k)
                        sum[k] += c[k];
                    ++count;
                }
            }
            // A destination pixel whose block lies wholly outside the source keeps its old value;
            // this also avoids dividing by zero.
            if (count == 0)
                continue;
            // The division drops the fraction: 10, 11, 11 and 11 sum to 43 and give 10.
            R0PixelWrite(toFormat, to + size_t(dy) * uint32_t(toPitch) + size_t(dx) * toBytes,
                         int32_t(sum[0] / count), int32_t(sum[1] / count), int32_t(sum[2] / count),
                         alpha ? int32_t(sum[3] / count) : -1);
        }
    }
    R0SurfaceUnlock(destination);
    R0SurfaceUnlock(source);
    return 0;
}

// Each level is averaged straight from level 0, not from the level above it, so rounding does not
// build up and a level that cannot be fetched is skipped without harming the rest.
void R0TextureRebuildMips(int32_t handle) {
    const R0Texture* entry = R0TextureEntry(handle);
    if (entry == nullptr || entry->texture == nullptr)
        return;
    HostTexture* texture = entry->texture;
    HostSurface* top = nullptr;
    if (HostFailed(texture->GetSurfaceLevel(0, &top)))
        return;
    const uint32_t levels = texture->GetLevelCount();
    for (uint32_t n = 1; n < levels; ++n) {
        HostSurface* level = nullptr;
        if (HostFailed(texture->GetSurfaceLevel(n, &level)))
            continue;
        R0SurfaceDownsample(top, level, int32_t(n), 1);
        level->Release();
    }
    top->Release();
}

int32_t R0TextureDrawTextDevice(int32_t handle, const UtString* text, int32_t x, int32_t y,
                                int32_t rect[4], uint32_t flags) {
    if (R0TextureEntry(handle) == nullptr || rect == nullptr)
        return 1;
    // The fill comes before the surface and its device context are taken, so the text lands on top
    // of it. Background alpha is forced to 1.
    if (flags & R0_TEXT_OPAQUE) {
        float foreground[4], background[4];
        R0TextGetColors(foreground, background);
        background[3] = 1.0f;
        R0TextureFill(handle, background);
    }
    HostSurface* surface = TopLevel(handle);
    if (surface == nullptr)
        return 1;
    // Stays 1 when no context is had, and that path still reaches the surface's release.
    HostDc dc = 0;
    int32_t result = 1;
    if (!HostFailed(surface->GetDC(&dc)) && dc != 0) {
        result = R0TextDrawGDI(dc, text, x, y, rect, flags);
        surface->ReleaseDC(dc);
    }
    surface->Release();
    return result;
}

// The opaque flag is removed because it would fill the texture and wipe its picture during a mere
// measurement.
int32_t R0TextureMeasureTextDevice(int32_t handle, const UtString* text, int32_t x, int32_t y,
                                   int32_t rect[4], uint32_t flags) {
    return R0TextureDrawTextDevice(handle, text, x, y, rect,
                                   (flags & ~R0_TEXT_OPAQUE) | R0_TEXT_MEASURE);
}
