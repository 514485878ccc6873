// Stand-ins for resource services that are not built yet: interfaces and
// the instances of an "InFm" record.
#include "engine/platform/rs_resource_manager.h"

UiInterface* RsResourceManager::CreateUiInterface(uint32_t, int32_t) { return nullptr; }

// Instance lists: turned into objects once the instancing is built.
int32_t RsResourceManager::ProcessInstanceData(RsFormRecord*, uint32_t, uint32_t* outHighest) {
    if (outHighest != nullptr)
        *outHighest = 0;
    return 0;
}
