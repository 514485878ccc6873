// Stored textures: a texture with all its mip levels written into one
// record and read back from one, the resource-record form, and mip levels
// rebuilt by averaging level 0.
#include "engine/graphics/r0_device_texture.h"

#include "engine/graphics/r0_jpeg.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_state.h"
#include "engine/util/fl_file.h"
#include "engine/util/ut_string.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Passed by R0TextureWriteJpeg to the encoder. R0TextureSetJpegQuality keeps it within 5 to 100,
// and it applies to all textures alike.
int32_t g_jpegQuality = 80;

HostRenderDevice* Device() {
    return PR_State.current.device;
}

uint32_t Min(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// The stored header, copied out of the record (which may be unaligned).
R0StoredTexture ReadHeader(const void* record) {
    R0StoredTexture header;
    std::memcpy(&header, record, sizeof header);
    return header;
}

// Level i of a checked record: its header, and its rows right behind it.
R0StoredLevel ReadLevel(const uint8_t* record, const R0StoredTexture& header, uint32_t i) {
    R0StoredLevel level;
    std::memcpy(&level, record + header.levelOffset[i], sizeof level);
    return level;
}

// Writes level i of the texture at out (null: only measures); the bytes the
// level takes (header and rows), or 0 when it cannot be locked or does not
// fit the stored fields.
uint32_t StoreLevel(HostTexture* texture, uint32_t i, uint8_t* out) {
    HostSurfaceDesc desc{};
    if (HostFailed(texture->GetLevelDesc(i, &desc)))
        return 0;
    HostLockedRect locked{};
    if (HostFailed(texture->LockRect(i, &locked, nullptr, HOST_LOCK_READONLY)))
        return 0;
    uint32_t result = 0;
    // Taken in 64 bits, so that no height and pitch can wrap the product before the limits below
    // are tested. A height of 64 and a pitch of 256 give 16384 bytes, and the level takes that
    // plus its header.
    const uint64_t rows = uint64_t(desc.height) * uint32_t(locked.pitch);
    // Width, height and pitch go into 16-bit fields, hence the 0xFFFF limits: a larger value would
    // be cut off without notice.
    if (locked.bits != nullptr && locked.pitch > 0 && locked.pitch <= 0xFFFF &&
        desc.width <= 0xFFFF && desc.height <= 0xFFFF &&
        rows + R0_STORED_LEVEL_HEADER < 0x7FFFFFFF) {
        result = uint32_t(rows) + R0_STORED_LEVEL_HEADER;
        if (out != nullptr) {
            R0StoredLevel level{
                uint16_t(desc.width),   uint16_t(desc.height),
                uint16_t(locked.pitch), uint16_t(R0D3DFormatBytesPerPixel(desc.format)),
                uint32_t(rows),         desc.format};
            // The rows go in at sizeof level, while the readers look for them at
            // R0_STORED_LEVEL_HEADER, so the two sizes have to stay equal.
            std::memcpy(out, &level, sizeof level);
            std::memcpy(out + sizeof level, locked.bits, size_t(rows));
        }
    }
    texture->UnlockRect(i);
    return result;
}

// Copies the stored rows of level i into the locked level of the texture:
// at most the locked level's rows, each min(row length, pitch) bytes.
void CopyLevel(HostTexture* texture, uint32_t i, const R0StoredLevel& level, const uint8_t* rows) {
    HostSurfaceDesc desc{};
    HostLockedRect locked{};
    // A level that cannot be described or locked is left as the device made it; the caller is not
    // told and goes on with the next one.
    if (HostFailed(texture->GetLevelDesc(i, &desc)) ||
        HostFailed(texture->LockRect(i, &locked, nullptr, 0)))
        return;
    if (locked.bits != nullptr && locked.pitch > 0) {
        const uint32_t count = Min(level.height, desc.height);
        // Stored row length and device pitch may differ. With 256 stored bytes and a pitch of 272,
        // 256 bytes are copied per row, and the next row starts 272 further on in the texture but
        // 256 further on in the record.
        const uint32_t bytes = Min(level.rowLength, uint32_t(locked.pitch));
        auto* to = static_cast<uint8_t*>(locked.bits);
        for (uint32_t y = 0; y < count; ++y)
            std::memcpy(to + size_t(y) * uint32_t(locked.pitch), rows + size_t(y) * level.rowLength,
                        bytes);
    }
    texture->UnlockRect(i);
}

// A new entry of the size under the key: taken under a generated name,
// which the key then replaces.
int32_t NewEntry(uint32_t key, uint32_t width, uint32_t height) {
    char name[32];
    R0TextureGeneratedName(name);
    const int32_t handle = R0TextureMakeEntry(name, width, height);
    if (R0Texture* entry = R0TextureEntry(handle))
        entry->key = key;
    return handle;
}

} // namespace

