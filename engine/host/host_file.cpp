// File system service over POSIX.
#include "engine/host/host_file_fake.h"

#include "engine/host/host_allocator.h"
#include "engine/host/host_result.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The record behind a handle: the descriptor and the file position, kept
// here so that a position query costs no system call. A file opened for
// reading only is read at that position (pread) through a buffer of its own,
// which starts small and doubles with each refill up to kMaxBuffer, so that
// a run of small reads costs one system call for many; a read at least as
// large as the buffer goes straight to the caller's memory. Other files use
// the system's position, known here after every call that succeeded.
// C-library memory, since a file may be opened while a level heap is current
// and closed after its reset.
struct HostFile {
    explicit HostFile(int fd, bool reading) : descriptor(fd), readOnly(reading) {}
    int descriptor;
    bool readOnly;
    int64_t position = 0; // -1: not known (a failed call), asked of the system next
    char* buffer = nullptr;
    uint64_t bufferStart = 0; // file offset of buffer[0]
    uint64_t bufferLength = 0;
    uint64_t bufferCapacity = 0;
};

namespace {
std::atomic<uint64_t> g_changeCount{0};
std::atomic<uint64_t> g_failFrom{0};
std::atomic<uint64_t> g_systemCalls{0};
constexpr uint64_t kFirstBuffer = 16 * 1024;
constexpr uint64_t kMaxBuffer = 1024 * 1024;

void CountSystemCall() {
    g_systemCalls.fetch_add(1, std::memory_order_relaxed);
}

// Counts a changing call; false when the failure switch refuses it.
bool ChangeAllowed() {
    const uint64_t n = ++g_changeCount;
    const uint64_t from = g_failFrom.load();
    if (from != 0 && n >= from) {
        errno = EIO;
        return false;
    }
    return true;
}

// The descriptor of a handle, -1 for HOST_FILE_INVALID (the system calls
// then fail with EBADF).
int Descriptor(HostFileHandle file) {
    return file != HOST_FILE_INVALID ? file->descriptor : -1;
}
} // namespace

void HostFileFailChangesFrom(uint64_t n) {
    g_failFrom = n;
    g_changeCount = 0;
}

uint64_t HostFileChangeCount() {
    return g_changeCount.load();
}

uint64_t HostFileSystemCallCount() {
    return g_systemCalls.load(std::memory_order_relaxed);
}

