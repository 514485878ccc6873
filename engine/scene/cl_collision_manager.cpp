// The collision manager's state, its cache of objects and the object
// passes: the frame pass over every pair of cached objects and the immediate
// test of one object inside its own update.
//
// Cache slots after a level switch: Init empties the cache without touching
// the objects (those of the old level went with their heap), so an object
// that survives the switch keeps a slot index that no longer names it. An
// object counts as cached only while its slot holds it: AddObject enters it
// anew, RemoveObject frees no other object's slot.
//
// A response (a module's answer, the default per-contact callback) may kill
// or release cached objects while a pass runs, so the passes read the slots
// again after every test and response and drop a pair whose slot no longer
// holds its object.
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_collision_manager_local.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_query.h"
#include "engine/scene/mp_physics_module.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_world_sectors.h"

#include <new>

ClManagerState& ClManager() {
    static ClManagerState state;
    return state;
}

namespace {

// Runs with the persistent heap current, the caller's put back afterwards.
class PersistentHeap {
  public:
    PersistentHeap() : m_previous(R0MemGetCurrentHeap()) { R0MemSetCurrentHeap(0); }
    ~PersistentHeap() { R0MemSetCurrentHeap(m_previous); }
    PersistentHeap(const PersistentHeap&) = delete;
    PersistentHeap& operator=(const PersistentHeap&) = delete;

  private:
    R0HeapIndex m_previous;
};

void FreeRecords() {
    ClManagerState& state = ClManager();
    delete state.moverRecord;
    delete state.partnerRecord;
    state.moverRecord = nullptr;
    state.partnerRecord = nullptr;
}

void Forget(ClContactCallback callback) {
    ClManagerState& state = ClManager();
    state.world.Clear();
    state.cache.Clear();
    ClSetContactCallback(callback);
}

// The mover touched the other object: its contact flag, its last contact by
// collision priority, and its module's answer (8100 applies the proposal).
void RespondToObject(ObPosition* mover, ObPosition* other, uint32_t packed, R0Matrix* proposal) {
    mover->flags |= OB_FLAG_CONTACT_OBJECT;
    const ObPosition* last = mover->GetLastContact();
    if (last == nullptr || other->GetCollisionPriority() > last->GetCollisionPriority())
        mover->SetLastContact(other);
    MpPhysicsModule* module = mover->GetPhysicsModule();
    if (module == nullptr)
        return;
    const int32_t answer = module->ProcessObjectCollision(mover, int16_t(ClHitPartA(packed)), other,
                                                          int16_t(ClHitPartB(packed)), proposal);
    // An unchanged proposal is the object's own place: nothing to apply.
    if (answer == MP_DEFAULT_RESPONSE && !R0MatrixEquals(proposal, mover->GetWorldMatrix()))
        mover->SetWorldMatrix(*proposal);
}

// Takes part in object tests: collides with objects and passes the mover
// check.
inline bool TakesPart(const ClManagerState& state, ObPosition* object) {
    const uint32_t flags = object->flags;
    if ((flags & OB_FLAG_COLLIDE_OBJECTS) == 0 || (flags & OB_FLAG_DEAD) != 0)
        return false;
    return (state.objectFlags & CL_PASS_ACTIVE_ONLY) == 0 || object->IsActive();
}
bool TakesPart(ObPosition* object) {
    return TakesPart(ClManager(), object);
}

// Starts a new epoch of placements.
void Disturbed(ClManagerState& state) {
    ++state.epoch;
}

// Places the object anew in the entry.
void Place(const ClManagerState& state, ObPosition* object, ClPlacedObject* entry) {
    entry->object = object;
    entry->epoch = state.epoch;
    entry->matrix = *object->GetWorldMatrix();
    MpVector3D scale;
    object->GetScale(&scale);
    entry->sphere =
        ClPlaceSphereVolume(object->GetCollisionBounds(), &entry->matrix, &scale, &entry->world);
    entry->id = object->GetID();
    entry->takesPart = TakesPart(state, object);
    entry->inherits = object->InheritsTransform();
}

// The object's placement, made anew unless the entry holds it in this epoch.
inline const ClPlacedObject& Placed(const ClManagerState& state, ObPosition* object,
                                    ClPlacedObject* entry) {
    if (entry->object != object || entry->epoch != state.epoch)
        Place(state, object, entry);
    return *entry;
}

// ClManagerTest with the proposal starting at the mover's world matrix; a
// hit starts a new epoch.
uint32_t GeneralPairTest(ClManagerState& state, ObPosition* mover, ObPosition* other,
                         ClContactInfo* record, const R0Matrix* start, R0Matrix* proposal) {
    *proposal = *mover->GetWorldMatrix();
    const uint32_t packed = ClManagerTest(mover, other, record, start, proposal);
    if (packed != 0)
        Disturbed(state);
    return packed;
}

// The same answer; a static yes/no test of two whole spheres uses their
// placements, so each object of a pass is placed once until a hit.
inline uint32_t PairTest(ClManagerState& state, ObPosition* mover, ClPlacedObject* moverEntry,
                         ObPosition* other, ClPlacedObject* otherEntry, ClContactInfo* record,
                         const R0Matrix* start, R0Matrix* proposal) {
    if (start == nullptr && (mover->flags & OB_FLAG_COLLISION_GROUPS) == 0) {
        const ClPlacedObject& m = Placed(state, mover, moverEntry);
        const ClPlacedObject& o = Placed(state, other, otherEntry);
        if (m.sphere && o.sphere) {
            const uint32_t packed = ClCollidePlacedSpheres(&m.world, &o.world, nullptr);
            if (packed != 0) {
                *proposal = m.matrix;
                Disturbed(state);
            }
            return packed;
        }
    }
    return GeneralPairTest(state, mover, other, record, start, proposal);
}

// The object response. The hit has started a new epoch already, and
// nothing is placed before the answer returns, unless a pass runs inside
// it: then another epoch starts, since the answer may have changed objects
// after that pass placed them.
void Respond(ClManagerState& state, ObPosition* mover, ObPosition* other, uint32_t packed,
             R0Matrix* proposal) {
    const uint64_t epoch = state.epoch;
    RespondToObject(mover, other, packed, proposal);
    if (state.epoch != epoch)
        Disturbed(state);
}

} // namespace

