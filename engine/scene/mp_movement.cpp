// Movement physics: the module's records, its touching lists and its
// answers to the collision manager.
#include "engine/scene/mp_movement.h"

#include "engine/platform/r0_memory.h"
#include "engine/scene/mp_movement_local.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_position.h"

#include <cmath>
#include <new>

namespace {

// The record was built by placement new in a raw block, so the destructor is called by hand. The
// block goes back to the heap it came from, which need not be the current one.
void FreeRecord(MovementEntity* record) {
    record->~MovementEntity();
    R0MemFreeFromHeap(record, R0MemGetBlockHeap(record));
}

} // namespace

const MpMovementKeys& MpMovementKey() {
    // The keys are built once, on first use, and fill the struct by position: their order here
    // must match the order of its fields.
    static const MpMovementKeys keys{
        UtDictKeyFromName("dkPhysicsEntity"),   UtDictKeyFromName("dkInputEnabled"),
        UtDictKeyFromName("dkHorzMove"),        UtDictKeyFromName("dkVertMove"),
        UtDictKeyFromName("dkFrwdMove"),        UtDictKeyFromName("dkCameraBlocksMovement"),
        UtDictKeyFromName("dkXZSpeed"),         UtDictKeyFromName("dkForwardHeightAdj"),
        UtDictKeyFromName("dkForwardContact"),  UtDictKeyFromName("dkTunnelCollision"),
        UtDictKeyFromName("dkIgnoreGravity"),   UtDictKeyFromName("dkCamTargetCeiling"),
        UtDictKeyFromName("dkNeverUnderneath"),
    };
    return keys;
}

// The stored type must match exactly; nothing is converted. On false the output is not written, so
// a caller can set a default beforehand.
bool MpReadU32(const ObBase* object, UtKeyId key, uint32_t* out) {
    const auto it = object->Find(key);
    if (it == object->end() || it->second.GetType() != UT_TYPE_ULONG)
        return false;
    *out = it->second.GetU32Const();
    return true;
}

bool MpReadF32(const ObBase* object, UtKeyId key, float* out) {
    const auto it = object->Find(key);
    // Same rule as MpReadU32: an integer stored under the key is refused, not converted.
    if (it == object->end() || it->second.GetType() != UT_TYPE_FLOAT)
        return false;
    *out = it->second.GetF32Const();
    return true;
}

// An object counts as dead when it or any ancestor carries the flag, so killing a parent covers
// its children. Null answers false.
bool MpIsDead(const ObBase* object) {
    for (const ObBase* at = object; at != nullptr; at = at->GetParent())
        if ((at->GetFlags() & OB_FLAG_DEAD) != 0)
            return true;
    return false;
}

MovementPhysics::MovementPhysics() = default;

MovementPhysics::~MovementPhysics() {
    while (records != nullptr) {
        // Read before the record is freed, since the link lives inside it.
        MovementEntity* next = records->next;
        FreeRecord(records);
        records = next;
    }
}

MovementEntity* MovementPhysics::GetPhysicsEntity(ObPosition* object) {
    if (object == nullptr)
        return nullptr;
    UtVariant& entry = (*object)[MpMovementKey().physicsEntity];
    // Some other type under the key cannot hold a record pointer, so it is treated as having no
    // record.
    if (entry.GetType() != UT_TYPE_NONE && entry.GetType() != UT_TYPE_VOIDPTR)
        return nullptr;
    return static_cast<MovementEntity*>(entry.GetVoidPtr());
}

int32_t MovementPhysics::SetPhysicsEntity(ObPosition* object, MovementEntity* record) {
    if (object != nullptr)
        (*object)[MpMovementKey().physicsEntity].SetVoidPtr(record);
    return 0;
}

float MovementPhysics::GetMaxSlope() const {
    return std::acos(maxSlopeCosine) * 57.29582595825195f;
}

int32_t MovementPhysics::SetMaxSlope(float degrees) {
    // Kept as a cosine, which falls as the slope grows: 45 degrees is stored as about 0.7071, and
    // GetMaxSlope turns it back.
    maxSlopeCosine = std::cos(degrees * 0.017453279346227646f);
    return 0;
}

