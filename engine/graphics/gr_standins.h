// Entry points of the graphics runtime that are not built yet. Whoever builds
// the real function removes it here and from gr_standins.cpp.
#pragma once

#include <cstdint>

// 0 when the rendering device is set up, -1 when no display mode could be set.
int32_t R0GrSystemInitializeDevice(uint32_t adapter, void* window, void* instance,
                                   uint32_t width, uint32_t height, uint32_t flags);
int32_t GrGraphicsManagerStartUp(uint8_t* flag);
void GrGraphicsManagerShutDown();
// The frame's graphics steps and the level switch's reset.
void GrGraphicsManagerUpdate();
void GrModelManagerUpdate();
void GrGraphicsManagerRender();
void GrGraphicsManagerResetLevel();
