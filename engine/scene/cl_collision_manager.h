// The collision manager: which positioned objects are tested against
// which, once a frame or inside each object's update.
#pragma once

#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_query.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_array.h"

#include <cstdint>

class EvEventQueue;
class ObBase;
class ObPosition;
class ObWorld;
struct R0Bounds;
struct R0Model;

// Results of the manager's tests and queries.
enum : int32_t {
    CL_NOT_TOUCHING = 6001,
    CL_RAY_MISS = 6001,
    CL_RAY_HIT = 6002,
    CL_TOUCHES_WORLD = 6003,
    CL_ERROR_NO_WORLD = -3007, // the level has no world object
};

// Bits of the world-pass and the object-pass flag words.
enum : uint32_t {
    // Tests are swept from the object's collision start matrix to its world
    // matrix; clear: static at the world matrix.
    CL_PASS_SWEPT = 0x1,
    // The tests run inside each object's own update, not in the frame pass
    // (object tests then always static, against every cached object).
    CL_PASS_IMMEDIATE = 0x10000,
    // World word: no world test while the world object is not active.
    // Object word: an inactive object takes part in no object test.
    CL_PASS_ACTIVE_ONLY = 0x100000,
};

constexpr uint32_t CL_CACHE_SLOTS = 1024;
// Room of each of the manager's two contact records.
constexpr uint32_t CL_MANAGER_RECORD_CONTACTS = 3;

// The objects taking part in collisions, one per slot. The count is one past
// the highest slot in use; empty slots inside it hold null. The next-free
// index is the lowest slot that may be empty, so freed slots are reused
// lowest first.
class ClCollCache : public UtArray<ObPosition*, CL_CACHE_SLOTS, 1> {
  public:
    // Stores the object at the next-free slot and reports that index: 0, or
    // -6 (nothing stored) when every slot is taken.
    int32_t Add(ObPosition* object, int32_t* outIndex);
    // Empties the slot: 0, or -6 for an index outside the count. Freeing
    // the last used slot shrinks the count by one only.
    int32_t Remove(int32_t index);
    // Every slot empty, count and next-free 0.
    void Clear();
    // The object in the slot; null for an empty slot or one outside the count.
    ObPosition* Get(int32_t index) const {
        return index >= 0 && uint32_t(index) < m_count ? m_items[index] : nullptr;
    }
    uint32_t GetNextFree() const { return m_nextFree; }

  private:
    uint32_t m_nextFree = 0;
};

// What the sector pass of one object's world test carries from sector to
// sector: the object, the start of its sweep (null: static), the working
// matrix, whether a response has changed it, and whether a response has
// destroyed the object (which ends the pass).
struct ClSectorPass {
    ObPosition* object;
    const R0Matrix* start;
    R0Matrix* working;
    bool restored;
    bool ended = false;
};

// The collision manager: which positioned objects are tested against which,
// once a frame (Frame) or inside each object's update, and how their physics
// modules answer. One global state: the cache, the two flag words, the world
// object (looked up on first need) and two contact records for its tests.
//
// Response protocol: an object contact goes to the mover's module as
// ProcessObjectCollision, a contact with a sector object or the world's model
// as ProcessWorldCollision, each with a proposed world matrix the module may
// edit (after a swept test the last place before the contact, after a static
// test the current one). 8100 applies the proposal with SetWorldMatrix; 8101
// leaves the object alone. Without a module an object contact changes
// nothing, and a world or sector contact applies the proposal unless the
// object inherits its parent's transform.
class ClCollisionManager {
  public:
    // Level set-up: new mover and partner records, then Init. 0, -4 without
    // memory for the records.
    static int32_t Create();
    // Forgets the world object, empties the cache and installs the default
    // per-contact callback; installs the preparations of collision grid and
    // world-sector records. 0.
    static int32_t Init(uint32_t context);
    // Init's work with no per-contact callback; the records are freed. 0.
    static int32_t Shutdown();
    // The frame pass (between the update walk and the second physics pass):
    // 0 with an empty cache, else the passes' result; clearCache empties the
    // cache afterwards.
    static int32_t Frame(bool clearCache);
    // The world tests and the pair tests of the cached objects, slot by
    // slot; the last world test's result.
    static int32_t RunFramePasses();

