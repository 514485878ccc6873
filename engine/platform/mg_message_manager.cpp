#include "engine/platform/mg_message_manager.h"

#include <new>

namespace {
MgMessageDestinationMap* g_map = nullptr;
} // namespace

MgMessageDestinationMap::~MgMessageDestinationMap() {
    for (auto& entry : destinations)
        delete entry.second;
}

int32_t MgMessageManager::Start() {
    return 0;
}

int32_t MgMessageManager::SetupLevel() {
    DestroyLevel();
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
