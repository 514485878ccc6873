#include "engine/platform/r0_standins.h"

#include "engine/host/host_control.h"
#include "engine/host/host_process.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/sn_sound.h"
#include "engine/render/pr_state.h"

void R0GraphicsSystemShutDown() { R0GraphicsSetDisplayMode(R0_DISPLAY_MODE_SYSTEM); }

int32_t RsResourceManager::SortLookupTables() { return 0; }

