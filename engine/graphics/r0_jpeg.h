// JPEG input and output through replaceable read and write functions.
//
// The compressor's destination writes through R0JpegWrite, which calls the
// installed write hook (stream, data, item size 1, count), or the standard
// C write on a FILE stream when no hook is set. The decompressor's source
// (R0ImageReadJpeg, r0_image.h) reads through R0JpegRead the same way with
// the read hook. Hooks stay set.
#pragma once

#include <cstdint>

using R0JpegWriteHook = uint32_t (*)(void* stream, const void* data, uint32_t size, uint32_t count);

// Installs the write hook; null restores the standard write.
void R0JpegSetWriteHook(R0JpegWriteHook hook);
R0JpegWriteHook R0JpegGetWriteHook();
// Writes count bytes to the stream through the hook; the bytes moved.
uint32_t R0JpegWrite(void* stream, const void* data, uint32_t count);

using R0JpegReadHook = uint32_t (*)(void* stream, void* buffer, uint32_t size, uint32_t count);

// Installs the read hook; null restores the standard read.
void R0JpegSetReadHook(R0JpegReadHook hook);
R0JpegReadHook R0JpegGetReadHook();
// Reads up to count bytes from the stream through the hook; the bytes moved.
uint32_t R0JpegRead(void* stream, void* buffer, uint32_t count);

// Fills row (width x 3 bytes: red, green, blue) with image row y; false
// stops the image as failed.
using R0JpegRowSource = bool (*)(uint32_t y, uint8_t* row, void* user);

// Compresses a width x height picture of three components in the RGB
// colour space with the default settings and quality (baseline forced),
// writing through R0JpegWrite to the stream. 0 on success; 1 for an empty
// size, a row the source refuses, a short write or any error of the
// library, which never returns into the library nor ends the program.
int32_t R0JpegWriteImage(void* stream, uint32_t width, uint32_t height, int32_t quality,
                         R0JpegRowSource rows, void* user);
