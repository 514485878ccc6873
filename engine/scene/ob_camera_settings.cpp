// The camera's switches, colours, fog, viewport and projection, screen and
// world conversions, its image, and the lines and texts drawn through it.
#include "engine/scene/ob_camera.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_debug_draw.h"
#include "engine/graphics/r0_texture_blit.h"

namespace {

// Copies exactly four floats, so both arrays must hold a full RGBA colour. The setters below keep
// the values, not the caller's pointer.
void Copy(const float from[4], float to[4]) {
    for (int i = 0; i < 4; ++i)
        to[i] = from[i];
}

} // namespace

// Changes the camera's own flag only; the render camera is not told.
int32_t ObCamera::SetOnOff(bool value) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    on = value ? 1 : 0;
    return OB_OK;
}

int32_t ObCamera::SetFogEnable(bool value) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    R0CameraSetFogEnable(renderCamera, value ? 1 : 0);
    return OB_OK;
}

bool ObCamera::GetFogEnable() const {
    return renderCamera != nullptr && R0CameraGetFogEnable(renderCamera) != 0;
}

// Sets the colour without switching fog on; that takes SetFogEnable or the record's fog bit.
int32_t ObCamera::SetFogColor(const float rgba[4]) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    R0CameraSetFogColor(renderCamera, rgba);
    return OB_OK;
}

// Start and end go on as given, with no check here of their order.
int32_t ObCamera::SetFogRange(float start, float end) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    R0CameraSetFogRange(renderCamera, start, end);
    return OB_OK;
}

int32_t ObCamera::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float nearPlane,
                              float farPlane) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    // The render camera's answer goes back unchanged, so a refused viewport reaches the caller as
    // a negative value.
    return R0CameraSetViewport(renderCamera, x, y, width, height, nearPlane, farPlane);
}

// The render camera is tested first, so a camera without one answers -1100 even for a zero field.
// The frustum is not touched here; UpdateView reshapes it.
int32_t ObCamera::SetFieldOfView(float horizontal, float vertical) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    // A zero vertical field would make the aspect ratio infinite.
    if (horizontal == 0 || vertical == 0)
        return OB_ERROR_MISSING;
    R0CameraSetFieldOfView(renderCamera, horizontal, vertical);
    return OB_OK;
}

int32_t ObCamera::GetFieldOfView(float* horizontal, float* vertical) const {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    R0CameraGetFieldOfView(renderCamera, horizontal, vertical);
    return OB_OK;
}

int32_t ObCamera::GetClipPlanes(float* nearPlane, float* farPlane) const {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    R0CameraGetClipPlanes(renderCamera, nearPlane, farPlane);
    return OB_OK;
}

// The outputs are edges in the order top, bottom, left, right, unlike SetViewport, which takes x,
// y, width and height.
int32_t ObCamera::GetViewportRect(int32_t* top, int32_t* bottom, int32_t* left,
                                  int32_t* right) const {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    R0CameraGetViewportRect(renderCamera, top, bottom, left, right);
    return OB_OK;
}

// Takes effect with the next DrawLine, which reads this field on each call.
int32_t ObCamera::SetLineColor(const float rgba[4]) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    Copy(rgba, lineColor);
    return OB_OK;
}

// Replaces the colour read from the instance record.
int32_t ObCamera::SetBackgroundColor(const float rgba[4]) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    Copy(rgba, backgroundColor);
    return OB_OK;
}

int32_t ObCamera::SetTextColor(const float text[4], const float background[4]) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    Copy(text, textStyle.text);
    Copy(background, textStyle.background);
    return OB_OK;
}

int32_t ObCamera::SetPostRenderCallback(ObCameraPostRenderCallback callback) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    postRenderCallback = callback;
    return OB_OK;
}

// Stores the bare pointer, so the module must stay alive until another one or null is set.
int32_t ObCamera::SetCameraModule(ObCameraModule* module) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    cameraModule = module;
    return OB_OK;
}

