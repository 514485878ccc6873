// The rigid-body module: attaching objects, the frame step, and the world's
// callbacks that gather contacts and move the owner objects.
#include "engine/scene/mp_rigid.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_world.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"

#include <algorithm>
#include <new>

namespace {

// Room of the record a body's world contacts are gathered in.
constexpr uint32_t kWorldContacts = 4;

// These defaults apply only to a body attached with SC_DEFAULT_PARAMETER. Other parameters name a
// physics record that supplies the values.
constexpr float kDefaultMass = 1.0f;
constexpr float kDefaultRestitution = 0.0f;
constexpr float kDefaultDamping = 0.3f;

// The solver never calls this slot.
void NoThirdCallback(rigid_body*, SCWorld*) {}

// The body's axes are the matrix columns. Callers take column 2 as the at direction and column 1
// as up.
MpVector3D Column(const SCMatrix3& m, int c) {
    return MpVector3D(m.m[0][c], m.m[1][c], m.m[2][c]);
}

// The object's entity when the object belongs to the module; the data word
// of an object of another module is that module's.
SCEntity* EntityOf(ObPosition* object, const MpPhysicsModule* module) {
    // Compares with this very module, so an object of a second rigid-body module is refused too.
    // GetEntity is looser and accepts both.
    if (object == nullptr || object->GetPhysicsModule() != module)
        return nullptr;
    return reinterpret_cast<SCEntity*>(object->GetPhysicsData());
}

// The instance id kept under the key, when it is kept as a number.
bool ReadId(const ObBase* object, UtKeyId key, int32_t* out) {
    const auto it = object->Find(key);
    if (it == object->end())
        return false;
    // The id may be stored signed or unsigned, and both are brought to the signed form GetID is
    // compared in. A value of another type counts as no id and leaves the output untouched.
    switch (it->second.GetType()) {
    case UT_TYPE_ULONG:
        *out = static_cast<int32_t>(it->second.GetU32Const());
        return true;
    case UT_TYPE_SLONG:
        *out = it->second.GetS32Const();
        return true;
    default:
        return false;
    }
}

} // namespace

// The callbacks are static and receive no module, so they find their way back through the body's
// owner object.
SCPhysics::SCPhysics() {
    world.Reset();
    world.SetCollisionCallback(CollectContacts);
    world.SetPostIntegrationCallback(SyncObject);
    world.SetThirdCallback(NoThirdCallback);
}

int32_t SCPhysics::PreCollisionUpdate() {
    return 0;
}

int32_t SCPhysics::PostCollisionUpdate() {
    const float seconds = static_cast<float>(EvEventManager::GetMillisecondsDiff()) / 1000.0f;
    // A frame longer than the cap is simulated only up to the cap and the rest of its time is
    // dropped, so bodies slow down on a long frame instead of taking one huge step.
    world.Step(std::min(seconds, SC_MAX_FRAME_STEP));
    return 0;
}

// The order matters: the body joins the world, gets its shape, then its mass and material values,
// and last the object's transform. Without memory the data word is left untouched.
int32_t SCPhysics::AttachObject(ObPosition* object, uint32_t parameter, uintptr_t* data) {
    if (object == nullptr || data == nullptr)
        return OB_ERROR_MISSING;
    SCEntity* entity = new (std::nothrow) SCEntity();
    if (entity == nullptr)
        return OB_ERROR_NO_MEMORY;
    *data = reinterpret_cast<uintptr_t>(entity);
    world.AddBody(entity, true);
    // The mass setting below gives the inertia; the shape alone does not.
    entity->inverseMass = 0.0f;
    // Both world callbacks return at once for a body without an owner, so this link is what makes
    // the body collide and move its object.
    entity->owner = object;

    MpShape shape;
    object->GetCollisionShape(&shape);
    // The shape goes in before the mass settings because it sets the sizes from which a density
    // setting computes the volume.
    entity->SetShape(shape);

    if (parameter == SC_DEFAULT_PARAMETER) {
        entity->SetMass(kDefaultMass);
        entity->SetRestitution(kDefaultRestitution);
        entity->ResetFriction();
        entity->SetAngularDamping(kDefaultDamping);
        entity->SetLinearDamping(kDefaultDamping);
    } else {
        // A record that cannot be applied leaves what it set so far.
        RsResourceManager::ApplyPhysicsRecord(parameter, entity);
    }

    entity->SetTransform(*object->GetWorldMatrix());

    // Contacts with the world are gathered by CollectContacts during the step, so the object's own
    // test against the world model is switched off.
    object->SetCollideWorldModel(false);
    object->SetCollideWhenStill(true);
    object->SetCollisionGroups(OB_FLAG_COLLISION_GROUPS);
    return 0;
}

int32_t SCPhysics::DetachObject(ObPosition* object) {
    SCEntity* entity = EntityOf(object, this);
    if (entity == nullptr)
        return 0;
    // The body leaves the world before it is freed, so the world does not keep a pointer to it.
    // Clearing the data word makes a second detach find no entity and do nothing.
    world.RemoveBody(entity);
    delete entity;
    object->physicsData = 0;
    return 0;
}

int32_t SCPhysics::OnObjectMoved(ObPosition* object) {
    SCEntity* entity = EntityOf(object, this);
    if (entity == nullptr)
        return 0;
    const SCBodyConfiguration& c = entity->Current();
    // The body leads and the object follows: whatever moved the object, it is put back to the
    // body's current pose.
    object->SetOrientation(Column(c.orientation, 2), Column(c.orientation, 1));
    const MpVector3D at = object->GetPositionVec(OB_SPACE_WORLD);
    // Moves by the difference: a body at x 3 and an object at x 1 give a move of 2.
    object->MoveBy(c.position - at, OB_SPACE_WORLD);
    return 0;
}