// ---- Cache ----

int32_t ClCollCache::Add(ObPosition* object, int32_t* outIndex) {
    if (m_nextFree >= CL_CACHE_SLOTS)
        return OB_ERROR_OUT_OF_RANGE;
    const uint32_t index = m_nextFree;
    m_items[index] = object;
    if (outIndex != nullptr)
        *outIndex = int32_t(index);
    if (index == m_count) {
        ++m_count;
        m_nextFree = m_count;
    } else {
        ++m_nextFree;
        while (m_nextFree < m_count && m_items[m_nextFree] != nullptr)
            ++m_nextFree;
    }
    return OB_OK;
}

int32_t ClCollCache::Remove(int32_t index) {
    if (index < 0 || uint32_t(index) >= m_count)
        return OB_ERROR_OUT_OF_RANGE;
    if (uint32_t(index) + 1 == m_count)
        --m_count;
    m_items[index] = nullptr;
    if (uint32_t(index) < m_nextFree)
        m_nextFree = uint32_t(index);
    return OB_OK;
}

void ClCollCache::Clear() {
    UtArray::Clear();
    m_nextFree = 0;
}

// ---- Life cycle ----

int32_t ClCollisionManager::Create() {
    {
        // The records outlive the level heaps, so a level switch never
        // leaves them in a heap that has gone.
        PersistentHeap heap;
        FreeRecords();
        ClManagerState& state = ClManager();
        state.moverRecord = new (std::nothrow) ClContactInfo(CL_MANAGER_RECORD_CONTACTS);
        state.partnerRecord = new (std::nothrow) ClContactInfo(CL_MANAGER_RECORD_CONTACTS);
        if (state.moverRecord == nullptr || state.partnerRecord == nullptr ||
            state.moverRecord->contactArray == nullptr ||
            state.partnerRecord->contactArray == nullptr) {
            FreeRecords();
            Init(0);
            return OB_ERROR_NO_MEMORY;
        }
    }
    return Init(0);
}

int32_t ClCollisionManager::Init(uint32_t) {
    PersistentHeap heap;
    Forget(DefaultContactCallback);
    RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, ClGridPrepare);
    RsRecordSetPreparer(RS_RECORD_SECTORS, ObWorldSectorsPrepare);
    return OB_OK;
}

int32_t ClCollisionManager::Shutdown() {
    PersistentHeap heap;
    Forget(nullptr);
    FreeRecords();
    return OB_OK;
}

int32_t ClCollisionManager::Frame(bool clearCache) {
    if (ClManager().cache.GetCount() == 0)
        return OB_OK;
    const int32_t result = RunFramePasses();
    if (clearCache)
        ClearObjects();
    return result;
}

