// Graphics device services: the display mode and the device at start-up,
// the desktop depth check, the video-memory probe, the device state with the
// baseline of its state caches, render targets, scenes, presents and the
// recovery from a lost device, the vertex lists of immediate drawing, screen
// rectangles and texture stages.
//
// The render, texture-stage and sampler state caches are the rendering
// layer's (PR_SetRenderState ... in engine/render/pr_device.h): one set of
// caches for the device, so a state the layer sent is never sent again by
// the runtime, and a reset marks all of them unknown.
#pragma once

#include "engine/host/host_render_device.h"
#include "engine/platform/r0_window.h"
#include "engine/render/pr_state.h"

#include <cstdint>

struct R0Camera;

// Errors of device calls are reported under this source name.
constexpr const char* R0_D3D_UTIL_SOURCE = "R0D3DUtil";

// The video-memory record of the last probe, in bytes.
struct R0VideoMemory {
    uint32_t totalVideo; // the display hardware's capabilities
    uint32_t freeVideo;
    uint32_t startFreeVideo; // kept when a probe is asked to keep it
    uint32_t totalTexture;   // texture surfaces
    uint32_t freeTexture;
    uint32_t startFreeTexture;
    uint32_t totalLocal; // video-memory surfaces, or the local figures when they differ
    uint32_t freeLocal;
    uint32_t displayBytes; // pitch x height of the display mode
    int32_t hardware3d;
    uint32_t textureTotal; // the texture table's own figures
    uint32_t textureUsed;
};

// The screen record: the back buffer and its size and pixel-format kind.
struct R0ScreenRecord {
    HostSurface* surface;
    int32_t width;
    int32_t height;
    int32_t pixelFormat;
};

// The device state (one instance).
struct R0DeviceState {
    int32_t running;           // the display mode is set
    R0DisplayMode displayMode; // chosen at start-up
    R0ScreenRecord screen;
    HostSurface* savedBackBuffer; // while a bitmap is the render target
    HostSurface* savedDepth;
    int32_t targetIsBitmap; // the current render target is a camera's bitmap
    R0VideoMemory videoMemory;
    uint32_t triangles; // raised by every immediate draw
};
extern R0DeviceState R0Device;

// ---- Start-up and display ----

// The device start-up with the configured default size: the display mode,
// the rendering layer, the device and its services (see the architecture
// notes). 0, or -1 when no display mode fits or the change fails; a failing
// PR_SetMode ends the program ("Cannot set video mode").
int32_t R0GrSystemInitializeDevice(uint32_t width, uint32_t height);
// The rendering layer's device-selection callback: lists the usable device
// types and, windowed, takes the colour depth from the desktop (16 or 32;
// any other ends the program); shows the window and gives it the focus.
void R0GrSelectDeviceCallback(int32_t* adapter0, int32_t* adapter1, int32_t* device);

// Probe bits: 1 the display hardware's figures, 2 the texture table's.
enum : uint32_t { R0_PROBE_HARDWARE = 1, R0_PROBE_TEXTURES = 2 };
void R0GraphicsProbeVideoMemory(int32_t keepStartFigures, uint32_t what);
// Video-memory figures in bytes: query total, available or free, of kind 2
// (video memory) or 3 (texture memory), from the last probe; 0 otherwise.
enum : int32_t { R0_GR_MEMORY_TOTAL = 0, R0_GR_MEMORY_AVAILABLE = 1, R0_GR_MEMORY_FREE = 2 };
uint32_t R0GrGetVideoMemory(int32_t query, int32_t kind);

void R0GraphicsTakeScreenRecord();
// Marks every cached state unknown and sends the baseline again.
void R0GraphicsResetDeviceState();
void R0GraphicsRestoreAfterDisplayChange();

// ---- Frames and targets ----

void R0GraphicsBindTarget(R0Camera* camera);
// 0, or -1 when the device refuses either surface.
int32_t R0GraphicsSetTargetSurfaces(HostSurface* surface, HostSurface* depth);
void R0GraphicsBeginScene();
void R0GraphicsEndScene();
// 1 when the device was reset on the way, else 0.
int32_t R0GraphicsPresent();
void R0GraphicsEndFrame();
// 0, or the device's result when its reset fails.
int32_t R0GraphicsResetDevice();
void R0GraphicsResizeDevice(int32_t width, int32_t height);
void R0GraphicsApplyViewport(R0Camera* camera);

// ---- Immediate drawing ----

struct R0VertexList {
    int32_t capacity; // vertices
    int32_t count;
    uint8_t* vertices; // heap 0
    int32_t vertexSize;
    uint32_t format; // vertex format code
    int32_t growth;  // 0 doubles, 1 adds the step
    int32_t step;    // also the first capacity
    HostVertexBuffer* buffer;
    int32_t bufferCapacity;
};
enum : int32_t { R0_VERTEX_LIST_DOUBLES = 0, R0_VERTEX_LIST_ADDS_STEP = 1 };
// The debug lines and the screen quads, made by the graphics services.
extern R0VertexList R0LineList;
extern R0VertexList R0QuadList;

void R0VertexListInit(R0VertexList* list, int32_t vertexSize, uint32_t format, int32_t growth,
                      int32_t step);
void R0VertexListFree(R0VertexList* list);
// Room for one more vertex, or null without memory (the list is kept).
void* R0VertexListAdd(R0VertexList* list);
void R0VertexListAddLine(R0VertexList* list, float x, float y, float z, uint32_t colour);
void R0VertexListAddQuadVertex(R0VertexList* list, float x, float y, float z, uint32_t colour,
                               float u, float v);
void R0VertexListFlushLines(R0VertexList* list);
void R0VertexListFlushQuads(R0VertexList* list, const uint16_t* indices);
// A textured rectangle in screen pixels (edges inclusive), colour RGBA
// floats or null for white; nothing without an active camera.
void R0DrawScreenRect(int32_t left, int32_t right, int32_t top, int32_t bottom, float s0, float s1,
                      float t0, float t1, const float* colour);
// Binds the texture of the handle to its stage: 1 for a handle without a
// device texture (stage 0 is cleared), else 0.
int32_t R0SelectTexture(int32_t handle);

// ---- Hooks ----

void R0GraphicsSetRendererHooks(PR_AllocateHook allocate, PR_FreeHook free);
void R0GraphicsSetRendererHook3(PR_HashHook hash);