// Has to pass before ReadLevel or CopyLevel touch a record, since they do not test the record's
// bounds themselves. The place of a level is tested before its header is read, so no read leaves
// the record.
bool R0StoredTextureCheck(const void* record, uint32_t size) {
    if (record == nullptr || size < sizeof(R0StoredTexture))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(record);
    const R0StoredTexture header = ReadHeader(record);
    if (header.key == 0 || header.levels == 0 || header.levels > R0_STORED_MAX_LEVELS)
        return false;
    for (uint32_t i = 0; i < header.levels; ++i) {
        // Held in 64 bits so that offset + length cannot wrap: 0xFFFFFFF0 + 0x20 would come out as
        // 0x10 in 32 bits and pass.
        const uint64_t offset = header.levelOffset[i], length = header.levelSize[i];
        if (offset < sizeof(R0StoredTexture) || length < R0_STORED_LEVEL_HEADER ||
            offset + length > size)
            return false;
        const R0StoredLevel level = ReadLevel(bytes, header, i);
        if (uint64_t(level.height) * level.rowLength > length - R0_STORED_LEVEL_HEADER)
            return false;
        // Level 0 gives the size and format of the device texture, so it must have an extent, a
        // format with a pixel size, and rows long enough for its width. For 100 pixels of 4 bytes
        // that is a rowLength of 400 or more.
        if (i == 0 &&
            (level.width == 0 || level.height == 0 || R0D3DFormatBytesPerPixel(level.format) == 0 ||
             uint32_t(level.width) * R0D3DFormatBytesPerPixel(level.format) > level.rowLength))
            return false;
    }
    return true;
}

// With a null out this only measures. The size of out is not passed, so the caller must provide as
// many bytes as a measuring call returned. 0 means failure, and out may then be partly written.
uint32_t R0TextureStore(int32_t handle, void* out) {
    R0Texture* entry = R0TextureEntry(handle);
    if (entry == nullptr)
        return 0;
    R0StoredTexture header{};
    header.key = entry->key;
    header.format = entry->format;
    header.bytesPerPixel = entry->bytesPerPixel;
    header.stage = entry->stage;
    header.flags = entry->flags;
    HostTexture* texture = entry->texture;
    const uint32_t levels = texture != nullptr ? texture->GetLevelCount() : 0;
    if (levels > R0_STORED_MAX_LEVELS)
        return 0;
    auto* bytes = static_cast<uint8_t*>(out);
    // The first level starts right behind the header, whose place stays open until the loop has
    // found the offsets and sizes.
    uint32_t at = sizeof(R0StoredTexture);
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t length = StoreLevel(texture, i, bytes != nullptr ? bytes + at : nullptr);
        if (length == 0 || uint64_t(at) + length > 0x7FFFFFFF)
            return 0;
        header.levelOffset[i] = at;
        header.levelSize[i] = length;
        at += length;
    }
    header.levels = uint8_t(levels);
    if (bytes != nullptr)
        std::memcpy(bytes, &header, sizeof header);
    return at;
}

