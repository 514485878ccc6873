// Copies between locked surfaces under the blit-flags word: the clipped
// blit with mirroring, masks and its byte-copy fast path, the per-pixel
// combine, and the scaled or tiled stretch.
#include "engine/graphics/r0_texture_blit.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_render_target.h"
#include "engine/host/host_render_device.h"
#include "engine/platform/r0_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// This word steers the copies below. It is shared state, read where it is needed rather than
// passed along. A texture call locks both sides, R0SurfaceStretchBlit chooses the plain, tiled or
// scaled path, and pixels that cannot be copied directly go through Blend to R0PixelBlend. The
// fast-path choice is made once per call while R0PixelBlend reads the word again for each pixel,
// so it must not change while a copy runs.
uint32_t g_blitFlags = R0_BLIT_DEFAULT;

uint32_t ColourMode() {
    return g_blitFlags & R0_BLIT_COLOUR_MASK;
}
uint32_t AlphaMode() {
    return g_blitFlags & R0_BLIT_ALPHA_MASK;
}

// True when the modes amount to replacing the pixel, alpha included. Only then may a copy between
// equal formats skip reading the destination.
bool PlainCopy() {
    return AlphaMode() == R0_BLIT_ALPHA_SOURCE && ColourMode() == R0_BLIT_COLOUR_COPY;
}

// The mask byte at a position of the mask; 0 (skipped) outside it.
struct Mask {
    const R0Bitmap* bitmap = nullptr;
    int32_t x = 0, y = 0; // the mask's origin in destination coordinates

    // A mask without pixels counts as no mask at all, so nothing is skipped. At relies on this
    // having been checked, since it dereferences the bitmap unconditionally.
    bool Given() const { return bitmap != nullptr && bitmap->pixels != nullptr; }
    bool EightBit() const { return Given() && bitmap->bitsPerPixel == 8; }
    uint8_t At(int32_t dstX, int32_t dstY) const {
        // The subtraction is done in 64 bits so that far-apart origins cannot overflow. With x =
        // 10, destination column 12 reads mask column 2 and column 9 gives -1, which is outside.
        const int64_t mx = int64_t(dstX) - x, my = int64_t(dstY) - y;
        if (mx < 0 || my < 0 || mx >= int64_t(bitmap->width) || my >= int64_t(bitmap->height) ||
            mx >= int64_t(bitmap->rowBytes))
            return 0;
        return bitmap->pixels[size_t(my) * bitmap->rowBytes + size_t(mx)];
    }
};

uint8_t* PixelAt(const R0LockedSurface& s, int32_t x, int32_t y) {
    return s.pixels + size_t(y) * s.pitch + size_t(x) * s.bytesPerPixel;
}

bool Usable(const R0LockedSurface& s) {
    return s.pixels != nullptr && s.bytesPerPixel != 0;
}

// Inverts both values, multiplies them and inverts the product, so the result is never darker than
// d for channels in 0..255. For d = 200 and s = 100: 55 * 155 / 255 = 33, giving 222.
int32_t Screen(int32_t d, int32_t s) {
    return 255 - (255 - d) * (255 - s) / 255;
}

// Locks a texture as a source or destination: 0, or 1 (unlocked again).
int32_t LockTexture(int32_t handle, R0LockedSurface* lock) {
    if (R0TextureLock(handle, lock) != 0)
        return 1;
    // A lock can succeed and still carry no pixels. It is undone here, so a caller that gets 1 has
    // nothing to release.
    if (lock->pixels == nullptr) {
        R0TextureUnlock(lock);
        return 1;
    }
    return 0;
}

// An 8-bit bitmap as a one-byte surface: rows of its row bytes, which may
// be longer than its width; each pixel reads as grey with that alpha.
R0LockedSurface BitmapSurface(const R0Bitmap* bitmap) {
    R0LockedSurface view{};
    view.width = bitmap->width;
    view.height = bitmap->height;
    // The pitch is the row's byte count, so padding at the end of a row is stepped over. The view
    // points at the bitmap's own pixels: writes through it land in the bitmap, and there is no
    // lock to give back.
    view.pitch = bitmap->rowBytes;
    view.bytesPerPixel = 1;
    view.pixels = bitmap->pixels;
    view.format = view.format2 = R0_PIXEL_FORMAT_A8;
    return view;
}

