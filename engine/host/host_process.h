// Message boxes, process exit, the program file and the headless session.
//
// The headless host records every box (kind, caption, text) and answers with
// a scripted result; nothing blocks. Exit goes through a hook so tests can
// catch a fatal path: the default hook ends the process; a test hook may
// record the code and leave by throwing or jumping, but must not return.
#pragma once

#include "engine/host/host_allocator.h"

#include <cstdint>
#include <string>
#include <vector>

// Style bits of a message box (the values the system uses).
enum : uint32_t {
    HOST_MB_OK = 0x00000000,
    HOST_MB_ICONERROR = 0x00000010,
    HOST_MB_ICONQUESTION = 0x00000020,
    HOST_MB_ICONWARNING = 0x00000030,
    HOST_MB_ICONINFORMATION = 0x00000040,
    HOST_MB_SYSTEMMODAL = 0x00001000,
    HOST_MB_SETFOREGROUND = 0x00010000,
};

// Result of a message box: IDOK.
constexpr int32_t HOST_IDOK = 1;

struct HostMessageBoxRecord {
    uint64_t owner;     // opaque window handle, 0 for none
    bool wide;          // true when the box was asked for in UTF-16
    HostString text;    // UTF-8 copy of the text
    HostString caption; // UTF-8 copy of the caption
    uint32_t style;
};

// Shows a box with 8-bit (Windows-1252) text, or UTF-16 text. Returns the
// scripted answer (HOST_IDOK by default).
int32_t HostMessageBoxA(uint64_t owner, const char* text, const char* caption, uint32_t style);
int32_t HostMessageBoxW(uint64_t owner, const char16_t* text, const char16_t* caption,
                        uint32_t style);

// Recorded boxes, oldest first; answer for the next boxes; clearing.
const HostVector<HostMessageBoxRecord>& HostMessageBoxLog();
void HostMessageBoxClearLog();
void HostMessageBoxSetAnswer(int32_t answer);

// Sounds a tone on the system speaker (recorded; the headless host is silent).
struct HostBeepRecord {
    uint32_t frequency; // Hz
    uint32_t duration;  // ms
};
void HostBeep(uint32_t frequency, uint32_t duration);
const HostVector<HostBeepRecord>& HostBeepLog();
void HostBeepClearLog();

// Ends the process with the code through the installed hook.
[[noreturn]] void HostExitProcess(int32_t code);

// Installs an exit hook (null restores the default) and returns the old one.
using HostExitHook = void (*)(int32_t code);
HostExitHook HostSetExitHook(HostExitHook hook);

// Process error mode (HOST_SEM_ bits): how critical errors are reported.
enum : uint32_t {
    HOST_SEM_FAILCRITICALERRORS = 0x0001,
};
// Sets the mode and returns the previous one; 0 at start.
uint32_t HostSetErrorMode(uint32_t mode);
uint32_t HostGetErrorMode();
// The program file's full native path: the running executable, or the path
// set for a test or a headless run. False when it is not available.
bool HostProcessGetProgramPath(std::string* out);
void HostProcessSetProgramPath(const char* path); // null or "" = the executable
void HostProcessSetProgramPathMissing(bool missing);

// Headless session: the user closes the program after a number of frames.
// The message pump counts each frame; once the limit is reached it sees a
// close request. A limit of 0 never closes.
void HostProcessSetFrameLimit(uint32_t frames);
bool HostProcessCountFrame(); // true when the limit is reached (frame not counted)
uint32_t HostProcessFramesCounted();
