// Message boxes, process exit, the program file and the headless session.
//
// The headless host records every box (kind, caption, text) and answers with
// a scripted result; nothing blocks (host_process_fake.h). Exit goes through a hook so tests can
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

// Shows a box with 8-bit (Windows-1252) text, or UTF-16 text. Returns the
// scripted answer (HOST_IDOK by default).
int32_t HostMessageBoxA(uint64_t owner, const char* text, const char* caption, uint32_t style);
int32_t HostMessageBoxW(uint64_t owner, const char16_t* text, const char16_t* caption,
                        uint32_t style);

// Sounds a tone on the system speaker (recorded; the headless host is silent).
void HostBeep(uint32_t frequency, uint32_t duration);

// Ends the process with the code through the installed hook.
[[noreturn]] void HostExitProcess(int32_t code);

// Process error mode (HOST_SEM_ bits): how critical errors are reported.
enum : uint32_t {
    HOST_SEM_FAILCRITICALERRORS = 0x0001,
};
// Sets the mode and returns the previous one; 0 at start.
uint32_t HostSetErrorMode(uint32_t mode);

// The program file's full native path: the running executable, or the path
// set for a test or a headless run. False when it is not available.
bool HostProcessGetProgramPath(std::string* out);

// The message pump counts each frame with this; true when the headless
// session's frame limit is reached (that frame not counted): the user closes
// the program.
bool HostProcessCountFrame();
