// Freeing the shader lists, and releasing only their device objects.
#include "engine/render/pr_shader.h"

#include "engine/render/pr_core.h"

namespace {
// Takes apart the two shader lists held in PR_State.shaders. The helpers release or free one
// pointer and set it to null, so a second pass over the same record does no harm.
// PR_ReleaseShaderObjects uses them for the device objects alone and keeps the records linked,
// while the two free functions also return the owned blocks and the records themselves.
template <class T> void ReleaseObject(T*& object) {
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

template <class T> void FreeBlock(T*& block) {
    if (block != nullptr)
        PR_MemFree(block);
    block = nullptr;
}
void ReleaseObjects(PR_VertexShader* shader) {
    ReleaseObject(shader->shader);
    ReleaseObject(shader->vertexDeclaration);
    ReleaseObject(shader->constantTable);
}

void ReleaseObjects(PR_PixelShader* shader) {
    ReleaseObject(shader->shader);
    ReleaseObject(shader->constantTable);
}
} // namespace

void PR_ReleaseShaderObjects() {
    for (PR_VertexShader* s = PR_State.shaders.vertexShaders; s != nullptr; s = s->next)
        ReleaseObjects(s);
    for (PR_PixelShader* s = PR_State.shaders.pixelShaders; s != nullptr; s = s->next)
        ReleaseObjects(s);
}

void PR_FreeVertexShaders() {
    PR_VertexShader* shader = PR_State.shaders.vertexShaders;
    while (shader != nullptr) {
        // The link is read before the record is freed, because afterwards it can no longer be
        // followed.
        PR_VertexShader* next = shader->next;
        // Device objects go first, while the record that holds their pointers still exists.
        ReleaseObjects(shader);
        FreeBlock(shader->source);
        FreeBlock(shader->block);
        FreeBlock(shader->declaration);
        FreeBlock(shader->constants);
        PR_MemFree(shader);
        shader = next;
    }
    // Clearing the head keeps later walks of the list from reaching freed records.
    PR_State.shaders.vertexShaders = nullptr;
}

void PR_FreePixelShaders() {
    PR_PixelShader* shader = PR_State.shaders.pixelShaders;
    while (shader != nullptr) {
        PR_PixelShader* next = shader->next;
        ReleaseObjects(shader);
        FreeBlock(shader->source);
        FreeBlock(shader->constants);
        PR_MemFree(shader);
        shader = next;
    }
    PR_State.shaders.pixelShaders = nullptr;
}
