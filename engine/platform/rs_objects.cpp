// Scene objects made from "ObFm" records, their instance ids in the level
// slot's map and the application's object bindings.
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_extension_manager.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_lookup.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_local.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_light.h"
#include "engine/scene/ob_position.h"

#include <cstring>

namespace {

// FindBinding gives an id with any of these bits set a second lookup, in the level table's entry
// for level 0. For example 0x20000005 qualifies through bit 29, and 0x1FFFFFFF does not.
constexpr uint32_t GLOBAL_BITS = 0xE0000000u; // bits 29-31

// Locks the stored sub-record list {u32 form type, u32 id, u32}; the cache
// entries of on-disk ones go to entries[*used] onwards, at most up to `room`.
int32_t LockSubRecords(const uint8_t* list, uint32_t count, RsElementCache** entries,
                       uint32_t* used, uint32_t room) {
    // An empty list leaves this 0 and so counts as success.
    int32_t result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* stored = list + i * RS_SUBRECORD_SIZE;
        RsResourceRequest request{RsReadU32(stored), RsReadU32(stored + 4), nullptr, 0};
        RsElementCache* cache = nullptr;
        result = RsResourceManager::LockResource(&request, &cache);
        // Stops at the first failure. Entries gathered so far stay counted in *used, so the caller
        // can still terminate the array and release them.
        if (result < 0)
            break;
        // The room test keeps the store inside the caller's array, whose last element is reserved
        // for the terminating null.
        if (entries != nullptr && (request.id & RS_ID_ON_DISK_BITS) && cache != nullptr &&
            *used < room)
            entries[(*used)++] = cache;
    }
    return result;
}

// Binary search over the half-open range [low, high), so the rows must be sorted by ascending key.
// Table 0 means the record bindings, any other value the instance bindings. With keys 10, 20, 30,
// 40, a search for 20 tries index 2 (30, too large), sets high to 2 and then hits index 1. Among
// duplicate keys, whichever is probed first wins.
const ObjectBinding* SearchBindings(const LevelTableEntry* row, uint32_t table, uint32_t key) {
    if (row == nullptr)
        return nullptr;
    const ObjectBinding* rows = table == 0 ? row->recordBindings : row->instanceBindings;
    uint32_t low = 0;
    uint32_t high = table == 0 ? row->recordBindingCount : row->instanceBindingCount;
    if (rows == nullptr)
        return nullptr;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (rows[mid].key == key)
            return &rows[mid];
        if (rows[mid].key < key)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

// Prefers the entry the slot already holds and looks it up by level number only when there is
// none. The result may be null, which SearchBindings accepts.
const LevelTableEntry* CallerRow() {
    RsLevelSlot& slot = RsResourceManager::CallerSlot();
    if (slot.levelEntry != nullptr)
        return slot.levelEntry;
    const LevelTableEntry* row = nullptr;
    if (slot.levelNumber != RS_NO_LEVEL)
        RsResourceManager::FindLevelEntry(slot.levelNumber, &row);
    return row;
}

} // namespace

int32_t RsResourceManager::CreateObjectFromRecord(uint32_t id, const void* classData,
                                                  ObBase** out) {
    // UINT32_MAX passes the size check for every class, so here the caller vouches that classData
    // holds the class's full data.
    return CreateObjectFromRecord(id, classData, UINT32_MAX, out);
}

