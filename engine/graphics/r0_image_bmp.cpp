// BMP decoding: the 14-byte file header and the 40-byte information header,
// then bottom-up rows padded to 4 bytes. Pictures of more than 8 bits a
// pixel become 32-bit pixel blocks; those of 1, 4 and 8 bits become 8-bit
// palette surfaces.
#include "engine/graphics/r0_image.h"
#include "engine/graphics/r0_image_local.h"

#include "engine/host/host_render_types.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_texture.h"
#include "engine/render/r0_memfile.h"

#include <cstring>

namespace {

constexpr uint32_t HEADER = 54;

struct BmpHeader {
    uint32_t dataOffset;
    int32_t width;
    int32_t height; // negative for top-down rows, which are refused
    uint32_t bits;
};

// The header at the position (the position moves past it); false when it
// is short, not "BM" or compressed.
bool ReadHeader(R0MemFile* stream, BmpHeader* out) {
    uint8_t h[HEADER];
    if (R0MemFileRead(h, 1, HEADER, stream) != HEADER || h[0] != 'B' || h[1] != 'M' ||
        R0ImageLe32(h + 30) != 0)
        return false;
    out->dataOffset = R0ImageLe32(h + 10);
    out->width = int32_t(R0ImageLe32(h + 18));
    out->height = int32_t(R0ImageLe32(h + 22));
    out->bits = R0ImageLe16(h + 28);
    return true;
}

// The stored bytes of one row of bits-per-pixel pixels, padded to 4.
uint64_t RowBytes(uint32_t width, uint32_t bits) {
    return (uint64_t(width) * bits + 31) / 32 * 4;
}

// Moves to the pixel data; false when the offset lies past the file or
// the rows of stored bytes each run past its end.
bool HasRows(R0MemFile* stream, uint32_t offset, uint32_t stored, uint32_t rows) {
    if (offset > stream->size)
        return false;
    R0MemFileSeek(stream, int32_t(offset), 0);
    return uint64_t(stored) * rows <= stream->size - stream->position;
}

} // namespace

uint32_t R0ImageGetBmpDepth(R0MemFile* stream) {
    if (stream == nullptr)
        return 0;
    const uint32_t start = stream->position;
    BmpHeader header{};
    const bool ok = ReadHeader(stream, &header);
    R0MemFileSeek(stream, int32_t(start), 0);
    return ok ? header.bits : 0;
}

uint8_t* R0ImageReadBmp32(R0MemFile* stream, uint32_t* width, uint32_t* height) {
    BmpHeader header{};
    if (stream == nullptr || !ReadHeader(stream, &header) || header.bits <= 8)
        return nullptr;
    if (!R0ImageSizeAllowed(header.width, header.height))
        return nullptr;
    const uint32_t w = uint32_t(header.width), h = uint32_t(header.height);
    const bool read = header.bits == 24 || header.bits == 32;
    const uint32_t bytes = header.bits / 8;
    const uint32_t stored = uint32_t(RowBytes(w, header.bits));
    if (read && !HasRows(stream, header.dataOffset, stored, h))
        return nullptr;
    uint8_t* pixels = R0ImageAllocPixels(w, h);
    auto* row = read ? static_cast<uint8_t*>(R0MemAlloc(stored)) : nullptr;
    if (pixels == nullptr || (read && row == nullptr)) {
        R0MemFree(pixels);
        R0MemFree(row);
        return nullptr;
    }
    for (uint32_t y = 0; read && y < h; ++y) {
        R0MemFileRead(row, 1, stored, stream); // whole: checked above
        uint8_t* out = pixels + size_t(h - 1 - y) * w * 4;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* in = row + size_t(x) * bytes;
            out[x * 4 + 0] = in[2];
            out[x * 4 + 1] = in[1];
            out[x * 4 + 2] = in[0];
            out[x * 4 + 3] = bytes == 4 ? in[3] : 255;
        }
    }
    R0MemFree(row);
    return R0ImageFinish(true, pixels, w, h, width, height);
}

HostSurface* R0ImageReadBmp8(R0MemFile* stream, uint32_t* width, uint32_t* height) {
    BmpHeader header{};
    if (stream == nullptr || !ReadHeader(stream, &header))
        return nullptr;
    if (header.bits != 1 && header.bits != 4 && header.bits != 8)
        return nullptr;
    if (!R0ImageSizeAllowed(header.width, header.height))
        return nullptr;
    const uint32_t w = uint32_t(header.width), h = uint32_t(header.height);
    // The palette in the rendering layer's form: three bytes of 0..63 each.
    uint8_t palette[256][3] = {};
    if (header.bits == 1) {
        palette[1][0] = palette[1][1] = palette[1][2] = 255 >> 2;
    } else {
        uint8_t entries[256][4];
        const uint32_t count = 1u << header.bits;
        if (R0MemFileRead(entries, 4, count, stream) != count * 4)
            return nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            palette[i][0] = entries[i][2] >> 2;
            palette[i][1] = entries[i][1] >> 2;
            palette[i][2] = entries[i][0] >> 2;
        }
    }
    const uint32_t stored = uint32_t(RowBytes(w, header.bits));
    if (!HasRows(stream, header.dataOffset, stored, h))
        return nullptr;
    HostSurface* surface = PR_AllocateSurface(int32_t(w), int32_t(h), HOST_FMT_P8);
    int32_t pitch = 0;
    uint8_t* bits = surface != nullptr ? PR_LockSurface(surface, &pitch) : nullptr;
    auto* row = static_cast<uint8_t*>(R0MemAlloc(stored));
    if (bits == nullptr || row == nullptr || uint32_t(pitch) < w) {
        if (bits != nullptr)
            PR_UnlockSurface(surface);
        PR_FreeSurface(surface);
        R0MemFree(row);
        return nullptr;
    }
    for (uint32_t y = 0; y < h; ++y) {
        R0MemFileRead(row, 1, stored, stream); // whole: checked above
        uint8_t* out = bits + size_t(h - 1 - y) * uint32_t(pitch);
        for (uint32_t x = 0; x < w; ++x) {
            if (header.bits == 1)
                out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
            else if (header.bits == 4)
                out[x] = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
            else
                out[x] = row[x];
        }
    }
    R0MemFree(row);
    PR_UnlockSurface(surface);
    PR_TextureSettings settings{};
    PR_GetTextureSettings(&settings);
    if (settings.paletteCapture) {
        std::memcpy(settings.palette, palette, sizeof palette);
        PR_SetTextureSettings(&settings);
    }
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
    return surface;
}
