// JPEG decoding: libjpeg's decompressor with a source of our own reading
// through the JPEG read hook, and an error exit that jumps back to the
// decoder, which then destroys the decompressor and frees its buffers.
#include "engine/graphics/r0_image.h"
#include "engine/graphics/r0_image_local.h"

#include "engine/graphics/r0_jpeg.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/r0_memfile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

constexpr size_t kBufferSize = 4096;

struct Source {
    jpeg_source_mgr manager;
    void* stream;
    JOCTET buffer[kBufferSize];
};

struct ErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf back;
};

uint32_t MemFileRead(void* stream, void* buffer, uint32_t size, uint32_t count) {
    return R0MemFileRead(buffer, size, count, static_cast<R0MemFile*>(stream));
}

void ErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->back, 1);
}

void SilentMessage(j_common_ptr) {}

void InitSource(j_decompress_ptr info) {
    info->src->next_input_byte = nullptr;
    info->src->bytes_in_buffer = 0;
}

// A file that ends before the picture does is a short read: an error, not
// the library's usual warning and padding.
boolean FillInput(j_decompress_ptr info) {
    auto* s = reinterpret_cast<Source*>(info->src);
    const uint32_t got = R0JpegRead(s->stream, s->buffer, kBufferSize);
    if (got == 0)
        ERREXIT(info, JERR_INPUT_EOF);
    s->manager.next_input_byte = s->buffer;
    s->manager.bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr* src = info->src;
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        FillInput(info);
    }
    if (count > 0) {
        src->next_input_byte += count;
        src->bytes_in_buffer -= size_t(count);
    }
}

void TermSource(j_decompress_ptr) {}

// What the decoding keeps across an error exit: everything it allocates is
// reachable from here, so the jump leaves nothing behind.
struct Decode {
    jpeg_decompress_struct info;
    ErrorManager errors;
    Source source;
    uint8_t* pixels;
    uint32_t width, height;
};

// The decompression proper; false after an error exit or for a picture
// that cannot be placed.
bool Decompress(Decode* d) {
    if (setjmp(d->errors.back) != 0)
        return false;
    jpeg_create_decompress(&d->info);
    d->source.manager.init_source = InitSource;
    d->source.manager.fill_input_buffer = FillInput;
    d->source.manager.skip_input_data = SkipInput;
    d->source.manager.resync_to_restart = jpeg_resync_to_restart;
    d->source.manager.term_source = TermSource;
    d->info.src = &d->source.manager;
    jpeg_read_header(&d->info, TRUE);
    if (d->info.jpeg_color_space != JCS_GRAYSCALE && d->info.jpeg_color_space != JCS_YCbCr &&
        d->info.jpeg_color_space != JCS_RGB)
        return false;
    d->info.out_color_space = JCS_RGB;
    // The canvas is checked before the library allocates for the picture.
    const uint32_t imageWidth = d->info.image_width;
    uint32_t width = imageWidth, height = d->info.image_height;
    R0TextureRoundSize(&width, &height);
    if (!R0ImageSizeAllowed(width, height))
        return false;
    jpeg_start_decompress(&d->info);
    if (d->info.output_components != 3 || d->info.output_width != imageWidth)
        return false;
    d->pixels = R0ImageAllocPixels(width, height);
    if (d->pixels == nullptr)
        return false;
    d->width = width;
    d->height = height;
    JSAMPARRAY line = (*d->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->info),
                                                   JPOOL_IMAGE, imageWidth * 3, 1);
    const uint32_t copied = imageWidth < width ? imageWidth : width;
    while (d->info.output_scanline < d->info.output_height) {
        const uint32_t y = d->info.output_scanline;
        jpeg_read_scanlines(&d->info, line, 1);
        if (y >= height)
            continue;
        uint8_t* out = d->pixels + size_t(y) * width * 4;
        for (uint32_t x = 0; x < copied; ++x) {
            out[x * 4 + 0] = line[0][x * 3 + 0];
            out[x * 4 + 1] = line[0][x * 3 + 1];
            out[x * 4 + 2] = line[0][x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

} // namespace

uint8_t* R0ImageReadJpeg(R0MemFile* stream, uint32_t* width, uint32_t* height) {
    if (stream == nullptr)
        return nullptr;
    R0JpegSetReadHook(MemFileRead);
    auto* d = static_cast<Decode*>(R0MemAllocZeroed(sizeof(Decode)));
    if (d == nullptr)
        return nullptr;
    d->source.stream = stream;
    d->info.err = jpeg_std_error(&d->errors.standard);
    d->errors.standard.error_exit = ErrorExit;
    d->errors.standard.output_message = SilentMessage;
    const bool done = Decompress(d);
    jpeg_destroy_decompress(&d->info);
    uint8_t* pixels = R0ImageFinish(done, d->pixels, d->width, d->height, width, height);
    R0MemFree(d);
    return pixels;
}