HostFileHandle HostFileOpen(const char* path, uint32_t flags) {
    if (path == nullptr || *path == '\0')
        return HOST_FILE_INVALID;
    if ((flags & (HOST_FILE_CREATE | HOST_FILE_TRUNCATE)) && !ChangeAllowed())
        return HOST_FILE_INVALID;
    int mode = (flags & HOST_FILE_WRITE) ? O_RDWR : O_RDONLY;
    if (flags & HOST_FILE_CREATE)
        mode |= O_CREAT;
    int fd;
    do {
        fd = open(path, mode | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return HOST_FILE_INVALID;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return HOST_FILE_INVALID;
    }
    // Sharing is kept with whole-file locks: an exclusive open excludes every
    // other open, a shared one only exclusive ones.
    int lock = (flags & HOST_FILE_EXCLUSIVE) ? LOCK_EX : LOCK_SH;
    if (flock(fd, lock | LOCK_NB) != 0) {
        close(fd);
        return HOST_FILE_INVALID;
    }
    // Emptied only once the lock is held, so a refused open changes nothing.
    if ((flags & HOST_FILE_TRUNCATE) && ftruncate(fd, 0) != 0) {
        close(fd);
        return HOST_FILE_INVALID;
    }
    HostFile* file = HostNewObject<HostFile>(fd, (flags & HOST_FILE_WRITE) == 0);
    if (file == nullptr)
        close(fd);
    return file;
}

void HostFileClose(HostFileHandle file) {
    if (file == HOST_FILE_INVALID)
        return;
    close(file->descriptor);
    std::free(file->buffer);
    HostDeleteObject(file);
}

namespace {
// Reads at the offset until bytes are in, the end is reached or a call fails
// (-1).
int64_t ReadAt(int descriptor, uint64_t offset, char* at, uint64_t bytes) {
    uint64_t done = 0;
    while (done < bytes) {
        CountSystemCall();
        ssize_t n = pread(descriptor, at + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return HOST_FAILED;
        if (n == 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

// A read of a file opened for reading only: from the buffer, refilled at the
// position while the rest is smaller than the buffer, else straight.
int64_t ReadBuffered(HostFile* file, char* at, uint64_t bytes) {
    uint64_t done = 0;
    while (done < bytes) {
        const uint64_t position = static_cast<uint64_t>(file->position);
        if (position >= file->bufferStart && position < file->bufferStart + file->bufferLength) {
            const uint64_t offset = position - file->bufferStart;
            uint64_t n = file->bufferLength - offset;
            if (n > bytes - done)
                n = bytes - done;
            std::memcpy(at + done, file->buffer + offset, n);
            done += n;
            file->position += static_cast<int64_t>(n);
            continue;
        }
        const uint64_t rest = bytes - done;
        uint64_t capacity = file->bufferCapacity == 0 ? kFirstBuffer : file->bufferCapacity;
        if (file->bufferLength != 0 && capacity < kMaxBuffer)
            capacity *= 2; // a refill: the file is read in runs
        if (rest < capacity && capacity != file->bufferCapacity) {
            // Without memory for a larger buffer the old one serves.
            if (char* grown = static_cast<char*>(std::malloc(capacity))) {
                std::free(file->buffer);
                file->buffer = grown;
                file->bufferCapacity = capacity;
                file->bufferLength = 0;
            }
        }
        if (file->buffer == nullptr || rest >= file->bufferCapacity) {
            const int64_t n = ReadAt(file->descriptor, position, at + done, rest);
            if (n < 0)
                return HOST_FAILED;
            done += static_cast<uint64_t>(n);
            file->position += n;
            break;
        }
        file->bufferLength = 0;
        const int64_t n = ReadAt(file->descriptor, position, file->buffer, file->bufferCapacity);
        if (n < 0)
            return HOST_FAILED;
        if (n == 0)
            break;
        file->bufferStart = position;
        file->bufferLength = static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

// The system's position of a file that is not read-only, asked only when
// not known.
bool KnownPosition(HostFile* file) {
    if (file->position >= 0)
        return true;
    CountSystemCall();
    const off_t position = lseek(file->descriptor, 0, SEEK_CUR);
    if (position < 0)
        return false;
    file->position = position;
    return true;
}
} // namespace

int64_t HostFileRead(HostFileHandle file, void* buffer, uint64_t bytes) {
    if (file == HOST_FILE_INVALID)
        return HOST_FAILED;
    if (file->readOnly)
        return bytes == 0 ? 0 : ReadBuffered(file, static_cast<char*>(buffer), bytes);
    uint64_t done = 0;
    char* at = static_cast<char*>(buffer);
    while (done < bytes) {
        CountSystemCall();
        ssize_t n = read(file->descriptor, at + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            file->position = -1;
            return HOST_FAILED;
        }
        if (n == 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    if (file->position >= 0)
        file->position += static_cast<int64_t>(done);
    return static_cast<int64_t>(done);
}

int64_t HostFileWrite(HostFileHandle file, const void* buffer, uint64_t bytes) {
    if (!ChangeAllowed())
        return HOST_FAILED;
    uint64_t done = 0;
    const char* at = static_cast<const char*>(buffer);
    while (done < bytes) {
        CountSystemCall();
        ssize_t n = write(Descriptor(file), at + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (file != HOST_FILE_INVALID && !file->readOnly)
                file->position = -1;
            return HOST_FAILED;
        }
        done += static_cast<uint64_t>(n);
    }
    if (file != HOST_FILE_INVALID && !file->readOnly && file->position >= 0)
        file->position += static_cast<int64_t>(done);
    return static_cast<int64_t>(done);
}

int64_t HostFileSeek(HostFileHandle file, int64_t offset, int32_t origin) {
    if (file == HOST_FILE_INVALID)
        return HOST_FAILED;
    if (origin == 1 && offset == 0 && KnownPosition(file))
        return file->position; // a position query
    if (!file->readOnly) {
        const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
        CountSystemCall();
        const off_t position = lseek(file->descriptor, static_cast<off_t>(offset), whence);
        if (position < 0)
            return HOST_FAILED;
        file->position = position;
        return position;
    }
    // Reading only: the position is the service's alone. The same positions
    // are refused as the system refuses: before the start, or past what the
    // system's offsets hold.
    int64_t base = 0;
    if (origin == 1) {
        base = file->position;
    } else if (origin == 2) {
        base = HostFileGetSize(file);
        if (base < 0)
            return HOST_FAILED;
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return HOST_FAILED;
    file->position = base + offset;
    return file->position;
}

int64_t HostFileGetSize(HostFileHandle file) {
    struct stat info;
    if (file == HOST_FILE_INVALID)
        return HOST_FAILED;
    CountSystemCall();
    if (fstat(file->descriptor, &info) != 0)
        return HOST_FAILED;
    return static_cast<int64_t>(info.st_size);
}

bool HostFileSync(HostFileHandle file) {
    return ChangeAllowed() && fsync(Descriptor(file)) == 0;
}

HostPathKind HostPathGetKind(const char* path) {
    struct stat info;
    if (path == nullptr || *path == '\0' || stat(path, &info) != 0)
        return HOST_PATH_NONE;
    if (S_ISREG(info.st_mode))
        return HOST_PATH_FILE;
    if (S_ISDIR(info.st_mode))
        return HOST_PATH_DIRECTORY;
    return HOST_PATH_OTHER;
}

bool HostPathIsLink(const char* path) {
    struct stat info;
    return path != nullptr && lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

namespace {
bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsCaseless(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return i == a.size() && b[i] == '\0';
}

std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}
} // namespace

bool HostPathFindCaseless(const char* path, std::string* out) {
    if (path == nullptr || *path == '\0')
        return false;
    std::string exact(path);
    if (Exists(exact)) {
        *out = exact;
        return true;
    }
    bool absolute = exact[0] == '/';
    std::string found = absolute ? "/" : "";
    for (const std::string& part : SplitComponents(exact)) {
        std::string dirPath = found.empty() ? "." : found;
        std::string next = found + (found.empty() || found.back() == '/' ? "" : "/") + part;
        if (!Exists(next)) {
            // The smallest of several candidates, so that the answer does not
            // depend on the order of the listing.
            DIR* dir = opendir(dirPath.c_str());
            if (dir == nullptr)
                return false;
            std::string best;
            while (dirent* entry = readdir(dir)) {
                if (EqualsCaseless(part, entry->d_name) && (best.empty() || best > entry->d_name))
                    best = entry->d_name;
            }
            closedir(dir);
            if (best.empty())
                return false;
            next = found + (found.empty() || found.back() == '/' ? "" : "/") + best;
        }
        found = next;
    }
    *out = found;
    return true;
}

bool HostPathMakeFull(const char* path, std::string* out) {
    if (path == nullptr)
        return false;
    std::string full;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return false;
        full = cwd;
        full += '/';
    }
    full += path;
    std::vector<std::string> kept;
    for (const std::string& part : SplitComponents(full)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string result;
    for (const std::string& part : kept)
        result += "/" + part;
    *out = result.empty() ? "/" : result;
    return true;
}

bool HostDirCreate(const char* path) {
    return path != nullptr && ChangeAllowed() && mkdir(path, 0755) == 0;
}
bool HostDirRemove(const char* path) {
    return path != nullptr && ChangeAllowed() && rmdir(path) == 0;
}
bool HostFileRemove(const char* path) {
    return path != nullptr && ChangeAllowed() && unlink(path) == 0;
}

bool HostFileMove(const char* from, const char* to) {
    if (from == nullptr || to == nullptr || !ChangeAllowed())
        return false;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace move: check, then move.
    if (Exists(to))
        return false;
    return rename(from, to) == 0;
}

bool HostFileReplace(const char* from, const char* to) {
    if (from == nullptr || to == nullptr || HostPathGetKind(from) != HOST_PATH_FILE ||
        HostPathGetKind(to) == HOST_PATH_DIRECTORY || !ChangeAllowed())
        return false;
    return rename(from, to) == 0;
}

bool HostFileLink(const char* from, const char* to) {
    if (from == nullptr || to == nullptr || *from == '\0' || *to == '\0' || !ChangeAllowed())
        return false;
    return link(from, to) == 0; // an existing target is refused
}

bool HostFileIsPath(HostFileHandle file, const char* path) {
    struct stat open, named;
    if (file == HOST_FILE_INVALID || path == nullptr || fstat(Descriptor(file), &open) != 0 ||
        lstat(path, &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool HostFileWriteReplacing(const char* path, const void* data, uint64_t size) {
    if (path == nullptr || *path == '\0' || (data == nullptr && size != 0) ||
        HostPathGetKind(path) == HOST_PATH_DIRECTORY)
        return false;
    const std::string temporary = std::string(path) + ".new~";
    HostFileHandle handle =
        HostFileOpen(temporary.c_str(),
                     HOST_FILE_WRITE | HOST_FILE_CREATE | HOST_FILE_TRUNCATE | HOST_FILE_EXCLUSIVE);
    if (handle == HOST_FILE_INVALID)
        return false;
    const bool written =
        (size == 0 || HostFileWrite(handle, data, size) == int64_t(size)) && HostFileSync(handle);
    HostFileClose(handle);
    if (written && HostFileReplace(temporary.c_str(), path))
        return true;
    HostFileRemove(temporary.c_str());
    return false;
}

namespace {
bool MatchFrom(const char* pattern, const char* name) {
    // Greedy matching with one back-track point for the last "*".
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' &&
                   (*pattern == '?' || FoldAscii(*pattern) == FoldAscii(*name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}
} // namespace

bool HostPathMatchPattern(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr)
        return false;
    if (MatchFrom(pattern, name))
        return true;
    std::string p(pattern);
    bool nameHasDot = std::strchr(name, '.') != nullptr;
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0)
        return MatchFrom(p.substr(0, p.size() - 2).c_str(), name);
    if (!p.empty() && p.back() == '.' && !nameHasDot)
        return MatchFrom(p.substr(0, p.size() - 1).c_str(), name);
    return false;
}

// C-library memory: a listing may be opened with a level heap current and
// closed after that heap is reset.
struct HostDir {
    DIR* dir;
    HostString path;
};

HostDir* HostDirOpen(const char* path) {
    if (path == nullptr || *path == '\0')
        return nullptr;
    DIR* dir = opendir(path);
    if (dir == nullptr)
        return nullptr;
    HostDir* result = HostNewObject<HostDir>(dir, HostString(path));
    if (result == nullptr)
        closedir(dir);
    return result;
}

bool HostDirRead(HostDir* dir, HostDirEntry* out) {
    if (dir == nullptr)
        return false;
    while (dirent* entry = readdir(dir->dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const HostString full = dir->path + "/" + entry->d_name;
        struct stat info;
        out->name = entry->d_name;
        out->isLink = lstat(full.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        if (stat(full.c_str(), &info) == 0) {
            out->isDirectory = S_ISDIR(info.st_mode);
            out->size = out->isDirectory ? 0 : static_cast<uint64_t>(info.st_size);
        } else {
            out->isDirectory = false; // a dangling link
            out->size = 0;
        }
        return true;
    }
    return false;
}

void HostDirClose(HostDir* dir) {
    if (dir == nullptr)
        return;
    closedir(dir->dir);
    HostDeleteObject(dir);
}

namespace {
// An absolute setting without trailing separators, or empty.
std::string AbsoluteSetting(const char* value) {
    if (value == nullptr || value[0] != '/')
        return std::string();
    std::string text(value);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}
} // namespace

bool HostGetDataFolder(HostDataFolder folder, std::string* out) {
    std::string result;
    switch (folder) {
    case HOST_FOLDER_COMMON_DATA:
    case HOST_FOLDER_USER_DATA:
        result = AbsoluteSetting(std::getenv("XDG_DATA_HOME"));
        if (result.empty()) {
            std::string home = AbsoluteSetting(std::getenv("HOME"));
            if (home.empty())
                return false;
            result = (home == "/" ? "" : home) + "/.local/share";
        }
        if (folder == HOST_FOLDER_COMMON_DATA) {
            // Shared by the programs of every user of the machine; kept writable
            // under the user's data unless set.
            std::string common = AbsoluteSetting(std::getenv("MEADOW_COMMON_DATA"));
            result = common.empty() ? result + "/Meadow Common" : common;
        }
        break;
    case HOST_FOLDER_TEMP:
        result = AbsoluteSetting(std::getenv("TMPDIR"));
        if (result.empty())
            result = "/tmp";
        break;
    default:
        return false;
    }
    *out = result;
    return true;
}
