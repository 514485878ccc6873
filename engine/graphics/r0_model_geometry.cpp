// Triangles, skinned vertices and the vertex walk over an object's buffers.
#include "engine/graphics/r0_model_geometry.h"

#include "engine/render/pr_buffer.h"
#include "engine/render/pr_char.h"

namespace {

// Calls visit (node, segment) for every buffer node of the chosen segments
// whose run draws with the material table index (-1: every run).
template <class Visit>
void ForEachNode(const PR_Object* object, int32_t segment, int32_t material, Visit visit) {
    if (object == nullptr || object->buffers == nullptr)
        return;
    // A negative segment covers the whole object; segment 2 gives the range 2 to 3. The loop also
    // stops at segmentCount, so an index past the end visits nothing.
    int32_t first = segment < 0 ? 0 : segment;
    int32_t last = segment < 0 ? object->segmentCount : segment + 1;
    for (int32_t i = first; i < last && i < object->segmentCount; ++i) {
        const PR_BufferRecord& record = object->buffers[i];
        for (int32_t r = 0; r < record.runCount && record.runs != nullptr; ++r) {
            if (material >= 0 && record.runs[r].material != material)
                continue;
            for (const PR_BufferNode* node = record.runs[r].nodes; node != nullptr;
                 node = node->next)
                visit(*node, i);
        }
    }
}

// The index width of a buffer (2 or 4) and how many indices it holds.
bool IndexLayout(HostIndexBuffer* buffer, uint32_t* width, uint32_t* count) {
    // The count comes from the buffer's size in bytes: 600 bytes hold 300 indices of 16 bits or
    // 150 of 32 bits. Any other format is refused, so the width is never zero in the division.
    HostBufferDesc desc{};
    if (buffer == nullptr || HostFailed(buffer->GetDesc(&desc)))
        return false;
    *width = desc.format == HOST_FMT_INDEX32 ? 4 : (desc.format == HOST_FMT_INDEX16 ? 2 : 0);
    if (*width == 0)
        return false;
    *count = desc.size / *width;
    return true;
}

} // namespace

// With a null out the triangles are only counted, by the same path that stores them, so a first
// call gives the size for a second. There is no capacity check: out must have room for that many.
int32_t R0ModelCollectTriangles(const PR_Object* object, R0ModelTriangle* out, int32_t* base) {
    int32_t offset = base != nullptr ? *base : 0;
    int32_t count = 0;
    ForEachNode(object, -1, -1, [&](const PR_BufferNode& node, int32_t segment) {
        uint32_t width = 0, available = 0;
        if (node.indexCount <= 0 || !IndexLayout(node.indices, &width, &available))
            return;
        // The node's count is capped by what the buffer holds, so no index is read past its end.
        uint32_t n = uint32_t(node.indexCount) < available ? uint32_t(node.indexCount) : available;
        const void* raw = PR_LockIndexBuffer(node.indices, 0);
        if (raw == nullptr)
            return;
        auto index = [&](uint32_t k) -> int32_t {
            return width == 4 ? int32_t(static_cast<const uint32_t*>(raw)[k])
                              : int32_t(static_cast<const uint16_t*>(raw)[k]);
        };
        auto emit = [&](int32_t a, int32_t b, int32_t c) {
            if (out != nullptr)
                out[count] = {segment, {a + offset, b + offset, c + offset}};
            ++count;
        };
        if (node.flags & PR_NODE_STRIP) {
            // Written as k + 2 < n because n is unsigned: n - 2 would wrap round for a strip of 0
            // or 1 indices.
            for (uint32_t k = 0; k + 2 < n; ++k) {
                int32_t a = index(k), b = index(k + 1), c = index(k + 2);
                // A repeated index makes a triangle without area, as used to join strips. It is
                // dropped, but k still advances, so the winding of the triangles after it stays
                // right.
                if (a == b || b == c || a == c)
                    continue;
                // Each strip triangle turns the other way from the one before. Indices 0, 1, 2, 3
                // give (0, 1, 2) at k = 0 and, with the first two swapped, (2, 1, 3) at k = 1, so
                // both face the same side.
                if (k & 1)
                    emit(b, a, c);
                else
                    emit(a, b, c);
            }
        } else {
            // One or two indices left over at the end are ignored. Unlike in strips, triangles
            // with repeated indices are kept.
            for (uint32_t k = 0; k + 2 < n; k += 3)
                emit(index(k), index(k + 1), index(k + 2));
        }
        PR_UnlockIndexBuffer(node.indices);
    });
    // This call's triangles use the base as it was on entry. It moves only now, by segment 0's
    // vertex count, so a base of 100 with 40 vertices becomes 140 for the next call, even if no
    // triangle was found.
    if (base != nullptr && object != nullptr && object->segmentCount > 0 &&
        object->segments != nullptr)
        *base += object->segments[0].vertexCount;
    return count;
}

