// The vertex-stream cache.
#include "engine/render/pr_streams.h"

#include "engine/render/pr_state.h"

#include <cstring>

// Records each binding in PR_State before it goes to the device, so PR_ReapplyStreams works from
// the record alone. The entry stays even when the device refuses the call, and no reference is
// taken on the buffer here.
HostResult PR_SetStreamSource(uint32_t stream, HostVertexBuffer* buffer, uint32_t stride) {
    HostRenderDevice* device = PR_State.current.device;
    if (stream >= 16 || device == nullptr)
        return HOST_ERR_INVALIDCALL;
    PR_State.segments.streams[stream] = {buffer, stride};
    return device->SetStreamSource(stream, buffer, 0, stride);
}

void PR_ResetStreamCache() {
    std::memset(PR_State.segments.streams, 0, sizeof PR_State.segments.streams);
}

void PR_ReapplyStreams() {
    HostRenderDevice* device = PR_State.current.device;
    if (device == nullptr)
        return;
    for (uint32_t i = 0; i < 16; ++i) {
        const PR_StreamEntry& entry = PR_State.segments.streams[i];
        // Streams without a buffer are skipped, not unbound.
        if (entry.buffer != nullptr)
            device->SetStreamSource(i, entry.buffer, 0, entry.stride);
    }
}
