// The thin thread layer used by the level loader.
#pragma once

#include <cstdint>

struct R0Thread; // opaque

using R0ThreadProc = uint32_t (*)(void* parameter);

// A thread running the procedure, or null. It is created suspended; a
// non-zero priority is applied; it is resumed unless staySuspended is set.
R0Thread* R0ThreadCreate(R0ThreadProc procedure, void* parameter, int32_t priority,
                         int32_t staySuspended);

// Resumes a thread created suspended. 0, or -1.
int32_t R0ThreadResume(R0Thread* thread);

// Ends the thread and frees its handle. A thread that is still running is
// asked to stop and waited for (trace "WARNING: R0ThreadDelete waiting for
// thread to stop!!"); it is never killed. Returns 0.
int32_t R0ThreadDelete(R0Thread* thread);

// 1 running, 0 ended, -1 when the state cannot be read.
int32_t R0ThreadIsRunning(R0Thread* thread);

// True inside a thread whose stop was asked for (a long procedure checks it).
bool R0ThreadStopRequested();

// Sets the calling thread's value of a thread-local slot. 0, or -1.
int32_t R0ThreadSetLocal(uint32_t slot, void* value);

void R0Sleep(uint32_t milliseconds);
