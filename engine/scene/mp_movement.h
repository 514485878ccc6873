// Movement physics: the physics module of objects that walk over the
// ground (the avatar, its sensor and the follow camera are moved by the
// game's subclasses of it).
//
// Each frame the movement step turns the object's steering keys into a
// velocity, probes ahead with rays against the objects the mover touched in
// the last collision pass (and the world object), stops or slides the mover
// along walls steeper than the maximum slope, probes down for the ground,
// applies gravity, lands the mover and moves the object. The module keeps a
// movement record per attached object with the list of objects it touched.
//
// The touching list holds checked references (ObRef): an object destroyed
// after it was recorded (say, killed earlier in the update walk than the
// mover) is skipped, never followed.
//
// Main thread only (object updates and collision passes).
#pragma once

#include "engine/scene/cl_contact_info.h"
#include "engine/scene/mp_physics_module.h"
#include "engine/scene/ob_ref.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_array.h"

#include <cstdint>

class ObBase;
class ObPosition;

// The most objects a touching list holds.
constexpr uint32_t MP_MOVEMENT_TOUCHING = 256;
using MpTouchingList = UtArray<ObRef, MP_MOVEMENT_TOUCHING, 1>;

// Keys of the moved object's dictionary besides the named ones.
constexpr uint32_t MP_KEY_STANDING_ON = 0x6E0ACB56;   // u32: instance id of the ground object
constexpr uint32_t MP_KEY_NEVER_TOUCHED = 0xFF67DA9F; // present: never recorded as touched
constexpr uint32_t MP_KEY_BLACK_GROUND = 0x39E5771E;  // u32 1 on the avatar: walked on black
// Objects of this type are never recorded as touched.
constexpr uint32_t MP_TYPE_NEVER_TOUCHED = 0x40200001;
// Developer flag word bit of the console's "flying" command.
constexpr uint32_t MP_DEVELOPER_FLYING = 0x4;
// Ground distance when no ground was found.
constexpr float MP_NO_GROUND = 1000000.0f;

// One per attached object, from the heap current at AttachObject.
struct MovementEntity {
    ObPosition* object = nullptr;
    MpVector3D velocity;         // units per second, world space
    MpVector3D previousVelocity; // the velocity at the start of the current step
    MpVector3D stepVector;       // reset to zero by every step
    uint32_t spare[6] = {0, 0, 0, 0, 0, 0};
    uint8_t attached = 0;
    MovementEntity* next = nullptr;
    // The objects touched since the last step, duplicates allowed.
    MpTouchingList touching;
};

class MovementPhysics : public MpPhysicsModule {
  public:
    // Registers the module (MpPhysicsModule), then the initial values.
    MovementPhysics();
    // Frees every record still listed.
    ~MovementPhysics() override;

    // Records whose object touched something dead (or whose ancestor is
    // dead) drop those entries, as do entries whose object is gone. 0.
    int32_t PreCollisionUpdate() override;
    // Unlinks and frees every detached record. 0.
    int32_t PostCollisionUpdate() override;
    // A new record (attached, empty touching list) at the head of the list,
    // stored in the object under "dkPhysicsEntity". 0, or -4 without memory
    // for the record (nothing attached).
    int32_t AttachObject(ObPosition* object, uint32_t parameter, uintptr_t* data) override;
    // The record is marked detached and its touching list emptied; the
    // object's "dkPhysicsEntity" becomes a null pointer. The record stays
    // listed until PostCollisionUpdate. 0.
    int32_t DetachObject(ObPosition* object) override;
    // The movement step. 0.
    int32_t OnObjectMoved(ObPosition* object) override;
    // Always 8101 (the mover is never pushed back); records other as
    // touched unless it is a camera, of type MP_TYPE_NEVER_TOUCHED, carries
    // MP_KEY_NEVER_TOUCHED, is (or has an ancestor that is) dead, is not
    // active, or the list is full.
    int32_t ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                   int16_t otherPart, R0Matrix* proposed) override;
    // 8101 for the world object; else ProcessObjectCollision (so sector
    // objects are recorded as touched).
    int32_t ProcessWorldCollision(ObPosition* object, int16_t part, ObPosition* other,
                                  int16_t otherPart, R0Matrix* proposed) override;
    // Nothing. 0.
    int32_t ProcessContacts(ClContactInfo* contacts) override;
    // Called by the step for an object at or below minus the height limit;
    // each subclass supplies what it does (nothing here).
    virtual void Respawn(ObPosition* object);

    // The maximum slope in degrees (arccos of the slope cosine), and its
    // setter (stores the cosine). 0.
    float GetMaxSlope() const;
    int32_t SetMaxSlope(float degrees);

    // The object's record from "dkPhysicsEntity": an absent entry is made a
    // null pointer value; an entry of another type gives null.
    static MovementEntity* GetPhysicsEntity(ObPosition* object);
    // Stores the pointer under "dkPhysicsEntity". 0.
    static int32_t SetPhysicsEntity(ObPosition* object, MovementEntity* record);

    // Fields, in order (the module's, not the object's: the ground fields
    // describe the object moved last).
    MovementEntity* records = nullptr;
    float heightLimit = 1500.0f;
    float probeRadius = 1.0f;
    float gravity = 32.0f;
    float maxSlopeCosine = 0.695f;
    float groundDistance = 0.0f;
    uint8_t grounded = 1;
    MpVector3D groundNormal;
    int32_t groundSurfaceId = -1;
    float snapDistance = 20.0f;

  protected:
    // Appends the object to the record's touching list unless it is listed
    // as never touched (see ProcessObjectCollision); true when added.
    bool RecordTouch(MovementEntity* record, ObPosition* other);
    // The ray from start to end against the object, into the module's probe
    // record (reset, with the result flags): true on a hit, with contact 0.
    bool CastRay(ObPosition* target, const MpVector3D& start, const MpVector3D& end,
                 uint32_t resultFlags);
    const ClContact* ProbeContact() { return probe.GetContact(0); }

    // The probe record: 4 contacts, made once with the module so a step
    // allocates nothing.
    ClContactInfo probe{4};
};
