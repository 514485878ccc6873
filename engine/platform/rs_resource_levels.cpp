// Start-up, the global archive, level records, raw-record processing, name
// lookups and the level slots' lifecycle.
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_texture_pack.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_text.h"
#include "engine/platform/r0_thread.h"
#include "engine/platform/rs_extension_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_local.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/rs_string_table.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/scene/mp_physics_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/util/r0_location.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_key.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Ids of extension archives are remapped by the extension manager; without
// one every id stays as it is.
int32_t RemapId(uint32_t* id, uint32_t formType, uint32_t) {
    *id = RsResourceManager::RemapResourceId(*id, formType);
    return 0;
}

uint32_t RemapNameId(uint32_t id) {
    // Unlike RemapId, which is told the form type, this takes it from the id itself; an id without
    // one has nothing to be remapped under and stays as it is.
    const uint32_t formType = RsFormTypeGetResourceType(id);
    return formType == RS_FORM_NONE ? id : RsResourceManager::RemapResourceId(id, formType);
}

void SortBindings(ObjectBinding* rows, uint32_t count) {
    // Rows with equal keys keep their table order.
    if (rows != nullptr)
        std::stable_sort(rows, rows + count, [](const ObjectBinding& a, const ObjectBinding& b) {
            return a.key < b.key;
        });
}

// Prepares a raw record once as an RsRecord: 0 or -3010.
int32_t PrepareRaw(RsFormRecord* node) {
    if (node->processed & RS_PROCESSED)
        return RS_OK;
    // A record that was already prepared gives 1, which counts as success. The node's flag is set
    // only afterwards, so a failed record is tried again on the next call.
    if (RsRecordPrepareChecked(reinterpret_cast<RsRecord*>(node->data), node->dataSize) < 0)
        return RS_ERR_CONVERT;
    node->processed |= RS_PROCESSED;
    return RS_OK;
}

int32_t ProcessSet(RsFormLists& lists, uint32_t formType, int32_t (*load)(void*, uint32_t)) {
    RsFormRecord* node = lists.FindRaw(formType);
    // An archive need not carry the record: its absence is success, here and in the other Process
    // steps.
    if (node == nullptr)
        return RS_OK;
    if (PrepareRaw(node) < 0)
        return RS_ERR_CONVERT;
    load(node->data, 2); // its result is not checked
    // Once loaded, the node leaves the raw list, so a repeated call finds nothing and does not
    // load the set twice. A record that fails its preparation stays listed.
    lists.Remove(node, true);
    return RS_OK;
}

} // namespace

// The index is not checked here: the caller keeps it below the count at offset 32. Index 2, for
// example, starts at 36 + 2 x 280 = 596.
bool RsLevelArchiveName(const uint8_t* record, uint32_t index, char* name, uint32_t size) {
    return RsStringRecordFileName(record + RS_LEVEL_FILES + index * RS_LEVEL_FILE_SIZE,
                                  RS_LEVEL_FILE_SIZE, name, size);
}

int32_t RsResourceManager::Init(LevelTableEntry* levels, uint32_t count, uint32_t) {
    RsResourceState& state = RsState();
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    // Heap 0 is current for the whole set-up, so what it takes from the current heap does not come
    // from the caller's. The caller's heap is put back below, and no path returns before that.
    R0MemSetCurrentHeap(0);
    state.levels = levels;
    // A null table counts as empty whatever count says, which keeps the search range in
    // FindLevelEntry empty.
    state.levelCount = levels != nullptr ? count : 0;
    if (state.levels != nullptr) {
        // FindLevelEntry does a binary search, so the rows must be in levelId order. They are
        // sorted in the caller's own array, which is kept by pointer: it must be writable and
        // outlive its use here. Of rows with the same id, the first in the table is the one found.
        std::stable_sort(levels, levels + count,
                         [](const LevelTableEntry& a, const LevelTableEntry& b) {
                             return a.levelId < b.levelId;
                         });
        for (uint32_t i = 0; i < count; ++i) {
            SortBindings(levels[i].recordBindings, levels[i].recordBindingCount);
            SortBindings(levels[i].instanceBindings, levels[i].instanceBindingCount);
            RsFormTypeSort(levels[i].formTypes, levels[i].formTypeCount);
        }
    }
    ResetLevelSlot(0, RS_NO_LEVEL);
    ResetLevelSlot(1, RS_NO_LEVEL);
    int32_t result =
        state.engine.RegisterFormTypes(RsFormTypeGetTable(), RsFormTypeGetCount(), false);
    // The row with level id 0 describes the global level; its form types go to the engine manager,
    // as the common table does.
    const LevelTableEntry* global = nullptr;
    if (FindLevelEntry(0, &global) == 0)
        result = state.engine.RegisterFormTypes(global->formTypes, global->formTypeCount, false);
    R0MemSetCurrentHeap(heap);
    // From here on, id fields being converted and ids looked up through the name map are passed to
    // the extension remapper.
    RsRecordSetIdHook(RemapId, 0);
    RsIdMapSetRemapHook(RemapNameId);
    state.initialised = true;
    return result;
}

