// Render cameras: life, the current camera, viewports and projection, the
// transform, fog and the ambient colour.
#include "engine/graphics/r0_camera.h"

#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_lights.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_result.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_state.h"
#include "engine/render/pr_texture.h"

#include <new>

namespace {

// Keeps the current render camera and carries its settings to the renderer. Most setters store
// values in the camera and mark what changed; R0CameraSetCurrent then binds the target, sends the
// viewport and lets R0GraphicsApplyCamera activate the rendering-layer camera and its fog. A
// current camera without dirty flags is skipped there, so the flags decide whether selecting it
// again does any work. Viewport modes and the ambient colour are sent at once instead. The current
// camera and the ambient colour are shared by the whole module.
R0Camera* g_current = nullptr;
// The renderer's ambient colour as the ambient render state takes it.
uint32_t g_rendererAmbient = 0;

// Channels as bytes (x 255, truncated, kept within a byte).
uint32_t Byte(float channel) {
    return R0ColorChannelToByte(channel);
}

// The target's size: the camera's render target (its own size, else its
// slot's), else the screen.
void TargetSize(const R0Camera* camera, int32_t* width, int32_t* height) {
    *width = R0Device.screen.width;
    *height = R0Device.screen.height;
    // The screen size set above stands when there is no target, and also when the target has
    // neither a size nor a slot.
    const R0RenderTarget* target = camera->target;
    if (target == nullptr)
        return;
    // Both sides must be non-zero; a zero in either one sends the lookup to the slot.
    if (target->width != 0 && target->height != 0) {
        *width = int32_t(target->width);
        *height = int32_t(target->height);
        return;
    }
    if (const R0TargetSlot* slot = R0TargetSlotGet(target->slot); slot != nullptr) {
        *width = slot->width;
        *height = slot->height;
    }
}

// Opens the viewport of the camera's mode (mode 0 keeps the stored one) and
// sends it. -1 for a mode above 9, with the dirty flags cleared.
int32_t ApplyViewportMode(R0Camera* camera) {
    const uint8_t mode = camera->viewportMode;
    // This check also keeps the index into the edge table below in range.
    if (mode >= R0_VIEWPORT_MODE_COUNT) {
        camera->dirty = 0;
        return R0_ERR_FAILED;
    }
    if (mode != R0_VIEWPORT_AS_SET) {
        int32_t width = 0, height = 0;
        TargetSize(camera, &width, &height);
        // Edges are inclusive, hence one less than the size. A 640 x 480 target gives w 639, h
        // 479, halfW 319 and halfH 239, so the left half runs from 0 to 319 and the right one from
        // 319 to 639.
        const int32_t w = width - 1, h = height - 1;
        const int32_t halfW = w / 2, halfH = h / 2;
        struct Edges {
            int32_t left, top, right, bottom;
        };
        // Indexed by mode, so the rows must keep the order of the enum. The empty first row stands
        // for mode 0, which does not get here.
        const Edges edges[R0_VIEWPORT_MODE_COUNT] = {
            {},
            {0, 0, w, h},
            {0, 0, halfW, h},
            {halfW, 0, w, h},
            {0, 0, w, halfH},
            {0, halfH, w, h},
            {0, 0, halfW, halfH},
            {halfW, 0, w, halfH},
            {0, halfH, halfW, h},
            {halfW, halfH, w, h},
        };
        const Edges& e = edges[mode];
        PR_OpenViewport(&camera->viewport, e.left, e.top, e.right, e.bottom,
                        R0_CAMERA_VIEWPORT_FLAGS);
    }
    // Mode 0 comes straight here and sends the rectangle that is already stored.
    PR_SetViewport(&camera->viewport);
    return 0;
}

} // namespace

// ---- Life and selection ----

R0Camera* R0CameraCreate() {
    R0Camera* camera = new (std::nothrow) R0Camera();
    if (camera == nullptr)
        return nullptr;
    camera->camera = PR_AllocCamera();
    if (camera->camera == nullptr) {
        // The record is of no use without its rendering-layer camera, so it is given back and the
        // caller sees the same null as for a failed allocation.
        delete camera;
        return nullptr;
    }
    PR_InitializeCamera(camera->camera);
    // In this mode the camera is aimed by a source and a target point, which is what
    // R0CameraLookAt supplies.
    PR_SetCameraMode(camera->camera, PR_CAMERA_TARGET);
    return camera;
}

void R0CameraDestroy(R0Camera* camera) {
    if (camera == nullptr)
        return;
    // The current camera is never left pointing at a freed record.
    if (camera == g_current)
        R0CameraSetCurrent(nullptr);
    // The record owns this camera and holds the pointer to it, so it goes first.
    PR_FreeCamera(camera->camera);
    delete camera;
}

R0Camera* R0CameraGetCurrent() {
    return g_current;
}

