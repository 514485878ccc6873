// Object behaviours: the saved vertex colours and the highlight render
// module that tints an object while it is drawn.

#include "game/shell/gs_object_behaviours.h"

#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_object_helpers_local.h"

#include "engine/graphics/r0_model_geometry.h"
#include "engine/util/ut_variant.h"

#include <new>

using GsAppKeys::dkVertexColorCount;
using GsAppKeys::dkVertexColorData;

namespace {

// Vertex records with the colour channels only.
constexpr uint32_t kColourMask = 0x3C0;
// The tint of a highlighted object (its own alpha stays).
constexpr float kTint[3] = {0.6f, 0.6f, 0.55f};
// The reader gives each colour byte as byte / 256 and the writer takes
// channel x 255: the saved colours are kept on the writer's scale, so a
// restore writes the very bytes that were read.
constexpr float kReadToWriteScale = 256.0f / 255.0f;

float* SavedColours(ObBase* object) {
    const UtDict::Iterator it = object->Find(dkVertexColorData);
    if (it == object->end() || it->second.GetType() != UT_TYPE_VOIDPTR)
        return nullptr;
    return static_cast<float*>(it->second.GetVoidPtr());
}

uint32_t SavedCount(ObBase* object) {
    const UtDict::Iterator it = object->Find(dkVertexColorCount);
    return it != object->end() ? it->second.GetU32Const() : 0;
}

// The model's vertices in the drawable's own buffer, or null (count 0).
R0ModelVertexItem* ReadColours(ObDraw* draw, int32_t* count) {
    R0ModelVertexItem* buffer = nullptr;
    *count = 0;
    if (draw->GetVertices(&buffer, count, kColourMask, -1, -1, -1, false) != 0) {
        *count = 0;
        return nullptr;
    }
    return buffer;
}

void ForgetColours(ObBase* object) {
    delete[] SavedColours(object);
    object->Erase(dkVertexColorData);
}

} // namespace

void SaveVertexColors(ObBase* object) {
    ObDraw* draw = GsAsDraw(object);
    if (draw == nullptr || draw->GetModel() == nullptr)
        return;
    ForgetColours(object);
    int32_t count = 0;
    const R0ModelVertexItem* vertices = ReadColours(draw, &count);
    float* colours = count > 0 ? new (std::nothrow) float[size_t(count) * 4] : nullptr;
    if (colours == nullptr)
        count = 0;
    for (int32_t i = 0; i < count; ++i) {
        const R0ModelVertexItem& v = vertices[i];
        const float channels[4] = {v.red, v.green, v.blue, v.alpha};
        for (int32_t c = 0; c < 4; ++c)
            colours[i * 4 + c] = channels[c] * kReadToWriteScale;
    }
    (*object)[dkVertexColorData].SetVoidPtr(colours);
    (*object)[dkVertexColorCount].SetU32(uint32_t(count));
}

bool HighlightRenderModule::PreRender(ObDraw* object) {
    if (object == nullptr || object->GetModel() == nullptr)
        return true;
    int32_t count = 0;
    R0ModelVertexItem* vertices = ReadColours(object, &count);
    if (vertices == nullptr)
        return true;
    if (uint32_t(count) != SavedCount(object) || SavedColours(object) == nullptr)
        SaveVertexColors(object);
    const float* saved = SavedColours(object);
    if (saved == nullptr || uint32_t(count) != SavedCount(object))
        return true;
    for (int32_t i = 0; i < count; ++i) {
        vertices[i].red = kTint[0];
        vertices[i].green = kTint[1];
        vertices[i].blue = kTint[2];
        vertices[i].alpha = saved[i * 4 + 3];
    }
    object->SetVertices(vertices, count, kColourMask, -1, -1, -1);
    return true;
}

void HighlightRenderModule::PostRender(ObDraw* object) {
    if (object == nullptr || object->GetModel() == nullptr)
        return;
    const float* saved = SavedColours(object);
    if (saved == nullptr)
        return;
    int32_t count = 0;
    R0ModelVertexItem* vertices = ReadColours(object, &count);
    if (vertices == nullptr || uint32_t(count) != SavedCount(object))
        return;
    for (int32_t i = 0; i < count; ++i) {
        vertices[i].red = saved[i * 4];
        vertices[i].green = saved[i * 4 + 1];
        vertices[i].blue = saved[i * 4 + 2];
        vertices[i].alpha = saved[i * 4 + 3];
    }
    object->SetVertices(vertices, count, kColourMask, -1, -1, -1);
}
