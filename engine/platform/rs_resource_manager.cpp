/*
 * Keeps two level slots and an engine-wide record reader in one shared state, and routes each
 * resource id to the place that holds its element. Records enter through the engine manager's
 * overrides, which pass to the loading slot what the base manager turns down. Lookups by a caller
 * pick a slot from the caller's current heap, so the same id can reach different records on
 * different heaps. SwapLevels exchanges the roles of the slots without moving their contents. A
 * lock on an element on disk must be paired with UnlockResource, or with ReleaseCacheEntries for a
 * list.
 */
#include "engine/platform/rs_resource_manager.h"

#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_local.h"

#include <cstring>
#include <mutex>
#include <utility>

// The function-local static is built on first call, so the state is usable even from initialisers
// that run before this file's own.
RsResourceState& RsState() {
    static RsResourceState state;
    return state;
}

// ---- Engine manager ----

int32_t RsEngineManager::AllocRecordMemory(uint32_t memoryClass, uint32_t size, void** out) {
    const int32_t result = RsManager::AllocRecordMemory(memoryClass, size, out);
    // RS_ERR_CLASS means the base manager does not place this class; any other result, success or
    // failure, is final and goes straight back.
    if (result != RS_ERR_CLASS)
        return result;
    *out = R0MemAllocFromHeap(size, RsState().loadingHeap);
    return *out != nullptr ? RS_OK : RS_ERR_NO_MEMORY;
}

// After RS_OK the caller must drop its pointer: the node is now owned by a list and may have been
// freed in favour of a copy.
int32_t RsEngineManager::AddRecord(uint32_t memoryClass, RsFormRecord* node) {
    const int32_t result = RsManager::AddRecord(memoryClass, node);
    if (result != RS_ERR_CLASS)
        return result;
    // The slot forgets its records with the loading heap: a record whose
    // memory came from another heap (class 2 takes heap 0) moves into the
    // loading heap first, so that none is lost for good.
    const uint8_t heap = RsState().loadingHeap;
    if (R0MemGetBlockHeap(node) != heap) {
        // Header and payload are copied as one block, which relies on the payload lying directly
        // behind the header.
        const uint32_t bytes = uint32_t(sizeof(RsFormRecord)) + node->dataSize;
        auto* copy = static_cast<RsFormRecord*>(R0MemAllocFromHeap(bytes, heap));
        if (copy == nullptr)
            return RS_ERR_NO_MEMORY; // the caller frees the node
        std::memcpy(copy, node, bytes);
        // The copied pointer still aims into the old block, so it is set to the new payload before
        // that block is freed.
        copy->data = reinterpret_cast<uint8_t*>(copy + 1);
        R0MemFree(node);
        node = copy;
    }
    RsFormLists& lists = RsResourceManager::LoadingSlot().lists;
    node->next = lists.raw;
    lists.raw = node;
    return RS_OK;
}

// Classes with bit 1 or 2 set other than 2 and 4 stay on disk in the reader
// and are listed with the slot's records on disk, so that every record on
// disk has its file.
int32_t RsEngineManager::AddFormRecord(uint32_t memoryClass, RsFormRecord* node) {
    const int32_t result = RsManager::AddFormRecord(memoryClass, node);
    if (result != RS_ERR_CLASS)
        return result;
    RsLevelSlot& slot = RsResourceManager::LoadingSlot();
    if (RsClassOnDisk(memoryClass)) {
        node->next = slot.diskData.list;
        slot.diskData.list = node;
        KeepWalkedFile(slot.diskData);
    } else {
        node->next = slot.lists.forms;
        slot.lists.forms = node;
    }
    return RS_OK;
}

// ---- Slots ----

RsLevelSlot& RsResourceManager::Slot(uint32_t index) {
    // The mask keeps every index inside the two-element array: 2 gives slot 0, 3 gives slot 1.
    return RsState().slots[index & 1];
}
uint32_t RsResourceManager::ActiveSlotIndex() {
    return RsState().active;
}
uint32_t RsResourceManager::LoadingSlotIndex() {
    return RsState().loading;
}
uint8_t RsResourceManager::ActiveHeap() {
    return RsState().activeHeap;
}
uint8_t RsResourceManager::LoadingHeap() {
    return RsState().loadingHeap;
}