// ---- Flag words ----

uint32_t ClCollisionManager::GetWorldFlags() {
    return ClManager().worldFlags;
}
void ClCollisionManager::SetWorldFlags(uint32_t flags) {
    ClManager().worldFlags = flags;
}
uint32_t ClCollisionManager::GetObjectFlags() {
    return ClManager().objectFlags;
}
void ClCollisionManager::SetObjectFlags(uint32_t flags) {
    ClManager().objectFlags = flags;
}

// ---- Objects ----

int32_t ClCollisionManager::AddObject(ObPosition* object) {
    if (object == nullptr)
        return OB_ERROR_MISSING;
    if (object->collisionSlot >= 0 && ClManagerStillHeld(object->collisionSlot, object))
        return OB_OK;
    object->collisionSlot = -1;
    int32_t index = -1;
    const int32_t result = ClManager().cache.Add(object, &index);
    if (result < 0)
        return result;
    object->collisionSlot = index;
    return OB_OK;
}

int32_t ClCollisionManager::RemoveObject(ObPosition* object) {
    if (object == nullptr)
        return OB_ERROR_MISSING;
    const int32_t slot = object->collisionSlot;
    object->collisionSlot = -1;
    if (slot < 0 || !ClManagerStillHeld(slot, object))
        return OB_ERROR_OUT_OF_RANGE;
    return ClManager().cache.Remove(slot);
}

void ClCollisionManager::ClearObjects() {
    ClCollCache& cache = ClManager().cache;
    for (uint32_t i = 0; i < cache.GetCount(); ++i)
        if (ObPosition* object = cache.Get(int32_t(i)))
            object->collisionSlot = -1;
    cache.Clear();
}

const ClCollCache* ClCollisionManager::GetCache() {
    return &ClManager().cache;
}

bool ClCollisionManager::IsCollidable(ObPosition* object) {
    if (object->flags & OB_FLAG_DEAD)
        return false;
    return (ClManager().objectFlags & CL_PASS_ACTIVE_ONLY) == 0 || object->IsActive();
}

bool ClCollisionManager::IsMover(ObPosition* object) {
    return (object->flags & (OB_FLAG_COLLIDE_STILL | OB_FLAG_HAD_CONTACT)) != 0 ||
           object->HasMoved();
}

bool ClCollisionManager::SkipPair(ObPosition* a, ObPosition* b) {
    return (a->InheritsTransform() || b->InheritsTransform()) && a->IsRelated(b) != 0;
}

// ---- Object passes ----

int32_t ClCollisionManager::RunFramePasses() {
    ClManagerState& state = ClManager();
    const bool worldImmediate = (state.worldFlags & CL_PASS_IMMEDIATE) != 0;
    const bool objectImmediate = (state.objectFlags & CL_PASS_IMMEDIATE) != 0;
    if (worldImmediate && objectImmediate)
        return OB_OK;
    Disturbed(state); // objects have moved since the last pass
    int32_t result = OB_OK;
    ClCollCache& cache = state.cache;
    for (int32_t i = 0; uint32_t(i) < cache.GetCount(); ++i) {
        ObPosition* a = cache.Get(i);
        if (a == nullptr)
            continue;
        if (!worldImmediate && (a->flags & (OB_FLAG_COLLIDE_SECTORS | OB_FLAG_COLLIDE_WORLD))) {
            result = CollideWithWorld(a);
            Disturbed(state);
            if (!ClManagerStillHeld(i, a))
                continue;
        }
        if (objectImmediate || !TakesPart(a))
            continue;
        const R0Matrix* start =
            (state.objectFlags & CL_PASS_SWEPT) ? &a->collisionStartMatrix : nullptr;
        const bool aMoves = IsMover(a);
        for (int32_t j = i + 1; uint32_t(j) < cache.GetCount(); ++j) {
            ObPosition* b = cache.Get(j);
            if (b == nullptr)
                continue;
            // What a pair is skipped for, read from the placements.
            const bool aInherits = Placed(state, a, &state.placed[i]).inherits;
            const ClPlacedObject& pb = Placed(state, b, &state.placed[j]);
            if (!pb.takesPart || ((aInherits || pb.inherits) && a->IsRelated(b) != 0))
                continue;
            R0Matrix proposal;
            if (aMoves) {
                const uint32_t packed = PairTest(state, a, &state.placed[i], b, &state.placed[j],
                                                 state.moverRecord, start, &proposal);
                if (packed == 0)
                    continue; // a miss from A's side ends the pair
                if (!ClManagerStillHeld(i, a))
                    break;
                if (!ClManagerStillHeld(j, b))
                    continue;
                Respond(state, a, b, packed, &proposal);
                if (!ClManagerStillHeld(i, a))
                    break;
                if (!ClManagerStillHeld(j, b))
                    continue;
            }
            if (!IsMover(b))
                continue;
            const R0Matrix* bStart =
                (state.objectFlags & CL_PASS_SWEPT) ? &b->collisionStartMatrix : nullptr;
            const uint32_t packed = PairTest(state, b, &state.placed[j], a, &state.placed[i],
                                             state.partnerRecord, bStart, &proposal);
            if (packed == 0)
                continue;
            if (!ClManagerStillHeld(i, a))
                break;
            if (ClManagerStillHeld(j, b))
                Respond(state, b, a, packed, &proposal);
            if (!ClManagerStillHeld(i, a))
                break;
        }
    }
    return result;
}

