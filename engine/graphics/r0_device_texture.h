// The device side of textures: shader objects around a device reset, and
// (beside the texture table) uploads, stored textures, mip levels, render
// targets and text through device contexts.
#pragma once

#include <cstddef>
#include <cstdint>

// Releases the device objects of every vertex and pixel shader; the records
// stay with their sources and declarations.
void R0ShadersReleaseDevice();
// With heap 0 current, builds every vertex shader again (from its source,
// with the elements of its declaration text or of its built-in declaration
// number) and every pixel shader; the caller's heap is restored.
void R0ShadersRestore();

class HostSurface;
class UtEndian;
class UtString;

// ---- Stored textures ----

// The stored-texture record (little-endian): a 92-byte header, then each
// level as a 16-byte header and its rows. A level's offset counts from the
// record's first byte to its header; its byte size counts the header and
// its rows (16 + height x row length).
constexpr uint32_t R0_STORED_MAX_LEVELS = 10;
constexpr uint32_t R0_STORED_LEVEL_HEADER = 16;
// The resource-record kind of a stored texture.
constexpr uint8_t R0_RECORD_STORED_TEXTURE = 6;

struct R0StoredTexture {
    uint32_t key;
    uint32_t levelOffset[R0_STORED_MAX_LEVELS];
    uint32_t levelSize[R0_STORED_MAX_LEVELS];
    uint32_t format; // R0PixelFormat
    uint8_t bytesPerPixel;
    uint8_t stage;
    uint8_t flags;
    uint8_t levels;
};
static_assert(sizeof(R0StoredTexture) == 92);
static_assert(offsetof(R0StoredTexture, levelOffset) == 4);
static_assert(offsetof(R0StoredTexture, levelSize) == 44);
static_assert(offsetof(R0StoredTexture, format) == 84);
static_assert(offsetof(R0StoredTexture, bytesPerPixel) == 88);
static_assert(offsetof(R0StoredTexture, stage) == 89);
static_assert(offsetof(R0StoredTexture, flags) == 90);
static_assert(offsetof(R0StoredTexture, levels) == 91);

struct R0StoredLevel {
    uint16_t width;
    uint16_t height;
    uint16_t rowLength; // bytes per stored row (the locked pitch)
    uint16_t bytesPerPixel;
    uint32_t surfaceSize; // height x row length
    uint32_t format;      // the Direct3D format
};
static_assert(sizeof(R0StoredLevel) == R0_STORED_LEVEL_HEADER);
static_assert(offsetof(R0StoredLevel, surfaceSize) == 8);
static_assert(offsetof(R0StoredLevel, format) == 12);

// Whether size bytes hold a whole record that can be loaded: a non-zero
// key, 1 to 10 levels, each level's header and rows inside the record and
// inside its byte size, and a level 0 of a known colour format whose rows
// hold its width.
bool R0StoredTextureCheck(const void* record, uint32_t size);
// Writes the texture's stored form to out (null: only measures); its size
// (92 for a texture without levels), 0 for a bad handle or a level that
// cannot be read.
uint32_t R0TextureStore(int32_t handle, void* out);
// The stored size plus the 8-byte resource-record header; 0 as above.
uint32_t R0TextureGetRecordSize(int32_t handle);
// The resource record {kind 6, 0, 0, 0, stored size} and the stored form
// into buffer: the bytes written, 0 when they do not fit size.
uint32_t R0TextureMakeRecord(int32_t handle, void* buffer, uint32_t size);

// ---- Files ----

// Writes the rectangle x0..x1, y0..y1 (x1 or y1 of 0: the full width or
// height) clamped to the texture as a JPEG file of the layer's quality. The
// whole picture is compressed first and then replaces the file in one step
// (FlFileReplace). 1 for an empty rectangle, a texture that cannot be
// locked, or any library or write error: a file that was there is then left
// as it was, and none is made; else 0.
int32_t R0TextureWriteJpeg(int32_t handle, uint32_t location, const char* path, int32_t x0,
                           int32_t y0, int32_t x1, int32_t y1);
// Kind 1: the whole texture as JPEG; kind 2: the resource record as a
// resource file. 0, or 1.
int32_t R0TextureSave(int32_t handle, uint32_t location, const char* path, int32_t kind);
// The JPEG quality of written pictures, 5 to 100 (80 at start; the table's
// start-up leaves it): 1 and unchanged for another value, else 0.
int32_t R0TextureSetJpegQuality(int32_t quality);
int32_t R0TextureGetJpegQuality();
// The byte-order handler of "TrFm" elements: the header words and each
// level's header to native order, once; the rows stay as stored. -3010 for
// an element whose levels do not fit it (nothing changed).
int32_t R0StoredTextureResConvert(void* element, uint32_t length, const UtEndian* converter);

// ---- Pixels to the device ----

// Converts a pixel block into the entry's device texture: 32-bit red,
// green, blue, alpha bytes of the entry's size (a block of R0MemAlloc,
// freed), or an 8-bit palette surface through the current palette
// (released). The entry takes the texture and its level count. 0, or 1.
int32_t R0TextureUpload(int32_t handle, void* pixels, int32_t is32);
// Mode 1: each destination pixel becomes the channel-wise integer average
// of the 2^level x 2^level block of source pixels it covers (the part of
// the block inside the source); other modes change nothing. 1 when a
// surface cannot be locked or has no byte size of its own; else 0.
int32_t R0SurfaceDownsample(HostSurface* source, HostSurface* destination, int32_t level,
                            int32_t mode);

// ---- Text ----

// Text flags of the device-context text.
constexpr uint32_t R0_TEXT_OPAQUE = 0x20;
constexpr uint32_t R0_TEXT_MEASURE = 0x10000000;

// Draws the text into the texture's top level through its device context
// (flag 0x20: the texture is first filled with the background colour).
// rect is left, right, top, bottom. 0, or 1 without a surface or context.
int32_t R0TextureDrawTextDevice(int32_t handle, const UtString* text, int32_t x, int32_t y,
                                int32_t rect[4], uint32_t flags);
// The same with the measuring flag: rect receives the text's rectangle.
int32_t R0TextureMeasureTextDevice(int32_t handle, const UtString* text, int32_t x, int32_t y,
                                   int32_t rect[4], uint32_t flags);

// The shared text texture "Temp16Texture" (kind 2, one level, at least
// 128 x 16, on heap 0): forgotten (made again on the next use), or made big
// enough for width x height, each side doubled while it is too small and
// the device allows the double (a larger text is clipped). The handle, 0
// when none can be made.
void R0TextTextureForget();
int32_t R0TextTextureEnsure(uint32_t width, uint32_t height);