    static uint32_t GetWorldFlags();
    static void SetWorldFlags(uint32_t flags);
    static uint32_t GetObjectFlags();
    static void SetObjectFlags(uint32_t flags);
    // The level's world object the world tests use: the one held, else the
    // resource manager's (then held); null when the level has none.
    static ObWorld* GetWorldObject();
    // A world being destroyed: forgotten when it is the one held (null:
    // whatever is held).
    static void ForgetWorldObject(const ObBase* world);

    // Enters the object in the cache and writes its slot into it: 0 (also
    // when it is cached already), -3 for null, -6 when the cache is full
    // (its slot stays -1). An object whose slot names a slot that does not
    // hold it (left from before a level switch) is entered anew.
    static int32_t AddObject(ObPosition* object);
    // Frees the object's slot and sets its slot to -1: 0, or -6 when its
    // slot does not hold it (its slot is set to -1 all the same; no other
    // object's slot is freed), -3 for null.
    static int32_t RemoveObject(ObPosition* object);
    // Every cached object's slot -1, the cache empty.
    static void ClearObjects();
    static const ClCollCache* GetCache();

    // False for a dead object, and for an inactive one while the object
    // word asks for active objects.
    static bool IsCollidable(ObPosition* object);
    // Tested as a mover: it has 0x8000 or 0x80000, or it has moved.
    static bool IsMover(ObPosition* object);
    // The two objects never collide: either inherits its parent's transform
    // and they are related (the same, ancestor, descendant or siblings).
    static bool SkipPair(ObPosition* a, ObPosition* b);

    // The object's test against the world's sector objects and its model:
    // swept or static by the world word. 0, or a failing SetWorldMatrix.
    static int32_t CollideWithWorld(ObPosition* object);
    static int32_t CollideWithWorldSwept(ObPosition* object);
    static int32_t CollideWithWorldStatic(ObPosition* object);
    // The object's static test against every cached object, answered for
    // the object alone. 0.
    static int32_t CollideWithObjects(ObPosition* object);
    // The pass's object against the objects of one world sector (its queue,
    // null: none), the queue's iteration cursor kept as it was. 0.
    static int32_t CollideWithSectorObjects(EvEventQueue* sectorObjects, ClSectorPass* pass);

    // The segment from start to end (world space) against the object's
    // collision bounds and model: 6002 hit, 6001 miss, -3 without object or
    // bounds (nothing written). With info: its object B becomes the object
    // when its object A is empty, and its results receive the contacts.
    // extraFlags are added to the query's result flags. No per-contact
    // callback runs; the default one is installed afterwards.
    static int32_t GetRayContactInfo(const MpVector3D& start, const MpVector3D& end,
                                     ObPosition* object, ClContactInfo* info, uint32_t extraFlags);
    // Static test of the object's bounds against the world object's: 6003
    // on contact, 6001 otherwise, -3 without object or bounds, -3007 without
    // a world object. With info: object A becomes the object when empty,
    // object B the world object, its results (with the flags the caller
    // set) receive the contacts. Callback as GetRayContactInfo.
    static int32_t GetWorldContactInfo(ObPosition* object, ClContactInfo* info);
    // The installed per-contact callback: hands the record that owns the
    // results to its object A's module (ProcessContacts); contact 0 of the
    // record is the current contact. The module's answer, 0 without one.
    static int32_t DefaultContactCallback(ClContactResults* results);
};

// The engine's start-up, shutdown, frame and level set-up names.
inline int32_t ClCollisionManagerInit(uint32_t applicationValue) {
    return ClCollisionManager::Init(applicationValue);
}
inline void ClCollisionManagerShutDown() {
    ClCollisionManager::Shutdown();
}
inline int32_t ClCollisionManagerUpdate(uint32_t) {
    return ClCollisionManager::Frame(false);
}
inline int32_t ClCollisionManagerSetupLevel() {
    return ClCollisionManager::Create();
}
