// The render camera: the engine's view of one camera for the renderer.
//
// A render camera wraps a rendering-layer camera and viewport and adds the
// viewport layout on the screen or on a render target, the view and world
// matrices, fog, the ambient colour and the focus point. Exactly one render
// camera is current at a time: it decides where drawing goes (the back
// buffer or its render target), with which viewport, projection and fog.
// Changes to a camera mark it dirty; making it current applies them.
//
// The module also carries the frame's steps on the current camera (begin,
// clear, end scene, end frame) and converts between screen pixels and world
// points. End frame keeps a copy of the back buffer just before presenting
// it, so that a repaint can show the last frame again.
#pragma once

#include "engine/graphics/r0_render_target.h"
#include "engine/render/pr_camera.h"
#include "engine/util/r0_math.h"

#include <cstdint>

struct ClRay;

// Dirty flags: set by changes, cleared when the camera is made current.
enum : uint32_t {
    R0_CAMERA_DIRTY_VIEW = 0x1,      // viewport or projection changed
    R0_CAMERA_DIRTY_TRANSFORM = 0x2, // world matrix changed
    R0_CAMERA_DIRTY_FOG = 0x4,
};

// Viewport modes: the rectangle on the target (the camera's render target,
// else the screen), W and H its width and height less one, halves rounded
// towards zero; edges left, top, right, bottom inclusive.
enum : uint8_t {
    R0_VIEWPORT_AS_SET = 0,       // as last set with R0CameraSetViewport
    R0_VIEWPORT_WHOLE = 1,        // 0, 0, W, H
    R0_VIEWPORT_LEFT = 2,         // 0, 0, W/2, H
    R0_VIEWPORT_RIGHT = 3,        // W/2, 0, W, H
    R0_VIEWPORT_TOP = 4,          // 0, 0, W, H/2
    R0_VIEWPORT_BOTTOM = 5,       // 0, H/2, W, H
    R0_VIEWPORT_TOP_LEFT = 6,     // 0, 0, W/2, H/2
    R0_VIEWPORT_TOP_RIGHT = 7,    // W/2, 0, W, H/2
    R0_VIEWPORT_BOTTOM_LEFT = 8,  // 0, H/2, W/2, H
    R0_VIEWPORT_BOTTOM_RIGHT = 9, // W/2, H/2, W, H
    R0_VIEWPORT_MODE_COUNT = 10,
};

// The flags the viewport is opened with.
constexpr int32_t R0_CAMERA_VIEWPORT_FLAGS = 8;

struct R0Camera {
    PR_Camera* camera = nullptr; // owned; eye, target, up, aspect, field of view, clip planes
    PR_Viewport viewport = {};   // filled by PR_OpenViewport
    uint8_t viewportMode = R0_VIEWPORT_AS_SET;
    R0Matrix view = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};  // inverse of the world matrix
    R0Matrix world = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}; // side, up, forward, position
    uint32_t dirty = 0;
    float fogColor[4] = {1, 1, 1, 1};     // RGBA
    float ambientColor[4] = {0, 0, 0, 1}; // RGBA
    float fogStart = 0;
    float fogEnd = 0;
    uint8_t fogEnable = 0;
    MpVector3D focusPoint;
    R0RenderTarget* target = nullptr; // null: the back buffer
};

// ---- Life and selection ----

// A new camera with the defaults above (its rendering-layer camera
// initialised, mode 1); null without memory.
R0Camera* R0CameraCreate();
// Frees the rendering-layer camera and the record; a current camera stops
// being current first (the screen becomes the target).
void R0CameraDestroy(R0Camera* camera);

R0Camera* R0CameraGetCurrent();
// Null: no current camera, the screen is the render target. Else, when the
// camera is not current or is dirty: binds its render target, applies its
// viewport mode when it was not current or its view is dirty, makes it
// current with its dirty flags cleared and applies it to the renderer
// (R0GraphicsApplyCamera). 0, or -1 when the viewport mode is refused: the
// previous camera stays current and its target bound.
int32_t R0CameraSetCurrent(R0Camera* camera);

void R0CameraSetTarget(R0Camera* camera, R0RenderTarget* target);
// The target of the camera (null: of the current camera); null stands for
// the screen (the device's screen record), also without a current camera.
R0RenderTarget* R0CameraGetTarget(R0Camera* camera);

// ---- Frame steps, on the current camera ----

// Binds the current camera's target (none: skipped), begins the renderer's
// scene and transforms its lights. 0.
int32_t R0CameraBeginFrame();
// Clears the current camera's viewport (left, top, right + 1, bottom + 1)
// of the render target: flag 1 colour, flag 2 depth (to 1.0), stencil 0.
// The colour is RGBA floats (each x 255, truncated); null: opaque blue.
void R0CameraClear(uint32_t flags, const float* colour);
void R0CameraEndScene();
// Presents the frame when the current camera draws to the back buffer
// (nothing for a render target), keeping a copy of the back buffer first.
void R0CameraEndFrame();
// Copies the kept image of the last frame into the rectangle (left, top,
// right, bottom, inclusive) of the back buffer: the pixels it had there.
// Nothing without a kept image of the back buffer's size and format.
void R0CameraCopyBackBuffer(R0Camera* camera, const int32_t rect[4]);

