// Reads JPEG pictures back with libjpeg for the tests of written pictures.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

struct JpegDecoded {
    bool ok = false;
    uint32_t width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels; // rows of width x 3 bytes
};

namespace jpeg_decode_detail {
struct Errors {
    jpeg_error_mgr standard;
    std::jmp_buf back;
};
inline void Exit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Errors*>(info->err)->back, 1);
}
inline bool Into(jpeg_decompress_struct* info, const std::vector<uint8_t>& data, JpegDecoded* out) {
    if (setjmp(reinterpret_cast<Errors*>(info->err)->back) != 0)
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data.data(), (unsigned long)data.size());
    jpeg_read_header(info, TRUE);
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    out->width = info->output_width;
    out->height = info->output_height;
    out->components = uint32_t(info->output_components);
    out->pixels.resize(size_t(out->width) * out->height * 3);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = out->pixels.data() + size_t(info->output_scanline) * out->width * 3;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}
} // namespace jpeg_decode_detail

// The picture in the bytes; ok false for bytes that are no JPEG picture.
inline JpegDecoded JpegDecode(const std::vector<uint8_t>& data) {
    JpegDecoded out;
    if (data.empty())
        return out;
    jpeg_decompress_struct info{};
    jpeg_decode_detail::Errors errors{};
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = jpeg_decode_detail::Exit;
    out.ok = jpeg_decode_detail::Into(&info, data, &out);
    jpeg_destroy_decompress(&info);
    return out;
}