int32_t SCPhysics::ProcessObjectCollision(ObPosition*, int16_t, ObPosition*, int16_t, R0Matrix*) {
    // Answering handled keeps the proposed matrix from being applied. The response comes from the
    // solver, which gets its contacts through ProcessContacts.
    return MP_HANDLED;
}

int32_t SCPhysics::ProcessWorldCollision(ObPosition*, int16_t, ObPosition*, int16_t, R0Matrix*) {
    UtDebugPrint("WARNING: Should not get here -> SCPhysics::ProcessWorldCollision.\n");
    return MP_HANDLED;
}

int32_t SCPhysics::ProcessContacts(ClContactInfo* contacts) {
    return AddObjectContact(contacts);
}

int32_t SCPhysics::AddObjectContact(ClContactInfo* contacts) {
    // Contacts count only while CollectContacts is running its object test. Those reported by
    // other collision passes are ignored here.
    if (!collecting || contacts == nullptr)
        return 0;
    SCEntity* a = GetEntity(contacts->objectA);
    // Object A must be a body of this world. B may be anything: without a body of this world it is
    // passed as null and acts as static.
    if (a == nullptr || a->world != &world)
        return 0;
    SCEntity* b = GetEntity(contacts->objectB);
    if (b != nullptr && b->world != &world)
        b = nullptr; // a body of another world is as static as the world
    // Only the first contact of a pair is used, unlike the world test, which adds each one it
    // finds.
    const ClContact* contact = contacts->GetContact(0);
    if (contact == nullptr)
        return 0;
    world.AddContact(a, b, contact->depth, contact->normal, contact->point);
    return 0;
}

SCEntity* SCPhysics::GetEntity(ObPosition* object) {
    // Another kind of module keeps its own data in the word, so the module's type is checked
    // before the word is read as an entity. Subclasses such as AppPhysics pass the check.
    if (object == nullptr || dynamic_cast<SCPhysics*>(object->GetPhysicsModule()) == nullptr)
        return nullptr;
    return reinterpret_cast<SCEntity*>(object->GetPhysicsData());
}

// Gathers a body's contacts in two parts: those with the level go straight into the world given,
// while those with other objects come back through ProcessContacts of the object's module.
void SCPhysics::CollectContacts(rigid_body* body, uint32_t*, SCWorld* world) {
    ObPosition* object = body != nullptr ? body->owner : nullptr;
    if (object == nullptr)
        return;
    ClContactInfo record(kWorldContacts);
    record.SetObjects(object, nullptr);
    ObWorld* level = ClCollisionManager::GetWorldObject();
    if (level != nullptr && level->IsActive() &&
        ClCollisionManager::GetWorldContactInfo(object, &record) == CL_TOUCHES_WORLD) {
        // A null second body marks the contact as one with the static world.
        for (uint32_t i = 0; i < record.GetNumContacts(); ++i) {
            const ClContact* contact = record.GetContact(int32_t(i));
            if (contact != nullptr)
                world->AddContact(body, nullptr, contact->depth, contact->normal, contact->point);
        }
    }
    // The object test's contacts reach the module of the object, which adds
    // them to its world: this one when the object's module owns it.
    SCPhysics* module = dynamic_cast<SCPhysics*>(object->GetPhysicsModule());
    if (module == nullptr || &module->world != world)
        return;
    // The flag is up only around this call, which is what lets AddObjectContact tell these
    // contacts from others. Without it they would all be dropped.
    module->collecting = true;
    ClCollisionManager::CollideWithObjects(object);
    module->collecting = false;
}

void SCPhysics::SyncObject(rigid_body* body, SCBodyConfiguration* configuration, SCWorld*) {
    ObPosition* object = body != nullptr ? body->owner : nullptr;
    if (object == nullptr || configuration == nullptr)
        return;
    // Carries the pose the solver passes in over to the owner object, setting the position
    // outright where OnObjectMoved moves by a difference.
    object->SetOrientation(Column(configuration->orientation, 2),
                           Column(configuration->orientation, 1));
    object->SetPosition(configuration->position, OB_SPACE_WORLD);
}

int32_t AppPhysics::ProcessObjectCollision(ObPosition*, int16_t, ObPosition*, int16_t, R0Matrix*) {
    return MP_HANDLED;
}

int32_t AppPhysics::ProcessContacts(ClContactInfo* contacts) {
    // The names are turned into key ids once, on the first call, and reused afterwards.
    static const UtKeyId kSensor = UtDictKeyFromName("dkSensor");
    static const UtKeyId kSwingSensor = UtDictKeyFromName("dkSwingSensor");
    const ObBase* avatar = R0AppServices().AvatarObject();
    const ObPosition* other = contacts != nullptr ? contacts->objectB : nullptr;
    if (avatar != nullptr && other != nullptr) {
        // A contact whose object B is one of the avatar's two sensors is swallowed here, so the
        // sensors do not push bodies. Without an avatar, or with neither id matching, the contact
        // goes on to the base class.
        const int32_t id = other->GetID();
        int32_t sensor = 0;
        if ((ReadId(avatar, kSensor, &sensor) && sensor == id) ||
            (ReadId(avatar, kSwingSensor, &sensor) && sensor == id))
            return 0;
    }
    return SCPhysics::ProcessContacts(contacts);
}
