/*
 * Gives the resource manager's lookup-table sort a body that sorts nothing and reports 0.
 */
#include "engine/platform/rs_resource_manager.h"

int32_t RsResourceManager::SortLookupTables() {
    return 0;
}
