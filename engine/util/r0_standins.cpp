// Stand-ins for functions of the file layer that is not built yet.
#include "engine/host/host_file.h"

#include <cstdint>
#include <string>

// Only full native paths resolve until the location table exists.
bool R0LocResolvePath(uint32_t location, const char* relative, bool mustBeFile, std::string* out) {
    if (location != 0x4000FFFE || !relative || relative[0] != '/') return false;
    HostPathKind kind = HostPathGetKind(relative);
    if (mustBeFile ? kind != HOST_PATH_FILE : kind == HOST_PATH_NONE) return false;
    *out = relative;
    return true;
}
