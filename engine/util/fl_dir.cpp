/*
 * Checks, creates, removes and lists directories named by a location number and a path, and keeps
 * the working directory. Paths are first turned into native text and resolved against the
 * location, and a path that cannot be converted makes the call fail. The working directory is held
 * in g_working as location, path and encoding; setting it also moves the current folder, and its
 * text is kept on heap 0. A listing resolves its folder when the iterator is constructed, but
 * First must run before there is an entry to read, and Next then steps through the sorted result.
 */
#include "engine/util/fl_dir.h"

#include "engine/host/host_file.h"
#include "engine/platform/r0_memory.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Runs a scope on heap 0, for state that outlives any level heap.
class MainHeapScope {
  public:
    MainHeapScope() : m_saved(R0MemGetCurrentHeap()) { R0MemSetCurrentHeap(0); }
    ~MainHeapScope() { R0MemSetCurrentHeap(m_saved); }
    // A copy would restore the saved heap a second time, possibly in the middle of another scope.
    MainHeapScope(const MainHeapScope&) = delete;
    MainHeapScope& operator=(const MainHeapScope&) = delete;

  private:
    R0HeapIndex m_saved;
};

struct WorkingDir {
    uint32_t location = R0_LOC_APPDIR_ID;
    std::string path;                 // native text
    uint32_t encoding = R0_TEXT_ANSI; // of the path as it was given
};
WorkingDir g_working;

// A null path counts as an empty one and succeeds, so it names the location itself.
bool Native(const UtString* path, std::string* out) {
    if (path == nullptr) {
        out->clear();
        return true;
    }
    return R0LocNativeFromString(*path, out);
}

bool DirExists(uint32_t location, const std::string& path) {
    std::string full;
    return R0LocResolveNative(location, path, R0_LOC_CHECK_DIR, &full);
}

std::vector<std::string> Candidates(uint32_t location, const std::string& path) {
    std::vector<std::string> candidates;
    R0LocCandidates(location, path, &candidates);
    return candidates;
}

// Works depth first. The entries are all read and the handle closed before anything is deleted, so
// the deletions do not disturb the reading and nested calls do not pile up open handles.
int32_t DeleteTree(const std::string& folder) {
    HostDir* dir = HostDirOpen(folder.c_str());
    if (dir == nullptr)
        return FL_ERR_NO_DIRECTORY;
    std::vector<HostDirEntry> entries;
    HostDirEntry entry;
    while (HostDirRead(dir, &entry))
        entries.push_back(entry);
    HostDirClose(dir);
    for (const HostDirEntry& item : entries) {
        const std::string child = folder + "/" + item.name;
        // A link to a directory is removed like a file, so the tree it points to is not entered.
        if (item.isDirectory && !item.isLink) {
            int32_t result = DeleteTree(child);
            // The first subfolder that fails ends the whole deletion; what was already deleted
            // stays deleted.
            if (result < 0)
                return result;
        } else {
            HostFileRemove(child.c_str()); // a file that will not go is left
        }
    }
    return HostDirRemove(folder.c_str()) ? 0 : FL_ERR_DIR_NOT_REMOVED;
}
} // namespace

int32_t FlFileManagerInit() {
    // FlSetWorkingDir opens its own scope only after it has set the current folder, so this one
    // puts that earlier part on heap 0 as well.
    MainHeapScope onMainHeap;
    return FlSetWorkingDir(R0_LOC_APPDIR_ID, nullptr);
}

int32_t FlResetWorkingDir() {
    FlSetWorkingDir(R0_LOC_APPDIR_ID, nullptr);
    return 0;
}

bool FlDirExists(uint32_t location, const char* path) {
    return DirExists(location, R0LocNativeFromAnsi(path));
}

bool FlDirExistsStr(uint32_t location, const UtString& path) {
    std::string native;
    return R0LocNativeFromString(path, &native) && DirExists(location, native);
}

bool FlCreateDir(uint32_t location, const UtString& path) {
    std::string native, found;
    if (!R0LocNativeFromString(path, &native))
        return false;
    if (DirExists(location, native))
        return true;
    // The candidates are tried in order and the first folder that can be made settles it.
    for (const std::string& candidate : Candidates(location, native))
        if (R0LocCreateFolder(candidate, &found))
            return true;
    return false;
}

bool FlRemoveDir(uint32_t location, const UtString& path) {
    std::string native, found;
    if (!R0LocNativeFromString(path, &native))
        return false;
    for (const std::string& candidate : Candidates(location, native)) {
        if (HostPathIsLink(candidate.c_str()))
            continue;
        // The removal uses the spelling found on disk, which may differ in case from the one asked
        // for.
        if (HostPathFindCaseless(candidate.c_str(), &found) &&
            HostPathGetKind(found.c_str()) == HOST_PATH_DIRECTORY && HostDirRemove(found.c_str()))
            return true;
    }
    return false;
}

int32_t FlRemoveDirectory(uint32_t location, const UtString& path, bool recursive) {
    if (recursive)
        return FlDeleteDirTree(location, path);
    return FlRemoveDir(location, path) ? 0 : FL_ERR_DIR_NOT_REMOVED;
}

int32_t FlDeleteDirTree(uint32_t location, const UtString& path) {
    std::string native, full;
    if (!R0LocNativeFromString(path, &native) ||
        !R0LocResolveNative(location, native, R0_LOC_CHECK_DIR, &full))
        return FL_ERR_NO_DIRECTORY;
    // Only a full native path may stand without a relative part.
    const bool nativeFull = location == R0_LOC_NATIVEPATH_ID && !native.empty() && native[0] == '/';
    // A path with nothing below its location, such as an empty one, is refused so that a whole
    // location is not deleted. The root test covers paths that arrive at a location's root in
    // another way, full native ones included.
    std::string tail;
    if ((!nativeFull && (!R0LocNativeRelative(native, &tail) || tail.empty())) ||
        R0LocIsLocationRoot(full))
        return FL_ERR_DIR_NOT_REMOVED;
    // Only the link itself is removed; DeleteTree would list and empty the folder behind it.
    if (HostPathIsLink(full.c_str()))
        return HostFileRemove(full.c_str()) ? 0 : FL_ERR_DIR_NOT_REMOVED;
    return DeleteTree(full);
}