void RsResourceManager::SetLevelHeaps(uint8_t activeHeap, uint8_t loadingHeap) {
    RsState().activeHeap = activeHeap;
    RsState().loadingHeap = loadingHeap;
}
RsLevelSlot& RsResourceManager::ActiveSlot() {
    return Slot(RsState().active);
}
RsLevelSlot& RsResourceManager::LoadingSlot() {
    return Slot(RsState().loading);
}
RsEngineManager& RsResourceManager::EngineManager() {
    return RsState().engine;
}

uint32_t RsResourceManager::CallerSlotIndex() {
    // With active heap 1 and loading heap 2, a caller on heap 1 gets the active slot, and one on
    // heap 2 or heap 0 the loading slot. While both heaps are equal, a caller on that heap gets
    // the active slot.
    return R0MemGetCurrentHeap() == ActiveHeap() ? ActiveSlotIndex() : LoadingSlotIndex();
}

RsLevelSlot& RsResourceManager::CallerSlot() {
    return Slot(CallerSlotIndex());
}

void RsResourceManager::SwapLevels() {
    RsResourceState& state = RsState();
    // Index and heap must change together, since CallerSlotIndex matches the heap to choose the
    // index. A slot reference taken before the swap still names the same slot, now in the other
    // role.
    std::swap(state.active, state.loading);
    std::swap(state.activeHeap, state.loadingHeap);
    ForgetGlobalElements();
}

void RsResourceManager::ForgetGlobalElements() {
    RsState().engine.DiskData().ForgetElements();
}

// ---- Built-in object records ----

namespace {

// Elements in native order, converted already; rows by number.
constexpr uint16_t kBuiltinClasses[RS_BUILTIN_OBJECTS] = {
    RS_OBJ_BASE,  RS_OBJ_POSITION, RS_OBJ_CAMERA, RS_OBJ_SPHERE,
    RS_OBJ_LIGHT, RS_OBJ_EMITTER,  RS_OBJ_GROUP};
constexpr uint32_t kBuiltinSize = 176; // the largest element (camera, 172)
// 176 is 11 x 16, so every row, not just the first, starts on a 16-byte boundary.
alignas(16) uint8_t g_builtin[RS_BUILTIN_OBJECTS][kBuiltinSize];
std::once_flag g_builtinMade;

void MakeBuiltins() {
    for (uint32_t row = 0; row < RS_BUILTIN_OBJECTS; ++row) {
        const RsObjResInt* info = RsObjResIntGet(kBuiltinClasses[row]);
        uint8_t* element = g_builtin[row];
        // Zeroing comes first so that bytes the defaults leave unwritten read as 0.
        std::memset(element, 0, kBuiltinSize);
        RsWriteU16(element, kBuiltinClasses[row]);
        RsWriteU32(element + 12, RS_RUNTIME_HEADER | RS_RUNTIME_CLASS_DATA);
        info->InitDefaults(element + RS_OBJECT_HEADER);
    }
}

} // namespace

// Numbers 0 to 6 are valid; for others the result is null and *outLength stays untouched. The
// length is the class's own element size, not the padded row size. call_once makes simultaneous
// first callers wait until all rows are filled.
const void* RsBuiltinObject(uint32_t number, uint32_t* outLength) {
    if (number >= RS_BUILTIN_OBJECTS)
        return nullptr;
    std::call_once(g_builtinMade, MakeBuiltins);
    if (outLength != nullptr)
        *outLength = RsObjResIntGet(kBuiltinClasses[number])->GetElementSize();
    return g_builtin[number];
}

// ---- Lookups ----

