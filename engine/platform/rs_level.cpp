// Level loading and switching: a level's archives go into the loading slot
// and heap, in the foreground or on the loader thread; activation swaps the
// slots and heaps, sets every manager up for the level and runs its init
// function. Every step writes a "Progress -- " trace line.
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/mg_message_manager.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_thread.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_local.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/mp_physics_manager.h"
#include "engine/util/ut_debug.h"

#include <new>

namespace {

constexpr int32_t kLowestPriority = -2;

// Carries the loader thread's input and its result. LoadLevel returns before the thread is done,
// so the instance it uses has static storage; a local of LoadLevel would be gone while the thread
// still read it.
struct LoaderParameters {
    uint32_t slot;
    const uint8_t* record;
    uint32_t length;
    int32_t result;
};

LoaderParameters g_parameters;
// The thread-local slot keeps this byte's address, not its value, so the byte must outlive the
// thread. LoadLevel sets it to the loading heap before it creates the thread.
uint8_t g_loaderHeap = 1;  // the byte the loader's heap slot points at
// ActivateLevel reads and clears it to decide whether textures, materials and instances still have
// to be made.
bool g_background = false; // the loading slot was filled by the loader thread

void Progress(float fraction) {
    RsResourceManager::SetLoadProgressText(fraction);
    RsResourceManager::DrawLoadProgress(RsResourceManager::GetLoadProgressText(), fraction);
}

// Loads each archive the level record names, in order: 0 or the first failure.
int32_t LoadArchives(const uint8_t* record, uint32_t length) {
    const uint32_t files = RsReadU32(record + 32);
    // The limit is divided rather than the count multiplied, so a huge count from the record
    // cannot wrap a 32-bit product and pass.
    if (files > (length - RS_LEVEL_FILES) / RS_LEVEL_FILE_SIZE)
        return RS_ERR_OPEN;
    for (uint32_t i = 0; i < files; ++i) {
        char name[RS_LEVEL_FILE_SIZE - 23];
        if (!RsLevelArchiveName(record, i, name, sizeof name))
            return RS_ERR_OPEN;
        const int32_t result = RsResourceManager::LoadResourceFile(name);
        // Only negative codes are failures. RS_ON_DISK (3002) is a success whose records stay in
        // the open archive, and it is folded into RS_OK at the end.
        if (result < 0)
            return result;
    }
    return RS_OK;
}

// A level's render settings from its records: the channel capacity (8 when
// they give none), the sorted-priority mask and the ambient colour.
struct GrLevelSettings {
    int32_t count = GR_DEFAULT_CHANNEL_CAPACITY;
    uint64_t value = 0;
    bool hasFloats = false;
    float floats[4] = {};
    // GrGraphicsManagerInit takes the 64-bit mask as two words: 0x0000000500000003 is passed as
    // low 3 and high 5.
    uint32_t MaskLow() const { return uint32_t(value); }
    uint32_t MaskHigh() const { return uint32_t(value >> 32); }
};

GrLevelSettings LevelSettings(uint16_t level) {
    GrLevelSettings settings;
    const uint32_t count = RsResourceManager::GetLevelGraphicsCount(level);
    // The comparison is unsigned and comes before the cast. A count of 0xFFFFFFFF thus ends at the
    // maximum, where casting first would give -1 and slip under it.
    settings.count =
        count < uint32_t(GR_MAX_CHANNEL_CAPACITY) ? int32_t(count) : GR_MAX_CHANNEL_CAPACITY;
    settings.value = RsResourceManager::GetLevelGraphicsValue(level);
    // When the lookup does not return 0, hasFloats stays false and ActivateLevel leaves the
    // ambient colour alone.
    settings.hasFloats = RsResourceManager::GetLevelFloats(level, settings.floats) == 0;
    return settings;
}

// The loader's steps; each stores its result, and a negative one ends the load.
void LoadInBackground(LoaderParameters* p) {
    RsLevelSlot& slot = RsResourceManager::Slot(p->slot);
    UtDebugPrint("Progress -- Setting up the engine managers for next level...\n");
    UtDebugPrint("Progress -- >> Graphics manager next level setup...\n");
    // Only the channel capacity is used here. The mask and ambient colour wait for ActivateLevel,
    // because another level may still be on screen.
    GrLevelSettings settings = LevelSettings(slot.levelNumber);
    if ((p->result = GrGraphicsManagerCreateContext(settings.count)) < 0)
        return;
    UtDebugPrint("Progress -- >> Event manager next level setup...\n");
    if ((p->result = EvEventManager::SetupNextLevel()) < 0)
        return;
    UtDebugPrint("Progress -- >> Physics manager next level setup...\n");
    if ((p->result = MpPhysicsManagerSetupNextLevel()) < 0)
        return;
    UtDebugPrint("Progress -- Loading level resource files...\n");
    // Must come before the texture, material and instance steps, which work on the lists that the
    // archives fill.
    if ((p->result = LoadArchives(p->record, p->length)) < 0)
        return;
    UtDebugPrint("Progress -- Loading texture data...\n");
    if ((p->result = RsResourceManager::ProcessTextures(slot.lists)) < 0)
        return;
    UtDebugPrint("Progress -- Loading material data...\n");
    if ((p->result = RsResourceManager::ProcessMaterials(slot.lists)) < 0)
        return;
    UtDebugPrint("Progress -- Creating object instances...\n");
    // Zero bases and spans give the instance walks no share of the progress bar; the foreground
    // path passes real ranges through CreateLevelInstances.
    if ((p->result = RsResourceManager::CreateSlotInstances(p->slot, 0.0f, 0.0f, 0.0f, 0.0f)) < 0)
        return;
    if (slot.levelEntry != nullptr && slot.levelEntry->init != nullptr) {
        UtDebugPrint("Progress -- User level initialization (background)...\n");
        // The 1 marks the call from the loader thread. A level loaded this way has its init
        // function called twice: here, and again with 0 in ActivateLevel, so init must tell the
        // two apart.
        LevelInitInfo info{slot.levelEntry->levelId, 1, p->result};
        slot.levelEntry->init(&info);
    }
    // Reached only when no step failed; it replaces the instance step's result, which init has
    // already been given.
    p->result = RS_LOADED;
}

uint32_t LevelLoaderThread(void* parameter) {
    auto* p = static_cast<LoaderParameters*>(parameter);
    // Has to precede LoadInBackground, whose allocations would otherwise not be directed to the
    // loading heap.
    R0ThreadSetLocal(R0MemHeapSlot(), &g_loaderHeap); // allocate only from the loading heap
    LoadInBackground(p);
    // Runs after success and failure alike, since LoadInBackground leaves the failing step's code
    // in result when it returns early.
    RsResourceManager::SetLoaderResult(p->result);
    return 0;
}

} // namespace

