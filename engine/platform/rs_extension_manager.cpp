// The extension manager: record routing and renumbering, loaded archives,
// names and binding rows.
#include "engine/platform/rs_extension_manager.h"

#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/rs_string_table.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_key.h"

#include <algorithm>
#include <cstring>

namespace {

const uint32_t kObFm = RsFourCC("ObFm");
const uint32_t kInFm = RsFourCC("InFm");

// A null map stands for "no earlier extension" and an absent type for "no numbers used yet"; both
// give 0, so the caller moves nothing. find is used so that a lookup never adds an entry.
uint32_t Lookup(const RsExtOffsetMap* map, uint32_t formType) {
    if (map == nullptr)
        return 0;
    const auto it = map->find(formType);
    return it != map->end() ? it->second : 0;
}

// The map before the head, or null.
const RsExtOffsetMap* Second(const std::list<RsExtOffsetMap>& maps) {
    // The pointer stays valid when newer maps are pushed in front, because list elements do not
    // move. m_owners relies on this.
    return maps.size() < 2 ? nullptr : &*std::next(maps.begin());
}

} // namespace

int32_t RsExtDyManagerData::ConvertElement(RsFormRecord* node, void* element, uint32_t length) {
    // While an owner is set, Offset reads its maps instead of the current lists. An element
    // converted after further extensions have loaded would otherwise be moved by a later
    // extension's numbers.
    const RsExtOwnerMaps* before = m_owner.CurrentOwner();
    m_owner.SetCurrentOwner(static_cast<const RsExtOwnerMaps*>(node->owner));
    const int32_t result = RsDyManagerData::ConvertElement(node, element, length);
    m_owner.SetCurrentOwner(before);
    return result;
}

RsExtensionManager::RsExtensionManager() : m_diskLevel(*this) {}

RsExtensionManager::~RsExtensionManager() {
    for (const void* table : m_strings)
        RsStringTableUnregister(table);
    m_diskLevel.CloseFiles();
}

int32_t RsExtensionManager::AllocRecordMemory(uint32_t memoryClass, uint32_t size, void** out) {
    // The last class noted here decides in RegisterExtension whether the extension's row becomes
    // the global one.
    m_currentClass = int32_t(memoryClass);
    *out = R0MemAlloc(size);
    return *out != nullptr ? RS_OK : RS_ERR_NO_MEMORY;
}

int32_t RsExtensionManager::AddRecord(uint32_t memoryClass, RsFormRecord* node) {
    const int32_t result = RsManager::AddRecord(memoryClass, node);
    // Only RS_ERR_CLASS passes the record on to the level list; any other base result, success or
    // failure, is final.
    if (result != RS_ERR_CLASS)
        return result;
    node->next = m_levelLists.raw;
    m_levelLists.raw = node;
    return RS_OK;
}

int32_t RsExtensionManager::AddFormRecord(uint32_t memoryClass, RsFormRecord* node) {
    const int32_t result = RsManager::AddFormRecord(memoryClass, node);
    if (result != RS_ERR_CLASS)
        return result;
    if (memoryClass == RS_CLASS_LEVEL_DISK) {
        Renumber(true, node);
        // The node keeps a pointer into m_owners, so entries there must outlive the disk records
        // that refer to them.
        node->owner = m_owners.empty() ? nullptr : &m_owners.front();
        node->next = m_diskLevel.list;
        m_diskLevel.list = node;
        KeepWalkedFile(m_diskLevel);
    } else {
        Renumber(false, node);
        node->next = m_levelLists.forms;
        m_levelLists.forms = node;
    }
    return RS_OK;
}

void RsExtensionManager::Renumber(bool disk, RsFormRecord* node) {
    // The shift comes from the previous map, which stays fixed during the load, so all records of
    // one type move equally. With 40 there, a record with first 5 and count 3 gets first 45, and
    // the head is raised to at least 48.
    node->first += PreviousValue(disk, node->formType);
    RaiseHead(disk, node->formType, node->first + node->count);
}

uint32_t RsExtensionManager::PreviousValue(bool disk, uint32_t formType) const {
    return Lookup(Second(List(disk)), formType);
}

