// The rigid-body entity: the per-object handle through which game code and
// the resource manager's physics settings read and set a body's mass, shape,
// material values, forces and motion.
//
// "Current" values are those of the body's newest configuration (between
// world steps, the one the next step starts from). The out-forms return 0
// unless said otherwise and leave their output untouched on failure; the
// by-value forms (suffix Vec, or Matrix) answer zero or identity where the
// out-form fails. Setters return 0 or a negative error.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class MpShape;

enum : int32_t {
    MP_ENTITY_NO_CONSTANT_FORCE = -8004,
    MP_ENTITY_NO_GRAVITY = -8005,
};

class MpPhysicsEntity {
  public:
    virtual ~MpPhysicsEntity() = default;

    // Mass: 0 for a static body (one with no inverse mass).
    virtual float GetMass() = 0;
    virtual int32_t SetMass(float mass) = 0;
    // Mass = density x the volume of the body's sizes.
    virtual int32_t SetDensity(float density) = 0;

    // The holder takes a copy of the entity's shape (an empty entity shape
    // leaves it as it is).
    virtual int32_t GetShape(MpShape* holder) = 0;
    virtual MpShape CopyShape() = 0;
    // The entity's shape takes a copy of the holder's. A box sets the body's
    // type and sizes from its corners, a sphere from its diameter; another
    // shape changes nothing more.
    virtual int32_t SetShape(const MpShape& holder) = 0;

    virtual float GetFriction() = 0;
    virtual int32_t SetFriction(float friction) = 0;
    virtual int32_t ResetFriction() = 0; // 1.0
    virtual float GetRestitution() = 0;
    virtual int32_t SetRestitution(float restitution) = 0;
    // Read as 0 while the body's damping is off; a setter turns damping on
    // when the value or the other damping is not 0, else off.
    virtual float GetLinearDamping() = 0;
    virtual int32_t SetLinearDamping(float damping) = 0;
    virtual float GetAngularDamping() = 0;
    virtual int32_t SetAngularDamping(float damping) = 0;

    // Four extra parameters, stored and read back (nothing else uses them):
    // a set value is present until cleared (0, not present).
    virtual float GetExtraParameter3() = 0;
    virtual int32_t SetExtraParameter3(float value) = 0;
    virtual int32_t ClearExtraParameter3() = 0;
    virtual float GetExtraParameter4() = 0;
    virtual int32_t SetExtraParameter4(float value) = 0;
    virtual int32_t ClearExtraParameter4() = 0;
    virtual float GetExtraParameter1() = 0;
    virtual int32_t SetExtraParameter1(float value) = 0;
    virtual int32_t ClearExtraParameter1() = 0;
    virtual float GetExtraParameter2() = 0;
    virtual int32_t SetExtraParameter2(float value) = 0;
    virtual int32_t ClearExtraParameter2() = 0;

    // MP_ENTITY_NO_CONSTANT_FORCE without one.
    virtual int32_t GetConstantForce(MpVector3D* out) = 0;
    virtual MpVector3D GetConstantForceVec() = 0;
    // A zero force is none.
    virtual int32_t SetConstantForce(const MpVector3D& force) = 0;
    virtual int32_t ClearConstantForce() = 0;
    // The world's gravity; MP_ENTITY_NO_GRAVITY unless both the body's and
    // the world's gravity are on.
    virtual int32_t GetGravity(MpVector3D* out) = 0;
    virtual MpVector3D GetGravityVec() = 0;
    // The body's gravity switch.
    virtual bool IsGravityEnabled() = 0;
    virtual int32_t SetGravityEnabled(bool on) = 0;

    // Rows right, up, at and the position.
    virtual int32_t GetTransform(R0Matrix* out) = 0;
    virtual R0Matrix GetTransformMatrix() = 0;
    virtual int32_t SetTransform(const R0Matrix& transform) = 0;
    virtual int32_t GetPosition(MpVector3D* out) = 0;
    virtual MpVector3D GetPositionVec() = 0;
    virtual int32_t SetPosition(const MpVector3D& position) = 0;
    virtual int32_t GetOrientationAt(MpVector3D* out) = 0;
    virtual MpVector3D GetOrientationAtVec() = 0;
    virtual int32_t GetOrientationUp(MpVector3D* out) = 0;
    virtual MpVector3D GetOrientationUpVec() = 0;
    virtual int32_t GetOrientationRight(MpVector3D* out) = 0;
    virtual MpVector3D GetOrientationRightVec() = 0;
    // The orientation of a matrix built from the at and up directions.
    virtual int32_t SetOrientation(const MpVector3D& at, const MpVector3D& up) = 0;

    virtual int32_t GetVelocity(MpVector3D* out) = 0;
    virtual MpVector3D GetVelocityVec() = 0;
    virtual int32_t SetVelocity(const MpVector3D& velocity) = 0;
    virtual int32_t GetAngularVelocity(MpVector3D* out) = 0;
    virtual MpVector3D GetAngularVelocityVec() = 0;
    virtual int32_t SetAngularVelocity(const MpVector3D& velocity) = 0;

    // The force and torque accumulators of the next step.
    virtual int32_t GetForce(MpVector3D* out) = 0;
    virtual MpVector3D GetForceVec() = 0;
    virtual int32_t SetForce(const MpVector3D& force) = 0;
    virtual int32_t GetTorque(MpVector3D* out) = 0;
    virtual MpVector3D GetTorqueVec() = 0;
    virtual int32_t SetTorque(const MpVector3D& torque) = 0;
    virtual int32_t AddForce(const MpVector3D& force) = 0;
    virtual int32_t AddTorque(const MpVector3D& torque) = 0;
    // A force at a world point: the force, and the torque about the body's
    // position.
    virtual int32_t AddForceAtPoint(const MpVector3D& force, const MpVector3D& point) = 0;
};
