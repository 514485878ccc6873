// The solver's step: forces, integration, contacts and impulses.
#include "engine/scene/mp_solver.h"

#include "engine/scene/mp_solver_local.h"

#include <cmath>

namespace {

constexpr float kRestPush = 0.4f;      // |net push| below which a body stops
constexpr uint32_t kRestContacts = 3;  // registered contacts a body rests on
// Used twice in ResolveCollisions: a slower contact gets no restitution, and one without a second
// body also counts as resting.
constexpr float kBounceSpeed = 0.4f;   // normal speed below which nothing bounces
constexpr float kTinySpeed = 0.00001f; // no friction direction below this
constexpr float kTinyK = 0.00001f;     // no impulse at or below this
constexpr float kFreeLinearDamping = 0.002f;
constexpr float kFreeAngularDamping = 0.001f;

float Dot(const MpVector3D& a, const MpVector3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Length(const MpVector3D& v) {
    return std::sqrt(Dot(v, v));
}

// False, leaving out untouched, when v is shorter than kTinySpeed.
bool Unit(const MpVector3D& v, MpVector3D* out) {
    const float l = Length(v);
    // The negated test sends a NaN length down the false path too.
    if (!(l >= kTinySpeed)) {
        return false;
    }
    *out = v * (1.0f / l);
    return true;
}

MpVector3D Mul(const SCMatrix3& m, const MpVector3D& v) {
    return MpVector3D(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                      m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                      m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}

MpVector3D Column(const SCMatrix3& m, int c) {
    return MpVector3D(m.m[0][c], m.m[1][c], m.m[2][c]);
}

void SetColumn(SCMatrix3* m, int c, const MpVector3D& v) {
    m->m[0][c] = v.x;
    m->m[1][c] = v.y;
    m->m[2][c] = v.z;
}

// a x b x a transposed, for a diagonal-or-not b.
SCMatrix3 Rotate(const SCMatrix3& a, const SCMatrix3& b) {
    SCMatrix3 ab = {};
    SCMatrix3 out = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                ab.m[i][j] += a.m[i][k] * b.m[k][j];
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                // Indexing a by j before k multiplies by its transpose without building one. With
                // an orientation as a, Integrate turns the body-space inverse inertia into a
                // world-space one.
                out.m[i][j] += ab.m[i][k] * a.m[j][k];
            }
        }
    }
    return out;
}

// The right axis normalised, then at and up rebuilt square to it. An axis
// that cannot be normalised keeps its value.
void Orthonormalize(SCMatrix3* m) {
    MpVector3D right = Column(*m, 0);
    MpVector3D up = Column(*m, 1);
    MpVector3D at;
    R0Vec3Normalize(&right, &right);
    // The old up serves only to find at, and up is then rebuilt from at and right, so right alone
    // keeps its direction. If right and up are parallel, their cross product has no direction and
    // the stored at column is used.
    MpVector3D t = right.Cross(up);
    if (R0Vec3Normalize(&t, &at) != 0) {
        at = Column(*m, 2);
    }
    t = at.Cross(right);
    R0Vec3Normalize(&t, &up);
    SetColumn(m, 0, right);
    SetColumn(m, 1, up);
    SetColumn(m, 2, at);
}

MpVector3D WorldAnchor(const SCBodyConfiguration& c, const MpVector3D& anchor) {
    return c.position + Mul(c.orientation, anchor);
}

} // namespace

