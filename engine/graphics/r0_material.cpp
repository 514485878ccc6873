// The material table and the segment-drawing callback.
#include "engine/graphics/r0_material.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/pr_core.h"
#include "engine/util/ut_key.h"

#include <cstring>

R0MaterialTable R0Materials;

PR_Skin*& R0CurrentSkin = PR_State.segments.currentSkin;
PR_Segment*& R0CurrentBoneSegments = PR_State.segments.currentBones;

namespace {
void ReleaseTable() {
    if (R0Materials.entries != nullptr)
        PR_MemFree(R0Materials.entries);
    R0Materials = {};
}

// Drops the materials of a level heap's context: the others keep their
// indexes, and dropped entries at the end are given back.
void ForgetContext(uint32_t heap) {
    R0MaterialTable& t = R0Materials;
    if (heap == 0 || t.entries == nullptr)
        return;
    for (int32_t i = 0; i < t.count; ++i) {
        PR_Material& m = t.entries[i];
        if (m.context != heap)
            continue;
        std::memset(&m, 0, sizeof m);
        m.context = R0_MATERIAL_NO_CONTEXT;
        m.nextPassIndex = -1;
    }
    while (t.count > 0 && t.entries[t.count - 1].context == R0_MATERIAL_NO_CONTEXT)
        --t.count;
}

// The shaders the entries point at (a level's shaders go with its heap).
void HeldByMaterials(R0MemHeldVisitor visit, void* context) {
    const R0MaterialTable& t = R0Materials;
    for (int32_t i = 0; t.entries != nullptr && i < t.count; ++i) {
        visit(t.entries[i].vertexShader, context);
        visit(t.entries[i].pixelShader, context);
    }
}
} // namespace

int32_t R0MaterialTableStart(int32_t capacity) {
    R0MemAddResetListener("the material table", ForgetContext, HeldByMaterials);
    ReleaseTable();
    if (capacity <= 0)
        return 0;
    auto* entries =
        static_cast<PR_Material*>(PR_MemAlloc(uint32_t(sizeof(PR_Material)) * uint32_t(capacity)));
    if (entries == nullptr)
        return -4;
    std::memset(entries, 0, sizeof(PR_Material) * size_t(capacity));
    R0Materials = {entries, 0, capacity};
    return 0;
}

void R0MaterialTableStop() {
    const uint8_t heap = R0MemGetCurrentHeap();
    if (heap == 0)
        ReleaseTable();
    else
        ForgetContext(heap);
}

int32_t R0MaterialAdd(const char* name, uint8_t context) {
    R0MaterialTable& t = R0Materials;
    if (t.entries == nullptr || t.count >= t.capacity)
        return -4;
    PR_Material& m = t.entries[t.count];
    std::memset(&m, 0, sizeof m);
    if (name != nullptr) {
        std::strncpy(m.name, name, sizeof m.name - 1);
        m.nameKey = UtDictKeyFromName(name);
    }
    m.context = context;
    m.nextPassIndex = -1;
    return t.count++;
}

PR_Material* R0MaterialAt(int32_t index) {
    const R0MaterialTable& t = R0Materials;
    if (t.entries == nullptr || index < 0 || index >= t.count)
        return nullptr;
    return &t.entries[index];
}

int32_t R0MaterialFind(uint32_t key) {
    const R0MaterialTable& t = R0Materials;
    uint8_t heap = R0MemGetCurrentHeap();
    for (int32_t i = 0; i < t.count; ++i) {
        const PR_Material& m = t.entries[i];
        if (m.nameKey == key && (m.context == 0 || m.context == heap))
            return i;
    }
    return -14;
}

int32_t R0MaterialPassCallback(PR_Material* material) {
    if (material == nullptr)
        return 1;
    return material->kind == R0_MATERIAL_SKIPPED ? 1 : 0;
}