int32_t RsResourceManager::LoadResourceFile(const char* name) {
    return RsState().engine.LoadFile(R0_LOC_RESOURCEPATH_ID, name);
}

int32_t RsResourceManager::LoadGlobalResources(const char* name) {
    RsResourceState& state = RsState();
    int32_t result = LoadResourceFile(name);
    // NumberLevelRecord sets globalLevel when it meets a level record flagged RS_LEVEL_GLOBAL.
    // Without one, the named archive is the only one loaded.
    if (result >= 0 && state.globalLevel != RS_NO_LEVEL) {
        void* record = nullptr;
        uint32_t length = 0;
        result = GetLevelRecord(state.globalLevel, &record, &length);
        const uint8_t* bytes = static_cast<const uint8_t*>(record);
        const uint32_t files = result == 0 ? RsReadU32(bytes + 32) : 0;
        // The further archives named by the global level record are loaded in order, up to the
        // first failure.
        for (uint32_t i = 0; result >= 0 && i < files; ++i) {
            // 280 - 23 = 257 bytes: the 256 a stored name can hold and a terminator.
            char file[RS_LEVEL_FILE_SIZE - 23];
            result = RsLevelArchiveName(bytes, i, file, sizeof file) ? LoadResourceFile(file)
                                                                     : RS_ERR_OPEN;
        }
    }
    if (result >= 0) {
        RsFormLists& lists = state.engine.Lists();
        // Run in this order up to the first failure; the steps before it are not undone.
        int32_t (*const steps[])(RsFormLists&) = {ProcessTextures, ProcessMaterials, ProcessNames,
                                                  ProcessStrings, ProcessScripts};
        for (auto step : steps) {
            const int32_t r = step(lists);
            if (r < 0) {
                result = r;
                break;
            }
        }
    }
    const LevelTableEntry* global = nullptr;
    // The global level's init runs after a failure too, and learns of it from the result in its
    // info.
    if (FindLevelEntry(0, &global) == 0 && global->init != nullptr) {
        LevelInitInfo info{0, 0, result};
        global->init(&info);
    }
    return result;
}

// ---- Level records ----

uint16_t RsResourceManager::NumberLevelRecord(uint32_t flags) {
    RsResourceState& state = RsState();
    // Numbers follow the order of conversion, from 0. If the third record converted has
    // RS_LEVEL_START, startLevel becomes 2; when several records carry the same flag, the last one
    // wins.
    const uint16_t number = state.levelCounter++;
    if (flags & RS_LEVEL_START)
        state.startLevel = number;
    if (flags & RS_LEVEL_GLOBAL)
        state.globalLevel = number;
    return number;
}

int32_t RsResourceManager::GetLevelRecord(uint16_t number, void** outElement, uint32_t* outLength) {
    *outElement = nullptr;
    if (outLength != nullptr)
        *outLength = 0;
    if (number == RS_NO_LEVEL)
        return RS_ERR_NO_RESOURCE;
    // The record is asked for by its number with the top bit set: level 5 as 0x80000005.
    RsResourceRequest request{RsFourCC("LvFm"), 0x80000000u + number, nullptr, 0};
    // The size test lets callers read the whole 36-byte header, up to the file count at 32,
    // without a check of their own.
    if (RsState().engine.FindRecord(&request, nullptr) != 0 || request.size < RS_LEVEL_FILES)
        return RS_ERR_NO_RESOURCE;
    *outElement = request.data;
    if (outLength != nullptr)
        *outLength = request.size;
    return RS_OK;
}

