/*
 * Wraps host threads in an opaque R0Thread that its creator owns until R0ThreadDelete. The other
 * calls forward to the host, with -1 for a null thread where a state or result is asked for.
 */
#include "engine/platform/r0_thread.h"

#include "engine/host/host_clock.h"
#include "engine/host/host_thread.h"
#include "engine/util/ut_debug.h"

struct R0Thread {
    HostThread* host;
};

R0Thread* R0ThreadCreate(R0ThreadProc procedure, void* parameter, int32_t priority,
                         int32_t staySuspended) {
    HostThread* host = HostThreadCreate(procedure, parameter);
    if (host == nullptr)
        return nullptr;
    // Set while the thread is still suspended, so its procedure starts at the requested priority.
    if (priority != 0)
        HostThreadSetPriority(host, priority);
    if (!staySuspended)
        HostThreadResume(host);
    // The thread may already be running by now, so its procedure cannot count on the creator
    // having this pointer.
    return new R0Thread{host};
}

int32_t R0ThreadResume(R0Thread* thread) {
    return thread ? HostThreadResume(thread->host) : -1;
}

int32_t R0ThreadDelete(R0Thread* thread) {
    if (thread == nullptr)
        return 0;
    // An unreadable state (-1) is not taken as running, so the handle is closed without a stop
    // request.
    if (HostThreadIsRunning(thread->host) == 1) {
        UtDebugPrint("WARNING: R0ThreadDelete waiting for thread to stop!!\n");
        HostThreadRequestStop(thread->host);
    }
    HostThreadClose(thread->host);
    delete thread;
    return 0;
}

int32_t R0ThreadIsRunning(R0Thread* thread) {
    return thread ? HostThreadIsRunning(thread->host) : -1;
}

bool R0ThreadStopRequested() {
    return HostThreadStopRequested();
}

int32_t R0ThreadSetLocal(uint32_t slot, void* value) {
    return HostTlsSetValue(slot, value);
}

void R0Sleep(uint32_t milliseconds) {
    HostSleep(milliseconds);
}
