// File locations.
//
// Every file the engine opens is named by a location id and a path relative
// to that location. A location has one folder, or a list of folders searched
// in order; the table is filled once at start-up by R0LocationsStaticInit.
//
// Folders are native paths (UTF-8, "/" separators, no trailing separator).
// Relative paths are the engine's 8-bit text; "/" and "\" both separate their
// components.
//
// Folders of the fixed locations on this platform:
//   current directory  the program folder until changed
//   program folder     the folder of the program file (HostProcessGetProgramPath)
//   common data, user data, temporary folder: the host's data folders
//                      (HostGetDataFolder)
//   resource path      [R0Loc] "ResourcePath" of the program's ini file: folders
//                      separated by ";" (empty ones skipped), the program
//                      folder added last unless one of them is the program
//                      folder or lies inside it
//   dynamic paths      [R0Loc] "DynamicPath0" to "DynamicPath3" (empty: undefined)
// Common data, user data and the temporary folder are created when missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class UtString;

constexpr uint32_t R0_LOC_CURRENTDIR_ID = 0x40000000;
constexpr uint32_t R0_LOC_APPDIR_ID = 0x40000001;
constexpr uint32_t R0_LOC_COMMONDATA_ID = 0x40000002;
constexpr uint32_t R0_LOC_USERDATA_ID = 0x40000003;
constexpr uint32_t R0_LOC_TEMP_ID = 0x40000004;
constexpr uint32_t R0_LOC_RESOURCEPATH_ID = 0x40000005;
constexpr uint32_t R0_LOC_NATIVEPATH_ID = 0x4000FFFE;
constexpr uint32_t R0_LOC_DYNAMICPATH_ID = 0x20000000; // + 0 to 3

constexpr uint32_t R0_LOC_STATIC_COUNT = 6;
constexpr uint32_t R0_LOC_DYNAMIC_COUNT = 4;

// Location kinds.
enum : uint16_t {
    R0_LOC_KIND_CURRENTDIR = 0,
    R0_LOC_KIND_APPDIR = 1,
    R0_LOC_KIND_COMMONDATA = 2,
    R0_LOC_KIND_USERDATA = 3,
    R0_LOC_KIND_TEMP = 4,
    R0_LOC_KIND_FOLDERLIST = 5,
};

struct R0Location {
    uint16_t kind;
    std::vector<std::string> folders; // empty: undefined
};

// Fills the static locations in order (stopping at the first that fails),
// then reads the dynamic paths. True when every static location was filled.
// The dynamic and resource-path folders need the program's ini file, which
// can be read once the program folder is known.
bool R0LocationsStaticInit();

// The location record of an id, or null for an undefined location.
const R0Location* R0LocGet(uint32_t location);

// The program file's name without folder (8-bit text); with
// withoutExtension, also without the text from its last ".". False when the
// name is not available (out untouched).
bool R0LocGetApplicationFileName(bool withoutExtension, UtString* out);

// The native path of a relative path under the location's first folder,
// without checking that it exists (false, as everywhere, for a relative path
// with a ".." component). A relative path that is null, empty or
// ends with a separator gives the folder itself. False (out untouched) for
// an undefined location.
bool FlResolvePath(std::string* out, uint32_t location, const char* relative);
bool FlResolvePathW(std::string* out, uint32_t location, const char16_t* relative);

// Forgets every location (tests start again from here).
void R0LocationsReset();

// --- Resolving with a check -------------------------------------------------
//
// Relative paths may use "/" or "\" between components; a ".." component is
// refused (a path never leaves its location). When a location lists several
// folders, each is tried in order and the first for which the check holds
// gives the answer; without a relative path only the first folder is tried.
// When the exact path is missing, a path that differs from it only in the
// case of letters is taken.

class UtString;

enum R0LocCheck : uint32_t {
    R0_LOC_CHECK_FILE = 0,   // names an existing file
    R0_LOC_CHECK_FOLDER = 1, // its folder part is an existing directory
    R0_LOC_CHECK_DIR = 2,    // names an existing directory
};

// The one rule for a name that becomes part of a path, used wherever such
// a name is taken. A component is safe when it is not empty, "." or "..",
// holds no separator ("/" or "\"), no ":" and no NUL, and has at most
// R0_NAME_COMPONENT_MAX code units (no file system holds a longer name).
constexpr size_t R0_NAME_COMPONENT_MAX = 255;
bool R0NameIsSafeComponent(std::string_view name);
bool R0NameIsSafeComponent(std::u16string_view name);
// A relative path that stays inside its location: not empty, and every
// component between separators ("/" or "\") is safe. So no root, no "..",
// no "." or empty component (a doubled or a trailing separator), no drive
// and no NUL.
bool R0PathIsInside(std::string_view path);

// Engine relative text (UTF-8, "/" or "\" separators) to native components
// joined with "/"; empty for none (also for a path ending with a separator:
// the location's folder itself). Separators at the start and doubled ones
// name nothing and are dropped; what remains must be R0PathIsInside, else
// false.
bool R0LocNativeRelative(const std::string& relative, std::string* out);

// The native paths (location, relative UTF-8 path) may name, in the order
// they are tried. R0_LOC_NATIVEPATH_ID takes a path starting with "/" as it
// is; any other path is taken under the current directory, with a warning
// trace. False for an undefined location or a refused relative path.
bool R0LocCandidates(uint32_t location, const std::string& relative, std::vector<std::string>* out);

// The first of those that passes the check.
bool R0LocResolveNative(uint32_t location, const std::string& relative, R0LocCheck check,
                        std::string* out);

// The same for an engine string: mustBeFile checks that the path names an
// existing file, otherwise that its folder exists. The full path comes back
// 8-bit when the relative path was 8-bit and the path fits that code page,
// else UTF-16. False also when the full path does not fit out.
bool R0LocResolvePath(uint32_t location, const UtString& relative, bool mustBeFile, UtString* out);

// Native (UTF-8) text of an engine string: 8-bit (Windows-1252) or UTF-16;
// false for any other encoding or a NUL inside the text. The encoding it
// had is stored when asked.
bool R0LocNativeFromString(const UtString& text, std::string* out, uint32_t* encoding = nullptr);
// Native text of NUL-terminated 8-bit text (null: empty).
std::string R0LocNativeFromAnsi(const char* text);
// Engine string of native text: 8-bit when asked and the text fits that code
// page, else UTF-16. False when out is a fixed buffer the text does not fit.
bool R0LocStringFromNative(const std::string& native, uint32_t encoding, UtString* out);

// Whether the native path is the folder of a location, or holds one.
bool R0LocIsLocationRoot(const std::string& native);

// Makes the native folder the current directory's (kept on heap 0).
void R0LocSetCurrentDirFolder(const std::string& folder);

// Creates the native folder and its missing parents; found receives the
// folder as it exists (an existing one may differ in case). False when it
// cannot be made.
bool R0LocCreateFolder(const std::string& native, std::string* found);
