// Render cameras between screen pixels and world points, and the screen
// size after the window or the display changed.
#include "engine/graphics/r0_camera.h"

#include "engine/graphics/r0_graphics_device.h"
#include "engine/platform/r0_result.h"
#include "engine/render/pr_input.h"
#include "engine/render/pr_state.h"
#include "engine/scene/cl_intersect.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Truncated towards zero, saturated at the ends of the int range (not a
// number gives 0).
int32_t ToPixel(float value) {
    // Not a number fails both comparisons below and would reach the cast, where the result is
    // undefined.
    if (std::isnan(value))
        return 0;
    // The bound is 2 to the power 31, one above the largest int, which a float cannot hold
    // exactly; floats below it convert without overflow.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

} // namespace

void R0CameraScreenToWorld(const R0Camera* camera, float pixelX, float pixelY, float depth,
                           MpVector3D* out) {
    if (camera == nullptr || camera->camera == nullptr || out == nullptr)
        return;
    const PR_Camera& lens = *camera->camera;
    const PR_Viewport& v = camera->viewport;
    const float t = std::tan(lens.fieldOfView * 0.5f);
    // With a 90 degree field of view t is 1. In a viewport 640 wide centred on 320, pixel 480 is
    // halfway to the right edge, so at depth 10 the local x is 5. The y term is negated because
    // pixels grow downwards, and divided by the aspect to get the vertical extent.
    const MpVector3D local(t * ((pixelX - v.centreX) * 2.0f / v.width) * depth,
                           depth * (t * -((pixelY - v.centreY) * 2.0f / v.height)) / lens.aspect,
                           depth);
    R0MatrixTransformPoint(&camera->world, &local, out);
}

int32_t R0CameraWorldToScreen(const R0Camera* camera, const MpVector3D* point, int32_t* pixelX,
                              int32_t* pixelY, float* depth) {
    // On this return none of the outputs has been written.
    if (camera == nullptr || camera->camera == nullptr || point == nullptr || pixelX == nullptr ||
        pixelY == nullptr)
        return R0_ERR_FAILED;
    const PR_Camera& lens = *camera->camera;
    const PR_Viewport& v = camera->viewport;
    MpVector3D seen;
    R0MatrixTransformPoint(&camera->view, point, &seen);
    if (depth != nullptr)
        *depth = seen.z;
    // Half the visible width at the point's depth. It undoes the step in R0CameraScreenToWorld: x
    // 5 at depth 10 gives 0.5, and 0.5 x 640 x 0.5 + 320 is pixel 480. A point behind the camera
    // has a negative depth and still gets a pixel and a result of 0, so callers must tell it by
    // the depth.
    const float a = seen.z * std::tan(lens.fieldOfView * 0.5f);
    // A point in the camera's plane has no pixel.
    if (a == 0.0f) {
        *pixelX = 0;
        *pixelY = 0;
        return R0_ERR_FAILED;
    }
    *pixelX = ToPixel((seen.x / a) * v.width * 0.5f + v.centreX);
    *pixelY = ToPixel(v.height * (-seen.y / a * lens.aspect) * 0.5f + v.centreY);
    return 0;
}

void R0CameraScreenRay(const R0Camera* camera, float pixelX, float pixelY, ClRay* out) {
    if (camera == nullptr || out == nullptr)
        return;
    constexpr float kFar = 1000.0f;
    MpVector3D nearPoint, farPoint;
    // Depth 0 cancels both pixel offsets, so the ray starts at the camera's position whatever the
    // pixel.
    R0CameraScreenToWorld(camera, pixelX, pixelY, 0.0f, &nearPoint);
    R0CameraScreenToWorld(camera, pixelX, pixelY, kFar, &farPoint);
    ClRayInit(out, &nearPoint, &farPoint);
}

int32_t R0GraphicsResizeScreen(int32_t width, int32_t height) {
    if (!PR_Settings.windowed || width == 0 || height == 0)
        return 0;
    // Read before being overwritten, because the aspect is scaled by the new ratio over the old
    // one rather than set outright. Going from 800 x 600 to 1600 x 900 multiplies it by about
    // 1.333, which keeps any deliberate difference from the screen's ratio.
    const int32_t oldWidth = R0Device.screen.width;
    const int32_t oldHeight = R0Device.screen.height;
    R0Device.screen.width = width;
    R0Device.screen.height = height;
    PR_State.devices.mode.client[0] = {0, 0, width, height};
    PR_State.devices.mode.client[1] = PR_State.devices.mode.client[0];
    PR_Input_SetMouseBounds(PR_Input_FindDevice(PR_INPUT_KIND_MOUSE), 0, 0, width, height);
    PR_Camera* active = PR_GetActiveCamera();
    // The screen size and mouse bounds are already updated; only the device reset and the aspect
    // need an active camera.
    if (active == nullptr)
        return 0;
    R0GraphicsResizeDevice(width, height);
    // Without a former size there is no ratio to carry over.
    if (oldWidth > 0 && oldHeight > 0)
        active->aspect *= (float(width) / float(height)) / (float(oldWidth) / float(oldHeight));
    return 0;
}

int32_t R0GraphicsRequestDisplayMode(int32_t, int32_t) {
    // With no device running there is no state to re-apply, and the result is still 0.
    if (R0Device.running)
        R0GraphicsRestoreAfterDisplayChange();
    return 0;
}