// Advances the world by dt in sub-steps of at most SC_MAX_SUBSTEP; were that 4, a dt of 10 would
// run as 4, 4 and 2 when nothing penetrates. Forces are gathered in each body's source
// configuration and the new state goes to the target. The swap at the head of the next sub-step
// makes that target the source, so after the call the newest state is at targetIndex. A dt of zero
// or less changes nothing.
void SCWorld::Step(float dt) {
    float remaining = dt;
    while (remaining > 0.0f) {
        const uint32_t swap = sourceIndex;
        sourceIndex = targetIndex;
        targetIndex = swap;
        ComputeForces(sourceIndex);
        float h = remaining < SC_MAX_SUBSTEP ? remaining : SC_MAX_SUBSTEP;
        previousStep = currentStep;
        currentStep = h;
        // A retry starts from the same source position, velocity and force, which Integrate leaves
        // alone, so ComputeForces need not run again.
        for (;;) {
            Integrate(h, remaining > 0.0f);
            // Cleared after Integrate so that the collision check alone decides the outcome.
            // Without a collision callback, that check goes by contactCount instead.
            state = SC_STATE_CLEAR;
            CheckForCollisions(targetIndex);
            // The test looks at the length just tried, so the last try may be shorter than
            // SC_MIN_SUBSTEP. This bound ends the halving when the penetration does not clear.
            if (state != SC_STATE_PENETRATING || h < SC_MIN_SUBSTEP) {
                break;
            }
            // Penetration: the same sub-step again, half as long. Only the
            // shorter length is taken from what remains below.
            h *= 0.5f;
            currentStep = h;
            state = SC_STATE_CLEAR;
        }
        if (state == SC_STATE_PENETRATING) {
            state = SC_STATE_COLLIDING;
        }
        if (state == SC_STATE_COLLIDING) {
            ResolveCollisions(targetIndex);
            for (rigid_body* b = bodies; b != nullptr; b = b->next) {
                b->config[targetIndex].free = 1;
            }
        }
        state = SC_STATE_CLEAR;
        remaining -= h;
    }
}

// Gathers force and torque per body, then per spring, then per resting contact. The contacts come
// last because their reaction is worked out from what has been gathered so far.
void SCWorld::ComputeForces(uint32_t source) {
    for (rigid_body* b = bodies; b != nullptr; b = b->next) {
        SCBodyConfiguration& s = b->config[source];
        // ResolveCollisions filled registeredCount while this configuration was the target, so it
        // tells of the previous sub-step's contacts.
        if (s.registeredCount < kRestContacts) {
            b->restFactor = 0.0f;
            b->awake = 1;
            if (b->constantForceOn) {
                s.force = s.force + b->constantForce;
            }
            // A static body has no mass to weigh.
            if (gravityOn && b->gravityOn && b->inverseMass != 0.0f) {
                // Integrate multiplies the force by the inverse mass, so the weight has to be
                // gravity times mass.
                s.force = s.force + gravity * (1.0f / b->inverseMass);
            }
            if (dampingOn && b->dampingOn) {
                s.force = s.force - s.velocity * b->linearDamping;
                s.torque = s.torque - s.angularVelocity * b->angularDamping;
            } else {
                s.force = s.force - s.velocity * kFreeLinearDamping;
                s.torque = s.torque - s.angularVelocity * kFreeAngularDamping;
            }
        } else {
            // Opposite pushes cancel: extremes of 0.5 and -0.3 on one axis leave 0.2, below
            // kRestPush, and the body is put to rest. At or above the limit it keeps its velocity.
            const MpVector3D net = s.largestPush + s.mostNegativePush;
            if (Length(net) < kRestPush) {
                b->awake = 0;
                b->restFactor = 1.0f;
                s.velocity = MpVector3D();
                s.angularMomentum = MpVector3D();
                s.angularVelocity = Mul(s.worldInverseInertia, s.angularMomentum);
            }
        }
    }

    for (SCSpring* sp = springs; sp != nullptr; sp = sp->next) {
        MpVector3D pA = sp->anchorA, vA, armA;
        MpVector3D pB = sp->anchorB, vB, armB;
        if (sp->bodyA != nullptr) {
            const SCBodyConfiguration& c = sp->bodyA->config[source];
            pA = WorldAnchor(c, sp->anchorA);
            armA = pA - c.position;
            vA = c.velocity + c.angularVelocity.Cross(armA);
        }
        if (sp->bodyB != nullptr) {
            const SCBodyConfiguration& c = sp->bodyB->config[source];
            pB = WorldAnchor(c, sp->anchorB);
            armB = pB - c.position;
            vB = c.velocity + c.angularVelocity.Cross(armB);
        }
        const MpVector3D d = pB - pA;
        // There is no rest length, so the spring pulls until the anchors meet. With stiffness 10,
        // damping 1, d of (2, 0, 0) and B leaving A at 3 along x, B gets -20 - 3 = -23 on x and A
        // gets 23.
        MpVector3D total = d * -sp->stiffness;
        const float d2 = Dot(d, d);
        // With both anchors at one point there is no direction to damp along, and the division
        // would be by zero.
        if (d2 != 0.0f) {
            total = total - d * (sp->damping * Dot(d, vB - vA) / d2);
        }
        if (sp->bodyA != nullptr) {
            SCBodyConfiguration& c = sp->bodyA->config[source];
            c.force = c.force - total;
            c.torque = c.torque - armA.Cross(total);
        }
        if (sp->bodyB != nullptr) {
            SCBodyConfiguration& c = sp->bodyB->config[source];
            c.force = c.force + total;
            c.torque = c.torque + armB.Cross(total);
        }
    }

    for (uint32_t i = 0; i < restingCount; ++i) {
        const SCContact& k = contacts[resting[i]];
        rigid_body* b = k.bodyA;
        if (b == nullptr || b->inverseMass == 0.0f) {
            continue;
        }
        SCBodyConfiguration& s = b->config[source];
        if (s.registeredCount == 0) {
            continue;
        }
        const MpVector3D r = k.point - k.referencePoint;
        const MpVector3D w = s.angularVelocity;
        const MpVector3D alpha = Mul(s.worldInverseInertia, s.torque);
        // Acceleration of the contact point: linear, angular and centripetal parts. A positive
        // share along the normal means the point is already leaving the surface and needs no
        // support.
        const MpVector3D a = s.force * b->inverseMass + alpha.Cross(r) + w.Cross(w.Cross(r));
        const float an = Dot(a, k.normal);
        if (an > 0.0f) {
            continue;
        }
        const MpVector3D u = s.velocity + w.Cross(r);
        // Opposes the acceleration into the surface, divided among the registered contacts. With
        // an of -10, inverse mass 0.5 and one registered contact the force is 20. It is added at
        // once, so the next contact of the body works from the updated sum.
        const MpVector3D normalForce =
            k.normal * (-an / (b->inverseMass * static_cast<float>(s.registeredCount)));
        s.force = s.force + normalForce;
        s.torque = s.torque + r.Cross(normalForce);
        MpVector3D t;
        // Friction acts against the sliding, as large as the sliding speed but capped by the grip:
        // with a grip of 2, a speed of 0.5 gives 0.5 and a speed of 3 gives 2.
        if (Unit((u - k.normal * Dot(u, k.normal)) * -1.0f, &t)) {
            const float slide = std::fabs(Dot(t, u));
            const float grip = Length(normalForce) * b->friction;
            const MpVector3D f = t * (slide < grip ? slide : grip);
            s.force = s.force + f;
            s.torque = s.torque + r.Cross(f);
        }
    }

    // The resting indexes point into the contact list, so both are emptied only after the loop
    // above has read them.
    contactCount = 0;
    restingCount = 0;
}

