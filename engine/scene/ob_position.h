// Positioned objects: a scene object with a place in space, its movement
// and rotation, a scale, one physics module, links to a UI item and a UI
// interface, a place on a parent spline, and the collision bookkeeping.
//
// Matrices are 4x3 (rows right, up, at, position); points are row vectors,
// so A x B applies A first. The local matrix is relative to the parent when
// the object inherits its transform (flag 0x200000), else in world space.
#pragma once

#include "engine/scene/ob_base.h"
#include "engine/scene/ob_ref.h"
#include "engine/scene/ob_results.h"
#include "engine/util/r0_math.h"

#include <cstdint>

class UiItem;
class UiInterface;
class MpPhysicsModule;
class MpShape;
struct R0Bounds;

// Flags of positioned objects.
enum : uint32_t {
    OB_FLAG_MOVED = 0x400,
    OB_FLAG_PLACED = 0x800,
    OB_FLAG_COLLIDE_OBJECTS = 0x1000,
    OB_FLAG_COLLIDE_SECTORS = 0x2000,
    OB_FLAG_COLLIDE_WORLD = 0x4000,
    OB_FLAG_COLLIDE_STILL = 0x8000,
    OB_FLAG_CONTACT_OBJECT = 0x10000,
    OB_FLAG_CONTACT_SECTOR = 0x20000,
    OB_FLAG_CONTACT_WORLD = 0x40000,
    OB_FLAG_HAD_CONTACT = 0x80000,
    OB_FLAG_ANIMATING = 0x100000, // a drawable's animation runs
    OB_FLAG_INHERITS = 0x200000,
    OB_FLAG_SPLINE_WRAP = 0x400000,
    OB_FLAG_COLLISION_GROUPS = 0xF000000,
};
// The instance record's flag bits copied to the object.
constexpr uint32_t OB_RECORD_COLLISION_FLAGS = 0x1000 | 0x2000 | 0x4000;
constexpr uint32_t OB_CONTACT_FLAGS = 0x70000;

// Coordinate spaces of the position operations.
enum : int32_t {
    OB_SPACE_OWN = 0,   // the object's own axes
    OB_SPACE_LOCAL = 1, // the parent's space
    OB_SPACE_WORLD = 2,
};

// Kinds of place on a parent spline.
enum : int32_t {
    OB_SPLINE_PARAMETER = 0, // 0 to 1
    OB_SPLINE_DISTANCE = 1,
    OB_SPLINE_SECONDS = 2,
};

// A place on a parent spline.
struct ObSplineCursor {
    float distance = 0;
    uint32_t parameter = 0;
};

// The data of resource reference `index` of an object record (its element
// and sub-record list), found through a temporary request: the record keeps
// it locked with the object. Null when the record lists fewer references or
// the resource is missing.
void* ObFindRecordReference(const void* element, const void* subRecords, uint32_t index);

class ObPosition : public ObBase {
  public:
    ObPosition() { InitPosition(nullptr); }
    // From the record as ObBase takes it; the instance record adds flags
    // (u16 at 0), the orientation quaternion (24), position (40), scale
    // (52), sector index (64) and module parameter (68).
    ObPosition(uint32_t typeId, void* element, const void* classData, void* subRecords,
               RsElementCache** cacheEntries);
    // Releases its collision slot, unlinks its UI item, detaches its module
    // and frees its spline cursor; the sound layer forgets it.
    ~ObPosition() override;
    uint32_t GetClass() const override { return OB_POSITION; }
    int32_t AddChild(ObBase* child) override { return ObBase::AddChild(child); }
    // A positioned child leaves its parent bone.
    int32_t RemoveChild(ObBase* child) override;
    // Not-a-number local entries become 0; the base update; then the UI
    // interface's update or the module's move, the collision frame's end
    // and the collision update; the moved flag; the last world matrix.
    int32_t Update(uint32_t frameArgument) override;