void RsExtensionManager::RaiseHead(bool disk, uint32_t formType, uint32_t value) {
    std::list<RsExtOffsetMap>& maps = List(disk);
    if (maps.empty())
        return;
    uint32_t& head = maps.front()[formType];
    // Taking the maximum lets records arrive in any number order without lowering the next free
    // number.
    head = std::max(head, value);
}

int32_t RsExtensionManager::LoadArchive(uint32_t location, const char* name) {
    m_currentClass = -1;
    const uint32_t key = UtDictKeyFromName(name);
    if (m_loaded.count(key) != 0)
        return RS_OK;
    const int32_t result = LoadFile(location, name);
    // A failed load leaves the key out, so a later call with the same name tries again.
    if (result >= 0)
        m_loaded.insert(key);
    return result;
}

uint32_t RsExtensionManager::Offset(uint32_t id, uint32_t formType) const {
    const RsIdPlace place = RsIdPlaceOf(id);
    if (place == RsIdPlace::Manager)
        return 0;
    const bool disk = place == RsIdPlace::LevelDisk;
    // The id's own place picks the map, so an element on disk that refers to a kept record is
    // moved by the kept numbers.
    if (m_owner != nullptr)
        return Lookup(disk ? m_owner->disk : m_owner->kept, formType);
    return PreviousValue(disk, formType);
}

void RsExtensionManager::BeginExtension(const LevelTableEntry* row) {
    for (bool disk : {false, true}) {
        std::list<RsExtOffsetMap>& maps = List(disk);
        // The new head starts as a copy of the old one, so types this extension does not contain
        // still carry their next free number forward.
        maps.push_front(maps.empty() ? RsExtOffsetMap() : maps.front());
    }
    // Both maps must be pushed before this point: only then is the second map the one of the
    // extension loaded before.
    m_owners.push_front(RsExtOwnerMaps{Second(m_keptMaps), Second(m_diskMaps)});
    m_current = RsExtRegistryEntry{PreviousValue(false, kObFm), PreviousValue(false, kInFm),
                                   PreviousValue(true, kObFm), row};
}

void RsExtensionManager::RegisterExtension() {
    // This must run before EndExtension, which clears both the class and the row read here. An
    // extension that allocated no record still has class -1 and goes to the registry.
    if (m_currentClass == RS_CLASS_GLOBAL_KEPT || m_currentClass == RS_CLASS_GLOBAL_DISK)
        m_globalRow = m_current.row;
    else
        m_registry.push_front(m_current);
}

void RsExtensionManager::EndExtension() {
    m_currentClass = -1;
    m_current = RsExtRegistryEntry{};
}

uint32_t RsExtensionManager::GetResourceID(uint32_t keyId) const {
    for (const RsFormRecord* names : m_names) {
        const uint32_t id = RsIdMapResFind(names->data, names->dataSize, keyId);
        if (id != RS_NO_RESOURCE)
            return id;
    }
    return RS_NO_RESOURCE;
}

const LevelTableEntry* RsExtensionManager::FindBindingRow(uint32_t id) const {
    const RsIdPlace place = RsIdPlaceOf(id);
    if (place == RsIdPlace::Manager)
        return m_globalRow;
    const uint32_t formType = RsFormTypeGetResourceType(id);
    const uint32_t number = id & RS_ID_NUMBER_MASK;
    // The newest entry whose first number is not above the id's number holds it. With object
    // firsts 45, 40 and 0, number 42 fails against 45 and matches the entry starting at 40.
    for (const RsExtRegistryEntry& entry : m_registry) {
        uint32_t first = 0; // other form types stop at the newest entry
        if (formType == kObFm)
            first = place == RsIdPlace::LevelDisk ? entry.firstDiskObject : entry.firstObject;
        else if (formType == kInFm && place != RsIdPlace::LevelDisk)
            first = entry.firstInstance;
        if (first <= number)
            return entry.row;
    }
    return nullptr;
}

RsFormLists& RsExtensionManager::GetFormLists(uint32_t memoryClass) {
    return memoryClass == RS_CLASS_GLOBAL_KEPT || memoryClass == RS_CLASS_GLOBAL_DISK
               ? Lists()
               : m_levelLists;
}