// Locks the element, validates it, locks its sub-records and constructs the object. The object
// gets no instance id and is not put in the object map here; CreateObject does both. A camera does
// join the slot's camera list here.
int32_t RsResourceManager::CreateObjectFromRecord(uint32_t id, const void* classData,
                                                  uint32_t classDataSize, ObBase** out) {
    *out = nullptr;
    if (id == RS_NO_RESOURCE)
        return RS_ERR_NO_RESOURCE;
    RsResourceRequest request{RsFourCC("ObFm"), id, nullptr, 0};
    RsElementCache* cache = nullptr;
    int32_t result = LockResource(&request, &cache);
    if (result < 0)
        return result;
    // A size of 0 skips both this check and the length check below; only a non-zero size is
    // compared.
    if (request.data == nullptr || (request.size != 0 && request.size < RS_OBJECT_HEADER)) {
        UnlockResource(&request);
        return RS_ERR_NO_RESOURCE;
    }
    uint8_t* element = static_cast<uint8_t*>(request.data);
    const uint16_t objectClass = RsReadU16(element);
    const RsObjResInt* classInt = RsObjResIntGet(objectClass);
    if (classInt == nullptr) {
        UnlockResource(&request);
        return RS_ERR_NO_CLASS;
    }
    if (classData != nullptr && classDataSize < classInt->GetDataSize()) {
        UnlockResource(&request);
        return RS_ERR_CONVERT;
    }
    const uint16_t count = RsReadU16(element + 4);
    // With 40 bytes of class data and 3 sub-records, the element needs 16 + 40 + 3 * 12 = 92
    // bytes.
    if (request.size != 0 &&
        request.size < classInt->GetElementSize() + uint32_t(count) * RS_SUBRECORD_SIZE) {
        UnlockResource(&request);
        return RS_ERR_NO_RESOURCE;
    }
    // For an on-disk id every sub-record counts as on disk, so the count is copied into the header
    // word at offset 6. It is written into the locked element itself, and repeating it stores the
    // same value.
    if (id & RS_ID_ON_DISK_BITS)
        std::memcpy(element + 6, &count, 2);
    const uint32_t onDisk = RsReadU16(element + 6);
    // One slot for the element's own cache entry plus one for each on-disk sub-record. With a
    // cache entry and 3 on-disk sub-records n is 4 and 5 pointers are allocated, the fifth for the
    // null.
    const uint32_t n = (cache != nullptr ? 1 : 0) + onDisk;
    RsElementCache** entries = nullptr;
    if (n > 0) {
        entries = static_cast<RsElementCache**>(R0MemAlloc((n + 1) * uint32_t(sizeof(void*))));
        if (entries == nullptr) {
            UnlockResource(&request);
            return RS_ERR_NO_MEMORY;
        }
        // Without a cache entry this stores null, and the first on-disk sub-record overwrites it
        // because used then starts at 0.
        entries[0] = cache;
    }
    void* subRecords = classInt->GetSubRecords(element);
    uint32_t used = cache != nullptr ? 1 : 0;
    if (subRecords != nullptr)
        result = LockSubRecords(static_cast<uint8_t*>(subRecords), count, entries, &used, n);
    // ReleaseCacheEntries is given no count, so the array must end in null. used never exceeds n,
    // so the index fits the n + 1 pointers.
    if (entries != nullptr)
        entries[used] = nullptr;
    // From here on the element's own cache entry is in the array, so failures release the array
    // instead of calling UnlockResource.
    if (result < 0) {
        ReleaseCacheEntries(entries);
        return result;
    }
    // Class data from the caller replaces only the element's class data; the header and
    // sub-records still come from the element.
    const void* data = classData != nullptr ? classData : element + RS_OBJECT_HEADER;
    ObBase* object = ObConstructFromRecord(objectClass, id, element, data, subRecords, entries);
    if (object == nullptr) {
        ReleaseCacheEntries(entries);
        return RS_ERR_NO_MEMORY;
    }
    *out = object;
    // *out is already set at this point, so a failing Add returns an error together with a live
    // object. CreateObject handles that case by discarding it.
    if (ObCamera* camera = dynamic_cast<ObCamera*>(object))
        return CallerSlot().cameras.Add(camera);
    return 0;
}

int32_t RsResourceManager::CreateObject(uint32_t id, ObBase** out) {
    *out = nullptr;
    ObBase* object = nullptr;
    int32_t result = CreateObjectFromRecord(id, nullptr, &object);
    if (result < 0) {
        if (object != nullptr)
            DiscardObject(object);
        return result;
    }
    const ObjectBinding* row = nullptr;
    // Having no binding is not an error; the object is then left without the application's
    // callbacks.
    if (FindBinding(id, object->GetTypeKey(), &row, 0) == 0)
        ApplyBinding(object, row);
    // The id has to be set before RegisterObject, which files the object under its id.
    object->instanceId = NewInstanceId();
    result = RegisterObject(object);
    if (result < 0) {
        DiscardObject(object);
        return result;
    }
    *out = object;
    return 0;
}

// Drops the error code; null is the only sign of failure.
ObBase* RsResourceManager::CreateObject(uint32_t id) {
    ObBase* object = nullptr;
    CreateObject(id, &object);
    return object;
}

ObBase* RsResourceManager::CreateBaseObject() {
    return CreateObject(RS_BUILTIN_BASE_ID);
}
ObPosition* RsResourceManager::CreatePositionObject() {
    return RsCreateObjectAs<ObPosition>(RS_BUILTIN_POSITION_ID);
}
ObCamera* RsResourceManager::CreateCameraObject() {
    return RsCreateObjectAs<ObCamera>(RS_BUILTIN_CAMERA_ID);
}
ObLight* RsResourceManager::CreateLightObject() {
    return RsCreateObjectAs<ObLight>(RS_BUILTIN_LIGHT_ID);
}

// Searches the caller's slot only, so an object registered in another slot is not found.
int32_t RsResourceManager::GetObject(int32_t instanceId, ObBase** out) {
    const RsObjectMap& objects = CallerSlot().objects;
    auto found = objects.find(instanceId);
    *out = found != objects.end() ? found->second : nullptr;
    return *out != nullptr ? 0 : RS_ERR_NULL;
}

