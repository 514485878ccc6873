// Threads and thread-local storage.
//
// A thread is created suspended and starts running its procedure on
// HostThreadResume. Stopping is cooperative: HostThreadRequestStop raises a
// flag the procedure reads with HostThreadStopRequested, and HostThreadClose
// waits for the end. No thread is ever killed.
//
// Thread-local slots hold one pointer per thread (null until set). A test can
// make thread creation, slot allocation or slot setting fail
// (host_thread_fake.h).
#pragma once

#include <cstdint>

struct HostThread; // opaque

using HostThreadProc = uint32_t (*)(void* parameter);

// A new suspended thread, or null when refused.
HostThread* HostThreadCreate(HostThreadProc procedure, void* parameter);

// Records the priority (-2 lowest ... 2 highest; the headless host runs all
// threads alike). 0, or -1 for a null thread.
int32_t HostThreadSetPriority(HostThread* thread, int32_t priority);

// Starts a suspended thread. 0, or -1 when it was started already.
int32_t HostThreadResume(HostThread* thread);

// 1 while created and not ended (a suspended thread counts as running), 0
// once its procedure has returned, -1 for a null thread.
int32_t HostThreadIsRunning(const HostThread* thread);

// Asks the thread to stop; its procedure sees it through the function below.
void HostThreadRequestStop(HostThread* thread);

// True on a thread whose stop was requested (false on threads the host did
// not create, such as the main thread).
bool HostThreadStopRequested();

// Joins when needed and frees the record.
void HostThreadClose(HostThread* thread);

// Thread-local slots.
constexpr uint32_t HOST_TLS_SLOTS = 64;
int32_t HostTlsAlloc(uint32_t* slot);                // 0, or -1 when none is free
int32_t HostTlsSetValue(uint32_t slot, void* value); // 0, or -1 (bad slot, refused)
void* HostTlsGetValue(uint32_t slot);                // null for a bad slot
