// A rigid-body entity that records every setter call in order, for tests of
// what reaches a body.
#pragma once

#include "engine/scene/mp_physics_entity.h"

#include <cstdint>
#include <string>
#include <vector>

class PhysicsEntityRecorder : public MpPhysicsEntity {
  public:
    struct Call {
        std::string what;
        float value; // the first component of a vector, 1 or 0 for a switch
    };

    int32_t SetConstantForce(const MpVector3D& force) override { return Note("force", force.x); }
    int32_t SetGravity(int32_t on) override { return Note("gravity", float(on)); }
    int32_t SetMass(float value) override { return Note("mass", value); }
    int32_t SetDensity(float value) override { return Note("density", value); }
    int32_t SetExtraParameter1(float value) override { return Note("extra1", value); }
    int32_t SetExtraParameter2(float value) override { return Note("extra2", value); }
    int32_t SetExtraParameter3(float value) override { return Note("extra3", value); }
    int32_t SetExtraParameter4(float value) override { return Note("extra4", value); }
    int32_t ResetFriction() override { return Note("resetfriction", 0); }
    int32_t SetFriction(float value) override { return Note("friction", value); }
    int32_t SetRestitution(float value) override { return Note("restitution", value); }
    int32_t SetLinearDamping(float value) override { return Note("lineardamping", value); }
    int32_t SetAngularDamping(float value) override { return Note("angulardamping", value); }
    int32_t SetVelocity(const MpVector3D& v) override { return Note("velocity", v.x); }
    int32_t SetAngularVelocity(const MpVector3D& v) override {
        return Note("angularvelocity", v.x);
    }

    std::vector<Call> calls;

  protected:
    int32_t Note(const char* what, float value) {
        calls.push_back(Call{what, value});
        return 0;
    }
};