void SCWorld::Integrate(float h, bool callback) {
    for (rigid_body* b = bodies; b != nullptr; b = b->next) {
        SCBodyConfiguration& s = b->config[sourceIndex];
        SCBodyConfiguration& t = b->config[targetIndex];
        s.displacement = s.displacement + s.velocity * h;
        t.position = s.position + s.displacement;

        s.rotation = s.rotation + s.angularVelocity * h;
        const MpVector3D q = s.rotation;
        for (int c = 0; c < 3; ++c) {
            // Adding q x axis is a turn only for small angles: 0.1 across the axis stretches it to
            // about 1.005. Orthonormalize must follow to remove the stretch and the skew.
            const MpVector3D axis = Column(s.orientation, c);
            SetColumn(&t.orientation, c, axis + q.Cross(axis));
        }
        Orthonormalize(&t.orientation);

        t.velocity = s.velocity + s.force * (h * b->inverseMass);
        t.angularMomentum = s.angularMomentum + s.torque * h;
        // The order matters: angular velocity is derived from the new momentum through the inverse
        // inertia of the new orientation.
        t.worldInverseInertia = Rotate(t.orientation, b->inverseInertia);
        t.angularVelocity = Mul(t.worldInverseInertia, t.angularMomentum);
        t.linearAcceleration = s.force * b->inverseMass;
        t.angularAcceleration = Mul(t.worldInverseInertia, s.torque);

        // The source is the next sub-step's target, so its contact data is emptied here for
        // AddContact and ResolveCollisions to fill. The target's force is cleared before the
        // callback, so a force set there lasts into the next ComputeForces.
        s.contactCount = 0;
        s.registeredCount = 0;
        s.largestPush = s.mostNegativePush = MpVector3D();
        s.normalSum = s.pointSum = s.depthNormalSum = MpVector3D();
        s.displacement = s.rotation = MpVector3D();
        t.force = t.torque = MpVector3D();

        if (callback && postIntegrationCallback != nullptr) {
            postIntegrationCallback(b, &t, this);
        }
    }
}

