// The rigid-body entity: the interface through which the resource manager's
// physics settings reach a body.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class MpPhysicsEntity {
  public:
    virtual ~MpPhysicsEntity() = default;
    // Each setter returns 0 or a negative error.
    virtual int32_t SetConstantForce(const MpVector3D& force) = 0;
    virtual int32_t SetGravity(int32_t on) = 0;
    virtual int32_t SetMass(float value) = 0;
    virtual int32_t SetDensity(float value) = 0;
    virtual int32_t SetExtraParameter1(float value) = 0;
    virtual int32_t SetExtraParameter2(float value) = 0;
    virtual int32_t SetExtraParameter3(float value) = 0;
    virtual int32_t SetExtraParameter4(float value) = 0;
    virtual int32_t ResetFriction() = 0;
    virtual int32_t SetFriction(float value) = 0;
    virtual int32_t SetRestitution(float value) = 0;
    virtual int32_t SetLinearDamping(float value) = 0;
    virtual int32_t SetAngularDamping(float value) = 0;
    virtual int32_t SetVelocity(const MpVector3D& v) = 0;
    virtual int32_t SetAngularVelocity(const MpVector3D& v) = 0;
};
