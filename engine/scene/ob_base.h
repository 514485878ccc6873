// The root of every scene object: the dictionary every scene object is, with
// its identity, its place in the update tree, its per-frame procedures and
// scripts, its parent and its children.
//
// An object sits in at most one update queue at a time: its manager's queue
// (top-level objects) or its parent's children queue. The queue fields are
// the queue's to change (ev_event_queue.h).
//
// Life cycle: created (flags 0), queued (activated, or adopted by a parent),
// initialised at its first update, updated once per frame while in the live
// tree, killed. Kill on a queued object only marks it dead; the next walk
// takes it out of its queue and finishes the kill, which destroys it through
// the resource manager (RsResourceManager::UnregisterObject). An unqueued
// object is destroyed at once, unless the update walk is inside it.
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_list.h"

#include <cstdint>

class EvEventQueue;
struct RsElementCache;

// Object flags of the object layer (positioned objects and drawables add
// their own bits).
enum : uint32_t {
    OB_FLAG_INITIALISED = 0x1,       // Init has run
    OB_FLAG_QUEUED = 0x2,            // in an update queue
    OB_FLAG_NEVER_QUEUE = 0x4,       // never to be queued
    OB_FLAG_IN_WORLD_SECTOR = 0x200, // sorted into a world sector
    OB_FLAG_UPDATING = 0x20000000,   // set while its update runs
    OB_FLAG_KILLING = 0x40000000,    // Kill is under way
    OB_FLAG_DEAD = 0x80000000,       // to be destroyed
};

constexpr uint16_t OB_PRIORITY_COUNT = 64;

// Class codes of scene objects (GetClass).
enum : uint16_t {
    OB_BASE = 0,
    OB_POSITION = 1,
    OB_DRAW = 2,
    OB_ANIM = 3,
    OB_CAMERA = 4,
    OB_LIGHT = 5,
    OB_WORLD = 6,
    OB_SPHERE = 7,
    OB_EMITTER = 8,
    OB_SPLINE = 9,
    OB_GROUP = 10,
    OB_CLASS_COUNT = 11,
};

// The class mask bit of a class: 1 << (code + 3), none for OB_BASE or a code
// out of range. A mask holds the bits of the class and of its bases.
constexpr uint32_t ObClassMaskBit(uint16_t code) {
    return code == OB_BASE || code >= OB_CLASS_COUNT ? 0u : 1u << (code + 3);
}
enum : uint32_t {
    OB_MASK_POSITION = ObClassMaskBit(OB_POSITION), // has a transform
    OB_MASK_DRAW = ObClassMaskBit(OB_DRAW),
    OB_MASK_WORLD = ObClassMaskBit(OB_WORLD),
    OB_MASK_SPLINE = ObClassMaskBit(OB_SPLINE),
};
// "OB_BASE" to "OB_GROUP"; "" for a code out of range.
const char* ObClassName(uint16_t code);

class ObBase : public UtDict {
  public:
    ObBase() = default;
    // From an object record: its type id (the record's resource id), the
    // element, the class data, the sub-records (or null) and the cache
    // entries it keeps locked (null-terminated, or null; released when it is
    // destroyed).
    ObBase(uint32_t typeId, void* element, const void* classData, void* subRecords,
           RsElementCache** cacheEntries);
    // Leaves the queue that holds it and lets its children go (their parent
    // link and queued flag are cleared); the children queue goes with it.
    // Its script handle dies with it.
    virtual ~ObBase();
    ObBase(const ObBase&) = delete;
    ObBase& operator=(const ObBase&) = delete;

    // Sets dead. Queued (or while the update walk is inside it): 1000, the
    // walk finishes the kill. Else, unless a kill is under way (0): takes and
    // kills every child, runs the kill callback and the kill script, and
    // destroys the object through the resource manager; 0. The object must
    // not be used after a kill that returned 0.
    virtual int32_t Kill();
    int32_t SetInitCallback(ObjectBindingCallback callback);
    int32_t SetKillCallback(ObjectBindingCallback callback);
    // The list (zero-terminated, or null) from its first procedure.
    int32_t SetBehaviourList(const ObjectBehaviour* list);
    int32_t RewindBehaviourList();
    // Hands the list out (when out is given) and clears list and index.
    int32_t TakeBehaviourList(const ObjectBehaviour** out);
    int32_t SetInitScript(uint32_t id);
    int32_t SetKillScript(uint32_t id);
    int32_t SetUpdateScript(uint32_t id);

