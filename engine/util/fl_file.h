// Files named by (location, relative path).
//
// Paths are the engine's text: 8-bit (Windows-1252) or UTF-16 strings, with
// "/" or "\" between components; see r0_location.h for how they resolve. An
// open-file record comes from heap 0 whatever the calling thread's current
// heap, so a file opened on the loading thread can be read and closed on the
// main thread.
#pragma once

#include "engine/host/host_file.h"

#include <cstdint>

class UtString;

// Open modes.
enum : uint32_t {
    FL_FILE_WRITE = 0x01,          // read and write, not shared
    FL_FILE_APPEND = 0x02,         // read and write, not shared, positioned at the end
    FL_FILE_READ = 0x04,           // read access is always granted
    FL_FILE_CREATE = 0x10,         // read and write; an existing file is emptied
    FL_FILE_OPEN_OR_CREATE = 0x20, // read and write; created when missing
    FL_FILE_OVERLAPPED = 0x40,     // no effect on this platform
};

struct FlFile {
    HostFileHandle handle;
    uint32_t reserved; // 0
};

// Without FL_FILE_CREATE or FL_FILE_OPEN_OR_CREATE the file must exist,
// otherwise only its folder. Without write or append other readers may open
// the file too; with either no one else may. Null when the path does not
// resolve or the system refuses.
FlFile* FlFileOpen(uint32_t location, const char* path, uint32_t mode);
FlFile* FlFileOpen(uint32_t location, const UtString& path, uint32_t mode);
void FlFileClose(FlFile* file); // null does nothing

// Whole items transferred (0 for an item size of 0 or a failed system call);
// a partial last item moves the position but is not counted.
uint32_t FlFileRead(FlFile* file, void* buffer, uint32_t itemSize, uint32_t count);
uint32_t FlFileWrite(FlFile* file, const void* buffer, uint32_t itemSize, uint32_t count);
// Origin 1 from the current position, 2 from the end, any other from the
// start. False when the position would be invalid (position unchanged).
bool FlFileSeek(FlFile* file, int32_t offset, int32_t origin);
bool FlFileSetPos(FlFile* file, int32_t offset, int32_t origin);
uint32_t FlFileTell(FlFile* file);
// Size in bytes, the position kept; FL_ERR_NO_SIZE (-1) when it cannot be
// had or exceeds 2^31 - 1.
constexpr int32_t FL_ERR_NO_SIZE = -1;
int32_t FlFileGetSize(FlFile* file);

bool FlFileExists(uint32_t location, const char* path);
bool FlFileExistsStr(uint32_t location, const UtString& path);
bool FlFileDelete(uint32_t location, const char* path); // the file must exist
bool FlFileDeleteStr(uint32_t location, const UtString& path);
// Moves an existing file to a new path under the same location whose folder
// exists; refuses an existing target. FlFileMove is the same function.
bool FlFileRename(uint32_t location, const UtString& oldPath, const UtString& newPath);
bool FlFileMove(uint32_t location, const UtString& oldPath, const UtString& newPath);

// Writes the whole data to a file in one step for readers: the data goes to
// a temporary file beside it, which then takes the file's place (created or
// replaced). On failure the old file is left as it was.
bool FlFileReplace(uint32_t location, const UtString& path, const void* data, uint32_t size);

// Lock files: a file whose presence under its name marks an operation under
// way in some program, and whose exclusive lock, held by that program while
// the operation runs and dropped by the system when it ends (a crash
// included), tells a live holder from a crash's leftover.
enum : int32_t {
    FL_LOCK_DONE = 0,    // made and held (create), or no lock file is left (clear)
    FL_LOCK_BUSY = 1,    // the name exists (create), or another holder has it (clear)
    FL_LOCK_FAILED = -1, // could not be made, or a leftover could not be removed
};
// Makes the lock file, locked before it appears under its name: the data goes
// to a temporary sibling of a unique name ending in ".new~", held exclusively,
// which is then linked to the path (refused when the path exists) and its
// temporary name removed. FL_LOCK_DONE with the held file in *out.
int32_t FlLockFileCreate(uint32_t location, const UtString& path, const void* data, uint32_t size,
                         FlFile** out);
// When a lock file exists: its lock is tried without waiting; a refusal means
// a live holder (FL_LOCK_BUSY); a lock taken means a leftover, removed once
// the name is seen, lock held, to still name the locked file (otherwise the
// check starts again).
int32_t FlLockFileClearLeftover(uint32_t location, const UtString& path);
// Removes the name, when it still names the held file, then drops the lock
// and closes the file. False when the name could not be removed.
bool FlLockFileRelease(uint32_t location, const UtString& path, FlFile* lock);

// The text after the last "/" (or, with none, after the last "\"); the whole
// path with neither. False when the path ends with the separator.
bool FlGetFileName(const UtString& path, UtString* out);
// The text from the last "." of the file name (dot included); false and an
// empty text when the file name holds no ".".
bool FlGetExtension(const UtString& path, UtString* out);
