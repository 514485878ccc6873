// The platform's small glue around the rendering layer and the graphics
// runtime: the renderer's allocator and heap hooks, the window values the
// interface's native windows need, the draw counter and the clear colour.
#pragma once

#include <cstdint>

// Gives the rendering layer the engine heaps' allocator, the calling
// thread's heap get and set, and the key-id hash of a byte string.
void R0GraphicsInstallRendererHooks();

// Kind 1: the address of the rendering layer's window handle; kind 2: the
// address of its {instance, window-active flag} pair; other kinds: null.
void* R0GraphicsGetSystemHandle(int32_t kind);

// Counted by the graphics runtime's drawing functions.
extern uint32_t R0DrawCount;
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
