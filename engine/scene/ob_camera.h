// Camera objects: the positioned object that looks at the scene.
//
// A camera owns one render camera (r0_camera.h) and keeps it in step with
// its own world matrix: every movement operation hands the new matrix to the
// render camera at once, and each update does it again after the world
// collision. It holds the view frustum used for culling, the colours of its
// lines, texts and cleared viewport, the render channel the graphics manager
// gives it, a focus point, an optional camera module and post-render
// callback, and a switch that keeps the eye in front of the world's walls.
//
// A camera whose render camera could not be made lives on without one:
// every operation that needs it answers -1100 (OB_ERROR_NO_RENDER_CAMERA),
// its update among them, so its subtree is not walked.
#pragma once

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/ob_position.h"
#include "engine/util/ut_string.h"

#include <cstdint>

struct R0Camera;
struct R0Bounds;
struct R0RenderTarget;
class ObCamera;
class UiInterface;

// Instance record of a camera: the fields after the positioned object's.
enum : uint32_t {
    OB_CAMERA_RECORD_ON = 0x40,     // flags word at byte 0
    OB_CAMERA_RECORD_FOG = 0x80,    // fog on, with the colour and range below
    OB_CAMERA_RECORD_WHOLE = 0x400, // viewport mode 1, else the mode byte
};
enum : uint32_t {
    OB_CAMERA_REQUESTED_CHANNEL_AT = 76, // i32, -1 any
    OB_CAMERA_VIEWPORT_AT = 80,          // x, y, width, height (i32), near, far (floats)
    OB_CAMERA_FIELD_OF_VIEW_AT = 104,    // horizontal, vertical (floats)
    OB_CAMERA_VIEWPORT_MODE_AT = 112,    // u8
    OB_CAMERA_FOG_COLOUR_AT = 116,       // RGBA floats
    OB_CAMERA_FOG_START_AT = 132,
    OB_CAMERA_FOG_END_AT = 136,
    OB_CAMERA_BACKGROUND_AT = 140, // RGBA floats
};

// The radius of the sphere swept against the world for the eye.
constexpr float OB_CAMERA_SPHERE_RADIUS = 1.8f;
// How far the eye is kept from what it looks at, along its line of sight.
constexpr float OB_CAMERA_EYE_DISTANCE = 3.0f;
// Contacts of the last sweep of a blocked eye.
constexpr uint32_t OB_CAMERA_SWEEP_CONTACTS = 10;

// Called by the frame pass after the camera's scene has been drawn.
using ObCameraPostRenderCallback = void (*)(ObCamera* camera);

// Hooks of the frame pass around a camera's channel, in the order it calls
// them: BeginFrame after the clear, BeginInterfaces after the 3-D scene,
// BeforeInterface and AfterInterface around each interface drawn,
// EndInterfaces after the last one, EndFrame before the scene ends.
class ObCameraModule {
  public:
    virtual ~ObCameraModule() = default;
    virtual void BeginFrame(ObCamera* camera) = 0;
    virtual void EndFrame(ObCamera* camera) = 0;
    virtual void BeginInterfaces(ObCamera* camera) = 0;
    virtual void EndInterfaces(ObCamera* camera) = 0;
    virtual void BeforeInterface(ObCamera* camera, UiInterface* ui) = 0;
    virtual void AfterInterface(ObCamera* camera, UiInterface* ui) = 0;
};

class ObCamera : public ObPosition {
  public:
    // A camera with the built-in record's values: off, any channel, the
    // whole-screen viewport, no fog.
    ObCamera();
    // From the record as ObPosition takes it (instance fields above). Makes
    // the render camera and then, in order, stopping at the first step that
    // fails: on, viewport, viewport mode, field of view (when both values
    // are non-zero), fog (with its record bit), the first view, the
    // collision sphere.
    ObCamera(uint32_t typeId, void* element, const void* classData, void* subRecords,
             RsElementCache** cacheEntries);
    // Gives its render channel back, frees the render camera and the
    // collision sphere.
    ~ObCamera() override;
    uint32_t GetClass() const override { return OB_CAMERA; }

    // -1100 without render camera; the positioned object's update; with
    // world collision on, the eye kept in front of the world (below); the
    // render camera takes the world matrix and the frustum follows it.
    int32_t Update(uint32_t frameArgument) override;

    // Each does the positioned object's work, then PushToRenderCamera, and
    // returns the positioned object's result.
    int32_t SetPosition(const MpVector3D& v, int32_t space) override;
    int32_t MoveBy(const MpVector3D& v, int32_t space) override;
    int32_t MoveByXYZ(float x, float y, float z, int32_t space) override;
    int32_t RotateAroundAxis(const MpVector3D& axis, float angle) override;
    int32_t RotateAroundX(float angle) override;
    int32_t RotateAroundY(float angle) override;
    int32_t RotateAroundZ(float angle) override;
    int32_t RotateAroundXYZ(float x, float y, float z) override;
    int32_t ResetOrientation() override;
    int32_t SetOrientation(MpVector3D at, MpVector3D up) override;
    int32_t SetWorldMatrix(const R0Matrix& m) override;

