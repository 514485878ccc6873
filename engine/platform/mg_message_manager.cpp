#include "engine/platform/mg_message_manager.h"

#include "engine/platform/r0_memory.h"

#include <new>

namespace {
MgMessageDestinationMap* g_map = nullptr;
uint32_t g_mapHeap = 0;

// The level's map is made in the level's heap: a reset of that heap forgets
// it (its memory goes with the heap), whoever resets the heap.
void ForgetHeap(uint32_t heap) {
    if (g_map != nullptr && g_mapHeap == heap)
        g_map = nullptr;
}
void HeldMap(R0MemHeldVisitor visit, void* context) {
    if (g_map != nullptr)
        visit(g_map, context);
}
} // namespace

MgMessageDestinationMap::~MgMessageDestinationMap() {
    for (auto& entry : destinations)
        delete entry.second;
}

int32_t MgMessageManager::Start() {
    return 0;
}

int32_t MgMessageManager::SetupLevel() {
    static const int32_t listening = R0MemAddResetListener("the message map", ForgetHeap, HeldMap);
    (void)listening;
    DestroyLevel();
    g_mapHeap = R0MemGetCurrentHeap();
    g_map = new (std::nothrow) MgMessageDestinationMap();
    return g_map != nullptr ? 0 : MG_ERR_NO_MEMORY;
}

void MgMessageManager::DestroyLevel() {
    delete g_map;
    g_map = nullptr;
}

int32_t MgMessageManager::Update() {
    if (g_map == nullptr)
        return MG_ERR_NO_MAP;
    for (auto& entry : g_map->destinations)
        if (entry.second != nullptr)
            entry.second->Update();
    return 0;
}

MgMessageDestinationMap* MgMessageManager::GetDestinationMap() {
    return g_map;
}
