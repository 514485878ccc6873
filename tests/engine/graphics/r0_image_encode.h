// PNG and JPEG files for the decoders' tests, written with the libraries'
// own encoders into memory.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <png.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

struct PngPicture {
    uint32_t width = 0, height = 0;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    // PngInto takes samples.size() / height as the row length, so this must hold height whole
    // rows; rows below 8 bits a sample are packed and padded to a byte.
    std::vector<uint8_t> samples;      // rows as the colour type and depth store them
    std::vector<png_color> palette;    // palette pictures
    std::vector<uint8_t> transparency; // a tRNS chunk of palette alphas
};

namespace image_encode_detail {
inline void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
inline void PngFlush(png_structp) {}
inline bool PngInto(png_structp png, png_infop info, const PngPicture& picture,
                    std::vector<uint8_t>* out) {
    // libpng reports an error by jumping back here, which turns it into a false return. The jump
    // needs this frame alive, so the calls that can fail sit below it in this function.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, out, PngWrite, PngFlush);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alphas must be set before png_write_info, which puts them ahead of the
    // image data.
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), int(picture.palette.size()));
    if (!picture.transparency.empty())
        png_set_tRNS(png, info, picture.transparency.data(), int(picture.transparency.size()),
                     nullptr);
    png_write_info(png, info);
    // A height of 0 does not reach this division, because png_set_IHDR raises an error for it. A 5
    // by 3 RGBA picture has 60 sample bytes, so its rows start at 0, 20 and 40.
    const size_t rowBytes = picture.samples.size() / picture.height;
    std::vector<png_bytep> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y)
        rows[y] = const_cast<png_bytep>(picture.samples.data() + y * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

// The library knows just the address of standard. It has to stay the first member, so that the
// same address can be cast back to the whole struct and reach the jump buffer.
struct JpegErrors {
    jpeg_error_mgr standard;
    std::jmp_buf back;
};
// libjpeg's own error_exit ends the process, and a replacement must not return to the library,
// hence the jump.
inline void JpegExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}
inline bool JpegInto(jpeg_compress_struct* info, uint32_t width, uint32_t height, int components,
                     const std::vector<uint8_t>& samples, unsigned char** buffer,
                     unsigned long* size) {
    // Set before jpeg_create_compress, since creating the compressor can already fail.
    if (setjmp(reinterpret_cast<JpegErrors*>(info->err)->back) != 0)
        return false;
    jpeg_create_compress(info);
    jpeg_mem_dest(info, buffer, size);
    info->image_width = width;
    info->image_height = height;
    info->input_components = components;
    // jpeg_set_defaults derives its settings from the input colour space, so this comes first.
    info->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, 95, TRUE);
    jpeg_start_compress(info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info->next_scanline < height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + size_t(info->next_scanline) * width * components);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}
} // namespace image_encode_detail

// The PNG file; empty when the library refuses the picture.
inline std::vector<uint8_t> PngFileWrite(const PngPicture& picture) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A refused picture may have left its first chunks in out; they are dropped so that failure
    // reads as empty.
    if (!image_encode_detail::PngInto(png, info, picture, &out))
        out.clear();
    png_destroy_write_struct(&png, &info);
    return out;
}

// A JPEG file of one (grey) or three (red, green, blue) components a pixel;
// empty when the library refuses.
inline std::vector<uint8_t> JpegFileWrite(uint32_t width, uint32_t height, int components,
                                          const std::vector<uint8_t>& samples) {
    jpeg_compress_struct info{};
    image_encode_detail::JpegErrors errors{};
    info.err = jpeg_std_error(&errors.standard);
    // jpeg_std_error fills in the whole table, so the override has to follow it.
    errors.standard.error_exit = image_encode_detail::JpegExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok =
        image_encode_detail::JpegInto(&info, width, height, components, samples, &buffer, &size);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out;
    if (ok && buffer != nullptr)
        out.assign(buffer, buffer + size);
    // jpeg_mem_dest allocates with malloc when given a null buffer, and the memory stays the
    // caller's even after the compressor is destroyed.
    std::free(buffer);
    return out;
}
