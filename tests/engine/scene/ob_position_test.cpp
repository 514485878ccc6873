/*
 * Checks how a positioned object keeps its local matrix, its world matrix and its state flags
 * consistent while it is moved, turned, attached, collided, shown in an interface or given a
 * physics module. The setters change the local matrix at once, while flag ageing, repair of bad
 * matrix entries and the taking of a collision slot happen in the object's update. Tests of that
 * second group therefore activate the object first, then call Frame() and look at the result.
 * Objects come from the fixture's helpers, whereas worlds, interfaces and modules are locals of a
 * test, so some tests detach objects from them before the end.
 */
#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/mp_physics_module.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_world.h"
#include "tests/engine/scene/scene_test_util.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Compares the three axis rows and the translation row, leaving out the fourth column. A tolerance
// of 0 asks for equal values, which the tests use where a matrix should be copied or left alone
// instead of recomputed.
void ExpectNear(const R0Matrix& a, const R0Matrix& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "row " << i << " column " << j;
}

// Builds a rotation from yaw and pitch, with the product written back into m, one of its own
// inputs. The translation row is filled in last, so the position is exactly the one given and is
// not turned by the rotation.
R0Matrix Rigid(float yaw, float pitch, MpVector3D at) {
    R0Matrix m, r;
    R0MatrixRotateY(&m, yaw);
    R0MatrixRotateX(&r, pitch);
    R0MatrixMultiply(&r, &m, &m);
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    return m;
}

class ObPositionTest : public SceneTest {};

// A new object counts as placed before any setter has run, and its last world matrix already
// equals its local one. The index -1 means that it holds no collision slot yet.
TEST_F(ObPositionTest, TheBuiltInRecordGivesAPlacedObjectAtTheOrigin) {
    ObPosition* object = Position();
    ASSERT_NE(object, nullptr);
    R0Matrix identity;
    R0MatrixIdentity(&identity);
    EXPECT_EQ(object->GetPriority(), 4);
    ExpectNear(object->localMatrix, identity, 0);
    ExpectNear(object->lastWorldMatrix, identity, 0);
    EXPECT_EQ(object->GetScaleVec().x, 1.0f);
    EXPECT_EQ(object->GetScaleVec().z, 1.0f);
    EXPECT_EQ(object->sectorIndex, -1);
    EXPECT_EQ(object->collisionSlot, -1);
    EXPECT_EQ(object->GetClassMask(), 0x10u);
    EXPECT_TRUE(object->GetFlags() & OB_FLAG_PLACED);
    EXPECT_EQ(object->GetCollisionModel(), nullptr);
    EXPECT_EQ(Base()->GetClassMask(), 0u);
}

TEST_F(ObPositionTest, PositionsBySpace) {
    ObPosition* object = Position();
    object->SetPosition(MpVector3D(1, 2, 3), OB_SPACE_WORLD);
    MpVector3D v(9, 9, 9);
    // The vector starts at 9, so the zeros must have been written: in its own space an object is
    // at its origin wherever it stands in the world.
    EXPECT_EQ(object->GetPosition(&v, OB_SPACE_OWN), 0);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(object->GetPosition(&v, OB_SPACE_LOCAL), 0);
    EXPECT_EQ(v.y, 2.0f);
    float x = 7, y = 7, z = 7;
    EXPECT_EQ(object->GetPositionXYZ(&x, &y, &z, 3), -2);
    EXPECT_EQ(x, 7.0f); // written only on success
    // Space numbers on either side of the valid range, -1 and 3, are refused with -2. The world z
    // read at the end is still 3, so neither refused call moved the object.
    EXPECT_EQ(object->SetPosition(v, -1), -2);
    EXPECT_EQ(object->MoveBy(v, 3), -2);
    EXPECT_EQ(object->GetPositionVec(OB_SPACE_WORLD).z, 3.0f);
}