ObBase* RsResourceManager::GetObject(int32_t instanceId) {
    ObBase* object = nullptr;
    GetObject(instanceId, &object);
    return object;
}

// The counter belongs to the slot and is raised before use: from 4, the next id is 5 with
// RS_INSTANCE_MADE set. Ids are distinct within a slot, not across slots.
int32_t RsResourceManager::NewInstanceId() {
    RsLevelSlot& slot = CallerSlot();
    ++slot.instanceCounter;
    return int32_t(slot.instanceCounter) | RS_INSTANCE_MADE;
}

int32_t RsResourceManager::RegisterObject(ObBase* object) {
    return RegisterObject(object, CallerSlotIndex());
}

int32_t RsResourceManager::RegisterObject(ObBase* object, uint32_t slot) {
    if (object == nullptr)
        return RS_ERR_NULL;
    // Inserting into the map can allocate. An object already filed under the same id is replaced
    // in the map but not destroyed, and registeredSlot changes only once the insert has succeeded.
    try {
        Slot(slot).objects[object->GetID()] = object;
        object->registeredSlot = int32_t(slot);
    } catch (const std::bad_alloc&) {
        return RS_ERR_NO_MEMORY;
    }
    return 0;
}

void RsResourceManager::DiscardObject(ObBase* object) {
    // The kill ends by unregistering (and so freeing) it.
    object->Kill();
}

// Only an object already flagged dead is accepted. It is taken out of the slot's map, camera list
// and world pointer before it is deleted, so none of them is left pointing at freed memory.
int32_t RsResourceManager::UnregisterObject(ObBase* object) {
    if (object == nullptr || (object->flags & OB_FLAG_DEAD) == 0)
        return RS_ERR_NULL;
    // The slot it was registered in, whatever heap is current now.
    RsLevelSlot& slot =
        object->registeredSlot >= 0 ? Slot(uint32_t(object->registeredSlot)) : CallerSlot();
    auto found = slot.objects.find(object->GetID());
    // Another object may have been registered under the same id since, so the entry goes only if
    // it is this one's.
    if (found != slot.objects.end() && found->second == object)
        slot.objects.erase(found);
    for (uint32_t i = 0; i < slot.cameras.GetCount(); ++i) {
        if (slot.cameras.GetData()[i] == object) {
            slot.cameras.RemoveAt(i);
            break;
        }
    }
    if (slot.world == object)
        slot.world = nullptr;
    // Read before the delete, because the array pointer lives in the object, and released after
    // it, so the resources stay locked while the destructor runs.
    RsElementCache** entries = object->cacheEntries;
    delete object;
    ReleaseCacheEntries(entries);
    return 0;
}

// Extension ids are searched by key in their extension's row, other ids by id in the caller's
// level row. If that finds nothing, an id with global bits is searched by id in level 0's row.
int32_t RsResourceManager::FindBinding(uint32_t id, uint32_t key, const ObjectBinding** outRow,
                                       uint32_t table) {
    *outRow = nullptr;
    if (id != RS_NO_RESOURCE && (id & RS_ID_EXTENSION)) {
        // Extension ids move with the extensions loaded before: their own
        // rows bind by key.
        const RsExtensionManager* extensions = ExtensionManager();
        if (extensions != nullptr)
            *outRow = SearchBindings(extensions->FindBindingRow(id), table, key);
    } else {
        *outRow = SearchBindings(CallerRow(), table, id);
    }
    if (*outRow == nullptr && (id & GLOBAL_BITS) != 0) {
        const LevelTableEntry* global = nullptr;
        if (FindLevelEntry(0, &global) == 0)
            *outRow = SearchBindings(global, table, id);
    }
    return *outRow != nullptr ? 0 : RS_ERR_NOT_FOUND;
}

int32_t RsResourceManager::GetCameraList(ObCamera*** outItems, uint32_t* outCount) {
    RsCameraList& cameras = CallerSlot().cameras;
    *outCount = cameras.GetCount();
    *outItems = *outCount != 0 ? cameras.GetData() : nullptr;
    return *outCount != 0 ? 0 : RS_ERR_NOT_FOUND;
}

// Both callbacks and the user value are overwritten even when the row's are null or 0, while a
// null behaviour list keeps the object's present one.
int32_t RsResourceManager::ApplyBinding(ObBase* object, const ObjectBinding* row) {
    if (object == nullptr || row == nullptr)
        return RS_ERR_NULL;
    object->initCallback = row->init;
    object->killCallback = row->kill;
    object->SetUserValue(row->userValue);
    if (row->behaviours != nullptr)
        object->SetBehaviourList(row->behaviours);
    return 0;
}
