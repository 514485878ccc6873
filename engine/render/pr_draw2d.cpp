// Colour packing, the 2D destination, lines and bitmap text.
#include "engine/render/pr_draw2d.h"

#include "engine/render/pr_core.h"
#include "engine/render/pr_state.h"

#include <cstdlib>
#include <cstring>

// Packs 32-bit colours into a surface's pixel format and draws lines and bitmap text with them.
// GetRGB16 fills the layout in PR_State.draw that PR_PackColor reads, so it has to run before any
// drawing. PR_SetDest selects the surface and resets the clip, and PR_LockDest then supplies the
// bits and pitch from which a Target is built. PRGFX_Line and PRGFX_OutTextXY lock for themselves,
// so they draw nothing while the destination is already locked; PRGFX_DrawChar relies on its
// caller's lock.
int32_t GetRGB16(HostSurface* surface) {
    HostSurfaceDesc desc{};
    if (surface == nullptr || HostFailed(surface->GetDesc(&desc)))
        desc.format = HOST_FMT_UNKNOWN;
    uint32_t red, green, blue;
    switch (desc.format) {
    case HOST_FMT_R5G6B5:
        red = 0xF800, green = 0x07E0, blue = 31;
        break;
    case HOST_FMT_X1R5G5B5:
    case HOST_FMT_A1R5G5B5:
        red = 0x7C00, green = 0x03E0, blue = 31;
        break;
    default:
        // Formats not listed above, and a null or unreadable surface, are laid out with 8 bits per
        // component.
        red = 0xFF0000, green = 0xFF00, blue = 255;
        break;
    }
    // The lowest set bit of a mask is the shift of its component: 0x07E0 gives 5, and 0x07E0 >> 5
    // = 63 is then the largest green value.
    auto trailingZeros = [](uint32_t mask) {
        int32_t n = 0;
        while (n < 32 && !(mask & (1u << n)))
            ++n;
        return n;
    };
    PR_PixelLayout& p = PR_State.draw.layout;
    p.leftRed = trailingZeros(red);
    p.leftGreen = trailingZeros(green);
    p.leftBlue = 0;
    p.maxRed = int32_t(red >> p.leftRed);
    p.maxGreen = int32_t(green >> p.leftGreen);
    p.maxBlue = int32_t(blue);
    // The surface's own depth decides, so a 32-bit back buffer under a
    // 16-bit flag still gets full components.
    bool full = HostFormatBytes(desc.format) != 2;
    // The low bits to drop from an 8-bit component: 8 - 5 = 3 for a maximum of 31, 8 - 6 = 2 for
    // 63.
    auto right = [&](int32_t max) { return full ? 0 : max == 31 ? 3 : 2; };
    p.rightRed = right(p.maxRed);
    p.rightGreen = right(p.maxGreen);
    p.rightBlue = right(p.maxBlue);
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "Pixel Format is: %i, %i red, %i green, %i blue", int32_t(desc.format),
               p.leftRed, p.leftGreen, 0);
    return 1;
}

// In a 5-6-5 layout 0xFF8000FF has red 255, green 128 and blue 0: 255 >> 3 = 31 moves to bit 11,
// 128 >> 2 = 32 moves to bit 5, and the result is 0xFC00. The lowest byte of the colour is
// ignored.
uint32_t PR_PackColor(uint32_t colour) {
    const PR_PixelLayout& p = PR_State.draw.layout;
    uint32_t r = (colour >> 24) & 0xFF, g = (colour >> 16) & 0xFF, b = (colour >> 8) & 0xFF;
    return ((r >> p.rightRed) << p.leftRed) | ((g >> p.rightGreen) << p.leftGreen) |
           ((b >> p.rightBlue) << p.leftBlue);
}

// Components have to be 0 to 255: they are added without a mask, so a larger green or blue would
// carry into the component above it.
uint32_t PR_MakeRGBA(uint32_t red, uint32_t green, uint32_t blue) {
    return (red << 24) + (green << 16) + (blue << 8) + 255;
}

void PR_SetDest(HostSurface* surface) {
    PR_DrawBlock& d = PR_State.draw;
    HostSurfaceDesc desc{};
    if (surface == nullptr || HostFailed(surface->GetDesc(&desc)))
        desc = {};
    d.dest = surface;
    d.destWidth = int32_t(desc.width);
    d.destHeight = int32_t(desc.height);
    d.destBits = int32_t(HostFormatBytes(desc.format) * 8);
    // This forgets a lock but does not release it, so the previous destination has to be unlocked
    // before the switch.
    d.destBitsPointer = nullptr;
    d.destPitch = 0;
    // The edges are inclusive, hence the - 1. A surface without a description has size 0 and gets
    // a clip from 0 to -1, which holds no pixel.
    PR_SetClipRect(0, 0, d.destWidth - 1, d.destHeight - 1);
}

