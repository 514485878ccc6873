/*
 * Works on files named by location and relative path, keeps lock files, and cuts names and
 * extensions out of path text. Calls that take a location turn the path into native text, resolve
 * it through R0LocResolveNative and pass the full path to the host layer. Open files are FlFile
 * records from heap 0, given back by FlFileClose. The lock calls rely on a handle held
 * exclusively, and remove the lock's name while that handle is still open. FlLockFileCreate
 * reports any existing name as busy, so a crash's leftover has to go through
 * FlLockFileClearLeftover first.
 */
#include "engine/util/fl_file.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

#include <atomic>
#include <new>
#include <string>

namespace {
// Modes that may create a file resolve with only the folder checked, because the file itself may
// be missing. Mode 0x11 (write and create) ends up as read, write, exclusive, create and truncate;
// 0x10 alone gives the same without exclusive.
FlFile* OpenNative(uint32_t location, const std::string& path, uint32_t mode) {
    const bool creates = (mode & (FL_FILE_CREATE | FL_FILE_OPEN_OR_CREATE)) != 0;
    std::string full;
    if (!R0LocResolveNative(location, path, creates ? R0_LOC_CHECK_FOLDER : R0_LOC_CHECK_FILE,
                            &full))
        return nullptr;
    uint32_t flags = HOST_FILE_READ;
    if (mode & (FL_FILE_WRITE | FL_FILE_APPEND | FL_FILE_CREATE | FL_FILE_OPEN_OR_CREATE))
        flags |= HOST_FILE_WRITE;
    if (mode & (FL_FILE_WRITE | FL_FILE_APPEND))
        flags |= HOST_FILE_EXCLUSIVE;
    if (mode & FL_FILE_CREATE)
        flags |= HOST_FILE_CREATE | HOST_FILE_TRUNCATE;
    if (mode & FL_FILE_OPEN_OR_CREATE)
        flags |= HOST_FILE_CREATE;

    // The record is allocated before the file is opened, so running out of memory cannot leave a
    // file already created or emptied.
    void* block = R0MemAllocFromHeap(sizeof(FlFile), 0);
    if (block == nullptr)
        return nullptr;
    HostFileHandle handle = HostFileOpen(full.c_str(), flags);
    // An append open that cannot reach the end counts as a failed open, since writing would
    // otherwise begin at the start.
    if (handle == HOST_FILE_INVALID ||
        ((mode & FL_FILE_APPEND) && HostFileSeek(handle, 0, 2) < 0)) {
        HostFileClose(handle);
        R0MemFreeFromHeap(block, 0);
        return nullptr;
    }
    return new (block) FlFile{handle, 0};
}

bool Exists(uint32_t location, const std::string& path) {
    std::string full;
    return R0LocResolveNative(location, path, R0_LOC_CHECK_FILE, &full);
}

bool Delete(uint32_t location, const std::string& path) {
    std::string full;
    return R0LocResolveNative(location, path, R0_LOC_CHECK_FILE, &full) &&
           HostFileRemove(full.c_str());
}
} // namespace

FlFile* FlFileOpen(uint32_t location, const char* path, uint32_t mode) {
    return OpenNative(location, R0LocNativeFromAnsi(path), mode);
}

FlFile* FlFileOpen(uint32_t location, const UtString& path, uint32_t mode) {
    std::string native;
    return R0LocNativeFromString(path, &native) ? OpenNative(location, native, mode) : nullptr;
}

void FlFileClose(FlFile* file) {
    if (file == nullptr)
        return;
    // The handle lives in the record, so it is closed before the block goes back to heap 0, where
    // OpenNative and WrapHandle take it from.
    HostFileClose(file->handle);
    R0MemFreeFromHeap(file, 0);
}

