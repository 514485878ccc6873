// A model's materials: the shared list of its type and the instance's own
// copy, made on the first change that is the instance's alone.
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_memory.h"

#include <cctype>
#include <cstring>
#include <new>

namespace {

// Null for a missing list or an index out of range. The negative test comes before the unsigned
// comparison. The setters below pass this result straight on to the material functions.
R0Material* Entry(const R0MaterialList* list, int32_t i) {
    if (list == nullptr || list->materials == nullptr || i < 0 || uint32_t(i) >= list->count)
        return nullptr;
    return &list->materials[i];
}

// The own copy, made from the shared list on that list's heap.
R0MaterialList* Own(R0Model* model) {
    if (model == nullptr)
        return nullptr;
    // An existing copy is reused, so earlier overrides survive. A model without a shared list has
    // nothing to copy and gets null.
    if (model->ownMaterials != nullptr || model->materials == nullptr)
        return model->ownMaterials;
    const R0MaterialList* shared = model->materials;
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    // Both allocations must come from the shared list's heap. The caller's heap is put back before
    // the failure return, so no path leaves the wrong one current.
    R0MemSetCurrentHeap(shared->heap);
    R0MaterialList* own = new (std::nothrow) R0MaterialList{};
    if (own != nullptr && shared->count > 0) {
        own->materials = new (std::nothrow) R0Material[shared->count];
        // A list without its array is deleted again, so the model gets either a complete copy or
        // none.
        if (own->materials == nullptr) {
            delete own;
            own = nullptr;
        }
    }
    R0MemSetCurrentHeap(heap);
    if (own == nullptr)
        return nullptr;
    own->count = shared->count;
    own->heap = shared->heap;
    // A snapshot of the shared entries: later changes to the shared list reach the copy only
    // through setters that write both lists.
    if (own->count > 0)
        std::memcpy(own->materials, shared->materials, own->count * sizeof(R0Material));
    model->ownMaterials = own;
    model->flags |= R0_MODEL_OWN_MATERIALS;
    return own;
}

} // namespace

// The pointer is cleared after the delete, so a second call does nothing and the next override
// copies the shared list afresh.
void R0ModelFreeOwnMaterials(R0Model* model) {
    if (model == nullptr || model->ownMaterials == nullptr)
        return;
    delete[] model->ownMaterials->materials;
    delete model->ownMaterials;
    model->ownMaterials = nullptr;
}

int32_t R0ModelGetMaterialCount(const R0Model* model) {
    return model != nullptr && model->materials != nullptr ? int32_t(model->materials->count) : 0;
}

// The entry belongs to the shared list, so writing through it changes every model that uses that
// list. R0ModelGetOwnMaterial gives an entry for this model alone.
R0Material* R0ModelGetMaterial(const R0Model* model, int32_t i) {
    return model != nullptr ? Entry(model->materials, i) : nullptr;
}

// The copy is made before the index is checked, so even an index out of range can leave the model
// with its own list.
R0Material* R0ModelGetOwnMaterial(R0Model* model, int32_t i) {
    return Entry(Own(model), i);
}

// Searches the shared list only and gives the position in it, not the table index. When two
// entries use the same table material, the first one wins.
int32_t R0ModelFindMaterial(const R0Model* model, int32_t tableIndex) {
    const R0MaterialList* list = model != nullptr ? model->materials : nullptr;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i)
        if (list->materials[i].entryIndex == tableIndex)
            return int32_t(i);
    return R0_MODEL_NOT_FOUND;
}

// Returns 0 when found and 1 when not; outIndex is written only on success. The name is put in
// upper case and compared with the table's names as they are stored, so a table name with lower
// case letters never matches.
int32_t R0ModelFindMaterialByName(const R0Model* model, const char* name, int32_t* outIndex) {
    if (model == nullptr || name == nullptr || model->materials == nullptr)
        return 1;
    char upper[R0_MATERIAL_NAME_SIZE];
    size_t n = 0;
    // Stops one short of the buffer to leave room for the terminator, so longer names are cut. The
    // unsigned char cast matters because toupper is undefined for negative char values.
    for (; n + 1 < sizeof upper && name[n] != '\0'; ++n)
        upper[n] = char(std::toupper(static_cast<unsigned char>(name[n])));
    upper[n] = '\0';
    const R0MaterialList* list = model->materials;
    for (uint32_t i = 0; i < list->count; ++i) {
        const PR_Material* entry = R0MaterialAt(list->materials[i].entryIndex);
        if (entry != nullptr && std::strncmp(entry->name, upper, sizeof upper) == 0) {
            if (outIndex != nullptr)
                *outIndex = int32_t(i);
            return 0;
        }
    }
    return 1;
}

// The model's own entry hides the shared one. Mode 0 is also the answer when neither list has the
// entry.
uint32_t R0ModelGetMaterialMode(const R0Model* model, int32_t i) {
    if (model == nullptr)
        return 0;
    if (const R0Material* own = Entry(model->ownMaterials, i))
        return own->type;
    const R0Material* shared = Entry(model->materials, i);
    return shared != nullptr ? shared->type : 0;
}