uint8_t* PR_LockDest() {
    PR_DrawBlock& d = PR_State.draw;
    // Locks do not nest: a second call returns null and leaves the first lock and its kept pointer
    // in place.
    if (d.dest == nullptr || d.destBitsPointer != nullptr)
        return nullptr;
    HostLockedRect locked{};
    if (HostFailed(d.dest->LockRect(&locked, nullptr, 0)))
        return nullptr;
    d.destBitsPointer = locked.bits;
    d.destPitch = locked.pitch;
    return static_cast<uint8_t*>(locked.bits);
}

void PR_UnlockDest() {
    PR_DrawBlock& d = PR_State.draw;
    if (d.dest == nullptr || d.destBitsPointer == nullptr)
        return;
    d.dest->UnlockRect();
    d.destBitsPointer = nullptr;
}

void PR_SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    PR_DrawBlock& d = PR_State.draw;
    d.clipLeft = left;
    d.clipTop = top;
    d.clipRight = right;
    d.clipBottom = bottom;
    // The edges are also kept in 16.16 fixed point. The shift is done unsigned because shifting a
    // negative signed value left is undefined before C++20.
    d.fixedLeft = int32_t(uint32_t(left) << 16);
    d.fixedTop = int32_t(uint32_t(top) << 16);
    // The addend is just under 1.5 pixels, so a right edge of 639 is kept as almost 640.5.
    d.fixedRight = int32_t((uint32_t(right) << 16) + 0x17FFF);
    d.fixedBottom = int32_t(uint32_t(bottom) << 16);
}

void PRGFX_SetColor(uint32_t colour) {
    PR_State.draw.foreground = colour;
}
void PRGFX_SetBackColor(uint32_t colour) {
    PR_State.draw.background = colour;
}
void PRGFX_SetTextMode(int32_t mode) {
    PR_State.draw.textMode = mode;
}

namespace {

// The clip rectangle inside the destination surface; empty when the
// destination is not locked or has a depth the drawing does not know.
struct Target {
    uint8_t* bits = nullptr;
    int32_t pitch = 0, bytes = 0;
    // Right and bottom start below left and top, so a Target that returns early from its
    // constructor contains no point.
    int32_t left = 0, top = 0, right = -1, bottom = -1;

    // Copies the lock and clip as they are now, so it has to be built after the lock and does not
    // follow later changes.
    Target() {
        const PR_DrawBlock& d = PR_State.draw;
        bytes = d.destBits / 8;
        if (d.destBitsPointer == nullptr || (bytes != 2 && bytes != 4))
            return;
        bits = static_cast<uint8_t*>(d.destBitsPointer);
        pitch = d.destPitch;
        // A clip from -5 to 700 on a surface 640 pixels wide becomes 0 to 639.
        left = d.clipLeft > 0 ? d.clipLeft : 0;
        top = d.clipTop > 0 ? d.clipTop : 0;
        right = d.clipRight < d.destWidth - 1 ? d.clipRight : d.destWidth - 1;
        bottom = d.clipBottom < d.destHeight - 1 ? d.clipBottom : d.destHeight - 1;
    }
    bool Inside(int64_t x, int64_t y) const {
        return bits != nullptr && x >= left && x <= right && y >= top && y <= bottom;
    }
    // Only for points Inside.
    void Put(int64_t x, int64_t y, uint32_t pixel) const {
        uint8_t* p = bits + size_t(y) * size_t(pitch) + size_t(x) * size_t(bytes);
        if (bytes == 2) {
            uint16_t v = uint16_t(pixel);
            // Copying bytes puts no alignment demand on the surface pointer.
            std::memcpy(p, &v, 2);
        } else {
            std::memcpy(p, &pixel, 4);
        }
    }
};

// Reads the low byte first, one byte at a time, since values in the font block can lie at odd
// offsets.
uint16_t Read16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

} // namespace

