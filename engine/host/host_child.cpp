/*
 * Simulates child processes and loadable libraries with in-memory tables; no program is started
 * and no library file is opened. A start or a load succeeds only for an absolute path registered
 * beforehand, and the id or handle it returns is the key for the later calls. Processes and
 * libraries keep separate state, each with its own log, one-shot failure switch and reset. Windows
 * of the simulated processes are handed to the fake desktop, so exits and resets remove them there
 * too.
 */
#include "engine/host/host_child_fake.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_result.h"

#include <algorithm>
#include <cstring>

// Programs, processes, libraries and the logs take C-library memory:
// children are started and libraries loaded with a level heap current.
namespace {
// The headless program's own id; children count up from the next one.
constexpr uint32_t kOwnProcessId = 1000;

// An exited process keeps its record with running false, so its id can still be looked up until
// the reset.
struct FakeProcess {
    uint32_t id;
    uint32_t flags;
    bool running;
    bool ready;
};

HostSet<HostString> g_programs;
HostVector<HostProcessStartRecord> g_startLog;
HostVector<FakeProcess> g_processes;
// The first child gets 1004, the next 1008. The reset does not rewind this, so an id from before
// it does not come to mean a new child.
uint32_t g_nextProcessId = kOwnProcessId + 4;
bool g_failNextStart = false;
HostProcessYieldHook g_yieldHook = nullptr;
void* g_yieldUser = nullptr;
uint32_t g_yieldCount = 0;
HostWindow g_nextWindow = 0x70000;

// The pointer goes into g_processes, so a later start, which may grow the vector, or a reset can
// invalidate it.
FakeProcess* FindProcess(uint32_t id) {
    for (FakeProcess& p : g_processes)
        if (p.id == id)
            return &p;
    return nullptr;
}

// entries is borrowed from the registering caller and must outlive the registration. handle counts
// only while references is above 0.
struct FakeLibrary {
    const HostLibraryEntry* entries;
    size_t count;
    HostLibrary handle;
    int32_t references;
};

HostMap<HostString, FakeLibrary> g_libraries;
HostVector<HostString> g_loadLog;
HostLibrary g_nextLibrary = 0x5000;
bool g_failNextFree = false;

FakeLibrary* FindLibrary(HostLibrary handle) {
    for (auto& [path, library] : g_libraries)
        if (library.handle == handle && library.references > 0)
            return &library;
    return nullptr;
}
} // namespace

uint32_t HostProcessStart(const HostProcessStartRequest& request) {
    // Logged before any check, so refused starts appear in the log too.
    g_startLog.push_back({HostString(request.program),
                          HostVector<HostString>(request.args.begin(), request.args.end()),
                          request.flags, request.placement});
    if (request.program.empty() || request.program[0] != '/' ||
        !g_programs.count(HostString(request.program)))
        return 0;
    // Tested after the path checks: a start refused for its path leaves the injected failure armed
    // for the next one.
    if (g_failNextStart) {
        g_failNextStart = false;
        return 0;
    }
    uint32_t id = g_nextProcessId;
    g_nextProcessId += 4;
    g_processes.push_back({id, request.flags, true, true});
    return id;
}

uint32_t HostProcessCurrentId() {
    return kOwnProcessId;
}

bool HostProcessIsRunning(uint32_t processId) {
    // The program's own id has no record in g_processes, so it is answered here.
    if (processId == kOwnProcessId)
        return true;
    const FakeProcess* p = FindProcess(processId);
    return p != nullptr && p->running;
}

// Returns at once whatever the timeout: 0 when ready, 1 when not, HOST_FAILED for an id without a
// record.
int32_t HostProcessWaitReady(uint32_t processId, uint32_t timeoutMs) {
    const FakeProcess* p = FindProcess(processId);
    if (p == nullptr)
        return HOST_FAILED;
    return p->ready ? 0 : 1;
}

void HostProcessYield() {
    // Counted before the hook runs, so a hook that reads the count sees its own yield included.
    ++g_yieldCount;
    if (g_yieldHook != nullptr)
        g_yieldHook(g_yieldUser);
}

void HostProcessSetYieldHook(HostProcessYieldHook hook, void* user) {
    g_yieldHook = hook;
    g_yieldUser = user;
}

