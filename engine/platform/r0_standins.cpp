#include "engine/platform/r0_standins.h"

#include "engine/host/host_control.h"
#include "engine/host/host_process.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/sn_sound.h"
#include "engine/render/pr_state.h"

int32_t RsResourceManager::SortLookupTables() {
    return 0;
}