// A key already present decides the path. Unless duplicates are allowed, the existing entry is
// returned and the record's picture is ignored; otherwise the entry keeps its handle and gets the
// new picture, which other holders of the handle then see too. A new key gets a new entry. 0 means
// failure.
int32_t R0TextureCreateFromStored(const void* record, uint32_t size) {
    if (!R0StoredTextureCheck(record, size) || Device() == nullptr)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(record);
    const R0StoredTexture header = ReadHeader(record);
    const R0StoredLevel top = ReadLevel(bytes, header, 0);
    const int32_t found = R0TextureFindByKey(header.key);
    const bool existed = found != 0;
    const int32_t handle = existed ? found : NewEntry(header.key, top.width, top.height);
    if (handle == 0)
        return 0;
    if (existed) {
        // Taken before the choice below, so the caller gets a reference of its own on both paths.
        R0TextureAddRef(found);
        if (!R0TextureGetAllowDuplicates())
            return found;
        R0TextureReleaseDevice(found); // the picture is replaced in place
    }
    HostTexture* texture = nullptr;
    if (HostFailed(Device()->CreateTexture(top.width, top.height, header.levels, 0, top.format,
                                           HOST_POOL_MANAGED, &texture)) ||
        texture == nullptr) {
        if (existed)
            R0TextureRelease(handle); // the reference the lookup added
        else
            R0TextureFreeSlot(handle);
        return 0;
    }
    // Bounded by what the device really made, so that CopyLevel is not given a level index the
    // texture lacks.
    const uint32_t levels = Min(header.levels, texture->GetLevelCount());
    for (uint32_t i = 0; i < levels; ++i)
        CopyLevel(texture, i, ReadLevel(bytes, header, i),
                  bytes + header.levelOffset[i] + R0_STORED_LEVEL_HEADER);
    R0Texture* entry = R0TextureEntry(handle);
    entry->texture = texture;
    entry->width = top.width;
    entry->height = top.height;
    // The stored format code is kept when it maps to the device format of level 0. When the two
    // disagree, level 0 wins, since the texture was created in its format.
    entry->format = R0TextureFormatToD3D(header.format) == top.format
                        ? header.format
                        : R0TextureFormatFromD3D(top.format);
    entry->bytesPerPixel = uint8_t(R0D3DFormatBytesPerPixel(top.format));
    entry->stage = header.stage;
    entry->flags = header.flags;
    entry->levels = uint8_t(levels);
    entry->heap = R0MemGetCurrentHeap();
    return handle;
}

// Converts a record in place and returns 0 or RS_ERR_CONVERT. Offsets are followed in their
// converted form, so the converter has to lead to this machine's byte order.
int32_t R0StoredTextureResConvert(void* element, uint32_t length, const UtEndian* converter) {
    if (element == nullptr || length < sizeof(R0StoredTexture))
        return RS_ERR_CONVERT;
    auto* bytes = static_cast<uint8_t*>(element);
    // Check on a converted copy of the header first: nothing changes for a
    // record whose levels do not fit.
    R0StoredTexture header = ReadHeader(element);
    RsSwapU32(&header.key, converter);
    for (uint32_t i = 0; i < R0_STORED_MAX_LEVELS; ++i) {
        RsSwapU32(&header.levelOffset[i], converter);
        RsSwapU32(&header.levelSize[i], converter);
    }
    RsSwapU32(&header.format, converter);
    if (header.levels > R0_STORED_MAX_LEVELS)
        return RS_ERR_CONVERT;
    // Just the level header has to fit here, as the conversion does not touch the rows behind it.
    // R0StoredTextureCheck tests the rows.
    for (uint32_t i = 0; i < header.levels; ++i)
        if (header.levelOffset[i] < sizeof(R0StoredTexture) ||
            uint64_t(header.levelOffset[i]) + R0_STORED_LEVEL_HEADER > length)
            return RS_ERR_CONVERT;
    for (uint32_t i = 0; i < header.levels; ++i)
        for (uint32_t j = 0; j < i; ++j)
            if (header.levelOffset[i] == header.levelOffset[j])
                return RS_ERR_CONVERT; // one header converted twice would come out wrong
    // From here on the record changes, so no failure may follow.
    std::memcpy(bytes, &header, sizeof header);
    for (uint32_t i = 0; i < header.levels; ++i) {
        uint8_t* level = bytes + header.levelOffset[i];
        // Four 16-bit fields at 0, 2, 4 and 6, then the size of the rows at 8 and the format at 12
        // with 32 bits each. These offsets have to follow the layout of R0StoredLevel.
        for (uint32_t at = 0; at < 8; at += 2)
            RsSwapU16(level + at, converter);
        RsSwapU32(level + 8, converter);
        RsSwapU32(level + 12, converter);
    }
    return 0;
}

uint32_t R0TextureGetRecordSize(int32_t handle) {
    const uint32_t stored = R0TextureStore(handle, nullptr);
    return stored != 0 ? stored + sizeof(RsRecord) : 0;
}

// Measures first, then writes the RsRecord and the stored texture behind it. The length kept in
// the RsRecord does not count the RsRecord itself.
uint32_t R0TextureMakeRecord(int32_t handle, void* buffer, uint32_t size) {
    const uint32_t stored = R0TextureStore(handle, nullptr);
    if (stored == 0 || buffer == nullptr || size < stored + sizeof(RsRecord))
        return 0;
    RsRecord header{R0_RECORD_STORED_TEXTURE, 0, 0, 0, stored};
    std::memcpy(buffer, &header, sizeof header);
    // The second pass locks the levels again and may fail, so its size is compared with the one
    // already written into the header.
    if (R0TextureStore(handle, static_cast<uint8_t*>(buffer) + sizeof header) != stored)
        return 0;
    return stored + sizeof header;
}

