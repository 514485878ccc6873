// The avatar's physics modules: the movement module that wraps the engine's
// movement step with the avatar's own rules, and the sensor module of the
// spheres the avatar carries (the swing sensor finds the nearest swingable
// object).
#pragma once

#include "engine/scene/mp_movement.h"

#include <cstdint>

struct R0Bounds;
struct RsRecord;

class AvatarPhysics : public MovementPhysics {
  public:
    // The base, then the lowest height 1500.0, probe 2.5 and gravity 32.0.
    AvatarPhysics();
    ~AvatarPhysics() override;

    // The avatar's movement step. 0.
    int32_t OnObjectMoved(ObPosition* object) override;
    // The avatar's collision responses, then the base's record: 8101.
    int32_t ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                   int16_t otherPart, R0Matrix* proposed) override;
    // Below the lowest height: back to the start point.
    void Respawn(ObPosition* object) override;
};

// The distance the swing sensor starts each collision pass with.
constexpr float AV_SWING_DISTANCE_NONE = 10000.0f;

class AvatarSensorPhysics : public MovementPhysics {
  public:
    AvatarSensorPhysics() = default;
    // Frees the sensor's own collision volume (the object forgets it).
    ~AvatarSensorPhysics() override;

    // The nearest swingable distance starts over. 0.
    int32_t PreCollisionUpdate() override;
    // The contact list empties. 0.
    int32_t OnObjectMoved(ObPosition* object) override;
    // The swing sensor, then the base's contact record: 8101.
    int32_t ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                   int16_t otherPart, R0Matrix* proposed) override;
    int32_t ProcessWorldCollision(ObPosition* object, int16_t part, ObPosition* other,
                                  int16_t otherPart, R0Matrix* proposed) override;
    void Respawn(ObPosition*) override {}

    // Gives the sensor a collision sphere of its own of the radius about its
    // centre: 0, or -4 without memory (the sensor keeps what it had).
    int32_t SetSphere(ObPosition* sensor, float radius);

    float nearestSwingDistance = AV_SWING_DISTANCE_NONE;

  private:
    ObPosition* sphereOwner = nullptr;
    R0Bounds* ownVolume = nullptr;
    RsRecord* ownRecord = nullptr;
};