uint32_t FlFileRead(FlFile* file, void* buffer, uint32_t itemSize, uint32_t count) {
    if (file == nullptr || buffer == nullptr || itemSize == 0 || count == 0)
        return 0;
    // The product is formed in 64 bits: 65536 items of 65536 bytes would wrap to 0 in 32. If 10
    // bytes arrive for items of 4, the result is 2.
    int64_t bytes = HostFileRead(file->handle, buffer, uint64_t(itemSize) * count);
    return bytes <= 0 ? 0 : static_cast<uint32_t>(uint64_t(bytes) / itemSize);
}

uint32_t FlFileWrite(FlFile* file, const void* buffer, uint32_t itemSize, uint32_t count) {
    if (file == nullptr || buffer == nullptr || itemSize == 0 || count == 0)
        return 0;
    int64_t bytes = HostFileWrite(file->handle, buffer, uint64_t(itemSize) * count);
    return bytes <= 0 ? 0 : static_cast<uint32_t>(uint64_t(bytes) / itemSize);
}

bool FlFileSeek(FlFile* file, int32_t offset, int32_t origin) {
    if (file == nullptr)
        return false;
    int32_t whence = origin == 1 || origin == 2 ? origin : 0;
    return HostFileSeek(file->handle, offset, whence) >= 0;
}

bool FlFileSetPos(FlFile* file, int32_t offset, int32_t origin) {
    return FlFileSeek(file, offset, origin);
}

