/*
 * Keeps the host's process services as plain global state that setters change and the service
 * calls read back. Both message-box calls turn their text into UTF-8 and meet in Record, which
 * logs the box and returns the scripted answer. The program path comes from an override or from
 * the running executable. Changes to the box log and access to the path take their own mutexes and
 * the error mode is atomic, while the beeps, the exit hook and the frame counters are unlocked.
 */
#include "engine/host/host_process_fake.h"
#include "engine/host/host_text.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace {
std::mutex g_boxMutex;
// The logs and the path take C-library memory: boxes come with a level heap
// current.
HostVector<HostMessageBoxRecord> g_boxLog;
int32_t g_boxAnswer = HOST_IDOK;
HostExitHook g_exitHook = nullptr;
HostVector<HostBeepRecord> g_beeps;

int32_t Record(HostMessageBoxRecord record) {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    g_boxLog.push_back(std::move(record));
    return g_boxAnswer;
}
} // namespace

int32_t HostMessageBoxA(uint64_t owner, const char* text, const char* caption, uint32_t style) {
    return Record({owner, false, HostString(HostTextUtf8FromAnsi(text)),
                   HostString(HostTextUtf8FromAnsi(caption)), style});
}

int32_t HostMessageBoxW(uint64_t owner, const char16_t* text, const char16_t* caption,
                        uint32_t style) {
    return Record({owner, true, HostString(HostTextUtf8FromWide(text)),
                   HostString(HostTextUtf8FromWide(caption)), style});
}

const HostVector<HostMessageBoxRecord>& HostMessageBoxLog() {
    // This is the live log: the next box may move its records, so keep no pointers into it.
    return g_boxLog;
}

void HostMessageBoxClearLog() {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    g_boxLog.clear();
}

void HostMessageBoxSetAnswer(int32_t answer) {
    g_boxAnswer = answer;
}

void HostBeep(uint32_t frequency, uint32_t duration) {
    g_beeps.push_back({frequency, duration});
}
const HostVector<HostBeepRecord>& HostBeepLog() {
    return g_beeps;
}
void HostBeepClearLog() {
    g_beeps.clear();
}

void HostExitProcess(int32_t code) {
    // A hook that does return still falls through to _Exit, which skips atexit handlers and static
    // destructors.
    if (g_exitHook != nullptr)
        g_exitHook(code);
    std::_Exit(code);
}

HostExitHook HostSetExitHook(HostExitHook hook) {
    HostExitHook old = g_exitHook;
    g_exitHook = hook;
    return old;
}

namespace {
std::atomic<uint32_t> g_errorMode{0};
}

uint32_t HostSetErrorMode(uint32_t mode) {
    return g_errorMode.exchange(mode);
}
uint32_t HostGetErrorMode() {
    return g_errorMode.load();
}
// The program file.

namespace {
std::mutex g_pathMutex;
HostString g_programPath; // override; empty = the running executable
bool g_programPathMissing = false;
} // namespace

bool HostProcessGetProgramPath(std::string* out) {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    // The missing flag beats an override, and out stays as it was.
    if (g_programPathMissing)
        return false;
    if (!g_programPath.empty()) {
        *out = g_programPath;
        return true;
    }
    char buffer[4096];
    // readlink adds no terminator, so n alone gives the length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return false;
    out->assign(buffer, static_cast<size_t>(n));
    return true;
}

void HostProcessSetProgramPath(const char* path) {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_programPath = path ? path : "";
    // A new path also lifts the missing state, so set that state afterwards.
    g_programPathMissing = false;
}

void HostProcessSetProgramPathMissing(bool missing) {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_programPathMissing = missing;
}

// The headless session's frame limit.

namespace {
uint32_t g_frameLimit = 0;
uint32_t g_framesCounted = 0;
} // namespace

void HostProcessSetFrameLimit(uint32_t frames) {
    g_frameLimit = frames;
    g_framesCounted = 0;
}

bool HostProcessCountFrame() {
    // With a limit of 2, two calls return false and the third returns true with the count still 2.
    if (g_frameLimit != 0 && g_framesCounted >= g_frameLimit)
        return true;
    ++g_framesCounted;
    return false;
}

uint32_t HostProcessFramesCounted() {
    return g_framesCounted;
}
