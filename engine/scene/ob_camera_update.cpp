// The camera's update and its world collision.
//
// With world collision on, the eye is kept in front of the world's walls:
// the collision sphere is swept from last frame's eye to the new one, both
// first pushed 3.0 forward along their line of sight, against the world's
// model. A blocked eye stops at the contact and is then pulled back 3.0
// towards the focus point; a free one is put back where it was. Either way
// the camera turns to the focus point with a level up vector.
#include "engine/scene/ob_camera.h"

#include "engine/graphics/r0_camera.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"

namespace {

// Below this a length counts as zero.
constexpr float TINY = 0.00001f;
// A blocked eye is swept again while it keeps hitting, at most this often.
constexpr int MORE_SWEEPS = 3;

MpVector3D PositionOf(const R0Matrix& m) {
    MpVector3D p;
    R0MatrixGetTranslation(&m, &p);
    return p;
}
void SetEye(R0Matrix* m, const MpVector3D& p) {
    m->m[3][0] = p.x;
    m->m[3][1] = p.y;
    m->m[3][2] = p.z;
}
// Moves the matrix's position by distance along its own at row.
void MoveAlongAt(R0Matrix* m, float distance) {
    const MpVector3D at(m->m[2][0], m->m[2][1], m->m[2][2]);
    SetEye(m, PositionOf(*m) + at * distance);
}

// The unit direction from the matrix's position to the point and true, or
// false when that direction names no level orientation: the point at the
// position, or straight above or below it.
bool LevelDirectionTo(const R0Matrix& m, const MpVector3D& point, MpVector3D* out) {
    const MpVector3D delta = point - PositionOf(m);
    MpVector3D d;
    if (R0Vec3Normalize(&delta, &d) != 0)
        return false;
    const MpVector3D up(0, 1, 0);
    MpVector3D side;
    R0Vec3Cross(&up, &d, &side);
    if (!(R0Vec3LengthSquared(&side) > TINY * TINY))
        return false;
    *out = d;
    return true;
}

// The rotation rebuilt from the direction and the world's up; the position
// kept.
void TurnTo(R0Matrix* m, const MpVector3D& d) {
    const MpVector3D position = PositionOf(*m);
    const MpVector3D up(0, 1, 0);
    R0MatrixFromDirection(m, &d, &up);
    SetEye(m, position);
}

} // namespace

int32_t ObCamera::Update(uint32_t frameArgument) {
    if (renderCamera == nullptr)
        return OB_ERROR_NO_RENDER_CAMERA;
    int32_t result = ObPosition::Update(frameArgument);
    if (result < 0)
        return result;
    R0Matrix w;
    result = ComputeWorldMatrix(&w);
    if (result < 0)
        return result;
    // A camera whose set-up stopped before its sphere has nothing to sweep.
    ObBase* world = nullptr;
    if (worldCollision != 0 && collisionSphere != nullptr &&
        RsResourceManager::FindWorldObject(&world) == 0 && world != nullptr &&
        (world->GetClassMask() & OB_MASK_POSITION) != 0)
        CollideWithWorld(static_cast<ObPosition*>(world), &w);
    result = R0CameraLookAt(renderCamera, &w);
    if (result >= 0)
        ClFrustumFromMatrix(&frustum, &w);
    return result;
}

void ObCamera::CollideWithWorld(ObPosition* world, R0Matrix* w) {
    // Last frame's eye and the new one, both pushed forward.
    R0Matrix s = *R0CameraGetWorldMatrix(renderCamera);
    MoveAlongAt(&s, OB_CAMERA_EYE_DISTANCE);
    MoveAlongAt(w, OB_CAMERA_EYE_DISTANCE);

    const ClContactCallback saved = ClGetContactCallback();
    ClSetContactCallback(nullptr);
    const R0Matrix worldMatrix = *world->GetWorldMatrix();
    const MpVector3D worldScale = world->GetScaleVec();
    // A drawable's model is its collision mesh.
    const R0Model* worldModel = static_cast<const R0Model*>(world->collisionMesh);
    auto sweep = [&](ClContactResults* results) {
        return ClSweepShapeAgainstModel(nullptr, collisionSphere, &s, w, nullptr, worldModel,
                                        &worldMatrix, &worldScale, results) != 0;
    };

    MpVector3D focus;
    R0CameraGetFocusPoint(renderCamera, &focus);
    MpVector3D d;
    if (sweep(nullptr)) {
        ClContact contacts[OB_CAMERA_SWEEP_CONTACTS] = {};
        ClContactResults last{0, uint8_t(OB_CAMERA_SWEEP_CONTACTS), 0, contacts, -2, -2, nullptr};
        bool hit = true;
        for (int i = 1; i <= MORE_SWEEPS && hit; ++i)
            hit = sweep(i == MORE_SWEEPS ? &last : nullptr);
        // Stopped at the wall: look at the focus from 3.0 back along the
        // line of sight. No level line of sight: the eye stays as it is.
        if (LevelDirectionTo(*w, focus, &d)) {
            TurnTo(w, d);
            SetEye(w, PositionOf(*w) - d * OB_CAMERA_EYE_DISTANCE);
        }
    } else {
        MoveAlongAt(w, -OB_CAMERA_EYE_DISTANCE);
        if (LevelDirectionTo(*w, focus, &d))
            TurnTo(w, d);
    }
    ClSetContactCallback(saved);
    SetWorldMatrix(*w);
}
