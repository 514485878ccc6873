// The texture table: entries by handle, names by key id, references, the
// device textures the entries own, and level 0 locked as a plain surface.
#include "engine/graphics/r0_texture.h"

#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_render_target.h"
#include "engine/host/host_render_device.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t STAGES = 8; // texture stages a device texture may be bound to

// The handle is an index into entries, so count includes the unused index 0. FreeTable clears only
// entries and count: the reference count, duplicate flag, default format and name counter carry
// over into the next table.
struct TableState {
    R0Texture* entries = nullptr;
    int32_t count = 0;
    uint32_t heap = 0; // the heap the entries live in
    uint16_t newReferences = R0_TEXTURE_REFS_DEFAULT;
    int32_t allowDuplicates = 0;
    uint32_t nameCounter = 0;
    uint32_t defaultFormat = R0_PIXEL_FORMAT_A8R8G8B8;
    bool listening = false;
};
TableState g_table;

// A non-zero key is the only mark of an entry in use. Without a table count is 0, so the range
// check refuses every handle before entries is read.
bool InUse(int32_t handle) {
    return handle > 0 && handle < g_table.count && g_table.entries[handle].key != 0;
}

// The key of a name; a name whose key id would read as free or as a 16-bit
// name cannot be told apart and gets none (0).
uint32_t KeyOf(const char* name) {
    if (name == nullptr || name[0] == '\0')
        return 0;
    const uint32_t key = UtDictKeyFromName(name);
    return key == R0_TEXTURE_KEY_WIDE ? 0 : key;
}

// Takes every stage binding of the texture away, so the table's reference
// is the last one the runtime holds.
void Unbind(HostTexture* texture) {
    HostRenderDevice* device = PR_State.current.device;
    if (device == nullptr)
        return;
    // A texture may sit on several stages at once, so the loop goes through all of them instead of
    // stopping at the first match.
    for (uint32_t stage = 0; stage < STAGES; ++stage) {
        HostTexture* bound = nullptr;
        if (HostFailed(device->GetTexture(stage, &bound)) || bound == nullptr)
            continue;
        if (bound == texture)
            device->SetTexture(stage, nullptr);
        // GetTexture gave a reference of its own, which is dropped whether or not the texture
        // matched; otherwise each pass here would leave one more behind.
        bound->Release();
    }
}

// Only the device side goes: key, size, format and reference count stay, so the entry remains in
// use. The null pointer left behind makes a second call do nothing.
void ReleaseDeviceTexture(R0Texture& entry) {
    if (entry.texture == nullptr)
        return;
    Unbind(entry.texture);
    // What is still alive after the table's own reference is a leak the
    // device reports; another holder's reference is never taken away.
    entry.texture->Release();
    entry.texture = nullptr;
}

// Pays no attention to the reference count; callers decide that the entry is finished. The cleared
// key marks the index as free, and TakeFree may then give the same number to another texture, so a
// handle kept past this point must not be used.
void FreeEntry(int32_t index) {
    R0Texture& entry = g_table.entries[index];
    ReleaseDeviceTexture(entry);
    entry = R0Texture{};
    R0HandleReleaseTexture(index);
}

void FreeEntriesOfHeap(uint32_t heap) {
    for (int32_t i = 1; i < g_table.count; ++i)
        if (g_table.entries[i].key != 0 && g_table.entries[i].heap == heap)
            FreeEntry(i);
}

// The entries go before their block, because each one owns a device texture that could no longer
// be reached once the memory is returned.
void FreeTable() {
    for (int32_t i = 1; i < g_table.count; ++i)
        if (g_table.entries[i].key != 0)
            FreeEntry(i);
    R0MemFreeFromHeap(g_table.entries, g_table.heap);
    g_table.entries = nullptr;
    g_table.count = 0;
}

// A level heap's reset: its textures go; a table living in it goes too.
void ForgetHeap(uint32_t heap) {
    if (g_table.entries == nullptr)
        return;
    // With the table on heap 0, a reset of heap 1 frees just the entries filled under heap 1, and
    // the other handles stay valid. If the table itself lives on the heap being reset, entries of
    // other heaps are lost with it.
    if (g_table.heap == heap)
        FreeTable();
    else
        FreeEntriesOfHeap(heap);
}

