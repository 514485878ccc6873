// Mask bitmaps: 8-bit single-channel pictures (0 transparent to 255 opaque)
// used as stencils, hit areas and alpha layers.
//
// A mask record (kind 14; sub-kind 1 run-length compressed, 0 raw) holds a
// 24-byte bitmap header {width, height, bits per pixel, row bytes, pixel
// offset, ownership 0} followed by the pixels. The pixel offset counts from
// the record's first byte (its 8-byte header included) and stays an offset
// in the record: preparing builds a native R0Bitmap kept with the record
// (the record's raw rows, or a buffer decompressed once).
#pragma once

#include <cstdint>

struct R0Bitmap;
struct RsRecord;

enum : int32_t {
    R0_MASK_PREPARED_ALREADY = 1,
    R0_MASK_OUTSIDE = 1, // R0MaskGetValue outside the mask
};

// The preparer of mask records: checks the header and the pixels against
// the record's bytes (the stream is decoded into the native bitmap, runs
// and literals clipped to their row). RS_ERR_CONVERT for a record that does
// not fit, a depth other than 8 bits or rows longer or shorter than the
// width, a stream that ends before its end mark; RS_ERR_NO_MEMORY.
int32_t R0MaskPrepare(RsRecord* record, uint32_t bytes);
// Prepares a mask record once: 0, R0_MASK_PREPARED_ALREADY, or the error.
int32_t R0MaskPrepareRecord(RsRecord* record);
// The record's bitmap (prepared on first use), or null for a record that is
// not a usable mask. With copy, a new bitmap with its own pixels from the
// current heap (header and pixels owned: R0BitmapFree); without, the
// record's own, which lives as long as the record. The middle two arguments
// are not used.
R0Bitmap* R0MaskFromRecord(RsRecord* record, uint32_t unused1, uint32_t unused2, uint32_t copy);

// Every pixel = value x 255, truncated (value 0..1).
void R0MaskFill(R0Bitmap* mask, float value);
// The pixel / 255 into value: 0, or R0_MASK_OUTSIDE (value untouched).
int32_t R0MaskGetValue(const R0Bitmap* mask, int32_t x, int32_t y, float* value);
// Stores value x 255, truncated; nothing outside the mask.
void R0MaskSetValue(R0Bitmap* mask, int32_t x, int32_t y, float value);
// Combines a rectangle of one mask into another by the alpha mode of the
// blit flags: 0x200 copy, 0x300 inverted, 0x500 added (at most 255), 0x600
// multiplied; any other mode leaves the destination. A width or height of 0
// is the source's full size; the rectangle clips as every blit does.
void R0MaskBlit(const R0Bitmap* source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                R0Bitmap* destination, int32_t dstX, int32_t dstY);
// A rectangle of the mask into the texture through the texture blit (the
// mask reads as grey with that alpha): 0, or 1 when the texture cannot be
// locked.
int32_t R0MaskBlitToTexture(const R0Bitmap* mask, int32_t srcX, int32_t srcY, int32_t width,
                            int32_t height, int32_t texture, int32_t dstX, int32_t dstY);
