// Object release and the object cache.
#include "engine/render/pr_objcache.h"

#include "engine/render/pr_core.h"
#include "engine/render/pr_file.h"

#include <cstring>

namespace {

constexpr int32_t GROWTH = 100;

// Takes the pointer by reference so that the owner's field becomes null and a second call does
// nothing.
template <class T> void FreeAndClear(T*& block) {
    if (block != nullptr)
        PR_MemFree(block);
    block = nullptr;
}

// Frees the name, which the item owns, but not the object: callers save the object pointer first
// and decide about deletion once the item is cleared.
void ClearItem(PR_CacheItem& item) {
    if (item.name != nullptr)
        PR_MemFreeOnHeapZero(item.name);
    // The heap tag outlives the reset, so an emptied item is still counted under its heap by
    // PR_FreeObjectCache.
    uint8_t heap = item.heap;
    item = PR_CacheItem{};
    item.heap = heap;
}

// The first free item, growing the array when there is none; null when the
// cache is missing or memory runs out.
PR_CacheItem* FreeItem() {
    PR_ObjectCache* cache = PR_State.objects.cache;
    if (cache == nullptr)
        return nullptr;
    // A null object marks an item as free, whatever its other fields hold.
    for (int32_t i = 0; i < cache->count; ++i)
        if (cache->items[i].object == nullptr)
            return &cache->items[i];
    // Keeps the new count from overflowing int32_t.
    if (cache->count > INT32_MAX - GROWTH)
        return nullptr;
    int32_t count = cache->count + GROWTH;
    auto* items = static_cast<PR_CacheItem*>(
        PR_MemAllocOnHeapZero(uint32_t(sizeof(PR_CacheItem)) * uint32_t(count)));
    if (items == nullptr)
        return nullptr;
    // Zeroing makes the added items free, with heap tag 0, before the old ones are copied over the
    // front.
    std::memset(static_cast<void*>(items), 0, sizeof(PR_CacheItem) * size_t(count));
    if (cache->count > 0)
        std::memcpy(static_cast<void*>(items), cache->items,
                    sizeof(PR_CacheItem) * size_t(cache->count));
    // With 100 full items the array becomes 200 long and items[100] is returned. Old items keep
    // their index but not their address, so an item pointer must not be kept across an add.
    PR_CacheItem* placed = &items[cache->count];
    // Only the old array is freed; the names now belong to the copied items.
    if (cache->items != nullptr)
        PR_MemFreeOnHeapZero(cache->items);
    cache->items = items;
    cache->count = count;
    return placed;
}

// Does not look for the object first: adding it twice takes two items, each with its own count.
// The item is returned so that a name can be attached.
PR_CacheItem* Add(PR_Object* object, uintptr_t key) {
    if (object == nullptr)
        return nullptr;
    PR_CacheItem* item = FreeItem();
    if (item == nullptr)
        return nullptr;
    item->references = 1;
    item->heap = PR_CurrentHeap();
    item->key = key;
    item->name = nullptr;
    item->object = object;
    return item;
}

// Whether an item other than skip still holds the object.
bool HeldElsewhere(const PR_ObjectCache* cache, const PR_Object* object, int32_t skip) {
    for (int32_t i = 0; i < cache->count; ++i)
        if (i != skip && cache->items[i].object == object)
            return true;
    return false;
}

} // namespace

PR_Object* PR_NewObject() {
    auto* object = static_cast<PR_Object*>(PR_MemAlloc(sizeof(PR_Object)));
    // PR_DeleteObject tests the pointers for null, so zeroing lets an object be deleted at any
    // stage of loading.
    if (object != nullptr)
        std::memset(static_cast<void*>(object), 0, sizeof(PR_Object));
    return object;
}

