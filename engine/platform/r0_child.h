// Child programs: starting a program from a fixed location, binding to it
// (the game hides itself while the child runs and comes back when it ends)
// and finding and raising process windows.
//
// A child gets its arguments as an argument vector, never through a shell,
// and inherits nothing but the standard streams. While a child is bound the
// system state points at its record; the pump and the activation handler
// check it each turn and never wait for the child's window: until the child
// shows one, the record's window stays 0 and is looked for again next time.
#pragma once

#include <cstdint>

struct R0BoundChild {
    uint32_t processId;
    uint64_t window; // found later; 0 until then
};

// Launch flags.
enum : uint32_t {
    R0_LAUNCH_HIDDEN = 0x1,     // start the child hidden
    R0_LAUNCH_WAIT_READY = 0x2, // wait until it is ready for input (at most 10 s)
    R0_LAUNCH_BIND_NOW = 0x4,   // bind to it at once
    R0_LAUNCH_BIND_LATER = 0x8, // bind when the interconnect reports its start
};

constexpr int32_t R0_LAUNCH_ARGUMENTS_MAX = 1023;

// Starts the program at a path relative to a location (the file must exist)
// with the argument text as its one argument (null: none). Returns the
// process id, or 0 when the program is missing, the path or the arguments
// are refused (no path, a path that leaves the location, arguments longer
// than R0_LAUNCH_ARGUMENTS_MAX) or the start failed.
uint32_t R0LaunchProgram(const char* relativePath, uint32_t location, const char* arguments,
                         uint32_t flags);

// Starts the program at a full path with one argument (null: none) and
// handles the launch flags. The process id, or 0.
uint32_t R0LaunchDoCreateProcess(uint32_t flags, const char* programPath, const char* argument);

// Binds to a child (0 unbinds). 0, or -1 for the program's own process id
// and for a nested call.
int32_t R0SystemBindApplication(uint32_t processId);

// 0 while a bound child runs (its record in *child when given), else -1; a
// child found ended is unbound and the main window restored.
int32_t R0SystemValidateBoundApplication(R0BoundChild** child);

// The activation handler's turn: with a valid bound child, hides the main
// window and brings the child's window (once it has one) to the front.
// Returns 1 when a bound child took the activation, else 0.
int32_t R0SystemActivateBoundApplication();

int32_t R0ProcessIsRunning(uint32_t processId); // 1 or 0
// The first visible, unowned top-level window of the process with a
// non-empty rectangle, or 0.
uint64_t R0FindProcessWindow(uint32_t processId);
// Restores and brings to the front the main window (own process id) or the
// process's window. 0, or -1 when there is none.
int32_t R0ShowProcessWindow(uint32_t processId);

// Forgets the bound child (tests).
void R0ChildReset();
