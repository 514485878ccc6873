// JPEG output: libjpeg's compressor with a destination of our own writing
// through the write hook, and an error exit that jumps back to the caller.
#include "engine/graphics/r0_jpeg.h"

#include "engine/platform/r0_memory.h"

#include <csetjmp>
#include <cstdio>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

// Null selects the standard C function, in which case the stream must be a FILE.
R0JpegWriteHook writeHook = nullptr;
R0JpegReadHook readHook = nullptr;

constexpr size_t kBufferSize = 4096;

struct Destination {
    // Must stay the first member: the callbacks cast info->dest, a pointer to this manager, back
    // to the whole Destination.
    jpeg_destination_mgr manager;
    void* stream;
    JOCTET buffer[kBufferSize];
};

struct ErrorManager {
    // First for the same reason: ErrorExit casts info->err back to ErrorManager to reach the jump
    // buffer.
    jpeg_error_mgr standard;
    std::jmp_buf back;
};

// Replaces the library's default, which ends the process. It must not return, as the library
// assumes control never comes back from an error.
void ErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->back, 1);
}

void SilentMessage(j_common_ptr) {}

void InitDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = kBufferSize;
}

// Called when the buffer is full. The library expects all kBufferSize bytes to go out whatever
// free_in_buffer says at that moment, and the pointers to be reset before TRUE tells it to
// continue.
boolean EmptyBuffer(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    if (R0JpegWrite(d->stream, d->buffer, kBufferSize) != kBufferSize)
        ERREXIT(info, JERR_FILE_WRITE);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = kBufferSize;
    return TRUE;
}

// Called from jpeg_finish_compress to write the partly filled buffer: with 1000 bytes still free,
// 4096 - 1000 = 3096 are written. An exactly empty buffer writes nothing.
void TermDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    uint32_t left = uint32_t(kBufferSize - d->manager.free_in_buffer);
    if (left > 0 && R0JpegWrite(d->stream, d->buffer, left) != left)
        ERREXIT(info, JERR_FILE_WRITE);
}

// The compression proper; false after an error exit. Every object it needs
// lives in the caller's frame, so the jump leaves nothing to unwind.
bool Compress(jpeg_compress_struct* info, ErrorManager* errors, Destination* destination,
              uint32_t width, uint32_t height, int32_t quality, R0JpegRowSource rows, void* user,
              uint8_t* row) {
    // Set before the first library call, because jpeg_create_compress can already raise an error.
    if (setjmp(errors->back) != 0)
        return false;
    jpeg_create_compress(info);
    destination->manager.init_destination = InitDestination;
    destination->manager.empty_output_buffer = EmptyBuffer;
    destination->manager.term_destination = TermDestination;
    info->dest = &destination->manager;
    info->image_width = width;
    info->image_height = height;
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    // Reads in_color_space, so that must be set first; it also installs a default quality, so
    // jpeg_set_quality has to follow it.
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    for (uint32_t y = 0; y < height; ++y) {
        // Leaving here skips jpeg_finish_compress, so the buffered remainder is not written,
        // though blocks already flushed stay in the stream. The caller still destroys the
        // compressor.
        if (!rows(y, row, user))
            return false;
        JSAMPROW line = row;
        jpeg_write_scanlines(info, &line, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

} // namespace

void R0JpegSetWriteHook(R0JpegWriteHook hook) {
    writeHook = hook;
}

R0JpegWriteHook R0JpegGetWriteHook() {
    return writeHook;
}

// A null stream, or null data with a count, moves 0 bytes, which the destination callbacks treat
// as a short write.
uint32_t R0JpegWrite(void* stream, const void* data, uint32_t count) {
    if (stream == nullptr || (data == nullptr && count > 0))
        return 0;
    if (writeHook != nullptr)
        return writeHook(stream, data, 1, count);
    return uint32_t(std::fwrite(data, 1, count, static_cast<FILE*>(stream)));
}

void R0JpegSetReadHook(R0JpegReadHook hook) {
    readHook = hook;
}

R0JpegReadHook R0JpegGetReadHook() {
    return readHook;
}

// A result of 0 covers both the end of the data and a refused argument; a caller cannot tell them
// apart.
uint32_t R0JpegRead(void* stream, void* buffer, uint32_t count) {
    if (stream == nullptr || (buffer == nullptr && count > 0))
        return 0;
    if (readHook != nullptr)
        return readHook(stream, buffer, 1, count);
    return uint32_t(std::fread(buffer, 1, count, static_cast<FILE*>(stream)));
}

int32_t R0JpegWriteImage(void* stream, uint32_t width, uint32_t height, int32_t quality,
                         R0JpegRowSource rows, void* user) {
    // The dimension limit is the library's own, and it also keeps width * 3 below from overflowing
    // 32 bits.
    if (stream == nullptr || rows == nullptr || width == 0 || height == 0 ||
        width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return 1;
    auto* row = static_cast<uint8_t*>(R0MemAlloc(width * 3));
    auto* destination = static_cast<Destination*>(R0MemAlloc(sizeof(Destination)));
    if (row == nullptr || destination == nullptr) {
        R0MemFree(row);
        R0MemFree(destination);
        return 1;
    }
    destination->stream = stream;
    // Zeroed so that jpeg_destroy_compress finds no memory manager to release if creation fails
    // early.
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = ErrorExit;
    errors.standard.output_message = SilentMessage;
    bool done = Compress(&info, &errors, destination, width, height, quality, rows, user, row);
    // Runs on success, refusal and error alike, and before the destination it points to is freed.
    jpeg_destroy_compress(&info);
    R0MemFree(row);
    R0MemFree(destination);
    return done ? 0 : 1;
}