// With a completion hook, RS_OK means only that the loader was started. Without one, the archives
// are loaded before the return and the level switch is requested here; the background path
// requests none.
int32_t RsResourceManager::LoadLevel(uint16_t levelId, RsLoaderHook completion) {
    RsResourceState& state = RsState();
    // A second request before the switch would add its archives to the first.
    if (state.loader != nullptr || EvEventManager::Frame()->levelSwitchPending)
        return RS_ERR_BUSY;
    void* record = nullptr;
    uint32_t length = 0;
    int32_t result = GetLevelRecord(levelId, &record, &length);
    if (result < 0)
        return result;
    const uint32_t loading = LoadingSlotIndex();
    ResetLevelSlot(loading, levelId);
    const LevelTableEntry* row = nullptr;
    result = FindLevelEntry(levelId, &row);
    // A level without a table row is accepted: its entry stays null, and both places that call
    // init test for that.
    if (result < 0 && result != RS_ERR_NOT_FOUND)
        return result;
    LoadingSlot().levelEntry = row;
    // Assigned on both paths, so a foreground load also clears a value left by an earlier
    // background load.
    g_background = completion != nullptr;

    if (completion != nullptr) {
        // The record is passed by pointer, not copied, so it must stay valid until the loader has
        // read its archive names.
        g_parameters = LoaderParameters{loading, static_cast<const uint8_t*>(record), length, 0};
        g_loaderHeap = LoadingHeap();
        // Started only once it is recorded, so that its result cannot come
        // before the record clears it.
        R0Thread* thread = R0ThreadCreate(LevelLoaderThread, &g_parameters, kLowestPriority, 1);
        if (thread == nullptr) {
            // Nothing would load nor tell the caller: the slot claims no level.
            ResetLevelSlot(loading, RS_NO_LEVEL);
            return RS_ERR_NO_MEMORY;
        }
        SetLoader(thread, completion);
        R0ThreadResume(thread);
        return RS_OK;
    }

    UtDebugPrint("Progress -- Loading level resource files...\n");
    result = LoadArchives(static_cast<const uint8_t*>(record), length);
    // A later archive can fail after earlier ones were read, so the slot gives up its claim and
    // the whole loading heap is emptied rather than undoing single records.
    if (result < 0) {
        ResetLevelSlot(loading, RS_NO_LEVEL);
        R0MemHeapReset(LoadingHeap());
        return result;
    }
    EvEventManager::RequestLevelSwitch(levelId);
    return RS_OK;
}

