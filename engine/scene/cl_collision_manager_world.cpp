// The collision manager's world tests (the objects of the world's sectors
// and the world's own model) and its two direct queries.
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager_local.h"
#include "engine/scene/cl_query.h"
#include "engine/scene/mp_physics_module.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/ob_world_sectors.h"

namespace {

// The level's world object, looked up when none is held: 0, or the lookup's
// error (-3007 without one; -3 when it is no world object).
int32_t FindWorld(ObWorld** out) {
    ClManagerState& state = ClManager();
    ObBase* world = state.world.Get();
    if (world == nullptr) {
        const int32_t result = RsResourceManager::FindWorldObject(&world);
        if (result < 0 || world == nullptr) {
            *out = nullptr;
            return result < 0 ? result : CL_ERROR_NO_WORLD;
        }
        if ((world->GetClassMask() & OB_MASK_WORLD) == 0) {
            *out = nullptr;
            return OB_ERROR_MISSING;
        }
        state.world.Set(world);
    }
    *out = static_cast<ObWorld*>(world);
    return OB_OK;
}

// The module's answer to a contact with a sector object or the world's
// model: true when the proposal is to be applied (8100, or without a module
// for an object that does not inherit its parent's transform).
bool AppliesWorldResponse(ObPosition* object, uint32_t packed, ObPosition* other,
                          R0Matrix* proposal) {
    MpPhysicsModule* module = object->GetPhysicsModule();
    if (module == nullptr)
        return !object->InheritsTransform();
    return module->ProcessWorldCollision(object, int16_t(ClHitPartA(packed)), other,
                                         int16_t(ClHitPartB(packed)),
                                         proposal) == MP_DEFAULT_RESPONSE;
}

// A leaf met by the sector walk: the objects of its sector, when it has any.
// Ends the walk once a response has destroyed the object.
int32_t VisitSector(ObWorldSectors*, ObWorldSectorNode* node, int32_t, void* context) {
    ClSectorPass* pass = static_cast<ClSectorPass*>(context);
    if (node->sector != nullptr && node->sector->objects != nullptr)
        ClCollisionManager::CollideWithSectorObjects(node->sector->objects, pass);
    return pass->ended ? 0 : 1;
}

// The world test of the object, swept from start (null: static).
int32_t WorldTest(ObPosition* object, const R0Matrix* start) {
    if (object == nullptr || !ClCollisionManager::IsCollidable(object) ||
        !ClCollisionManager::IsMover(object))
        return OB_OK;
    ObWorld* world = nullptr;
    if (FindWorld(&world) < 0)
        return OB_OK;
    ClManagerState& state = ClManager();
    if ((state.worldFlags & CL_PASS_ACTIVE_ONLY) && !world->IsActive())
        return OB_OK;
    // A response may destroy the object: its slot tells (when it has one).
    const int32_t slot = object->collisionSlot;
    const bool cached = slot >= 0 && ClManagerStillHeld(slot, object);

    R0Matrix working = *object->GetWorldMatrix();
    ClSectorPass pass{object, start, &working, false};

    // The objects of the sectors the object's sphere meets, at both ends of
    // its sweep; the tree's boxes are taken as they stand, as the cameras'
    // sector walks take them.
    ObWorldSectors* sectors = world->GetSectors();
    R0Bounds* bounds = object->GetCollisionBounds();
    if ((object->flags & OB_FLAG_COLLIDE_SECTORS) && sectors != nullptr && bounds != nullptr) {
        ClAxisBox box;
        ClSweepBox(bounds, start != nullptr ? start : &working, &working, &box.max, &box.min);
        ObWorldSectorsQueryBox(sectors, &box, VisitSector, &pass);
        if (pass.ended)
            return OB_OK;
    }

    if (object->flags & OB_FLAG_COLLIDE_WORLD) {
        R0Matrix proposal = working;
        const uint32_t packed = ClManagerTest(object, world, state.moverRecord, start, &proposal);
        if (packed != 0) {
            if (cached && !ClManagerStillHeld(slot, object))
                return OB_OK;
            object->flags |= OB_FLAG_CONTACT_WORLD;
            if (AppliesWorldResponse(object, packed, world, &proposal)) {
                working = proposal;
                pass.restored = true;
            }
            if (cached && !ClManagerStillHeld(slot, object))
                return OB_OK;
        }
    }
    return pass.restored ? object->SetWorldMatrix(working) : OB_OK;
}

} // namespace

ObWorld* ClCollisionManager::GetWorldObject() {
    ObWorld* world = nullptr;
    FindWorld(&world);
    return world;
}

void ClCollisionManager::ForgetWorldObject(const ObBase* world) {
    ClManagerState& state = ClManager();
    if (world == nullptr || state.world.Get() == world)
        state.world.Clear();
}