// ---- Viewport and projection ----

// Stores the mode and applies it at once (mode 0 re-sends the stored
// viewport). 0, or -1 for a mode above 9, which clears the dirty flags.
int32_t R0CameraSetViewportMode(R0Camera* camera, uint8_t mode);
// With width and height both non-zero, opens x, y, x + width - 1,
// y + height - 1; near and far both above 0 become the clip planes. Marks
// the view dirty. The rectangle holds in mode 0 only: another mode replaces
// it when the camera is next made current. 0.
int32_t R0CameraSetViewport(R0Camera* camera, int32_t x, int32_t y, int32_t width, int32_t height,
                            float nearPlane, float farPlane);
// Null outputs are skipped.
void R0CameraGetViewportRect(const R0Camera* camera, int32_t* top, int32_t* bottom, int32_t* left,
                             int32_t* right);
void R0CameraGetViewportBounds(const R0Camera* camera, int32_t* left, int32_t* right, int32_t* top,
                               int32_t* bottom);
// left < max x, right > min x, top <= max y and bottom >= min y.
bool R0CameraRectOverlapsViewport(const R0Camera* camera, float minX, float maxX, float minY,
                                  float maxY);
// Aspect ratio = field of view / divisor (the horizontal and vertical
// fields of view); marks the view dirty.
void R0CameraSetFieldOfView(R0Camera* camera, float fieldOfView, float divisor);
// The field of view and field of view / aspect ratio (null outputs skipped).
void R0CameraGetFieldOfView(const R0Camera* camera, float* fieldOfView, float* vertical);
void R0CameraGetClipPlanes(const R0Camera* camera, float* nearPlane, float* farPlane);
bool R0CameraIsViewDirty(const R0Camera* camera);

// ---- Transform ----

// World matrix = the matrix, view matrix = its rigid inverse; the
// rendering-layer camera looks from its position along its forward row with
// its up row. Marks the transform dirty. 0.
int32_t R0CameraLookAt(R0Camera* camera, const R0Matrix* world);
R0Matrix* R0CameraGetWorldMatrix(R0Camera* camera);
void R0CameraGetEyePosition(const R0Camera* camera, MpVector3D* out);
void R0CameraSetFocusPoint(R0Camera* camera, const MpVector3D* point);
void R0CameraGetFocusPoint(const R0Camera* camera, MpVector3D* out);

// ---- Fog and ambient ----

// Colour and range; marks the fog dirty.
void R0CameraSetFog(R0Camera* camera, const float colour[4], float start, float end);
// Without touching the dirty flags.
void R0CameraSetFogColor(R0Camera* camera, const float colour[4]);
void R0CameraSetFogRange(R0Camera* camera, float start, float end);
// Marks the fog dirty.
void R0CameraSetFogEnable(R0Camera* camera, uint8_t enable);
uint8_t R0CameraGetFogEnable(const R0Camera* camera);
// Stores the colour in the camera and as the renderer's ambient colour and
// sends the device's ambient state (A, R, G, B bytes) when it changes. The
// ambient colour is device state: making another camera current keeps it.
void R0CameraSetAmbientColor(R0Camera* camera, const float colour[4]);

// Makes the camera's rendering-layer camera active and applies its fog:
// disabled, renderer fog off; else its range, the fog colour state
// (0xFF, R, G, B) where the device fogs, and renderer fog on.
void R0GraphicsApplyCamera(R0Camera* camera);

// ---- Screen and world ----

// The world point at the pixel and the depth along the view.
void R0CameraScreenToWorld(const R0Camera* camera, float pixelX, float pixelY, float depth,
                           MpVector3D* out);
// The pixel of the world point (truncated, saturated to the int range) and
// its depth along the view (out depth may be null). 0, or -1 for a point in
// the camera's plane (pixels 0, depth still written).
int32_t R0CameraWorldToScreen(const R0Camera* camera, const MpVector3D* point, int32_t* pixelX,
                              int32_t* pixelY, float* depth);
// The ray from the pixel at depth 0 (the eye) to the same pixel at depth
// 1000.
void R0CameraScreenRay(const R0Camera* camera, float pixelX, float pixelY, ClRay* out);

// ---- Screen size ----

// Windowed, with both non-zero: the screen becomes width x height, the
// mouse is bounded to it, and with an active renderer camera the device is
// reset for the new back-buffer size and that camera's aspect ratio follows
// the new width / height. Called after the window's client area changed;
// the window procedure returns its result (0).
int32_t R0GraphicsResizeScreen(int32_t width, int32_t height);
// With the device running, re-applies the device state after a display
// change. 0.
int32_t R0GraphicsRequestDisplayMode(int32_t a, int32_t b);
