// Texture loading: file types by extension, whole files read into memory,
// decoding through a memory file, and the table entry made from the
// pixels.
#include "engine/graphics/r0_texture_load.h"

#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_image.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_texture.h"
#include "engine/render/r0_memfile.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Turns image files, memory images and stored-texture records into texture table handles. An image
// goes from ReadWholeFile through CreateFromMemory, which wraps the bytes in a memory file, to
// R0TextureDecode, which picks a decoder by extension, makes the entry and uploads the pixels. A
// record skips the decoders and goes to R0TextureCreateFromStored after a size check. Names are
// reduced to one 8-bit form before lookup, so the different stages agree on the key. Scope objects
// hold the temporary mip limit and loading state for the length of a load.
struct Extension {
    const char* text;
    int32_t type;
};

// The texts must stay upper case with their dot, since R0TextureGetFileType raises the name's
// extension before comparing. A type listed here is only recognised: R0TextureDecode has cases for
// BMP, JPG, TGA and PNG and returns 0 for the others.
constexpr Extension EXTENSIONS[] = {
    {".PCX", R0_IMAGE_PCX}, {".BLK", R0_IMAGE_BLK}, {".PAK", R0_IMAGE_PAK}, {".LBM", R0_IMAGE_LBM},
    {".IFF", R0_IMAGE_LBM}, {".BMP", R0_IMAGE_BMP}, {".3DF", R0_IMAGE_3DF}, {".JPG", R0_IMAGE_JPG},
    {".TGA", R0_IMAGE_TGA}, {".DDS", R0_IMAGE_DDS}, {".PNG", R0_IMAGE_PNG},
};

constexpr uint32_t NAME_BYTES = 256;

bool IsWide(const UtString& name) {
    return name.Buffer()->encoding == R0_TEXT_UTF16;
}

// The name as 8-bit text, cut to 255 bytes.
void EightBit(const UtString& name, char out[NAME_BYTES]) {
    // The encoding is changed on a local copy, so the caller's string keeps its own.
    UtStrFixed<NAME_BYTES> copy(name);
    UtStrSetEncoding(copy.Buffer(), R0_TEXT_ANSI);
    const char* text = UtStrGetRawChars(copy.Buffer(), nullptr);
    // strncpy leaves no terminator when the text fills all 255 bytes, hence the explicit one
    // below.
    std::strncpy(out, text != nullptr ? text : "", NAME_BYTES - 1);
    out[NAME_BYTES - 1] = '\0';
}

// The key a loaded name is found by: the key id of its 8-bit text, or the
// wide key for a UTF-16 name.
uint32_t KeyOfName(const UtString& name) {
    if (IsWide(name))
        return R0_TEXTURE_KEY_WIDE;
    char text[NAME_BYTES];
    EightBit(name, text);
    return UtDictKeyFromName(text);
}

// The rendering layer's maximum mip level count, replaced for one load.
class MipScope {
  public:
    explicit MipScope(uint32_t levels) : m_replaced(levels != 0) {
        if (!m_replaced)
            return;
        PR_TextureSettings settings{};
        // The whole settings block is read first because it is also written back whole; only the
        // mip limit may differ.
        PR_GetTextureSettings(&settings);
        m_saved = settings.maxMipmapLevels;
        settings.maxMipmapLevels = int32_t(levels);
        PR_SetTextureSettings(&settings);
    }
    ~MipScope() {
        if (!m_replaced)
            return;
        // Read again: the load may have replaced the palette meanwhile.
        PR_TextureSettings settings{};
        PR_GetTextureSettings(&settings);
        settings.maxMipmapLevels = m_saved;
        PR_SetTextureSettings(&settings);
    }
    // A copy would restore the limit a second time, possibly over a newer value.
    MipScope(const MipScope&) = delete;
    MipScope& operator=(const MipScope&) = delete;

  private:
    bool m_replaced;
    int32_t m_saved = 0;
};

// The whole file into a block of the current heap (free it with
// R0MemFree); null when the name has no file part, the file cannot be
// opened, its size read or all of it read, or memory runs out.
uint8_t* ReadWholeFile(uint32_t location, const UtString& name, uint32_t* size) {
    UtString file;
    if (!FlGetFileName(name, &file))
        return nullptr;
    FlFile* handle = FlFileOpen(location, name, FL_FILE_READ);
    if (handle == nullptr) {
        if (PR_Settings.missingTextureError)
            PR_Error(-10, "Cannot open texture", nullptr);
        return nullptr;
    }
    const int32_t bytes = FlFileGetSize(handle);
    // A negative size means the query failed; it must not reach the allocator as a huge unsigned
    // number.
    auto* block = bytes >= 0 ? static_cast<uint8_t*>(R0MemAlloc(uint32_t(bytes))) : nullptr;
    // A short read counts as failure, so a caller never gets a partly filled block.
    if (block != nullptr && FlFileRead(handle, block, 1, uint32_t(bytes)) != uint32_t(bytes)) {
        R0MemFree(block);
        block = nullptr;
    }
    FlFileClose(handle);
    if (block != nullptr)
        *size = uint32_t(bytes);
    return block;
}

