/*
 * Keeps the tables that map location ids to folders, and fills them from the host's folders and
 * the program's ini file. R0LocationsStaticInit empties both tables, fills the static records in
 * order of kind and then the dynamic ones; R0LocGet afterwards hands out pointers into them. A
 * record without folders counts as no location. R0LocSetCurrentDirFolder later replaces the
 * current directory's folder in the same table, so holders of a record see the change.
 */
#include "engine/util/r0_location.h"

#include "engine/host/host_file.h"
#include "engine/host/host_process.h"
#include "engine/host/host_text.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_memory.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"

namespace {
// Indexed by kind, which is also the low half of a static location's id.
R0Location g_static[R0_LOC_STATIC_COUNT];
R0Location g_dynamic[R0_LOC_DYNAMIC_COUNT];

const char* const kSection = "R0Loc";
const char* const kResourcePath = "ResourcePath";
const char* const kDynamicPath[R0_LOC_DYNAMIC_COUNT] = {"DynamicPath0", "DynamicPath1",
                                                        "DynamicPath2", "DynamicPath3"};

std::string WithoutTrailingSeparator(std::string folder) {
    // The size test keeps the root "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool ProgramFolder(std::string* out) {
    std::string path;
    if (!HostProcessGetProgramPath(&path))
        return false;
    // A program directly under the root has its only "/" at 0, and cutting there would leave an
    // empty folder, so "/" is given instead.
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return false;
    *out = cut == 0 ? std::string("/") : path.substr(0, cut);
    return true;
}

bool EnsureDirectory(const std::string& folder) {
    std::string found;
    return R0LocCreateFolder(folder, &found);
}

// A folder as the system makes it a full path; kept as written when that fails.
std::string FullFolder(const std::string& folder) {
    std::string full;
    return WithoutTrailingSeparator(HostPathMakeFull(folder.c_str(), &full) ? full : folder);
}

// A data folder of the host, created when missing; empty when there is none.
std::string DataFolder(HostDataFolder which) {
    std::string folder;
    if (!HostGetDataFolder(which, &folder) || !EnsureDirectory(folder))
        return std::string();
    return WithoutTrailingSeparator(folder);
}

// Whether the path is the folder or lies inside it, compared without case
// over whole components.
bool IsFolderOrInside(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    // The prefix must end at a component boundary: with "/opt/game", "/opt/games" has 's' at index
    // 9 and fails, while "/opt/game/data" has '/' there and passes. The root is exempt because its
    // own "/" is the boundary.
    if (text.size() > prefix.size() && prefix != "/" && text[prefix.size()] != '/' &&
        text[prefix.size()] != '\\')
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        // Only A to Z are folded; other bytes of the UTF-8 text must match exactly.
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// Native (UTF-8) text of a string.
std::string NativeText(UtString& text) {
    // Changes the encoding of the caller's string. The encoding is asked for again afterwards,
    // since the text may still be 8-bit and then needs converting.
    UtStrSetEncoding(text.Buffer(), R0_TEXT_UTF8);
    uint32_t encoding = R0_TEXT_ANSI;
    const char* chars = UtStrGetRawChars(text.Buffer(), &encoding);
    if (chars == nullptr)
        return std::string();
    if (encoding == R0_TEXT_UTF8)
        return std::string(chars, text.Buffer()->length);
    return HostTextUtf8FromAnsi(chars); // refused conversion: the 8-bit text as it is
}

// Value of an [R0Loc] key of the program's ini file, native text.
std::string LocationKey(const char* key, const std::string& fallback) {
    UtString fallbackText(fallback.c_str(), R0_TEXT_UTF8);
    UtString value;
    if (R0ConfigReadString(UtString(kSection), UtString(key), &fallbackText, &value) != 0)
        return fallback;
    return NativeText(value);
}

bool FillFolderList(R0Location& location, const std::string& program) {
    const std::string list = LocationKey(kResourcePath, program);
    std::vector<std::string> folders;
    bool programListed = false;
    size_t start = 0;
    // The bound includes the size, so the text after the last ";" is handled too. "a;;b" gives
    // "a", an empty segment and "b"; empty segments are dropped, and an empty list leaves only the
    // program folder.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string segment = list.substr(start, end - start);
        if (!segment.empty()) {
            // Tested on the segment as written, before it is made a full path. A segment inside
            // the program folder counts as well as the folder itself.
            programListed = programListed || IsFolderOrInside(segment, program);
            folders.push_back(FullFolder(segment));
        }
        start = end + 1;
    }
    // Added last, so folders named in the ini file come first in the list.
    if (!programListed)
        folders.push_back(program);
    location.folders = folders;
    return true;
}

bool FillStatic(uint16_t kind) {
    R0Location& location = g_static[kind];
    location.kind = kind;
    location.folders.clear();
    std::string folder;
    switch (kind) {
    case R0_LOC_KIND_CURRENTDIR:
    case R0_LOC_KIND_APPDIR:
        if (!ProgramFolder(&folder))
            return false;
        break;
    case R0_LOC_KIND_COMMONDATA:
        folder = DataFolder(HOST_FOLDER_COMMON_DATA);
        break;
    case R0_LOC_KIND_USERDATA:
        folder = DataFolder(HOST_FOLDER_USER_DATA);
        break;
    case R0_LOC_KIND_TEMP:
        folder = DataFolder(HOST_FOLDER_TEMP);
        break;
    case R0_LOC_KIND_FOLDERLIST:
        // Reads the APPDIR record, which must already be filled, so the order of kinds matters to
        // R0LocationsStaticInit.
        return g_static[R0_LOC_KIND_APPDIR].folders.size() == 1 &&
               FillFolderList(location, g_static[R0_LOC_KIND_APPDIR].folders[0]);
    default:
        return false;
    }
    // DataFolder reports a failure as an empty folder; no empty entry may enter the list, because
    // R0LocGet takes a non-empty list as a usable location.
    if (folder.empty())
        return false;
    location.folders.push_back(folder);
    return true;
}
} // namespace

