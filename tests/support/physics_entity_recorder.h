// A rigid-body entity that records, in order, every call of the setters the
// resource manager's physics settings use, and then sets the body as the
// real entity does.
#pragma once

#include "engine/scene/mp_rigid.h"

#include <cstdint>
#include <string>
#include <vector>

// Lets a test check which physics setters were called, in what order and with what value. Each
// override runs the base setter as an argument of Note, so the body has already changed by the
// time the call is appended. The base result then goes back to the caller unchanged. The log keeps
// growing over the object's life, so a test interested only in later calls has to clear it first.
class PhysicsEntityRecorder : public SCEntity {
  public:
    struct Call {
        std::string what;
        // A vector loses y and z here: a force of (1, 2, 3) is logged as 1.
        float value; // the first component of a vector, 1 or 0 for a switch
    };

    int32_t SetConstantForce(const MpVector3D& force) override {
        return Note("force", force.x, SCEntity::SetConstantForce(force));
    }
    int32_t SetGravityEnabled(bool on) override {
        return Note("gravity", on ? 1.0f : 0.0f, SCEntity::SetGravityEnabled(on));
    }
    int32_t SetMass(float value) override { return Note("mass", value, SCEntity::SetMass(value)); }
    int32_t SetDensity(float value) override {
        return Note("density", value, SCEntity::SetDensity(value));
    }
    int32_t SetExtraParameter1(float value) override {
        return Note("extra1", value, SCEntity::SetExtraParameter1(value));
    }
    int32_t SetExtraParameter2(float value) override {
        return Note("extra2", value, SCEntity::SetExtraParameter2(value));
    }
    int32_t SetExtraParameter3(float value) override {
        return Note("extra3", value, SCEntity::SetExtraParameter3(value));
    }
    int32_t SetExtraParameter4(float value) override {
        return Note("extra4", value, SCEntity::SetExtraParameter4(value));
    }
    // There is no argument to log, so the recorded value is 0.
    int32_t ResetFriction() override { return Note("resetfriction", 0, SCEntity::ResetFriction()); }
    int32_t SetFriction(float value) override {
        return Note("friction", value, SCEntity::SetFriction(value));
    }
    int32_t SetRestitution(float value) override {
        return Note("restitution", value, SCEntity::SetRestitution(value));
    }
    int32_t SetLinearDamping(float value) override {
        return Note("lineardamping", value, SCEntity::SetLinearDamping(value));
    }
    int32_t SetAngularDamping(float value) override {
        return Note("angulardamping", value, SCEntity::SetAngularDamping(value));
    }
    int32_t SetVelocity(const MpVector3D& v) override {
        return Note("velocity", v.x, SCEntity::SetVelocity(v));
    }
    int32_t SetAngularVelocity(const MpVector3D& v) override {
        return Note("angularvelocity", v.x, SCEntity::SetAngularVelocity(v));
    }

    // Oldest call first; repeated calls are kept, not merged.
    std::vector<Call> calls;

  protected:
    // The default result lets a derived recorder log a call that has no base result to pass on.
    int32_t Note(const char* what, float value, int32_t result = 0) {
        calls.push_back(Call{what, value});
        return result;
    }
};