// Runs the copy with both textures locked (1 when either cannot be; the
// other is unlocked again) and unlocks both.
template <typename Copy> int32_t WithBothLocked(int32_t src, int32_t dst, Copy copy) {
    R0LockedSurface from, to;
    if (LockTexture(src, &from) != 0)
        return 1;
    if (LockTexture(dst, &to) != 0) {
        R0TextureUnlock(&from);
        return 1;
    }
    // The copy's own result is passed on, but only after both locks are released in the reverse of
    // the order they were taken.
    const int32_t result = copy(from, to);
    R0TextureUnlock(&to);
    R0TextureUnlock(&from);
    return result;
}

// Keeps the caller's blit flags around a call.
class FlagsScope {
  public:
    // The old word is saved before the new one is set. The destructor puts it back on leaving the
    // block, whichever way that happens.
    explicit FlagsScope(uint32_t flags) : saved_(g_blitFlags) { g_blitFlags = flags; }
    ~FlagsScope() { g_blitFlags = saved_; }
    FlagsScope(const FlagsScope&) = delete;
    FlagsScope& operator=(const FlagsScope&) = delete;

  private:
    uint32_t saved_;
};

void Blend(const R0LockedSurface& dst, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b,
           int32_t a, const Mask& mask, uint8_t maskValue) {
    // The last argument is true only for an 8-bit mask. A mask of another depth can still make the
    // caller skip pixels, but its value never stands in for the source alpha.
    R0PixelBlend(a, r, g, b, dst.format, PixelAt(dst, x, y), maskValue, mask.EightBit());
}

// The bilinear sample of the source at (fx, fy) within the columns and rows
// [0, lastX] x [0, lastY] counted from (x0, y0); the last ones repeat.
void Sample(const R0LockedSurface& src, float fx, float fy, int32_t firstX, int32_t firstY,
            int32_t lastX, int32_t lastY, int32_t out[4]) {
    // The callers keep fx below lastX + 1, so the clamp matters mainly for the right-hand
    // neighbour. At fx = 3.5 with lastX = 3, cx and nx are both 3, and the blend of a column with
    // itself repeats the edge.
    const int32_t cx = std::min(int32_t(std::floor(fx)), lastX);
    const int32_t cy = std::min(int32_t(std::floor(fy)), lastY);
    const int32_t nx = std::min(cx + 1, lastX), ny = std::min(cy + 1, lastY);
    const float tx = fx - float(cx), ty = fy - float(cy);
    int32_t p[4][4];
    const int32_t xs[4] = {cx, nx, cx, nx}, ys[4] = {cy, cy, ny, ny};
    for (int i = 0; i < 4; ++i)
        R0PixelRead(src.format, PixelAt(src, firstX + xs[i], firstY + ys[i]), &p[i][0], &p[i][1],
                    &p[i][2], &p[i][3]);
    for (int c = 0; c < 4; ++c) {
        // The four samples share one format, so the first tells whether alpha exists. The -1
        // marker must be passed on whole, because interpolating it would turn it into an ordinary
        // number.
        if (c == 3 && p[0][3] == -1) {
            out[3] = -1;
            continue;
        }
        const float top = float(p[0][c]) * (1 - tx) + float(p[1][c]) * tx;
        const float bottom = float(p[2][c]) * (1 - tx) + float(p[3][c]) * tx;
        // Adding 0.5 before the floor rounds to nearest: 10 and 20 at tx = 0.25 in both rows give
        // 12.5, stored as 13.
        out[c] = int32_t(std::floor(top * (1 - ty) + bottom * ty + 0.5f));
    }
}

} // namespace

void R0TextureSetBlitFlags(uint32_t flags) {
    g_blitFlags = flags;
}

uint32_t R0TextureGetBlitFlags() {
    return g_blitFlags;
}

