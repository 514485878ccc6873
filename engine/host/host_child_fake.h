// The headless child processes' and libraries' test side: the yield hook
// and count, the fake processes tests drive (programs that may start, the
// start log, readiness, windows shown, exits), the registry of in-process
// fake libraries and their load log, and the resets.
#pragma once

#include "engine/host/host_child.h"

// Yields the processor once (a sleep of 0 ms; engine code does not yield
// this way). The headless host counts the calls and runs the installed yield hook, through which a
// test can let a fake child move on.
void HostProcessYield();
using HostProcessYieldHook = void (*)(void* user);
void HostProcessSetYieldHook(HostProcessYieldHook hook, void* user);
uint32_t HostProcessYieldCount();

// ---- Fake processes ----------------------------------------------------

// Lets a program path start (or no longer start).
void HostProcessRegisterProgram(const std::string& program);
// Makes the next start fail once.
void HostProcessFailNextStart();
// Every start request, oldest first, as the host keeps it.
struct HostProcessStartRecord {
    HostString program;
    HostVector<HostString> args;
    uint32_t flags;
    HostRect placement;
};
const HostVector<HostProcessStartRecord>& HostProcessStartLog();
// Waits the child answers: ready at once (default) or timing out.
void HostProcessSetReady(uint32_t processId, bool ready);
// Gives a running child a top-level window on the desktop (visible unless
// the child was started hidden); returns the window handle or 0.
HostWindow HostProcessFakeShowWindow(uint32_t processId, const HostRect& rect);
// Ends a child: it stops running and its windows go.
void HostProcessFakeExit(uint32_t processId);
// Forgets every fake process, program, log and hook.
void HostProcessReset();

// ---- Fake libraries ----------------------------------------------------

// Registers an in-process fake library under an absolute path (replacing
// an earlier one); the entry table must outlive its registration.
void HostLibraryRegister(const std::string& absolutePath, const HostLibraryEntry* entries,
                         size_t count);
void HostLibraryUnregister(const std::string& absolutePath);
// Makes the next free fail once.
void HostLibraryFailNextFree();
// Loads that are still held, over all libraries.
int32_t HostLibraryLoadedCount();
// Every path asked for, oldest first, whether it loaded or not.
const HostVector<HostString>& HostLibraryLoadLog();
void HostLibraryReset();
