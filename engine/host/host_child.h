// Child processes and dynamic libraries.
//
// A child is started from an absolute program path with an argument vector;
// nothing goes through a shell, and the child inherits only the standard
// streams. The headless host starts nothing: it records each request and
// keeps a table of fake processes that tests drive (ready for input, window
// shown, ended; host_child_fake.h). A start succeeds only for a program path
// a test has registered as existing.
//
// Libraries are loaded by absolute path only (a bare name is refused: no
// search path is ever used). The headless host answers from a registry of
// in-process fakes: a path with its table of named entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/host/host_allocator.h"
#include "engine/host/host_desktop.h"

// ---- Processes ---------------------------------------------------------

enum : uint32_t {
    HOST_PROCESS_START_HIDDEN = 0x1, // the child's first window starts hidden
    HOST_PROCESS_START_PLACED = 0x2, // the child's window takes the given rectangle
};

struct HostProcessStartRequest {
    std::string program;           // absolute path
    std::vector<std::string> args; // argument vector without the program itself (8-bit
                                   // engine text, converted by a real backend)
    uint32_t flags;
    HostRect placement; // used with HOST_PROCESS_START_PLACED
};

// Starts a program. Returns the new process id, or 0 when the program
// cannot be started (path not absolute, no such program, injected failure).
uint32_t HostProcessStart(const HostProcessStartRequest& request);

// The calling program's own process id.
uint32_t HostProcessCurrentId();

bool HostProcessIsRunning(uint32_t processId);

// Waits until the process is ready for input. 0 ready, 1 timed out, -1 no
// such process.
int32_t HostProcessWaitReady(uint32_t processId, uint32_t timeoutMs);

// ---- Libraries ---------------------------------------------------------

using HostLibrary = uint64_t;
using HostSymbol = void (*)();

struct HostLibraryEntry {
    const char* name;
    HostSymbol address;
};

// Loads a library by absolute path; 0 when the path is not absolute or there
// is no such library. Each load of the same path gives the same handle and
// takes one more reference.
HostLibrary HostLibraryLoad(const char* absolutePath);
// The named entry point, or null.
HostSymbol HostLibrarySymbol(HostLibrary library, const char* name);
// Drops one reference. 0, or -1 for a handle that is not loaded (or an
// injected failure).
int32_t HostLibraryFree(HostLibrary library);

template <typename Function> Function HostSymbolAs(HostSymbol symbol) {
    return reinterpret_cast<Function>(symbol);
}
