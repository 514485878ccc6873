// The platform's small glue around the rendering layer and the graphics
// runtime: the renderer's allocator and heap hooks, the start and stop of
// the graphics services, the graphics reset and shutdown, the window values
// the interface's native windows need, the draw counter, the clear colour and
// the video-memory and render-state forwarders.
#pragma once

#include <cstdint>

// Gives the rendering layer the engine heaps' allocator, the calling
// thread's heap get and set, and the key-id hash of a byte string.
void R0GraphicsInstallRendererHooks();

// Kind 1: the address of the rendering layer's window handle; kind 2: the
// address of its {instance, window-active flag} pair; other kinds: null.
void* R0GraphicsGetSystemHandle(int32_t kind);

// Counted by the graphics runtime's drawing functions.
extern uint32_t& R0DrawCount;
void R0GraphicsResetDrawCount();
uint32_t R0GraphicsGetDrawCount();

// The clear flags, and with a colour (RGBA floats) its floats and bytes
// (each channel x 255, truncated and kept within 0 to 255).
struct R0ClearColor {
    uint32_t flags;
    float color[4];
    uint8_t bytes[4];
};
void R0GraphicsSetClearColor(uint32_t flags, const float* color);
// A colour channel (0 to 1) as a byte: x 255, truncated, kept within 0 to
// 255 (not a number gives 0).
uint8_t R0ColorChannelToByte(float channel);
const R0ClearColor* R0GraphicsGetClearColor();

// The graphics services: sets the default texture format (image type 8),
// then, once per run, starts on heap 0 the material table (100 entries), the
// texture table (100), the scene-light list and the runtime's light list (16
// lights each, all off), the particles (4096 particles, 64 emitters), the
// object cache (128 items), the character registry (256 types) and the two
// node pools. 0.
int32_t R0GraphicsSubsystemsInit();
// When started: stops them in the reverse order on the calling thread's
// heap. On heap 0 that releases them and clears the started mark, so that
// the next R0GraphicsSubsystemsInit starts them again; on a level heap each
// forgets only that heap's share and they stay started.
void R0GraphicsSubsystemsShutDown();
// The device start-up clears the mark before it starts the services.
void R0GraphicsSubsystemsClearStarted();
bool R0GraphicsSubsystemsStarted();
// No render camera; the services shut down on heap 0 (the caller's heap is
// kept); the display back in the system's mode.
void R0GraphicsReset();
// R0GraphicsReset, then the rendering layer's shutdown (R0SystemShutDown).
void R0GraphicsSystemShutDown();

// Video-memory figures of the graphics runtime in bytes, of kind 2 (video
// memory) or 3 (texture memory).
enum : int32_t { R0_GRAPHICS_MEMORY_VIDEO = 2, R0_GRAPHICS_MEMORY_TEXTURE = 3 };
uint32_t R0GraphicsGetMemoryTotal(int32_t kind);
uint32_t R0GraphicsGetMemoryAvailable(int32_t kind);
uint32_t R0GraphicsGetMemoryFree(int32_t kind);
// The graphics runtime's render-state reset.
void R0GraphicsResetRenderStates();
