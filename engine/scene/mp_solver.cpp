// The rigid-body world: bodies, mass properties and the force setters.
#include "engine/scene/mp_solver.h"

#include "engine/scene/mp_solver_local.h"

#include <cmath>

namespace {

// Links bodies and springs into lists through pointers inside the objects themselves, and derives
// each body's inverse mass and inertia from its sizes. Linking a body sets its world pointer,
// which Current reads to choose the configuration the force setters write. Forces and torques add
// up there. Since the world holds bare pointers, a body has to be removed, or the world reset,
// before its memory goes.
constexpr float kDefaultLinearDamping = 0.04f;
constexpr float kDefaultAngularDamping = 0.01f;
constexpr float kDefaultGravityY = -32.0f;

void InitConfiguration(SCBodyConfiguration* c) {
    *c = SCBodyConfiguration{};
    // The empty configuration has all-zero matrices, which would flatten every vector they turn,
    // so both start as identity.
    c->orientation = ScIdentity3();
    c->worldInverseInertia = ScIdentity3();
}

} // namespace

SCMatrix3 ScIdentity3() {
    SCMatrix3 m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    return m;
}

float ScInverseTerm(float numerator, float denominator) {
    // An extent of zero can make the denominator zero; the 0 returned means no turning about that
    // axis, instead of an infinity.
    return denominator == 0.0f ? 0.0f : numerator / denominator;
}

rigid_body::rigid_body() {
    inverseInertia = ScIdentity3();
    InitConfiguration(&config[0]);
    InitConfiguration(&config[1]);
}

void rigid_body::ComputeMassProperties(bool massGiven, float value) {
    const float hx = sizes.x * 0.5f, hy = sizes.y * 0.5f, hz = sizes.z * 0.5f;
    // Eight times the half sizes is the full box volume, for spheres too: sizes 1, 2, 3 at density
    // 2 give 2 x 8 x 0.5 x 1 x 1.5 = 12.
    const float mass = massGiven ? value : value * 8.0f * hx * hy * hz;
    inverseInertia = SCMatrix3{};
    // Written as a negation so that NaN, which fails every comparison, also makes the body static.
    if (!(mass > 0.0f) || !std::isfinite(mass)) {
        inverseMass = 0.0f; // static
        return;
    }
    inverseMass = 1.0f / mass;
    float* d[3] = {&inverseInertia.m[0][0], &inverseInertia.m[1][1], &inverseInertia.m[2][2]};
    switch (type) {
    // Inverse of 2/5 m r^2, with each axis using its own half size: mass 1 and sizes 1 give 5 /
    // 0.5 = 10.
    case SC_BODY_SPHERE:
        *d[0] = ScInverseTerm(5.0f, 2.0f * mass * hx * hx);
        *d[1] = ScInverseTerm(5.0f, 2.0f * mass * hy * hy);
        *d[2] = ScInverseTerm(5.0f, 2.0f * mass * hz * hz);
        break;
    // Uses full extents, where the default case uses half sizes; both give the same result, 6 for
    // a unit cube of mass 1.
    case SC_BODY_BOX: {
        const float sx = sizes.x * sizes.x, sy = sizes.y * sizes.y, sz = sizes.z * sizes.z;
        *d[0] = ScInverseTerm(12.0f, mass * (sy + sz));
        *d[1] = ScInverseTerm(12.0f, mass * (sx + sz));
        *d[2] = ScInverseTerm(12.0f, mass * (sx + sy));
        break;
    }
    default:
        *d[0] = ScInverseTerm(3.0f, mass * (hy * hy + hz * hz));
        *d[1] = ScInverseTerm(3.0f, mass * (hx * hx + hz * hz));
        *d[2] = ScInverseTerm(3.0f, mass * (hx * hx + hy * hy));
        break;
    }
}