int32_t ClCollisionManager::CollideWithObjects(ObPosition* object) {
    if (object == nullptr || !TakesPart(object) || !IsMover(object))
        return OB_OK;
    ClManagerState& state = ClManager();
    ClCollCache& cache = state.cache;
    Disturbed(state); // objects may have moved since the last test
    // Outside the cache (a camera, a rigid body) nothing tells whether a
    // response destroyed it; inside, its slot does.
    const int32_t slot = object->collisionSlot;
    const bool cached = slot >= 0 && ClManagerStillHeld(slot, object);
    const int32_t id = object->GetID();
    ClPlacedObject own;
    for (int32_t j = 0; uint32_t(j) < cache.GetCount(); ++j) {
        ObPosition* other = cache.Get(j);
        if (other == nullptr || other == object)
            continue;
        // Objects made outside the resource manager have no instance id
        // (-1): they are told apart by address alone.
        const ClPlacedObject& p = Placed(state, other, &state.placed[j]);
        if ((id != -1 && p.id == id) || !p.takesPart ||
            ((object->InheritsTransform() || p.inherits) && object->IsRelated(other) != 0))
            continue;
        R0Matrix proposal;
        const uint32_t packed = PairTest(state, object, &own, other, &state.placed[j],
                                         state.moverRecord, nullptr, &proposal);
        if (packed == 0)
            continue;
        if (cached && !ClManagerStillHeld(slot, object))
            return OB_OK;
        if (!ClManagerStillHeld(j, other))
            continue;
        Respond(state, object, other, packed, &proposal);
        if (cached && !ClManagerStillHeld(slot, object))
            return OB_OK;
    }
    return OB_OK;
}

uint32_t ClManagerTest(ObPosition* mover, ObPosition* other, ClContactInfo* record,
                       const R0Matrix* start, R0Matrix* proposal) {
    R0Bounds* moverBounds = mover->GetCollisionBounds();
    R0Bounds* otherBounds = other->GetCollisionBounds();
    if (moverBounds == nullptr || otherBounds == nullptr)
        return 0;
    ClContactResults* results = nullptr;
    if ((mover->flags & OB_FLAG_COLLISION_GROUPS) && record != nullptr) {
        record->SetObjects(mover, other);
        results = record->GetResults();
    }
    MpVector3D moverScale, otherScale;
    mover->GetScale(&moverScale);
    other->GetScale(&otherScale);
    const R0Matrix otherMatrix = *other->GetWorldMatrix();
    R0Model* moverModel = static_cast<R0Model*>(mover->collisionMesh);
    R0Model* otherModel = static_cast<R0Model*>(other->collisionMesh);
    if (start != nullptr)
        return ClSweepShapes(moverModel, moverBounds, start, proposal, &moverScale, otherModel,
                             otherBounds, &otherMatrix, &otherScale, results);
    return ClCollideShapes(moverModel, moverBounds, proposal, &moverScale, otherModel, otherBounds,
                           &otherMatrix, &otherScale, results);
}

int32_t ClCollisionManager::DefaultContactCallback(ClContactResults* results) {
    ClContactInfo* info = results != nullptr ? results->owner : nullptr;
    ObPosition* object = info != nullptr ? info->objectA : nullptr;
    MpPhysicsModule* module = object != nullptr ? object->GetPhysicsModule() : nullptr;
    return module != nullptr ? module->ProcessContacts(info) : 0;
}
