// The texture table and the textures of the graphics runtime.
//
// Every picture the engine shows lives in one process-wide table and is
// addressed by an int32_t handle: the entry's index. Index 0 is never used,
// so 0 is the null handle. The table starts with 100 entries and grows by
// 100, copying the entries: handles stay valid, pointers into the table do
// not (take R0TextureEntry again after anything that may create a texture).
// Every operation checks its handle (0 < handle < count, entry in use) and
// answers its failure result (1, 0 or null) for a bad one.
//
// References: creators and finders hold one each; an entry dies when its
// count reaches 0. Entries made inside create and load calls start at 1,
// all others (texture-pack loads) at 10001. Each entry remembers the heap
// current when it was filled, so a level heap's textures are freed with it.
// Freeing an entry releases the script handle of its index.
//
// The device side (the kind and Direct3D format maps, creation, surfaces)
// and the table share this header; 2D pixel operations follow below.
// Main (render) thread only; the level loader creates under its own heap.
#pragma once

#include <cstdint>

class HostSurface;
class HostTexture;
struct R0Bitmap;
struct R0Camera;

// ---- Pixel formats ----

// R0PixelFormat ids 0 to 15.
enum : uint32_t {
    R0_PIXEL_FORMAT_DISPLAY = 0,
    R0_PIXEL_FORMAT_P8 = 1,
    R0_PIXEL_FORMAT_R5G6B5 = 2,
    R0_PIXEL_FORMAT_X1R5G5B5 = 3,
    R0_PIXEL_FORMAT_R5G5B5A1 = 4,
    R0_PIXEL_FORMAT_A1R5G5B5 = 5,
    R0_PIXEL_FORMAT_R4G4B4A4 = 6,
    R0_PIXEL_FORMAT_R8G8B8 = 7,
    R0_PIXEL_FORMAT_A8R8G8B8 = 8,
    R0_PIXEL_FORMAT_A8 = 9,
    R0_PIXEL_FORMAT_A8B8G8R8 = 10,
    R0_PIXEL_FORMAT_B8G8R8A8 = 11,
    R0_PIXEL_FORMAT_R8G8B8A8 = 12,
    R0_PIXEL_FORMAT_COUNT = 16,
};

struct R0PixelChannel {
    uint32_t mask; // 0: the channel is absent
    uint32_t shift;
    float expand; // channel value -> 0..255
    float reduce; // 0..255 -> channel value
};

struct R0PixelFormat {
    uint32_t bytesPerPixel;
    R0PixelChannel channels[4]; // red, green, blue, alpha
};

// The descriptor of a format id; ids of 16 and more get format 0's (no
// bytes, no channels).
const R0PixelFormat* R0PixelFormatGet(uint32_t format);

// Reads one pixel as 0..255 channels; a missing alpha reads -1, a missing
// colour channel 0. A format without bytes reads 0, 0, 0, -1.
void R0PixelRead(uint32_t format, const uint8_t* pixel, int32_t* red, int32_t* green, int32_t* blue,
                 int32_t* alpha);
// Writes one pixel from 0..255 channels; alpha -1 keeps the pixel's alpha.
// One-byte formats store only the alpha, three-byte formats the colours
// unscaled (first byte red). A format without bytes writes nothing.
void R0PixelWrite(uint32_t format, uint8_t* pixel, int32_t red, int32_t green, int32_t blue,
                  int32_t alpha);

// The Direct3D format a pixel format is created in (the current display
// mode's for formats 0 and 9 to 15), the pixel format of a Direct3D format
// (0 for unlisted ones), and the bytes per pixel of a Direct3D format (0
// for formats other than the 16-, 24- and 32-bit colour ones).
uint32_t R0TextureFormatToD3D(uint32_t format);
uint32_t R0TextureFormatFromD3D(uint32_t d3dFormat);
uint32_t R0D3DFormatBytesPerPixel(uint32_t d3dFormat);
// The rendering layer's texture-format code of a pixel format (1 -> 11;
// 3, 4, 5 -> 1; 6 -> 4; 7, 8, 10, 11 -> 16; 9 -> 8; others 0).
int32_t R0TextureFormatToLayer(uint32_t format);