void R0PixelBlend(int32_t srcAlpha, int32_t srcRed, int32_t srcGreen, int32_t srcBlue,
                  uint32_t dstFormat, uint8_t* dstPixel, int32_t maskValue, bool maskGiven) {
    // m is the effective source alpha that the blend, grey and alpha modes use. It starts as the
    // pixel's own alpha and an 8-bit mask's value replaces it when the low flag bits ask for that.
    int32_t m = srcAlpha;
    if ((g_blitFlags & R0_BLIT_MASK_IS_ALPHA_MASK) == R0_BLIT_MASK_IS_ALPHA && maskGiven)
        m = maskValue;
    // This test comes last, so a source without alpha counts as fully opaque even if a mask value
    // was taken just above.
    if (srcAlpha == -1)
        m = 255;
    int32_t d[4];
    R0PixelRead(dstFormat, dstPixel, &d[0], &d[1], &d[2], &d[3]);
    const int32_t s[3] = {srcRed, srcGreen, srcBlue};
    // Starting from the destination's colour means a mode that breaks out early leaves it
    // unchanged.
    int32_t out[3] = {d[0], d[1], d[2]};
    switch (ColourMode()) {
    case R0_BLIT_COLOUR_KEEP:
        break;
    case R0_BLIT_COLOUR_COPY:
        std::copy(s, s + 3, out);
        break;
    case R0_BLIT_COLOUR_ADD:
        for (int i = 0; i < 3; ++i)
            out[i] = std::min(255, d[i] + s[i]);
        break;
    case R0_BLIT_COLOUR_MULTIPLY:
        for (int i = 0; i < 3; ++i)
            out[i] = d[i] * s[i] / 255;
        break;
    case R0_BLIT_COLOUR_SCREEN: {
        // The destination's brightness decides how much of the screen result is used: none up to
        // 128, all from 168, and a linear ramp between them.
        const int32_t average = (d[0] + d[1] + d[2]) / 3;
        if (average <= 128)
            break;
        for (int i = 0; i < 3; ++i) {
            const int32_t screen = Screen(d[i], s[i]);
            if (average >= 168) {
                out[i] = screen;
            } else {
                // 0.025 is 1/40, the width of the ramp. With the destination at 148 in each
                // channel, t is 0.5; a source of 100 screens to 190, and the result is halfway,
                // 169.
                const float t = float(average - 128) * 0.025f;
                out[i] = int32_t(float(screen) * t + float(d[i]) * (1 - t));
            }
        }
        break;
    }
    case R0_BLIT_COLOUR_BLEND:
        // A weighted mean by m. For d = 100, s = 200 and m = 64: (100 * 191 + 64 * 200) / 255 =
        // 125.
        for (int i = 0; i < 3; ++i)
            out[i] = (d[i] * (255 - m) + m * s[i]) / 255;
        break;
    case R0_BLIT_COLOUR_OPACITY: {
        // At 255 the destination's weight is 0, so this mode yields the source colour whatever the
        // source alpha is.
        constexpr int32_t K = 255; // the layer's constant opacity
        for (int i = 0; i < 3; ++i)
            out[i] = (K * s[i] + d[i] * (255 - K)) / 255;
        break;
    }
    case R0_BLIT_COLOUR_ALPHA_GREY:
        // A source without alpha leaves the colour alone here, instead of painting it white with
        // the substituted 255.
        if (srcAlpha != -1)
            out[0] = out[1] = out[2] = m;
        break;
    default: // unlisted modes keep the destination
        break;
    }
    int32_t alpha = -1; // formats without alpha get none
    // The destination's format decides whether there is an alpha to compute. When there is none,
    // -1 goes on to R0PixelWrite and the alpha mode has no effect.
    if (d[3] != -1) {
        const int32_t da = d[3];
        switch (AlphaMode()) {
        case R0_BLIT_ALPHA_SOURCE:
            alpha = m;
            break;
        case R0_BLIT_ALPHA_INVERTED:
            alpha = 255 - m;
            break;
        case R0_BLIT_ALPHA_CLEAR_ZERO:
            // Only an effective alpha of exactly 0 changes the destination, which cuts holes
            // without softening what is around them.
            alpha = m == 0 ? 0 : da;
            break;
        case R0_BLIT_ALPHA_ADD:
            alpha = std::min(255, da + m);
            break;
        case R0_BLIT_ALPHA_MULTIPLY:
            // The factor is slightly above 1/255, so the truncation still gives 255 for 255 * 255.
            // For 128 * 128 the result is 64.
            alpha = int32_t(double(m) * double(da) * 0.003921569);
            break;
        case R0_BLIT_ALPHA_BRIGHTNESS:
            // Takes the mean of the source colour and ignores both its alpha and the mask value,
            // so a colour picture can become a mask.
            alpha = (srcRed + srcGreen + srcBlue) / 3;
            break;
        case R0_BLIT_ALPHA_OPAQUE:
            alpha = 255;
            break;
        default: // keep, and unlisted modes
            alpha = da;
            break;
        }
    }
    R0PixelWrite(dstFormat, dstPixel, out[0], out[1], out[2], alpha);
}