// Puts a new record at the head of the list and its pointer under the object's key, so collisions
// find it without a search. A null object or a failed allocation returns before anything is
// changed.
int32_t MovementPhysics::AttachObject(ObPosition* object, uint32_t, uintptr_t*) {
    if (object == nullptr)
        return -3;
    void* block = R0MemAlloc(sizeof(MovementEntity));
    if (block == nullptr)
        return -4;
    MovementEntity* record = new (block) MovementEntity();
    record->object = object;
    record->attached = 1;
    record->next = records;
    records = record;
    SetPhysicsEntity(object, record);
    return 0;
}

// Only marks the record. Its memory stays until PostCollisionUpdate, so a detach during the
// collision pass does not break a walk over the records.
int32_t MovementPhysics::DetachObject(ObPosition* object) {
    MovementEntity* record = GetPhysicsEntity(object);
    // A fallback for when the key gives no record; the loop ends at the first attached record of
    // the object.
    for (MovementEntity* at = records; record == nullptr && at != nullptr; at = at->next)
        if (at->object == object && at->attached != 0)
            record = at;
    if (record != nullptr) {
        record->attached = 0;
        // Nothing reads a detached record's list again.
        record->touching.Clear();
    }
    SetPhysicsEntity(object, nullptr);
    return 0;
}

// Clears the touching lists of objects that have gone or died, before the frame's collisions add
// new ones.
int32_t MovementPhysics::PreCollisionUpdate() {
    for (MovementEntity* record = records; record != nullptr; record = record->next) {
        MpTouchingList& list = record->touching;
        // The index moves on only when an entry is kept. After removing entry 1 of three, the old
        // entry 2 is at 1 and is tested next.
        for (uint32_t i = 0; i < list.GetCount();) {
            const ObBase* entry = list.GetData()[i].Get();
            if (entry == nullptr || MpIsDead(entry))
                list.RemoveAt(i);
            else
                ++i;
        }
    }
    return 0;
}

int32_t MovementPhysics::PostCollisionUpdate() {
    // Points at the link leading to the current record, so the head and later records are unlinked
    // the same way. After an unlink it stays put, as it already leads to the next record.
    MovementEntity** link = &records;
    while (*link != nullptr) {
        MovementEntity* record = *link;
        if (record->attached != 0) {
            link = &record->next;
            continue;
        }
        *link = record->next;
        FreeRecord(record);
    }
    return 0;
}

bool MovementPhysics::RecordTouch(MovementEntity* record, ObPosition* other) {
    if (record == nullptr || other == nullptr || record->attached == 0)
        return false;
    // The list's limit is tested along with the kinds of object that are never recorded; any
    // refusal leaves the list as it was.
    if (other->GetClass() == OB_CAMERA || other->GetType() == MP_TYPE_NEVER_TOUCHED ||
        other->HasKey(MP_KEY_NEVER_TOUCHED) || MpIsDead(other) ||
        record->touching.GetCount() >= MP_MOVEMENT_TOUCHING || !other->IsActive())
        return false;
    return record->touching.Add(ObRef(other)) == 0;
}

int32_t MovementPhysics::ProcessObjectCollision(ObPosition* object, int16_t, ObPosition* other,
                                                int16_t, R0Matrix*) {
    // Only the first object's record takes the touch. The answer is the same whether or not it was
    // recorded.
    RecordTouch(GetPhysicsEntity(object), other);
    return MP_HANDLED;
}

int32_t MovementPhysics::ProcessWorldCollision(ObPosition* object, int16_t part, ObPosition* other,
                                               int16_t otherPart, R0Matrix* proposed) {
    // The world itself is never listed as touched. A null other passes on and is refused by
    // RecordTouch.
    if (other != nullptr && other->GetClass() == OB_WORLD)
        return MP_HANDLED;
    return ProcessObjectCollision(object, part, other, otherPart, proposed);
}

int32_t MovementPhysics::ProcessContacts(ClContactInfo*) {
    return 0;
}

void MovementPhysics::Respawn(ObPosition*) {}