void rigid_body::SetShapeType(int32_t newType, float sizeX, float sizeY, float sizeZ) {
    type = newType;
    sizes = MpVector3D(sizeX, sizeY, sizeZ);
    radius = std::fmax(std::fmax(sizeX, sizeY), sizeZ) * 0.5f;
    if (inverseMass != 0.0f) {
        // The density is not stored, so the mass is recovered from its inverse and stays the same
        // when the sizes change.
        ComputeMassProperties(true, 1.0f / inverseMass);
    }
}

SCBodyConfiguration& rigid_body::Current() {
    // Without a world, index 1 is used, the target index that Reset sets, so values written before
    // linking land in the target configuration of a freshly reset world.
    return config[world ? world->targetIndex : 1];
}

const SCBodyConfiguration& rigid_body::Current() const {
    return config[world ? world->targetIndex : 1];
}

void rigid_body::AddForce(const MpVector3D& f) {
    SCBodyConfiguration& c = Current();
    c.force = c.force + f;
}

void rigid_body::AddTorque(const MpVector3D& t) {
    SCBodyConfiguration& c = Current();
    c.torque = c.torque + t;
}

void rigid_body::AddForceAtPoint(const MpVector3D& f, const MpVector3D& p) {
    SCBodyConfiguration& c = Current();
    c.force = c.force + f;
    // The arm runs from the body's position to the point, both in world space; a force through the
    // position adds no torque.
    c.torque = c.torque + (p - c.position).Cross(f);
}

void rigid_body::SetPosition(const MpVector3D& v) {
    // Writes the target configuration only; the other one keeps its old position.
    Current().position = v;
}

// The list head and count must be set before Reset, which walks the list.
SCWorld::SCWorld() : bodyCount(0), bodies(nullptr) {
    Reset();
}

void SCWorld::Reset() {
    state = SC_STATE_CLEAR;
    gravityOn = 1;
    gravity = MpVector3D(0.0f, kDefaultGravityY, 0.0f);
    dampingOn = 1;
    linearDamping = kDefaultLinearDamping;
    angularDamping = kDefaultAngularDamping;
    sourceIndex = 0;
    targetIndex = 1;
    currentStep = 0.0f;
    previousStep = 0.0f;
    collisionCallback = nullptr;
    postIntegrationCallback = nullptr;
    thirdCallback = nullptr;
    // Bodies still linked must be alive here, as the walk reads their next links. Clearing world
    // sends their setters back to index 1.
    for (rigid_body* b = bodies; bodyCount != 0 && b != nullptr; b = b->next) {
        b->world = nullptr;
    }
    bodyCount = 0;
    bodies = nullptr;
    springCount = 0;
    springs = nullptr;
    // Zero counts are enough to empty the arrays; old entries stay in memory but are no longer
    // counted.
    contactCount = 0;
    restingCount = 0;
}

void SCWorld::SetCollisionCallback(SCCollisionCallback callback) {
    collisionCallback = callback;
}

void SCWorld::SetPostIntegrationCallback(SCPostIntegrationCallback callback) {
    postIntegrationCallback = callback;
}

void SCWorld::SetThirdCallback(SCThirdCallback callback) {
    thirdCallback = callback;
}

void SCWorld::GetGravity(float* x, float* y, float* z) const {
    *x = gravity.x;
    *y = gravity.y;
    *z = gravity.z;
}

bool SCWorld::IsGravityOn() const {
    return gravityOn != 0;
}

void SCWorld::AddBody(rigid_body* body, bool init) {
    if (init) {
        // InitBody links the body itself, hence the return: a second link would point next at the
        // body and make the list endless. The sizes are full extents, so the radius becomes 0.25.
        InitBody(body, SC_BODY_SPHERE, true, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f);
        return;
    }
    body->next = bodies;
    bodies = body;
    body->world = this;
    ++bodyCount;
}