    // Called by the frame pass before the camera's channel is drawn: a view
    // changed since it was last made current rebuilds the frustum in camera
    // space; then the render camera takes the world matrix and the frustum
    // is moved into world space. -1100 without render camera, or the world
    // matrix's error.
    int32_t UpdateView();
    // The render camera looks along the world matrix: -1100 without render
    // camera, or the world matrix's error.
    int32_t PushToRenderCamera();

    // Unless said otherwise: -1100 (and nothing changed) without render
    // camera, else 0.
    int32_t SetOnOff(bool value);
    bool IsOn() const { return on != 0; }
    int32_t SetFogEnable(bool value);
    // False without render camera.
    bool GetFogEnable() const;
    int32_t SetFogColor(const float rgba[4]);
    int32_t SetFogRange(float start, float end);
    // Near and far are used when both are positive; the rectangle when
    // width and height are both non-zero.
    int32_t SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float nearPlane,
                        float farPlane);
    // -3 (nothing changed) when either is 0.
    int32_t SetFieldOfView(float horizontal, float vertical);
    // Null outputs are skipped; nothing is written without render camera.
    int32_t GetFieldOfView(float* horizontal, float* vertical) const;
    int32_t GetClipPlanes(float* nearPlane, float* farPlane) const;
    int32_t GetViewportRect(int32_t* top, int32_t* bottom, int32_t* left, int32_t* right) const;
    int32_t SetLineColor(const float rgba[4]);
    int32_t SetBackgroundColor(const float rgba[4]);
    // The style of the texts queued through the camera: text and text
    // background RGBA.
    int32_t SetTextColor(const float text[4], const float background[4]);
    // The scripts' name for SetTextColor.
    int32_t SetTextColors(const float text[4], const float background[4]) {
        return SetTextColor(text, background);
    }
    int32_t SetPostRenderCallback(ObCameraPostRenderCallback callback);
    int32_t SetCameraModule(ObCameraModule* module);
    // The module (not owned), null when none.
    ObCameraModule* GetCameraModule() const { return cameraModule; }
    // Both store their value also without render camera: 0. The focus
    // point also goes to the render camera at once.
    int32_t SetWorldCollision(bool value);
    int32_t SetFocusPoint(const MpVector3D& point);
    // The render camera's target (null: the back buffer).
    int32_t SetRenderTarget(R0RenderTarget* target);
    // Null also without render camera.
    R0RenderTarget* GetRenderTarget() const;
    // -1 without render camera.
    int32_t GetChannelIndex() const;
    int32_t GetRequestedChannel() const;
    // The view frustum in world space, as last moved.
    const ClFrustum* GetFrustum() const { return &frustum; }
    // The pixel of the world point and its depth along the view (depth may
    // be null): 0, or -1 for a point in the camera's plane.
    int32_t WorldToScreen(const MpVector3D& point, int32_t* x, int32_t* y, float* depth) const;
    // The world point under the pixel at the depth along the view.
    int32_t ScreenToWorld(float x, float y, float depth, MpVector3D* out) const;
    // The same by value; (-1100, 0, 0) without render camera.
    MpVector3D ScreenPointToWorld(float x, float y, float depth) const;
    // Copies the source rectangle of the camera's rendered image into the
    // texture at the destination, stretched to the destination size when
    // both its width and height are non-zero, else at its own size. -3 when
    // the copy fails.
    int32_t CopyToTexture(int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                          int32_t dstX, int32_t dstY, int32_t texture, int32_t dstWidth,
                          int32_t dstHeight);
    // A debug line in the line colour (the debug colour is put back): -1100
    // also without channel, else the debug drawing's result.
    int32_t DrawLine(const MpVector3D& from, const MpVector3D& to);
    // Queues the text in the camera's text style for its channel: -1100
    // also without channel, else the queue's answer (-7001, or -4).
    int32_t DrawText(const UtString& text, int32_t x, int32_t y);

    // Fields, in order.
    uint8_t on = 0;
    float lineColor[4] = {};
    float backgroundColor[4] = {};
    ClFrustum frustum = {};
    GrTextStyle textStyle = {};
    uint32_t channelMask = 0;      // 1 << channel index while it holds a channel
    int32_t requestedChannel = -1; // -1 any
    int32_t channelIndex = -1;     // -1 none
    R0Camera* renderCamera = nullptr;
    ObCameraPostRenderCallback postRenderCallback = nullptr;
    ObCameraModule* cameraModule = nullptr;
    R0Bounds* collisionSphere = nullptr;
    uint8_t worldCollision = 0;
    MpVector3D focusPoint;

  private:
    void InitCamera(const uint8_t* data);
    // Pushes to the render camera and hands the movement's result back.
    int32_t Pushed(int32_t result) {
        PushToRenderCamera();
        return result;
    }
    // With a world object: W is kept in front of its geometry and turned to
    // the focus point (see Update).
    void CollideWithWorld(ObPosition* world, R0Matrix* w);
};
