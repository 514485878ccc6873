// Stand-ins for resource services that are not built yet: the script
// natives' object, dictionary, texture and interface services, and the
// instances of an "InFm" record.
#include "engine/platform/rs_resource_manager.h"

ObBase* RsResourceManager::GetObject(int32_t) { return nullptr; }
ObBase* RsResourceManager::CreateObject(uint32_t) { return nullptr; }
UiInterface* RsResourceManager::CreateUiInterface(uint32_t, int32_t) { return nullptr; }

// Instance lists: turned into objects once the instancing is built.
int32_t RsResourceManager::ProcessInstanceData(RsFormRecord*, uint32_t, uint32_t* outHighest) {
    if (outHighest != nullptr)
        *outHighest = 0;
    return 0;
}