// With duplicates off, a known key returns the existing handle with one more reference and the
// bytes are not decoded. Otherwise the new entry is filed under the key computed here. The block
// stays the caller's.
int32_t CreateFromMemory(const UtString& name, const void* block, uint32_t size) {
    const uint32_t key = KeyOfName(name);
    if (!R0TextureGetAllowDuplicates()) {
        const int32_t existing = R0TextureFindByKey(key);
        if (existing != 0) {
            R0TextureAddRef(existing);
            return existing;
        }
    }
    R0MemFile* stream = R0MemFileOpen(const_cast<void*>(block), block != nullptr ? size : 0);
    if (stream == nullptr)
        return 0;
    int32_t handle = 0;
    {
        // The inner braces end this scope right after decoding, before the key is set and the
        // stream closed.
        R0TextureLoadingRefs loading;
        handle = R0TextureDecode(name, stream);
    }
    // For a UTF-16 name this replaces the key of the generated name with the shared wide key. For
    // 8-bit names the key comes from the same text that R0TextureDecode used.
    if (R0Texture* entry = R0TextureEntry(handle))
        entry->key = key;
    else
        UtDebugPrint("R0Texture[] created from file in memory failed!!!.\n");
    R0MemFileClose(stream);
    return handle;
}

int32_t LoadFile(uint32_t location, const UtString& name) {
    uint32_t size = 0;
    uint8_t* block = ReadWholeFile(location, name, &size);
    if (block == nullptr)
        return 0;
    const int32_t handle = CreateFromMemory(name, block, size);
    // Freed whatever the outcome, and only after CreateFromMemory has closed the stream over it.
    R0MemFree(block);
    return handle;
}

// A resource record of a stored texture, checked against the bytes there.
int32_t CreateFromRecordBytes(const void* record, uint32_t size) {
    if (record == nullptr || size < sizeof(RsRecord))
        return 0;
    RsRecord header;
    // Copied out because the caller's bytes need not be aligned for an RsRecord.
    std::memcpy(&header, record, sizeof header);
    // The size in the header comes from the data itself, so it is held against the real byte count
    // before header.size is passed on.
    if (RsRecordClaimedBytes(&header) > size)
        return 0;
    return R0TextureCreateFromStored(static_cast<const uint8_t*>(record) + sizeof header,
                                     header.size);
}

int32_t Load(uint32_t location, const UtString& name, uint32_t kind, uint32_t maxMips) {
    // Looked up before any file is opened, so a repeated load of an 8-bit name costs no reading.
    if (!IsWide(name) && !R0TextureGetAllowDuplicates()) {
        char text[NAME_BYTES];
        EightBit(name, text);
        const int32_t existing = R0TextureFind(text);
        if (existing != 0)
            return existing;
    }
    // Only the low byte counts: 0x104 limits the load to 4 levels, while 0x100 gives 0 and keeps
    // the current setting. Both scopes last until the function returns, on the failure paths too.
    MipScope mips(maxMips & 0xFFu);
    R0TextureLoadingRefs loading;
    if (kind == R0_TEXTURE_LOAD_IMAGE)
        return LoadFile(location, name);
    if (kind != R0_TEXTURE_LOAD_RECORD)
        return 0;
    uint32_t size = 0;
    uint8_t* block = ReadWholeFile(location, name, &size);
    if (block == nullptr)
        return 0;
    // The flag is written into the block before CreateFromRecordBytes copies the header. The size
    // test keeps the write inside a file shorter than a header.
    if (size >= sizeof(RsRecord))
        reinterpret_cast<RsRecord*>(block)->prepared = 1;
    const int32_t handle = CreateFromRecordBytes(block, size);
    R0MemFree(block);
    return handle;
}

} // namespace

int32_t R0TextureGetFileType(const UtString& name) {
    UtString extension;
    std::string text;
    if (!FlGetExtension(name, &extension) || !R0LocNativeFromString(extension, &text))
        return R0_IMAGE_NONE;
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const Extension& e : EXTENSIONS)
        if (text == e.text)
            return e.type;
    return R0_IMAGE_NONE;
}

int32_t R0TextureGetFileType(const char* name) {
    return name != nullptr ? R0TextureGetFileType(UtString(name)) : R0_IMAGE_NONE;
}

int32_t R0TextureLoad(uint32_t location, const UtString& name, uint32_t kind, uint32_t,
                      uint32_t maxMips) {
    return Load(location, name, kind, maxMips);
}