int32_t R0CameraSetCurrent(R0Camera* camera) {
    if (camera == nullptr) {
        g_current = nullptr;
        R0GraphicsBindTarget(nullptr);
        return 0;
    }
    if (camera == g_current && camera->dirty == 0)
        return 0;
    // Taken before anything changes. A current camera with only its fog or transform dirty skips
    // the viewport step but is still applied below.
    const bool wasCurrent = camera == g_current;
    R0GraphicsBindTarget(camera);
    if (!wasCurrent || (camera->dirty & R0_CAMERA_DIRTY_VIEW)) {
        if (ApplyViewportMode(camera) != 0) {
            // The device draws where the camera that stays current does.
            R0GraphicsBindTarget(g_current);
            return R0_ERR_FAILED;
        }
    }
    // Set only once the viewport has been accepted, so a refused mode leaves the former camera
    // current.
    g_current = camera;
    camera->dirty = 0;
    R0GraphicsApplyCamera(camera);
    return 0;
}

void R0CameraSetTarget(R0Camera* camera, R0RenderTarget* target) {
    if (camera != nullptr)
        camera->target = target;
}

R0RenderTarget* R0CameraGetTarget(R0Camera* camera) {
    if (camera == nullptr)
        camera = g_current;
    return camera != nullptr ? camera->target : nullptr;
}

void R0GraphicsApplyCamera(R0Camera* camera) {
    if (camera == nullptr)
        return;
    PR_SetActiveCamera(camera->camera);
    // With fog off, the range and colour are not sent; they stay in the camera for when fog is
    // enabled again.
    if (camera->fogEnable == 0) {
        PR_SetFogEnable(0);
        return;
    }
    PR_SetFogRange(camera->fogStart, camera->fogEnd);
    const PR_CapsSummary& caps = PR_State.devices.caps;
    if (caps.fogVertex || caps.fogTable) {
        // Alpha is forced opaque; the state cache sends only a change.
        const float* c = camera->fogColor;
        // Packed as alpha, red, green, blue from the top byte down: a colour of (1, 0.5, 0) gives
        // bytes 255, 127 and 0, so 0xFFFF7F00.
        PR_SetRenderState(HOST_RS_FOGCOLOR,
                          0xFF000000u | Byte(c[0]) << 16 | Byte(c[1]) << 8 | Byte(c[2]));
    }
    PR_SetFogEnable(1);
}

// ---- Viewport and projection ----

int32_t R0CameraSetViewportMode(R0Camera* camera, uint8_t mode) {
    if (camera == nullptr)
        return R0_ERR_FAILED;
    camera->viewportMode = mode;
    return ApplyViewportMode(camera);
}

int32_t R0CameraSetViewport(R0Camera* camera, int32_t x, int32_t y, int32_t width, int32_t height,
                            float nearPlane, float farPlane) {
    if (camera == nullptr)
        return R0_ERR_FAILED;
    // The edges are inclusive: x 100 with width 200 ends at 299. A zero width or height keeps the
    // stored rectangle, so a call can change the clip planes alone.
    if (width != 0 && height != 0)
        PR_OpenViewport(&camera->viewport, x, y, x + width - 1, y + height - 1,
                        R0_CAMERA_VIEWPORT_FLAGS);
    camera->dirty |= R0_CAMERA_DIRTY_VIEW;
    // The planes change only as a pair; passing 0 for either keeps both as they were.
    if (nearPlane > 0 && farPlane > 0 && camera->camera != nullptr) {
        camera->camera->nearPlane = nearPlane;
        camera->camera->farPlane = farPlane;
    }
    return 0;
}

void R0CameraGetViewportRect(const R0Camera* camera, int32_t* top, int32_t* bottom, int32_t* left,
                             int32_t* right) {
    if (camera == nullptr)
        return;
    const PR_Viewport& v = camera->viewport;
    if (top != nullptr)
        *top = v.top;
    if (bottom != nullptr)
        *bottom = v.bottom;
    if (left != nullptr)
        *left = v.left;
    if (right != nullptr)
        *right = v.right;
}

void R0CameraGetViewportBounds(const R0Camera* camera, int32_t* left, int32_t* right, int32_t* top,
                               int32_t* bottom) {
    // Same values as R0CameraGetViewportRect with the outputs in another order; mind the order
    // when swapping one call for the other.
    R0CameraGetViewportRect(camera, top, bottom, left, right);
}

bool R0CameraRectOverlapsViewport(const R0Camera* camera, float minX, float maxX, float minY,
                                  float maxY) {
    if (camera == nullptr)
        return false;
    // The horizontal test is strict and the vertical one inclusive. With a right edge of 639, a
    // rectangle starting at x 639 does not overlap, while one starting at y equal to the bottom
    // edge does.
    const PR_Viewport& v = camera->viewport;
    return float(v.left)<maxX&& float(v.right)> minX && float(v.top) <= maxY &&
           float(v.bottom) >= minY;
}

void R0CameraSetFieldOfView(R0Camera* camera, float fieldOfView, float divisor) {
    if (camera == nullptr || camera->camera == nullptr)
        return;
    camera->camera->fieldOfView = fieldOfView;
    // The divisor is the vertical field of view and must not be 0. Fields of 1.2 and 0.8 store an
    // aspect of 1.5, and R0CameraGetFieldOfView divides 1.2 by 1.5 to return 0.8.
    camera->camera->aspect = fieldOfView / divisor;
    camera->dirty |= R0_CAMERA_DIRTY_VIEW;
}