bool FlSetCurrentDir(uint32_t location, const UtString* path) {
    std::string native, full;
    if (!Native(path, &native) || !R0LocResolveNative(location, native, R0_LOC_CHECK_DIR, &full))
        return false;
    R0LocSetCurrentDirFolder(full);
    return true;
}

void FlGetWorkingDir(uint32_t* location, UtString* path) {
    if (location != nullptr)
        *location = g_working.location;
    if (path != nullptr)
        R0LocStringFromNative(g_working.path, g_working.encoding, path);
}

int32_t FlSetWorkingDir(uint32_t location, const UtString* path) {
    // This comes first so that a folder that does not resolve leaves g_working as it was.
    if (!FlSetCurrentDir(location, path))
        return FL_ERR_NO_LOCATION;
    std::string native;
    uint32_t encoding = R0_TEXT_ANSI;
    if (path != nullptr && !R0LocNativeFromString(*path, &native, &encoding))
        return FL_ERR_NO_LOCATION;
    MainHeapScope onMainHeap; // the working directory outlives level heaps
    if (location != R0_LOC_CURRENTDIR_ID) {
        g_working.location = location;
        // Copied, not moved: a moved string would bring along the buffer it got before the heap 0
        // scope was opened.
        g_working.path = native;
        g_working.encoding = encoding;
    } else if (!native.empty()) {
        if (!g_working.path.empty())
            g_working.path += '/';
        g_working.path += native;
        // One UTF-16 part makes the whole path UTF-16, and a later ANSI part does not turn it
        // back.
        if (encoding == R0_TEXT_UTF16)
            g_working.encoding = R0_TEXT_UTF16;
    }
    return 0;
}

// --- Listing -----------------------------------------------------------------

struct FlDirSearch {
    std::string folder;  // native
    std::string pattern; // native
    bool wide;
    std::vector<HostDirEntry> entries; // of the search under way
    size_t index;
};

namespace {
// Only A to Z are folded. The bytes of other characters in UTF-8 are all 0x80 or above, so they
// pass unchanged.
std::string Folded(const std::string& name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool NameBefore(const HostDirEntry& a, const HostDirEntry& b) {
    const std::string foldedA = Folded(a.name), foldedB = Folded(b.name);
    // Names that differ only in case are ordered by their exact bytes, "A.txt" before "a.txt",
    // because std::sort keeps no order between equal elements.
    return foldedA != foldedB ? foldedA < foldedB : a.name < b.name;
}
} // namespace

// On failure m_search stays null and m_done true, so the iterator behaves like an empty listing.
FlDirIterator::FlDirIterator(uint32_t location, const UtString* subdirectory,
                             const UtString* pattern, bool wideNames)
    : m_search(nullptr), m_done(true) {
    std::string sub, match, folder;
    if (!Native(subdirectory, &sub) || !Native(pattern, &match))
        return;
    if (!R0LocResolveNative(location, sub, R0_LOC_CHECK_DIR, &folder))
        return;
    m_search = new (std::nothrow)
        FlDirSearch{folder, match.empty() ? std::string("*.*") : match, wideNames, {}, 0};
}

FlDirIterator::~FlDirIterator() {
    delete m_search;
}

// Each call reads the folder anew, so it also restarts a listing and picks up changes.
void FlDirIterator::First() {
    m_done = true;
    if (m_search == nullptr)
        return;
    m_search->entries.clear();
    m_search->index = 0;
    HostDir* dir = HostDirOpen(m_search->folder.c_str());
    if (dir == nullptr)
        return;
    HostDirEntry entry;
    while (HostDirRead(dir, &entry))
        if (HostPathMatchPattern(m_search->pattern.c_str(), entry.name.c_str()))
            m_search->entries.push_back(entry);
    HostDirClose(dir);
    std::sort(m_search->entries.begin(), m_search->entries.end(), NameBefore);
    // m_done is false only while m_search exists and index is below the entry count. Next and the
    // getters rely on this and test nothing else.
    m_done = m_search->entries.empty();
}

void FlDirIterator::Next() {
    if (m_done)
        return;
    if (++m_search->index >= m_search->entries.size())
        m_done = true;
}

bool FlDirIterator::IsDone() const {
    return m_done;
}

void FlDirIterator::GetName(UtString* out) const {
    if (out == nullptr)
        return;
    if (m_done) {
        UtStrClear(out->Buffer());
        return;
    }
    const std::string& name = m_search->entries[m_search->index].name;
    UtStrSetText(out->Buffer(), name.c_str(), R0_TEXT_UTF8); // stored as UTF-16
    if (!m_search->wide)
        UtStrSetEncoding(out->Buffer(), R0_TEXT_ANSI); // '?' for what the code page lacks
}

uint32_t FlDirIterator::GetSize() const {
    return m_done ? 0 : static_cast<uint32_t>(m_search->entries[m_search->index].size);
}

// Past the end both this and IsDirectory answer false, so a false here does not by itself mean a
// directory.
bool FlDirIterator::IsFile() const {
    return !m_done && !m_search->entries[m_search->index].isDirectory;
}

bool FlDirIterator::IsDirectory() const {
    return !m_done && m_search->entries[m_search->index].isDirectory;
}
