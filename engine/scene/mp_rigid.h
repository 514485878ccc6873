// Rigid bodies: the physics module that moves attached objects as rigid
// bodies of its own solver world (mp_solver.h), and the per-object entity.
//
// SCPhysics owns one SCWorld. Attaching an object makes an SCEntity (a body
// with the object's collision shape) kept in the object's physics data word;
// each frame the module steps the world after the collision passes, gathers
// the bodies' contacts from the collision manager (world geometry, then the
// immediate object test answered through ProcessContacts) and copies every
// body's place back to its object after each integration step.
//
// AppPhysics is the module of the outdoor levels' physical toys: it ignores
// contacts with the avatar's sensor objects.
//
// Main thread only.
#pragma once

#include "engine/scene/mp_physics_entity.h"
#include "engine/scene/mp_physics_module.h"
#include "engine/scene/mp_shape.h"
#include "engine/scene/mp_solver.h"

#include <cstdint>

class ObPosition;
class ClContactInfo;

// The module parameter of an object attached with the built-in defaults;
// any other parameter names a rigid-body record ("PhFm").
constexpr uint32_t SC_DEFAULT_PARAMETER = 0xFFFFFFFF;
// The longest frame one world step covers, in seconds.
constexpr float SC_MAX_FRAME_STEP = 0.25f;

// A body of the world with its collision shape. The body's world pointer is
// the world it belongs to (none until it is added). An entity whose inverse
// mass is 0 is static: GetMass answers 0.
class SCEntity : public MpPhysicsEntity, public rigid_body {
  public:
    SCEntity() = default;
    ~SCEntity() override;
    SCEntity(const SCEntity&) = delete;
    SCEntity& operator=(const SCEntity&) = delete;

    float GetMass() override;
    int32_t SetMass(float mass) override;
    int32_t SetDensity(float density) override;
    int32_t GetShape(MpShape* holder) override;
    MpShape CopyShape() override;
    int32_t SetShape(const MpShape& holder) override;
    float GetFriction() override;
    int32_t SetFriction(float value) override;
    int32_t ResetFriction() override;
    float GetRestitution() override;
    int32_t SetRestitution(float value) override;
    float GetLinearDamping() override;
    int32_t SetLinearDamping(float value) override;
    float GetAngularDamping() override;
    int32_t SetAngularDamping(float value) override;
    float GetExtraParameter3() override;
    int32_t SetExtraParameter3(float value) override;
    int32_t ClearExtraParameter3() override;
    float GetExtraParameter4() override;
    int32_t SetExtraParameter4(float value) override;
    int32_t ClearExtraParameter4() override;
    float GetExtraParameter1() override;
    int32_t SetExtraParameter1(float value) override;
    int32_t ClearExtraParameter1() override;
    float GetExtraParameter2() override;
    int32_t SetExtraParameter2(float value) override;
    int32_t ClearExtraParameter2() override;
    int32_t GetConstantForce(MpVector3D* out) override;
    MpVector3D GetConstantForceVec() override;
    int32_t SetConstantForce(const MpVector3D& force) override;
    int32_t ClearConstantForce() override;
    int32_t GetGravity(MpVector3D* out) override;
    MpVector3D GetGravityVec() override;
    bool IsGravityEnabled() override;
    int32_t SetGravityEnabled(bool on) override;
    int32_t GetTransform(R0Matrix* out) override;
    R0Matrix GetTransformMatrix() override;
    int32_t SetTransform(const R0Matrix& transform) override;
    int32_t GetPosition(MpVector3D* out) override;
    MpVector3D GetPositionVec() override;
    int32_t SetPosition(const MpVector3D& position) override;
    int32_t GetOrientationAt(MpVector3D* out) override;
    MpVector3D GetOrientationAtVec() override;
    int32_t GetOrientationUp(MpVector3D* out) override;
    MpVector3D GetOrientationUpVec() override;
    int32_t GetOrientationRight(MpVector3D* out) override;
    MpVector3D GetOrientationRightVec() override;
    int32_t SetOrientation(const MpVector3D& at, const MpVector3D& up) override;
    int32_t GetVelocity(MpVector3D* out) override;
    MpVector3D GetVelocityVec() override;
    int32_t SetVelocity(const MpVector3D& velocity) override;
    int32_t GetAngularVelocity(MpVector3D* out) override;
    MpVector3D GetAngularVelocityVec() override;
    // The angular momentum that spins the body at w about world axes, and
    // the angular velocity it gives (w, but 0 about an axis the body cannot
    // turn about).
    int32_t SetAngularVelocity(const MpVector3D& w) override;
    int32_t GetForce(MpVector3D* out) override;
    MpVector3D GetForceVec() override;
    int32_t SetForce(const MpVector3D& force) override;
    int32_t GetTorque(MpVector3D* out) override;
    MpVector3D GetTorqueVec() override;
    int32_t SetTorque(const MpVector3D& torque) override;
    int32_t AddForce(const MpVector3D& force) override;
    int32_t AddTorque(const MpVector3D& torque) override;
    int32_t AddForceAtPoint(const MpVector3D& force, const MpVector3D& point) override;

