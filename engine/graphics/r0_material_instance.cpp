// Material instances: the copies of table entries that scene objects and
// model lists change and write back into the table before drawing.
#include "engine/graphics/r0_material.h"

#include "engine/util/ut_key.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kDefaultType = 1;

// Gives null for a null material as well as for an index the table does not hold, so callers need
// a single test on the result.
PR_Material* EntryOf(const R0Material* material) {
    return material != nullptr ? R0MaterialAt(material->entryIndex) : nullptr;
}

} // namespace

// Makes an instance together with a table entry of its own. When the table takes no entry the
// instance is still returned, with entryIndex -1, so a non-null result does not prove that an
// entry exists.
R0Material* R0MaterialCreate(const char* name) {
    R0Material* material = new (std::nothrow) R0Material{};
    if (material == nullptr)
        return nullptr;
    material->entryIndex = -1;
    material->type = kDefaultType;
    for (float& c : material->colour)
        c = 1;
    material->ownsEntry = 1;
    PR_Material entry{};
    entry.nextPassIndex = -1;
    // The entry starts zeroed and the copy stops one character short of the name size, so a long
    // name is cut but stays terminated. The key below comes from the cut name: two names that
    // differ only past the cut get the same key.
    if (name != nullptr)
        std::strncpy(entry.name, name, R0_MATERIAL_NAME_SIZE - 1);
    entry.nameKey = UtDictKeyFromName(entry.name);
    uint8_t image[R0_MATERIAL_IMAGE_SIZE];
    R0MaterialWriteImage(&entry, image);
    const int32_t index = R0MaterialAddEntry(image);
    material->entryIndex = index >= 0 ? index : -1;
    // Brings the new entry in line with the instance's defaults: type 1 and white, each colour 1
    // stored as 255.
    R0MaterialWriteEntry(material);
    return material;
}

// Wraps an entry that already exists. ownsEntry is not set here as it is in R0MaterialCreate,
// since the entry was not made for this instance.
R0Material* R0MaterialCreateFromIndex(int32_t index) {
    if (R0MaterialAt(index) == nullptr)
        return nullptr;
    R0Material* material = new (std::nothrow) R0Material{};
    if (material == nullptr)
        return nullptr;
    material->entryIndex = index;
    R0MaterialReadEntry(material);
    return material;
}

void R0MaterialDestroy(R0Material* material) {
    if (material == nullptr)
        return;
    // An entry is given back only by the instance that owns it; others may still be drawing with
    // it.
    if (material->ownsEntry && material->entryIndex >= 0)
        R0MaterialRelease(material->entryIndex);
    delete material;
}

// Releases the entries whatever ownsEntry says, and leaves the instances and the list itself
// allocated with their old indexes.
void R0MaterialReleaseList(const R0MaterialList* list) {
    if (list == nullptr || list->materials == nullptr)
        return;
    for (uint32_t i = 0; i < list->count; ++i)
        R0MaterialRelease(list->materials[i].entryIndex);
}

void R0MaterialSetColor(R0Material* material, const float colour[4]) {
    if (material == nullptr || colour == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        material->colour[i] = colour[i];
    // With vertex colours on, the pass would take the colour from the vertices and the one just
    // set would not show.
    material->vertexColours = 0;
}

void R0MaterialSetTexture(R0Material* material, int32_t handle) {
    if (material != nullptr)
        material->texture = handle;
}

// The test looks at the type the instance has now: once that is wide, later calls change nothing.
// The whole word is replaced, flag bits included. With alsoEntry the entry's type changes at once,
// while its other fields wait for R0MaterialWriteEntry.
void R0MaterialSetType(R0Material* material, uint32_t type, uint8_t alsoEntry) {
    if (material == nullptr || material->type >= R0_MATERIAL_TYPE_WIDE)
        return;
    material->type = type;
    PR_Material* entry = EntryOf(material);
    if (alsoEntry != 0 && entry != nullptr)
        entry->kind = type;
}

void R0MaterialSetTransparent(R0Material* material, uint8_t transparent) {
    if (material != nullptr)
        material->alphaBlending = transparent;
}

uint8_t R0MaterialIsTransparent(const R0Material* material) {
    return material != nullptr ? material->alphaBlending : 0;
}

void R0MaterialWriteEntry(const R0Material* material) {
    PR_Material* entry = EntryOf(material);
    if (entry == nullptr)
        return;
    entry->kind = material->type;
    entry->textures[0] = material->texture;
    entry->red = material->colour[0] * 255;
    entry->green = material->colour[1] * 255;
    entry->blue = material->colour[2] * 255;
    entry->alpha = material->colour[3] * 255;
    entry->specularRed = material->specular[0] * 255;
    entry->specularGreen = material->specular[1] * 255;
    entry->specularBlue = material->specular[2] * 255;
    entry->specularPower = material->specularPower;
    entry->colourVertex = material->vertexColours;
    entry->transparent = material->alphaBlending;
    // The instance has no field for this, so each write resets the entry's alpha reference to 1.
    entry->alphaReference = 1;
}

// Reverses the scaling of R0MaterialWriteEntry, so 255 becomes 1. Without an entry the instance
// keeps its values.
void R0MaterialReadEntry(R0Material* material) {
    const PR_Material* entry = EntryOf(material);
    if (entry == nullptr)
        return;
    material->type = entry->kind;
    material->texture = entry->textures[0];
    material->colour[0] = entry->red / 255;
    material->colour[1] = entry->green / 255;
    material->colour[2] = entry->blue / 255;
    material->colour[3] = entry->alpha / 255;
    material->specular[0] = entry->specularRed / 255;
    material->specular[1] = entry->specularGreen / 255;
    material->specular[2] = entry->specularBlue / 255;
    material->specularPower = entry->specularPower;
    material->vertexColours = entry->colourVertex;
    material->alphaBlending = entry->transparent;
}
