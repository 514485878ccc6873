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
//                      separated by ";", the program folder added last unless
//                      one of them starts with it
//   dynamic paths      [R0Loc] "DynamicPath0" to "DynamicPath3" (empty: undefined)
// Common data, user data and the temporary folder are created when missing.
#pragma once

#include <cstdint>
#include <string>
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
// without checking that it exists. A relative path that is null, empty or
// ends with a separator gives the folder itself. False (out untouched) for
// an undefined location.
bool FlResolvePath(std::string* out, uint32_t location, const char* relative);
bool FlResolvePathW(std::string* out, uint32_t location, const char16_t* relative);

// Forgets every location (tests start again from here).
void R0LocationsReset();