void SCWorld::CheckForCollisions(uint32_t target) {
    if (collisionCallback == nullptr) {
        state = contactCount != 0 ? SC_STATE_COLLIDING : SC_STATE_CLEAR;
        return;
    }
    contactCount = 0;
    restingCount = 0;
    for (rigid_body* b = bodies; b != nullptr; b = b->next) {
        if (b->type != SC_BODY_SPHERE && b->type != SC_BODY_BOX) {
            continue;
        }
        b->config[target].contactCount = 0;
        collisionCallback(b, &b->config[target].contactCount, this);
        // Step now halves the sub-step and checks anew, or, when it is too short to halve, goes on
        // with the contacts found so far.
        if (state == SC_STATE_PENETRATING) {
            return;
        }
    }
}

// The normal points out of the surface towards bodyA, which must not be null. The state is set to
// colliding whatever it was, so a collision callback that reports penetration must do so after its
// last contact.
void SCWorld::AddContact(rigid_body* bodyA, rigid_body* bodyB, float depth,
                         const MpVector3D& normal, const MpVector3D& point) {
    if (depth < 0.0f) {
        depth = 0.0f;
    }
    // When the list is full, the newest contact replaces the last entry and the count stays.
    SCContact& k = contacts[contactCount < SC_MAX_CONTACTS ? contactCount : SC_MAX_CONTACTS - 1];
    if (contactCount < SC_MAX_CONTACTS) {
        ++contactCount;
    }
    k.normal = normal;
    k.point = point;
    k.depth = depth;
    k.bodyA = bodyA;
    k.bodyB = bodyB;
    SCBodyConfiguration& t = bodyA->config[targetIndex];
    ++t.contactCount;
    t.free = 0;
    MpVector3D push;
    if (bodyA->type == SC_BODY_SPHERE) {
        // The reference point is where the centre would be if the sphere just touched, and the
        // depth is measured from it, not taken from the argument. With radius 1, the point at y 0,
        // the normal up and the centre at y 0.8, the reference is at y 1 and the depth 0.2.
        k.referencePoint = point + normal * bodyA->radius;
        float d = Dot(k.referencePoint - t.position, normal);
        k.depth = d < 0.0f ? 0.0f : d;
        push = normal * k.depth;
    } else if (bodyA->type == SC_BODY_BOX) {
        push = normal * depth;
        k.referencePoint = t.position + push;
        t.normalSum = t.normalSum + normal;
        t.pointSum = t.pointSum + point;
        t.depthNormalSum = t.depthNormalSum + normal * depth;
    } else {
        k.referencePoint = t.position;
    }
    float* p[3] = {&push.x, &push.y, &push.z};
    float* hi[3] = {&t.largestPush.x, &t.largestPush.y, &t.largestPush.z};
    float* lo[3] = {&t.mostNegativePush.x, &t.mostNegativePush.y, &t.mostNegativePush.z};
    // Keeps the extremes of each axis instead of a sum, so several contacts with one floor count
    // once. Pushes of 0.2, 0.5 and -0.1 leave 0.5 and -0.1.
    for (int i = 0; i < 3; ++i) {
        if (*p[i] > 0.0f) {
            if (*p[i] > *hi[i]) {
                *hi[i] = *p[i];
            }
        } else if (*p[i] < *lo[i]) {
            *lo[i] = *p[i];
        }
    }
    state = SC_STATE_COLLIDING;
}

// Changes the relative velocity at the contact by numerator along the unit vector d; bodyA takes
// the impulse and bodyB its opposite. Leaving rotation aside, inverse masses of 0.5 and 0 turn a
// numerator of 3 into an impulse of 6, which changes the velocity of bodyA by 3. It writes to
// targetIndex, so ResolveCollisions must be given that same index.
void SCWorld::ApplyImpulse(const SCContact& contact, const MpVector3D& rA, const MpVector3D& rB,
                           const MpVector3D& d, float numerator) {
    rigid_body* a = contact.bodyA;
    rigid_body* b = contact.bodyB;
    SCBodyConfiguration& ta = a->config[targetIndex];
    float k = a->inverseMass + Dot(d, Mul(ta.worldInverseInertia, rA.Cross(d)).Cross(rA));
    if (b != nullptr) {
        const SCBodyConfiguration& tb = b->config[targetIndex];
        k += b->inverseMass + Dot(d, Mul(tb.worldInverseInertia, rB.Cross(d)).Cross(rB));
    }
    if (!(k > kTinyK)) {
        return;
    }
    const MpVector3D jd = d * (numerator / k);
    ta.velocity = ta.velocity + jd * a->inverseMass;
    ta.angularMomentum = ta.angularMomentum + rA.Cross(jd);
    ta.angularVelocity = Mul(ta.worldInverseInertia, ta.angularMomentum);
    if (b != nullptr) {
        SCBodyConfiguration& tb = b->config[targetIndex];
        tb.velocity = tb.velocity - jd * b->inverseMass;
        tb.angularMomentum = tb.angularMomentum - rB.Cross(jd);
        tb.angularVelocity = Mul(tb.worldInverseInertia, tb.angularMomentum);
    }
}