void HeldByTable(R0MemHeldVisitor visit, void* context) {
    if (g_table.entries != nullptr)
        visit(g_table.entries, context);
}

// Registers once for the process: the flag survives FreeTable, so a second table adds no second
// listener. After a failed registration the flag stays false and the next Allocate tries again.
void Listen() {
    if (!g_table.listening)
        g_table.listening =
            R0MemAddResetListener("the texture table", ForgetHeap, HeldByTable) == 0;
}

// Expects that no table exists, since it would overwrite the pointer without freeing it:
// R0TextureTableInit frees first and TakeFree comes here only without one. Zeroed memory gives
// every entry key 0, which means free. On failure the state is unchanged.
bool Allocate(uint32_t heap, int32_t count) {
    auto* entries = static_cast<R0Texture*>(
        R0MemAllocZeroedFromHeap(uint32_t(count) * uint32_t(sizeof(R0Texture)), heap));
    if (entries == nullptr)
        return false;
    g_table.entries = entries;
    g_table.count = count;
    g_table.heap = heap;
    Listen();
    return true;
}

// The first free entry from 1, growing the table by 100 when none is free;
// 0 when it cannot grow.
int32_t TakeFree() {
    for (int32_t i = 1; i < g_table.count; ++i)
        if (g_table.entries[i].key == 0)
            return i;
    if (g_table.entries == nullptr) // no table yet: the first one lasts the run
        return Allocate(0, R0_TEXTURE_TABLE_STEP) ? 1 : 0;
    const int32_t old = g_table.count;
    // The larger block is made on the heap of the old one, not the current heap, so a table on
    // heap 0 does not move to a level heap when a level makes it grow.
    auto* grown = static_cast<R0Texture*>(R0MemAllocZeroedFromHeap(
        uint32_t(old + R0_TEXTURE_TABLE_STEP) * uint32_t(sizeof(R0Texture)), g_table.heap));
    if (grown == nullptr)
        return 0;
    // The copy carries the device texture pointers over, and ownership goes with them; the old
    // block is therefore freed without releasing any texture.
    std::memcpy(static_cast<void*>(grown), g_table.entries, size_t(old) * sizeof(R0Texture));
    R0MemFreeFromHeap(g_table.entries, g_table.heap);
    g_table.entries = grown;
    g_table.count = old + R0_TEXTURE_TABLE_STEP;
    // The first new index is the old count: a full table of 100 grows to 200 and gives handle 100.
    return old;
}

// Counts the levels down to 1 x 1 by halving the longer side: 256 x 64 gives 9 (256, 128, 64, 32,
// 16, 8, 4, 2, 1), and a longest side of 100 gives 7.
uint32_t FullChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

// Every level of a texture opaque white.
void FillWhite(HostTexture* texture, uint32_t format) {
    const uint32_t levels = texture->GetLevelCount();
    const uint32_t bytes = R0PixelFormatGet(format)->bytesPerPixel;
    // A level that cannot be described or locked is passed over and the others are still filled.
    // Rows are stepped by the locked pitch, which may be larger than width times bytes.
    for (uint32_t level = 0; level < levels && bytes != 0; ++level) {
        HostSurfaceDesc desc{};
        HostLockedRect locked{};
        if (HostFailed(texture->GetLevelDesc(level, &desc)) ||
            HostFailed(texture->LockRect(level, &locked, nullptr, 0)) || locked.bits == nullptr)
            continue;
        auto* rows = static_cast<uint8_t*>(locked.bits);
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x)
                R0PixelWrite(format, rows + size_t(y) * uint32_t(locked.pitch) + x * bytes, 255,
                             255, 255, 255);
        texture->UnlockRect(level);
    }
}

} // namespace

// ---- The table ----

int32_t R0TextureTableInit(uint32_t heap, int32_t count) {
    // The old table goes before the arguments are checked, so a call refused for its count or heap
    // also leaves no table.
    if (g_table.entries != nullptr)
        FreeTable();
    if (count <= 0 || heap > 2)
        return 1;
    return Allocate(heap, count) ? 0 : 1;
}

