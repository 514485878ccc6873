/*
 * Recolours a drawn object's materials or vertices, puts textures on a model's frame 0 and wraps
 * such models in screen items. Both colour functions pass their selector through SelectedPart,
 * write the colour and switch the affected materials to the mode that displays it. CreateIconItem
 * builds on CreateTexturedObject, which sets the texture first and then derives the scale and the
 * hot spot from that texture's size.
 */
#include "game/shell/gs_model_icons.h"

#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kAllSegments = -1;
constexpr int32_t kShownLevel = -1;
constexpr int32_t kEveryMaterial = -1;
// Kept apart from -1, which the vertex calls would take as every material.
constexpr int32_t kNoTableEntry = -2; // a part the model does not have

// The material or part the selector names, or -1 for all of them.
int32_t SelectedPart(int32_t part) {
    // Only the low half counts and its top bit is the sign: 0x00010002 gives 2, while 0x0000FFFF
    // gives -1.
    const int16_t selector = int16_t(uint32_t(part) & 0xFFFFu);
    return selector < 0 ? kEveryMaterial : selector;
}

void SetOwnColour(ObDraw* object, int32_t material, const float colour[4]) {
    // The instance's own copy: the shared list is the other objects' too.
    if (R0Material* own = object->GetOwnMaterial(material))
        R0MaterialSetColor(own, colour);
}

} // namespace

void SetButtonMaterialColour(ObDraw* object, int32_t part, float r, float g, float b, float a) {
    if (object == nullptr || object->GetModel() == nullptr)
        return;
    const float colour[4] = {r, g, b, a};
    const int32_t material = SelectedPart(part);
    if (material == kEveryMaterial) {
        // The mode goes to all materials in one call, but the colour has to be set on each one's
        // own copy; an index without such a copy is skipped.
        object->OverrideMaterialModeAll(GS_MATERIAL_MODE_COLOUR);
        const int32_t count = object->GetMaterialCount();
        for (int32_t i = 0; i < count; ++i)
            SetOwnColour(object, i, colour);
    } else {
        object->OverrideMaterialMode(material, GS_MATERIAL_MODE_COLOUR);
        SetOwnColour(object, material, colour);
    }
}

void SetButtonVertexColour(ObDraw* object, int32_t part, float r, float g, float b, float a) {
    if (object == nullptr || object->GetModel() == nullptr)
        return;
    const int32_t material = SelectedPart(part);
    // The vertices are walked by the material table's index, the part is
    // the model's material list index.
    int32_t tableIndex = kEveryMaterial;
    if (material != kEveryMaterial) {
        const R0Material* entry = object->GetMaterial(material);
        // A missing material or a negative entryIndex becomes -2, so the count below is 0 and no
        // vertex changes. Passing -1 on instead would recolour the whole model.
        tableIndex = entry != nullptr && entry->entryIndex >= 0 ? entry->entryIndex : kNoTableEntry;
    }
    const int32_t count =
        tableIndex == kNoTableEntry
            ? 0
            : object->GetVertexCount(kAllSegments, tableIndex, kShownLevel, false);
    if (count > 0) {
        // Sized for the part, so that a part of any size is coloured whole.
        R0ModelVertexItem record{};
        record.red = r;
        record.green = g;
        record.blue = b;
        record.alpha = a;
        const std::vector<R0ModelVertexItem> records(size_t(count), record);
        // The records are zero outside the colour fields; the mask keeps those zeros from
        // overwriting positions and other vertex data.
        object->SetVertices(records.data(), count, GS_VERTEX_COLOUR_MASK, kAllSegments, tableIndex,
                            kShownLevel);
    }
    // Runs even when no vertex was counted, and takes the material list index, not tableIndex.
    if (material == kEveryMaterial)
        object->OverrideMaterialModeAll(GS_MATERIAL_MODE_VERTEX);
    else
        object->OverrideMaterialMode(material, GS_MATERIAL_MODE_VERTEX);
}

int32_t SetObjectModelTexture(UiItem* item, int32_t texture) {
    // The cast gives null for an item without an object as well as for an object of another kind,
    // so both end in the same error.
    auto* drawn = item != nullptr ? dynamic_cast<ObDraw*>(item->GetObject()) : nullptr;
    if (drawn == nullptr || drawn->GetModel() == nullptr)
        return OB_ERROR_NO_MODEL;
    return R0ModelSetTexture(drawn->GetModel(), 0, texture);
}

ObDraw* CreateTexturedObject(uint32_t texture, uint32_t objectResourceId, uint32_t size,
                             bool centred) {
    // The uncast pointer is kept so that an object of the wrong kind can still be killed.
    ObBase* made = RsResourceManager::CreateObject(objectResourceId);
    auto* drawn = dynamic_cast<ObDraw*>(made);
    if (drawn == nullptr) {
        if (made != nullptr)
            made->Kill();
        return nullptr;
    }
    R0Model* model = drawn->GetModel();
    // Without a texture there is nothing to measure, so size and centred have no effect here.
    if (texture == 0 || model == nullptr)
        return drawn;
    R0ModelSetTexture(model, 0, int32_t(texture));
    if (size == 0 && !centred)
        return drawn;
    const uint32_t width = R0TextureGetWidth(int32_t(texture));
    const uint32_t height = R0TextureGetHeight(int32_t(texture));
    // One factor serves both sides, which keeps the proportions: a 256 by 128 texture with size 64
    // gives 64 / 256 = 0.25.
    const uint32_t larger = std::max(width, height);
    // A texture without size keeps the scale.
    if (size != 0 && larger != 0)
        drawn->SetScaleUniform(float(size) / float(larger));
    // A size without centring also gets here and resets the hot spot to 0, 0. Halves round down: a
    // width of 129 gives 64.
    if (R0ModelFrame* frame = R0ModelGetTextureEntry(model, 0)) {
        frame->hotSpotX = centred ? int16_t(width / 2) : int16_t(0);
        frame->hotSpotY = centred ? int16_t(height / 2) : int16_t(0);
    }
    return drawn;
}

UiItem* CreateIconItem(uint32_t texture, uint32_t objectResourceId, uint32_t size, int32_t priority,
                       bool centred) {
    auto* item = new UiItem(0);
    // The object may be null; the item is still made and returned.
    item->SetObject(CreateTexturedObject(texture, objectResourceId, size, centred));
    if (priority != -1)
        item->SetPriority(priority);
    item->SetVisibility(true);
    item->SetCursorInteractive(true);
    return item;
}