int32_t R0ModelUploadSkinnedVertices(PR_Object* object) {
    if (object == nullptr)
        return 0;
    return CHR_WriteVertexBuffers(object, object->segmentCount, false);
}

int32_t R0ModelForEachVertex(const PR_Object* object, int32_t segment,
                             R0ModelVertexCallback callback, int32_t mode,
                             R0ModelVertexItem* output, void* user) {
    return R0ModelForEachMaterialVertex(object, segment, -1, callback, mode, output, user);
}

// Segment -1 means all; a lower number or one past the last gives 0. The counting modes need no
// callback, every other mode returns 0 without one.
int32_t R0ModelForEachMaterialVertex(const PR_Object* object, int32_t segment, int32_t material,
                                     R0ModelVertexCallback callback, int32_t mode,
                                     R0ModelVertexItem* output, void* user) {
    if (object == nullptr || segment >= object->segmentCount || segment < -1)
        return 0;
    const bool counting = mode == R0_MODEL_COUNT || mode == R0_MODEL_COUNT_BUFFER;
    if (!counting && callback == nullptr)
        return 0;
    int32_t visited = 0;
    ForEachNode(object, segment, material, [&](const PR_BufferNode& node, int32_t) {
        if (node.vertexCount <= 0)
            return;
        // Counting trusts the node's own number and locks nothing. A visit may reach fewer
        // vertices, when a buffer is short or cannot be locked, but never more, so the count is
        // enough to size the output.
        if (counting) {
            visited += node.vertexCount;
            return;
        }
        HostBufferDesc desc{};
        if (node.stream0 == nullptr || node.stride == 0 || HostFailed(node.stream0->GetDesc(&desc)))
            return;
        uint32_t fit = desc.size / node.stride;
        uint32_t n = uint32_t(node.vertexCount) < fit ? uint32_t(node.vertexCount) : fit;
        auto* bytes = static_cast<uint8_t*>(PR_LockVertexBuffer(node.stream0));
        if (bytes == nullptr)
            return;
        // A field that does not fit in the stride becomes null, and the callback has to expect
        // that. With a stride of 36 the fields at 0, 12, 24 and 28 are there, while those at 36
        // and 44 are null.
        auto at = [&](uint8_t* vertex, uint32_t offset, uint32_t size) -> void* {
            return offset + size <= node.stride ? vertex + offset : nullptr;
        };
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t* v = bytes + size_t(k) * node.stride;
            R0ModelVertexView view{static_cast<float*>(at(v, 0, 12)),
                                   static_cast<float*>(at(v, 12, 12)),
                                   static_cast<uint32_t*>(at(v, 24, 4)),
                                   {static_cast<float*>(at(v, 28, 8)),
                                    static_cast<float*>(at(v, 36, 8)),
                                    static_cast<float*>(at(v, 44, 8))}};
            // The output index runs on across nodes and segments, so items lie without gaps. The
            // view points straight into the locked buffer: writes change the vertex itself, and
            // the pointers must not be kept after the callback.
            callback(view, output != nullptr ? output + visited : nullptr, user);
            ++visited;
        }
        PR_UnlockVertexBuffer(node.stream0);
    });
    return visited;
}
