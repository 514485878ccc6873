// File system service.
//
// Native paths are UTF-8 with "/" as the separator; the engine maps its own
// names (8-bit or UTF-16 text, "\" accepted as a separator) to them before it
// calls here. Every function works on the real file system; tests point the
// data folders at a temporary tree through the environment variables named
// below, and can make every changing call fail (host_file_fake.h).
#pragma once

#include <cstdint>
#include <string>

// Open flags.
enum : uint32_t {
    HOST_FILE_READ = 0x01,
    HOST_FILE_WRITE = 0x02,
    HOST_FILE_CREATE = 0x04,    // created when missing
    HOST_FILE_TRUNCATE = 0x08,  // emptied when it exists
    HOST_FILE_EXCLUSIVE = 0x10, // no other open of the file may exist, and none may follow
};

// An open file. Opaque: the record behind it belongs to the service, whatever
// the system names open files with.
struct HostFile;
using HostFileHandle = HostFile*;
constexpr HostFileHandle HOST_FILE_INVALID = nullptr;

// The handle, or HOST_FILE_INVALID when the file cannot be opened or, for
// a shared open, another open holds it exclusively (and the reverse).
HostFileHandle HostFileOpen(const char* path, uint32_t flags);
void HostFileClose(HostFileHandle file);
// Bytes transferred, or -1 when the system call fails. Every call on the file
// (a null handle included) answers -1 or false for HOST_FILE_INVALID.
int64_t HostFileRead(HostFileHandle file, void* buffer, uint64_t bytes);
int64_t HostFileWrite(HostFileHandle file, const void* buffer, uint64_t bytes);
// Origin 0 start, 1 current, 2 end. The new position, or -1 when invalid.
// The service keeps the position itself: a query (offset 0 from the current
// position) asks nothing of the system.
int64_t HostFileSeek(HostFileHandle file, int64_t offset, int32_t origin);
// Size in bytes, or -1; the position is kept.
int64_t HostFileGetSize(HostFileHandle file);
bool HostFileSync(HostFileHandle file);

enum HostPathKind : int32_t {
    HOST_PATH_NONE = 0,
    HOST_PATH_FILE = 1,
    HOST_PATH_DIRECTORY = 2,
    HOST_PATH_OTHER = 3,
};

// What the path names, links followed.
HostPathKind HostPathGetKind(const char* path);
// Whether the path itself is a symbolic link.
bool HostPathIsLink(const char* path);

// When the exact path does not exist: an existing path that equals it with
// the letters of its components compared without case (ASCII), found into
// out. False when none exists (out unchanged).
bool HostPathFindCaseless(const char* path, std::string* out);

// A full path for the path: relative paths are taken relative to the
// process's current directory, "." and ".." components folded. The path need
// not exist. False when the current directory cannot be had.
bool HostPathMakeFull(const char* path, std::string* out);

bool HostDirCreate(const char* path);  // one level; false when it fails
bool HostDirRemove(const char* path);  // must be empty
bool HostFileRemove(const char* path); // a file or a link (never its target)
// Moves a file or directory; refuses an existing target.
bool HostFileMove(const char* from, const char* to);
// Renames a file over the target in one step, replacing it when it exists.
bool HostFileReplace(const char* from, const char* to);
// A second name (hard link) for an existing file; refuses an existing target.
bool HostFileLink(const char* from, const char* to);
// Whether the path names the open file itself (same device and inode).
bool HostFileIsPath(HostFileHandle file, const char* path);
// Writes a whole file so that it is either the old file or the new one,
// whatever happens meanwhile: the bytes go to a temporary sibling (the path
// with ".new~" added), which is synced and then takes the path's place in
// one step. False when any step fails; the file at the path is then
// unchanged and the sibling removed.
bool HostFileWriteReplacing(const char* path, const void* data, uint64_t size);

// Windows file-name pattern matching: "*" any run, "?" one character,
// letters compared without case (ASCII); "*.*" and any pattern ending in
// ".*" also match names without an extension, a pattern ending in "." names
// without a dot.
bool HostPathMatchPattern(const char* pattern, const char* name);

// Directory listing, "." and ".." left out.
struct HostDir;
struct HostDirEntry {
    std::string name;
    bool isDirectory; // links followed
    bool isLink;
    uint64_t size;
};
HostDir* HostDirOpen(const char* path);            // null when it cannot be listed
bool HostDirRead(HostDir* dir, HostDirEntry* out); // false at the end
void HostDirClose(HostDir* dir);

// The data folders: user data (XDG_DATA_HOME, else ~/.local/share), common
// data (MEADOW_COMMON_DATA, else "Meadow Common" in the user data) and the
// temporary folder (TMPDIR, else /tmp); relative settings are ignored as the
// XDG rules ask. No trailing separator. False when none can be had.
enum HostDataFolder : uint32_t {
    HOST_FOLDER_COMMON_DATA = 0,
    HOST_FOLDER_USER_DATA = 1,
    HOST_FOLDER_TEMP = 2,
};
bool HostGetDataFolder(HostDataFolder folder, std::string* out);
