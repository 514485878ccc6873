// Growable vertex lists of immediate drawing, screen rectangles and texture
// stages.
#include "engine/graphics/r0_graphics_device.h"

#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_camera.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_device.h"

#include <cstring>

R0VertexList R0LineList;
R0VertexList R0QuadList;

namespace {

// Printed as the line number in the error log of R0SelectTexture.
constexpr int32_t kSelectTextureLine = 1319;
constexpr uint32_t kScreenRectFormat = 0x1C4; // screen position, diffuse, specular, one set

HostRenderDevice* Device() {
    return PR_State.current.device;
}

// Fixed-function drawing with the vertex format.
void UseFormat(uint32_t format) {
    // The device is used untested, so callers check it for null first. The format is also noted in
    // PR_State, which keeps the recorded state in step with the device.
    HostRenderDevice* device = Device();
    device->SetVertexShader(nullptr);
    device->SetFVF(format);
    PR_State.segments.currentFormat = format;
}

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
// The size is the stride of the draw calls and has to match kScreenRectFormat: 16 bytes of
// position, 8 of colours and 8 of texture coordinates.
static_assert(sizeof(ScreenVertex) == 32);

} // namespace

void R0VertexListInit(R0VertexList* list, int32_t vertexSize, uint32_t format, int32_t growth,
                      int32_t step) {
    *list = R0VertexList{};
    // The reset above forgets the old pointers without freeing them, so a list in use has to go
    // through R0VertexListFree first.
    list->vertexSize = vertexSize;
    list->format = format;
    list->growth = growth;
    // At least 1, so that the first growth from capacity 0 makes room for a vertex.
    list->step = step > 0 ? step : 1;
}

void R0VertexListFree(R0VertexList* list) {
    if (list->vertices != nullptr)
        R0MemFree(list->vertices);
    if (list->buffer != nullptr)
        list->buffer->Release();
    // Vertex size, format and growth stay as they are, so the list can be filled again without
    // another R0VertexListInit.
    list->vertices = nullptr;
    list->buffer = nullptr;
    list->capacity = list->count = list->bufferCapacity = 0;
}

// Returns the place of one new vertex with its bytes unset, or null with the list unchanged. The
// pointer holds until the next call, as growing moves the vertices to a new block.
void* R0VertexListAdd(R0VertexList* list) {
    if (list->count >= list->capacity) {
        // With a step of 64 the capacity goes 64, 128, 256 when doubling and 64, 128, 192
        // otherwise. The sum is made in 64 bits, and the test below keeps the byte size within 31
        // bits.
        int64_t grown = list->capacity == 0 ? list->step
                        : list->growth == R0_VERTEX_LIST_DOUBLES
                            ? int64_t(list->capacity) * 2
                            : int64_t(list->capacity) + list->step;
        if (grown > 0x7FFFFFFF / int64_t(list->vertexSize > 0 ? list->vertexSize : 1))
            return nullptr;
        const R0HeapIndex heap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(0); // the lists last the whole run
        auto* vertices = static_cast<uint8_t*>(R0MemAlloc(uint32_t(grown * list->vertexSize)));
        // Put back before the null test, so that a failed allocation does not leave the caller on
        // heap 0.
        R0MemSetCurrentHeap(heap);
        if (vertices == nullptr)
            return nullptr;
        if (list->vertices != nullptr) {
            std::memcpy(vertices, list->vertices, size_t(list->count) * size_t(list->vertexSize));
            R0MemFree(list->vertices);
        }
        list->vertices = vertices;
        list->capacity = int32_t(grown);
    }
    return list->vertices + size_t(list->count++) * size_t(list->vertexSize);
}

// Writes 16 bytes, so the list's vertexSize must be 16 or more. When the list cannot grow, the
// vertex is dropped.
void R0VertexListAddLine(R0VertexList* list, float x, float y, float z, uint32_t colour) {
    auto* vertex = static_cast<uint8_t*>(R0VertexListAdd(list));
    if (vertex == nullptr)
        return;
    const float position[3] = {x, y, z};
    std::memcpy(vertex, position, 12);
    std::memcpy(vertex + 12, &colour, 4);
}

void R0VertexListAddQuadVertex(R0VertexList* list, float x, float y, float z, uint32_t colour,
                               float u, float v) {
    auto* vertex = static_cast<uint8_t*>(R0VertexListAdd(list));
    if (vertex == nullptr)
        return;
    // Screen position with the reciprocal w, then the colour; the texture
    // coordinates follow when the list's vertices have room for them.
    const float position[4] = {x, y, z, 1.0f};
    std::memcpy(vertex, position, 16);
    std::memcpy(vertex + 16, &colour, 4);
    if (list->vertexSize >= 28) {
        const float uv[2] = {u, v};
        std::memcpy(vertex + 20, uv, 8);
    }
}

