// Where the sound system finds its files: plain sound files at a location,
// and sound banks named by the string tables, at the resource path.
#include "engine/platform/r0_sound_local.h"

bool R0LocResolvePath(uint32_t location, const char* relative, bool mustBeFile, std::string* out);

bool R0SoundResolveFile(uint32_t location, const char* name, std::string* path) {
    return name && *name && R0LocResolvePath(location, name, true, path);
}

bool R0SoundResolveBankFile(uint32_t stringId, std::string* path) {
    // No string table is registered before the scripting manager keeps them.
    (void)stringId;
    (void)path;
    return false;
}
