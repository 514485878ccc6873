/*
 * Connects the rendering layer to the engine's heaps and starts and stops the graphics services.
 * The services live on heap 0 for the whole run, but their shutdown works on the calling thread's
 * current heap, so the code switches heaps around it to choose between a full stop and dropping
 * one level's share. A started mark guards both directions, and a heap-reset listener makes the
 * level case happen by itself. The draw counter, clear colour and memory figures are plain
 * accessors beside this.
 */
#include "engine/platform/r0_graphics_glue.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_clip.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_lights.h"
#include "engine/graphics/r0_mask.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_particles.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_pack.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_light.h"
#include "engine/render/pr_state.h"
#include "engine/scene/r0_spline.h"
#include "engine/util/ut_key.h"

#include <cmath>

// An alias of the device's triangle counter, not a copy, so a reset here also clears the device's
// figure.
uint32_t& R0DrawCount = R0Device.triangles;

namespace {
R0ClearColor g_clear{};
bool g_started = false; // the graphics services are up

// The calling thread's heap for a scope.
class HeapScope {
  public:
    // Remembers the current heap and puts it back on every way out of the scope. Copying is
    // disabled because two copies would both restore.
    explicit HeapScope(R0HeapIndex heap) : saved_(R0MemGetCurrentHeap()) {
        R0MemSetCurrentHeap(heap);
    }
    ~HeapScope() { R0MemSetCurrentHeap(saved_); }
    HeapScope(const HeapScope&) = delete;
    HeapScope& operator=(const HeapScope&) = delete;

  private:
    R0HeapIndex saved_;
};

void* Allocate(uint32_t size) {
    return R0MemAlloc(size);
}
void Free(void* block) {
    R0MemFree(block);
}
uint8_t GetHeap() {
    return R0MemGetCurrentHeap();
}
void SetHeap(uint32_t heap) {
    R0MemSetCurrentHeap(heap);
}
// Swaps the arguments: the renderer passes the length first, the hash function takes it second.
uint32_t Hash(uint32_t length, const void* bytes) {
    return UtCrc32(bytes, length);
}
} // namespace

