// Directories, the current and working directory, and directory listing.
//
// Paths are the engine's text as for the file functions (fl_file.h). The
// working directory is a (location, relative path) pair the data records
// build their paths on; it is (R0_LOC_APPDIR_ID, empty) once the file
// manager is initialised.
#pragma once

#include <cstdint>

class UtString;
struct FlDirSearch;

// Error codes.
enum : int32_t {
    FL_ERR_NO_DIRECTORY = -5,
    FL_ERR_NO_LOCATION = -10007,
    FL_ERR_DIR_NOT_REMOVED = -10008,
};

// With the calling thread on heap 0 for the call: the working directory
// becomes (R0_LOC_APPDIR_ID, empty). 0, or FL_ERR_NO_LOCATION.
int32_t FlFileManagerInit();
// The same at a level's set-up; returns 0.
int32_t FlResetWorkingDir();

// Some folder of the location holds that directory.
bool FlDirExists(uint32_t location, const char* path);
bool FlDirExistsStr(uint32_t location, const UtString& path);
// Creates the directory and its missing parents, trying the location's
// folders in order (without a path only the first); true when it exists
// afterwards.
bool FlCreateDir(uint32_t location, const UtString& path);
// Removes the empty directory, trying the location's folders in order
// (without a path only the first).
bool FlRemoveDir(uint32_t location, const UtString& path);
// recursive: FlDeleteDirTree; otherwise FlRemoveDir, FL_ERR_DIR_NOT_REMOVED
// when it fails. 0 on success.
int32_t FlRemoveDirectory(uint32_t location, const UtString& path, bool recursive);
// Deletes the directory with everything in it. Links inside are removed,
// never followed; a path that is itself a link loses only the link. An empty
// path and the folder of a location (or a folder holding one) are refused
// with FL_ERR_DIR_NOT_REMOVED. 0, FL_ERR_NO_DIRECTORY or
// FL_ERR_DIR_NOT_REMOVED (a file that cannot be deleted is left, and then the
// directory cannot be removed).
int32_t FlDeleteDirTree(uint32_t location, const UtString& path);

// When the directory exists, its full path becomes the current directory's
// folder.
bool FlSetCurrentDir(uint32_t location, const UtString* path);
void FlGetWorkingDir(uint32_t* location, UtString* path);
// FlSetCurrentDir first (FL_ERR_NO_LOCATION when the directory does not
// exist); then a location other than R0_LOC_CURRENTDIR_ID becomes the working
// directory with the path (empty for none), while for R0_LOC_CURRENTDIR_ID a
// non-empty path is appended to the working path ("/" between).
int32_t FlSetWorkingDir(uint32_t location, const UtString* path);

// Lists the entries of a folder that match a name pattern (Windows rules:
// "*.*" matches every name), "." and ".." left out, in the order of their
// names compared without case. Nothing is read before First.
class FlDirIterator {
  public:
    // No subdirectory (or an empty one) lists the location's first folder;
    // a missing one lists nothing. No pattern means "*.*". With wideNames
    // the names come as UTF-16, otherwise as 8-bit text.
    FlDirIterator(uint32_t location, const UtString* subdirectory, const UtString* pattern,
                  bool wideNames);
    virtual ~FlDirIterator();
    FlDirIterator(const FlDirIterator&) = delete;
    FlDirIterator& operator=(const FlDirIterator&) = delete;

    virtual void First(); // (re)starts; done when nothing matches
    virtual void Next();
    virtual bool IsDone() const;
    virtual void GetName(UtString* out) const; // empty when done
    virtual uint32_t GetSize() const;          // low 32 bits; 0 when done
    virtual bool IsFile() const;
    virtual bool IsDirectory() const;

  private:
    FlDirSearch* m_search; // null when the folder did not resolve
    bool m_done;
};
