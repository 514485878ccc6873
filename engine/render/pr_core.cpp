// Start-up and shutdown of the rendering layer, and the engine's hooks.
#include "engine/render/pr_core.h"

#include "engine/host/host_process.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_math.h"

#include <cstdlib>
#include <cstring>

// Holds the layer's two global records, starts and stops the layer, and routes its allocations.
// PR_Settings carries the hooks and keeps them across starts, while PR_State is wiped by
// PR_Initialize apart from the window. The allocate and free hooks are tested separately, so they
// must be installed as a matching pair and before the first allocation; otherwise a block goes
// back to an allocator that did not make it.
PR_RenderState PR_State;
PR_LayerSettings PR_Settings;

void PR_SetMemoryFunctions(PR_AllocateHook allocate, PR_FreeHook free) {
    PR_Settings.allocate = allocate;
    PR_Settings.free = free;
}

void PR_SetHeapHooks(PR_GetHeapHook getCurrentHeap, PR_SetHeapHook setCurrentHeap) {
    PR_Settings.getHeap = getCurrentHeap;
    PR_Settings.setHeap = setCurrentHeap;
}

void PR_SetHashFunction(PR_HashHook hash) {
    PR_Settings.hash = hash;
}

void PR_SetErrorHandler(PR_ErrorHandler handler) {
    PR_Settings.errorHandler = handler;
}

void PR_SetWindow(uint64_t window, uint64_t instance) {
    PR_State.window.window = window;
    PR_State.window.instance = instance;
}

void* PR_MemAlloc(uint32_t size) {
    return PR_Settings.allocate != nullptr ? PR_Settings.allocate(size) : std::malloc(size);
}

void PR_MemFree(void* block) {
    if (PR_Settings.free != nullptr)
        PR_Settings.free(block);
    else
        std::free(block);
}

uint8_t PR_CurrentHeap() {
    return PR_Settings.getHeap != nullptr ? PR_Settings.getHeap() : 0;
}

void PR_SelectHeap(uint32_t heap) {
    if (PR_Settings.setHeap != nullptr)
        PR_Settings.setHeap(heap);
}

void* PR_MemAllocOnHeapZero(uint32_t size) {
    uint8_t heap = PR_CurrentHeap();
    PR_SelectHeap(0);
    void* block = PR_MemAlloc(size);
    // The caller's heap is put back before the result is looked at, so a failed allocation
    // restores it too.
    PR_SelectHeap(heap);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

// Selects heap 0 so that the free hook sees the same heap as the allocate hook did for this block.
void PR_MemFreeOnHeapZero(void* block) {
    uint8_t heap = PR_CurrentHeap();
    PR_SelectHeap(0);
    PR_MemFree(block);
    PR_SelectHeap(heap);
}

void PR_Initialize(int32_t value) {
    (void)value;
    // A second start must not drop the first one's device objects.
    if (PR_Settings.started)
        PR_Shutdown();
    PR_Settings.started = 1;

    uint8_t heap = PR_CurrentHeap();
    // Copied out because the memset below wipes the window handles along with the rest.
    PR_WindowValues window = PR_State.window;
    PR_SelectHeap(0);

    std::memset(&PR_State, 0, sizeof PR_State);
    PR_State.window = window;
    PR_State.textures.formatRequest = 0;
    PR_State.segments.vertexProcessing = 0xFFFFFFFFu;

    PR_MemoryLogInitialize();

    uint32_t version = PR_GetDirectXVersion();
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "DirectX version %x", version);
    // PR_Error returns when a handler is installed, hence the exit after it; without a handler the
    // program ends inside PR_Error with code 1.
    if (version < 0x900) {
        PR_Error(-14, "DirectX 9 not installed", "PR_Input_InitializeDevices");
        HostExitProcess(-1);
    }

    PR_FillMathTable();

    PR_Settings.paletteCapture = 1;
    PR_Settings.missingTextureError = 0;
    PR_Settings.index32 = 0;

    // Without a Direct3D object there is nothing to enumerate.
    if (PR_LoadDirect3D())
        PR_EnumerateDevices();
    else
        PR_Log(PR_LOG_ERROR, "Direct3DCreate9 gave no object");

    PR_SelectHeap(heap);
}

void PR_Shutdown() {
    uint8_t heap = PR_CurrentHeap();
    PR_SelectHeap(0);
    PR_ShutdownDevice();
    PR_Settings.started = 0;
    PR_SelectHeap(heap);
}