int32_t ClCollisionManager::CollideWithWorld(ObPosition* object) {
    return (ClManager().worldFlags & CL_PASS_SWEPT) ? CollideWithWorldSwept(object)
                                                    : CollideWithWorldStatic(object);
}

int32_t ClCollisionManager::CollideWithWorldSwept(ObPosition* object) {
    return WorldTest(object, object != nullptr ? &object->collisionStartMatrix : nullptr);
}

int32_t ClCollisionManager::CollideWithWorldStatic(ObPosition* object) {
    return WorldTest(object, nullptr);
}

int32_t ClCollisionManager::CollideWithSectorObjects(EvEventQueue* queue, ClSectorPass* pass) {
    if (queue == nullptr || pass == nullptr)
        return OB_OK;
    ObPosition* object = pass->object;
    if (pass->ended)
        return OB_OK;
    // A response may destroy the object: its slot tells (when it has one).
    const int32_t slot = object->collisionSlot;
    const bool cached = slot >= 0 && ClManagerStillHeld(slot, object);
    R0Matrix proposal = *pass->working;
    // The walk may run inside the update walk over this very queue: its
    // cursor is put back afterwards.
    EvEventQueue::State saved;
    queue->SaveState(&saved);
    queue->Reset();
    ObBase* child = nullptr;
    while (queue->Next(&child) == 0) {
        if ((child->GetClassMask() & OB_MASK_POSITION) == 0)
            continue;
        ObPosition* other = static_cast<ObPosition*>(child);
        if ((other->flags & OB_FLAG_COLLIDE_OBJECTS) == 0 ||
            ClCollisionManager::SkipPair(object, other))
            continue;
        const uint32_t packed =
            ClManagerTest(object, other, ClManager().moverRecord, pass->start, &proposal);
        if (packed == 0)
            continue;
        object->flags |= OB_FLAG_CONTACT_SECTOR;
        if (AppliesWorldResponse(object, packed, other, &proposal)) {
            *pass->working = proposal;
            pass->restored = true;
        } else {
            proposal = *pass->working;
        }
        if (cached && !ClManagerStillHeld(slot, object)) {
            pass->ended = true;
            break;
        }
    }
    queue->RestoreState(&saved);
    return OB_OK;
}

int32_t ClCollisionManager::GetRayContactInfo(const MpVector3D& start, const MpVector3D& end,
                                              ObPosition* object, ClContactInfo* info,
                                              uint32_t extraFlags) {
    R0Bounds* bounds = object != nullptr ? object->GetCollisionBounds() : nullptr;
    if (bounds == nullptr)
        return OB_ERROR_MISSING;
    ClContactResults* results = nullptr;
    if (info != nullptr) {
        if (info->objectA == nullptr)
            info->objectB = object;
        results = info->GetResults();
    }
    MpVector3D scale;
    object->GetScale(&scale);
    const R0Matrix matrix = *object->GetWorldMatrix();
    ClSetContactCallback(nullptr);
    const uint32_t packed = ClCollideRay(static_cast<R0Model*>(object->collisionMesh), bounds,
                                         &matrix, &scale, &start, &end, results, extraFlags);
    ClSetContactCallback(DefaultContactCallback);
    return packed != 0 ? CL_RAY_HIT : CL_RAY_MISS;
}

int32_t ClCollisionManager::GetWorldContactInfo(ObPosition* object, ClContactInfo* info) {
    ObWorld* world = nullptr;
    const int32_t found = FindWorld(&world);
    if (found < 0)
        return found;
    R0Bounds* bounds = object != nullptr ? object->GetCollisionBounds() : nullptr;
    if (bounds == nullptr)
        return OB_ERROR_MISSING;
    R0Bounds* worldBounds = world->GetCollisionBounds();
    if (worldBounds == nullptr)
        return CL_NOT_TOUCHING;
    ClContactResults* results = nullptr;
    if (info != nullptr) {
        if (info->objectA == nullptr)
            info->objectA = object;
        info->objectB = world;
        results = info->GetResults();
    }
    MpVector3D scale, worldScale;
    object->GetScale(&scale);
    world->GetScale(&worldScale);
    const R0Matrix matrix = *object->GetWorldMatrix();
    const R0Matrix worldMatrix = *world->GetWorldMatrix();
    ClSetContactCallback(nullptr);
    const uint32_t packed =
        ClCollideShapes(static_cast<R0Model*>(object->collisionMesh), bounds, &matrix, &scale,
                        static_cast<R0Model*>(world->collisionMesh), worldBounds, &worldMatrix,
                        &worldScale, results);
    ClSetContactCallback(DefaultContactCallback);
    return packed != 0 ? CL_TOUCHES_WORLD : CL_NOT_TOUCHING;
}