// Two objects with the same start get the same own-space step, one through SetPosition and one
// through MoveBy. They must end at the same place but differ in flags: only the first counts as
// placed, and its last world matrix jumps along with it.
TEST_F(ObPositionTest, SetPositionInOwnSpaceMovesAsMoveByAndMarksPlaced) {
    ObPosition* set = Position();
    ObPosition* moved = Position();
    for (ObPosition* o : {set, moved}) {
        o->RotateAroundY(0.7f);
        o->SetPosition(MpVector3D(1, 0, 0), OB_SPACE_LOCAL);
        EvEventManager::ActivateObject(o);
    }
    // This update clears the placed flag left from the set-up. Without it the flag checks below
    // could not tell SetPosition from MoveBy.
    Frame();
    EXPECT_FALSE(set->GetFlags() & OB_FLAG_PLACED);
    EXPECT_EQ(set->SetPosition(MpVector3D(0, 0, 2), OB_SPACE_OWN), 0);
    EXPECT_EQ(moved->MoveBy(MpVector3D(0, 0, 2), OB_SPACE_OWN), 0);
    ExpectNear(set->localMatrix, moved->localMatrix, 0);
    // After a yaw of 0.7 the object's own z axis points partly along negative x, so a step of 2
    // changes x by -2 x sin(0.7), about -1.288, and x goes from 1 to about -0.288.
    EXPECT_NEAR(set->GetPositionVec(OB_SPACE_WORLD).x, 1 - 2 * std::sin(0.7f), 1e-5);
    EXPECT_TRUE(set->GetFlags() & OB_FLAG_PLACED);
    EXPECT_FALSE(moved->GetFlags() & OB_FLAG_PLACED);
    ExpectNear(set->lastWorldMatrix, set->localMatrix, 0); // the sweep starts there
    Frame();
    EXPECT_TRUE(moved->GetFlags() & OB_FLAG_MOVED);
    EXPECT_FALSE(set->GetFlags() & OB_FLAG_PLACED);
}

TEST_F(ObPositionTest, WorldMatricesOfChildren) {
    ObPosition* parent = Position();
    ObPosition* child = Position();
    const R0Matrix parentMatrix = Rigid(0.6f, 0.2f, MpVector3D(3, 1, -2));
    parent->SetWorldMatrix(parentMatrix);
    ASSERT_EQ(parent->AttachChildAt(child, MpVector3D(0, 0, 1)), 1000);
    EXPECT_TRUE(child->InheritsTransform());
    // The child sits one unit along the parent's z axis, which is row 2 of the parent's matrix.
    // Its world x is therefore the parent's 3 plus that row's x.
    MpVector3D world = child->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_NEAR(world.x, 3 + parentMatrix.m[2][0], 1e-5);
    // A world matrix set under an inheriting rotated parent comes back.
    const R0Matrix wanted = Rigid(-1.1f, 0.4f, MpVector3D(5, 6, 7));
    // The child stores only a matrix relative to its parent, so the wanted world matrix has to be
    // converted on the way in and multiplied back on the way out. Rounding in that round trip is
    // why the default tolerance is used.
    EXPECT_EQ(child->SetWorldMatrix(wanted), 0);
    R0Matrix got;
    EXPECT_EQ(child->ComputeWorldMatrix(&got), 0);
    ExpectNear(got, wanted);
    ExpectNear(*child->GetWorldMatrix(), wanted);

    // Under a world, local is world whatever the world's transform.
    ObWorld world_;
    world_.SetWorldMatrix(parentMatrix);
    ObPosition* inWorld = Position();
    ASSERT_EQ(world_.AttachChildAt(inWorld, MpVector3D(1, 1, 1)), 1000);
    // The addresses are compared, not the contents: directly under a world the object's local
    // matrix itself serves as the world matrix, with no separate copy to keep up to date.
    EXPECT_EQ(inWorld->GetWorldMatrix(), &inWorld->localMatrix);
    EXPECT_EQ(inWorld->GetPositionVec(OB_SPACE_WORLD).x, 1.0f);
    EXPECT_EQ(inWorld->SetWorldMatrix(wanted), 0);
    ExpectNear(inWorld->localMatrix, wanted, 0);
    // The world is a local that is destroyed before the fixture's objects, so the object is taken
    // out of it first.
    world_.RemoveChild(inWorld);
}