// ---- Surfaces ----

// Locks the whole surface: the pixels, null on failure (pitch untouched).
void* R0SurfaceLock(HostSurface* surface, int32_t* pitch);
void R0SurfaceUnlock(HostSurface* surface);
// 0 for a null surface or when its description cannot be read.
uint32_t R0SurfaceGetFormat(HostSurface* surface); // the Direct3D format
uint32_t R0SurfaceGetWidth(HostSurface* surface);
uint32_t R0SurfaceGetHeight(HostSurface* surface);
uint32_t R0SurfaceBytesPerPixel(HostSurface* surface);
// Locked pitch x height, or width x height x 4 when it cannot be locked.
uint32_t R0SurfaceGetByteSize(HostSurface* surface);

// The plain view every 2D operation works on: level 0 of a texture, locked.
struct R0LockedSurface {
    uint32_t width;
    uint32_t height;
    uint32_t pitch; // bytes per row
    uint32_t bytesPerPixel;
    uint8_t* pixels; // null when locking failed
    uint32_t format; // R0PixelFormat
    uint32_t modified;
    uint32_t format2;     // the format again
    HostSurface* surface; // the locked surface, a reference held while locked
};

// ---- The table ----

// One table entry. The handle is the entry's index.
struct R0Texture {
    uint32_t key; // key id of the name; 0 free; 0xFFFFFFFF a 16-bit name (never found by name)
    uint16_t width;
    uint16_t height;
    uint16_t references;
    uint8_t bytesPerPixel;
    uint8_t levels;  // mip levels of the device texture
    uint8_t stage;   // the stage the material code last bound it to
    uint32_t format; // R0PixelFormat
    uint8_t flags;   // carried through the stored-texture record
    uint8_t heap;    // the heap current when the entry was filled
    uint32_t reserved;
    HostTexture* texture; // owned by the entry; null when released for a device reset
};

constexpr uint32_t R0_TEXTURE_KEY_WIDE = 0xFFFFFFFFu;
constexpr int32_t R0_TEXTURE_TABLE_STEP = 100;
constexpr uint16_t R0_TEXTURE_REFS_LOADING = 1;
constexpr uint16_t R0_TEXTURE_REFS_DEFAULT = 10001;
// The most mip levels a texture of the table has (and a stored record holds).
constexpr uint32_t R0_TEXTURE_MAX_LEVELS = 10;

// Frees an existing table (every texture), then makes count zeroed entries
// on the heap. 0, or 1 for a count of 0 or without memory (no table then).
int32_t R0TextureTableInit(uint32_t heap, int32_t count);
// Frees the render-target slots, then on a level heap only the entries of
// the calling thread's heap; on heap 0 every entry and the table itself.
void R0TextureFreeAll();
// R0TextureFreeAll, and on heap 0 with reinit set a new table of 100.
void R0TextureReset(int32_t reinit);
// The number of entries (handles run from 1 to count - 1).
int32_t R0TextureTableCount();
// The entry of a handle in use, null otherwise. Valid until the next call
// that may create a texture.
R0Texture* R0TextureEntry(int32_t handle);

// A managed device texture (at most 10 levels; 0 asks for the full chain,
// cut to 10) filled opaque white, under the name (a null or empty name gets
// a generated one). An existing name gives its handle with a reference
// added, unless duplicates are allowed: then the same entry (same handle)
// gets the new texture. 0 when the device refuses and no entry existed.
int32_t R0TextureCreate(const char* name, uint32_t width, uint32_t height, uint32_t format,
                        uint32_t ignored, uint32_t levels);