int32_t RsResourceManager::GetLevelList(const RsFormLists& lists, void** outData) {
    // The list is handed out as it stands; ProcessLevelList, run on the same lists, is what brings
    // it to native order.
    RsFormRecord* node = lists.FindRaw(RsFourCC("LiFm"));
    *outData = node != nullptr ? node->data : nullptr;
    return node != nullptr ? RS_OK : RS_ERR_NOT_FOUND;
}

int32_t RsResourceManager::FindLevelEntry(uint16_t levelId, const LevelTableEntry** outRow) {
    const RsResourceState& state = RsState();
    const LevelTableEntry* begin = state.levels;
    const LevelTableEntry* end = begin + state.levelCount;
    // This finds the first row whose id is not below levelId, which need not be a match: with rows
    // 0, 2 and 5, a search for 3 lands on 5 and is refused below. The end test has to come before
    // the row is read.
    const LevelTableEntry* row =
        std::lower_bound(begin, end, levelId, [](const LevelTableEntry& entry, uint16_t id) {
            return entry.levelId < id;
        });
    if (state.levels == nullptr || row == end || row->levelId != levelId)
        return RS_ERR_NOT_FOUND;
    // A failed search leaves outRow untouched, so callers set it to null beforehand.
    if (outRow != nullptr)
        *outRow = row;
    return RS_OK;
}

uint16_t RsResourceManager::GetStartLevel() {
    return RsState().startLevel;
}
uint16_t RsResourceManager::GetGlobalLevel() {
    return RsState().globalLevel;
}
uint16_t RsResourceManager::GetCurrentLevelID() {
    return CallerSlot().levelNumber;
}

int32_t RsResourceManager::FindWorldObject(ObBase** outWorld) {
    *outWorld = CallerSlot().world;
    return *outWorld != nullptr ? RS_OK : RS_ERR_NO_WORLD;
}

ObBase* RsResourceManager::GetWorldObject() {
    return CallerSlot().world;
}

// ---- Names ----

uint32_t RsResourceManager::GetResourceID(uint32_t keyId) {
    // An extension's answer wins over the names of the base archives.
    if (RsState().extension != nullptr) {
        const uint32_t id = RsState().extension->GetResourceID(keyId);
        if (id != RS_NO_RESOURCE)
            return id;
    }
    // Global names come before those of the active level, so a key present in both gives the
    // global id.
    RsFormLists* const lists[] = {&RsState().engine.Lists(), &ActiveSlot().lists};
    for (RsFormLists* list : lists) {
        const RsFormRecord* names = list->FindRaw(RsFourCC("IdFm"));
        // An unprocessed map may still be in stored byte order and cannot be searched;
        // ProcessNames has to run first.
        if (names == nullptr || !(names->processed & RS_PROCESSED))
            continue;
        const uint32_t id = RsIdMapResFind(names->data, names->dataSize, keyId);
        if (id != RS_NO_RESOURCE)
            return id;
    }
    return RS_NO_RESOURCE;
}

uint32_t RsResourceManager::GetResourceIDByName(const char* name) {
    if (name == nullptr || name[0] == '\0')
        return RS_NO_RESOURCE;
    return GetResourceID(UtDictKeyFromName(name));
}

// ---- Raw records ----

int32_t RsResourceManager::ProcessTextures(RsFormLists& lists) {
    // The lambda only adapts the record type to the loader signature ProcessSet expects; the mode
    // it receives is the 2 passed there.
    return ProcessSet(lists, RsFourCC("TxFm"), [](void* record, uint32_t mode) {
        return R0TexturePackLoad(static_cast<RsRecord*>(record), mode);
    });
}

int32_t RsResourceManager::ProcessMaterials(RsFormLists& lists) {
    return ProcessSet(lists, RsFourCC("MtFm"), [](void* record, uint32_t mode) {
        return R0MaterialLoadList(static_cast<RsRecord*>(record), mode);
    });
}

