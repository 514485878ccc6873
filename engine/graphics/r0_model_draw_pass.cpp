// The extra texture pass of a model whose materials are in mode 8: every
// material drawn once in mode 4 before the model's own passes, with the
// shared materials' textures saved before and put back after it.
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_local.h"

#include <new>

namespace {

constexpr uint32_t kTexturePassMode = R0_MATERIAL_UNLIT;

uint32_t Count(const R0MaterialList* list) {
    return list != nullptr && list->materials != nullptr ? list->count : 0;
}

// The entries hold the own copies while those are applied, so the pass has to change and restore
// that same list.
const R0MaterialList* InUse(const R0Model* model, bool ownApplied) {
    return ownApplied ? model->ownMaterials : model->materials;
}

void PutBack(R0Model* model, const int32_t* saved) {
    const uint32_t n = Count(model->materials);
    for (uint32_t i = 0; saved != nullptr && i < n; ++i)
        model->materials->materials[i].texture = saved[i];
}

} // namespace

// Null also when memory runs out, and the draw then goes without the texture pass. The array is
// the caller's until R0ModelEndTextures frees it.
int32_t* R0ModelSaveTextures(const R0Model* model) {
    if (model == nullptr || (model->flags & R0_MODEL_TEXTURE_PASS) == 0)
        return nullptr;
    const uint32_t n = Count(model->materials);
    if (n == 0)
        return nullptr;
    int32_t* saved = new (std::nothrow) int32_t[n];
    for (uint32_t i = 0; saved != nullptr && i < n; ++i)
        saved[i] = model->materials->materials[i].texture;
    return saved;
}

void R0ModelBeginTexturePass(R0Model* model, bool ownApplied) {
    const R0MaterialList* list = InUse(model, ownApplied);
    for (uint32_t i = 0; i < Count(list); ++i) {
        // Only a copy gets the pass's type; the list keeps the usual one, from which
        // R0ModelEndTexturePass rewrites the entry. Types from R0_MATERIAL_TYPE_WIDE up are
        // written unchanged.
        R0Material material = list->materials[i];
        if (material.type < R0_MATERIAL_TYPE_WIDE)
            material.type = kTexturePassMode;
        R0MaterialWriteEntry(&material);
    }
}

void R0ModelEndTexturePass(R0Model* model, const int32_t* saved, bool ownApplied) {
    // The textures must be back in the list before the loop writes entries from it.
    PutBack(model, saved);
    const R0MaterialList* list = InUse(model, ownApplied);
    for (uint32_t i = 0; i < Count(list); ++i)
        R0MaterialWriteEntry(&list->materials[i]);
}

void R0ModelEndTextures(R0Model* model, int32_t* saved, bool ownApplied) {
    if (saved == nullptr)
        return;
    PutBack(model, saved);
    // With own materials applied the shared entries are not written here; R0ModelDraw rewrites
    // them all right after this call.
    for (uint32_t i = 0; !ownApplied && i < Count(model->materials); ++i)
        R0MaterialWriteEntry(&model->materials->materials[i]);
    delete[] saved;
}