// The table's part of R0TextureCreate: the handle of the name with a
// reference added, and the entry without a device texture otherwise (or
// refilled in place when duplicates are allowed: its device texture is
// released, its count keeps the added reference). Sets stage 0, the default
// format with its bytes per pixel, the size and the heap; the caller gives
// the device texture and its fields. 0 when the table cannot grow.
int32_t R0TextureMakeEntry(const char* name, uint32_t width, uint32_t height);
// The next generated name ("UniqueTextureName%5d" from a counter).
void R0TextureGeneratedName(char out[32]);

// The handle of a name with a reference added; 0 when absent.
int32_t R0TextureFind(const char* name);
int32_t R0TextureAcquireName(const char* name);
// The handle of a key without a reference added; 0 for keys 0 and -1.
int32_t R0TextureFindByKey(uint32_t key);
// The new count; 0 for a bad handle.
int32_t R0TextureAddRef(int32_t handle);
// Drops one reference (the entry is freed at 0): 1 for a bad handle, else 0.
int32_t R0TextureRelease(int32_t handle);
// Drops one reference: the count left (0 once freed, and for a bad handle).
int32_t R0TextureReleaseOnce(int32_t handle);
// Drops one reference of the texture of the key: R0TextureRelease's result.
int32_t R0TextureReleaseKey(uint32_t key);

// 0 for a bad handle.
uint32_t R0TextureGetWidth(int32_t handle);
uint32_t R0TextureGetHeight(int32_t handle);
uint32_t R0TextureGetKey(int32_t handle);
uint32_t R0TextureGetFormat(int32_t handle);
// The device texture of a handle and the stage it was last bound to: false
// for a handle without one.
bool R0TextureGetDevice(int32_t handle, HostTexture** texture, uint8_t* stage);

void R0TextureSetAllowDuplicates(int32_t allow);
int32_t R0TextureGetAllowDuplicates();
// The format of new entries, and the rendering layer's texture-format
// request from it. 0. Kept across R0TextureTableInit.
int32_t R0TextureSetDefaultFormat(int32_t format);
uint32_t R0TextureGetDefaultFormat();
// The new-entry reference count: 10001 when the flag is set, else 1.
void R0TextureSetNewRefCount(uint32_t flag);
// The new-entry count of create and load calls for a scope: 1 inside,
// 10001 again when the scope ends.
class R0TextureLoadingRefs {
  public:
    R0TextureLoadingRefs() { R0TextureSetNewRefCount(0); }
    ~R0TextureLoadingRefs() { R0TextureSetNewRefCount(1); }
    R0TextureLoadingRefs(const R0TextureLoadingRefs&) = delete;
    R0TextureLoadingRefs& operator=(const R0TextureLoadingRefs&) = delete;
};
// The table's own figures in bytes: the table's size, and the pixels of
// the textures in it.
void R0TextureGetMemoryFigures(uint32_t* total, uint32_t* used);

// Fills the lock record from level 0: 0, or 1 for a bad handle or a
// texture without a surface (record zeroed). When the surface cannot be
// locked the record keeps the surface with null pixels: give it back with
// R0TextureUnlock all the same.
int32_t R0TextureLock(int32_t handle, R0LockedSurface* lock);
// Unlocks and drops the surface reference; the record is cleared.
void R0TextureUnlock(R0LockedSurface* lock);

// Releases the device texture until nothing holds it (after clearing the
// stages it is bound to): 1 for a free or bad handle, else 0. The entry
// stays (for re-creation after a device reset).
int32_t R0TextureReleaseDevice(int32_t handle);
// Releases the device texture and clears the entry: 1 when it was free.
int32_t R0TextureFreeSlot(int32_t handle);

// Each mip level from 1 on made again from level 0.
void R0TextureRebuildMips(int32_t handle);

// A texture from a stored-texture record of size bytes: the handle, 0 for
// a refused record.
int32_t R0TextureCreateFromStored(const void* record, uint32_t size);

// Render-target slots: all released (destroy: entries too) before a device
// reset, and made again after it.
void R0TargetSlotFreeAll(int32_t destroy);
void R0TargetSlotRecreateAll();