void R0TextureFreeAll() {
    const uint32_t heap = R0MemGetCurrentHeap();
    if (heap != 0) {
        R0TargetSlotFreeHeap(heap);
        if (g_table.entries != nullptr)
            FreeEntriesOfHeap(heap);
        return;
    }
    R0TargetSlotFreeAll(1);
    // The text texture is made under heap 0 and its handle is remembered outside the table. Kept
    // past this point, it could match an unrelated texture that gets the same index in the next
    // table, as R0TextTextureEnsure only checks that the entry is in use.
    R0TextTextureForget();
    if (g_table.entries != nullptr)
        FreeTable();
}

void R0TextureReset(int32_t reinit) {
    R0TextureFreeAll();
    if (reinit != 0 && R0MemGetCurrentHeap() == 0)
        R0TextureTableInit(0, R0_TEXTURE_TABLE_STEP);
}

int32_t R0TextureTableCount() {
    return g_table.count;
}

R0Texture* R0TextureEntry(int32_t handle) {
    return InUse(handle) ? &g_table.entries[handle] : nullptr;
}

// ---- Names and references ----

void R0TextureGeneratedName(char out[32]) {
    // The number is padded with spaces to five places. The longest result is 17 letters and 10
    // digits plus the terminator, 28 bytes, which fits the 32.
    std::snprintf(out, 32, "UniqueTextureName%5u", g_table.nameCounter++);
}

int32_t R0TextureAcquireName(const char* name) {
    const uint32_t key = KeyOf(name);
    const int32_t handle = R0TextureFindByKey(key);
    if (handle != 0)
        R0TextureAddRef(handle);
    return handle;
}

int32_t R0TextureFind(const char* name) {
    return R0TextureAcquireName(name); // names are 8-bit text already: nothing to convert
}

int32_t R0TextureFindByKey(uint32_t key) {
    // Key 0 has to be refused here, because it would match the first free entry.
    if (key == 0 || key == R0_TEXTURE_KEY_WIDE)
        return 0;
    for (int32_t i = 1; i < g_table.count; ++i)
        if (g_table.entries[i].key == key)
            return i;
    return 0;
}

int32_t R0TextureAddRef(int32_t handle) {
    R0Texture* entry = R0TextureEntry(handle);
    if (entry == nullptr)
        return 0;
    if (entry->references < 0xFFFF) // a saturated count never comes back to 0
        ++entry->references;
    return entry->references;
}

int32_t R0TextureReleaseOnce(int32_t handle) {
    R0Texture* entry = R0TextureEntry(handle);
    if (entry == nullptr)
        return 0;
    // A count that has reached 65535 is no longer exact, so it stays there: such an entry ends
    // only by R0TextureFreeSlot or when its heap or the table is freed.
    if (entry->references == 0xFFFF)
        return entry->references;
    if (entry->references > 0)
        --entry->references;
    if (entry->references == 0) {
        FreeEntry(handle);
        return 0;
    }
    return entry->references;
}

int32_t R0TextureRelease(int32_t handle) {
    // Checked first because R0TextureReleaseOnce answers 0 both for a bad handle and for an entry
    // it has just freed.
    if (!InUse(handle))
        return 1;
    R0TextureReleaseOnce(handle);
    return 0;
}

int32_t R0TextureReleaseKey(uint32_t key) {
    return R0TextureRelease(R0TextureFindByKey(key));
}

// ---- Entries ----

int32_t R0TextureMakeEntry(const char* name, uint32_t width, uint32_t height) {
    char generated[32];
    if (KeyOf(name) == 0) {
        R0TextureGeneratedName(generated);
        name = generated;
    }
    int32_t handle = R0TextureAcquireName(name);
    if (handle != 0 && !g_table.allowDuplicates)
        return handle;
    if (handle != 0) {
        ReleaseDeviceTexture(g_table.entries[handle]); // the picture is replaced in place
    } else {
        handle = TakeFree();
        if (handle == 0)
            return 0;
        R0Texture& fresh = g_table.entries[handle];
        fresh = R0Texture{};
        fresh.references = g_table.newReferences;
        fresh.key = KeyOf(name);
    }
    // The reference is taken only now, since TakeFree may have moved the table. An existing entry
    // keeps its key and count and has the fields below written anew.
    R0Texture& entry = g_table.entries[handle];
    entry.stage = 0;
    entry.format = g_table.defaultFormat;
    entry.bytesPerPixel = uint8_t(R0PixelFormatGet(entry.format)->bytesPerPixel);
    entry.width = uint16_t(width);
    entry.height = uint16_t(height);
    entry.heap = uint8_t(R0MemGetCurrentHeap());
    return handle;
}