    // Position: space 0 the zero vector, 1 the local translation, 2 the
    // world translation; -2 for another space.
    virtual int32_t GetPosition(MpVector3D* out, int32_t space);
    int32_t GetPositionXYZ(float* x, float* y, float* z, int32_t space);
    MpVector3D GetPositionVec(int32_t space);
    // Space 0 moves along its own axes (as MoveBy); 1 sets the local, 2 the
    // world translation. Marks it placed: the next collision sweep starts
    // there.
    virtual int32_t SetPosition(const MpVector3D& v, int32_t space);
    virtual int32_t SetPositionXYZ(float x, float y, float z, int32_t space);
    // Moves by the vector turned by the world rotation (space 0), the
    // parent's rotation (1) or unchanged (2).
    virtual int32_t MoveBy(const MpVector3D& v, int32_t space);
    virtual int32_t MoveByXYZ(float x, float y, float z, int32_t space);
    // Turns about a world-space axis.
    virtual int32_t RotateAroundAxis(const MpVector3D& axis, float angle);
    virtual int32_t RotateAroundX(float angle);
    virtual int32_t RotateAroundY(float angle);
    virtual int32_t RotateAroundZ(float angle);
    // Pitch then yaw of the world matrix; no pitch over a vertical line of
    // sight.
    virtual int32_t RotateAroundXY(float pitch, float yaw, MpVector3D up);
    virtual int32_t RotateAroundXYZ(float x, float y, float z);
    virtual int32_t ResetOrientation();
    virtual int32_t GetOrientationAt(MpVector3D* out);
    virtual int32_t GetOrientationUp(MpVector3D* out);
    virtual int32_t GetOrientationRight(MpVector3D* out);
    MpVector3D GetOrientationAtVec();
    MpVector3D GetOrientationUpVec();
    MpVector3D GetOrientationRightVec();
    int32_t GetOrientation(MpVector3D* at, MpVector3D* up, MpVector3D* right);
    // Rebuilds the world rotation from the direction and up: -3 (nothing
    // changed) for a zero direction or one parallel to up.
    virtual int32_t SetOrientation(MpVector3D at, MpVector3D up);
    virtual int32_t GetScale(MpVector3D* out);
    int32_t GetScaleXYZ(float* x, float* y, float* z);
    MpVector3D GetScaleVec() const { return scale; }
    int32_t SetScaleUniform(float s) { return SetScaleXYZ(s, s, s); }
    int32_t SetScale(const MpVector3D& s) { return SetScaleXYZ(s.x, s.y, s.z); }
    virtual int32_t SetScaleXYZ(float x, float y, float z);

    uintptr_t GetPhysicsData() const { return physicsModule != nullptr ? physicsData : 0; }
    MpPhysicsModule* GetPhysicsModule() const { return physicsModule; }
    // The same module: 0. The old one is detached first (its failure keeps
    // it); the new one is kept only when its attach succeeds.
    virtual int32_t SetPhysicsModule(MpPhysicsModule* module);

    // Own item when it has a UI interface, else the nearest positioned
    // ancestor's that has an item and an interface.
    virtual UiItem* GetUiItem();
    UiInterface* GetUiInterface();
    int32_t SetUiItem(UiItem* item);
    // An object given an interface leaves the collision system.
    int32_t SetUiInterface(UiInterface* ui);

    float GetPositionOnSpline(int32_t kind);
    int32_t SetPositionOnSpline(float value, int32_t kind);
    int32_t SetSplineWrap(bool on);
    int32_t MoveOnSpline(float amount, int32_t kind);
    ObSplineCursor* GetSplineCursor(); // made on first use; null without memory

    uint16_t GetCollisionPriority() const { return collisionPriority; }
    int32_t SetCollisionPriority(uint16_t p) {
        collisionPriority = p;
        return OB_OK;
    }
    // The collision bounds' shape, scaled, in the holder: a sphere volume
    // gives a sphere (centre and radius times the largest scale component),
    // a box or oriented box a box (corners times the scale). -1500 without
    // a bounds collision model or for another kind, -3 without a holder, -4
    // without memory for the geometry (the holder is then empty).
    int32_t GetCollisionShape(MpShape* shape);
    // The colour of the collision grid's cell under the point (red, green,
    // blue, alpha, each channel / 255): 0, or -1500 (rgba untouched) without
    // a heightfield collision model with its grid, or off the grid.
    int32_t GetGroundColor(const MpVector3D& point, float rgba[4]);
    // GetGroundColor's components x 255, truncated; its error otherwise.
    int32_t GetGroundColorBytes(const MpVector3D& point, uint8_t* r, uint8_t* g, uint8_t* b,
                                uint8_t* a);
    // Packs the colour (each component held to 0..1) into the cell under the
    // point: 0, or -1500 (nothing written) as GetGroundColor.
    int32_t SetGroundColor(const MpVector3D& point, const float rgba[4]);
    const void* GetCollisionModel() const { return collisionModel; }
    // The bounding volume of the collision model; null without one.
    R0Bounds* GetCollisionBounds() const;
    int32_t SetCollisionModel(const void* model) {
        collisionModel = model;
        return OB_OK;
    }
    // The object touched in the latest object pass; null once it is gone.
    ObPosition* GetLastContact() const;
    void SetLastContact(ObPosition* other) { lastContact.Set(other); }
    int32_t SetCollideWorldModel(bool on) { return Switch(OB_FLAG_COLLIDE_WORLD, on); }
    int32_t SetCollideWorldSectors(bool on) { return Switch(OB_FLAG_COLLIDE_SECTORS, on); }
    int32_t SetCollideObjects(bool on) { return Switch(OB_FLAG_COLLIDE_OBJECTS, on); }
    int32_t SetCollideWhenStill(bool on) { return Switch(OB_FLAG_COLLIDE_STILL, on); }
    int32_t SetCollisionGroups(uint32_t bits) {
        flags |= bits & OB_FLAG_COLLISION_GROUPS;
        return OB_OK;
    }
    int32_t ClearCollisionGroups(uint32_t bits) {
        flags &= ~(bits & OB_FLAG_COLLISION_GROUPS);
        return OB_OK;
    }

