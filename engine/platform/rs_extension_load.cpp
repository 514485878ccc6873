// Loading and processing extension archives, the id remapping and the
// lookups of bit-17 ids.
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/rs_extension_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_local.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/rs_string_table.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/util/r0_location.h"

#include <new>

namespace {

const uint32_t kLvFm = RsFourCC("LvFm");
const uint32_t kIdFm = RsFourCC("IdFm");
const uint32_t kStFm = RsFourCC("StFm");
const uint32_t kScFm = RsFourCC("ScFm");
const uint32_t kInFm = RsFourCC("InFm");

// Tells ProcessExtension whether scripts and instances take their numbers from the manager's level
// counters; global classes leave those counters alone.
bool GlobalClass(int32_t memoryClass) {
    return memoryClass == int32_t(RS_CLASS_GLOBAL_KEPT) ||
           memoryClass == int32_t(RS_CLASS_GLOBAL_DISK);
}

// Id class bits of an extension's level record by the memory class.
uint32_t LevelRecordClassBits(int32_t memoryClass) {
    switch (memoryClass) {
    case RS_CLASS_GLOBAL_KEPT:
        return 0x80000000u;
    case RS_CLASS_GLOBAL_DISK:
        return 0x20000000u;
    case RS_CLASS_LEVEL_DISK:
        return 0x10000000u;
    default:
        return 0;
    }
}

// The general name processing runs first, and its failure leaves the table on the list. Afterwards
// the record moves to the manager and off the list, so the next extension of the same class does
// not find it again.
int32_t ProcessNames(RsExtensionManager& manager, RsFormLists& lists) {
    const int32_t result = RsResourceManager::ProcessNames(lists);
    RsFormRecord* node = lists.FindRaw(kIdFm);
    if (result < 0 || node == nullptr)
        return result;
    manager.AddNameTable(node);
    lists.Remove(node, false);
    return RS_OK;
}

// Unlike a level's, an extension's table that finds the registry full ends
// its processing (-1).
int32_t ProcessStrings(RsExtensionManager& manager, RsFormLists& lists) {
    RsFormRecord* node = lists.FindRaw(kStFm);
    if (node == nullptr)
        return RS_OK;
    // The record has to be converted before it is registered, since the registry is given its data
    // directly. The manager notes the table only after the registry has accepted it.
    if (RsPrepareStringRecord(node) < 0)
        return RS_ERR_CONVERT;
    if (RsStringTableRegister(node->data) < 0)
        return R0_ERR_FAILED;
    manager.AddStringTable(node->data);
    lists.Remove(node, false);
    return RS_OK;
}

// Level-class scripts take the next free script number as their base id;
// global-class ones the global class.
int32_t ProcessScripts(RsExtensionManager& manager, RsFormLists& lists, bool global) {
    RsFormRecord* node = lists.FindRaw(kScFm);
    if (node == nullptr || (node->processed & RS_PROCESSED))
        return RS_OK;
    // Passed to AddScript by address, so it may hold a different id afterwards. For level classes
    // that returned value, cut down to its number, raises the counter the next extension starts
    // from.
    uint32_t base = global ? 0x80000000u : manager.PreviousValue(false, kScFm);
    const int32_t result = ScScriptingManager::AddScript(&base, node->data, node->dataSize);
    if (result < 0)
        return result;
    if (!global)
        manager.RaiseHead(false, kScFm, base & RS_ID_NUMBER_MASK);
    node->processed |= RS_PROCESSED;
    lists.Remove(node, false);
    return RS_OK;
}

int32_t ProcessInstances(RsExtensionManager& manager, RsFormLists& lists, bool global) {
    RsFormRecord* node = lists.FindRaw(kInFm);
    if (node == nullptr)
        return RS_OK;
    uint32_t highest = 0;
    // An empty range, so instance processing here has no span of load progress to move through.
    RsResourceManager::SetLoadProgressRange(0.0f, 0.0f);
    // A null pointer in place of the highest number means that none is reported for a global
    // class.
    const int32_t result = RsResourceManager::ProcessInstanceData(
        node, RsResourceManager::CallerSlotIndex(), global ? nullptr : &highest);
    // The counter names the next free number: a highest instance of 41 raises it to 42. Unlike
    // with scripts, this and the removal below happen even when processing failed.
    if (!global)
        manager.RaiseHead(false, kInFm, highest + 1);
    lists.Remove(node, true);
    return result;
}

// The records of the extension being loaded, on the lists of its class.
int32_t ProcessExtension(RsExtensionManager& manager) {
    // Each step runs only while the ones before it succeeded, so the first failure is what is
    // returned. The class chosen here picks both the lists and the way numbers are given out.
    const bool global = GlobalClass(manager.CurrentClass());
    RsFormLists& lists = manager.GetFormLists(uint32_t(manager.CurrentClass()));
    int32_t result = RsResourceManager::ProcessTextures(lists);
    if (result >= 0)
        result = RsResourceManager::ProcessMaterials(lists);
    if (result >= 0)
        result = ProcessNames(manager, lists);
    if (result >= 0)
        result = ProcessStrings(manager, lists);
    if (result >= 0)
        result = ProcessScripts(manager, lists, global);
    if (result >= 0)
        result = ProcessInstances(manager, lists, global);
    const LevelTableEntry* row = manager.Current().row;
    // The level's own hook runs only after everything succeeded. It receives the result in the
    // structure, but what it writes there is not read back.
    if (result >= 0 && row != nullptr && row->init != nullptr) {
        LevelInitInfo info{0, 0, result};
        row->init(&info);
    }
    return result;
}

// The archives the extension's own level record names, in order. Each load
// that adds nothing (an archive loaded before) keeps the class of the last
// archive that did, so the extension is still processed. The first failure
// is the result; the others go on loading.
int32_t LoadListedArchives(RsExtensionManager& manager) {
    // Asks for number 0 with the extension flag and the class bits; remapping shifts that number
    // to the one the current extension uses.
    RsResourceRequest request{
        kLvFm,
        RsResourceManager::RemapResourceId(
            LevelRecordClassBits(manager.CurrentClass()) | RS_ID_EXTENSION, kLvFm),
        nullptr, 0};
    // An extension without a level record is normal: it names no further archives, so this is
    // success.
    if (RsResourceManager::LockResource(&request, nullptr) != RS_OK)
        return RS_OK;
    const uint8_t* record = static_cast<const uint8_t*>(request.data);
    int32_t result = RS_OK;
    // The file count at offset 32 is read only if the record reaches the start of the file list.
    if (request.size >= RS_LEVEL_FILES) {
        const uint32_t files = RsReadU32(record + 32);
        // The number of whole entries that fit in the record: space for two and a half entries
        // gives 2. The loop stops at the smaller of this and the stated count, so an excessive
        // count cannot lead it past the end.
        const uint64_t room = (uint64_t(request.size) - RS_LEVEL_FILES) / RS_LEVEL_FILE_SIZE;
        for (uint32_t i = 0; i < files && i < room; ++i) {
            char name[RS_LEVEL_FILE_SIZE - 23];
            const int32_t kept = manager.CurrentClass();
            // A name that cannot be read counts like an archive that cannot be opened, and the
            // loop moves on to the next entry.
            const int32_t loaded = RsLevelArchiveName(record, i, name, sizeof name)
                                       ? manager.LoadArchive(R0_LOC_RESOURCEPATH_ID, name)
                                       : RS_ERR_OPEN;
            if (manager.CurrentClass() == -1)
                manager.SetCurrentClass(kept);
            if (loaded < 0 && result >= 0)
                result = loaded;
        }
    }
    // The loop has no early exit, so the lock taken above is released on every path that obtained
    // it.
    RsResourceManager::UnlockResource(&request);
    return result;
}

} // namespace

