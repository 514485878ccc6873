#include "engine/util/ut_standins.h"
#include "engine/host/host_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

#include <string>

int32_t FlFileManagerInit() { return 0; }


bool R0LocResolvePath(uint32_t location, const UtString& relative, bool mustBeFile, UtString* out) {
    uint32_t encoding = 0;
    const char* text = UtStrGetRawChars(relative.Buffer(), &encoding);
    if (!text || encoding != 0) return false;
    std::string path;
    if (location == R0_LOC_NATIVEPATH_ID) {
        if (text[0] != '/') return false;
        path = text;
    } else if (!FlResolvePath(&path, location, text)) {
        return false;
    }
    HostPathKind kind = HostPathGetKind(path.c_str());
    if (mustBeFile ? kind != HOST_PATH_FILE : kind == HOST_PATH_NONE) return false;
    *out = UtString(path.c_str());
    return true;
}
