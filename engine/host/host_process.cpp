#include "engine/host/host_process.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_boxMutex;
std::vector<HostMessageBoxRecord> g_boxLog;
int32_t g_boxAnswer = HOST_IDOK;
HostExitHook g_exitHook = nullptr;
std::vector<HostBeepRecord> g_beeps;

// Windows-1252 bytes 0x80-0x9F; the rest of the page equals Latin-1.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8FromAnsi(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
        AppendUtf8(out, (*p >= 0x80 && *p < 0xA0) ? kCp1252High[*p - 0x80] : *p);
    return out;
}

std::string Utf8FromWide(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; p && *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        AppendUtf8(out, c);
    }
    return out;
}

int32_t Record(HostMessageBoxRecord record) {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    g_boxLog.push_back(std::move(record));
    return g_boxAnswer;
}
} // namespace

int32_t HostMessageBoxA(uint64_t owner, const char* text, const char* caption, uint32_t style) {
    return Record({owner, false, Utf8FromAnsi(text), Utf8FromAnsi(caption), style});
}

int32_t HostMessageBoxW(uint64_t owner, const char16_t* text, const char16_t* caption,
                        uint32_t style) {
    return Record({owner, true, Utf8FromWide(text), Utf8FromWide(caption), style});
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