RsExtensionManager* RsResourceManager::ExtensionManager() {
    return RsState().extension;
}

// The pointer is cleared so that the next LoadExtension makes a new manager. Calling this without
// one does no harm.
void RsResourceManager::DeleteExtensionManager() {
    RsResourceState& state = RsState();
    delete state.extension;
    state.extension = nullptr;
}

int32_t RsResourceManager::LoadExtension(const char* name, const LevelTableEntry* row) {
    RsResourceState& state = RsState();
    // The manager is made by the first extension and kept for later ones, so the form types are
    // registered with it just once.
    if (state.extension == nullptr) {
        state.extension = new (std::nothrow) RsExtensionManager();
        if (state.extension == nullptr)
            return RS_ERR_NO_MEMORY;
        state.extension->RegisterFormTypes(RsFormTypeGetTable(), RsFormTypeGetCount(), false);
    }
    RsExtensionManager& manager = *state.extension;
    manager.BeginExtension(row);
    int32_t result = manager.LoadArchive(R0_LOC_RESOURCEPATH_ID, name);
    // Class -1 with a good result means the archive added nothing, for example because it was
    // loaded before; that is returned as success. BeginExtension is matched by EndExtension on
    // this exit too.
    if (result < 0 || manager.CurrentClass() == -1) {
        manager.EndExtension();
        return result;
    }
    const uint32_t memoryClass = uint32_t(manager.CurrentClass());
    result = ProcessLevelList(manager.GetFormLists(memoryClass));
    manager.RegisterExtension();
    const int32_t listed = LoadListedArchives(manager);
    if (manager.CurrentClass() != -1) {
        const int32_t processed = ProcessExtension(manager);
        // A processing failure outranks a failed listed archive. The listed archive's code is
        // returned only when the processing itself succeeded.
        result = listed < 0 && processed >= 0 ? listed : processed;
    }
    manager.EndExtension();
    return result;
}