// An empty slot holds RS_NO_LEVEL and would match that number, hence the first test. While a
// loader is recorded the answer is false, even though the slot already carries the level's number.
bool RsResourceManager::IsLevelLoaded(uint16_t levelId) {
    return levelId != RS_NO_LEVEL && LoadingSlot().levelNumber == levelId &&
           RsState().loader == nullptr;
}

// The level must be the one in the loading slot, which is checked before anything changes. A
// manager that fails later ends the activation after the slots have been swapped, and the swap is
// not undone.
int32_t RsResourceManager::ActivateLevel(uint16_t levelId) {
    RsResourceState& state = RsState();
    if (LoadingSlot().levelNumber != levelId || levelId == RS_NO_LEVEL)
        return RS_ERR_OTHER_LEVEL;
    const bool background = g_background;
    g_background = false;
    if (state.loader != nullptr) {
        R0ThreadDelete(state.loader);
        state.loader = nullptr;
    }

    // The loaded level's heap becomes the active one; the old level's goes.
    const uint8_t heap = LoadingHeap();
    // Levels alternate between heaps 1 and 2: if the new level was loaded into heap 1, heap 2 is
    // emptied and becomes the next loading heap.
    const uint8_t next = heap == 1 ? 2 : 1;
    // Switched before the reset, so the current heap is never the one being emptied.
    R0MemSetCurrentHeap(heap);
    R0MemHeapReset(next);
    UtDebugPrint("Progress -- >> Resource manager setup...\n");
    SwapLevels();
    SetLevelHeaps(heap, next);

    int32_t r;
    UtDebugPrint("Progress -- >> Graphics manager setup...\n");
    GrLevelSettings settings = LevelSettings(levelId);
    if ((r = GrGraphicsManagerInit(settings.count, settings.MaskLow(), settings.MaskHigh())) < 0)
        return r;
    if (settings.hasFloats)
        GrGraphicsManagerSetAmbientColor(settings.floats[0], settings.floats[1], settings.floats[2],
                                         settings.floats[3]);
    Progress(0.1f);
    UtDebugPrint("Progress -- >> File manager setup...\n");
    UtDebugPrint("Progress -- >> Sound manager setup...\n");
    if ((r = SnSoundManager::SetupLevel()) < 0)
        return r;
    UtDebugPrint("Progress -- >> Event manager setup...\n");
    if ((r = EvEventManager::Activate()) < 0)
        return r;
    UtDebugPrint("Progress -- >> Message manager setup...\n");
    if ((r = MgMessageManager::SetupLevel()) < 0)
        return r;
    UtDebugPrint("Progress -- >> Collision manager setup...\n");
    if ((r = ClCollisionManagerSetupLevel()) < 0)
        return r;
    UtDebugPrint("Progress -- >> Scripting manager setup...\n");
    if ((r = ScScriptingManager::SetupLevel()) < 0)
        return r;
    UtDebugPrint("Progress -- >> Physics manager setup...\n");
    if ((r = MpPhysicsManagerSetupLevel()) < 0)
        return r;

    // The loader thread has already done these two steps for a background level.
    if (!background) {
        Progress(0.2f);
        UtDebugPrint("Progress -- Loading texture data...\n");
        ProcessLevelTextures();
        Progress(0.3f);
        UtDebugPrint("Progress -- Loading material data...\n");
        ProcessLevelMaterials();
    }
    Progress(0.4f);
    UtDebugPrint("Progress -- Loading ID data...\n");
    // Names, strings and scripts are not among the loader's steps, so they are processed here for
    // both kinds of load.
    ProcessLevelNames();
    Progress(0.45f);
    UtDebugPrint("Progress -- Loading string data...\n");
    ProcessLevelStrings();
    Progress(0.5f);
    UtDebugPrint("Progress -- Loading script data...\n");
    // A non-negative status is kept: init receives it and the caller gets it back.
    const int32_t status = ProcessLevelScripts();
    if (status < 0)
        return status;
    if (!background) {
        UtDebugPrint("Progress -- Creating object instances...\n");
        if ((r = CreateLevelInstances()) < 0)
            return r;
    }
    const LevelTableEntry* row = ActiveSlot().levelEntry;
    if (row != nullptr && row->init != nullptr) {
        UtDebugPrint("Progress -- User level initialization...\n");
        LevelInitInfo info{levelId, 0, status};
        row->init(&info);
    }
    Progress(1.0f);
    UtDebugPrint("Progress -- Level activation complete!\n");
    return status;
}