TEST_F(ObPositionTest, RotationsAndOrientation) {
    ObPosition* up = Position();
    ObPosition* twin = Position();
    const MpVector3D sky(0, 1, 0), north(0, 0, 1);
    for (ObPosition* o : {up, twin})
        ASSERT_EQ(o->SetOrientation(sky, north), 0);
    // Looking straight up a positive pitch is dropped: only the yaw acts.
    EXPECT_EQ(up->RotateAroundXY(0.5f, 0.3f, north), 0);
    // The twin gets the same yaw of 0.3 with no pitch, so equal matrices show that the other
    // object's pitch of 0.5 had no effect.
    EXPECT_EQ(twin->RotateAroundXY(0.0f, 0.3f, north), 0);
    ExpectNear(up->localMatrix, twin->localMatrix);

    ObPosition* turned = Position();
    turned->SetPosition(MpVector3D(4, 5, 6), OB_SPACE_LOCAL);
    const R0Matrix before = turned->localMatrix;
    // No orientation can be built when the forward and up directions are parallel, or when the
    // forward one has no length. Both cases answer -3 and must leave the matrix exactly as it was.
    EXPECT_EQ(turned->SetOrientation(sky, sky), -3); // parallel to up
    EXPECT_EQ(turned->SetOrientation(MpVector3D(0, 0, 0), sky), -3);
    ExpectNear(turned->localMatrix, before, 0);
    EXPECT_EQ(turned->RotateAroundY(float(M_PI / 2)), 0);
    MpVector3D at = turned->GetOrientationAtVec();
    // A quarter turn about y carries the forward axis from z onto x. The absolute value is taken
    // because the direction of the turn is checked by the axis turn that follows.
    EXPECT_NEAR(std::fabs(at.x), 1.0f, 1e-5);
    EXPECT_EQ(turned->GetPositionVec(OB_SPACE_LOCAL).y, 5.0f); // translation stays
    // An axis turn is counter-clockwise seen from the axis' tip, the other
    // way round from the single-axis turns: the same angle undoes it.
    EXPECT_EQ(turned->RotateAroundAxis(MpVector3D(0, 1, 0), float(M_PI / 2)), 0);
    ExpectNear(turned->localMatrix, before);
    EXPECT_EQ(turned->RotateAroundAxis(MpVector3D(0, 0, 0), 1.0f), -3);
    // Turns about all three axes are dropped by the reset. Comparing with the matrix saved earlier
    // also shows that the position (4, 5, 6) survives it.
    turned->RotateAroundXYZ(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(turned->ResetOrientation(), 0);
    ExpectNear(turned->localMatrix, before);
}

TEST_F(ObPositionTest, ANotANumberLocalEntryIsZeroAfterTheNextUpdate) {
    ObPosition* object = Position();
    EvEventManager::ActivateObject(object);
    // The entries are written straight into the matrix, past the setters, so it falls to the next
    // update to replace them. The last world matrix is checked too, since a value copied before
    // the repair would carry the bad number on.
    object->localMatrix.m[3][1] = std::numeric_limits<float>::quiet_NaN();
    object->localMatrix.m[0][2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(object->localMatrix.m[3][1], 0.0f);
    EXPECT_EQ(object->localMatrix.m[0][2], 0.0f);
    EXPECT_EQ(object->lastWorldMatrix.m[3][1], 0.0f);
}

// Follows one contact through three updates: the first gives the object a slot, the second turns
// the contact flag into the had-contact flag and forgets the other object, and the third clears
// the had-contact flag as well.
TEST_F(ObPositionTest, ContactFlagsLastOneFrameAndHoldASlot) {
    ObPosition* object = Position();
    ObPosition* other = Position();
    object->SetCollideObjects(true);
    EvEventManager::ActivateObject(object);
    Frame();
    EXPECT_GE(object->collisionSlot, 0);
    // The collision manager records a contact between two updates.
    object->flags |= OB_FLAG_CONTACT_OBJECT;
    object->SetLastContact(other);
    EXPECT_EQ(object->GetLastContact(), other);
    Frame();
    EXPECT_TRUE(object->GetFlags() & OB_FLAG_HAD_CONTACT);
    EXPECT_FALSE(object->GetFlags() & OB_FLAG_CONTACT_OBJECT);
    EXPECT_EQ(object->GetLastContact(), nullptr);
    Frame();
    EXPECT_FALSE(object->GetFlags() & OB_FLAG_HAD_CONTACT);
    // Out of the collision system, the slot goes.
    object->SetCollideObjects(false);
    Frame();
    EXPECT_EQ(object->collisionSlot, -1);
}

// The contact must not outlive the object it names: right after Kill, with no update in between,
// the getter answers null and not a stale pointer.
TEST_F(ObPositionTest, TheLastContactIsNullOnceTheOtherObjectIsGone) {
    ObPosition* object = Position();
    ObPosition* other = Position();
    object->SetLastContact(other);
    ASSERT_EQ(object->GetLastContact(), other);
    other->Kill();
    EXPECT_EQ(object->GetLastContact(), nullptr);
}

TEST_F(ObPositionTest, AnObjectInAUiInterfaceIsQueuedAndPlacedThereNotCollided) {
    UiInterface ui, other;
    ObPosition* object = Position();
    object->SetCollideObjects(true);
    EvEventManager::ActivateObject(object);
    Frame();
    ASSERT_GE(object->collisionSlot, 0);
    object->flags |= OB_FLAG_CONTACT_OBJECT;
    // Entering the interface takes effect at once: the slot and the contact flag are gone before
    // any further update. Colliding is still switched on, so the later Frame() also shows that the
    // update does not take a new slot.
    EXPECT_EQ(object->SetUiInterface(&ui), 0);
    EXPECT_EQ(object->collisionSlot, -1);
    EXPECT_FALSE(object->GetFlags() & OB_FLAG_CONTACT_OBJECT);
    EXPECT_EQ(object->GetUiInterface(), &ui);
    // Updated by the level's queue that holds it, it stays out of collisions.
    EXPECT_FALSE(ui.GetObjectQueue()->Holds(object));
    Frame();
    EXPECT_EQ(object->collisionSlot, -1);

    // An object in no queue joins the interface's queue and moves with it.
    ObPosition* loose = Position();
    EXPECT_EQ(loose->SetUiInterface(&ui), 0);
    EXPECT_TRUE(ui.GetObjectQueue()->Holds(loose));
    EXPECT_EQ(loose->SetUiInterface(&ui), 0); // the same one: nothing changes
    EXPECT_TRUE(ui.GetObjectQueue()->Holds(loose));
    EXPECT_EQ(loose->SetUiInterface(&other), 0);
    EXPECT_FALSE(ui.GetObjectQueue()->Holds(loose));
    EXPECT_TRUE(other.GetObjectQueue()->Holds(loose));
    // Leaving for no interface removes the object from the queue of the one it was in, which is
    // then empty.
    EXPECT_EQ(loose->SetUiInterface(nullptr), 0);
    EXPECT_EQ(other.GetObjectQueue()->GetCount(), 0u);
    loose->Kill();
}

// A module that records attaches and can be told to fail.
class Module : public MpPhysicsModule {
  public:
    // Stores the data word only when the attach is to succeed. After a failed attach the object
    // must therefore show 0, and 0x1234 can only come from a successful one.
    int32_t AttachObject(ObPosition*, uint32_t parameter, uintptr_t* data) override {
        ++attaches;
        lastParameter = parameter;
        if (attachResult >= 0)
            *data = 0x1234;
        return attachResult;
    }
    int32_t DetachObject(ObPosition*) override {
        ++detaches;
        return detachResult;
    }
    int32_t OnObjectMoved(ObPosition*) override {
        ++moves;
        return 0;
    }
    // The counters show how often the object calls each hook, and the two results let a test make
    // attaching or detaching fail with a chosen code.
    int attaches = 0, detaches = 0, moves = 0;
    int32_t attachResult = 0, detachResult = 0;
    uint32_t lastParameter = 0;
};

TEST_F(ObPositionTest, PhysicsModulesAttachOnceAndFailuresKeepTheState) {
    Module first, second;
    ObPosition* object = Position();
    // Set before the module, because the value is handed over during the attach itself.
    object->moduleParameter = 42;
    EXPECT_EQ(object->SetPhysicsModule(&first), 0);
    EXPECT_EQ(object->SetPhysicsModule(&first), 0);
    EXPECT_EQ(first.attaches, 1);
    EXPECT_EQ(first.lastParameter, 42u);
    EXPECT_EQ(object->GetPhysicsData(), 0x1234u);
    EvEventManager::ActivateObject(object);
    Frame();
    EXPECT_EQ(first.moves, 1);
    first.detachResult = -9;
    // The old module is detached before the new one is asked. When that detach fails, its code is
    // passed back, the first module stays in place and the second is never called.
    EXPECT_EQ(object->SetPhysicsModule(&second), -9);
    EXPECT_EQ(object->GetPhysicsModule(), &first);
    EXPECT_EQ(second.attaches, 0);
    first.detachResult = 0;
    second.attachResult = -5;
    // Here the detach succeeds and the attach fails, so the old module is already gone. The object
    // ends with no module and a data word of 0 and does not return to the first one.
    EXPECT_EQ(object->SetPhysicsModule(&second), -5);
    EXPECT_EQ(object->GetPhysicsModule(), nullptr);
    EXPECT_EQ(object->GetPhysicsData(), 0u);
    second.attachResult = 0;
    EXPECT_EQ(object->SetPhysicsModule(&second), 0);
    EvEventManager::DeactivateObject(object);
    object->Kill(); // detaches on the way out
    // One detach in total: the attach that failed earlier was not followed by a detach, so the
    // count comes from Kill alone.
    EXPECT_EQ(second.detaches, 1);
}

} // namespace
