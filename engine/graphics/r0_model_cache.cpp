// The shared material lists of models: one cache for entities (by the
// object's registry index) and one for characters (by the character type),
// with the rendering layer's object cache and character registry they are
// keyed by.
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_objcache.h"

#include <cstring>
#include <new>

namespace {

// A slot is null until its list is first asked for. The slot array belongs to heap 0, while each
// list remembers the heap it was built on.
struct ListCache {
    R0MaterialList** slots; // heap 0
    int32_t count;
};

ListCache g_caches[R0_MODEL_CACHE_COUNT];

// One entry per cache, by cache number. The same numbers size the object cache and the character
// registry in R0ModelCachesInit.
constexpr int32_t kInitialSlots[R0_MODEL_CACHE_COUNT] = {128, 256};
constexpr int32_t kGrowth = 100;

void FreeList(R0MaterialList* list) {
    // The references are released first, while the material array they are read from still exists.
    R0MaterialReleaseList(list);
    delete[] list->materials; // each block goes back to its own heap
    delete list;
}

// Room for the index: the first slots as given, then 100 more at a time.
bool Grow(ListCache* cache, int32_t index, int32_t initial) {
    // With 128 slots, index 300 needs two steps, 228 and then 328. An empty cache starts from the
    // initial count, so index 0 gives 128.
    int32_t count = cache->count > 0 ? cache->count : initial;
    while (count <= index)
        count += kGrowth;
    void* slots = R0MemReallocFromHeap(cache->slots, uint32_t(count) * sizeof(R0MaterialList*), 0);
    // On failure the cache keeps its old pointer and count.
    if (slots == nullptr)
        return false;
    cache->slots = static_cast<R0MaterialList**>(slots);
    // The added slots must be cleared, because null is what marks a list as not built yet.
    for (int32_t i = cache->count; i < count; ++i)
        cache->slots[i] = nullptr;
    cache->count = count;
    return true;
}

// One instance per entry of the material-list record, each holding a
// reference to its table entry (none for an entry the table lacks).
R0MaterialList* BuildList(RsRecord* record) {
    R0MaterialList* list = new (std::nothrow) R0MaterialList{};
    if (list == nullptr)
        return nullptr;
    // Kept so that R0ModelCachesFree can pick out the lists that belong to the heap being emptied.
    list->heap = uint8_t(R0MemGetCurrentHeap());
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record);
    const uint64_t size = record != nullptr ? RsRecordClaimedBytes(record) : 0;
    uint32_t count = 0;
    // The entry count is believed only if the record is large enough for that many entries; the
    // product is taken in 64 bits so that a huge count cannot wrap round and pass. A missing or
    // short record gives an empty list, not a failure.
    if (size >= 8 + R0_MATERIAL_LIST_HEADER) {
        count = RsReadU32(bytes + 8);
        if (8 + R0_MATERIAL_LIST_HEADER + uint64_t(count) * R0_MATERIAL_LIST_RECORD > size)
            count = 0;
    }
    if (count > 0) {
        list->materials = new (std::nothrow) R0Material[count]{};
        if (list->materials == nullptr) {
            delete list;
            return nullptr;
        }
    }
    list->count = count;
    for (uint32_t i = 0; i < count; ++i) {
        // Each entry starts with four bytes per stage, which are stepped over to reach the part
        // that holds the material key.
        const uint8_t* image = bytes + 8 + R0_MATERIAL_LIST_HEADER + i * R0_MATERIAL_LIST_RECORD +
                               4 * R0_MATERIAL_STAGES;
        const int32_t index = R0MaterialAddRef(RsReadU32(image + R0_MATERIAL_IMAGE_KEY));
        R0Material& material = list->materials[i];
        material.entryIndex = index >= 0 ? index : -1;
        R0MaterialReadEntry(&material);
    }
    return list;
}

} // namespace

int32_t R0ModelCachesInit() {
    PR_InitObjectCache(kInitialSlots[R0_MODEL_CACHE_ENTITIES]);
    CHR_InitRegistry(kInitialSlots[R0_MODEL_CACHE_CHARACTERS]);
    for (int32_t c = 0; c < R0_MODEL_CACHE_COUNT; ++c)
        if (g_caches[c].slots == nullptr && !Grow(&g_caches[c], 0, kInitialSlots[c]))
            return R0_MODEL_ERR_NO_MEMORY;
    return 0;
}

void R0ModelCachesFree() {
    // The current heap decides how much goes. On heap 0 every list is freed, then the slot arrays.
    // On another heap only the lists built there go, and their slots become null so that they can
    // be built again.
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    for (ListCache& cache : g_caches) {
        for (int32_t i = 0; i < cache.count; ++i) {
            R0MaterialList* list = cache.slots[i];
            if (list != nullptr && (heap == 0 || list->heap == heap)) {
                FreeList(list);
                cache.slots[i] = nullptr;
            }
        }
        if (heap == 0) {
            R0MemFreeFromHeap(cache.slots, 0);
            cache = ListCache{};
        }
    }
    CHR_ShutdownRegistry();
    PR_FreeObjectCache();
}

R0MaterialList* R0ModelCacheGetList(int32_t cache, int32_t index, RsRecord* materialRecord) {
    if (cache < 0 || cache >= R0_MODEL_CACHE_COUNT || index < 0)
        return nullptr;
    ListCache& c = g_caches[cache];
    if (index >= c.count && !Grow(&c, index, kInitialSlots[cache]))
        return nullptr;
    // The record is read only when the slot is empty. Later calls for the same index get the same
    // shared list, whatever record they pass. A failed build leaves the slot null, so the next
    // call tries again.
    if (c.slots[index] == nullptr)
        c.slots[index] = BuildList(materialRecord);
    return c.slots[index];
}

// The list is freed at once with no count of its users, so the caller must know that no model
// still points to it. An empty slot or an index beyond the array is ignored.
void R0ModelCacheDropList(int32_t cache, int32_t index) {
    if (cache < 0 || cache >= R0_MODEL_CACHE_COUNT || index < 0 || index >= g_caches[cache].count)
        return;
    if (R0MaterialList* list = g_caches[cache].slots[index]) {
        FreeList(list);
        g_caches[cache].slots[index] = nullptr;
    }
}

// Goes through the lists of both caches, so that a later walk over shared materials finds no marks
// from an earlier one.
void R0ModelClearVisitMarks() {
    for (const ListCache& cache : g_caches)
        for (int32_t i = 0; i < cache.count; ++i)
            if (const R0MaterialList* list = cache.slots[i])
                for (uint32_t m = 0; m < list->count; ++m)
                    list->materials[m].visited = 0;
}