bool R0LocationsStaticInit() {
    R0LocationsReset();
    // The first kind that cannot be filled ends the set-up: records before it stay filled, the
    // dynamic ones stay empty.
    for (uint16_t kind = 0; kind < R0_LOC_STATIC_COUNT; ++kind)
        if (!FillStatic(kind))
            return false;
    for (uint32_t i = 0; i < R0_LOC_DYNAMIC_COUNT; ++i) {
        g_dynamic[i].kind = R0_LOC_KIND_FOLDERLIST;
        // A missing key is no error here; the record just keeps no folder and R0LocGet answers
        // null for it.
        std::string folder = LocationKey(kDynamicPath[i], std::string());
        if (!folder.empty())
            g_dynamic[i].folders.push_back(FullFolder(folder));
    }
    return true;
}

const R0Location* R0LocGet(uint32_t location) {
    const uint32_t index = location & 0xFFFF;
    const R0Location* record = nullptr;
    // The high half of the id selects the table and the low half the record, so 0x40000000 is
    // g_static[0]. An index past the table gives null.
    if ((location & 0xFFFF0000) == 0x40000000 && index < R0_LOC_STATIC_COUNT)
        record = &g_static[index];
    else if ((location & 0xFFFF0000) == R0_LOC_DYNAMICPATH_ID && index < R0_LOC_DYNAMIC_COUNT)
        record = &g_dynamic[index];
    return record != nullptr && !record->folders.empty() ? record : nullptr;
}

bool R0LocGetApplicationFileName(bool withoutExtension, UtString* out) {
    std::string path;
    if (out == nullptr || !HostProcessGetProgramPath(&path))
        return false;
    // Without a "/" the search gives npos, and npos + 1 wraps to 0, which keeps the whole text.
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (withoutExtension) {
        // Only the last extension goes: "tool.v2.exe" becomes "tool.v2".
        size_t dot = name.find_last_of('.');
        if (dot != std::string::npos)
            name.erase(dot);
    }
    UtString text(name.c_str(), R0_TEXT_UTF8); // stored as UTF-16
    UtStrSetEncoding(text.Buffer(), R0_TEXT_ANSI);
    *out = text;
    return true;
}

namespace {
// The first candidate of a relative path given as native (UTF-8) text.
bool ResolveNative(std::string* out, uint32_t location, const std::string& relative) {
    std::vector<std::string> candidates;
    if (!R0LocCandidates(location, relative, &candidates) || candidates.empty())
        return false;
    *out = candidates[0];
    return true;
}
} // namespace

bool FlResolvePath(std::string* out, uint32_t location, const char* relative) {
    return ResolveNative(out, location, HostTextUtf8FromAnsi(relative));
}

bool FlResolvePathW(std::string* out, uint32_t location, const char16_t* relative) {
    return ResolveNative(out, location, HostTextUtf8FromWide(relative));
}

// Empties the folder lists but keeps the records and their kinds, so pointers from R0LocGet stay
// valid while new lookups answer null.
void R0LocationsReset() {
    for (R0Location& location : g_static)
        location.folders.clear();
    for (R0Location& location : g_dynamic)
        location.folders.clear();
}

void R0LocSetCurrentDirFolder(const std::string& folder) {
    // The caller's heap is remembered and set again at the end, so its later allocations are not
    // moved to heap 0.
    const R0HeapIndex saved = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0); // the folder outlives any level heap
    g_static[R0_LOC_KIND_CURRENTDIR].kind = R0_LOC_KIND_CURRENTDIR;
    // Replaces the whole list by this one folder, stored as given, so the caller should pass a
    // full path.
    g_static[R0_LOC_KIND_CURRENTDIR].folders.assign(1, folder);
    R0MemSetCurrentHeap(saved);
}