// ---- Files ----

namespace {

// The compressed picture collects in memory, so the file is written in one
// step that leaves an existing picture as it was when anything fails.
uint32_t MemoryWrite(void* stream, const void* data, uint32_t size, uint32_t count) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(stream);
    const size_t length = size_t(size) * count;
    const auto* from = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + length);
    return count;
}

// The rectangle ReadRow takes its pixels from. The surface behind lock must stay locked until the
// encoder has fetched its last row.
struct JpegRows {
    const R0LockedSurface* lock;
    uint32_t x0, y0, width;
};

// The encoder counts rows from the top of the rectangle: with y0 at 10, its row 3 is surface row
// 13. Nothing is tested here, as R0TextureWriteJpeg has clipped the rectangle already.
bool ReadRow(uint32_t y, uint8_t* row, void* user) {
    const auto* r = static_cast<const JpegRows*>(user);
    const uint8_t* pixel = r->lock->pixels + size_t(r->y0 + y) * r->lock->pitch +
                           size_t(r->x0) * r->lock->bytesPerPixel;
    for (uint32_t x = 0; x < r->width; ++x, pixel += r->lock->bytesPerPixel) {
        int32_t red, green, blue, alpha;
        R0PixelRead(r->lock->format, pixel, &red, &green, &blue, &alpha);
        row[3 * x] = uint8_t(red);
        row[3 * x + 1] = uint8_t(green);
        row[3 * x + 2] = uint8_t(blue);
    }
    return true;
}

} // namespace

int32_t R0TextureSetJpegQuality(int32_t quality) {
    if (quality < 5 || quality > 100)
        return 1;
    g_jpegQuality = quality;
    return 0;
}

int32_t R0TextureGetJpegQuality() {
    return g_jpegQuality;
}

// x1 and y1 lie one past the last pixel, and 0 for either stands for the full extent, so four
// zeros write the whole picture. Returns 0 on success.
int32_t R0TextureWriteJpeg(int32_t handle, uint32_t location, const char* path, int32_t x0,
                           int32_t y0, int32_t x1, int32_t y1) {
    if (path == nullptr || path[0] == '\0')
        return 1;
    R0LockedSurface lock{};
    if (R0TextureLock(handle, &lock) != 0 || lock.pixels == nullptr || lock.bytesPerPixel == 0) {
        R0TextureUnlock(&lock);
        return 1;
    }
    const int32_t width = int32_t(lock.width), height = int32_t(lock.height);
    if (x1 == 0)
        x1 = width;
    if (y1 == 0)
        y1 = height;
    // On a surface 64 pixels wide, x0 = -8 and x1 = 100 become 0 and 64. A rectangle that is empty
    // after clipping gives 1 and writes no file.
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > width ? width : x1;
    y1 = y1 > height ? height : y1;
    int32_t result = 1;
    if (x1 > x0 && y1 > y0) {
        std::vector<uint8_t> bytes;
        // Set before the encode, so that &bytes arrives as the stream in MemoryWrite, which casts
        // it back to the vector.
        R0JpegSetWriteHook(MemoryWrite);
        JpegRows rows{&lock, uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0)};
        result = R0JpegWriteImage(&bytes, uint32_t(x1 - x0), uint32_t(y1 - y0),
                                  R0TextureGetJpegQuality(), ReadRow, &rows);
        if (result == 0 &&
            (bytes.size() > UINT32_MAX ||
             !FlFileReplace(location, UtString(path), bytes.data(), uint32_t(bytes.size()))))
            result = 1;
    }
    R0TextureUnlock(&lock);
    return result;
}

// Kind 1 writes the whole picture as a JPEG without alpha, kind 2 a record with all mip levels.
// Another kind returns 1.
int32_t R0TextureSave(int32_t handle, uint32_t location, const char* path, int32_t kind) {
    if (kind == 1)
        return R0TextureWriteJpeg(handle, location, path, 0, 0, 0, 0);
    if (kind != 2 || path == nullptr || path[0] == '\0')
        return 1;
    const uint32_t size = R0TextureGetRecordSize(handle);
    if (size == 0)
        return 1;
    void* buffer = R0MemAlloc(size);
    if (buffer == nullptr)
        return 1;
    int32_t result = 1;
    if (R0TextureMakeRecord(handle, buffer, size) == size)
        result = RsRecordSave(static_cast<const RsRecord*>(buffer), location, path) == 0 ? 0 : 1;
    R0MemFree(buffer);
    return result;
}
