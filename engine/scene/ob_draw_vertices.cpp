// A drawable's vertices and texture coordinates: read into the caller's
// buffer or into the drawable's own, and written back into the model.
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/scene/ob_draw.h"

#include <new>

namespace {

// Floats per texture-coordinate item: a face of a model without hardware
// buffers hands out its three pairs as one item, so the own buffer keeps
// room for three pairs per item whatever the model is.
constexpr uint32_t TEXCOORD_FLOATS = 6;

// Makes the own buffer hold at least `count` items (on first use `total`,
// the whole model's): false without memory (the buffer kept as it was).
template <typename T>
bool EnsureRoom(T** own, uint32_t* room, uint32_t count, uint32_t total, uint32_t perItem) {
    const uint32_t wanted = count > total ? count : total;
    if (*own != nullptr && *room >= count)
        return true;
    T* fresh = new (std::nothrow) T[size_t(wanted > 0 ? wanted : 1) * perItem]();
    if (fresh == nullptr)
        return false;
    delete[] * own;
    *own = fresh;
    *room = wanted;
    return true;
}

// The buffer a write takes (a null one: the own buffer and its room) and
// whether it holds the selection's count.
template <typename T>
int32_t CheckWrite(const T** buffer, int32_t* capacity, const T* own, uint32_t room,
                   int32_t count) {
    if (*buffer == nullptr) {
        if (own == nullptr)
            return OB_ERROR_MISSING;
        *buffer = own;
        *capacity = int32_t(room);
    }
    return *capacity < count ? OB_ERROR_OUT_OF_RANGE : OB_OK;
}

} // namespace

int32_t ObDraw::GetVertexTotal() {
    return model != nullptr ? R0ModelGetVertexCount(model, -1, -1, -1) : 0;
}

int32_t ObDraw::GetVertexCount(int32_t segment, int32_t material, int32_t level, bool useLast) {
    if (model == nullptr)
        return 0;
    if (useLast && vertexBuffer != nullptr)
        return int32_t(vertexCount);
    return R0ModelGetVertexCount(model, segment, material, level);
}

int32_t ObDraw::GetTexCoordCount(int32_t segment, int32_t, int32_t level) {
    return model != nullptr ? R0ModelGetTexCoordCount(model, segment, -1, level) : 0;
}

int32_t ObDraw::GetVertices(R0ModelVertexItem** buffer, int32_t* count, uint32_t mask,
                            int32_t segment, int32_t material, int32_t level, bool useOwn) {
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    if (buffer == nullptr || count == nullptr)
        return OB_ERROR_MISSING;
    if (useOwn && vertexBuffer != nullptr && *buffer == nullptr) {
        *buffer = vertexBuffer;
        *count = int32_t(vertexCount);
        return OB_OK;
    }
    const int32_t wanted = R0ModelGetVertexCount(model, segment, material, level);
    const uint32_t n = wanted > 0 ? uint32_t(wanted) : 0;
    if (*buffer == nullptr) {
        const int32_t total = GetVertexTotal();
        if (!EnsureRoom(&vertexBuffer, &vertexRoom, n, total > 0 ? uint32_t(total) : 0, 1)) {
            *count = 0;
            return OB_ERROR_NO_MEMORY;
        }
        *buffer = vertexBuffer;
    } else if (*count < int32_t(n)) {
        *count = 0;
        return OB_ERROR_OUT_OF_RANGE;
    }
    R0ModelGetVertices(model, *buffer, mask, segment, material, level);
    *count = int32_t(n);
    vertexCount = n;
    return OB_OK;
}

int32_t ObDraw::GetTexCoords(float** buffer, int32_t* count, int32_t set, int32_t segment,
                             int32_t material, int32_t level) {
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    if (buffer == nullptr || count == nullptr)
        return OB_ERROR_MISSING;
    const int32_t wanted = R0ModelGetTexCoordCount(model, segment, material, level);
    const uint32_t n = wanted > 0 ? uint32_t(wanted) : 0;
    if (*buffer == nullptr) {
        const int32_t total = R0ModelGetTexCoordCount(model, -1, -1, -1);
        if (!EnsureRoom(&texCoordBuffer, &texCoordRoom, n, total > 0 ? uint32_t(total) : 0,
                        TEXCOORD_FLOATS)) {
            *count = 0;
            return OB_ERROR_NO_MEMORY;
        }
        *buffer = texCoordBuffer;
    } else if (*count < int32_t(n)) {
        *count = 0;
        return OB_ERROR_OUT_OF_RANGE;
    }
    R0ModelGetTexCoords(model, *buffer, segment, material, level, set);
    *count = int32_t(n);
    return OB_OK;
}

int32_t ObDraw::SetVertices(const R0ModelVertexItem* buffer, int32_t capacity, uint32_t mask,
                            int32_t segment, int32_t material, int32_t level) {
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    const int32_t result = CheckWrite(&buffer, &capacity, vertexBuffer, vertexRoom,
                                      R0ModelGetVertexCount(model, segment, material, level));
    if (result == OB_OK)
        R0ModelSetVerticesMasked(model, buffer, mask, segment, material, level);
    return result;
}

int32_t ObDraw::SetTexCoords(const float* buffer, int32_t capacity, int32_t set, int32_t segment,
                             int32_t material, int32_t level) {
    if (model == nullptr)
        return OB_ERROR_NO_MODEL;
    const int32_t result = CheckWrite(&buffer, &capacity, texCoordBuffer, texCoordRoom,
                                      R0ModelGetTexCoordCount(model, segment, material, level));
    if (result == OB_OK)
        R0ModelSetTexCoords(model, buffer, segment, material, level, set);
    return result;
}
