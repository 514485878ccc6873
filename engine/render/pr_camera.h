// Cameras and viewports of the rendering layer.
//
// The graphics runtime owns its cameras and fills their records; the layer
// turns the active camera into its view matrices (row vectors, translation
// in the fourth row, as the device takes them) and the device's view and
// projection. A viewport is a pixel rectangle with its size and centre.
#pragma once

#include "engine/host/host_render_types.h"
#include "engine/render/pr_types.h"

#include <cstdint>

// Mode bits of a camera.
enum : uint8_t {
    PR_CAMERA_TARGET = 0x1,        // the target is given; clear: from angles and distance
    PR_CAMERA_KEEP_ROTATION = 0x2, // only the translation is recomputed
    PR_CAMERA_ORTHOGRAPHIC = 0x10,
};

struct PR_Camera {
    void* ownedData; // released with the camera
    PR_Vector3 source;
    PR_Vector3 target;
    float roll; // degrees
    float distance;
    PR_Vector3 up;
    PR_Vector3 direction; // unit vector from target to source
    PR_Vector3 angles;    // degrees, angle mode
    uint8_t mode;
    float aspect;
    float fieldOfView; // radians, full angle
    float nearPlane;
    float farPlane;
    float left, right, bottom, top; // orthographic box
};

struct PR_Viewport {
    float width, height;
    float centreX, centreY;
    int32_t left, top, right, bottom; // inclusive
    float halfWidth, halfHeight;
    int32_t value; // the caller's, handed back by PR_ResizeViewport
};

// Allocated through the layer's hook and zeroed; null without memory.
PR_Camera* PR_AllocCamera();
// Frees the owned data and the record; an active camera stops being active.
void PR_FreeCamera(PR_Camera* camera);
// Source (0, 0, 256) looking at the origin, up y, 60 degrees at an aspect
// of 1.6, depth 10 to 65535; the mode, the box and the owned data stay.
void PR_InitializeCamera(PR_Camera* camera);
void PR_PositionCameraSource(PR_Camera* camera, float x, float y, float z);
void PR_PositionCameraTarget(PR_Camera* camera, float x, float y, float z);
void PR_SetCameraUp(PR_Camera* camera, float x, float y, float z);
void PR_SetCameraMode(PR_Camera* camera, uint8_t mode);
// source = source x rotation(ax, ay, az degrees) x scale.
void PR_TransformCamera(PR_Camera* camera, float ax, float ay, float az, float scale);
// Angle mode: the target from the angles and the distance. Then the unit
// direction from target to source.
void PR_CameraDirection(PR_Camera* camera);
// Makes the camera active and builds its matrices and direction.
void PR_SetActiveCamera(PR_Camera* camera);
PR_Camera* PR_GetActiveCamera();
void PR_MakeViewMatrix(PR_Camera* camera);
// Sets the device's view and projection; the result of the projection.
HostResult PR_MakeD3DViewMatrix(PR_Camera* camera);
// Perspective with depth -1 to 1; left unchanged when near and far (nearly)
// meet or the angle is (nearly) 0.
void PRD3DUtil_SetProjectionMatrix(PR_Matrix* matrix, float fov, float aspect, float nearPlane,
                                   float farPlane);

// Sizes, centre and the 2D clip from inclusive edges.
void PR_OpenViewport(PR_Viewport* viewport, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, int32_t value);
// The device's viewport becomes the rectangle (depth range unchanged).
HostResult PR_SetViewport(PR_Viewport* viewport);
HostResult PR_ResizeViewport(PR_Viewport* viewport, int32_t left, int32_t top, int32_t right,
                             int32_t bottom);
