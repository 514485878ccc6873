// The threads' test side: the recorded priority, joining a thread, freeing
// a thread-local slot, and failure injection.
#pragma once

#include "engine/host/host_thread.h"

// The priority last recorded.
int32_t HostThreadGetPriority(const HostThread* thread);

// Waits until the procedure has returned (a suspended thread is started
// first, sees the stop request and ends at once) and gives its result.
// 0, or -1 for a null thread.
int32_t HostThreadJoin(HostThread* thread, uint32_t* result);

void HostTlsFree(uint32_t slot);

// Failure injection.
void HostThreadSetCreateRefused(bool refused);
void HostTlsSetAllocRefused(bool refused);
void HostTlsSetSetRefused(bool refused);
