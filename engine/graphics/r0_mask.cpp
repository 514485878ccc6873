/*
 * Turns stored mask records into R0Bitmap objects and reads, writes and combines their 8-bit
 * pixels. R0MaskFromRecord goes through R0MaskPrepareRecord, which reuses a bitmap already
 * attached to the record and falls back to R0MaskPrepare when there is none. That function checks
 * the header, decodes compressed rows and attaches the result with RsRecordSetNative. The pixel
 * functions rely on rows lying exactly width bytes apart, which preparing enforces. Blits between
 * masks also depend on the global blit flags, which must be set before the call.
 */
#include "engine/graphics/r0_mask.h"

#include "engine/graphics/r0_texture_blit.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kRecordHeader = sizeof(RsRecord);
constexpr uint32_t kBitmapHeader = 24;
constexpr uint8_t kCompressed = 1;

// Copies through memcpy because p need not be 4-byte aligned.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Decodes the run-length stream of bytes [from, end) into rows of width
// pixels: false when the stream runs out before its end mark.
bool Decompress(const uint8_t* from, const uint8_t* end, uint8_t* pixels, uint32_t width,
                uint32_t height) {
    uint32_t row = 0, column = 0;
    // Writes n values within the current row (a row never wraps).
    auto put = [&](const uint8_t* values, uint32_t n, uint8_t repeat) {
        // Data past the picture's edge is dropped but still counted, and the test keeps width -
        // column from wrapping. With width 10 and column 8, a run of 5 writes 2 pixels and leaves
        // column at 13, so later data is dropped until an end-of-row mark.
        if (row >= height || column >= width) {
            column += n;
            return;
        }
        const uint32_t kept = std::min(n, width - column);
        uint8_t* out = pixels + size_t(row) * width + column;
        if (values != nullptr)
            std::memcpy(out, values, kept);
        else
            std::memset(out, repeat, kept);
        column += n;
    };
    while (end - from >= 2) {
        const uint8_t count = from[0], value = from[1];
        from += 2;
        // A nonzero count is a run: the pair 3, 200 gives three pixels of 200. After a count of 0
        // the second byte is a mark, or from 3 up a number of literals.
        if (count > 0) {
            put(nullptr, count, value);
            continue;
        }
        switch (value) {
        case 0: // end of row
            ++row;
            column = 0;
            break;
        case 1: // end of picture
            return true;
        case 2: // nothing
            break;
        default: { // literals, padded to an even length
            const uint32_t padded = value + (value & 1u);
            // Only the literals themselves must be present. Three of them take 4 bytes with the
            // padding; if the pad byte is missing, the clamp below stops at end and the stream
            // then fails for want of an end mark.
            if (uint32_t(end - from) < value)
                return false;
            put(from, value, 0);
            from += std::min<size_t>(padded, size_t(end - from));
            break;
        }
        }
    }
    return false;
}

} // namespace

int32_t R0MaskPrepare(RsRecord* record, uint32_t bytes) {
    if (record == nullptr || bytes < kRecordHeader + kBitmapHeader)
        return RS_ERR_CONVERT;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(record);
    const uint8_t* header = raw + kRecordHeader;
    const uint32_t width = ReadU32(header), height = ReadU32(header + 4);
    const uint32_t depth = ReadU32(header + 8), rowBytes = ReadU32(header + 12);
    const uint32_t offset = ReadU32(header + 16);
    // The pixel operations address y x width + x.
    if (depth != 8 || rowBytes != width || offset < kRecordHeader + kBitmapHeader || offset > bytes)
        return RS_ERR_CONVERT;
    // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and pass the checks
    // below.
    const uint64_t size = uint64_t(width) * height;
    const bool compressed = raw[offsetof(RsRecord, subKind)] == kCompressed;
    // Raw pixels must lie wholly inside the record: 64 x 32 pixels at offset 32 need 2080 bytes.
    // For compressed data the decoder watches the end instead.
    if (size >= 0xFFFFFFE0u || (!compressed && size > bytes - offset))
        return RS_ERR_CONVERT;

    auto* bitmap = static_cast<R0Bitmap*>(R0MemAllocZeroed(sizeof(R0Bitmap)));
    if (bitmap == nullptr)
        return RS_ERR_NO_MEMORY;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = 8;
    bitmap->rowBytes = width;
    if (!compressed) {
        // Points into the record without a copy, so writing to this mask changes the record's own
        // pixels.
        bitmap->pixels = const_cast<uint8_t*>(raw) + offset;
    } else {
        bitmap->pixels =
            static_cast<uint8_t*>(R0MemAllocZeroed(uint32_t(std::max<uint64_t>(size, 1))));
        if (bitmap->pixels == nullptr) {
            R0MemFree(bitmap);
            return RS_ERR_NO_MEMORY;
        }
        if (!Decompress(raw + offset, raw + bytes, bitmap->pixels, width, height)) {
            R0MemFree(bitmap->pixels);
            R0MemFree(bitmap);
            return RS_ERR_CONVERT;
        }
        bitmap->ownership = R0_BITMAP_OWNS_PIXELS; // they belong to the record
    }
    // Attached only after every step has succeeded, so a failure above never leaves the record
    // pointing at a freed bitmap.
    RsRecordSetNative(record, bitmap);
    return 0;
}