bool R0BlitClip(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight,
                int32_t* srcX, int32_t* srcY, int32_t* width, int32_t* height, int32_t* dstX,
                int32_t* dstY) {
    const int32_t srcW = int32_t(srcWidth), srcH = int32_t(srcHeight);
    const int32_t dstW = int32_t(dstWidth), dstH = int32_t(dstHeight);
    // The work is done on copies, and the caller's values are written back only on success. After
    // false they are as they were passed in.
    int32_t sx = *srcX, sy = *srcY, w = *width, h = *height, dx = *dstX, dy = *dstY;
    if (w == 0)
        w = srcW;
    if (h == 0)
        h = srcH;
    // A rectangle outside either side does nothing.
    if (sx >= srcW || sy >= srcH || dx >= dstW || dy >= dstH || w <= 0 || h <= 0 ||
        int64_t(sx) + w <= 0 || int64_t(sy) + h <= 0 || int64_t(dx) + w <= 0 ||
        int64_t(dy) + h <= 0)
        return false;
    // Cutting the source's left edge moves the destination by the same amount, so the remaining
    // pixels land where they would have. With srcX = -10, dstX = 5 and width 50, this leaves 0, 15
    // and 40.
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    // The size must be cut to the source before the destination's negative side is handled. The
    // next steps raise sx and lower w equally, so the right end stays inside the source.
    w = std::min(w, srcW - sx);
    h = std::min(h, srcH - sy);
    // The mirror of the step above: columns left of the destination are dropped by starting later
    // in the source. dstX = -3 adds 3 to sx and takes 3 from w.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    w = std::min(w, dstW - dx);
    h = std::min(h, dstH - dy);
    // Each overlap can be non-empty on its own while the two cuts together leave nothing, so this
    // is tested again at the end.
    if (w <= 0 || h <= 0 || dx >= dstW || dy >= dstH)
        return false;
    *srcX = sx, *srcY = sy, *width = w, *height = h, *dstX = dx, *dstY = dy;
    return true;
}

int32_t R0SurfaceBlit(const R0LockedSurface& src, int32_t srcX, int32_t srcY, int32_t width,
                      int32_t height, const R0LockedSurface& dst, int32_t dstX, int32_t dstY,
                      const R0Bitmap* maskBitmap, int32_t maskX, int32_t maskY) {
    if (!Usable(src) || !Usable(dst))
        return 1;
    const int32_t dstW = int32_t(dst.width), dstH = int32_t(dst.height);
    // The rectangle is replaced by its clipped form, so the loops need no bounds tests on either
    // surface. Nothing left is a success, not an error.
    if (!R0BlitClip(src.width, src.height, dst.width, dst.height, &srcX, &srcY, &width, &height,
                    &dstX, &dstY))
        return 0;

    const Mask mask{maskBitmap, maskX, maskY};
    const bool flipRows = (g_blitFlags & R0_BLIT_MIRROR_VERTICAL) != 0;
    const bool flipColumns = (g_blitFlags & R0_BLIT_MIRROR_HORIZONTAL) != 0;
    // Equal formats with plain modes let bytes move unconverted. Mirroring rules this out, since
    // whole rows could not then be copied in one piece.
    const bool fast = src.format == dst.format && src.bytesPerPixel == dst.bytesPerPixel &&
                      PlainCopy() && !flipRows && !flipColumns;
    const uint32_t bytes = src.bytesPerPixel;
    for (int32_t j = 0; j < height; ++j) {
        const int32_t y = dstY + j; // the destination row in unmirrored terms
        // Mirroring is about the whole destination surface, not the rectangle: in a surface 100
        // rows high, row 10 becomes row 89. Since y is already within the surface, the mirrored
        // row is too.
        const int32_t row = flipRows ? dstH - y - 1 : y;
        const uint8_t* from = PixelAt(src, srcX, srcY + j);
        if (fast && !mask.Given()) {
            std::memcpy(PixelAt(dst, dstX, row), from, size_t(width) * bytes);
            continue;
        }
        // The source pointer moves in the loop header, so it keeps in step with i when a masked
        // pixel is skipped by continue.
        for (int32_t i = 0; i < width; ++i, from += bytes) {
            const int32_t x = dstX + i;
            // The mask is looked up at the unmirrored position, so it stays tied to the source
            // pixels and is mirrored along with them.
            const uint8_t maskValue = mask.Given() ? mask.At(x, y) : 255;
            if (mask.Given() && maskValue == 0)
                continue;
            const int32_t column = flipColumns ? dstW - x - 1 : x;
            // With a mask, the fast path copies pixel by pixel, since skipped pixels break up the
            // row.
            if (fast) {
                std::memcpy(PixelAt(dst, column, row), from, bytes);
                continue;
            }
            int32_t r, g, b, a;
            R0PixelRead(src.format, from, &r, &g, &b, &a);
            Blend(dst, column, row, r, g, b, a, mask, maskValue);
        }
    }
    return 0;
}

