// Camera objects: construction from the instance record, destruction, the
// movement operations that keep the render camera in step, the view.
#include "engine/scene/ob_camera.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_camera.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_record_read.h"

#include <cstring>

// Builds a camera object around a render camera and keeps the two in step. Both constructors end
// in one set-up routine, which decodes the instance record or takes fixed defaults, then makes the
// render camera, its first view and a sphere for world collision. The movement operations change
// the base object first and then hand the new world matrix on. That push leaves the frustum out;
// UpdateView reshapes it when the view has changed and moves it with the matrix. The destructor
// gives the channel back before it frees the render camera and the sphere.
ObCamera::ObCamera() {
    InitCamera(nullptr);
}

ObCamera::ObCamera(uint32_t typeId, void* element, const void* classData, void* subRecords,
                   RsElementCache** cacheEntries)
    : ObPosition(typeId, element, classData, subRecords, cacheEntries) {
    InitCamera(static_cast<const uint8_t*>(classData));
}

// Runs after the base constructor, because the first view needs a world matrix. The requested
// channel and background colour are stored before the render camera is made, so they survive when
// that fails.
void ObCamera::InitCamera(const uint8_t* data) {
    SetClassBits(ObClassMaskBit(OB_CAMERA));
    // Without a record: the built-in camera record's values.
    uint32_t recordFlags = 0;
    int32_t viewport[4] = {};
    float clipPlanes[2] = {}, fieldOfView[2] = {}, fogColour[4] = {}, fogRange[2] = {};
    uint8_t mode = R0_VIEWPORT_WHOLE;
    if (data != nullptr) {
        recordFlags = RsReadU16(data);
        requestedChannel = int32_t(RsReadU32(data + OB_CAMERA_REQUESTED_CHANNEL_AT));
        for (uint32_t i = 0; i < 4; ++i)
            viewport[i] = int32_t(RsReadU32(data + OB_CAMERA_VIEWPORT_AT + 4 * i));
        // Near and far follow the four integers: 80 + 16 is byte 96, 80 + 20 is byte 100.
        clipPlanes[0] = ObRecordFloat(data, OB_CAMERA_VIEWPORT_AT + 16);
        clipPlanes[1] = ObRecordFloat(data, OB_CAMERA_VIEWPORT_AT + 20);
        fieldOfView[0] = ObRecordFloat(data, OB_CAMERA_FIELD_OF_VIEW_AT);
        fieldOfView[1] = ObRecordFloat(data, OB_CAMERA_FIELD_OF_VIEW_AT + 4);
        mode = data[OB_CAMERA_VIEWPORT_MODE_AT];
        ObRecordFloats(data, OB_CAMERA_FOG_COLOUR_AT, fogColour, 4);
        fogRange[0] = ObRecordFloat(data, OB_CAMERA_FOG_START_AT);
        fogRange[1] = ObRecordFloat(data, OB_CAMERA_FOG_END_AT);
        // The stored clear colour is the record's; every other colour
        // starts at zero.
        ObRecordFloats(data, OB_CAMERA_BACKGROUND_AT, backgroundColor, 4);
    }
    // The flag beats the mode byte: flags 0x0440 give a camera that is on with the whole viewport,
    // whatever byte 112 holds.
    if (recordFlags & OB_CAMERA_RECORD_WHOLE)
        mode = R0_VIEWPORT_WHOLE;

    renderCamera = R0CameraCreate();
    if (renderCamera == nullptr)
        return;
    // Set before the steps that can fail, so a camera whose viewport is refused still counts as
    // on.
    on = (recordFlags & OB_CAMERA_RECORD_ON) != 0 ? 1 : 0;
    // Each later step needs the one before: the first that fails ends the
    // set-up, and the camera lives on with what it has.
    if (R0CameraSetViewport(renderCamera, viewport[0], viewport[1], viewport[2], viewport[3],
                            clipPlanes[0], clipPlanes[1]) < 0)
        return;
    if (R0CameraSetViewportMode(renderCamera, mode) < 0)
        return;
    // A zero in either value keeps the field of view the render camera already has. Passing it on
    // would answer OB_ERROR_MISSING and end the set-up here.
    if (fieldOfView[0] != 0 && fieldOfView[1] != 0 &&
        SetFieldOfView(fieldOfView[0], fieldOfView[1]) < 0)
        return;
    if (recordFlags & OB_CAMERA_RECORD_FOG) {
        R0CameraSetFog(renderCamera, fogColour, fogRange[0], fogRange[1]);
        R0CameraSetFogEnable(renderCamera, 1);
    }
    if (UpdateView() < 0)
        return;
    R0Bounds* sphere = R0BoundsCreate();
    const MpVector3D origin(0, 0, 0);
    // The field ends up either null or a finished sphere, and Update tests for null before it
    // sweeps.
    if (sphere != nullptr &&
        R0BoundsSetSphere(sphere, &origin, OB_CAMERA_SPHERE_RADIUS, R0_BOUNDS_WHOLE) < 0) {
        R0BoundsDestroy(sphere);
        sphere = nullptr;
    }
    collisionSphere = sphere;
}