int32_t RsResourceManager::LockResource(RsResourceRequest* request, RsElementCache** outCache) {
    if (outCache != nullptr)
        *outCache = nullptr;
    request->data = nullptr;
    request->size = 0;
    const uint32_t id = request->id;
    const bool extension = (id & RS_ID_EXTENSION) != 0;
    if (extension && RsState().extension == nullptr)
        return RS_ERR_NO_RESOURCE;
    const uint32_t number = id & RS_ID_NUMBER_MASK;
    // A built-in id with the extension bit still goes to the switch, but only once an extension
    // manager exists.
    if (extension && RsIdPlaceOf(id) != RsIdPlace::Builtin)
        RsExtensionFind(*RsState().extension, request, outCache);
    else
        switch (RsIdPlaceOf(id)) {
        case RsIdPlace::Manager:
            RsState().engine.FindRecord(request, outCache);
            break;
        case RsIdPlace::Builtin:
            // Id 0x40500002 has class 4 and number 2, so it gives the camera row. Callers share
            // this one static element, so a write through the pointer is seen by all of them.
            if (request->formType == RsFourCC("ObFm"))
                request->data = const_cast<void*>(RsBuiltinObject(number, &request->size));
            break;
        case RsIdPlace::LevelDisk:
            request->data = CallerSlot().diskData.LockElement(request->formType, number, outCache,
                                                              &request->size);
            break;
        case RsIdPlace::LevelKept:
            request->data =
                CallerSlot().lists.FindElement(request->formType, number, &request->size);
            break;
        }
    if (request->data == nullptr)
        return RS_ERR_NO_RESOURCE;
    if (id & RS_ID_PREPARE) {
        if (RsRecordPrepareChecked(static_cast<RsRecord*>(request->data), request->size) < 0) {
            // The lock is given back before the request is cleared, so a failed preparation leaves
            // no element locked and no pointer behind.
            UnlockResource(request);
            request->data = nullptr;
            request->size = 0;
            return RS_ERR_NO_RESOURCE;
        }
    }
    return RS_OK;
}

// The slot is worked out again here, so the caller must be on the same heap as when it locked,
// with no level swap in between; otherwise the other slot is addressed.
int32_t RsResourceManager::UnlockResource(RsResourceRequest* request) {
    const uint32_t id = request->id;
    if (id & RS_ID_EXTENSION)
        return RsExtensionUnlock(request);
    switch (RsIdPlaceOf(id)) {
    case RsIdPlace::LevelDisk:
        CallerSlot().diskData.UnlockElement(request->formType, id & RS_ID_NUMBER_MASK);
        break;
    case RsIdPlace::Manager:
        RsState().engine.ReleaseRecord(request);
        break;
    case RsIdPlace::LevelKept:
    case RsIdPlace::Builtin:
        break;
    }
    return RS_OK;
}

int32_t RsResourceManager::LockResourceList(RsResourceRequest* requests, uint32_t count,
                                            RsElementCache*** outEntries) {
    if (outEntries != nullptr)
        *outEntries = nullptr;
    RsElementCache** entries = nullptr;
    if (outEntries != nullptr) {
        // One pointer more than the requests, for the terminating null: 3 requests need room for
        // 4.
        entries = static_cast<RsElementCache**>(
            R0MemAlloc((count + 1) * uint32_t(sizeof(RsElementCache*))));
        if (entries == nullptr)
            return RS_ERR_NO_MEMORY;
    }
    int32_t result = RS_OK;
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        RsElementCache* cache = nullptr;
        result = LockResource(&requests[i], &cache);
        // Requests locked before the failure stay locked; their entries are still handed out, so
        // the caller can release them.
        if (result < 0)
            break;
        if (entries != nullptr && (requests[i].id & RS_ID_ON_DISK_BITS) && cache != nullptr)
            entries[used++] = cache;
    }
    if (entries != nullptr) {
        entries[used] = nullptr;
        *outEntries = entries;
    }
    return result;
}

// Entries of elements on disk: one lock less each, the element freed to its
// own heap at 0.
void RsResourceManager::ReleaseCacheEntries(RsElementCache** entries) {
    if (entries == nullptr)
        return;
    for (RsElementCache** entry = entries; *entry != nullptr; ++entry) {
        RsElementCache* cache = *entry;
        // The zero test keeps the count from wrapping below 0. An entry listed twice with a count
        // of 2 drops to 1, then to 0, and is freed once.
        if (cache->lockCount != 0 && --cache->lockCount == 0) {
            // The heap is read from the entry itself, so this works whatever heap the caller is
            // on, unlike UnlockResource.
            R0MemFreeFromHeap(cache->element, cache->heap);
            *cache = RsElementCache{0, nullptr, 0, 0};
        }
    }
    // Only the pointer array goes here; the cache entries it named remain with their owners.
    R0MemFree(entries);
}