int32_t R0TextureCreate(const char* name, uint32_t width, uint32_t height, uint32_t format,
                        uint32_t, uint32_t levels) {
    // A new entry starts at 1 reference, the caller's own, and the destructor puts the default
    // back on every return below.
    R0TextureLoadingRefs loading;
    const int32_t existing = R0TextureAcquireName(name);
    if (existing != 0 && !g_table.allowDuplicates)
        return existing;
    // The lookup added a reference and R0TextureMakeEntry will add one again, so this one is given
    // back. An entry at 1 goes to 2, back to 1, then to 2: one more for the caller.
    if (existing != 0)
        R0TextureReleaseOnce(existing);
    HostRenderDevice* device = PR_State.current.device;
    // The entry stores its sides in 16 bits, hence the limit of 65535. On this failure and the
    // next, an existing entry keeps its old picture and the caller still gets a reference.
    if (device == nullptr || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
        return existing != 0 ? R0TextureAcquireName(name) : 0;
    // A stored record holds at most 10 levels: ask for no more.
    const uint32_t chain = std::min(FullChain(width, height), R0_TEXTURE_MAX_LEVELS);
    // For 256 x 64 the chain is 9, so 0 and 12 both become 9 while 3 stays 3. A side of 4096 has
    // 13 levels, cut to 10.
    levels = levels == 0 ? chain : std::min(levels, chain);
    HostTexture* texture = nullptr;
    // The device texture is made before the entry is touched, so a refusal leaves neither an empty
    // new entry nor an old one without its picture.
    if (HostFailed(device->CreateTexture(width, height, levels, 0, R0TextureFormatToD3D(format),
                                         HOST_POOL_MANAGED, &texture)) ||
        texture == nullptr)
        return existing != 0 ? R0TextureAcquireName(name) : 0;
    const int32_t handle = R0TextureMakeEntry(name, width, height);
    if (handle == 0) {
        // No entry took the texture over, so this function still owns it.
        texture->Release();
        return 0;
    }
    R0Texture& entry = g_table.entries[handle];
    entry.texture = texture;
    entry.format = format < R0_PIXEL_FORMAT_COUNT ? format : R0_PIXEL_FORMAT_DISPLAY;
    // A format whose descriptor has no bytes takes its size from the Direct3D format it was
    // created in.
    uint32_t bytes = R0PixelFormatGet(entry.format)->bytesPerPixel;
    if (bytes == 0)
        bytes = R0D3DFormatBytesPerPixel(R0TextureFormatToD3D(format));
    entry.bytesPerPixel = uint8_t(bytes);
    entry.levels = uint8_t(texture->GetLevelCount());
    entry.stage = 0;
    entry.flags = 0;
    entry.reserved = 0;
    FillWhite(texture, entry.format);
    return handle;
}

// ---- Getters and settings ----

uint32_t R0TextureGetWidth(int32_t handle) {
    const R0Texture* entry = R0TextureEntry(handle);
    return entry != nullptr ? entry->width : 0;
}

uint32_t R0TextureGetHeight(int32_t handle) {
    const R0Texture* entry = R0TextureEntry(handle);
    return entry != nullptr ? entry->height : 0;
}

uint32_t R0TextureGetKey(int32_t handle) {
    const R0Texture* entry = R0TextureEntry(handle);
    return entry != nullptr ? entry->key : 0;
}

uint32_t R0TextureGetFormat(int32_t handle) {
    const R0Texture* entry = R0TextureEntry(handle);
    return entry != nullptr ? entry->format : 0;
}

// Adds no reference: the pointer is borrowed from the entry. Both outputs are left untouched when
// the answer is false.
bool R0TextureGetDevice(int32_t handle, HostTexture** texture, uint8_t* stage) {
    const R0Texture* entry = R0TextureEntry(handle);
    if (entry == nullptr || entry->texture == nullptr)
        return false;
    *texture = entry->texture;
    *stage = entry->stage;
    return true;
}

void R0TextureSetAllowDuplicates(int32_t allow) {
    g_table.allowDuplicates = allow != 0 ? 1 : 0;
}

int32_t R0TextureGetAllowDuplicates() {
    return g_table.allowDuplicates;
}

int32_t R0TextureSetDefaultFormat(int32_t format) {
    // The cast turns a negative id into a large number, so one comparison sends everything outside
    // 0 to 15 to format 0.
    g_table.defaultFormat = uint32_t(format) < R0_PIXEL_FORMAT_COUNT ? uint32_t(format) : 0;
    PR_State.textures.formatRequest = R0TextureFormatToLayer(uint32_t(format));
    return 0;
}

uint32_t R0TextureGetDefaultFormat() {
    return g_table.defaultFormat;
}

void R0TextureSetNewRefCount(uint32_t flag) {
    g_table.newReferences = flag != 0 ? R0_TEXTURE_REFS_DEFAULT : R0_TEXTURE_REFS_LOADING;
}

void R0TextureGetMemoryFigures(uint32_t* total, uint32_t* used) {
    uint64_t pixels = 0;
    for (int32_t i = 1; i < g_table.count; ++i) {
        const R0Texture& entry = g_table.entries[i];
        if (entry.key == 0 || entry.texture == nullptr)
            continue;
        // Each level halves both sides but never below 1: level 7 of 256 x 64 counts as 2 x 1. The
        // sum is kept in 64 bits and capped at the 32-bit maximum at the end.
        for (uint32_t level = 0; level < entry.levels; ++level)
            pixels += uint64_t(std::max(1u, uint32_t(entry.width) >> level)) *
                      std::max(1u, uint32_t(entry.height) >> level) * entry.bytesPerPixel;
    }
    *total = uint32_t(g_table.count) * uint32_t(sizeof(R0Texture));
    *used = uint32_t(std::min<uint64_t>(pixels, 0xFFFFFFFFu));
}

// ---- Locks and device objects ----

int32_t R0TextureLock(int32_t handle, R0LockedSurface* lock) {
    *lock = R0LockedSurface{};
    const R0Texture* entry = R0TextureEntry(handle);
    HostSurface* surface = nullptr;
    if (entry == nullptr || entry->texture == nullptr ||
        HostFailed(entry->texture->GetSurfaceLevel(0, &surface)) || surface == nullptr)
        return 1;
    int32_t pitch = 0;
    lock->pixels = static_cast<uint8_t*>(R0SurfaceLock(surface, &pitch));
    // The reference from GetSurfaceLevel passes to the record even when the lock failed, which is
    // why R0TextureUnlock tests surface and pixels separately.
    lock->surface = surface;
    lock->width = entry->width;
    lock->height = entry->height;
    lock->pitch = lock->pixels != nullptr ? uint32_t(pitch) : 0;
    lock->bytesPerPixel = entry->bytesPerPixel;
    lock->format = entry->format;
    lock->format2 = entry->format;
    return 0;
}

void R0TextureUnlock(R0LockedSurface* lock) {
    if (lock == nullptr)
        return;
    if (lock->surface != nullptr) {
        if (lock->pixels != nullptr)
            R0SurfaceUnlock(lock->surface);
        lock->surface->Release();
    }
    *lock = R0LockedSurface{};
}

int32_t R0TextureReleaseDevice(int32_t handle) {
    R0Texture* entry = R0TextureEntry(handle);
    if (entry == nullptr)
        return 1;
    ReleaseDeviceTexture(*entry);
    return 0;
}

int32_t R0TextureFreeSlot(int32_t handle) {
    if (!InUse(handle))
        return 1;
    // Frees whatever the count is, so handles held elsewhere stop being valid.
    FreeEntry(handle);
    return 0;
}
