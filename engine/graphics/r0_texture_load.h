// Textures from image files, file images in memory and stored-texture
// records.
//
// The file type comes from the name's extension; BMP, JPEG, TGA and PNG
// pictures are decoded (r0_image.h) and handed to the texture table, which
// converts them into the device texture. Names are 8-bit text or engine
// strings; a UTF-16 name is never looked up, always loads anew, gets a
// generated name ("UniqueTextureName%5d") and the key 0xFFFFFFFF.
//
// Every load keeps the table's rules: with duplicates not allowed a name
// already in the table gives its handle with a reference added; entries
// made during a load start with 1 reference, and the new-entry count is
// 10001 again when the load returns. Failures give the null handle 0 and
// leave nothing allocated. One load at a time (the decoders share the
// process-wide JPEG read hook).
#pragma once

#include <cstdint>

class UtString;
struct R0MemFile;

// Image file types by extension.
enum : int32_t {
    R0_IMAGE_NONE = 0,
    R0_IMAGE_PCX = 1,
    R0_IMAGE_BLK = 3,
    R0_IMAGE_PAK = 4,
    R0_IMAGE_LBM = 5, // ".LBM" and ".IFF"
    R0_IMAGE_BMP = 6,
    R0_IMAGE_3DF = 7,
    R0_IMAGE_JPG = 8,
    R0_IMAGE_TGA = 9,
    R0_IMAGE_DDS = 10,
    R0_IMAGE_PNG = 11,
};

// Load kinds.
enum : uint32_t {
    R0_TEXTURE_LOAD_IMAGE = 1,  // an image file
    R0_TEXTURE_LOAD_RECORD = 2, // a resource record holding a stored texture
};

// The type of the text from the name's last "." (in its file part) on,
// compared without regard to case; 0 without one or for an unknown
// extension.
int32_t R0TextureGetFileType(const char* name);
int32_t R0TextureGetFileType(const UtString& name);

// The main entry: kind 1 loads an image file, kind 2 a resource-record
// file of a stored texture (the record's own key names it). A non-zero
// low byte of maxMips replaces the rendering layer's maximum mip level
// count for the load. The handle, 0 for another kind, a missing file or a
// picture that cannot be decoded. With the rendering layer's missing-
// texture option on, a file that cannot be opened is reported through
// PR_Error (-10, "Cannot open texture").
int32_t R0TextureLoad(uint32_t location, const char* name, uint32_t kind, uint32_t ignored,
                      uint32_t maxMips);
int32_t R0TextureLoad(uint32_t location, const UtString& name, uint32_t kind, uint32_t ignored,
                      uint32_t maxMips);
// R0TextureLoad keeping the maximum mip level count.
int32_t R0TextureLoadDefault(uint32_t location, const char* name, uint32_t kind, uint32_t ignored);
int32_t R0TextureLoadDefault(uint32_t location, const UtString& name, uint32_t kind,
                             uint32_t ignored);

// Reads the whole file through the file layer and creates the texture from
// it. 0 when the name has no file part, the file cannot be opened, its size
// read or all of it read, or memory runs out.
int32_t R0TextureLoadFile(uint32_t location, const char* name);
int32_t R0TextureLoadFile(uint32_t location, const UtString& name);

// Decodes the file image of size bytes at block under the name (whose
// extension picks the decoder). The handle, or 0.
int32_t R0TextureCreateFromMemory(const char* name, const void* block, uint32_t size);
int32_t R0TextureCreateFromMemory(const UtString& name, const void* block, uint32_t size);

// Kind 1: the record is a file image of size bytes named name; kind 2: a
// resource record (8-byte header, then data) holding a stored-texture
// record, checked against size. The handle, or 0 (also for another kind).
int32_t R0TextureLoadRecord(const void* record, uint32_t size, const char* name, uint32_t kind);

// Decodes the stream by the name's type and makes the table entry (the
// name's key, or a generated name for a UTF-16 name). The handle, or 0
// for a type that is not decoded and a decoder giving nothing.
int32_t R0TextureDecode(const char* name, R0MemFile* stream);
int32_t R0TextureDecode(const UtString& name, R0MemFile* stream);