int32_t R0MaskPrepareRecord(RsRecord* record) {
    if (record == nullptr || record->kind != RS_RECORD_MASK)
        return RS_ERR_CONVERT;
    const bool wasPrepared = RsRecordIsPrepared(record);
    if (wasPrepared && RsRecordGetNative(record) != nullptr)
        return R0_MASK_PREPARED_ALREADY;
    if (!wasPrepared) {
        const int32_t result = RsRecordPrepare(record);
        if (result < 0)
            return result;
        if (RsRecordGetNative(record) != nullptr)
            return 0;
    }
    // Prepared while no preparer was installed, or its bitmap went with a
    // heap reset: build it now.
    const uint64_t claimed = RsRecordClaimedBytes(record);
    return claimed > 0xFFFFFFFFu ? RS_ERR_CONVERT : R0MaskPrepare(record, uint32_t(claimed));
}

R0Bitmap* R0MaskFromRecord(RsRecord* record, uint32_t, uint32_t, uint32_t copy) {
    // R0_MASK_PREPARED_ALREADY is positive and counts as success.
    if (R0MaskPrepareRecord(record) < 0)
        return nullptr;
    auto* own = static_cast<R0Bitmap*>(RsRecordGetNative(record));
    if (own == nullptr || copy == 0)
        return own;
    R0Bitmap* made = R0BitmapCreate(own->width, own->height, 8);
    if (made == nullptr)
        return nullptr;
    // Keeps the copy's rows packed, as the single memcpy below and the y x width + x addressing
    // require.
    made->rowBytes = own->width;
    std::memcpy(made->pixels, own->pixels, size_t(own->width) * own->height);
    return made;
}

void R0MaskFill(R0Bitmap* mask, float value) {
    if (mask == nullptr || mask->pixels == nullptr)
        return;
    std::memset(mask->pixels, uint8_t(value * 255.0f), size_t(mask->width) * mask->height);
}

int32_t R0MaskGetValue(const R0Bitmap* mask, int32_t x, int32_t y, float* value) {
    if (mask == nullptr || mask->pixels == nullptr || x < 0 || y < 0 ||
        uint32_t(x) >= mask->width || uint32_t(y) >= mask->height)
        return R0_MASK_OUTSIDE;
    *value = mask->pixels[size_t(y) * mask->width + uint32_t(x)] / 255.0f;
    return 0;
}

void R0MaskSetValue(R0Bitmap* mask, int32_t x, int32_t y, float value) {
    if (mask == nullptr || mask->pixels == nullptr || x < 0 || y < 0 ||
        uint32_t(x) >= mask->width || uint32_t(y) >= mask->height)
        return;
    // Truncation loses a little: 0.5 is stored as 127 and reads back as about 0.498.
    mask->pixels[size_t(y) * mask->width + uint32_t(x)] = uint8_t(value * 255.0f);
}

void R0MaskBlit(const R0Bitmap* source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                R0Bitmap* destination, int32_t dstX, int32_t dstY) {
    if (source == nullptr || destination == nullptr || source->pixels == nullptr ||
        destination->pixels == nullptr)
        return;
    // Adjusts the rectangle and both origins in place, so the loops below need no bounds tests.
    if (!R0BlitClip(source->width, source->height, destination->width, destination->height, &srcX,
                    &srcY, &width, &height, &dstX, &dstY))
        return;
    const uint32_t mode = R0TextureGetBlitFlags() & R0_BLIT_ALPHA_MASK;
    for (int32_t j = 0; j < height; ++j) {
        const uint8_t* from = source->pixels + size_t(srcY + j) * source->width + uint32_t(srcX);
        uint8_t* to = destination->pixels + size_t(dstY + j) * destination->width + uint32_t(dstX);
        switch (mode) {
        case R0_BLIT_ALPHA_SOURCE:
            // memmove, because source and destination may be the same mask with overlapping spans.
            std::memmove(to, from, size_t(width));
            break;
        case R0_BLIT_ALPHA_INVERTED:
            for (int32_t i = 0; i < width; ++i)
                to[i] = uint8_t(255 - from[i]);
            break;
        case R0_BLIT_ALPHA_ADD:
            // The sum is formed as int, so 200 + 100 gives 300 and is capped at 255 instead of
            // wrapping to 44.
            for (int32_t i = 0; i < width; ++i)
                to[i] = uint8_t(std::min(255, from[i] + to[i]));
            break;
        case R0_BLIT_ALPHA_MULTIPLY:
            // The factor is about 1/255, so 255 leaves the other value as it is and 128 x 128
            // gives 64.
            for (int32_t i = 0; i < width; ++i)
                to[i] = uint8_t(std::min(255.0f, float(from[i]) * float(to[i]) * 0.003921569f));
            break;
        default:
            return;
        }
    }
}

int32_t R0MaskBlitToTexture(const R0Bitmap* mask, int32_t srcX, int32_t srcY, int32_t width,
                            int32_t height, int32_t texture, int32_t dstX, int32_t dstY) {
    if (mask == nullptr)
        return 1;
    return R0TextureBlitFromBitmap(mask, srcX, srcY, width, height, texture, dstX, dstY);
}