// The segment itself is not freed, as it lies inside the object's segment array.
void PR_FreeSegmentArrays(PR_Segment* segment) {
    if (segment == nullptr)
        return;
    FreeAndClear(segment->name);
    FreeAndClear(segment->faces);
    FreeAndClear(segment->vertices);
    FreeAndClear(segment->screenVertices);
    FreeAndClear(segment->rotationKeys);
    FreeAndClear(segment->positionKeys);
    FreeAndClear(segment->scaleKeys);
    for (float*& channel : segment->channels)
        FreeAndClear(channel);
}

void PR_DeleteObject(PR_Object* object) {
    if (object == nullptr)
        return;
    if (object->buffers != nullptr)
        PR_FreeBufferRecords(object);
    // Each segment's arrays must go before the segment array, which holds the only pointers to
    // them here.
    if (object->segments != nullptr) {
        for (int32_t i = 0; i < object->segmentCount; ++i)
            PR_FreeSegmentArrays(&object->segments[i]);
        PR_MemFree(object->segments);
    }
    FreeAndClear(object->name);
    PR_MemFree(object);
}

void PR_InitObjectCache(int32_t count) {
    if (PR_State.objects.cache != nullptr) {
        // The previous cache goes completely, whatever heap is current.
        uint8_t heap = PR_CurrentHeap();
        // Only heap 0 makes PR_FreeObjectCache delete everything; under another heap it would
        // leave the cache in place. The caller's heap is selected again afterwards.
        PR_SelectHeap(0);
        PR_FreeObjectCache();
        PR_SelectHeap(heap);
        if (PR_State.objects.cache != nullptr)
            return;
    }
    // A count of 0 still creates a cache: it has no item array, and the first add grows it to 100.
    if (count < 0)
        count = 0;
    auto* cache = static_cast<PR_ObjectCache*>(PR_MemAllocOnHeapZero(sizeof(PR_ObjectCache)));
    if (cache == nullptr)
        return;
    cache->count = 0;
    cache->items = nullptr;
    if (count > 0) {
        cache->items = static_cast<PR_CacheItem*>(
            PR_MemAllocOnHeapZero(uint32_t(sizeof(PR_CacheItem)) * uint32_t(count)));
        if (cache->items == nullptr) {
            // PR_State is set only at the end, so a failed allocation leaves no half-built cache
            // behind.
            PR_MemFreeOnHeapZero(cache);
            return;
        }
        cache->count = count;
        // The array comes from heap 0, but the empty items are tagged with the current heap.
        uint8_t heap = PR_CurrentHeap();
        for (int32_t i = 0; i < count; ++i) {
            cache->items[i] = PR_CacheItem{};
            cache->items[i].heap = heap;
        }
    }
    PR_State.objects.cache = cache;
}

int32_t PR_FreeObjectCache() {
    PR_ObjectCache* cache = PR_State.objects.cache;
    if (cache == nullptr)
        return 0;
    uint8_t heap = PR_CurrentHeap();
    // Counts every item tagged with another heap, empty ones included.
    int32_t left = 0;
    for (int32_t i = 0; i < cache->count; ++i) {
        PR_CacheItem& item = cache->items[i];
        if (heap == 0 || item.heap == heap) {
            PR_Object* object = item.object;
            // Cleared before the search, so only the remaining items count as holders. An object
            // in items 2 and 5 survives the clearing of item 2 and is deleted at item 5. Reference
            // counts play no part here.
            ClearItem(item);
            if (object != nullptr && !HeldElsewhere(cache, object, -1))
                PR_DeleteObject(object);
        } else {
            ++left;
        }
    }
    if (heap != 0)
        return left;
    if (cache->items != nullptr)
        PR_MemFreeOnHeapZero(cache->items);
    PR_MemFreeOnHeapZero(cache);
    PR_State.objects.cache = nullptr;
    return 0;
}

void PR_AddCachedObject(PR_Object* object, uintptr_t key) {
    Add(object, key);
}