int32_t R0SurfaceStretchBlit(const R0LockedSurface& src, int32_t srcX, int32_t srcY, int32_t srcW,
                             int32_t srcH, const R0LockedSurface& dst, int32_t dstX, int32_t dstY,
                             int32_t dstW, int32_t dstH, const R0Bitmap* maskBitmap, int32_t maskX,
                             int32_t maskY) {
    const bool tile = (g_blitFlags & R0_BLIT_TILE) != 0;
    // Without tiling, equal sizes or an omitted destination size need no resampling. R0SurfaceBlit
    // does its own checks and clipping and applies the mirror flags, so this comes before the
    // tests below.
    if (!tile && ((dstW == srcW && dstH == srcH) || (dstW == 0 && dstH == 0)))
        return R0SurfaceBlit(src, srcX, srcY, srcW, srcH, dst, dstX, dstY, maskBitmap, maskX,
                             maskY);
    if (!Usable(src) || !Usable(dst))
        return 1;
    // Reached when tiling is on or just one side is 0. A missing destination side falls back to an
    // unscaled copy and also keeps the step division below from dividing by zero.
    if (dstW == 0 || dstH == 0)
        return R0SurfaceBlit(src, srcX, srcY, srcW, srcH, dst, dstX, dstY, maskBitmap, maskX,
                             maskY);
    if (srcW == 0)
        srcW = int32_t(src.width);
    if (srcH == 0)
        srcH = int32_t(src.height);
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0)
        return 0;
    // The source rectangle within the source surface.
    const int32_t firstX = std::max(srcX, 0), firstY = std::max(srcY, 0);
    // The sum is widened to 64 bits so that a large offset plus size cannot wrap. srcX itself
    // stays unclipped, because the tile phase and the scale are both counted from it.
    const int32_t endX = int32_t(std::min<int64_t>(int64_t(srcX) + srcW, src.width));
    const int32_t endY = int32_t(std::min<int64_t>(int64_t(srcY) + srcH, src.height));
    if (firstX >= endX || firstY >= endY)
        return 0;
    // The destination rectangle within the destination surface.
    const int32_t fromX = std::max(dstX, 0), fromY = std::max(dstY, 0);
    // If the rectangle misses the surface, the end falls at or before the start and the loops
    // simply do not run.
    const int32_t toX = int32_t(std::min<int64_t>(int64_t(dstX) + dstW, dst.width));
    const int32_t toY = int32_t(std::min<int64_t>(int64_t(dstY) + dstH, dst.height));
    const Mask mask{maskBitmap, maskX, maskY};

    if (tile) {
        // Tiles start at the rectangle's corner, or at destination
        // coordinates when anchored; pixels of the source rectangle that lie
        // outside the source surface are skipped.
        const bool anchored = (g_blitFlags & R0_BLIT_TILE_ANCHORED) != 0;
        // The remainder is taken twice because % keeps the sign of a negative dstX. For dstX = -3
        // and srcW = 8: -3 + 8 = 5, and column 0 then reads (3 + 5) % 8 = 0, so tiles begin at
        // multiples of 8.
        const int32_t phaseX = anchored ? ((dstX % srcW) + srcW) % srcW : 0;
        const int32_t phaseY = anchored ? ((dstY % srcH) + srcH) % srcH : 0;
        for (int32_t y = fromY; y < toY; ++y) {
            // y starts no lower than dstY, so the sum is never negative and the remainder is a
            // valid row offset within the tile.
            const int32_t sy = srcY + int32_t((int64_t(y) - dstY + phaseY) % srcH);
            if (sy < firstY || sy >= endY)
                continue;
            for (int32_t x = fromX; x < toX; ++x) {
                const int32_t sx = srcX + int32_t((int64_t(x) - dstX + phaseX) % srcW);
                if (sx < firstX || sx >= endX)
                    continue;
                const uint8_t maskValue = mask.Given() ? mask.At(x, y) : 255;
                if (mask.Given() && maskValue == 0)
                    continue;
                int32_t r, g, b, a;
                R0PixelRead(src.format, PixelAt(src, sx, sy), &r, &g, &b, &a);
                Blend(dst, x, y, r, g, b, a, mask, maskValue);
            }
        }
        return 0;
    }

    // Scaled: each destination pixel samples the source at its position
    // from the unclipped corner; positions outside the source rectangle's
    // part on the surface are clipped away.
    const float stepX = float(srcW) / float(dstW), stepY = float(srcH) / float(dstH);
    // When this holds, the interpolated pixel is written as it is. Otherwise Blend combines it
    // with what the destination holds.
    const bool direct = src.format == dst.format && PlainCopy();
    for (int32_t y = fromY; y < toY; ++y) {
        // The position is worked out afresh from the unclipped corner, so clipping does not shift
        // the picture and no error adds up. From 64 to 128 columns the step is 0.5, and offset 3
        // samples column 1.5.
        const float fy = float(srcY) + float(y - dstY) * stepY;
        if (fy < float(firstY) || fy >= float(endY))
            continue;
        for (int32_t x = fromX; x < toX; ++x) {
            const float fx = float(srcX) + float(x - dstX) * stepX;
            if (fx < float(firstX) || fx >= float(endX))
                continue;
            const uint8_t maskValue = mask.Given() ? mask.At(x, y) : 255;
            if (mask.Given() && maskValue == 0)
                continue;
            int32_t c[4];
            // The sample is confined to the visible part of the source rectangle, so neighbours
            // from beyond its edge never mix into the border pixels.
            Sample(src, fx - float(firstX), fy - float(firstY), firstX, firstY, endX - firstX - 1,
                   endY - firstY - 1, c);
            if (direct)
                R0PixelWrite(dst.format, PixelAt(dst, x, y), c[0], c[1], c[2], c[3]);
            else
                Blend(dst, x, y, c[0], c[1], c[2], c[3], mask, maskValue);
        }
    }
    return 0;
}