    MpShape shape;

  private:
    float GetExtra(int index) const;
    int32_t SetExtra(int index, float value);
    int32_t ClearExtra(int index);
};

class SCPhysics : public MpPhysicsModule {
  public:
    // Registers the module, resets the world and installs its callbacks.
    SCPhysics();
    // Releases no entity: objects still attached keep theirs.
    ~SCPhysics() override = default;

    int32_t PreCollisionUpdate() override;
    // Steps the world by the frame's time (at most SC_MAX_FRAME_STEP). 0.
    int32_t PostCollisionUpdate() override;
    // A new entity in the data word, a body of this world owned by the
    // object, shaped by its collision shape, with the defaults for
    // SC_DEFAULT_PARAMETER or else the "PhFm" record of that id (a record
    // that cannot be applied leaves what was set before it), placed at the
    // object's world matrix. The object collides with objects even when
    // still, with every contact detail, and not with the world's geometry
    // (its body takes those contacts itself). 0; -3 without an object or
    // data word, -4 without memory (nothing attached).
    int32_t AttachObject(ObPosition* object, uint32_t parameter, uintptr_t* data) override;
    // The object's body leaves the world and its entity is destroyed; the
    // data word becomes 0. 0.
    int32_t DetachObject(ObPosition* object) override;
    // The object takes its body's orientation and position. 0.
    int32_t OnObjectMoved(ObPosition* object) override;
    // 8101: contacts reach the bodies through ProcessContacts.
    int32_t ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                   int16_t otherPart, R0Matrix* proposed) override;
    // Traces a warning (attached objects do not collide with the world's
    // geometry); 8101.
    int32_t ProcessWorldCollision(ObPosition* object, int16_t part, ObPosition* world,
                                  int16_t otherPart, R0Matrix* proposed) override;
    // While the world gathers contacts: the record's current contact joins
    // the world for object A's body, against object B's body when B has one
    // in this world, else against the static world. Ignored at other times.
    // 0.
    int32_t ProcessContacts(ClContactInfo* contacts) override;

    // The object's entity: none unless the object's module is an SCPhysics
    // (another module keeps its own value in the data word).
    static SCEntity* GetEntity(ObPosition* object);

    // The world's collision callback: the body's contacts with the level's
    // world object (when it is active), then its immediate object test.
    static void CollectContacts(rigid_body* body, uint32_t* result, SCWorld* world);
    // The world's post-integration callback: the owner object takes the
    // configuration's orientation and position.
    static void SyncObject(rigid_body* body, SCBodyConfiguration* configuration, SCWorld* world);

    SCWorld world;

  protected:
    // Adds the contact for the record's objects (see ProcessContacts).
    int32_t AddObjectContact(ClContactInfo* contacts);

  private:
    bool collecting = false;
};

class AppPhysics : public SCPhysics {
  public:
    int32_t ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                   int16_t otherPart, R0Matrix* proposed) override;
    // Nothing for a contact with the object whose instance id the avatar
    // keeps under "dkSensor" or "dkSwingSensor"; otherwise as SCPhysics.
    int32_t ProcessContacts(ClContactInfo* contacts) override;
};
