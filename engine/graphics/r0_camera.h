// The render camera: exactly one is current; the frame draws through it.
#pragma once

#include "engine/graphics/r0_render_target.h"

#include <cstdint>

struct R0Camera {
    int32_t viewport[4] = {0, 0, 640, 480}; // left, top, right, bottom
    bool resizePending = false;             // the window's size changed since its last frame
    R0RenderTarget* target = nullptr;       // null: the back buffer
};

R0Camera* R0CameraGetCurrent();
void R0CameraSetCurrent(R0Camera* camera);
void R0CameraClear(uint32_t flags, const float* colour);
void R0CameraBeginFrame();
void R0CameraEndScene();
void R0CameraEndFrame();
void R0CameraGetViewportRect(R0Camera* camera, int32_t edges[4]);
// Copies the kept back-buffer image of the last frame into the rectangle
// (left, top, right, bottom).
void R0CameraCopyBackBuffer(R0Camera* camera, const int32_t rect[4]);

// The window's size or the display changed: marks the current render camera
// for a resize; the result goes back to the window procedure.
int32_t R0GraphicsResize(int32_t clientWidth, int32_t clientHeight);

// The screen size changed (windowed, both non-zero): the screen becomes
// width x height.
void R0GraphicsResizeScreen(int32_t width, int32_t height);
// Makes the camera the renderer's active camera with its fog.
void R0GraphicsApplyCamera(R0Camera* camera);
