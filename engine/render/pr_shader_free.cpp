// Freeing the shader lists.
#include "engine/render/pr_shader.h"

#include "engine/render/pr_core.h"

namespace {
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
} // namespace

void PR_FreeVertexShaders() {
    PR_VertexShader* shader = PR_State.shaders.vertexShaders;
    while (shader != nullptr) {
        PR_VertexShader* next = shader->next;
        ReleaseObject(shader->shader);
        ReleaseObject(shader->vertexDeclaration);
        ReleaseObject(shader->constantTable);
        FreeBlock(shader->source);
        FreeBlock(shader->block);
        FreeBlock(shader->declaration);
        FreeBlock(shader->constants);
        PR_MemFree(shader);
        shader = next;
    }
    PR_State.shaders.vertexShaders = nullptr;
}

void PR_FreePixelShaders() {
    PR_PixelShader* shader = PR_State.shaders.pixelShaders;
    while (shader != nullptr) {
        PR_PixelShader* next = shader->next;
        ReleaseObject(shader->shader);
        ReleaseObject(shader->constantTable);
        FreeBlock(shader->source);
        FreeBlock(shader->constants);
        PR_MemFree(shader);
        shader = next;
    }
    PR_State.shaders.pixelShaders = nullptr;
}
