// Drawables in the frame pass: which cameras see them, and their draw.
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_world.h"

namespace {

// Below this a direction counts as zero.
constexpr float TINY = 0.00001f;

// Row 3 holds the translation; rows 0 to 2 are the axes the facing code reads.
MpVector3D Row(const R0Matrix& m, int i) {
    return MpVector3D(m.m[i][0], m.m[i][1], m.m[i][2]);
}

// The world whose sector holds the object: its nearest ancestor that is a
// world (a sector object's parent is its world).
ObWorld* SectorWorld(const ObBase* object) {
    // The search starts at the parent, so an object that is itself a world never counts as its own
    // sector world.
    for (ObBase* o = object->GetParent(); o != nullptr; o = o->GetParent())
        if (o->GetClassMask() & OB_MASK_WORLD)
            return static_cast<ObWorld*>(o);
    return nullptr;
}

} // namespace

// Writes only to the caller's variables and leaves the stored bounds alone, which lets const and
// query paths use it. Without a model the sphere shrinks to a point at the matrix's translation.
void ObDraw::WorldSphere(const R0Matrix& matrix, MpVector3D* centre, float* radius) const {
    if (model != nullptr) {
        R0ModelTransformBounds(model, &matrix, &scale, centre, radius);
        return;
    }
    *centre = Row(matrix, 3);
    *radius = 0;
}

// Unlike WorldSphere, this also refreshes the object's stored bounds and marks them valid. Either
// output may be null when only the stored sphere is wanted.
void ObDraw::ComputeBoundingSphere(const R0Matrix& matrix, MpVector3D* centre, float* radius) {
    WorldSphere(matrix, &boundingCentre, &boundingRadius);
    boundsValid = 1;
    if (centre != nullptr)
        *centre = boundingCentre;
    if (radius != nullptr)
        *radius = boundingRadius;
}

bool ObDraw::SectorSeenBy(uint32_t channelBit) const {
    ObWorld* world = SectorWorld(this);
    uint32_t stamp = 0, channels = 0;
    if (world == nullptr || !world->GetSectorVisibility(sectorIndex, &stamp, &channels))
        return false;
    // The stamp must equal the current millisecond count: channels noted at an earlier time are
    // stale and count as not seen.
    return stamp == EvEventManager::GetMilliseconds() && (channels & channelBit) != 0;
}

// Answers for all cameras at once without recording anything: drawnChannels and firstDrawPending
// stay as they are. A pending first draw is tested before the visible flag, so even a hidden
// object reports its whole mask then.
uint32_t ObDraw::GetVisibleChannels() {
    if (firstDrawPending)
        return channelMask;
    if ((flags & OB_FLAG_VISIBLE) == 0)
        return 0;
    // The world's sector pass decides for an object in a sector.
    if (IsInWorldSector())
        return drawnChannels & channelMask;
    uint32_t channels = 0;
    R0Sphere sphere{};
    bool haveSphere = false;
    const int32_t capacity = GrGraphicsManagerGetChannelCapacity();
    for (int32_t i = 0; i < capacity; ++i) {
        const ObCamera* camera = GrGraphicsManagerGetChannelCamera(i);
        if (camera == nullptr)
            continue;
        if (!noCulling) {
            // The sphere is worked out at most once, and only when some channel has a camera to
            // test it against.
            if (!haveSphere) {
                WorldSphere(*GetWorldMatrix(), &sphere.centre, &sphere.radius);
                haveSphere = true;
            }
            if (ClFrustumClassifySphere(camera->GetFrustum(), &sphere) == CL_OUTSIDE)
                continue;
        }
        channels |= camera->channelMask;
    }
    // Cameras with masks 1 and 4 that both see an object of mask 6 give 5, and 5 & 6 leaves 4.
    return channels & channelMask;
}

bool ObDraw::IsVisibleToCamera(ObCamera* camera, const R0Matrix& matrix) {
    if (camera == nullptr)
        return false;
    if ((flags & OB_FLAG_VISIBLE) == 0 && !firstDrawPending)
        return false;
    const uint32_t bit = camera->channelMask;
    // A channel bit once set answers yes without another test, so the frustum or sector is asked
    // only until the first success.
    if (drawnChannels & bit)
        return true;
    if (noCulling || firstDrawPending) {
        // The first draw skips culling and lets a hidden object through, but just once: the flag
        // is cleared here, so the next camera meets the normal tests.
        firstDrawPending = 0;
        drawnChannels |= bit;
        return true;
    }
    if (IsInWorldSector()) {
        if (!SectorSeenBy(bit))
            return false;
    } else {
        R0Sphere sphere{};
        // Uses the caller's matrix, so the stored bounds match what Render is about to draw.
        ComputeBoundingSphere(matrix, &sphere.centre, &sphere.radius);
        if (ClFrustumClassifySphere(camera->GetFrustum(), &sphere) == CL_OUTSIDE)
            return false;
    }
    drawnChannels |= bit;
    return true;
}