// Steps along the longer axis and moves on the shorter one whenever the gathered error reaches m.
// From (0, 0) to (4, 2) the error runs 2, 4, 2, 4 and the pixels are (0, 0), (1, 0), (2, 1), (3,
// 1), (4, 2).
void PRGFX_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    uint32_t pixel = PR_PackColor(colour);
    if (PR_LockDest() == nullptr)
        return;
    Target target;
    int64_t dx = std::llabs(int64_t(x2) - x1), dy = std::llabs(int64_t(y2) - y1);
    int64_t sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    int64_t m = dx > dy ? dx : dy;
    int64_t x = x1, y = y1, error = 0;
    // Both end points are included, so equal ends draw one pixel. Points outside the clip are
    // walked but not written, which keeps the visible part on the same pixels as the unclipped
    // line.
    for (int64_t i = 0; i <= m; ++i) {
        if (target.Inside(x, y))
            target.Put(x, y, pixel);
        if (dx >= dy) {
            x += sx;
            error += dy;
            if (error >= m && m > 0) {
                y += sy;
                error -= m;
            }
        } else {
            y += sy;
            error += dx;
            if (error >= m) {
                x += sx;
                error -= m;
            }
        }
    }
    PR_UnlockDest();
}

int32_t PRGFX_DrawChar(int32_t code, int32_t x, int32_t y, const uint8_t* font) {
    if (code < 0 || code > 127)
        return 0;
    if (font == nullptr)
        font = PR_BuiltInFont.data();
    // Both offsets count from the start of the block. With the table at 1553, the entry for code
    // 65 is read at 1553 + 130 = 1683 and leads to the glyph's width, height and rows.
    const uint8_t* glyph = font + Read16(font + Read16(font + 15) + 2 * code);
    int32_t width = Read16(glyph), height = Read16(glyph + 2);
    if (width > 64)
        width = 64; // a row holds at most 64 bits
    // Each row starts on a new byte: 8 pixels take one byte, 9 take two.
    int32_t rowBytes = (width + 7) / 8;
    const uint8_t* rows = glyph + 4;

    const PR_DrawBlock& d = PR_State.draw;
    Target target;
    uint32_t foreground = PR_PackColor(d.foreground), background = PR_PackColor(d.background);
    // With x = 636 and a right edge of 639, 4 columns of an 8-pixel glyph remain. The 64-bit
    // arithmetic keeps far-off positions from overflowing.
    int64_t visibleWidth =
        int64_t(target.right) - x + 1 < width ? int64_t(target.right) - x + 1 : width;
    int64_t visibleBottom =
        int64_t(target.bottom) - y + 1 < height ? int64_t(target.bottom) - y + 1 : height;
    // Rows above the clip are skipped in one go, while columns to the left of it are dropped one
    // by one through Inside.
    int64_t skip = int64_t(target.top) > y ? int64_t(target.top) - y : 0;
    if (target.bits == nullptr || visibleWidth <= 0 || visibleBottom - skip <= 0)
        return width;
    for (int64_t row = skip; row < visibleBottom; ++row) {
        const uint8_t* bitsRow = rows + row * rowBytes;
        for (int64_t column = 0; column < visibleWidth; ++column) {
            int64_t px = x + column, py = y + row;
            if (!target.Inside(px, py))
                continue;
            // The highest bit is the leftmost pixel: column 10 is bit 5 of the row's second byte.
            bool set = (bitsRow[column / 8] >> (7 - column % 8)) & 1;
            if (set && d.textMode != 1)
                target.Put(px, py, foreground);
            else if (!set && d.textMode != 0)
                target.Put(px, py, background);
        }
    }
    // The full width is returned even for a clipped glyph, so the text behind it keeps its place.
    return width;
}

void PRGFX_OutTextXY(int32_t x, int32_t y, const char* text) {
    PR_DrawBlock& d = PR_State.draw;
    // Set before the checks, so cursorX is x when nothing can be drawn; otherwise it ends just
    // behind the last character.
    d.cursorX = x;
    if (text == nullptr || PR_LockDest() == nullptr)
        return;
    // As signed values, bytes from 0x80 up become negative codes, for which PRGFX_DrawChar returns
    // 0, so they take no space.
    for (const char* c = text; *c != '\0'; ++c)
        d.cursorX += PRGFX_DrawChar(int32_t(static_cast<signed char>(*c)), d.cursorX, y, nullptr);
    PR_UnlockDest();
}

int32_t PR_ClosestColor(int32_t red, int32_t green, int32_t blue, const uint8_t* palette) {
    if (palette == nullptr)
        return 0;
    // Larger than any distance between byte components, 3 * 255 * 255 = 195075, so entry 0
    // replaces it for a colour in that range.
    int64_t best = int64_t(33333) * 33333;
    int32_t index = 0;
    for (int32_t i = 0; i < 256; ++i) {
        int64_t r = palette[3 * i] - red, g = palette[3 * i + 1] - green,
                b = palette[3 * i + 2] - blue;
        int64_t distance = r * r + g * g + b * b;
        if (distance < best) {
            best = distance;
            index = i;
        }
    }
    return index;
}
