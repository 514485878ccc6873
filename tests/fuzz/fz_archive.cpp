// Archives: read by a plain manager with the engine's form types, by the
// resource manager (global records, the loading slot, a level load's reset
// of that slot), and as a level's archive loaded and activated.
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/mg_message_manager.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/util/r0_location.h"
#include "tests/fuzz/fz_target.h"
#include "tools/content/archive_writer.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kMaxLocks = 64; // elements locked per record list and input

// Frees the records of lists whose memory is heap 0 (the global lists live
// for the run, so nothing else frees them).
void FreeRecords(RsFormRecord*& list) {
    while (list != nullptr) {
        RsFormRecord* next = list->next;
        if (R0MemGetBlockHeap(list) == 0) {
            R0MemFree(list->cache);
            R0MemFree(list);
        }
        list = next;
    }
}

void FreeManagerRecords(RsManager& manager) {
    FreeRecords(manager.Lists().blocks);
    FreeRecords(manager.Lists().raw);
    FreeRecords(manager.Lists().forms);
    FreeRecords(manager.DiskData().list);
}

// Locks and unlocks on-disk elements of the list through the manager.
void LockEach(RsManager& manager) {
    uint32_t locks = 0;
    for (RsFormRecord* node = manager.DiskData().list; node != nullptr; node = node->next)
        for (uint32_t i = 0; i < node->count && locks < kMaxLocks; ++i, ++locks) {
            RsResourceRequest request{node->formType, 0x20000000u | ((node->first + i) & 0xFFFF),
                                      nullptr, 0};
            if (manager.FindRecord(&request, nullptr) == 0)
                manager.ReleaseRecord(&request);
        }
}

// The bytes of every global on-disk element a lock gives (empty: none).
std::vector<std::string> GlobalElements() {
    std::vector<std::string> bytes;
    RsManager& engine = RsResourceManager::EngineManager();
    for (RsFormRecord* node = engine.DiskData().list; node != nullptr; node = node->next)
        for (uint32_t i = 0; i < node->count && bytes.size() < kMaxLocks; ++i) {
            RsResourceRequest request{node->formType, 0x20000000u | ((node->first + i) & 0xFFFF),
                                      nullptr, 0};
            std::string element;
            if (RsResourceManager::LockResource(&request, nullptr) == 0) {
                element.assign(static_cast<const char*>(request.data), request.size);
                RsResourceManager::UnlockResource(&request);
            }
            bytes.push_back(element);
        }
    return bytes;
}

// A level slot's records come from its level heap, which takes them along.
void CheckSlotRecords(const RsLevelSlot& slot, uint32_t heap) {
    for (const RsFormRecord* lists : {slot.lists.raw, slot.lists.forms, slot.diskData.list})
        for (const RsFormRecord* node = lists; node != nullptr; node = node->next)
            if (R0MemGetBlockHeap(node) != heap)
                FzFail("a level slot lists a record of another heap");
}

LevelTableEntry g_levels[2];

void StartResources() {
    FzStart();
    *R0SystemGetState() = R0SystemState{};
    RsResourceManager::Reset();
    g_levels[0] = LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
    g_levels[1] = LevelTableEntry{1, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
    RsResourceManager::Init(g_levels, 2, 0);
}

void EndResources() {
    ScScriptingManager::ResetLevel();
    MgMessageManager::DestroyLevel();
    EvEventManager::Forget();
    EvEventManager::Frame()->levelSwitchPending = 0;
    EvEventManager::Frame()->pendingLevel = 0xFFFF;
    R0MemSetCurrentHeap(0);
    FreeManagerRecords(RsResourceManager::EngineManager());
    RsResourceManager::Reset();
    R0MemHeapReset(1);
    R0MemHeapReset(2);
}

} // namespace

int FzArchive(const uint8_t* data, size_t size) {
    FzStart();
    const std::string name = FzWriteAppFile("archive.qvr", data, size);
    {
        RsManager manager;
        manager.RegisterFormTypes(RsFormTypeGetTable(), RsFormTypeGetCount(), false);
        manager.LoadFile(R0_LOC_RESOURCEPATH_ID, name.c_str());
        LockEach(manager);
        FreeManagerRecords(manager);
    }
    return 0;
}

int FzResources(const uint8_t* data, size_t size) {
    StartResources();
    RsResourceManager::SetLevelHeaps(1, 2);
    const std::string name = FzWriteAppFile("resources.qvr", data, size);
    RsResourceManager::LoadResourceFile(name.c_str());
    CheckSlotRecords(RsResourceManager::LoadingSlot(), RsResourceManager::LoadingHeap());
    // A level load begins by emptying the loading slot: the global records
    // on disk read the same afterwards.
    const std::vector<std::string> before = GlobalElements();
    RsResourceManager::ResetLevelSlot(RsResourceManager::LoadingSlotIndex(), RS_NO_LEVEL);
    const std::vector<std::string> after = GlobalElements();
    if (before.size() != after.size())
        FzFail("the global records on disk changed with a level load");
    for (size_t i = 0; i < before.size(); ++i)
        if (!before[i].empty() && before[i] != after[i])
            FzFail("a global element on disk reads differently after a level load");
    EndResources();
    return 0;
}

int FzLevel(const uint8_t* data, size_t size) {
    StartResources();
    static const std::string global = [] {
        ArchiveWriter archive;
        archive.FormRecord(
            "LvFm", ArchiveVersion(2, 0), 1, 0,
            {ArchiveBytes().U32(0x2).U32(0).U32(0).U32(0).F32(0).F32(0).F32(0).F32(0).U32(0),
             ArchiveBytes()
                 .U32(0x1)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .F32(0)
                 .F32(0)
                 .F32(0)
                 .F32(0)
                 .U32(1)
                 .StoredString("level.qvr")});
        return FzWriteAppFile("global.qvr", archive.Bytes().data(), archive.Size());
    }();
    FzWriteAppFile("level.qvr", data, size);
    if (RsResourceManager::LoadGlobalResources(global.c_str()) == 0 &&
        RsResourceManager::LoadLevel(1, nullptr) == 0) {
        CheckSlotRecords(RsResourceManager::LoadingSlot(), RsResourceManager::LoadingHeap());
        EvEventManager::Frame()->levelSwitchPending = 0;
        EngineReinitForLevel(1);
    }
    EndResources();
    return 0;
}
