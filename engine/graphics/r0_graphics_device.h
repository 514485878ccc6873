// Graphics device services: the device start-up, the video-memory figures
// and the device's state.
#pragma once

#include <cstdint>

// 0 when the rendering device is set up, -1 when no display mode could be set.
int32_t R0GrSystemInitializeDevice(uint32_t adapter, void* window, void* instance, uint32_t width,
                                   uint32_t height, uint32_t flags);
// The two immediate vertex lists of the runtime.
int32_t R0NodePoolsStart();
void R0NodePoolsStop();
// Video-memory figures in bytes: query total, available or free, of kind 2
// (video memory) or 3 (texture memory); 0 for anything else.
enum : int32_t { R0_GR_MEMORY_TOTAL = 0, R0_GR_MEMORY_AVAILABLE = 1, R0_GR_MEMORY_FREE = 2 };
uint32_t R0GrGetVideoMemory(int32_t query, int32_t kind);
// Sends the baseline render, texture-stage and sampler states again.
void R0GrResetRenderStates();