uint32_t HostProcessYieldCount() {
    return g_yieldCount;
}

void HostProcessRegisterProgram(const std::string& program) {
    g_programs.insert(HostString(program));
}
void HostProcessFailNextStart() {
    g_failNextStart = true;
}
const HostVector<HostProcessStartRecord>& HostProcessStartLog() {
    return g_startLog;
}

void HostProcessSetReady(uint32_t processId, bool ready) {
    if (FakeProcess* p = FindProcess(processId))
        p->ready = ready;
}

HostWindow HostProcessFakeShowWindow(uint32_t processId, const HostRect& rect) {
    const FakeProcess* p = FindProcess(processId);
    if (p == nullptr || !p->running)
        return 0;
    HostWindow window = ++g_nextWindow;
    bool visible = (p->flags & HOST_PROCESS_START_HIDDEN) == 0;
    HostDesktopAddWindow({window, processId, 0, 0, rect, visible, false});
    return window;
}

void HostProcessFakeExit(uint32_t processId) {
    if (FakeProcess* p = FindProcess(processId)) {
        p->running = false;
        HostDesktopRemoveProcessWindows(processId);
    }
}

void HostProcessReset() {
    // Must come before g_processes is cleared, as the ids of the windows' owners are taken from
    // it.
    for (const FakeProcess& p : g_processes)
        HostDesktopRemoveProcessWindows(p.id);
    g_programs.clear();
    g_startLog.clear();
    g_processes.clear();
    g_failNextStart = false;
    g_yieldHook = nullptr;
    g_yieldUser = nullptr;
    g_yieldCount = 0;
}

HostLibrary HostLibraryLoad(const char* absolutePath) {
    if (absolutePath == nullptr)
        return 0;
    g_loadLog.emplace_back(absolutePath);
    if (absolutePath[0] != '/')
        return 0;
    auto it = g_libraries.find(absolutePath);
    if (it == g_libraries.end())
        return 0;
    // Only the load that raises the count from 0 takes a new handle; further loads share it. Two
    // loads may both return 0x5001; after two frees, the next load returns a new handle and 0x5001
    // no longer resolves.
    if (it->second.references++ == 0)
        it->second.handle = ++g_nextLibrary;
    return it->second.handle;
}

HostSymbol HostLibrarySymbol(HostLibrary library, const char* name) {
    const FakeLibrary* l = FindLibrary(library);
    if (l == nullptr || name == nullptr)
        return nullptr;
    for (size_t i = 0; i < l->count; ++i)
        if (std::strcmp(l->entries[i].name, name) == 0)
            return l->entries[i].address;
    return nullptr;
}

int32_t HostLibraryFree(HostLibrary library) {
    FakeLibrary* l = FindLibrary(library);
    if (l == nullptr)
        return HOST_FAILED;
    // Reached only with a live handle. The failed free keeps its reference, so the library stays
    // loaded and can be freed again.
    if (g_failNextFree) {
        g_failNextFree = false;
        return HOST_FAILED;
    }
    --l->references;
    return 0;
}

void HostLibraryRegister(const std::string& absolutePath, const HostLibraryEntry* entries,
                         size_t count) {
    // Registering a path again swaps its symbol table but keeps the handle and reference count of
    // a loaded library.
    FakeLibrary& l = g_libraries[HostString(absolutePath)];
    l.entries = entries;
    l.count = count;
}

void HostLibraryUnregister(const std::string& absolutePath) {
    g_libraries.erase(HostString(absolutePath));
}
void HostLibraryFailNextFree() {
    g_failNextFree = true;
}

int32_t HostLibraryLoadedCount() {
    int32_t n = 0;
    // Sums references, not libraries: one library loaded twice counts as 2.
    for (const auto& [path, library] : g_libraries)
        n += library.references;
    return n;
}

const HostVector<HostString>& HostLibraryLoadLog() {
    return g_loadLog;
}

// Drops registrations even while they are referenced, so old handles stop resolving. g_nextLibrary
// runs on, which keeps new handles distinct from those.
void HostLibraryReset() {
    g_libraries.clear();
    g_loadLog.clear();
    g_failNextFree = false;
}
