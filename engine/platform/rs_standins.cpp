// Stand-ins for resource services that are not built yet: interfaces.
#include "engine/platform/rs_resource_manager.h"

UiInterface* RsResourceManager::CreateUiInterface(uint32_t, int32_t) { return nullptr; }
