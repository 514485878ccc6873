// Physics modules: plug-in objects that move and answer for positioned
// objects. The base class does nothing and answers 0 (8100, the default
// response, for the two collision questions).
//
// A module registers in the physics manager's module list while it lives
// (mp_physics_manager.h): construction adds it to the list chosen by the
// constructing thread's heap, destruction takes it out of the list chosen
// the same way, so a module is destroyed where it was made. A module left out
// of a full list still serves its objects but gets no frame calls.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class ObPosition;
class ClContactInfo;

enum : int32_t {
    MP_DEFAULT_RESPONSE = 8100, // the proposed matrix becomes the object's
    MP_HANDLED = 8101,          // the module answered the contact itself
};

class MpPhysicsModule {
  public:
    MpPhysicsModule();
    virtual ~MpPhysicsModule();
    MpPhysicsModule(const MpPhysicsModule&) = delete;
    MpPhysicsModule& operator=(const MpPhysicsModule&) = delete;

    virtual int32_t PreCollisionUpdate();
    virtual int32_t PostCollisionUpdate();
    // The object's physics parameter and the address of its physics data
    // word (0 until the module writes it).
    virtual int32_t AttachObject(ObPosition* object, uint32_t parameter, uintptr_t* data);
    virtual int32_t DetachObject(ObPosition* object);
    virtual int32_t OnObjectMoved(ObPosition* object);
    virtual int32_t ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                           int16_t otherPart, R0Matrix* proposed);
    virtual int32_t ProcessWorldCollision(ObPosition* object, int16_t part, ObPosition* world,
                                          int16_t otherPart, R0Matrix* proposed);
    virtual int32_t ProcessContacts(ClContactInfo* contacts);
};
