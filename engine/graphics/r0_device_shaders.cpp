// Shader objects released before a device reset and built again after it.
#include "engine/graphics/r0_device_texture.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/pr_shader.h"
#include "engine/render/pr_state.h"

void R0ShadersReleaseDevice() {
    PR_ReleaseShaderObjects();
}

void R0ShadersRestore() {
    // Current heap is shared state, so it is saved first and put back after both loops; neither
    // loop has an early exit that could skip that.
    const uint32_t heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    for (PR_VertexShader* s = PR_State.shaders.vertexShaders; s != nullptr; s = s->next) {
        // Scratch space for one shader's elements, handed straight to the initialiser on each
        // pass.
        HostVertexElement elements[PR_DECL_CAPACITY];
        PR_InitializeVertexShader(s, PR_VertexShaderElements(s, true, elements));
    }
    for (PR_PixelShader* s = PR_State.shaders.pixelShaders; s != nullptr; s = s->next)
        PR_InitializePixelShader(s);
    R0MemSetCurrentHeap(heap);
}
