// The rigid-body contact solver.
//
// SCWorld advances a list of rigid bodies with explicit Euler integration in
// fixed sub-steps of at most 0.005 s. Each sub-step accumulates forces
// (gravity, constant forces, damping, springs and the support and friction of
// resting contacts), advances velocities, positions and orientations, gathers
// contacts through the collision callback and answers approaching contacts
// with impulses (restitution and friction). Every body keeps two
// configurations that swap roles each sub-step: between steps the target
// configuration holds the newest state, and the force setters write there.
//
// The world knows nothing of scene objects: its user supplies the collision
// callback (which reports contacts with SCWorld::AddContact) and the
// post-integration callback (which copies a body's state to its object).
//
// Bodies whose mass is not positive and finite are static: inverse mass and
// inverse inertia 0. They get no gravity, no support force and no impulse, so
// they never move and never spread infinities through the world.
//
// All storage is fixed; a step allocates nothing. Main thread only.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class ObPosition;
class SCWorld;
struct rigid_body;

enum : int32_t {
    SC_STATE_PENETRATING = 0,
    SC_STATE_COLLIDING = 1,
    SC_STATE_CLEAR = 2,
};

enum : int32_t {
    SC_BODY_SPHERE = 0,
    SC_BODY_BOX = 1,
    SC_BODY_BOX_HALF_SIZES = 2, // mass properties only; no collision check
};

constexpr uint32_t SC_MAX_CONTACTS = 1024;
constexpr uint32_t SC_MAX_RESTING_CONTACTS = 1024;
constexpr uint32_t SC_MAX_REGISTERED_CONTACTS = 8;
constexpr float SC_MAX_SUBSTEP = 0.005f;
constexpr float SC_MIN_SUBSTEP = 0.001f;

// A 3x3 matrix, m[row][column]; vectors are columns multiplied from the right.
struct SCMatrix3 {
    float m[3][3];
};

struct SCContact {
    MpVector3D normal; // points from the other side towards body A
    MpVector3D point;
    float depth;
    MpVector3D referencePoint; // on body A; the arm of A is point - reference
    rigid_body* bodyA;
    rigid_body* bodyB; // none for the static world
};

// A spring between two bodies or between a body and a fixed world point. The
// caller owns springs and links them into the world's list.
struct SCSpring {
    float stiffness;
    float damping;
    rigid_body* bodyA;  // none: anchorA is a world point
    MpVector3D anchorA; // in body A's axes
    rigid_body* bodyB;
    MpVector3D anchorB;
    SCSpring* next;
};

struct SCBodyConfiguration {
    uint32_t contactCount; // of the current sub-step
    uint32_t registeredCount;
    uint32_t registeredContacts[SC_MAX_REGISTERED_CONTACTS]; // contact slots
    uint8_t free;           // set after resolution, cleared when the body gets a contact
    MpVector3D largestPush; // per axis, positive components
    MpVector3D mostNegativePush;
    MpVector3D normalSum; // box bodies
    MpVector3D pointSum;
    MpVector3D depthNormalSum;
    MpVector3D position;
    SCMatrix3 orientation; // columns: right, up, at
    MpVector3D velocity;
    MpVector3D displacement; // accumulator
    MpVector3D angularMomentum;
    MpVector3D force;  // accumulator
    MpVector3D torque; // accumulator
    SCMatrix3 worldInverseInertia;
    MpVector3D angularVelocity;
    MpVector3D rotation; // accumulator
    MpVector3D linearAcceleration;
    MpVector3D angularAcceleration;
};

struct SCExtraParameter {
    uint8_t present;
    float value;
};