// Starts from the plain world matrix and replaces only its rotation, for objects that face the
// camera or the screen. Without a camera, or with neither flag, the world matrix is the answer.
int32_t ObDraw::ComputeRenderMatrix(ObCamera* camera, R0Matrix* out) {
    const int32_t result = ComputeWorldMatrix(out);
    if (result < 0 || (flags & (OB_FLAG_FACE_CAMERA | OB_FLAG_FACE_SCREEN)) == 0 ||
        camera == nullptr)
        return result;
    const R0Matrix& eye = *camera->GetWorldMatrix();
    const MpVector3D up = Row(eye, 1);
    const MpVector3D at = Row(*out, 3);
    // Facing the camera points from the object to the eye: an eye at z 10 and an object at z 4
    // give (0, 0, 6). Facing the screen takes the camera's row 2 reversed, the same for every
    // position. With both flags set, facing the camera wins.
    const MpVector3D direction =
        (flags & OB_FLAG_FACE_CAMERA) ? Row(eye, 3) - at : Row(eye, 2) * -1.0f;
    // A camera at the object, or looking along its up row, names no
    // direction: the object's own rotation is kept for this draw.
    MpVector3D side;
    R0Vec3Cross(&up, &direction, &side);
    // Squared lengths are compared with the squared limit, which saves the roots. The negated form
    // also rejects a NaN, which a plain "less than" would let through.
    if (!(R0Vec3LengthSquared(&direction) > TINY * TINY) ||
        !(R0Vec3LengthSquared(&side) > TINY * TINY))
        return result;
    R0MatrixFromDirection(out, &direction, &up);
    // The position saved before the rebuild is put back, so only the rotation changes.
    out->m[3][0] = at.x;
    out->m[3][1] = at.y;
    out->m[3][2] = at.z;
    return result;
}

int32_t ObDraw::Render(ObCamera* camera) {
    if (camera == nullptr)
        return OB_ERROR_MISSING;
    R0Matrix m;
    // The matrix comes before the visibility test because that test builds its sphere from it.
    const int32_t result = ComputeRenderMatrix(camera, &m);
    if (result < 0)
        return result;
    if (!IsVisibleToCamera(camera, m))
        return OB_OK;
    R0Camera* view = camera->renderCamera;
    // True only if fog is on now, so the restore below never enables fog that was already off.
    const bool fogOff = noFog && view != nullptr && R0CameraGetFogEnable(view) != 0;
    if (fogOff) {
        R0CameraSetFogEnable(view, 0);
        R0CameraSetCurrent(view);
    }
    // A filter that refuses skips both the model and PostRender, yet the fog is still restored
    // below. With no model an accepting filter still gets both calls.
    if (drawFilter == nullptr || drawFilter->PreRender(this)) {
        if (model != nullptr)
            R0ModelRender(model, &m, &scale);
        if (drawFilter != nullptr)
            drawFilter->PostRender(this);
    }
    if (fogOff) {
        R0CameraSetFogEnable(view, 1);
        R0CameraSetCurrent(view);
    }
    return OB_OK;
}

int32_t ObDraw::RenderShadowMap(ObCamera*) {
    if ((flags & OB_FLAG_VISIBLE) == 0 || (flags & OB_FLAG_FACE_CAMERA) || model == nullptr)
        return OB_OK;
    R0Matrix m;
    const int32_t result = ComputeWorldMatrix(&m);
    if (result < 0)
        return result;
    MpVector3D centre;
    float radius = 0;
    WorldSphere(m, &centre, &radius);
    MpVector3D low, high;
    R0BoundsSetFromWorld(&low, &high);
    // The sphere is tested as a box on each axis, and touching counts. With centre.x 12, radius 3
    // and high.x 10, the near edge 9 is within the limit, so x overlaps.
    const bool meets = centre.x + radius >= low.x && centre.x - radius <= high.x &&
                       centre.y + radius >= low.y && centre.y - radius <= high.y &&
                       centre.z + radius >= low.z && centre.z - radius <= high.z;
    if (meets)
        R0ModelRender(model, &m, &scale);
    return OB_OK;
}

int32_t ObDraw::UpdateDetailLevel(ObCamera* camera) {
    if (model == nullptr)
        return OB_OK;
    // Without a camera, or with one that has no render camera, the level is chosen for the current
    // camera.
    const R0Camera* view = camera != nullptr && camera->renderCamera != nullptr
                               ? camera->renderCamera
                               : R0CameraGetCurrent();
    R0Matrix m;
    const int32_t result = ComputeWorldMatrix(&m);
    if (result < 0)
        return result;
    R0ModelSetLod(model, R0ModelSelectLod(model, view, &m));
    return OB_OK;
}