uint8_t R0ColorChannelToByte(float channel) {
    const float scaled = channel * 255.0f;
    if (!(scaled > 0.0f)) // also not a number
        return 0;
    // The upper bound is tested before the cast, since converting a float beyond the byte's range
    // is undefined. Truncation makes 0.5 (127.5) into 127, and 1.0 gives exactly 255.
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

void R0GraphicsInstallRendererHooks() {
    R0GraphicsSetRendererHooks(Allocate, Free);
    PR_SetHeapHooks(GetHeap, SetHeap);
    R0GraphicsSetRendererHook3(Hash);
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

void R0GraphicsResetDrawCount() {
    R0DrawCount = 0;
}
uint32_t R0GraphicsGetDrawCount() {
    return R0DrawCount;
}

void R0GraphicsSetClearColor(uint32_t flags, const float* color) {
    g_clear.flags = flags;
    // With no colour only the flags change; the earlier floats and bytes stay.
    if (color == nullptr)
        return;
    for (int i = 0; i < 4; ++i) {
        g_clear.color[i] = color[i];
        g_clear.bytes[i] = R0ColorChannelToByte(color[i]);
    }
}

const R0ClearColor* R0GraphicsGetClearColor() {
    return &g_clear;
}

namespace {
// A level heap's reset stops that heap's share of every service.
void ForgetLevelShare(uint32_t level) {
    // Heap 0 is left out because shutting down there would stop the services altogether and clear
    // the mark.
    if (!g_started || level == 0)
        return;
    // The shutdown reads the current heap to know whose share to drop, so the level's heap has to
    // be current first.
    HeapScope heap(static_cast<R0HeapIndex>(level));
    R0GraphicsSubsystemsShutDown();
}
// The cached objects.
void HeldByServices(R0MemHeldVisitor visit, void* context) {
    const PR_ObjectCache* cache = PR_State.objects.cache;
    // Reports each cached object to the memory code's visitor; without a cache there is nothing to
    // report.
    for (int32_t i = 0; cache != nullptr && i < cache->count; ++i)
        visit(cache->items[i].object, context);
}
} // namespace

int32_t R0GraphicsSubsystemsInit() {
    R0TextureSetDefaultFormat(8);
    // Before any archive is read: texture sets are prepared as they load,
    // and a sound record prepares the track it embeds.
    RsRecordSetPreparer(RS_RECORD_ANIM_CLIP, R0AnimClipPrepare);
    RsRecordSetPreparer(RS_RECORD_TEXTURE_SET, R0TexturePackPrepare);
    RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
    RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
    RsRecordSetPreparer(RS_RECORD_EMITTER, R0EmitterPrepare);
    RsRecordSetPreparer(RS_RECORD_MASK, R0MaskPrepare);
    RsRecordSetPreparer(RS_RECORD_SPLINE, R0SplinePrepare);
    RsRecordSetPreparer(RS_RECORD_TEXT, R0StoredTextPrepare);
    // The default format and the preparers above are set on every call; only the services below
    // are held back once started.
    if (g_started)
        return 0;
    g_started = true;
    R0MemAddResetListener("the graphics services", ForgetLevelShare, HeldByServices);
    HeapScope heap(0); // they last the whole run
    R0MaterialTableInit(R0_MATERIAL_TABLE_STEP);
    R0TextureTableInit(0, 100);
    R0LightsInit();
    R0ParticlesInit(4096, 64);
    R0ModelCachesInit();
    // Each vertex size matches its format: three floats and a colour make 16 bytes, four floats
    // and a colour make 20.
    R0VertexListInit(&R0LineList, 16, HOST_FVF_XYZ | HOST_FVF_DIFFUSE, R0_VERTEX_LIST_DOUBLES, 512);
    R0VertexListInit(&R0QuadList, 20, HOST_FVF_XYZRHW | HOST_FVF_DIFFUSE, R0_VERTEX_LIST_ADDS_STEP,
                     64);
    return 0;
}

void R0GraphicsSubsystemsShutDown() {
    R0TextReleaseMeasuring(); // whether the services were started or not
    if (!g_started)
        return;
    // Stops the services in reverse groups, with the textures freed before the material table they
    // were started after.
    R0VertexListFree(&R0LineList);
    R0VertexListFree(&R0QuadList);
    R0ModelCachesFree();
    R0ParticlesShutdown();
    R0LightsShutdown();
    R0TextureFreeAll();
    R0MaterialTableShutdown(0);
    // Only a shutdown on heap 0 ends the services. After a level's share is dropped they remain
    // started, and a later init must not build them again.
    if (R0MemGetCurrentHeap() == 0)
        g_started = false;
}

void R0GraphicsSubsystemsClearStarted() {
    g_started = false;
}
bool R0GraphicsSubsystemsStarted() {
    return g_started;
}

void R0GraphicsReset() {
    // The current camera is dropped before the services stop.
    R0CameraSetCurrent(nullptr);
    {
        // Forces the full stop even when the caller is on a level heap. The block ends before the
        // display mode changes, so the caller's heap is current again by then.
        HeapScope heap(0);
        R0GraphicsSubsystemsShutDown();
    }
    R0GraphicsSetDisplayMode(R0_DISPLAY_MODE_SYSTEM);
}

void R0GraphicsSystemShutDown() {
    // The services stop first, while the rendering layer is still up.
    R0GraphicsReset();
    PR_Shutdown();
}

uint32_t R0GraphicsGetMemoryTotal(int32_t kind) {
    return R0GrGetVideoMemory(R0_GR_MEMORY_TOTAL, kind);
}
uint32_t R0GraphicsGetMemoryAvailable(int32_t kind) {
    return R0GrGetVideoMemory(R0_GR_MEMORY_AVAILABLE, kind);
}
uint32_t R0GraphicsGetMemoryFree(int32_t kind) {
    return R0GrGetVideoMemory(R0_GR_MEMORY_FREE, kind);
}
void R0GraphicsResetRenderStates() {
    R0GraphicsResetDeviceState();
}