ObCamera::~ObCamera() {
    // Either field alone shows that a channel is held. It goes back first, while the render camera
    // still exists.
    if (channelIndex != -1 || channelMask != 0)
        GrGraphicsManagerReleaseCameraChannel(this);
    R0CameraDestroy(renderCamera);
    renderCamera = nullptr;
    R0BoundsDestroy(collisionSphere);
    collisionSphere = nullptr;
}

// ---- Movement: the render camera follows at once ----

int32_t ObCamera::SetPosition(const MpVector3D& v, int32_t space) {
    // The base call runs first, as the argument; Pushed then pushes the matrix, even after a
    // failed move. A push error is dropped, so the caller sees only the base's result.
    return Pushed(ObPosition::SetPosition(v, space));
}
int32_t ObCamera::MoveBy(const MpVector3D& v, int32_t space) {
    return Pushed(ObPosition::MoveBy(v, space));
}
int32_t ObCamera::MoveByXYZ(float x, float y, float z, int32_t space) {
    return Pushed(ObPosition::MoveByXYZ(x, y, z, space));
}
int32_t ObCamera::RotateAroundAxis(const MpVector3D& axis, float angle) {
    return Pushed(ObPosition::RotateAroundAxis(axis, angle));
}
int32_t ObCamera::RotateAroundX(float angle) {
    return Pushed(ObPosition::RotateAroundX(angle));
}
int32_t ObCamera::RotateAroundY(float angle) {
    return Pushed(ObPosition::RotateAroundY(angle));
}
int32_t ObCamera::RotateAroundZ(float angle) {
    return Pushed(ObPosition::RotateAroundZ(angle));
}
int32_t ObCamera::RotateAroundXYZ(float x, float y, float z) {
    return Pushed(ObPosition::RotateAroundXYZ(x, y, z));
}
int32_t ObCamera::ResetOrientation() {
    return Pushed(ObPosition::ResetOrientation());
}
int32_t ObCamera::SetOrientation(MpVector3D at, MpVector3D up) {
    return Pushed(ObPosition::SetOrientation(at, up));
}
int32_t ObCamera::SetWorldMatrix(const R0Matrix& m) {
    return Pushed(ObPosition::SetWorldMatrix(m));
}

int32_t ObCamera::PushToRenderCamera() {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    R0Matrix world;
    const int32_t result = ComputeWorldMatrix(&world);
    if (result < 0)
        return result;
    return R0CameraLookAt(renderCamera, &world);
}

int32_t ObCamera::UpdateView() {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    // Only a changed view needs a new shape. It must be set up before the frustum is moved by the
    // world matrix below.
    if (R0CameraIsViewDirty(renderCamera)) {
        // In camera space: the eye at the origin looking along z, up y.
        float horizontal = 0, vertical = 0, nearPlane = 0, farPlane = 0;
        R0CameraGetFieldOfView(renderCamera, &horizontal, &vertical);
        R0CameraGetClipPlanes(renderCamera, &nearPlane, &farPlane);
        const MpVector3D eye(0, 0, 0), forward(0, 0, 1), up(0, 1, 0);
        ClFrustumSetup(&frustum, &eye, &forward, &up, horizontal, vertical, nearPlane, farPlane);
    }
    R0Matrix world;
    int32_t result = ComputeWorldMatrix(&world);
    if (result < 0)
        return result;
    result = R0CameraLookAt(renderCamera, &world);
    if (result < 0)
        return result;
    // Uses the matrix the render camera has just accepted, so culling and drawing share one view.
    ClFrustumFromMatrix(&frustum, &world);
    return OB_OK;
}