uint32_t RsResourceManager::RemapResourceId(uint32_t id, uint32_t formType) {
    const RsExtensionManager* manager = RsState().extension;
    // Ids without the extension flag pass through unchanged, as does every id before the first
    // extension is loaded, so callers can remap without checking.
    if (!(id & RS_ID_EXTENSION) || manager == nullptr)
        return id;
    // A number moved past 16 bits would run into the id's flag bits.
    const uint64_t number = uint64_t(id & RS_ID_NUMBER_MASK) + manager->Offset(id, formType);
    // Only the number part moves: number 5 with offset 0x100 adds 0x100 to the id and leaves its
    // flags alone. Number 0xFFF0 with offset 0x20 would be 0x10010, which no longer fits, so the
    // result is RS_NO_RESOURCE.
    return number <= RS_ID_NUMBER_MASK ? id + uint32_t(number - (id & RS_ID_NUMBER_MASK))
                                       : RS_NO_RESOURCE;
}

// Gives no status of its own; the outcome is in the request. The id's class bits pick the store,
// and RsExtensionUnlock must be given the same id so that it picks the same one.
void RsExtensionFind(RsExtensionManager& manager, RsResourceRequest* request,
                     RsElementCache** outCache) {
    const uint32_t number = request->id & RS_ID_NUMBER_MASK;
    switch (RsIdPlaceOf(request->id)) {
    case RsIdPlace::Manager:
        manager.FindRecord(request, outCache);
        break;
    case RsIdPlace::LevelDisk:
        request->data =
            manager.ExtDiskData().LockElement(request->formType, number, outCache, &request->size);
        break;
    case RsIdPlace::LevelKept:
    // These records are looked up on the lists of class 0 without taking a lock, and outCache is
    // left as it was.
    case RsIdPlace::Builtin: // never asked here: the built-in rows are the resource manager's
        request->data =
            manager.GetFormLists(0).FindElement(request->formType, number, &request->size);
        break;
    }
}

// Mirrors RsExtensionFind: disk elements and the manager's records are released, while kept ones
// took no lock and just return RS_OK. Without a manager there is nothing an extension id could
// refer to, hence the error.
int32_t RsExtensionUnlock(RsResourceRequest* request) {
    RsExtensionManager* manager = RsState().extension;
    if (manager == nullptr)
        return RS_ERR_NO_RESOURCE;
    switch (RsIdPlaceOf(request->id)) {
    case RsIdPlace::LevelDisk:
        manager->ExtDiskData().UnlockElement(request->formType, request->id & RS_ID_NUMBER_MASK);
        break;
    case RsIdPlace::Manager:
        manager->ReleaseRecord(request);
        break;
    case RsIdPlace::LevelKept:
    case RsIdPlace::Builtin:
        break;
    }
    return RS_OK;
}
