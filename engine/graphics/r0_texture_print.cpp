// Printing a texture through the platform's printing, and the row
// converter the printing uses for two-byte pixels.
#include "engine/graphics/r0_texture_draw.h"

#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_print.h"

bool R0TexturePrint(int32_t handle, const UtString* documentName, const R0PrintLayout* layout,
                    uint32_t flags) {
    R0LockedSurface lock;
    if (R0TextureLock(handle, &lock) != 0)
        return false; // no surface: no job
    bool printed = false;
    if (lock.pixels != nullptr)
        printed = R0PrintSurface(&lock, documentName, layout, flags);
    R0TextureUnlock(&lock); // whatever the outcome
    return printed;
}

void R0PixelRowConvert(const uint8_t* sourceRow, int32_t format, uint8_t* destinationRow, int32_t,
                       int32_t width) {
    for (int32_t i = 0; i < width; ++i) {
        int32_t r, g, b;
        R0PixelRead(uint32_t(format), sourceRow + 2 * i, &r, &g, &b, nullptr);
        destinationRow[3 * i] = uint8_t(b);
        destinationRow[3 * i + 1] = uint8_t(g);
        destinationRow[3 * i + 2] = uint8_t(r);
    }
}
