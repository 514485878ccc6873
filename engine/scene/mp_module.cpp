// The physics module base: it registers itself while it lives and answers
// every question with the default.
#include "engine/scene/mp_physics_manager.h"
#include "engine/scene/mp_physics_module.h"

MpPhysicsModule::MpPhysicsModule() {
    // A full list (or none) leaves the module serving its objects without
    // frame calls.
    MpPhysicsManagerRegisterModule(this);
}

MpPhysicsModule::~MpPhysicsModule() {
    MpPhysicsManagerUnregisterModule(this);
}

int32_t MpPhysicsModule::PreCollisionUpdate() {
    return 0;
}

int32_t MpPhysicsModule::PostCollisionUpdate() {
    return 0;
}

int32_t MpPhysicsModule::AttachObject(ObPosition*, uint32_t, uintptr_t*) {
    return 0;
}

int32_t MpPhysicsModule::DetachObject(ObPosition*) {
    return 0;
}

int32_t MpPhysicsModule::OnObjectMoved(ObPosition*) {
    return 0;
}

int32_t MpPhysicsModule::ProcessObjectCollision(ObPosition*, int16_t, ObPosition*, int16_t,
                                                R0Matrix*) {
    return MP_DEFAULT_RESPONSE;
}

int32_t MpPhysicsModule::ProcessWorldCollision(ObPosition*, int16_t, ObPosition*, int16_t,
                                               R0Matrix*) {
    return MP_DEFAULT_RESPONSE;
}

int32_t MpPhysicsModule::ProcessContacts(ClContactInfo*) {
    return 0;
}
