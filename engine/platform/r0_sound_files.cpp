// Where the sound system finds its files: plain sound files at a location,
// and sound banks named by the string tables, at the resource path.
#include "engine/platform/r0_sound_local.h"
#include "engine/platform/r0_text.h"
#include "engine/platform/rs_string_table.h"
#include "engine/util/r0_location.h"

bool R0SoundResolveFile(uint32_t location, const char* name, UtString* path) {
    return name && *name && R0LocResolvePath(location, UtString(name), true, path);
}

bool R0SoundResolveBankFile(uint32_t stringId, UtString* path) {
    const RsStoredString* entry = RsStringTableGetEntry(stringId);
    if (!entry)
        return false;
    UtString name(entry->text, entry->encoding == R0_TEXT_UTF16 ? R0_TEXT_UTF16 : R0_TEXT_ANSI);
    return R0LocResolvePath(R0_LOC_RESOURCEPATH_ID, name, true, path);
}

const void* R0SoundKitName(UtString* path, uint32_t* kitMode) {
    uint32_t encoding = R0_TEXT_ANSI;
    const char* chars = UtStrGetRawChars(path->Buffer(), &encoding);
    if (!chars || (encoding != R0_TEXT_ANSI && encoding != R0_TEXT_UTF16))
        return nullptr;
    if (encoding == R0_TEXT_UTF16)
        *kitMode |= HOST_AUDIO_UNICODE;
    return chars;
}
