// The material table: slots on heap 0, contexts by heap, lookups by key and
// name, references, and the heap-reset listener.
#include "engine/graphics/r0_material.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/pr_core.h"
#include "engine/util/ut_key.h"

#include <cctype>
#include <cstring>

R0MaterialTable R0Materials;

// References into PR_State, not copies: a write through either name is seen by both.
PR_Skin*& R0CurrentSkin = PR_State.segments.currentSkin;
PR_Segment*& R0CurrentBoneSegments = PR_State.segments.currentBones;

namespace {

// A free slot: key 0, white.
void Clear(PR_Material* entry) {
    *entry = PR_Material{};
    entry->red = entry->green = entry->blue = 255;
    entry->nextPassIndex = -1;
}

// A slot inside the table still counts as unused while its key is 0, so callers need no separate
// test for freed entries.
bool InUse(int32_t index) {
    const R0MaterialTable& t = R0Materials;
    return t.entries != nullptr && index >= 0 && index < t.count && t.entries[index].nameKey != 0;
}

void FreeTable() {
    if (R0Materials.entries != nullptr)
        R0MemFreeFromHeap(R0Materials.entries, 0);
    // Clears the step as well, so Grow fails until R0MaterialTableInit sets it again.
    R0Materials = {};
}

// Adds step free slots; false without memory (the table is kept).
bool Grow() {
    R0MaterialTable& t = R0Materials;
    const int64_t count = int64_t(t.count) + t.step;
    const uint64_t bytes = uint64_t(count) * sizeof(PR_Material);
    // The byte limit also bounds the slot count: an entry is larger than its 128-byte name, so the
    // casts to 32 bits below lose nothing.
    if (t.step <= 0 || bytes >= 0xFFFFFFFFu)
        return false;
    // Growing may move the array, so a PR_Material pointer taken earlier must not be used after an
    // entry is added. Indexes stay valid.
    auto* entries = static_cast<PR_Material*>(R0MemReallocFromHeap(t.entries, uint32_t(bytes), 0));
    if (entries == nullptr)
        return false;
    for (int64_t i = t.count; i < count; ++i)
        Clear(&entries[i]);
    t.entries = entries;
    t.count = int32_t(count);
    return true;
}

// Frees the entries of a level heap's context; the others keep their
// indexes. Shader objects of that heap are forgotten wherever they are held.
void ForgetContext(uint32_t heap) {
    R0MaterialTable& t = R0Materials;
    if (heap == 0 || t.entries == nullptr)
        return;
    for (int32_t i = 0; i < t.count; ++i) {
        PR_Material& m = t.entries[i];
        if (m.nameKey != 0 && m.context == heap) {
            Clear(&m);
            continue;
        }
        // An entry of another context can hold a shader object allocated on this heap. Only the
        // pointer is dropped, since it would dangle after the reset; the entry and its shader name
        // stay.
        if (R0MemGetBlockHeap(m.vertexShader) == heap)
            m.vertexShader = nullptr;
        if (R0MemGetBlockHeap(m.pixelShader) == heap)
            m.pixelShader = nullptr;
    }
}

// The table and the shaders the entries point at.
void HeldByMaterials(R0MemHeldVisitor visit, void* context) {
    const R0MaterialTable& t = R0Materials;
    if (t.entries == nullptr)
        return;
    visit(t.entries, context);
    for (int32_t i = 0; i < t.count; ++i) {
        visit(t.entries[i].vertexShader, context);
        visit(t.entries[i].pixelShader, context);
    }
}

} // namespace

int32_t R0MaterialTableInit(int32_t count) {
    R0MemAddResetListener("the material table", ForgetContext, HeldByMaterials);
    // The step is set before Grow, which adds exactly that many slots to whatever the table still
    // holds.
    R0Materials.step = count > 0 ? count : R0_MATERIAL_TABLE_STEP;
    return Grow() ? 0 : -4;
}

void R0MaterialTableShutdown(uint8_t reinit) {
    R0MaterialTableRelease();
    // On a level heap the release above leaves the table standing, so there is nothing to start
    // again.
    if (reinit != 0 && R0MemGetCurrentHeap() == 0)
        R0MaterialTableInit(R0_MATERIAL_TABLE_STEP);
}

void R0MaterialTableRelease() {
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    if (heap == 0)
        FreeTable();
    else
        ForgetContext(heap);
}

int32_t R0MaterialAddEntry(const void* image) {
    if (image == nullptr)
        return R0_MATERIAL_ERR_IMAGE;
    PR_Material entry;
    Clear(&entry);
    R0MaterialReadImage(image, &entry);
    // Tested before a slot is sought, so a refused image never makes the table grow.
    if (entry.nameKey == 0)
        return R0_MATERIAL_ERR_IMAGE;
    R0MaterialTable& t = R0Materials;
    int32_t slot = 0;
    while (slot < t.count && t.entries[slot].nameKey != 0)
        ++slot;
    // After growing, slot equals the old count and is therefore the first new free slot.
    if (slot == t.count && !Grow())
        return R0_MATERIAL_ERR_NO_MEMORY;
    // The image carries its own reference count, context and next-pass index; these stored values
    // are replaced here, as they mean nothing to this table.
    entry.references = 1;
    entry.context = R0MemGetCurrentHeap();
    entry.nextPassIndex = -1;
    entry.vertexShader = nullptr;
    entry.pixelShader = nullptr;
    t.entries[slot] = entry;
    return slot;
}

PR_Material* R0MaterialAt(int32_t index) {
    return InUse(index) ? &R0Materials.entries[index] : nullptr;
}

int32_t R0MaterialFind(uint32_t key) {
    const R0MaterialTable& t = R0Materials;
    if (key == 0 || t.entries == nullptr)
        return R0_MATERIAL_ERR_NOT_FOUND;
    const uint8_t heap = R0MemGetCurrentHeap();
    for (int32_t i = 0; i < t.count; ++i) {
        const PR_Material& m = t.entries[i];
        // The same key may exist in several contexts. The lowest matching index wins, even if a
        // later slot belongs to the caller's own heap.
        if (m.nameKey == key && (m.context == 0 || m.context == heap))
            return i;
    }
    return R0_MATERIAL_ERR_NOT_FOUND;
}

int32_t R0MaterialFindByName(const char* name) {
    if (name == nullptr || name[0] == '\0' || R0Materials.entries == nullptr)
        return R0_MATERIAL_ERR_NOT_FOUND;
    char upper[R0_MATERIAL_NAME_SIZE];
    size_t n = 0;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a signed char can produce.
    for (; n < R0_MATERIAL_NAME_SIZE - 1 && name[n] != '\0'; ++n)
        upper[n] = char(std::toupper(static_cast<unsigned char>(name[n])));
    upper[n] = '\0';
    return R0MaterialFind(UtDictKeyFromName(upper));
}

int32_t R0MaterialAddRef(uint32_t key) {
    const int32_t index = R0MaterialFind(key);
    if (index >= 0)
        ++R0Materials.entries[index].references;
    return index;
}

int32_t R0MaterialRelease(int32_t index) {
    if (!InUse(index))
        return 0;
    PR_Material& m = R0Materials.entries[index];
    // Counts of 1 and 0 both go on to free the slot, so the count never wraps below 0.
    if (m.references > 1) {
        --m.references;
        return 0;
    }
    // Zeroing the key is what frees the slot. Its index can then be handed to a different
    // material, so holders must forget it.
    Clear(&m);
    return R0_MATERIAL_RELEASED;
}
