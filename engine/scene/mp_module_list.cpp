// The module lists and the physics manager's passes.
#include "engine/scene/mp_module_list.h"

#include "engine/platform/r0_memory.h"
#include "engine/scene/mp_physics_manager.h"
#include "engine/scene/mp_physics_module.h"

#include <atomic>
#include <new>

int32_t MpModuleList::Find(MpPhysicsModule* module, uint32_t* index) const {
    const uint32_t count = GetCount();
    const MpPhysicsModule* const* items = GetData();
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] == module) {
            *index = i;
            return 0;
        }
    }
    *index = count;
    return MP_ERROR_NOT_FOUND;
}

int32_t MpModuleList::AddUnique(MpPhysicsModule* module) {
    uint32_t index = 0;
    if (Find(module, &index) == 0)
        return 0;
    // Add's negative answer is turned into the one error that callers of the list know.
    return Add(module) < 0 ? MP_ERROR_FULL : 0;
}

int32_t MpModuleList::Remove(MpPhysicsModule* module) {
    uint32_t index = 0;
    if (Find(module, &index) < 0)
        return MP_ERROR_NOT_FOUND;
    RemoveAt(index);
    // The count has already dropped, so it indexes the freed slot. Removing index 1 of 5 moves 2
    // to 4 down to 1 to 3, and slot 4 is nulled.
    GetData()[GetCount()] = nullptr;
    return 0;
}

namespace {

// The main thread reads the pending pointer (choosing a list compares its
// heap) while the loader thread sets it: both pointers are atomic.
std::atomic<MpModuleList*> g_active{nullptr};
std::atomic<MpModuleList*> g_pending{nullptr};

// A list lives in its heap: a reset of that heap forgets it.
void ForgetHeap(uint32_t heap) {
    // The heap index is read through the pointer, so this must be called while the heap's memory
    // is still readable. Only the pointers are dropped; no destructor runs.
    MpModuleList* active = g_active.load();
    if (active != nullptr && active->heap == heap)
        g_active.store(nullptr);
    MpModuleList* pending = g_pending.load();
    if (pending != nullptr && pending->heap == heap)
        g_pending.store(nullptr);
}

void HeldLists(R0MemHeldVisitor visit, void* context) {
    visit(g_active.load(), context);
    visit(g_pending.load(), context);
}

MpModuleList* NewList() {
    // A function static, so the listener is added once, when the first list is made, however many
    // lists follow.
    static const int32_t listening =
        R0MemAddResetListener("the physics module lists", ForgetHeap, HeldLists);
    (void)listening;
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    return new (std::nothrow) MpModuleList(heap);
}

// The pending list is chosen only when it came from the heap current at the call. Modules made
// while the next level loads in its own heap thus join that level's list, and others join the
// active one.
MpModuleList* ChosenList() {
    MpModuleList* pending = g_pending.load();
    if (pending != nullptr && pending->heap == R0MemGetCurrentHeap())
        return pending;
    return g_active.load();
}

} // namespace

int32_t MpPhysicsManagerReset(uint32_t) {
    g_active.store(nullptr);
    g_pending.store(nullptr);
    return 0;
}

void MpPhysicsManagerClearActive() {
    g_active.store(nullptr);
}

void MpPhysicsManagerClearPending() {
    g_pending.store(nullptr);
}

int32_t MpPhysicsManagerSetupNextLevel() {
    // One prepared list at a time: replacing it would lose the modules already registered there.
    if (g_pending.load() != nullptr)
        return MP_ERROR_PENDING_EXISTS;
    MpModuleList* list = NewList();
    g_pending.store(list);
    return list != nullptr ? 0 : MP_ERROR_NO_MEMORY;
}

int32_t MpPhysicsManagerSetupLevel() {
    // Takes and clears the pending list in one step, so it cannot be active and pending together.
    // Without a prepared list the level starts with an empty one.
    MpModuleList* pending = g_pending.exchange(nullptr);
    g_active.store(pending != nullptr ? pending : NewList());
    return 0;
}

int32_t MpPhysicsManagerRegisterModule(MpPhysicsModule* module) {
    MpModuleList* list = ChosenList();
    return list != nullptr ? list->AddUnique(module) : MP_ERROR_NOT_FOUND;
}

int32_t MpPhysicsManagerUnregisterModule(MpPhysicsModule* module) {
    MpModuleList* list = ChosenList();
    return list != nullptr ? list->Remove(module) : MP_ERROR_NOT_FOUND;
}

void MpPhysicsManagerUpdate(int32_t pass) {
    if (pass != 1 && pass != 2)
        return;
    for (uint32_t i = 0;; ++i) {
        // The list and its count are read afresh on each turn, because a module's update may add
        // or remove modules or change the active list.
        MpModuleList* list = g_active.load();
        if (list == nullptr || i >= list->GetCount())
            return;
        MpPhysicsModule* module = list->GetData()[i];
        if (module == nullptr)
            continue;
        if (pass == 1)
            module->PreCollisionUpdate();
        else
            module->PostCollisionUpdate();
    }
}
