// Stand-ins for functions of the file layer that is not built yet.
#include "engine/host/host_file.h"
#include "engine/util/ut_string.h"

#include <cstdint>

// Only full native paths ("/...") resolve until the location table exists.
bool R0LocResolvePath(uint32_t location, const UtString& relative, bool mustBeFile, UtString* out) {
    uint32_t encoding = 0;
    const char* path = UtStrGetRawChars(relative.Buffer(), &encoding);
    if (location != 0x4000FFFE || encoding != 0 || !path || path[0] != '/') return false;
    HostPathKind kind = HostPathGetKind(path);
    if (mustBeFile ? kind != HOST_PATH_FILE : kind == HOST_PATH_NONE) return false;
    *out = relative;
    return true;
}