int32_t RsResourceManager::CreateLevelInstances() {
    // Turns the caller's slot into an index by comparing addresses. The ranges then run from 0.6
    // to 0.7 for the global instances and from 0.7 to 1.0 for the level's own.
    const uint32_t slot = &CallerSlot() == &Slot(0) ? 0 : 1;
    return CreateSlotInstances(slot, 0.6f, 0.1f, 0.7f, 0.3f);
}

int32_t RsResourceManager::CreateSlotInstances(uint32_t slot, float globalBase, float globalSpan,
                                               float base, float span) {
    // An entry that could not be made or attached has been reported and
    // skipped; only a list that cannot be walked to its end fails the level.
    RsLevelSlot& target = Slot(slot);
    int32_t result = RS_OK;
    bool complete = true;
    // The global record is walked for each level and stays in its list, unlike the level's own
    // record below.
    if (RsFormRecord* global = RsState().engine.Lists().FindRaw(RsFourCC("InFm"))) {
        SetLoadProgressRange(globalBase, globalSpan);
        const int32_t walked = WalkInstanceData(global, slot, nullptr, &complete);
        if (!complete)
            result = walked;
    }
    if (RsFormRecord* own = target.lists.FindRaw(RsFourCC("InFm"))) {
        // If the global walk broke off, the level's own walk is skipped and the first failure is
        // returned.
        if (complete) {
            SetLoadProgressRange(base, span);
            const int32_t walked = WalkInstanceData(own, slot, nullptr, &complete);
            if (!complete)
                result = walked;
        }
        // Outside the test above, so the record is unlinked and freed even when its walk was
        // skipped or broke off.
        target.lists.Remove(own, true);
    }
    SetLoadProgressRange(0.0f, 0.0f);
    return result;
}