void R0ModelSetMaterialModeAll(R0Model* model, uint32_t mode) {
    if (model == nullptr)
        return;
    // Both lists are written, because an own copy left alone would go on hiding the new mode.
    for (R0MaterialList* list : {model->materials, model->ownMaterials})
        for (uint32_t i = 0; list != nullptr && i < list->count; ++i)
            R0MaterialSetType(&list->materials[i], mode, list == model->materials ? 1 : 0);
    if (mode == R0_MODEL_MODE_TEXTURE_PASS)
        model->flags |= R0_MODEL_TEXTURE_PASS;
    else
        model->flags &= ~R0_MODEL_TEXTURE_PASS;
}

void R0ModelSetMaterialMode(R0Model* model, int32_t i, uint32_t mode) {
    if (model == nullptr)
        return;
    R0MaterialSetType(Entry(model->materials, i), mode, 1);
    R0MaterialSetType(Entry(model->ownMaterials, i), mode, 0);
}

// Mode 0 is not set as a mode but ends the override: the shared mode is copied back into the own
// entry. Only a nonzero mode creates the own copy.
void R0ModelOverrideMaterialMode(R0Model* model, int32_t i, uint32_t mode) {
    if (model == nullptr)
        return;
    if (mode != 0) {
        R0MaterialSetType(Entry(Own(model), i), mode, 0);
        return;
    }
    const R0Material* shared = Entry(model->materials, i);
    if (shared != nullptr)
        R0MaterialSetType(Entry(model->ownMaterials, i), shared->type, 0);
}

void R0ModelOverrideMaterialModeAll(R0Model* model, uint32_t mode) {
    if (model == nullptr)
        return;
    // Ending the override needs no new copy, since a model without one already draws with the
    // shared modes. An existing copy is kept, along with its textures and active bytes.
    R0MaterialList* own = mode != 0 ? Own(model) : model->ownMaterials;
    for (uint32_t i = 0; own != nullptr && i < own->count; ++i) {
        const R0Material* shared = Entry(model->materials, int32_t(i));
        const uint32_t type = mode != 0 ? mode : (shared != nullptr ? shared->type : 0);
        if (mode != 0 || shared != nullptr)
            R0MaterialSetType(&own->materials[i], type, 0);
    }
    if (mode == 0)
        R0ModelIsAnimating(model);
}

void R0ModelSetMaterialsActive(R0Model* model, uint8_t active) {
    R0MaterialList* own = Own(model);
    for (uint32_t i = 0; own != nullptr && i < own->count; ++i)
        own->materials[i].active = active;
}

void R0ModelSetMaterialActive(R0Model* model, int32_t i, uint8_t active) {
    if (R0Material* own = Entry(Own(model), i))
        own->active = active;
}

// The handle comes before the index here and in R0ModelOverrideMaterialTexture. Both are int32_t,
// so swapped arguments compile without a warning.
void R0ModelSetMaterialTexture(R0Model* model, int32_t handle, int32_t i) {
    if (model == nullptr)
        return;
    R0MaterialSetTexture(Entry(model->materials, i), handle);
    R0MaterialSetTexture(Entry(model->ownMaterials, i), handle);
}

void R0ModelOverrideMaterialTexture(R0Model* model, int32_t handle, int32_t i) {
    R0MaterialSetTexture(Entry(Own(model), i), handle);
}

// Only an own entry can differ from the shared one, so without a copy there is nothing to restore.
void R0ModelRestoreMaterialTexture(R0Model* model, int32_t i) {
    if (model == nullptr)
        return;
    const R0Material* shared = Entry(model->materials, i);
    if (shared != nullptr)
        R0MaterialSetTexture(Entry(model->ownMaterials, i), shared->texture);
}

int32_t R0ModelGetMaterialTexture(const R0Model* model, int32_t i) {
    if (model == nullptr)
        return 0;
    // A model with neither list has a single texture, found by its key; 0 means there is none.
    if (model->materials == nullptr && model->ownMaterials == nullptr)
        return model->textureKey != 0 ? R0TextureFindByKey(model->textureKey) : 0;
    if (const R0Material* own = Entry(model->ownMaterials, i))
        return own->texture;
    const R0Material* shared = Entry(model->materials, i);
    return shared != nullptr ? shared->texture : 0;
}

// Not a pure query: it also brings R0_MODEL_ANIMATING in line with the result. The own list
// decides alone when there is one, and the scan stops at the first active entry.
bool R0ModelIsAnimating(R0Model* model) {
    if (model == nullptr)
        return false;
    const R0MaterialList* list =
        model->ownMaterials != nullptr ? model->ownMaterials : model->materials;
    bool active = false;
    for (uint32_t i = 0; list != nullptr && i < list->count && !active; ++i)
        active = list->materials[i].active != 0;
    if (active)
        model->flags |= R0_MODEL_ANIMATING;
    else
        model->flags &= ~R0_MODEL_ANIMATING;
    return active;
}

// True means there is nothing left to do: already visited, or no such entry. The first call for an
// entry returns false and marks it in the shared list, so models sharing that list see the mark
// too.
bool R0ModelMarkMaterialVisited(R0Model* model, int32_t i) {
    R0Material* shared = model != nullptr ? Entry(model->materials, i) : nullptr;
    if (shared == nullptr || shared->visited != 0)
        return true;
    shared->visited = 1;
    return false;
}
