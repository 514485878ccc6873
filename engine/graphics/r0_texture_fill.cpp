// Fills, alpha edits, colouring, reading pixels back and hit tests, and
// the power-of-two sizes of loaded pictures.
#include "engine/graphics/r0_texture_blit.h"

#include "engine/render/pr_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Edits and samples a texture's level 0 on the CPU and rounds picture sizes for the device. The
// pixel functions share one path: LockPixels gives a row pointer and pitch, the pixels are touched
// through R0PixelRead, R0PixelWrite or raw bytes, and R0TextureUnlock ends the access on each way
// out after a successful lock. The hit tests are built on R0TextureGetPixel, with the UV form
// first scaled to texels. The size rounding locks nothing and depends only on the device caps in
// PR_State.
int32_t ToByte(float value) {
    // The cast truncates instead of rounding: 0.5 gives 127.5 and so 127, and only 1.0 or more
    // gives 255.
    return int32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// The texture's level 0 locked with pixels: 0, or 1 (nothing held).
int32_t LockPixels(int32_t handle, R0LockedSurface* lock) {
    if (R0TextureLock(handle, lock) != 0)
        return 1;
    // The lock succeeded but gives no addressable pixels, so it is released here; a caller that
    // sees 1 must not unlock.
    if (lock->pixels == nullptr || lock->bytesPerPixel == 0) {
        R0TextureUnlock(lock);
        return 1;
    }
    return 0;
}

// One pixel of the colour in the format (alpha encoded; one-byte formats
// hold only the alpha).
void Encode(uint32_t format, const float colour[4], uint8_t pixel[4]) {
    std::memset(pixel, 0, 4);
    R0PixelWrite(format, pixel, ToByte(colour[0]), ToByte(colour[1]), ToByte(colour[2]),
                 ToByte(colour[3]));
}

} // namespace

int32_t R0TextureFill(int32_t handle, const float colour[4]) {
    R0LockedSurface lock;
    if (colour == nullptr || LockPixels(handle, &lock) != 0)
        return 1;
    uint8_t pixel[4];
    Encode(lock.format, colour, pixel);
    for (uint32_t y = 0; y < lock.height; ++y) {
        // Rows are stepped by pitch, which may be larger than width times bytesPerPixel.
        uint8_t* row = lock.pixels + size_t(y) * lock.pitch;
        for (uint32_t x = 0; x < lock.width; ++x)
            std::memcpy(row + size_t(x) * lock.bytesPerPixel, pixel, lock.bytesPerPixel);
    }
    lock.modified = 1;
    R0TextureUnlock(&lock);
    return 0;
}

// Both ends are inclusive. On a 64-texel-wide texture x0 = -5 and x1 = 100 are cut to 0 and 63,
// which is 64 pixels a row. A rectangle wholly outside, or with its ends reversed, draws nothing
// and still returns 0.
int32_t R0TextureFillRect(int32_t handle, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          const float colour[4]) {
    R0LockedSurface lock;
    if (colour == nullptr || LockPixels(handle, &lock) != 0)
        return 1;
    const int32_t width = int32_t(lock.width), height = int32_t(lock.height);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    // This must hold before the row is sized: a reversed range would make x1 - x0 + 1 zero or
    // negative, and size_t would turn a negative count into a huge one.
    if (x0 < width && y0 < height && x1 >= 0 && y1 >= 0 && x0 <= x1 && y0 <= y1) {
        // One row encoded once, sized to the rectangle.
        uint8_t pixel[4];
        Encode(lock.format, colour, pixel);
        const size_t bytes = lock.bytesPerPixel;
        std::vector<uint8_t> row(size_t(x1 - x0 + 1) * bytes);
        for (size_t i = 0; i < row.size(); i += bytes)
            std::memcpy(&row[i], pixel, bytes);
        for (int32_t y = y0; y <= y1; ++y)
            std::memcpy(lock.pixels + size_t(y) * lock.pitch + size_t(x0) * bytes, row.data(),
                        row.size());
    }
    R0TextureUnlock(&lock);
    return 0;
}

int32_t R0TextureSetAlpha(int32_t handle, float alpha) {
    const R0Texture* entry = R0TextureEntry(handle);
    if (entry == nullptr || R0PixelFormatGet(entry->format)->channels[3].mask == 0)
        return 1;
    // The format ids are rows of the descriptor table. Formats 4 and 5 have one alpha bit, 8 and
    // 10 a whole byte.
    const uint32_t format = entry->format;
    if (format != 4 && format != 5 && format != 8 && format != 10)
        return 0; // other formats with alpha are left as they are
    R0LockedSurface lock;
    if (LockPixels(handle, &lock) != 0)
        return 1;
    const uint8_t b = uint8_t(ToByte(alpha));
    for (uint32_t y = 0; y < lock.height; ++y) {
        uint8_t* p = lock.pixels + size_t(y) * lock.pitch;
        for (uint32_t x = 0; x < lock.width; ++x, p += lock.bytesPerPixel) {
            // The alpha bit of format 4 is 0x0001, in the low byte, and that of format 5 is
            // 0x8000, in the high byte. Any alpha that ToByte does not turn into 0 sets it, so
            // 0.01 (byte 2) already means opaque.
            if (format == 4)
                p[0] = uint8_t(b != 0 ? p[0] | 0x01 : p[0] & ~0x01);
            else if (format == 5)
                p[1] = uint8_t(b != 0 ? p[1] | 0x80 : p[1] & ~0x80);
            else
                p[3] = b;
        }
    }
    R0TextureUnlock(&lock);
    return 0;
}

