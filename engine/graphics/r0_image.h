// Image decoders: BMP, TGA, JPEG and PNG files read from a memory file.
//
// Each decoder reads from the stream's current position and gives a block
// of width x height pixels of four bytes (red, green, blue, alpha), rows
// from the top of the picture down, without padding, allocated with
// R0MemAlloc from the calling thread's heap; or null, with nothing left
// allocated. The one exception is R0ImageReadBmp8, which gives an 8-bit
// palette surface of the rendering layer.
//
// Files are outside input: every size and offset is checked before it is
// used. A width or height of 0 or less, a size whose pixels (x 4 bytes) do
// not fit 32 bits, a side above the device's largest texture, a row or a
// run that runs past the data, and a file that ends early give null.
//
// The decoders share the process-wide JPEG read hook: one load at a time.
#pragma once

#include <cstdint>

class HostSurface;
struct R0MemFile;

// Whether a decoded picture of width x height may be made: both sides
// positive, width x height x 4 within 32 bits, and neither side above the
// device's largest texture side (65535 without a device).
bool R0ImageSizeAllowed(int64_t width, int64_t height);

// ---- BMP ----

// The bit count of the BMP header at the current position (0 when the
// header is short, not "BM" or compressed); the position is kept.
uint32_t R0ImageGetBmpDepth(R0MemFile* stream);
// Bit counts above 8: 24-bit and 32-bit pixels, rows stored bottom-up and
// padded to 4 bytes; other counts above 8 give a transparent black picture.
uint8_t* R0ImageReadBmp32(R0MemFile* stream, uint32_t* width, uint32_t* height);
// Bit counts 1, 4 and 8: an 8-bit palette surface of width x height
// (release it with PR_FreeSurface). 1-bit pictures use black and white;
// the others read 2^bits palette entries after the header. When the
// rendering layer's palette capture is on, a picture decoded whole makes
// its palette (values shifted right by 2, unused entries black) the
// current palette. Other bit counts give null.
HostSurface* R0ImageReadBmp8(R0MemFile* stream, uint32_t* width, uint32_t* height);

// ---- TGA ----

// True-colour pictures of 24 or 32 bits, raw or run-length (type 10), rows
// bottom-up unless descriptor bit 0x20 is set, columns right to left when
// bit 0x10 is set. Colour-mapped files and raw depths other than 24 and 32
// give null; run-length rows of another depth stay transparent black. A
// run-length packet never reaches into the next row.
uint8_t* R0ImageReadTga(R0MemFile* stream, uint32_t* width, uint32_t* height);

// ---- JPEG ----

// Decodes through the JPEG read hook (set to the memory file's read) onto a
// canvas raised to powers of two by R0TextureRoundSize: the picture in the
// top-left corner, the rest transparent black, alpha 255 inside. Width and
// height are the canvas's. Grey pictures are read as RGB; other colour
// spaces, any error of the library and a file that ends early give null.
uint8_t* R0ImageReadJpeg(R0MemFile* stream, uint32_t* width, uint32_t* height);

// ---- PNG ----

// Palette, grey and low-bit pictures are expanded to RGB, transparency to
// alpha, a filler alpha of 255 added without it, 16-bit channels reduced
// to 8, interlaced pictures read through the library's passes. Anything
// that is not 4 bytes a pixel after that, and any error, gives null.
uint8_t* R0ImageReadPng(R0MemFile* stream, uint32_t* width, uint32_t* height);
