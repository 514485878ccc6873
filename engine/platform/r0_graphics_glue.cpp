#include "engine/platform/r0_graphics_glue.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"

#include <cmath>

uint32_t R0DrawCount = 0;

namespace {
R0ClearColor g_clear{};

void* Allocate(uint32_t size) { return R0MemAlloc(size); }
void Free(void* block) { R0MemFree(block); }
uint8_t GetHeap() { return R0MemGetCurrentHeap(); }
void SetHeap(uint32_t heap) { R0MemSetCurrentHeap(heap); }
uint32_t Hash(uint32_t length, const void* bytes) { return UtCrc32(bytes, length); }
} // namespace

uint8_t R0ColorChannelToByte(float channel) {
    const float scaled = channel * 255.0f;
    if (!(scaled > 0.0f)) // also not a number
        return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

void R0GraphicsInstallRendererHooks() {
    PR_Settings.allocate = Allocate;
    PR_Settings.free = Free;
    PR_Settings.getHeap = GetHeap;
    PR_Settings.setHeap = SetHeap;
    PR_Settings.hash = Hash;
}

void* R0GraphicsGetSystemHandle(int32_t kind) {
    switch (kind) {
    case 1:
        return &PR_State.window.window;
    case 2:
        return &PR_State.window.instance; // followed by the active flag
    default:
        return nullptr;
    }
}

void R0GraphicsResetDrawCount() { R0DrawCount = 0; }
uint32_t R0GraphicsGetDrawCount() { return R0DrawCount; }

void R0GraphicsSetClearColor(uint32_t flags, const float* color) {
    g_clear.flags = flags;
    if (color == nullptr)
        return;
    for (int i = 0; i < 4; ++i) {
        g_clear.color[i] = color[i];
        g_clear.bytes[i] = R0ColorChannelToByte(color[i]);
    }
}

const R0ClearColor* R0GraphicsGetClearColor() { return &g_clear; }