void SCWorld::InitBody(rigid_body* body, int32_t type, bool massGiven, float massOrDensity,
                       float restitution, float friction, float sizeX, float sizeY, float sizeZ,
                       float x, float y, float z) {
    body->next = bodies;
    bodies = body;
    body->world = this;
    ++bodyCount;
    body->type = type;
    body->owner = nullptr;
    body->sizes = MpVector3D(sizeX, sizeY, sizeZ);
    body->radius = std::fmax(std::fmax(sizeX, sizeY), sizeZ) * 0.5f;
    // The box-of-half-sizes formula, whatever the type, as bodies start.
    const float mass = massGiven ? massOrDensity : massOrDensity * sizeX * sizeY * sizeZ;
    const float hx = sizeX * 0.5f, hy = sizeY * 0.5f, hz = sizeZ * 0.5f;
    body->inverseInertia = SCMatrix3{};
    if (mass > 0.0f && std::isfinite(mass)) {
        body->inverseMass = 1.0f / mass;
        // A sphere of mass 1 and sizes 0.5 gets 3 / 0.125 = 24 here; a later SetShapeType
        // recomputes it with the sphere formula as 5 / 0.125 = 40.
        body->inverseInertia.m[0][0] = ScInverseTerm(3.0f, mass * (hz * hz + hy * hy));
        body->inverseInertia.m[1][1] = ScInverseTerm(3.0f, mass * (hz * hz + hx * hx));
        body->inverseInertia.m[2][2] = ScInverseTerm(3.0f, mass * (hy * hy + hx * hx));
    } else {
        body->inverseMass = 0.0f;
    }
    body->restitution = restitution;
    body->friction = friction;
    body->restFactor = 0.0f;
    // Copies the world's settings as they stand now; a body linked by AddBody without init keeps
    // its own.
    body->gravityOn = gravityOn;
    body->dampingOn = dampingOn;
    body->linearDamping = linearDamping;
    body->angularDamping = angularDamping;
    for (SCExtraParameter& e : body->extra) {
        e = SCExtraParameter{};
    }
    body->awake = 1;
    // Both configurations get the position, so it holds whichever index is the source.
    for (SCBodyConfiguration& c : body->config) {
        c.contactCount = 0;
        c.registeredCount = 0;
        c.free = 1;
        c.position = MpVector3D(x, y, z);
    }
}

void SCWorld::RemoveBody(rigid_body* body) {
    // Walking the links rather than the bodies lets the head be removed like any other entry.
    for (rigid_body** link = &bodies; *link != nullptr; link = &(*link)->next) {
        if (*link == body) {
            *link = body->next;
            body->next = nullptr;
            body->world = nullptr;
            --bodyCount;
            break;
        }
    }
    for (SCSpring** link = &springs; *link != nullptr;) {
        SCSpring* s = *link;
        if (s->bodyA == body || s->bodyB == body) {
            *link = s->next;
            s->next = nullptr;
            --springCount;
        } else {
            // Advance only past a spring that stays; after a removal the link already names the
            // next one.
            link = &s->next;
        }
    }
    // Contacts and resting contacts must not outlive the body: the next force
    // computation reads the resting ones. A cleared slot keeps its place so
    // the slot numbers the other bodies registered stay valid.
    const uint32_t used = contactCount < SC_MAX_CONTACTS ? contactCount : SC_MAX_CONTACTS;
    for (uint32_t i = 0; i < used; ++i) {
        if (contacts[i].bodyA == body || contacts[i].bodyB == body) {
            contacts[i].bodyA = nullptr;
            contacts[i].bodyB = nullptr;
        }
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < restingCount; ++i) {
        // A null body A marks a cleared slot, since body B is also null for contacts with the
        // static world. Resting slots 4, 7, 9 with 7 cleared become 4, 9; kept cannot pass i, so
        // no unread entry is overwritten.
        if (contacts[resting[i]].bodyA != nullptr) {
            resting[kept++] = resting[i];
        }
    }
    restingCount = kept;
}

// The spring must not be linked already and must stay alive while it is in the list.
void SCWorld::AddSpring(SCSpring* spring) {
    spring->next = springs;
    springs = spring;
    ++springCount;
}