struct rigid_body {
    int32_t type = SC_BODY_SPHERE;
    float radius = 0.0f; // the largest half size
    MpVector3D sizes;    // full extents
    float inverseMass = 0.0f;
    SCMatrix3 inverseInertia; // body axes, diagonal
    float restitution = 0.0f;
    float friction = 0.0f;
    float restFactor = 0.0f;
    uint8_t gravityOn = 0;
    uint8_t constantForceOn = 0;
    MpVector3D constantForce;
    uint8_t dampingOn = 0;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    SCExtraParameter extra[4] = {};
    uint32_t awake = 0;
    ObPosition* owner = nullptr;
    rigid_body* next = nullptr;
    SCBodyConfiguration config[2];
    // The world whose target configuration the setters write; set when the
    // body is linked, none when it is removed or was never added.
    SCWorld* world = nullptr;

    rigid_body();

    // mass = value when massGiven, else value x the volume of the sizes;
    // inverse mass and the diagonal inverse inertia of the body's type.
    void ComputeMassProperties(bool massGiven, float value);
    // Type, sizes and radius; the inertia follows from the current mass
    // unless the body is static.
    void SetShapeType(int32_t newType, float sizeX, float sizeY, float sizeZ);

    // The configuration the setters and readers use between steps.
    SCBodyConfiguration& Current();
    const SCBodyConfiguration& Current() const;

    void AddForce(const MpVector3D& f);
    void AddTorque(const MpVector3D& t);
    void AddForceAtPoint(const MpVector3D& f, const MpVector3D& p);
    void SetPosition(const MpVector3D& v);
};

using SCCollisionCallback = void (*)(rigid_body* body, uint32_t* result, SCWorld* world);
using SCPostIntegrationCallback = void (*)(rigid_body* body, SCBodyConfiguration* configuration,
                                           SCWorld* world);
using SCThirdCallback = void (*)(rigid_body* body, SCWorld* world); // stored, never called

class SCWorld {
  public:
    SCWorld();

    // The defaults; forgets every body, spring and contact (owned by callers).
    void Reset();

    void SetCollisionCallback(SCCollisionCallback callback);
    void SetPostIntegrationCallback(SCPostIntegrationCallback callback);
    void SetThirdCallback(SCThirdCallback callback);

    void GetGravity(float* x, float* y, float* z) const;
    bool IsGravityOn() const;

    // With init, InitBody with the defaults (sphere, mass 1, restitution 0,
    // friction 0, sizes 0.5, at the origin); otherwise links the body as is.
    void AddBody(rigid_body* body, bool init);
    void InitBody(rigid_body* body, int32_t type, bool massGiven, float massOrDensity,
                  float restitution, float friction, float sizeX, float sizeY, float sizeZ, float x,
                  float y, float z);
    // Unlinks the body, its springs and every contact that names it.
    void RemoveBody(rigid_body* body);
    void AddSpring(SCSpring* spring);

    // Called by the collision callback for each contact it finds.
    void AddContact(rigid_body* bodyA, rigid_body* bodyB, float depth, const MpVector3D& normal,
                    const MpVector3D& point);

    void Step(float dt);
    void ComputeForces(uint32_t source);
    void Integrate(float h, bool callback);
    void CheckForCollisions(uint32_t target);
    void ResolveCollisions(uint32_t target);

    int32_t state;
    uint8_t gravityOn;
    MpVector3D gravity;
    uint8_t dampingOn;
    float linearDamping;
    float angularDamping;
    uint32_t sourceIndex;
    uint32_t targetIndex;
    float currentStep;
    float previousStep;
    SCCollisionCallback collisionCallback;
    SCPostIntegrationCallback postIntegrationCallback;
    SCThirdCallback thirdCallback;
    uint32_t bodyCount;
    rigid_body* bodies;
    uint32_t springCount;
    SCSpring* springs;
    uint32_t contactCount;
    SCContact contacts[SC_MAX_CONTACTS];
    uint32_t restingCount;
    uint32_t resting[SC_MAX_RESTING_CONTACTS]; // contact slots

  private:
    void ApplyImpulse(const SCContact& contact, const MpVector3D& rA, const MpVector3D& rB,
                      const MpVector3D& d, float numerator);
};
