// PNG decoding: libpng reading from the memory file, with every picture
// brought to four bytes a pixel (red, green, blue, alpha). Library errors
// jump back to the decoder, which destroys the library's structures.
#include "engine/graphics/r0_image.h"
#include "engine/graphics/r0_image_local.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/r0_memfile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

// R0ImageReadPng reads and compares only the first four of PNG's eight signature bytes; libpng
// reads and checks the remaining four itself.
constexpr uint32_t SIGNATURE_BYTES = 4;

// libpng gets no byte count back from this callback, so a read that falls short has to end in
// png_error. The UINT32_MAX test keeps a larger length from being cut off by the cast.
void ReadData(png_structp png, png_bytep data, png_size_t length) {
    auto* stream = static_cast<R0MemFile*>(png_get_io_ptr(png));
    if (length > UINT32_MAX || R0MemFileRead(data, 1, uint32_t(length), stream) != length)
        png_error(png, "short read");
}

// Must not return, since libpng cannot go on after an error; the jump lands at the setjmp in
// ReadPicture, and the message is dropped.
[[noreturn]] void Error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

// What the decoding keeps across an error exit.
struct Decode {
    png_structp png;
    png_infop info;
    // Kept in this heap block rather than in a local of ReadPicture, because locals changed after
    // setjmp have no reliable value once longjmp returns. Null until ReadPicture allocates it.
    uint8_t* pixels;
    uint32_t width, height;
};

bool ReadPicture(Decode* d) {
    if (setjmp(png_jmpbuf(d->png)) != 0)
        return false;
    // Has to match what the caller consumed: with 4 declared, libpng continues at the fifth
    // signature byte.
    png_set_sig_bytes(d->png, int(SIGNATURE_BYTES));
    png_read_info(d->png, d->info);
    const png_uint_32 width = png_get_image_width(d->png, d->info);
    const png_uint_32 height = png_get_image_height(d->png, d->info);
    const int colour = png_get_color_type(d->png, d->info);
    const int depth = png_get_bit_depth(d->png, d->info);
    if (!R0ImageSizeAllowed(width, height))
        return false;
    // Decides where the fourth byte comes from: the tRNS data when present, otherwise the filler
    // below unless the picture has its own alpha channel.
    const bool transparency = png_get_valid(d->png, d->info, PNG_INFO_tRNS) != 0;
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(d->png);
    // Grey pictures only, since the palette type carries the colour bit too. A 2-bit grey pixel
    // without tRNS is widened to 8 bits, tripled to three bytes, then given the filler: four
    // bytes.
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) {
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(d->png);
        png_set_gray_to_rgb(d->png);
    }
    if (transparency)
        png_set_tRNS_to_alpha(d->png);
    if (depth == 16)
        png_set_strip_16(d->png);
    if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !transparency)
        png_set_filler(d->png, 255, PNG_FILLER_AFTER);
    // Has to precede png_read_update_info. Gives 7 passes for an interlaced picture and 1
    // otherwise.
    const int passes = png_set_interlace_handling(d->png);
    png_read_update_info(d->png, d->info);
    const png_size_t rowBytes = png_get_rowbytes(d->png, d->info);
    // The block below has width x 4 bytes per row, so 100 pixels must give 400; any other length
    // would not fit the rows.
    if (rowBytes != png_size_t(width) * 4)
        return false;
    d->pixels = R0ImageAllocPixels(width, height);
    if (d->pixels == nullptr)
        return false;
    // Each pass adds its pixels to rows left by the earlier ones, so the same buffer must be
    // passed every time, unchanged.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(d->png, d->pixels + size_t(y) * rowBytes, nullptr);
    png_read_end(d->png, nullptr);
    d->width = width;
    d->height = height;
    return true;
}

} // namespace

uint8_t* R0ImageReadPng(R0MemFile* stream, uint32_t* width, uint32_t* height) {
    uint8_t signature[8];
    if (stream == nullptr ||
        R0MemFileRead(signature, 1, SIGNATURE_BYTES, stream) != SIGNATURE_BYTES ||
        png_sig_cmp(signature, 0, SIGNATURE_BYTES) != 0)
        return nullptr;
    auto* d = static_cast<Decode*>(R0MemAllocZeroed(sizeof(Decode)));
    if (d == nullptr)
        return nullptr;
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
    d->info = d->png != nullptr ? png_create_info_struct(d->png) : nullptr;
    bool done = false;
    if (d->info != nullptr) {
        png_set_read_fn(d->png, stream, ReadData);
        done = ReadPicture(d);
    }
    // Reached after success and after an error jump alike; a structure that was never created is
    // passed as null.
    png_destroy_read_struct(d->png != nullptr ? &d->png : nullptr,
                            d->info != nullptr ? &d->info : nullptr, nullptr);
    uint8_t* pixels = R0ImageFinish(done, d->pixels, d->width, d->height, width, height);
    R0MemFree(d);
    return pixels;
}
