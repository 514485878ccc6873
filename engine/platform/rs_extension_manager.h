// Extension archives: add-on ".qvr" archives read by a second RsManager.
//
// Extensions are written independently, so the records of level classes
// (memory classes other than 1 and 2) are renumbered on load: each form type
// has a next free number, kept in a map per extension (newest first), and a
// record of extension k is moved up by the value of its form type in the map
// of extension k-1. Ids inside the records (bit 17 set) move the same way
// through RsResourceManager::RemapResourceId. Global-class records and ids
// of classes 0x2 and 0x8 keep their numbers.
//
// An extension lasts one level: the records come from the heap current at
// load (a level heap), so the level reset deletes the manager, unregistering
// its string tables, before that heap is reset. The next level's init loads
// its extensions again.
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/platform/rs_manager.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>

class RsExtensionManager;

using RsExtOffsetMap = std::map<uint32_t, uint32_t>; // form type -> next free number

// The maps in force while a class-4 element of one extension is converted:
// the maps of the extension loaded before it (null where there is none).
struct RsExtOwnerMaps {
    const RsExtOffsetMap* kept;
    const RsExtOffsetMap* disk;
};

// First numbers of an extension and its binding row, as they stood when it
// started loading.
struct RsExtRegistryEntry {
    uint32_t firstObject;     // "ObFm", kept level classes
    uint32_t firstInstance;   // "InFm", kept level classes
    uint32_t firstDiskObject; // "ObFm", class 4
    const LevelTableEntry* row;
};

// Level-class records on disk (class 4) and their files.
class RsExtDyManagerData : public RsDyManagerData {
  public:
    explicit RsExtDyManagerData(RsExtensionManager& owner) : m_owner(owner) {}
    // Converts with the node's owner maps current, then restores the maps
    // current before.
    int32_t ConvertElement(RsFormRecord* node, void* element, uint32_t length) override;

  private:
    RsExtensionManager& m_owner;
};

class RsExtensionManager : public RsManager {
  public:
    RsExtensionManager();
    ~RsExtensionManager() override; // unregisters its string tables, closes its files

    // From the calling thread's heap, whatever the class; remembers the class.
    int32_t AllocRecordMemory(uint32_t memoryClass, uint32_t size, void** out) override;
    // Class 1 to its own raw list, any other class to the level-class list.
    int32_t AddRecord(uint32_t memoryClass, RsFormRecord* node) override;
    // Classes 1 and 2 as RsManager; class 4 to the class-4 data, other
    // classes to the level-class kept list, both renumbered.
    int32_t AddFormRecord(uint32_t memoryClass, RsFormRecord* node) override;

    // 0 when the archive was loaded before, else LoadFile's result (the name
    // is remembered unless that is negative). The current class is -1 until
    // a record is allocated.
    int32_t LoadArchive(uint32_t location, const char* name);

    // Newest extension first: the first id found for the key, or 0xFFFFFFFF.
    uint32_t GetResourceID(uint32_t keyId) const;
    // The binding row of the extension that holds the id, or null.
    const LevelTableEntry* FindBindingRow(uint32_t id) const;
    // Its own lists for classes 1 and 2, the level-class lists otherwise.
    RsFormLists& GetFormLists(uint32_t memoryClass);
    RsExtDyManagerData& ExtDiskData() { return m_diskLevel; }

    // Offset of a bit-17 id of the form type (see RemapResourceId).
    uint32_t Offset(uint32_t id, uint32_t formType) const;

    // ---- One extension's load ----
    // New head maps on both lists; the current extension record filled.
    void BeginExtension(const LevelTableEntry* row);
    // Global-class row or a registry entry for the current extension.
    void RegisterExtension();
    void EndExtension(); // current class -1, current record cleared
    int32_t CurrentClass() const { return m_currentClass; }
    void SetCurrentClass(int32_t memoryClass) { m_currentClass = memoryClass; }
    const RsExtRegistryEntry& Current() const { return m_current; }
    // The value of a form type in the head map (this extension's) and in the
    // map before it, and a raise of the head value.
    uint32_t PreviousValue(bool disk, uint32_t formType) const;
    void RaiseHead(bool disk, uint32_t formType, uint32_t value);
    void AddNameTable(RsFormRecord* node) { m_names.push_front(node); }
    void AddStringTable(const void* table) { m_strings.push_front(table); }

    // Owner maps of the class-4 element being converted, or null.
    const RsExtOwnerMaps* CurrentOwner() const { return m_owner; }
    void SetCurrentOwner(const RsExtOwnerMaps* owner) { m_owner = owner; }

  private:
    const std::list<RsExtOffsetMap>& List(bool disk) const {
        return disk ? m_diskMaps : m_keptMaps;
    }
    std::list<RsExtOffsetMap>& List(bool disk) { return disk ? m_diskMaps : m_keptMaps; }
    // Moves the node up by its form type's value in the previous map and
    // raises the head map past it.
    void Renumber(bool disk, RsFormRecord* node);

    int32_t m_currentClass = -1;
    RsFormLists m_levelLists;
    RsExtDyManagerData m_diskLevel;
    std::list<RsExtOffsetMap> m_keptMaps; // newest first
    std::list<RsExtOffsetMap> m_diskMaps;
    std::list<RsFormRecord*> m_names;   // "IdFm" nodes, newest first
    std::list<const void*> m_strings;   // registered "StFm" tables
    std::list<RsExtOwnerMaps> m_owners; // one per extension, stable addresses
    const RsExtOwnerMaps* m_owner = nullptr;
    const LevelTableEntry* m_globalRow = nullptr;
    std::list<RsExtRegistryEntry> m_registry; // newest first
    RsExtRegistryEntry m_current{};
    std::set<uint32_t> m_loaded; // key ids of the archive names
};