// Only stores the switch; Update reads it each time and also needs the collision sphere before it
// sweeps.
int32_t ObCamera::SetWorldCollision(bool value) {
    worldCollision = value ? 1 : 0;
    return OB_OK;
}

int32_t ObCamera::SetFocusPoint(const MpVector3D& point) {
    focusPoint = point;
    // The eye turns to it from the next update on, not only after the
    // frame pass has copied it.
    R0CameraSetFocusPoint(renderCamera, &focusPoint);
    return OB_OK;
}

int32_t ObCamera::SetRenderTarget(R0RenderTarget* target) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    R0CameraSetTarget(renderCamera, target);
    return OB_OK;
}

R0RenderTarget* ObCamera::GetRenderTarget() const {
    return renderCamera != nullptr ? renderCamera->target : nullptr;
}

// The answer -1 has two meanings: no render camera, or one that holds no channel.
int32_t ObCamera::GetChannelIndex() const {
    return renderCamera != nullptr ? channelIndex : -1;
}

// Here too -1 is ambiguous, as it is also the stored value for any channel.
int32_t ObCamera::GetRequestedChannel() const {
    return renderCamera != nullptr ? requestedChannel : -1;
}

int32_t ObCamera::WorldToScreen(const MpVector3D& point, int32_t* x, int32_t* y,
                                float* depth) const {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    return R0CameraWorldToScreen(renderCamera, &point, x, y, depth);
}

// Without a render camera the output is left as it was, so read it only after a result of 0.
int32_t ObCamera::ScreenToWorld(float x, float y, float depth, MpVector3D* out) const {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    R0CameraScreenToWorld(renderCamera, x, y, depth, out);
    return OB_OK;
}

MpVector3D ObCamera::ScreenPointToWorld(float x, float y, float depth) const {
    // The error code travels in x because there is no separate result. Use ScreenToWorld where a
    // real point at (-1100, 0, 0) must be told apart from a failure.
    MpVector3D out(float(OB_ERROR_NO_RENDER_CAMERA), 0, 0);
    if (renderCamera != nullptr)
        R0CameraScreenToWorld(renderCamera, x, y, depth, &out);
    return out;
}

int32_t ObCamera::CopyToTexture(int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                                int32_t dstX, int32_t dstY, int32_t texture, int32_t dstWidth,
                                int32_t dstHeight) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    // One zero is enough to drop both sizes: a 64 by 32 source with destination size 128 by 0 is
    // copied at 64 by 32, not 128 by 32.
    if (dstWidth == 0 || dstHeight == 0) {
        dstWidth = srcWidth;
        dstHeight = srcHeight;
    }
    const int32_t result = R0TextureCopyFromCamera(texture, renderCamera, srcX, srcY, srcWidth,
                                                   srcHeight, dstX, dstY, dstWidth, dstHeight);
    // Any non-zero answer, positive or negative, becomes OB_ERROR_MISSING, so the copy's own code
    // is lost.
    return result != 0 ? OB_ERROR_MISSING : OB_OK;
}

int32_t ObCamera::DrawLine(const MpVector3D& from, const MpVector3D& to) {
    // A render camera alone is not enough: with no channel held the answer is the same -1100.
    if (renderCamera == nullptr || channelIndex == -1 || channelMask == 0)
        return OB_ERROR_NO_RENDER_CAMERA;
    float previous[4];
    // The debug colour is shared by all debug drawing. It is saved here and put back even when the
    // line fails, so other lines keep their colour.
    R0DebugGetColor(previous);
    R0DebugSetColor(lineColor);
    const int32_t result = R0DebugDrawLine(&from, &to);
    R0DebugSetColor(previous);
    return result;
}

int32_t ObCamera::DrawText(const UtString& text, int32_t x, int32_t y) {
    if (renderCamera == nullptr || channelIndex == -1 || channelMask == 0)
        return OB_ERROR_NO_RENDER_CAMERA;
    // The camera itself goes along with its current text style, and the queue's answer is returned
    // unchanged.
    return GrGraphicsManagerQueueText(this, text, textStyle, x, y);
}
