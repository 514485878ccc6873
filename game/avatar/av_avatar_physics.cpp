// The avatar's movement module's set-up and respawn, and the sensor module.

#include "game/avatar/av_avatar_physics.h"

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_state.h"
#include "game/shell/gs_main_interface.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"

#include <cmath>
#include <new>

using namespace AvKeys;

namespace {

// Gives the avatar's movement module its limits, sends the avatar back to its start, and runs the
// collision side of the sensor spheres it carries. A sensor module owns a bounds volume and the
// record wrapping it, and lends the record to the scene object as its collision model. During a
// collision pass the sensor narrows nearestSwingDistance and writes its choice to the shared
// AvatarSwingIndex. PreCollisionUpdate has to come before the pass's collisions, or distances from
// the previous pass would still count.
constexpr float kLowestHeight = 1500.0f;
constexpr float kProbeDistance = 2.5f;
constexpr float kGravity = 32.0f;
// The swing sensor picks entry 24 for objects this high above the avatar.
constexpr float kSwingUpLow = 2.0f;
constexpr float kSwingUpHigh = 3.0f;

} // namespace

// ---- AvatarPhysics ----

AvatarPhysics::AvatarPhysics() {
    heightLimit = kLowestHeight;
    probeRadius = kProbeDistance;
    gravity = kGravity;
}

AvatarPhysics::~AvatarPhysics() = default;

// Queues state 1 through the next-state key after the avatar and the camera settings are back at
// their start. A null object skips just the key; the two calls before it still run.
void AvatarPhysics::Respawn(ObPosition* object) {
    RespawnAvatarAtStart(object);
    ResetCameraSettings(true, false);
    if (object != nullptr) {
        UtVariant& next = (*object)[dkAvatarNextState];
        next.Clear();
        next.SetU32(1);
    }
}

// ---- AvatarSensorPhysics ----

AvatarSensorPhysics::~AvatarSensorPhysics() {
    // SetSphere stores the volume and the record together, so a null record means there is no
    // volume to free either.
    if (ownRecord == nullptr)
        return;
    // The object may have been given another collision model since; that one is left in place.
    if (sphereOwner != nullptr && sphereOwner->GetCollisionModel() == ownRecord)
        sphereOwner->SetCollisionModel(nullptr);
    // The record lets go of the volume before it is deleted, because the volume is freed
    // separately through ownVolume.
    RsRecordSetNative(ownRecord, nullptr);
    delete ownRecord;
    R0BoundsDestroy(ownVolume);
}

// Builds the new volume and record completely before touching the old pair, so running out of
// memory leaves the sensor with its previous sphere.
int32_t AvatarSensorPhysics::SetSphere(ObPosition* sensor, float radius) {
    if (sensor == nullptr)
        return OB_ERROR_MISSING;
    // Sensors made from one record would share its volume: each keeps its own.
    R0Bounds* volume = R0BoundsCreate();
    RsRecord* record = new (std::nothrow) RsRecord{RS_RECORD_BOUNDS, 0, 1, 0, 0};
    const MpVector3D centre(0, 0, 0);
    if (volume == nullptr || record == nullptr ||
        R0BoundsSetSphere(volume, &centre, radius, R0_BOUNDS_WHOLE) < 0) {
        R0BoundsDestroy(volume);
        delete record;
        return OB_ERROR_NO_MEMORY;
    }
    RsRecordSetNative(record, volume);
    if (ownRecord != nullptr) {
        RsRecordSetNative(ownRecord, nullptr);
        delete ownRecord;
        R0BoundsDestroy(ownVolume);
    }
    ownVolume = volume;
    ownRecord = record;
    sphereOwner = sensor;
    sensor->SetCollisionModel(record);
    return OB_OK;
}

// Without this reset, a distance of 3 left from an earlier pass would hide an object that is now
// nearest at 5. AvatarSwingIndex is not reset here and keeps the last choice.
int32_t AvatarSensorPhysics::PreCollisionUpdate() {
    nearestSwingDistance = AV_SWING_DISTANCE_NONE;
    return 0;
}

int32_t AvatarSensorPhysics::OnObjectMoved(ObPosition* object) {
    if (MovementEntity* record = GetPhysicsEntity(object))
        record->touching.Clear();
    return 0;
}

int32_t AvatarSensorPhysics::ProcessObjectCollision(ObPosition* object, int16_t part,
                                                    ObPosition* other, int16_t otherPart,
                                                    R0Matrix* proposed) {
    // The sensor is a child of the avatar, so distances are measured from the parent, not from the
    // sensor sphere.
    ObPosition* avatar =
        object != nullptr ? dynamic_cast<ObPosition*>(object->GetParent()) : nullptr;
    if (other != nullptr && avatar != nullptr && other->IsActive() &&
        object->HasKey(dkSwingSensor) && other->HasKey(AV_KEY_SWINGABLE) && MainInterfaceShown() &&
        GetAvatarState() != AV_STATE_SWIM) {
        const MpVector3D d =
            other->GetPositionVec(OB_SPACE_WORLD) - avatar->GetPositionVec(OB_SPACE_WORLD);
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // The strict comparison keeps the first of two equally distant objects.
        if (distance < nearestSwingDistance) {
            nearestSwingDistance = distance;
            // An object 2.5 above the avatar gives entry 24; one at 1.9 or 3.1 gives entry 25.
            // Both ends of the range count as up.
            AvatarSwingIndex =
                d.y >= kSwingUpLow && d.y <= kSwingUpHigh ? AV_ANIM_SWING_UP : AV_ANIM_SWING;
        }
    }
    // The base handles the contact whether or not the swing test chose the object.
    return MovementPhysics::ProcessObjectCollision(object, part, other, otherPart, proposed);
}

int32_t AvatarSensorPhysics::ProcessWorldCollision(ObPosition* object, int16_t part,
                                                   ObPosition* other, int16_t otherPart,
                                                   R0Matrix* proposed) {
    return ProcessWorldCollisionAsObject(this, object, part, other, otherPart, proposed);
}

// The call to the module is virtual, so for a sensor anything but the world object still goes
// through the swing test. A null other is passed on too.
int32_t ProcessWorldCollisionAsObject(MovementPhysics* module, ObPosition* object, int16_t part,
                                      ObPosition* other, int16_t otherPart, R0Matrix* proposed) {
    if (module == nullptr)
        return MP_HANDLED;
    if (other != nullptr && other->GetClass() == OB_WORLD)
        return MP_HANDLED;
    return module->ProcessObjectCollision(object, part, other, otherPart, proposed);
}