int32_t RsResourceManager::ProcessNames(RsFormLists& lists) {
    RsFormRecord* node = lists.FindRaw(RsFourCC("IdFm"));
    if (node == nullptr || (node->processed & RS_PROCESSED))
        return RS_OK;
    // The map is swapped in place, so the flag must keep a second call away from it. The node
    // stays in the list, because GetResourceID searches it later.
    if (RsIdMapResConvert(node->data, node->dataSize, node->converter) < 0)
        return RS_ERR_CONVERT;
    node->processed |= RS_PROCESSED;
    return RS_OK;
}

int32_t RsResourceManager::ProcessStrings(RsFormLists& lists) {
    RsFormRecord* node = lists.FindRaw(RsFourCC("StFm"));
    if (node == nullptr)
        return RS_OK;
    if (RsPrepareStringRecord(node) < 0)
        return RS_ERR_CONVERT;
    // The flag guards the preparation alone; registration is asked for on each call. The table is
    // registered by its data pointer, which ResetLevelSlot uses again to unregister it.
    RsStringTableRegister(node->data); // a full registry is not reported
    return RS_OK;
}

int32_t RsPrepareStringRecord(RsFormRecord* node) {
    if (!(node->processed & RS_PROCESSED)) {
        if (RsStringTablePrepare(node->data, node->dataSize) < 0)
            return RS_ERR_CONVERT;
        node->processed |= RS_PROCESSED;
    }
    return RS_OK;
}

int32_t RsResourceManager::ProcessScripts(RsFormLists& lists) {
    RsFormRecord* node = lists.FindRaw(RsFourCC("ScFm"));
    // No flag is kept for scripts: each call hands the record to the scripting manager again.
    return node != nullptr ? ScScriptingManager::LoadScript(node->data, node->dataSize) : RS_OK;
}

int32_t RsResourceManager::ProcessLevelList(RsFormLists& lists) {
    RsFormRecord* node = lists.FindRaw(RsFourCC("LiFm"));
    if (node == nullptr || (node->processed & RS_PROCESSED))
        return RS_OK;
    // A refused list is unchanged, since its string is checked before anything is swapped. The
    // flag then stays clear, and a later call starts from the stored bytes again.
    if (RsLevelListResConvert(node->data, node->dataSize, node->converter) < 0)
        return RS_ERR_CONVERT;
    node->processed |= RS_PROCESSED;
    return RS_OK;
}

// The five ProcessLevel calls run the same steps as the global start-up, but on the lists of the
// caller's slot. They are separate, so the caller chooses their order and handles each result.
int32_t RsResourceManager::ProcessLevelTextures() {
    return ProcessTextures(CallerSlot().lists);
}
int32_t RsResourceManager::ProcessLevelMaterials() {
    return ProcessMaterials(CallerSlot().lists);
}
int32_t RsResourceManager::ProcessLevelNames() {
    return ProcessNames(CallerSlot().lists);
}
int32_t RsResourceManager::ProcessLevelStrings() {
    return ProcessStrings(CallerSlot().lists);
}
int32_t RsResourceManager::ProcessLevelScripts() {
    return ProcessScripts(CallerSlot().lists);
}

// ---- Slots and the loader ----

void RsResourceManager::ResetLevelSlot(uint32_t index, uint16_t levelNumber) {
    RsLevelSlot& slot = Slot(index);
    slot.levelNumber = levelNumber;
    slot.instanceCounter = 0;
    slot.levelEntry = nullptr;
    slot.world = nullptr;
    slot.objects.clear();
    RsSlotForgetControls(slot, false); // their records may be gone with the level heap
    RsSlotDeleteFonts(slot);
    slot.cameras.Clear();
    // The string table must be unregistered while its node can still be found, before the lists
    // are cleared. An unprocessed node never got as far as registration in ProcessStrings.
    const RsFormRecord* strings = slot.lists.FindRaw(RsFourCC("StFm"));
    if (strings != nullptr && (strings->processed & RS_PROCESSED))
        RsStringTableUnregister(strings->data);
    slot.lists.Clear();
    slot.diskData.Reset(); // record memory goes with the level heap
}

void RsResourceManager::SetLoader(R0Thread* thread, RsLoaderHook completion) {
    RsState().loader = thread;
    RsState().completion = completion;
    // Clearing the result drops what an earlier load left behind. SetLoader therefore has to come
    // before the new thread reports through SetLoaderResult, or that report would be lost.
    RsState().loaderResult = 0;
}