void PR_AddCachedObjectNamed(PR_Object* object, const char* name) {
    if (name == nullptr || name[0] == '\0')
        return;
    uint32_t length = uint32_t(std::strlen(name));
    // The copy is made before the item is taken, so running out of memory cannot leave an item
    // without its name. If no item can be had, the copy is freed again.
    auto* copy = static_cast<char*>(PR_MemAllocOnHeapZero(length + 1));
    if (copy == nullptr)
        return;
    PR_CopyUpper(copy, name, int32_t(length) + 1);
    // Key 0 is refused by PR_FindCachedObjectByKey, which also passes over items with a name.
    PR_CacheItem* item = Add(object, 0);
    if (item == nullptr) {
        PR_MemFreeOnHeapZero(copy);
        return;
    }
    // From here the item owns the copy, and ClearItem frees it.
    item->name = copy;
}

// The index stays valid when the cache grows, and the not-cached value can be handed to
// PR_IsLastCachedReference, which answers 0 for it.
int32_t PR_FindCachedObject(const PR_Object* object) {
    const PR_ObjectCache* cache = PR_State.objects.cache;
    if (cache == nullptr || object == nullptr)
        return PR_OBJECT_NOT_CACHED;
    uint8_t heap = PR_CurrentHeap();
    for (int32_t i = 0; i < cache->count; ++i)
        if (cache->items[i].object == object && cache->items[i].heap == heap)
            return i;
    return PR_OBJECT_NOT_CACHED;
}

// Searches the items of every heap, unlike the lookup by name. Each hit adds a reference that a
// later release has to drop.
PR_Object* PR_FindCachedObjectByKey(uintptr_t key) {
    PR_ObjectCache* cache = PR_State.objects.cache;
    if (cache == nullptr || key == 0)
        return nullptr;
    for (int32_t i = 0; i < cache->count; ++i) {
        PR_CacheItem& item = cache->items[i];
        if (item.object != nullptr && item.name == nullptr && item.key == key) {
            ++item.references;
            return item.object;
        }
    }
    return nullptr;
}

PR_Object* PR_FindCachedObjectByName(const char* name) {
    PR_ObjectCache* cache = PR_State.objects.cache;
    if (cache == nullptr || name == nullptr || name[0] == '\0')
        return nullptr;
    uint8_t heap = PR_CurrentHeap();
    for (int32_t i = 0; i < cache->count; ++i) {
        PR_CacheItem& item = cache->items[i];
        if (item.object != nullptr && item.name != nullptr && item.heap == heap &&
            PR_CompareNoCase(item.name, name) == 0) {
            ++item.references;
            return item.object;
        }
    }
    return nullptr;
}

int32_t PR_IsLastCachedReference(int32_t index) {
    const PR_ObjectCache* cache = PR_State.objects.cache;
    if (cache == nullptr || index < 0 || index >= cache->count)
        return 0;
    return cache->items[index].references == 1 ? 1 : 0;
}

int32_t PR_ReleaseCachedObject(PR_Object* object) {
    PR_ObjectCache* cache = PR_State.objects.cache;
    if (cache == nullptr || object == nullptr)
        return 1;
    bool cleared = false;
    for (int32_t i = 0; i < cache->count; ++i) {
        PR_CacheItem& item = cache->items[i];
        if (item.object != object)
            continue;
        // The loop goes on after a match because the object may sit in several items. With counts
        // 1 and 2, the first item is cleared, the second drops to 1, and the object lives on with
        // 1 returned.
        if (--item.references <= 0) {
            ClearItem(item);
            cleared = true;
        }
    }
    // An object that another item still holds stays alive.
    if (!cleared || HeldElsewhere(cache, object, -1))
        return 1;
    PR_DeleteObject(object);
    return 0;
}

// An object that was never cached is not deleted here either; the result is 1 and it remains the
// caller's.
int32_t PR_ReleaseObject(PR_Object* object) {
    return PR_ReleaseCachedObject(object);
}
