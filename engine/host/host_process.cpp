#include "engine/host/host_process.h"
#include "engine/host/host_text.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_boxMutex;
std::vector<HostMessageBoxRecord> g_boxLog;
int32_t g_boxAnswer = HOST_IDOK;
HostExitHook g_exitHook = nullptr;
std::vector<HostBeepRecord> g_beeps;

int32_t Record(HostMessageBoxRecord record) {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    g_boxLog.push_back(std::move(record));
    return g_boxAnswer;
}
} // namespace

int32_t HostMessageBoxA(uint64_t owner, const char* text, const char* caption, uint32_t style) {
    return Record({owner, false, HostTextUtf8FromAnsi(text), HostTextUtf8FromAnsi(caption), style});
}

int32_t HostMessageBoxW(uint64_t owner, const char16_t* text, const char16_t* caption,
                        uint32_t style) {
    return Record({owner, true, HostTextUtf8FromWide(text), HostTextUtf8FromWide(caption), style});
}

const std::vector<HostMessageBoxRecord>& HostMessageBoxLog() { return g_boxLog; }

void HostMessageBoxClearLog() {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    g_boxLog.clear();
}

void HostMessageBoxSetAnswer(int32_t answer) { g_boxAnswer = answer; }

void HostBeep(uint32_t frequency, uint32_t duration) { g_beeps.push_back({frequency, duration}); }
const std::vector<HostBeepRecord>& HostBeepLog() { return g_beeps; }
void HostBeepClearLog() { g_beeps.clear(); }

void HostExitProcess(int32_t code) {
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

uint32_t HostSetErrorMode(uint32_t mode) { return g_errorMode.exchange(mode); }
uint32_t HostGetErrorMode() { return g_errorMode.load(); }