// Turns a dark-on-light picture into a tinted mask: the old red becomes inverted alpha, so red 255
// ends at alpha 0 and red 0 at 255. The colour's own alpha is not used. A second call would read
// the tint's red everywhere and lose the mask.
int32_t R0TextureColorize(int32_t handle, const float colour[4]) {
    const R0Texture* entry = R0TextureEntry(handle);
    if (colour == nullptr || entry == nullptr || (entry->format != 8 && entry->format != 10))
        return 1;
    R0LockedSurface lock;
    if (LockPixels(handle, &lock) != 0)
        return 1;
    const int32_t r = ToByte(colour[0]), g = ToByte(colour[1]), b = ToByte(colour[2]);
    for (uint32_t y = 0; y < lock.height; ++y) {
        uint8_t* p = lock.pixels + size_t(y) * lock.pitch;
        for (uint32_t x = 0; x < lock.width; ++x, p += lock.bytesPerPixel) {
            int32_t oldRed;
            R0PixelRead(lock.format, p, &oldRed, nullptr, nullptr, nullptr);
            R0PixelWrite(lock.format, p, r, g, b, 255 - oldRed);
        }
    }
    R0TextureUnlock(&lock);
    // The smaller levels are rebuilt from the new level 0, after the lock on it is released.
    R0TextureRebuildMips(handle);
    return 0;
}

int32_t R0TextureGetPixel(int32_t handle, int32_t x, int32_t y, float colour[4]) {
    const R0Texture* entry = R0TextureEntry(handle);
    if (entry == nullptr || colour == nullptr || x < 0 || y < 0 || x >= int32_t(entry->width) ||
        y >= int32_t(entry->height))
        return 1;
    R0LockedSurface lock;
    if (LockPixels(handle, &lock) != 0)
        return 1;
    int32_t c[4];
    R0PixelRead(lock.format, lock.pixels + size_t(y) * lock.pitch + size_t(x) * lock.bytesPerPixel,
                &c[0], &c[1], &c[2], &c[3]);
    R0TextureUnlock(&lock);
    for (int i = 0; i < 3; ++i)
        colour[i] = float(c[i]) / 255.0f;
    // A missing alpha reads as far above 1: such textures are opaque everywhere.
    colour[3] = c[3] == -1 ? float(0xFFFFFFFFu) / 255.0f : float(c[3]) / 255.0f;
    return 0;
}

bool R0TextureHitTest(int32_t handle, int32_t x, int32_t y) {
    float colour[4];
    // A texture without alpha reads far above the threshold, so each texel inside it counts as a
    // hit.
    return R0TextureGetPixel(handle, x, y, colour) == 0 && colour[3] * 255.0f > 5.0f;
}

bool R0TextureHitTestUV(int32_t handle, float u, float v) {
    const float x = u * float(R0TextureGetWidth(handle));
    const float y = v * float(R0TextureGetHeight(handle));
    // Written as a negated test so that NaN fails too; the upper bound keeps the casts to int32_t
    // in range. A u of 1.0 gives x equal to the width, which R0TextureGetPixel rejects.
    if (!(x >= 0.0f && y >= 0.0f && x < 65536.0f && y < 65536.0f))
        return false;
    return R0TextureHitTest(handle, int32_t(x), int32_t(y));
}

bool R0TextureRoundSize(uint32_t* width, uint32_t* height) {
    const uint32_t maximum[2] = {uint32_t(PR_State.devices.caps.maxTextureWidth),
                                 uint32_t(PR_State.devices.caps.maxTextureHeight)};
    bool changed = false;
    uint32_t* sides[2] = {width, height};
    for (int i = 0; i < 2; ++i) {
        uint32_t side = *sides[i];
        // Sides up to 8 or from 4096 on are not raised. 100 becomes 128 and 9 becomes 16, while 64
        // has a single bit set and stays.
        if (side > 8 && side < 4096 && (side & (side - 1)) != 0) {
            uint32_t raised = 16;
            while (raised < side)
                raised <<= 1;
            side = raised;
        }
        // The device limit comes last and wins over the rounding: 3000 is raised to 4096, then cut
        // to 2048 if that is the maximum. A maximum of 0 means no limit.
        if (maximum[i] != 0 && side > maximum[i])
            side = maximum[i];
        changed = changed || side != *sides[i];
        *sides[i] = side;
    }
    return changed;
}