// Copies the vertices into a device buffer kept with the list and draws each pair as a line. On an
// early return count stays, so the vertices wait for the next flush. With 7 vertices 3 lines are
// drawn, and the last vertex is discarded with the rest.
void R0VertexListFlushLines(R0VertexList* list) {
    HostRenderDevice* device = Device();
    if (device == nullptr)
        return;
    UseFormat(list->format);
    if (list->count < 2)
        return;
    if (list->buffer == nullptr || list->bufferCapacity < list->count) {
        if (list->buffer != nullptr)
            list->buffer->Release();
        list->buffer = nullptr;
        list->bufferCapacity = 0;
        // The extra step of room lets the list grow a little without a new buffer on each flush:
        // 10 vertices with a step of 64 make room for 74.
        const int32_t room = list->count + list->step;
        if (HostFailed(device->CreateVertexBuffer(uint32_t(room * list->vertexSize),
                                                  HOST_USAGE_WRITEONLY, list->format,
                                                  HOST_POOL_MANAGED, &list->buffer)))
            return;
        list->bufferCapacity = room;
    }
    void* data = nullptr;
    const uint32_t bytes = uint32_t(list->count * list->vertexSize);
    if (HostFailed(list->buffer->Lock(0, bytes, &data, 0)))
        return;
    std::memcpy(data, list->vertices, bytes);
    list->buffer->Unlock();
    device->SetStreamSource(0, list->buffer, 0, uint32_t(list->vertexSize));
    device->DrawPrimitive(HOST_PT_LINELIST, 0, uint32_t(list->count / 2));
    list->count = 0;
}

// Draws straight from the list's memory, without a device buffer. Four vertices make two
// triangles, so indices must hold six entries for each quad in the list.
void R0VertexListFlushQuads(R0VertexList* list, const uint16_t* indices) {
    HostRenderDevice* device = Device();
    if (device == nullptr || list->count < 4 || indices == nullptr)
        return;
    UseFormat(list->format);
    const uint32_t triangles = uint32_t(list->count / 2);
    device->DrawIndexedPrimitiveUP(HOST_PT_TRIANGLELIST, 0, uint32_t(list->count), triangles,
                                   indices, HOST_FMT_INDEX16, list->vertices,
                                   uint32_t(list->vertexSize));
    R0Device.triangles += triangles;
    list->count = 0;
}

void R0DrawScreenRect(int32_t left, int32_t right, int32_t top, int32_t bottom, float s0, float s1,
                      float t0, float t1, const float* colour) {
    HostRenderDevice* device = Device();
    const PR_Camera* camera = PR_GetActiveCamera();
    if (device == nullptr || camera == nullptr)
        return;
    UseFormat(kScreenRectFormat);
    const float nearPlane = camera->nearPlane, farPlane = camera->farPlane;
    const float z = nearPlane * farPlane != 0.0f ? 1.0f / (nearPlane * farPlane) : 0.0f;
    const uint32_t packed = colour == nullptr
                                ? 0xFFFFFFFFu
                                : uint32_t(R0ColorChannelToByte(colour[3])) << 24 |
                                      uint32_t(R0ColorChannelToByte(colour[0])) << 16 |
                                      uint32_t(R0ColorChannelToByte(colour[1])) << 8 |
                                      R0ColorChannelToByte(colour[2]);
    // Right and bottom are inclusive pixels, hence the + 1: 0 to 639 covers the span from 0 to
    // 640.
    const float l = float(left), r = float(right + 1), t = float(top), b = float(bottom + 1);
    auto vertex = [&](float x, float y, float u, float v) {
        return ScreenVertex{x, y, z, nearPlane, packed, 0, u, v};
    };
    // Both triangles share the diagonal from top left to bottom right and run the same way round,
    // so culling treats them alike.
    const ScreenVertex first[3] = {vertex(l, t, s0, t0), vertex(r, b, s1, t1),
                                   vertex(l, b, s0, t1)};
    const ScreenVertex second[3] = {vertex(l, t, s0, t0), vertex(r, t, s1, t0),
                                    vertex(r, b, s1, t1)};
    device->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, first, sizeof(ScreenVertex));
    device->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, second, sizeof(ScreenVertex));
    R0Device.triangles += 2;
}

// Returns 0 once a texture is set. A handle without a device texture clears unit 0 and returns 1,
// so passing 0 serves to deselect.
int32_t R0SelectTexture(int32_t handle) {
    HostRenderDevice* device = Device();
    HostTexture* texture = nullptr;
    uint8_t stage = 0;
    if (device == nullptr)
        return 1;
    if (handle <= 0 || !R0TextureGetDevice(handle, &texture, &stage) || texture == nullptr) {
        device->SetTexture(0, nullptr);
        return 1;
    }
    uint32_t unit = stage;
    if (PR_State.textures.singleStage || PR_State.textures.multiPass)
        unit = 0;
    HostCaps caps{};
    device->GetDeviceCaps(&caps);
    const uint32_t stages = caps.maxSimultaneousTextures > 0 ? caps.maxSimultaneousTextures : 1;
    // A stage beyond the device's units falls back to the last one: stage 3 on a device with 2
    // units becomes unit 1.
    if (unit > stages - 1)
        unit = stages - 1;
    const HostResult result = device->SetTexture(unit, texture);
    if (HostFailed(result)) {
        if (PR_Settings.debug)
            PR_Log(PR_LOG_ERROR, " File: %s\nLine: %d\nError: %s\n", R0_D3D_UTIL_SOURCE,
                   kSelectTextureLine, PR_D3DErrorString(result));
        PR_FatalError("Can't set texture stage", "R0SelectTexture");
    }
    return 0;
}