int32_t R0TextureLoad(uint32_t location, const char* name, uint32_t kind, uint32_t ignored,
                      uint32_t maxMips) {
    // Stops a null name before a UtString is built from it.
    if (name == nullptr)
        return 0;
    return R0TextureLoad(location, UtString(name), kind, ignored, maxMips);
}

int32_t R0TextureLoadDefault(uint32_t location, const char* name, uint32_t kind, uint32_t ignored) {
    return R0TextureLoad(location, name, kind, ignored, 0);
}

int32_t R0TextureLoadDefault(uint32_t location, const UtString& name, uint32_t kind,
                             uint32_t ignored) {
    return R0TextureLoad(location, name, kind, ignored, 0);
}

// Goes straight to the file, without the early lookup and mip limit of R0TextureLoad. A name
// already in the table is therefore found only after the file has been read.
int32_t R0TextureLoadFile(uint32_t location, const UtString& name) {
    return LoadFile(location, name);
}

int32_t R0TextureLoadFile(uint32_t location, const char* name) {
    return name != nullptr ? LoadFile(location, UtString(name)) : 0;
}

int32_t R0TextureCreateFromMemory(const UtString& name, const void* block, uint32_t size) {
    return CreateFromMemory(name, block, size);
}

int32_t R0TextureCreateFromMemory(const char* name, const void* block, uint32_t size) {
    return name != nullptr ? CreateFromMemory(UtString(name), block, size) : 0;
}

// The name matters only for kind 1, where null gives 0; a stored record is created without it.
int32_t R0TextureLoadRecord(const void* record, uint32_t size, const char* name, uint32_t kind) {
    if (kind == R0_TEXTURE_LOAD_IMAGE)
        return R0TextureCreateFromMemory(name, record, size);
    if (kind == R0_TEXTURE_LOAD_RECORD)
        return CreateFromRecordBytes(record, size);
    return 0;
}

int32_t R0TextureDecode(const UtString& name, R0MemFile* stream) {
    if (stream == nullptr)
        return 0;
    char entryName[NAME_BYTES];
    // A UTF-16 name has no 8-bit form to file the entry under, so a generated one stands in. The
    // extension is still taken from the real name.
    if (IsWide(name)) {
        char generated[32];
        R0TextureGeneratedName(generated);
        std::strncpy(entryName, generated, NAME_BYTES);
    } else {
        EightBit(name, entryName);
    }
    // A name in the table keeps its picture unless duplicates are allowed.
    const int32_t existing = R0TextureFindByKey(UtDictKeyFromName(entryName));
    // Past this point a non-zero existing can only mean that duplicates are allowed; the failure
    // path below relies on that.
    if (existing != 0 && !R0TextureGetAllowDuplicates()) {
        R0TextureAddRef(existing);
        return existing;
    }
    uint32_t width = 0, height = 0;
    // Holds one of two things, told apart by is32: a heap block of 32-bit pixels, or a HostSurface
    // for BMPs of 8 bits or fewer. Each has its own way of being freed.
    void* pixels = nullptr;
    int32_t is32 = 1;
    switch (R0TextureGetFileType(name)) {
    case R0_IMAGE_BMP:
        if (R0ImageGetBmpDepth(stream) > 8) {
            pixels = R0ImageReadBmp32(stream, &width, &height);
        } else {
            pixels = R0ImageReadBmp8(stream, &width, &height);
            is32 = 0;
        }
        break;
    case R0_IMAGE_JPG:
        pixels = R0ImageReadJpeg(stream, &width, &height);
        break;
    case R0_IMAGE_TGA:
        pixels = R0ImageReadTga(stream, &width, &height);
        break;
    case R0_IMAGE_PNG:
        pixels = R0ImageReadPng(stream, &width, &height);
        break;
    default:
        return 0;
    }
    // Decoding comes before the entry is made, so a bad picture leaves nothing in the table to
    // undo.
    if (pixels == nullptr)
        return 0;
    const int32_t handle = R0TextureMakeEntry(entryName, width, height);
    // No upload has taken the pixels yet, so they are freed here according to their kind.
    if (handle == 0) {
        if (is32)
            R0MemFree(pixels);
        else
            PR_FreeSurface(static_cast<HostSurface*>(pixels));
        return 0;
    }
    if (R0TextureUpload(handle, pixels, is32) != 0) { // the pixels are gone either way
        // If the name was already in the table, other holders may depend on it, so just one
        // reference is given back. A name that was new has its slot freed outright.
        if (existing != 0)
            R0TextureReleaseOnce(handle);
        else
            R0TextureFreeSlot(handle);
        return 0;
    }
    return handle;
}

int32_t R0TextureDecode(const char* name, R0MemFile* stream) {
    return name != nullptr ? R0TextureDecode(UtString(name), stream) : 0;
}