void RsResourceManager::SetLoaderResult(int32_t result) {
    RsState().loaderResult = result;
}

int32_t RsResourceManager::PollLoader() {
    RsResourceState& state = RsState();
    if (state.loader == nullptr)
        return 0;
    if (R0ThreadIsRunning(state.loader) == 1) {
        // A short sleep keeps a caller that polls in a loop from spinning while the thread works.
        R0Sleep(1);
        return RS_LOADING;
    }
    // The result is read only once the thread has stopped, as it may be set at any time before
    // that.
    const int32_t result = state.loaderResult;
    R0ThreadDelete(state.loader);
    // With the loader gone, the next poll returns 0, so one load is completed once.
    state.loader = nullptr;
    // The hook is called for failed loads too, and before the clean-up below, which would reset
    // the slot's level number to RS_NO_LEVEL.
    if (state.completion != nullptr)
        state.completion(result, LoadingSlot().levelNumber);
    if (result < 0) {
        // The half-made level goes: its pending managers, its slot and its heap.
        MpPhysicsManagerDiscardPending();
        EvEventManager::ForgetPending();
        GrGraphicsManagerDropLoadingContext();
        ResetLevelSlot(state.loading, RS_NO_LEVEL);
        // The heap goes last: ResetLevelSlot still reads the slot's records, and their memory
        // belongs to this heap.
        R0MemHeapReset(state.loadingHeap);
    }
    state.completion = nullptr;
    // RS_LOADED means that the load has ended, not that it succeeded; the error code reaches the
    // caller through the completion hook.
    return RS_LOADED;
}

void RsResourceManager::ShutDown() {
    if (R0MemGetCurrentHeap() == 0)
        return;
    // The controls are destroyed here first, because ResetLevelSlot merely forgets them and would
    // leave nothing to destroy.
    RsSlotForgetControls(ActiveSlot(), true);
    ResetLevelSlot(RsState().active, RS_NO_LEVEL);
    DeleteExtensionManager(); // its records live in the heap the level change resets
}

void RsResourceManager::Reset() {
    RsResourceState& state = RsState();
    ResetLevelSlot(0, RS_NO_LEVEL);
    ResetLevelSlot(1, RS_NO_LEVEL);
    DeleteExtensionManager();
    // Destroying and rebuilding the manager in the same storage gives it a fresh state while
    // references to the resource state stay valid. The two lines belong together: nothing may use
    // the engine between them.
    state.engine.~RsEngineManager();
    new (&state.engine) RsEngineManager();
    // These are the initial values of RsResourceState. With the counter back at 0, level records
    // converted later are numbered from the start again.
    state.active = 0;
    state.loading = 1;
    state.activeHeap = state.loadingHeap = 1;
    state.levels = nullptr;
    state.levelCount = 0;
    state.loader = nullptr;
    state.completion = nullptr;
    state.startLevel = state.globalLevel = RS_NO_LEVEL;
    state.levelCounter = 0;
    state.initialised = false;
}

RsResourceSummary RsResourceManager::GetGlobalSummary() {
    RsResourceState& state = RsState();
    RsResourceSummary summary{};
    for (const RsFormRecord* node = state.engine.Lists().forms; node != nullptr;
         node = node->next) {
        ++summary.keptRecords;
        // A record may have elements that are not there; those give null and are left out of the
        // total.
        for (uint32_t i = 0; i < node->count; ++i)
            summary.keptElements += RsFormRecordElement(node, i, nullptr) != nullptr ? 1 : 0;
    }
    for (const RsFormRecord* node = state.engine.DiskData().list; node != nullptr;
         node = node->next)
        ++summary.diskRecords;
    for (const RsFormRecord* node = state.engine.Lists().raw; node != nullptr; node = node->next)
        ++summary.rawRecords;
    // This is how many level records have been numbered since the last reset, not how many are
    // held now.
    summary.levelRecords = state.levelCounter;
    summary.openFiles = state.engine.DiskData().fileCount;
    summary.startLevel = state.startLevel;
    summary.globalLevel = state.globalLevel;
    return summary;
}
