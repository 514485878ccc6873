// Buffer creation, locking and release, the vertex-processing switch and
// the release of buffer records.
#include "engine/render/pr_buffer.h"

#include "engine/render/pr_buffer_local.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_streams.h"

namespace {

uint32_t Usage(int32_t software) {
    // The condition groups as (no hardware support or software asked for), so either one alone
    // selects software processing.
    return !PR_State.devices.caps.hardwareTnL || software ? uint32_t(HOST_USAGE_SOFTWAREPROCESSING)
                                                          : 0u;
}

template <class T> void FreeBlock(T*& block) {
    // The pointer is taken by reference and cleared below, so freeing the same field twice does
    // nothing the second time.
    if (block != nullptr)
        PR_MemFree(block);
    block = nullptr;
}

template <class T> void Release(T*& object) {
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// A released buffer must not stay in the stream cache, which binds its
// entries again after a vertex-processing switch.
void Release(HostVertexBuffer*& buffer) {
    // Being no template, this overload is preferred for vertex buffers; index buffers take the
    // template above.
    if (buffer == nullptr)
        return;
    for (PR_StreamEntry& entry : PR_State.segments.streams)
        if (entry.buffer == buffer)
            entry = {};
    buffer->Release();
    buffer = nullptr;
}

void FreePalette(PR_Palette*& palette) {
    if (palette == nullptr)
        return;
    // The bone array goes first, because its pointer lives inside the palette.
    FreeBlock(palette->bones);
    FreeBlock(palette);
}

} // namespace

void PR_FreeBufferNodes(PR_BufferNode* node, bool ownsVertices) {
    while (node != nullptr) {
        // Read before the node is freed, as the link is part of the node.
        PR_BufferNode* next = node->next;
        // Without ownership the first stream and the source indices belong to another run's nodes
        // and must be left for that run to free. Everything else is the node's own.
        if (ownsVertices) {
            Release(node->stream0);
            FreeBlock(node->sourceIndices);
        }
        Release(node->stream1);
        Release(node->indices);
        Release(node->lines);
        FreeBlock(node->indexCopy);
        FreePalette(node->palette);
        PR_MemFree(node);
        node = next;
    }
}

namespace {

void FreeMeshNodes(PR_MeshNode* node) {
    while (node != nullptr) {
        PR_MeshNode* next = node->next;
        // The indices belong to each node, even to one that shares its vertex arrays.
        FreeBlock(node->indices);
        if (node->vertexCount != 0) { // a node of 0 vertices shares the first node's arrays
            FreeBlock(node->colours);
            FreeBlock(node->positions);
            FreeBlock(node->normals);
            FreeBlock(node->texcoords);
        }
        FreePalette(node->palette);
        PR_MemFree(node);
        node = next;
    }
}

} // namespace

HostVertexBuffer* MakeVertexBuffer(uint32_t format, uint32_t stride, uint32_t count,
                                   int32_t software) {
    HostRenderDevice* device = PR_State.current.device;
    // Computed in 64 bits so that the size test can see an overflow: 72 bytes times 60,000,000
    // vertices is 4,320,000,000, which would wrap in 32 bits.
    uint64_t bytes = uint64_t(stride) * count;
    if (device == nullptr || bytes == 0 || bytes > 0xFFFFFFFFu ||
        (count > 65535 && !PR_Settings.index32))
        return nullptr;
    HostVertexBuffer* buffer = nullptr;
    // A format with bit 0 set is read through a declaration, so the device gets 0 in place of a
    // vertex format. Buffers above 65535 vertices go to system memory, the others to the managed
    // pool.
    HostResult result = device->CreateVertexBuffer(
        uint32_t(bytes), Usage(software), (format & 1) ? 0 : format,
        count > 65535 ? HOST_POOL_SYSTEMMEM : HOST_POOL_MANAGED, &buffer);
    if (HostFailed(result) || buffer == nullptr) {
        PR_Error(-8, PR_D3DErrorString(result), "MakeVertexBuffer");
        return nullptr;
    }
    return buffer;
}

HostIndexBuffer* MakeIndexBuffer(uint32_t count, int32_t software) {
    HostRenderDevice* device = PR_State.current.device;
    // The width follows the global setting and not the count: 3000 indices take 6000 bytes, or
    // 12000 with 32-bit indices. Code that fills the buffer must use the same width.
    uint32_t width = PR_Settings.index32 ? 4 : 2;
    uint64_t bytes = uint64_t(count) * width;
    if (device == nullptr || bytes == 0 || bytes > 0xFFFFFFFFu)
        return nullptr;
    HostIndexBuffer* buffer = nullptr;
    HostResult result = device->CreateIndexBuffer(uint32_t(bytes), Usage(software),
                                                  width == 4 ? HOST_FMT_INDEX32 : HOST_FMT_INDEX16,
                                                  HOST_POOL_MANAGED, &buffer);
    if (HostFailed(result) || buffer == nullptr) {
        PR_Error(-9, PR_D3DErrorString(result), "MakeIndexBuffer");
        return nullptr;
    }
    return buffer;
}

void PR_FreeVertexBuffer(HostVertexBuffer* buffer) {
    // Uses the overload that also removes the buffer from the stream cache. Only the local
    // parameter is cleared, so the caller must drop its own pointer.
    if (!PR_ArgumentIsNull("PR_FreeVertexBuffer", 1, buffer))
        Release(buffer);
}

void PR_FreeIndexBuffer(HostIndexBuffer* buffer) {
    if (!PR_ArgumentIsNull("PR_FreeIndexBuffer", 1, buffer))
        buffer->Release();
}

void* PR_LockVertexBuffer(HostVertexBuffer* buffer) {
    if (PR_ArgumentIsNull("PR_LockVertexBuffer", 1, buffer))
        return nullptr;
    void* data = nullptr;
    // Offset and size 0 lock the whole buffer. Null means the lock failed, so unlock only after a
    // pointer was returned.
    return HostFailed(buffer->Lock(0, 0, &data, 0)) ? nullptr : data;
}

void PR_UnlockVertexBuffer(HostVertexBuffer* buffer) {
    if (!PR_ArgumentIsNull("PR_UnlockVertexBuffer", 1, buffer))
        buffer->Unlock();
}

void* PR_LockIndexBuffer(HostIndexBuffer* buffer, uint32_t size) {
    if (PR_ArgumentIsNull("PR_LockIndexBuffer", 1, buffer))
        return nullptr;
    void* data = nullptr;
    // The size is in bytes, counted from the start of the buffer.
    return HostFailed(buffer->Lock(0, size, &data, 0)) ? nullptr : data;
}

void PR_UnlockIndexBuffer(HostIndexBuffer* buffer) {
    if (!PR_ArgumentIsNull("PR_UnlockIndexBuffer", 1, buffer))
        buffer->Unlock();
}

int32_t PR_SelectVertexProcessing(int32_t wantsShader, uint32_t nodeFlags) {
    HostRenderDevice* device = PR_State.current.device;
    PR_SegmentsBlock& s = PR_State.segments;
    const PR_CapsSummary& caps = PR_State.devices.caps;
    // 1 stands for software and 0 for hardware. The node's flag decides at first; a fixed-function
    // draw is forced to software when the device has no hardware support.
    uint32_t wanted = (nodeFlags & PR_NODE_SOFTWARE) ? 1 : 0;
    if (!wantsShader) {
        if (!caps.hardwareTnL)
            wanted = 1;
    } else if (!(nodeFlags & PR_NODE_SOFTWARE)) {
        // The device has no vertex shaders in hardware and the node did not ask for software, so
        // the shader is refused. Software mode left by an earlier node is switched off before
        // returning.
        if (caps.vertexShaderVersion < HostVertexShaderVersion(1, 0)) {
            if (s.vertexProcessing == 1 && device != nullptr) {
                device->SetSoftwareVertexProcessing(0);
                PR_ReapplyStreams();
                s.vertexProcessing = 0;
            }
            return 0;
        }
        wanted = 0;
    }
    // Switching makes it necessary to bind the streams again, so it is done only on a change.
    // Without a device the recorded mode stays as it was.
    if (wanted != s.vertexProcessing && device != nullptr) {
        device->SetSoftwareVertexProcessing(int32_t(wanted));
        PR_ReapplyStreams();
        s.vertexProcessing = wanted;
    }
    return 1;
}

void PR_FreeBufferRecords(PR_Object* object) {
    if (object == nullptr || object->buffers == nullptr)
        return;
    for (int32_t i = 0; i < object->segmentCount; ++i) {
        PR_BufferRecord& record = object->buffers[i];
        // The null test is part of the loop condition, so a record whose runs were never allocated
        // is skipped whatever its count says.
        for (int32_t r = 0; record.runs != nullptr && r < record.runCount; ++r) {
            PR_MaterialRun& run = record.runs[r];
            // With a shared vertex buffer only run 0 releases it: of three runs, runs 1 and 2 free
            // just their indices, palettes and nodes. Otherwise each run owns its vertices.
            PR_FreeBufferNodes(run.nodes, record.sharedVertexBuffer == 0 || r == 0);
            FreeMeshNodes(run.meshNodes);
        }
        FreeBlock(record.runs);
    }
    // Clears the object's reference too, so a repeated call returns at the first test.
    FreeBlock(object->buffers);
}

void PR_FreeScratch() {
    PR_SegmentsBlock& s = PR_State.segments;
    FreeBlock(s.scratchVertices);
    FreeBlock(s.scratchIndices);
    FreeBlock(s.runStarts);
    FreeBlock(s.runEnds);
    // The sizes must fall to 0 together with the pointers, or the next conversion would take the
    // freed arrays for large enough.
    s.scratchVertexSize = s.scratchIndexSize = s.runSize = 0;
}