    int32_t GetID() const { return instanceId; }
    uint32_t GetIDKey() const { return instanceKey; }
    uint32_t GetType() const { return typeId; }
    // The object record's type key: the header word at byte 8 of its element.
    uint32_t GetTypeKey() const { return typeKey; }
    virtual uint32_t GetClass() const { return OB_BASE; }
    uint32_t GetFlags() const { return flags; }
    uint32_t GetClassMask() const { return classMask; }
    uint16_t GetResourceID() const { return uint16_t(typeId & 0xFFFF); }
    // In the live update tree: queued, and its parent (if any) active.
    bool IsActive() const;
    // Stamped with the current frame and not updating now.
    bool WasUpdatedThisFrame() const;
    // The top-level ancestor's priority.
    uint16_t GetEffectivePriority() const;
    uint16_t GetPriority() const { return priority; }
    // 0; -6 for 64 and above; -1001 when queued and dead; or the result of
    // re-queueing it in the same queue.
    int32_t SetPriority(uint16_t p);
    uint32_t GetCategoryMask() const { return categoryMask; }
    int32_t TestCategoryMask(uint32_t mask) const { return (mask & categoryMask) != 0 ? 1 : 0; }
    uint32_t GetUserValue() const { return userValue; }
    int32_t SetUserValue(uint32_t value) {
        userValue = value;
        return 0;
    }
    ObBase* GetParent() const { return parent; }
    // Moves the object under p (null: to no parent, unqueued): -1002 for
    // the parent it has, else the removal's failure or 1002, else p's
    // AddChild result (the removal's result for a null p).
    int32_t SetParent(ObBase* p);
    // -3 for null, itself or an ancestor; -4 without memory for the children
    // queue; -1002 when it has a parent or cannot be queued; an active child
    // leaves the update tree first; 1000.
    virtual int32_t AddChild(ObBase* child);
    // -3 for null or without children; -1001 when it is not a child here;
    // 1002 when it was dead and got killed; an active child goes on at the
    // top level (the activation's result), else 1001.
    virtual int32_t RemoveChild(ObBase* child);
    uint32_t GetChildCount() const;
    // The children in queue order: 0, -3 when capacity is below the count
    // (nothing written).
    int32_t GetChildren(ObBase** array, uint32_t capacity) const;
    // Appends the children in queue order: 0, or the first failure (-4).
    int32_t ListChildren(UtList<ObBase*>* list) const;
    EvEventQueue* GetChildQueue() const { return children; }
    bool IsDescendantOf(const ObBase* o) const;
    bool IsAncestorOf(const ObBase* o) const { return o != nullptr && o->IsDescendantOf(this); }
    int32_t IsRelated(const ObBase* o) const;
    bool IsInWorldSector() const;

    // Init callback (object, argument), init script, initialised; 0.
    virtual int32_t Init(uint32_t frameArgument);
    // One frame: Init when not initialised, the behaviours, the update
    // script; the first negative result is returned (-2001 asks the program
    // to quit).
    virtual int32_t Update(uint32_t frameArgument);
    void SetClassBits(uint32_t bits) { classMask |= bits; }
    void ClearClassBits(uint32_t bits) { classMask &= ~bits; }
    int32_t RunBehaviourList(uint32_t frameArgument);
    // Runs procedures from the index: 1101 goes on in this frame, 1102
    // restarts the list next frame, 1104 runs the same procedure next frame,
    // 1199 returns -2001. List and index are re-read after every call; the
    // run stops when the list is gone or the object dead. 0.
    int32_t RunBehaviours(const ObjectBehaviour** list, int32_t* index, uint32_t frameArgument);
    int32_t RunUpdateScript(uint32_t frameArgument);

    // Takes the base fields from the class data: the update priority (u16
    // at 2, 63 at most), the category mask (u32 at 4), the init, kill and
    // update scripts (ids at 8, 12, 16) and, when the id at 20 names one,
    // the "DtFm" record that fills its dictionary; the type key from the
    // element's header.
    void SetFromRecord(uint32_t type, void* recordElement, const void* data, void* subList,
                       RsElementCache** entries);

    // Queue fields.
    ObBase* prev = nullptr;
    ObBase* next = nullptr;
    const void* queue = nullptr; // the queue holding it
    uint16_t priority = 0;       // its bucket, 0 to 63

    int32_t instanceId = -1;
    uint32_t instanceKey = 0xFFFFFFFF; // key id of its instance name
    uint32_t typeId = 0xFFFFFFFF;      // given at creation
    uint32_t flags = 0;
    uint32_t classMask = 0;
    uint32_t categoryMask = 0;
    ObjectBindingCallback initCallback = nullptr;
    ObjectBindingCallback killCallback = nullptr;
    const ObjectBehaviour* behaviours = nullptr;
    int32_t behaviourIndex = 0;
    uint32_t frameStamp = 0xFFFFFFFF; // engine milliseconds of its last update
    ObBase* parent = nullptr;
    EvEventQueue* children = nullptr;
    void* element = nullptr; // its object record
    const void* classData = nullptr;
    void* subRecords = nullptr;
    RsElementCache** cacheEntries = nullptr;
    uint32_t initScript = 0xFFFFFFFF;
    uint32_t updateScript = 0xFFFFFFFF;
    uint32_t killScript = 0xFFFFFFFF;
    uint32_t userValue = 0;
    uint32_t typeKey = 0xFFFFFFFF;
    // The level slot whose id map holds it (the resource manager's).
    int32_t registeredSlot = -1;
    // The heap of its own block; 255 when no engine heap gave it.
    uint8_t blockHeap = 255;

  private:
    // The rest of Kill once the object is out of every queue.
    int32_t FinishKill();
    friend class EvEventQueue;
};

// A new object of the class (0 to 10) built from its record as the ObBase
// constructor takes it, or null for another class or without memory.
ObBase* ObConstructFromRecord(uint16_t objectClass, uint32_t typeId, void* element,
                              const void* classData, void* subRecords,
                              RsElementCache** cacheEntries);
