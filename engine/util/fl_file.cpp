#include "engine/util/fl_file.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

#include <new>
#include <string>

namespace {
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

    void* block = R0MemAllocFromHeap(sizeof(FlFile), 0);
    if (block == nullptr)
        return nullptr;
    HostFileHandle handle = HostFileOpen(full.c_str(), flags);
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
    HostFileClose(file->handle);
    R0MemFreeFromHeap(file, 0);
}

uint32_t FlFileRead(FlFile* file, void* buffer, uint32_t itemSize, uint32_t count) {
    if (file == nullptr || buffer == nullptr || itemSize == 0 || count == 0)
        return 0;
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
    int64_t position = HostFileSeek(file->handle, 0, 1);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

int32_t FlFileGetSize(FlFile* file) {
    if (file == nullptr)
        return -1;
    int64_t position = HostFileSeek(file->handle, 0, 1);
    if (position < 0)
        return -1;
    int64_t end = HostFileSeek(file->handle, 0, 2);
    HostFileSeek(file->handle, position, 0);
    return end < 0 || end > INT32_MAX ? -1 : static_cast<int32_t>(end);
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
    if ((data == nullptr && size != 0) || !R0LocNativeFromString(path, &native) ||
        !R0LocResolveNative(location, native, R0_LOC_CHECK_FOLDER, &full) ||
        HostPathGetKind(full.c_str()) == HOST_PATH_DIRECTORY)
        return false;
    const std::string temporary = full + ".new~";
    HostFileHandle handle =
        HostFileOpen(temporary.c_str(),
                     HOST_FILE_WRITE | HOST_FILE_CREATE | HOST_FILE_TRUNCATE | HOST_FILE_EXCLUSIVE);
    if (handle == HOST_FILE_INVALID)
        return false;
    bool written =
        (size == 0 || HostFileWrite(handle, data, size) == int64_t(size)) && HostFileSync(handle);
    HostFileClose(handle);
    if (written && HostFileReplace(temporary.c_str(), full.c_str()))
        return true;
    HostFileRemove(temporary.c_str());
    return false;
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
    const int32_t count = static_cast<int32_t>(UtStrGetCharCount(text.Buffer())) - start;
    UtStrClear(out->Buffer());
    UtStrCopySubstring(out->Buffer(), 0, text.Buffer(), start,
                       static_cast<uint16_t>(count > 0 ? count : 0));
}

// Index of the first character of the file name.
int32_t NameStart(const UtString& path) {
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
    if (dot < 0 || dot < NameStart(path)) {
        UtStrClear(out->Buffer());
        return false;
    }
    CopyTail(path, dot, out);
    return true;
}
