// The vertex-stream cache: the buffer and stride bound to each of the 16
// streams, so streams can be set again after a vertex-processing switch.
#pragma once

#include "engine/host/host_render_device.h"

#include <cstdint>

// Stores the entry and binds the buffer at offset 0. The device's result;
// HOST_ERR_INVALIDCALL for a stream past 15 or without a device.
HostResult PR_SetStreamSource(uint32_t stream, HostVertexBuffer* buffer, uint32_t stride);
// Empties the 16 entries (nothing is sent).
void PR_ResetStreamCache();
// Binds every entry that has a buffer again.
void PR_ReapplyStreams();
