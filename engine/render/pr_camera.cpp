// Cameras: records, view matrices and the device's view and projection.
#include "engine/render/pr_camera.h"
#include "engine/render/pr_segment.h"

#include "engine/render/pr_core.h"
#include "engine/render/pr_draw2d.h"
#include "engine/render/pr_math.h"

#include <cmath>
#include <cstring>

namespace {

// Turns camera records into matrices and hands them to the device. Source, target and roll become
// the view in PR_State.view, kept once plain for the device and once scaled by the field of view.
// PR_SetActiveCamera drives the whole path. For viewports, PR_OpenViewport computes the sizes and
// sets the 2D clip, then PR_SetViewport copies the rectangle to the adapter's record and the
// device. An unusable angle or box leaves the previous projection in place.
constexpr float kPi = 3.14159265358979f;

// a x b (a applied first).
PR_Matrix Multiply(const PR_Matrix& a, const PR_Matrix& b) {
    PR_Matrix out;
    PR_Math.matrixProduct(&b, &a, &out);
    return out;
}

PR_Vector3 Cross(const PR_Vector3& a, const PR_Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

PR_Vector3 Normalized(PR_Vector3 v) {
    float f[3] = {v.x, v.y, v.z};
    PR_Math.normalize(f);
    return {f[0], f[1], f[2]};
}

// Row 3 = -source through each column of the upper 3 x 3.
void SetTranslation(PR_Matrix& m, const PR_Vector3& source) {
    // Makes source x matrix come out as the origin. The upper 3 x 3 must be final before this
    // runs, scale included, because the row is computed from its columns.
    for (int i = 0; i < 3; ++i)
        m.m[3][i] = -(m.m[0][i] * source.x + m.m[1][i] * source.y + m.m[2][i] * source.z);
}

HostResult SetTransform(uint32_t slot, const PR_Matrix& m) {
    HostRenderDevice* device = PR_State.current.device;
    if (device == nullptr)
        return HOST_ERR_INVALIDCALL;
    HostMatrix host;
    static_assert(sizeof host == sizeof m);
    std::memcpy(&host, &m, sizeof host);
    return device->SetTransform(slot, &host);
}

bool Usable(float value) {
    return std::isfinite(value);
}

} // namespace

// All zero means angle mode, perspective and a field of view of 0, so the record has to be filled
// before use, for instance by PR_InitializeCamera.
PR_Camera* PR_AllocCamera() {
    auto* camera = static_cast<PR_Camera*>(PR_MemAlloc(sizeof(PR_Camera)));
    if (camera != nullptr)
        std::memset(camera, 0, sizeof *camera);
    return camera;
}

void PR_FreeCamera(PR_Camera* camera) {
    if (camera == nullptr)
        return;
    // Cleared before the memory goes, so PR_GetActiveCamera cannot return a freed record.
    if (PR_State.view.activeCamera == camera)
        PR_State.view.activeCamera = nullptr;
    if (camera->ownedData != nullptr)
        PR_MemFree(camera->ownedData);
    PR_MemFree(camera);
}

void PR_InitializeCamera(PR_Camera* camera) {
    if (camera == nullptr)
        return;
    // The owned block stays: it is released with the camera.
    camera->source = {0, 0, 256};
    camera->target = {0, 0, 0};
    camera->roll = 0;
    camera->distance = 500;
    camera->up = {0, 1, 0};
    camera->direction = {0, 0, 1};
    camera->angles = {0, 0, 0};
    camera->aspect = 1.6f;
    const uint32_t sixtyDegrees = 0x3F86098F;
    // Copied as bits, giving about 1.04717; an assignment would convert the integer to a value
    // above a billion.
    std::memcpy(&camera->fieldOfView, &sixtyDegrees, sizeof camera->fieldOfView);
    camera->nearPlane = 10;
    camera->farPlane = 65535;
}

void PR_PositionCameraSource(PR_Camera* camera, float x, float y, float z) {
    if (camera != nullptr)
        camera->source = {x, y, z};
}

void PR_PositionCameraTarget(PR_Camera* camera, float x, float y, float z) {
    if (camera != nullptr)
        camera->target = {x, y, z};
}

void PR_SetCameraUp(PR_Camera* camera, float x, float y, float z) {
    if (camera != nullptr)
        camera->up = {x, y, z};
}

void PR_SetCameraMode(PR_Camera* camera, uint8_t mode) {
    if (camera != nullptr)
        camera->mode = mode;
}

void PR_TransformCamera(PR_Camera* camera, float ax, float ay, float az, float scale) {
    if (camera == nullptr)
        return;
    PR_Matrix rotation;
    PR_EulerMatrix(&rotation, ax, ay, az);
    // Row vector times matrix, without the translation row: the source turns about the origin, not
    // about the target.
    const PR_Vector3 s = camera->source;
    const auto& m = rotation.m;
    camera->source = {(s.x * m[0][0] + s.y * m[1][0] + s.z * m[2][0]) * scale,
                      (s.x * m[0][1] + s.y * m[1][1] + s.z * m[2][1]) * scale,
                      (s.x * m[0][2] + s.y * m[1][2] + s.z * m[2][2]) * scale};
}

void PR_CameraDirection(PR_Camera* camera) {
    if (camera == nullptr)
        return;
    if (!(camera->mode & PR_CAMERA_TARGET)) {
        // A point one unit down the negative z axis is turned by the angles, stretched to the
        // distance and added to the source. With no rotation, a source of (0, 0, 256) and a
        // distance of 500, the target is (0, 0, -244).
        PR_Camera scratch{};
        scratch.source = {0, 0, -1};
        scratch.up = {0, 1, 0};
        PR_TransformCamera(&scratch, camera->angles.x, camera->angles.y, camera->angles.z,
                           camera->distance);
        camera->target = {camera->source.x + scratch.source.x, camera->source.y + scratch.source.y,
                          camera->source.z + scratch.source.z};
    }
    camera->direction =
        Normalized({camera->source.x - camera->target.x, camera->source.y - camera->target.y,
                    camera->source.z - camera->target.z});
}

void PR_SetActiveCamera(PR_Camera* camera) {
    PR_State.view.activeCamera = camera;
    if (camera == nullptr)
        return;
    // Must come before PR_MakeD3DViewMatrix, which sends the v.view built here.
    PR_MakeViewMatrix(camera);
    PR_MakeD3DViewMatrix(camera);
    PR_CameraDirection(camera);
}

PR_Camera* PR_GetActiveCamera() {
    return PR_State.view.activeCamera;
}

void PR_MakeViewMatrix(PR_Camera* camera) {
    if (camera == nullptr)
        return;
    PR_ViewBlock& v = PR_State.view;
    // Reuses the rotation and scale of an earlier full build, so one must have run before this
    // path is taken.
    if (camera->mode & PR_CAMERA_KEEP_ROTATION) {
        SetTranslation(v.scaledView, camera->source);
        return;
    }
    PR_Vector3 f =
        Normalized({camera->target.x - camera->source.x, camera->target.y - camera->source.y,
                    camera->target.z - camera->source.z});
    // Looking straight up or down: the camera's up would be parallel.
    PR_Vector3 u = (f.x == 0.0f && f.z == 0.0f) ? PR_Vector3{-f.y, 0, 0} : camera->up;
    // For the default camera f is (0, 0, -1), so r = (-1, 0, 0) and t = (0, -1, 0). t points down,
    // hence its minus signs in the columns below.
    PR_Vector3 r = Normalized(Cross(u, f));
    PR_Vector3 t = Normalized(Cross(r, f));

    PR_Matrix l;
    PR_IdentityMatrix(&l);
    const float columns[3][3] = {{r.x, r.y, r.z}, {-t.x, -t.y, -t.z}, {f.x, f.y, f.z}};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            l.m[row][c] = columns[c][row];

    float cs[2]; // cosine, sine
    PR_Math.sineCosine(camera->roll * kPi / 180.0f, cs);
    PR_Matrix roll;
    PR_IdentityMatrix(&roll);
    roll.m[0][0] = cs[0];
    roll.m[0][1] = cs[1];
    roll.m[1][0] = -cs[1];
    roll.m[1][1] = cs[0];
    // The roll is applied after the view rotation, so it turns the picture about the line of
    // sight.
    l = Multiply(l, roll);
    // Saved before the field of view scale goes in: the device gets that scale from its own
    // projection.
    v.view = l;

    PR_Matrix p;
    PR_IdentityMatrix(&p);
    if (!(camera->mode & PR_CAMERA_ORTHOGRAPHIC)) {
        // A field of view of 0 has no scale: keep the previous one.
        float tangent = PR_Math.tangent(camera->fieldOfView * 0.5f);
        // For 60 degrees the tangent of the half angle is about 0.577, so k is about 1.732 and, at
        // an aspect of 1.6, the y scale about 2.771. A zero tangent leaves k at 0, which selects
        // the previous scale.
        float k = tangent != 0.0f ? 1.0f / tangent : 0.0f;
        if (k != 0.0f && Usable(k) && Usable(k * camera->aspect)) {
            p.m[0][0] = k;
            p.m[1][1] = k * camera->aspect;
        } else {
            p = v.projectionScale;
        }
    }
    v.scaledView = Multiply(l, p);
    v.projectionScale = p;
    // Last, since both translations depend on finished columns; the scaled one carries the scale
    // along.
    SetTranslation(v.scaledView, camera->source);
    SetTranslation(v.view, camera->source);
}

HostResult PR_MakeD3DViewMatrix(PR_Camera* camera) {
    if (camera == nullptr)
        return HOST_ERR_INVALIDCALL;
    PR_ViewBlock& v = PR_State.view;
    PR_Matrix view = v.view;
    view.m[3][3] = 1.0f;
    SetTransform(HOST_TS_VIEW, view);
    if (camera->mode & PR_CAMERA_ORTHOGRAPHIC) {
        // Only the size of the box counts, not its position: a width of 640 gives 2 / 640 =
        // 0.003125, so 640 units span -1 to 1.
        float width = camera->right - camera->left, height = camera->bottom - camera->top;
        // An empty box keeps the previous projection.
        if (width != 0.0f && height != 0.0f && Usable(2.0f / width) && Usable(2.0f / height)) {
            PR_ZeroMatrix(&v.projection);
            v.projection.m[0][0] = 2.0f / width;
            v.projection.m[1][1] = -2.0f / height;
            v.projection.m[3][3] = 1.0f;
        }
    } else {
        PRD3DUtil_SetProjectionMatrix(&v.projection, camera->fieldOfView, camera->aspect,
                                      camera->nearPlane, camera->farPlane);
    }
    return SetTransform(HOST_TS_PROJECTION, v.projection);
}

void PRD3DUtil_SetProjectionMatrix(PR_Matrix* matrix, float fov, float aspect, float nearPlane,
                                   float farPlane) {
    if (matrix == nullptr)
        return;
    float h = fov * 0.5f;
    float range = farPlane - nearPlane;
    // The negated comparisons also reject NaN. All checks come before the clearing, so a rejected
    // call keeps the old matrix whole.
    if (!(std::fabs(range) >= 0.01f) || !(std::fabs(PR_Math.sine(h)) >= 0.01f))
        return;
    float m00 = 1.0f / PR_Math.tangent(h);
    if (!Usable(m00) || !Usable((farPlane + nearPlane) / range))
        return;
    PR_ZeroMatrix(matrix);
    matrix->m[0][0] = m00;
    matrix->m[1][1] = m00 * aspect;
    // With near 10 and far 65535 this is about 1.0003 and the last term about -20.003. Since w
    // takes the depth, z = 10 gives (10.003 - 20.003) / 10 = -1, and z = 65535 gives 1.
    matrix->m[2][2] = (farPlane + nearPlane) / range;
    matrix->m[2][3] = 1.0f;
    matrix->m[3][2] = -2.0f * farPlane * nearPlane / range;
}

// ---- Viewports ----

void PR_OpenViewport(PR_Viewport* viewport, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, int32_t value) {
    if (viewport == nullptr)
        return;
    // Inclusive edges need the + 1: 0 to 639 is 640 wide, with half and centre at 320. The 64-bit
    // sum keeps extreme edges from overflowing.
    viewport->width = float(int64_t(right) - left + 1);
    viewport->height = float(int64_t(bottom) - top + 1);
    viewport->left = left;
    viewport->top = top;
    viewport->right = right;
    viewport->bottom = bottom;
    viewport->value = value;
    viewport->halfWidth = viewport->width * 0.5f;
    viewport->halfHeight = viewport->height * 0.5f;
    viewport->centreX = float(left) + viewport->halfWidth;
    viewport->centreY = float(top) + viewport->halfHeight;
    PR_SetClipRect(left, top, right, bottom);
}

HostResult PR_SetViewport(PR_Viewport* viewport) {
    HostRenderDevice* device = PR_State.current.device;
    if (viewport == nullptr || device == nullptr)
        return HOST_ERR_INVALIDCALL;
    // Checked before the casts to unsigned below, where a negative edge would become a huge one.
    // Reversed edges show up as a width or height under 1.
    if (viewport->left < 0 || viewport->top < 0 || viewport->width < 1.0f ||
        viewport->height < 1.0f)
        return HOST_ERR_INVALIDCALL;
    int32_t index = PR_State.devices.currentAdapter;
    // An adapter index outside 0 to 9 uses the first record. Only four fields are written, so the
    // record's own depth range goes to the device.
    HostViewport& target = PR_State.devices.adapters[index >= 0 && index < 10 ? index : 0].viewport;
    target.x = uint32_t(viewport->left);
    target.y = uint32_t(viewport->top);
    target.width = uint32_t(viewport->width);
    target.height = uint32_t(viewport->height);
    PR_State.current.viewport = target;
    PR_SetCurrentViewport(viewport);
    return device->SetViewport(&target);
}

HostResult PR_ResizeViewport(PR_Viewport* viewport, int32_t left, int32_t top, int32_t right,
                             int32_t bottom) {
    if (viewport == nullptr)
        return HOST_ERR_INVALIDCALL;
    PR_OpenViewport(viewport, left, top, right, bottom, viewport->value);
    return PR_SetViewport(viewport);
}
