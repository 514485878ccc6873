// The rigid-body entity: a solver body with its collision shape, read and set
// through the entity interface. Every reader and setter works on the body's
// current configuration.
#include "engine/scene/mp_rigid.h"

#include <cmath>

namespace {

// ResetFriction puts this value back; SetFriction takes what it is given without clamping.
constexpr float kDefaultFriction = 1.0f;

// An orientation keeps the body's axes as columns: column 0 is right, 1 is up and 2 is at. The
// orientation getters and the transform pair all rely on that layout.
MpVector3D Column(const SCMatrix3& m, int c) {
    return MpVector3D(m.m[0][c], m.m[1][c], m.m[2][c]);
}

void SetColumn(SCMatrix3* m, int c, const MpVector3D& v) {
    m->m[0][c] = v.x;
    m->m[1][c] = v.y;
    m->m[2][c] = v.z;
}

// Takes a vector from body axes to world axes when m is an orientation.
MpVector3D Mul(const SCMatrix3& m, const MpVector3D& v) {
    return MpVector3D(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                      m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                      m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}

// The transpose of a rotation is its inverse, so this takes a world vector into body axes without
// inverting the matrix.
MpVector3D MulTransposed(const SCMatrix3& m, const MpVector3D& v) {
    return MpVector3D(m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
                      m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
                      m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z);
}

// r x diag(d) x r transposed.
SCMatrix3 RotateDiagonal(const SCMatrix3& r, const float d[3]) {
    // The sum must start from zero because the loops add into it. With a quarter turn about z, a
    // diagonal of (1, 2, 3) comes out as (2, 1, 3): the x and y entries change places.
    SCMatrix3 out = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                out.m[i][j] += r.m[i][k] * d[k] * r.m[j][k];
    return out;
}

// Zero maps to zero instead of infinity, so an axis that cannot turn gets no inertia and stays out
// of the products: 0.25 gives 4, 0 gives 0.
float Reciprocal(float v) {
    return v != 0.0f ? 1.0f / v : 0.0f;
}

} // namespace

SCEntity::~SCEntity() {
    shape.Release();
}

float SCEntity::GetMass() {
    // The body stores the inverse, so 0.25 reads back as 4. Zero marks a static body and must not
    // be divided by.
    return inverseMass != 0.0f ? 1.0f / inverseMass : 0.0f;
}

int32_t SCEntity::SetMass(float mass) {
    // The flag says how the number is to be read: true for a total mass, false for a density as in
    // SetDensity.
    ComputeMassProperties(true, mass);
    return 0;
}

int32_t SCEntity::SetDensity(float density) {
    ComputeMassProperties(false, density);
    return 0;
}

int32_t SCEntity::GetShape(MpShape* holder) {
    // A null holder is accepted and skipped, and the result is still 0.
    if (holder != nullptr)
        holder->Assign(shape);
    return 0;
}

MpShape SCEntity::CopyShape() {
    return MpShape(shape);
}

int32_t SCEntity::SetShape(const MpShape& holder) {
    // The entity's own holder is set first; the solver's shape type then follows from the same
    // geometry. A geometry that is neither box nor sphere changes the holder but leaves the
    // solver's type and sizes as they were.
    shape.Assign(holder);
    // A mirrored object's corners may come in either order.
    if (const MpBox* box = dynamic_cast<const MpBox*>(holder.geometry)) {
        SetShapeType(SC_BODY_BOX, std::fabs(box->max.x - box->min.x),
                     std::fabs(box->max.y - box->min.y), std::fabs(box->max.z - box->min.z));
    } else if (const MpSphere* sphere = dynamic_cast<const MpSphere*>(holder.geometry)) {
        // The solver is given full extents, as for a box, so a sphere passes its diameter on each
        // axis: radius 1.5 gives 3, 3, 3.
        const float d = 2.0f * std::fabs(sphere->radius);
        SetShapeType(SC_BODY_SPHERE, d, d, d);
    }
    return 0;
}

float SCEntity::GetFriction() {
    return friction;
}

int32_t SCEntity::SetFriction(float value) {
    friction = value;
    return 0;
}

int32_t SCEntity::ResetFriction() {
    friction = kDefaultFriction;
    return 0;
}

float SCEntity::GetRestitution() {
    return restitution;
}

int32_t SCEntity::SetRestitution(float value) {
    restitution = value;
    return 0;
}

float SCEntity::GetLinearDamping() {
    // The stored value counts only while the shared switch is on, so a reader gets the damping in
    // force.
    return dampingOn != 0 ? linearDamping : 0.0f;
}

int32_t SCEntity::SetLinearDamping(float value) {
    linearDamping = value;
    // One switch serves both dampings and is on while either is nonzero. With angular damping 0.2,
    // setting linear to 0 keeps it on; with angular 0, it goes off. Both setters must keep this
    // rule.
    dampingOn = (value != 0.0f || angularDamping != 0.0f) ? 1 : 0;
    return 0;
}

float SCEntity::GetAngularDamping() {
    return dampingOn != 0 ? angularDamping : 0.0f;
}

int32_t SCEntity::SetAngularDamping(float value) {
    angularDamping = value;
    dampingOn = (value != 0.0f || linearDamping != 0.0f) ? 1 : 0;
    return 0;
}

float SCEntity::GetExtra(int index) const {
    return extra[index].value;
}

int32_t SCEntity::SetExtra(int index, float value) {
    // The present mark tells a parameter set to 0 apart from one that was never set, so value and
    // mark must change together.
    extra[index].value = value;
    extra[index].present = 1;
    return 0;
}

int32_t SCEntity::ClearExtra(int index) {
    // Resets the value and the present mark in one go.
    extra[index] = SCExtraParameter{};
    return 0;
}

float SCEntity::GetExtraParameter1() {
    // The interface numbers the extra parameters from 1 and the array from 0, so parameter 4 is
    // extra[3].
    return GetExtra(0);
}
int32_t SCEntity::SetExtraParameter1(float value) {
    return SetExtra(0, value);
}
int32_t SCEntity::ClearExtraParameter1() {
    return ClearExtra(0);
}
float SCEntity::GetExtraParameter2() {
    return GetExtra(1);
}
int32_t SCEntity::SetExtraParameter2(float value) {
    return SetExtra(1, value);
}
int32_t SCEntity::ClearExtraParameter2() {
    return ClearExtra(1);
}
float SCEntity::GetExtraParameter3() {
    return GetExtra(2);
}
int32_t SCEntity::SetExtraParameter3(float value) {
    return SetExtra(2, value);
}
int32_t SCEntity::ClearExtraParameter3() {
    return ClearExtra(2);
}
float SCEntity::GetExtraParameter4() {
    return GetExtra(3);
}
int32_t SCEntity::SetExtraParameter4(float value) {
    return SetExtra(3, value);
}
int32_t SCEntity::ClearExtraParameter4() {
    return ClearExtra(3);
}

int32_t SCEntity::GetConstantForce(MpVector3D* out) {
    // With no constant force the caller's vector is left untouched, so the result must be checked
    // before it is used.
    if (constantForceOn == 0)
        return MP_ENTITY_NO_CONSTANT_FORCE;
    *out = constantForce;
    return 0;
}

MpVector3D SCEntity::GetConstantForceVec() {
    return constantForceOn != 0 ? constantForce : MpVector3D();
}

int32_t SCEntity::SetConstantForce(const MpVector3D& force) {
    constantForce = force;
    // A force of zero on all axes switches the constant force off, so GetConstantForce then
    // answers MP_ENTITY_NO_CONSTANT_FORCE, as after ClearConstantForce.
    constantForceOn = (force.x != 0.0f || force.y != 0.0f || force.z != 0.0f) ? 1 : 0;
    return 0;
}

int32_t SCEntity::ClearConstantForce() {
    constantForce = MpVector3D();
    constantForceOn = 0;
    return 0;
}

int32_t SCEntity::GetGravity(MpVector3D* out) {
    // Gravity needs the body's own switch, a world to belong to and that world's switch. The null
    // test must come before the world is asked, since a body has no world until it is added.
    if (gravityOn == 0 || world == nullptr || !world->IsGravityOn())
        return MP_ENTITY_NO_GRAVITY;
    world->GetGravity(&out->x, &out->y, &out->z);
    return 0;
}

MpVector3D SCEntity::GetGravityVec() {
    MpVector3D g;
    // The result can be ignored: without gravity g keeps its default value.
    GetGravity(&g);
    return g;
}

bool SCEntity::IsGravityEnabled() {
    // Only the body's own switch; GetGravity may still report none when the world is missing or
    // has gravity off.
    return gravityOn != 0;
}

int32_t SCEntity::SetGravityEnabled(bool on) {
    gravityOn = on ? 1 : 0;
    return 0;
}

int32_t SCEntity::GetTransform(R0Matrix* out) {
    const SCBodyConfiguration& c = Current();
    // R0Matrix holds the axes as rows while the body holds them as columns, so column n becomes
    // row n. The position goes in row 3, and the fourth column is not written.
    for (int row = 0; row < 3; ++row) {
        const MpVector3D axis = Column(c.orientation, row);
        out->m[row][0] = axis.x;
        out->m[row][1] = axis.y;
        out->m[row][2] = axis.z;
    }
    out->m[3][0] = c.position.x;
    out->m[3][1] = c.position.y;
    out->m[3][2] = c.position.z;
    return 0;
}

R0Matrix SCEntity::GetTransformMatrix() {
    R0Matrix m;
    // GetTransform leaves the fourth column alone, so the identity has to be there first.
    R0MatrixIdentity(&m);
    GetTransform(&m);
    return m;
}

int32_t SCEntity::SetTransform(const R0Matrix& transform) {
    // The inverse of GetTransform: rows become columns again. The axes are copied without being
    // normalised, so the matrix should hold a pure rotation.
    SCBodyConfiguration& c = Current();
    for (int row = 0; row < 3; ++row)
        SetColumn(&c.orientation, row,
                  MpVector3D(transform.m[row][0], transform.m[row][1], transform.m[row][2]));
    c.position = MpVector3D(transform.m[3][0], transform.m[3][1], transform.m[3][2]);
    return 0;
}

int32_t SCEntity::GetPosition(MpVector3D* out) {
    *out = Current().position;
    return 0;
}

MpVector3D SCEntity::GetPositionVec() {
    return Current().position;
}

int32_t SCEntity::SetPosition(const MpVector3D& position) {
    // The qualified name is needed: a plain SetPosition here would find this method again and
    // recurse without end.
    rigid_body::SetPosition(position);
    return 0;
}

int32_t SCEntity::GetOrientationAt(MpVector3D* out) {
    *out = Column(Current().orientation, 2);
    return 0;
}

MpVector3D SCEntity::GetOrientationAtVec() {
    return Column(Current().orientation, 2);
}

int32_t SCEntity::GetOrientationUp(MpVector3D* out) {
    *out = Column(Current().orientation, 1);
    return 0;
}

MpVector3D SCEntity::GetOrientationUpVec() {
    return Column(Current().orientation, 1);
}

int32_t SCEntity::GetOrientationRight(MpVector3D* out) {
    *out = Column(Current().orientation, 0);
    return 0;
}

MpVector3D SCEntity::GetOrientationRightVec() {
    return Column(Current().orientation, 0);
}

int32_t SCEntity::SetOrientation(const MpVector3D& at, const MpVector3D& up) {
    R0Matrix m;
    // Gives every element a value before the direction is built in. Only the three axis rows are
    // taken from m afterwards, so the body's position stays.
    R0MatrixIdentity(&m);
    R0MatrixFromDirection(&m, &at, &up);
    SCBodyConfiguration& c = Current();
    for (int row = 0; row < 3; ++row)
        SetColumn(&c.orientation, row, MpVector3D(m.m[row][0], m.m[row][1], m.m[row][2]));
    return 0;
}

int32_t SCEntity::GetVelocity(MpVector3D* out) {
    *out = Current().velocity;
    return 0;
}

MpVector3D SCEntity::GetVelocityVec() {
    return Current().velocity;
}

int32_t SCEntity::SetVelocity(const MpVector3D& velocity) {
    // Linear velocity is stored directly, unlike the angular one, which SetAngularVelocity derives
    // from a momentum.
    Current().velocity = velocity;
    return 0;
}

int32_t SCEntity::GetAngularVelocity(MpVector3D* out) {
    *out = Current().angularVelocity;
    return 0;
}

MpVector3D SCEntity::GetAngularVelocityVec() {
    return Current().angularVelocity;
}

int32_t SCEntity::SetAngularVelocity(const MpVector3D& w) {
    // L = R I R^T w with I the body inertia, the inverse of the diagonal
    // inverse inertia (an axis of inverse inertia 0 cannot turn and takes no
    // momentum); the world inverse inertia is brought up to date with the
    // orientation, so the angular velocity read back is w.
    SCBodyConfiguration& c = Current();
    // Only the diagonal is read, which takes the body axes to be the principal axes of inertia.
    const float inverse[3] = {inverseInertia.m[0][0], inverseInertia.m[1][1],
                              inverseInertia.m[2][2]};
    float inertia[3];
    for (int i = 0; i < 3; ++i)
        inertia[i] = Reciprocal(inverse[i]);
    // Inertia is diagonal only in body axes, so w is turned into them, scaled there, and turned
    // back as momentum. With no rotation, inverse inertia (0.5, 0, 0.25) and w (2, 3, 4), the
    // momentum is (4, 0, 16).
    MpVector3D local = MulTransposed(c.orientation, w);
    local = MpVector3D(local.x * inertia[0], local.y * inertia[1], local.z * inertia[2]);
    c.angularMomentum = Mul(c.orientation, local);
    // Must be rebuilt before the velocity is derived from it, as the orientation may have changed
    // since it was last computed. In the example above the velocity comes out as (2, 0, 4): the y
    // axis cannot turn.
    c.worldInverseInertia = RotateDiagonal(c.orientation, inverse);
    c.angularVelocity = Mul(c.worldInverseInertia, c.angularMomentum);
    return 0;
}

int32_t SCEntity::GetForce(MpVector3D* out) {
    *out = Current().force;
    return 0;
}

MpVector3D SCEntity::GetForceVec() {
    return Current().force;
}

int32_t SCEntity::SetForce(const MpVector3D& force) {
    // Replaces the force in the current configuration; AddForce goes through the body instead.
    Current().force = force;
    return 0;
}

int32_t SCEntity::GetTorque(MpVector3D* out) {
    *out = Current().torque;
    return 0;
}

MpVector3D SCEntity::GetTorqueVec() {
    return Current().torque;
}

int32_t SCEntity::SetTorque(const MpVector3D& torque) {
    Current().torque = torque;
    return 0;
}

int32_t SCEntity::AddForce(const MpVector3D& force) {
    // Qualified to reach the body's method; the plain name would call this override again. The
    // same holds for AddTorque and AddForceAtPoint.
    rigid_body::AddForce(force);
    return 0;
}

int32_t SCEntity::AddTorque(const MpVector3D& torque) {
    rigid_body::AddTorque(torque);
    return 0;
}

int32_t SCEntity::AddForceAtPoint(const MpVector3D& force, const MpVector3D& point) {
    rigid_body::AddForceAtPoint(force, point);
    return 0;
}