    int32_t GetInverseWorldMatrix(R0Matrix* out);
    int32_t GetInverseLocalMatrix(R0Matrix* out);
    int32_t GetInverseParentMatrix(R0Matrix* out);
    int32_t GetLocalMatrix(R0Matrix* out);
    // Identity without an inheriting positioned parent; a spline parent's
    // matrix at the cursor; the parent's world matrix, or its bone's.
    virtual int32_t GetParentMatrix(R0Matrix* out);
    virtual int32_t ComputeWorldMatrix(R0Matrix* out);
    // Keeps the world matrix: the local matrix itself, or local x inverse
    // parent when it inherits.
    virtual int32_t SetWorldMatrix(const R0Matrix& m);
    int32_t TransformPointByInverseWorld(MpVector3D* v);
    int32_t TransformDirectionByInverseWorld(MpVector3D* v);
    int32_t TransformPointByInverseLocal(MpVector3D* v);
    int32_t TransformDirectionByInverseLocal(MpVector3D* v);
    int32_t TransformPointByInverseParent(MpVector3D* v);
    int32_t TransformDirectionByInverseParent(MpVector3D* v);
    int32_t TransformPointByLocal(MpVector3D* v);
    int32_t TransformDirectionByLocal(MpVector3D* v);
    int32_t TransformPointByParent(MpVector3D* v);
    int32_t TransformDirectionByParent(MpVector3D* v);
    int32_t TransformByWorldMatrix(MpVector3D* v);
    int32_t TransformByWorldRotation(MpVector3D* v);
    bool InheritsTransform() const { return (flags & OB_FLAG_INHERITS) != 0; }
    int32_t SetInheritFlag(uint32_t mask) {
        flags |= mask & OB_FLAG_INHERITS;
        return OB_OK;
    }
    int32_t ClearInheritFlag(uint32_t mask) {
        flags &= ~(mask & OB_FLAG_INHERITS);
        return OB_OK;
    }
    // Adds the child at the position in this object's space, inheriting.
    virtual int32_t AttachChildAt(ObPosition* child, const MpVector3D& position);
    int32_t EndCollisionFrame();
    int32_t OnMoved();
    int32_t UpdateCollision();

    // The world matrix: the local matrix itself without an inheriting parent
    // (or under a world), else local x parent kept in the world cache. When
    // the parent's matrix fails, the local matrix.
    const R0Matrix* GetWorldMatrix();
    bool HasMoved() const;
    bool HasMovedOrPlaced() const;
    bool UsesLocalAsWorld() const;

    // Fields, in order.
    R0Matrix worldCache;
    R0Matrix localMatrix;
    R0Matrix lastWorldMatrix;
    MpVector3D scale{1, 1, 1};
    int32_t sectorIndex = -1;
    int32_t parentBone = -1;
    uint32_t moduleParameter = 0xFFFFFFFF;
    uintptr_t physicsData = 0; // the module's per-object word, never stored
    MpPhysicsModule* physicsModule = nullptr;
    uint32_t uiItemHandle = 0;      // kept by handle
    uint32_t uiInterfaceHandle = 0; // kept by handle
    ObSplineCursor* splineCursor = nullptr;
    void* collisionMesh = nullptr;
    const void* collisionModel = nullptr;
    uint16_t collisionPriority = 0;
    int32_t collisionSlot = -1;
    R0Matrix collisionStartMatrix;
    ObRef lastContact;

  private:
    // The volume GetCollisionBounds found for boundsModel.
    mutable R0Bounds* bounds = nullptr;
    mutable const void* boundsModel = nullptr;

    void InitPosition(const void* classData);
    int32_t Switch(uint32_t bit, bool on) {
        flags = on ? flags | bit : flags & ~bit;
        return OB_OK;
    }
    // Writes the world translation back (SetPosition step 1).
    int32_t SetWorldTranslation(const MpVector3D& t);
};