void SCWorld::ResolveCollisions(uint32_t target) {
    const uint32_t used = contactCount < SC_MAX_CONTACTS ? contactCount : SC_MAX_CONTACTS;
    for (uint32_t i = 0; i < used; ++i) {
        const SCContact& k = contacts[i];
        rigid_body* a = k.bodyA;
        rigid_body* b = k.bodyB;
        if (a == nullptr || a->inverseMass == 0.0f) {
            continue;
        }
        SCBodyConfiguration& ta = a->config[target];
        const MpVector3D n = k.normal;
        const MpVector3D rA = k.point - k.referencePoint;
        MpVector3D rB;
        MpVector3D v = ta.velocity + ta.angularVelocity.Cross(rA);
        if (b != nullptr) {
            const SCBodyConfiguration& tb = b->config[target];
            rB = k.point - tb.position;
            v = v - (tb.velocity + tb.angularVelocity.Cross(rB));
        }
        const float vn = Dot(v, n);
        if (vn < 0.0f) {
            float e = 0.0f;
            if (std::fabs(vn) >= kBounceSpeed) {
                e = b != nullptr ? (a->restitution + b->restitution) * 0.5f : a->restitution;
            }
            const float mu = b != nullptr ? (a->friction + b->friction) * 0.5f : a->friction;
            MpVector3D t1, t2;
            const bool slides = Unit((v - n * vn) * -1.0f, &t1);
            const bool slides2 = slides && Unit(t1.Cross(n), &t2);
            // Stops the approach and adds the bounce: vn of -2 with e of 0.5 asks for a change of
            // 3, leaving 1 away from the surface.
            ApplyImpulse(k, rA, rB, n, -vn * (1.0f + e));
            // Friction works from the velocity after the normal impulse, which may have altered
            // the sliding through the spin.
            MpVector3D after = ta.velocity + ta.angularVelocity.Cross(rA);
            if (b != nullptr) {
                const SCBodyConfiguration& tb = b->config[target];
                after = after - (tb.velocity + tb.angularVelocity.Cross(rB));
            }
            if (slides) {
                const float along = Dot(after, t1);
                if (along < 0.0f) {
                    // An along of -1 with mu of 0.3 asks for 0.3 and leaves 0.7 of the slide. At
                    // zero or above the slide has stopped or turned, and friction adds nothing.
                    ApplyImpulse(k, rA, rB, t1, -along * mu);
                }
            }
            if (slides2) {
                const float along = Dot(after, t2);
                if (along < 0.0f) {
                    ApplyImpulse(k, rA, rB, t2, -along * mu);
                }
            }
        }
        // A slow contact without a second body is kept by index for the next ComputeForces, which
        // gives it a supporting force.
        if (b == nullptr && std::fabs(vn) < kBounceSpeed &&
            restingCount < SC_MAX_RESTING_CONTACTS) {
            resting[restingCount++] = i;
            if (ta.registeredCount < SC_MAX_REGISTERED_CONTACTS) {
                bool near = false;
                // A point within half the body's size of a registered one on all three axes is not
                // counted again, so kRestContacts asks for points spread over the body. With sizes
                // of 2, points 0.5 apart count once and corners 2 apart count twice.
                for (uint32_t r = 0; r < ta.registeredCount && !near; ++r) {
                    const MpVector3D o = contacts[ta.registeredContacts[r]].point;
                    near = std::fabs(o.x - k.point.x) < a->sizes.x * 0.5f &&
                           std::fabs(o.y - k.point.y) < a->sizes.y * 0.5f &&
                           std::fabs(o.z - k.point.z) < a->sizes.z * 0.5f;
                }
                if (!near) {
                    ta.registeredContacts[ta.registeredCount++] = i;
                }
            }
        }
    }
}