int32_t R0TextureBlit(int32_t src, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                      int32_t dst, int32_t dstX, int32_t dstY, const R0Bitmap* mask, int32_t maskX,
                      int32_t maskY) {
    return WithBothLocked(src, dst, [&](const R0LockedSurface& from, const R0LockedSurface& to) {
        return R0SurfaceBlit(from, srcX, srcY, width, height, to, dstX, dstY, mask, maskX, maskY);
    });
}

int32_t R0TextureStretchBlit(int32_t src, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                             int32_t dst, int32_t dstX, int32_t dstY, int32_t dstW, int32_t dstH,
                             const R0Bitmap* mask, int32_t maskX, int32_t maskY) {
    return WithBothLocked(src, dst, [&](const R0LockedSurface& from, const R0LockedSurface& to) {
        return R0SurfaceStretchBlit(from, srcX, srcY, srcW, srcH, to, dstX, dstY, dstW, dstH, mask,
                                    maskX, maskY);
    });
}

int32_t R0TextureCopyFromCamera(int32_t texture, R0Camera* camera, int32_t srcX, int32_t srcY,
                                int32_t srcW, int32_t srcH, int32_t dstX, int32_t dstY,
                                int32_t dstW, int32_t dstH) {
    // The camera's target: its slot's texture, else its own surface.
    R0LockedSurface from{};
    if (R0CameraTargetLock(camera, &from) != 0 || from.pixels == nullptr) {
        R0CameraTargetUnlock(&from);
        return 1;
    }
    R0LockedSurface to;
    // Stays 1 if the texture cannot be locked, and the camera's target is still released below.
    int32_t result = 1;
    if (LockTexture(texture, &to) == 0) {
        // These flags clear the tile, mirror and mask bits and select the alpha mode that keeps
        // the destination's alpha. The camera's colour is copied while the texture's own
        // transparency stays, whatever flags the caller had set.
        FlagsScope flags(R0_BLIT_COLOUR_COPY);
        result = R0SurfaceStretchBlit(from, srcX, srcY, srcW, srcH, to, dstX, dstY, dstW, dstH,
                                      nullptr, 0, 0);
        R0TextureUnlock(&to);
    }
    R0CameraTargetUnlock(&from);
    return result;
}