void R0CameraGetFieldOfView(const R0Camera* camera, float* fieldOfView, float* vertical) {
    if (camera == nullptr || camera->camera == nullptr)
        return;
    if (fieldOfView != nullptr)
        *fieldOfView = camera->camera->fieldOfView;
    if (vertical != nullptr)
        *vertical = camera->camera->fieldOfView / camera->camera->aspect;
}

void R0CameraGetClipPlanes(const R0Camera* camera, float* nearPlane, float* farPlane) {
    if (camera == nullptr || camera->camera == nullptr)
        return;
    if (nearPlane != nullptr)
        *nearPlane = camera->camera->nearPlane;
    if (farPlane != nullptr)
        *farPlane = camera->camera->farPlane;
}

bool R0CameraIsViewDirty(const R0Camera* camera) {
    return camera != nullptr && (camera->dirty & R0_CAMERA_DIRTY_VIEW) != 0;
}

// ---- Transform ----

int32_t R0CameraLookAt(R0Camera* camera, const R0Matrix* world) {
    if (camera == nullptr || world == nullptr)
        return R0_ERR_FAILED;
    camera->dirty |= R0_CAMERA_DIRTY_TRANSFORM;
    camera->world = *world;
    // A rigid inverse holds for rotation and translation only, so the matrix passed in must carry
    // no scale. R0CameraWorldToScreen relies on view and world matching, which this call keeps up.
    R0MatrixInverseRigid(&camera->world, &camera->view);
    const auto& m = camera->world.m;
    PR_PositionCameraSource(camera->camera, m[3][0], m[3][1], m[3][2]);
    // The target is a point, not a direction: the position plus the forward row. From (10, 0, 5)
    // looking along (0, 0, 1) it is (10, 0, 6).
    PR_PositionCameraTarget(camera->camera, m[3][0] + m[2][0], m[3][1] + m[2][1],
                            m[3][2] + m[2][2]);
    PR_SetCameraUp(camera->camera, m[1][0], m[1][1], m[1][2]);
    return 0;
}

// The pointer leads into the camera's own record and lasts as long as the camera. A write through
// it updates neither the view matrix nor the dirty flags, so a camera is moved with
// R0CameraLookAt.
R0Matrix* R0CameraGetWorldMatrix(R0Camera* camera) {
    return camera != nullptr ? &camera->world : nullptr;
}

void R0CameraGetEyePosition(const R0Camera* camera, MpVector3D* out) {
    if (camera != nullptr && out != nullptr)
        R0MatrixGetTranslation(&camera->world, out);
}

void R0CameraSetFocusPoint(R0Camera* camera, const MpVector3D* point) {
    if (camera != nullptr && point != nullptr)
        camera->focusPoint = *point;
}

void R0CameraGetFocusPoint(const R0Camera* camera, MpVector3D* out) {
    if (camera != nullptr && out != nullptr)
        *out = camera->focusPoint;
}

// ---- Fog and ambient ----

void R0CameraSetFog(R0Camera* camera, const float colour[4], float start, float end) {
    if (camera == nullptr)
        return;
    // A null colour is skipped by the callee, so the range can be changed alone. Neither of the
    // two setters marks the fog dirty, which is why it is done here.
    R0CameraSetFogColor(camera, colour);
    R0CameraSetFogRange(camera, start, end);
    camera->dirty |= R0_CAMERA_DIRTY_FOG;
}

void R0CameraSetFogColor(R0Camera* camera, const float colour[4]) {
    if (camera == nullptr || colour == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        camera->fogColor[i] = colour[i];
}

void R0CameraSetFogRange(R0Camera* camera, float start, float end) {
    if (camera == nullptr)
        return;
    camera->fogStart = start;
    camera->fogEnd = end;
}

void R0CameraSetFogEnable(R0Camera* camera, uint8_t enable) {
    if (camera == nullptr)
        return;
    camera->fogEnable = enable;
    camera->dirty |= R0_CAMERA_DIRTY_FOG;
}

uint8_t R0CameraGetFogEnable(const R0Camera* camera) {
    return camera != nullptr ? camera->fogEnable : 0;
}

void R0CameraSetAmbientColor(R0Camera* camera, const float colour[4]) {
    if (camera == nullptr || colour == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        camera->ambientColor[i] = colour[i];
    // The input is RGBA but the packed value starts with alpha: (0.5, 0, 1, 1) becomes 0xFF7F00FF.
    g_rendererAmbient =
        Byte(colour[3]) << 24 | Byte(colour[0]) << 16 | Byte(colour[1]) << 8 | Byte(colour[2]);
    PR_SetRenderState(HOST_RS_AMBIENT, g_rendererAmbient);
}

uint32_t R0LightsGetAmbient() {
    // The colour last set through any camera, not necessarily the current one's; 0 before the
    // first set.
    return g_rendererAmbient;
}
