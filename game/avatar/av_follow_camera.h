// The follow camera's motion: its movement module and the search for the
// place behind its target.
//
// Each frame the module puts the camera a fraction of the way to its ideal
// place behind the target (`CameraTargetID`, normally the avatar), turns it
// towards a point above the target and keeps it clear of the obstacles its
// collision sphere touched in the last pass, of the ground and of ceilings.
// Every value comes from the camera's settings keys (AvCameraKeys), read
// anew each frame. SetCameraPosition (av_cameras.h) puts the camera at its
// ideal place at once.
//
// Without the target object nothing moves: the step only empties the
// contact list, and the ideal place is where the camera is.
#pragma once

#include "engine/scene/mp_movement.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_key.h"

#include <cstdint>

class ObBase;
class ObCamera;
class ObPosition;
class UtDict;
struct ClContact;

// Keys the follow camera reads on its target and on what it touches.
namespace AvFollowCameraKeys {

// On the target: height of the ceiling above it (float), written by its
// movement step; and the flag the camera sets when it is blocked (u32).
constexpr UtKeyId dkCamTargetCeiling = UtDictKeyConst("dkCamTargetCeiling");
constexpr UtKeyId dkCameraBlocksMovement = UtDictKeyConst("dkCameraBlocksMovement");
// On other objects (any type; their presence counts).
constexpr UtKeyId dkTunnel = UtDictKeyConst("dkTunnel");
constexpr UtKeyId dkNPCAvatarDataTableIdx = UtDictKeyConst("dkNPCAvatarDataTableIdx");
constexpr UtKeyId dkHideOnCamCollision = UtDictKeyConst("dkHideOnCamCollision");
constexpr UtKeyId dkIgnoreCamCollision = UtDictKeyConst("dkIgnoreCamCollision");
constexpr UtKeyId dkDontOccludeCamTarget = UtDictKeyConst("dkDontOccludeCamTarget");
constexpr UtKeyId dkJumpPadTarget = UtDictKeyConst("dkJumpPadTarget");
// Never an obstacle (used by its id alone).
constexpr UtKeyId kNeverCameraObstacle = 0x5A8FBF22;
// On a character: the id of a child drawable hidden with it (u32).
constexpr UtKeyId dkChildren = UtDictKeyConst("dkChildren");
// Set to 1 (u32) on what the camera hides.
constexpr UtKeyId dkCollided = UtDictKeyConst("dkCollided");

static_assert(dkTunnel == 0xDB2198E2, "the tunnel key's id");

} // namespace AvFollowCameraKeys

// Characters and objects marked to hide are hidden closer than this.
constexpr float AV_CAMERA_HIDE_DISTANCE = 3.0f;
// The view's height eases at this rate per second, with the frame time
// capped at AV_CAMERA_EASING_MAX_STEP seconds.
constexpr float AV_CAMERA_VIEW_EASING = 10.0f;
constexpr float AV_CAMERA_EASING_MAX_STEP = 0.1f;
// No ceiling: the height a target without one is given.
constexpr float AV_CAMERA_NO_CEILING = 10000.0f;
// The collision group bits of the follow camera.
constexpr uint32_t AV_CAMERA_COLLISION_GROUPS = 0x0F000000;

// The follow camera's movement module: one per area, made by
// InitFollowCamera; the camera is the only object it moves. Its movement
// record's contact list is the set of possible obstacles, refilled by every
// collision pass and emptied at the end of every step.
class CameraPhysics : public MovementPhysics {
  public:
    // The camera step (see the file's comment); nothing while CameraFrozen
    // is set. 0.
    int32_t OnObjectMoved(ObPosition* object) override;
    // Hides, marks for occlusion drawing or records what the camera's
    // sphere touches; never pushes the camera back: 8101.
    int32_t ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                   int16_t otherPart, R0Matrix* proposed) override;
    // 8101 against the world object, else ProcessObjectCollision.
    int32_t ProcessWorldCollision(ObPosition* object, int16_t part, ObPosition* other,
                                  int16_t otherPart, R0Matrix* proposed) override;
    // The camera never falls out of the world: nothing.
    void Respawn(ObPosition* object) override;

    // The segment against the object: true on a hit, with the hit nearest
    // the start in *hit.
    bool CastCameraRay(ObPosition* target, const MpVector3D& start, const MpVector3D& end,
                       ClContact* hit);
};

// The camera's float setting of the key (0.0 when absent or of another
// type). While the flying cheat is on and the target exists, the height
// offset and the focus height are eased values (dkCamTargetFlyOffsets x and
// y) moving each frame towards the setting, or towards 0.0 under a ceiling.
float GetCameraSetting(ObBase* camera, UtKeyId key);
// The float under the key; the default when the key is absent, 0.0 for a
// value of another type.
float GetObjectFloat(UtDict* dict, UtKeyId key, float absent);
// The camera's ideal place for this frame into *out (returned): behind the
// target at the settings' distance, with obstacles, the ground and the
// target's ceiling taken into account unless noCollision is set or the
// camera has no movement record of a CameraPhysics.
MpVector3D* FindIdealCameraPosition(MpVector3D* out, ObCamera* camera, bool noCollision);