int32_t R0TextureBlitFromBitmap(const R0Bitmap* bitmap, int32_t srcX, int32_t srcY, int32_t width,
                                int32_t height, int32_t handle, int32_t dstX, int32_t dstY) {
    // BitmapSurface describes one byte per pixel, so another depth must be turned away before the
    // view is built.
    if (bitmap == nullptr || bitmap->pixels == nullptr || bitmap->bitsPerPixel != 8)
        return 1;
    R0LockedSurface to;
    if (LockTexture(handle, &to) != 0)
        return 1;
    // Only the texture holds a lock, so it alone is released afterwards.
    const int32_t result = R0SurfaceBlit(BitmapSurface(bitmap), srcX, srcY, width, height, to, dstX,
                                         dstY, nullptr, 0, 0);
    R0TextureUnlock(&to);
    return result;
}

int32_t R0TextureCopyToBitmap(int32_t handle, int32_t srcX, int32_t srcY, int32_t width,
                              int32_t height, R0Bitmap* bitmap, int32_t dstX, int32_t dstY,
                              const R0Bitmap* mask, int32_t maskX, int32_t maskY) {
    if (bitmap == nullptr || bitmap->pixels == nullptr || bitmap->bitsPerPixel != 8)
        return 1;
    R0LockedSurface from;
    if (LockTexture(handle, &from) != 0)
        return 1;
    const R0LockedSurface to = BitmapSurface(bitmap);
    // The bitmap is a one-byte alpha surface here, so what it receives is the outcome of the alpha
    // mode. The modes that combine with existing alpha read the bitmap's present bytes.
    const int32_t result =
        R0SurfaceBlit(from, srcX, srcY, width, height, to, dstX, dstY, mask, maskX, maskY);
    R0TextureUnlock(&from);
    return result;
}

int32_t R0SurfaceLockView(HostSurface* surface, R0LockedSurface* view) {
    *view = R0LockedSurface{};
    if (surface == nullptr)
        return 1;
    HostSurfaceDesc desc{};
    // The description is fetched before locking, so a failure here leaves nothing to unlock. The
    // view was cleared first and has null pixels on each failing return.
    if (HostFailed(surface->GetDesc(&desc)))
        return 1;
    int32_t pitch = 0;
    void* pixels = R0SurfaceLock(surface, &pitch);
    if (pixels == nullptr)
        return 1;
    // The reference is taken only once the lock has succeeded, so the earlier returns have none to
    // drop.
    surface->AddRef();
    view->width = desc.width;
    view->height = desc.height;
    view->pitch = uint32_t(pitch);
    view->bytesPerPixel = R0D3DFormatBytesPerPixel(desc.format);
    view->pixels = static_cast<uint8_t*>(pixels);
    view->format = view->format2 = R0TextureFormatFromD3D(desc.format);
    view->surface = surface;
    return 0;
}

void R0SurfaceUnlockView(R0LockedSurface* view) {
    // The view is filled in like a texture's lock, with its surface set, so the texture unlock
    // serves for it as well.
    R0TextureUnlock(view);
}