uint32_t FlFileTell(FlFile* file) {
    if (file == nullptr)
        return 0;
    // Seeking by 0 from the current position reports it without moving.
    int64_t position = HostFileSeek(file->handle, 0, 1);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

int32_t FlFileGetSize(FlFile* file) {
    if (file == nullptr)
        return FL_ERR_NO_SIZE;
    const int64_t size = HostFileGetSize(file->handle);
    // A size of 2147483648 no longer fits the signed result and gives FL_ERR_NO_SIZE instead of a
    // negative number.
    return size < 0 || size > INT32_MAX ? FL_ERR_NO_SIZE : static_cast<int32_t>(size);
}

bool FlFileExists(uint32_t location, const char* path) {
    return Exists(location, R0LocNativeFromAnsi(path));
}

bool FlFileExistsStr(uint32_t location, const UtString& path) {
    std::string native;
    return R0LocNativeFromString(path, &native) && Exists(location, native);
}

bool FlFileDelete(uint32_t location, const char* path) {
    return Delete(location, R0LocNativeFromAnsi(path));
}

bool FlFileDeleteStr(uint32_t location, const UtString& path) {
    std::string native;
    return R0LocNativeFromString(path, &native) && Delete(location, native);
}

bool FlFileRename(uint32_t location, const UtString& oldPath, const UtString& newPath) {
    std::string oldNative, newNative, from, to;
    // The old path must name an existing file, the new one only needs its folder. An existing
    // target is not looked for here; refusing it is left to HostFileMove.
    return R0LocNativeFromString(oldPath, &oldNative) &&
           R0LocNativeFromString(newPath, &newNative) &&
           R0LocResolveNative(location, oldNative, R0_LOC_CHECK_FILE, &from) &&
           R0LocResolveNative(location, newNative, R0_LOC_CHECK_FOLDER, &to) &&
           HostFileMove(from.c_str(), to.c_str());
}

bool FlFileMove(uint32_t location, const UtString& oldPath, const UtString& newPath) {
    return FlFileRename(location, oldPath, newPath);
}

bool FlFileReplace(uint32_t location, const UtString& path, const void* data, uint32_t size) {
    std::string native, full;
    // Null data is accepted only with size 0, which writes an empty file. A directory under the
    // name is refused before anything is written.
    if ((data == nullptr && size != 0) || !R0LocNativeFromString(path, &native) ||
        !R0LocResolveNative(location, native, R0_LOC_CHECK_FOLDER, &full) ||
        HostPathGetKind(full.c_str()) == HOST_PATH_DIRECTORY)
        return false;
    return HostFileWriteReplacing(full.c_str(), data, size);
}

namespace {
// The full native path of (location, path) whose folder exists.
bool LockPath(uint32_t location, const UtString& path, std::string* full) {
    std::string native;
    return R0LocNativeFromString(path, &native) &&
           R0LocResolveNative(location, native, R0_LOC_CHECK_FOLDER, full);
}

// Takes over the handle: when no record can be allocated it is closed here, so the caller must not
// close it again.
FlFile* WrapHandle(HostFileHandle handle) {
    void* block = R0MemAllocFromHeap(sizeof(FlFile), 0);
    if (block == nullptr) {
        HostFileClose(handle);
        return nullptr;
    }
    return new (block) FlFile{handle, 0};
}

// Atomic, so threads of this program draw different numbers. Another program counts from 0 too and
// can reach the same name, which is why several attempts are made. For "a.lck" the first name is
// "a.lck.0.new~".
std::atomic<uint32_t> g_lockTemporaries{0};
constexpr uint32_t kLockAttempts = 16;
} // namespace

int32_t FlLockFileCreate(uint32_t location, const UtString& path, const void* data, uint32_t size,
                         FlFile** out) {
    std::string full;
    if (out == nullptr || (data == nullptr && size != 0) || !LockPath(location, path, &full))
        return FL_LOCK_FAILED;
    *out = nullptr;
    // A link counts as taken even when its kind reads as none. This is only an early answer: a
    // name that appears after it is still caught by HostFileLink below.
    if (HostPathGetKind(full.c_str()) != HOST_PATH_NONE || HostPathIsLink(full.c_str()))
        return FL_LOCK_BUSY;
    // A temporary name another program holds (or is about to lock) is
    // refused by the exclusive open: the next name is tried.
    HostFileHandle handle = HOST_FILE_INVALID;
    std::string temporary;
    for (uint32_t attempt = 0; attempt < kLockAttempts && handle == HOST_FILE_INVALID; ++attempt) {
        temporary = full + "." + std::to_string(g_lockTemporaries++) + ".new~";
        handle = HostFileOpen(temporary.c_str(), HOST_FILE_WRITE | HOST_FILE_CREATE |
                                                     HOST_FILE_TRUNCATE | HOST_FILE_EXCLUSIVE);
    }
    if (handle == HOST_FILE_INVALID)
        return FL_LOCK_FAILED;
    // Contents are written in full and synced before the link, so the lock never shows under its
    // name with partial data.
    const bool written =
        (size == 0 || HostFileWrite(handle, data, size) == int64_t(size)) && HostFileSync(handle);
    int32_t result = FL_LOCK_FAILED;
    // A refused link with the name now present means another program got there first, hence busy;
    // with no such name it is a plain failure.
    if (written && HostFileLink(temporary.c_str(), full.c_str()))
        result = FL_LOCK_DONE;
    else if (written && HostPathGetKind(full.c_str()) != HOST_PATH_NONE)
        result = FL_LOCK_BUSY;
    // The temporary name goes in every outcome, while the handle is still held. After a successful
    // link the file lives on under the lock's name.
    HostFileRemove(temporary.c_str());
    if (result != FL_LOCK_DONE) {
        HostFileClose(handle);
        return result;
    }
    *out = WrapHandle(handle);
    // WrapHandle has already closed the handle, so the name would stay behind as a leftover
    // without a holder; it is taken away again.
    if (*out == nullptr) {
        HostFileRemove(full.c_str());
        return FL_LOCK_FAILED;
    }
    return FL_LOCK_DONE;
}

int32_t FlLockFileClearLeftover(uint32_t location, const UtString& path) {
    std::string full;
    if (!LockPath(location, path, &full))
        return FL_LOCK_DONE; // without its folder there is no lock file
    // A round is repeated when the file vanishes or the name changes hands between two steps. The
    // limit keeps programs that constantly make new locks from holding the caller here.
    for (uint32_t attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (HostPathGetKind(full.c_str()) == HOST_PATH_NONE && !HostPathIsLink(full.c_str()))
            return FL_LOCK_DONE;
        HostFileHandle handle = HostFileOpen(full.c_str(), HOST_FILE_READ | HOST_FILE_EXCLUSIVE);
        if (handle == HOST_FILE_INVALID) {
            if (HostPathGetKind(full.c_str()) == HOST_PATH_NONE)
                continue; // gone meanwhile
            // A regular file that refuses the exclusive open has a live holder; something else
            // under the name, such as a directory, cannot be cleared as a lock.
            return HostPathGetKind(full.c_str()) == HOST_PATH_FILE ? FL_LOCK_BUSY : FL_LOCK_FAILED;
        }
        // Held: nobody else can be adding under this file. Removed only when
        // the name still names it; a new lock made meanwhile is checked anew.
        if (HostFileIsPath(handle, full.c_str())) {
            // Removal comes before the close, so the lock covers it and nobody can take the file
            // in between.
            const bool removed = HostFileRemove(full.c_str());
            HostFileClose(handle);
            return removed ? FL_LOCK_DONE : FL_LOCK_FAILED;
        }
        HostFileClose(handle);
    }
    // The name kept changing through all attempts, so others are actively using it.
    return FL_LOCK_BUSY;
}

bool FlLockFileRelease(uint32_t location, const UtString& path, FlFile* lock) {
    if (lock == nullptr)
        return false;
    std::string full;
    bool removed = false;
    // The name is removed only if it still leads to the held file, which spares a lock another
    // program has since put there. The record is closed and freed either way, so the caller must
    // not use it again.
    if (LockPath(location, path, &full) && HostFileIsPath(lock->handle, full.c_str()))
        removed = HostFileRemove(full.c_str());
    FlFileClose(lock);
    return removed;
}

namespace {
// Character index of the last occurrence of the 8-bit text, or -1.
int32_t FindLast(const UtString& text, const char* what) {
    UtStrBuffer literal;
    UtStrInitLiteral(&literal, what);
    return UtStrFindLast(text.Buffer(), -1, &literal, 0);
}

// out := the characters of text from start to the end.
void CopyTail(const UtString& text, int32_t start, UtString* out) {
    // The output is cleared before the text is copied, so out must not be the same string as text.
    // A start past the end copies nothing.
    const int32_t count = static_cast<int32_t>(UtStrGetCharCount(text.Buffer())) - start;
    UtStrClear(out->Buffer());
    UtStrCopySubstring(out->Buffer(), 0, text.Buffer(), start,
                       static_cast<uint16_t>(count > 0 ? count : 0));
}

// Index of the first character of the file name.
int32_t NameStart(const UtString& path) {
    // A "\" counts only when the path holds no "/": "a/b\c" gives 2, so the name is "b\c". With
    // neither, -1 + 1 gives 0, the whole path.
    int32_t separator = FindLast(path, "/");
    if (separator < 0)
        separator = FindLast(path, "\\");
    return separator + 1;
}
} // namespace

bool FlGetFileName(const UtString& path, UtString* out) {
    if (out == nullptr)
        return false;
    const int32_t start = NameStart(path);
    // For "data/" the start is 5 and so is the length: no name follows. An empty path has start 0
    // and succeeds with an empty name.
    if (start > 0 && start >= static_cast<int32_t>(UtStrGetCharCount(path.Buffer()))) {
        UtStrClear(out->Buffer());
        return false;
    }
    if (start == 0)
        UtStrCopy(out->Buffer(), path.Buffer());
    else
        CopyTail(path, start, out);
    return true;
}

// Only a dot inside the file name counts: "data.v2/readme" has no extension.
bool FlGetExtension(const UtString& path, UtString* out) {
    if (out == nullptr)
        return false;
    const int32_t dot = FindLast(path, ".");
    // In "data.v2/readme" the dot is at 4 and the name starts at 8, so the dot belongs to the
    // folder. For "a/b.tar.gz" the last dot wins and the result is ".gz".
    if (dot < 0 || dot < NameStart(path)) {
        UtStrClear(out->Buffer());
        return false;
    }
    CopyTail(path, dot, out);
    return true;
}
