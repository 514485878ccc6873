// The scene object's core: the dictionary every scene object is, with the
// fields the update queues use and the operations the engine calls.
//
// An object sits in at most one update queue at a time: its manager's queue
// (top-level objects) or its parent's children queue. The queue fields are
// the queue's to change (ev_event_queue.h); the rest of the scene object
// builds on this class.
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_dict.h"

#include <cstdint>

class EvEventQueue;
struct RsElementCache;

// Object flags.
enum : uint32_t {
    OB_FLAG_QUEUED = 0x2,          // in an update queue
    OB_FLAG_NEVER_QUEUE = 0x4,     // never to be queued
    OB_FLAG_UPDATING = 0x20000000, // set while its update runs
    OB_FLAG_DEAD = 0x80000000,     // killed; leaves its queue on the next walk
};

constexpr uint16_t OB_PRIORITY_COUNT = 64;

// Class codes of scene objects.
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
};

class ObBase : public UtDict {
  public:
    ObBase() = default;
    // From an object record: its type id (the record's resource id), the
    // element, the class data, the sub-record list (or null) and the cache
    // entries it keeps locked (null-terminated, or null; released when it
    // is unregistered).
    ObBase(uint32_t typeId, void* element, const void* classData, void* subRecords,
           RsElementCache** cacheEntries);
    // Leaves the queue that holds it and lets its children go (their parent
    // link and queued flag are cleared); the children queue goes with it.
    // Its script handle dies with it.
    virtual ~ObBase();
    ObBase(const ObBase&) = delete;
    ObBase& operator=(const ObBase&) = delete;

    // Marks the object dead: the next update walk takes it out of its
    // queue. The result is not used.
    virtual int32_t Kill();
    // Takes the child out of the children queue: 1001, 1002 when the child
    // was dead and has been killed, -1001 when it is not a child in the queue.
    virtual int32_t RemoveChild(ObBase* child);
    // One frame's update with the application value; -2001 asks the program
    // to quit. The core object has nothing to do: 0.
    virtual int32_t Update(uint32_t applicationValue);

    // Queues the child in this object's children queue (made on first use
    // from the current heap) and makes this object its parent: 1000,
    // -1002 when the child is already queued, never to be queued, or this
    // object itself or one of its ancestors, -4
    // without memory.
    int32_t AddChild(ObBase* child);
    ObBase* GetParent() const { return parent; }
    // From an object binding: its behaviour list (zero-terminated, or null)
    // and its user value.
    void SetBehaviourList(const ObjectBehaviour* list) { behaviours = list; }
    void SetUserValue(uint32_t value) { userValue = value; }
    int32_t GetID() const { return instanceId; }
    uint32_t GetIDKey() const { return instanceKey; }
    uint32_t GetType() const { return typeId; }
    uint32_t GetTypeKey() const { return typeKey; }
    virtual uint32_t GetClass() const { return OB_BASE; }
    EvEventQueue* GetChildren() const { return children; }

    // Takes the base fields from the class data: the update priority (u16
    // at 2), the category mask (u32 at 4), the init, kill and update
    // scripts (ids at 8, 12, 16) and, when the id at 20 names one, the
    // "DtFm" record that fills its dictionary.
    void SetFromRecord(uint32_t type, void* recordElement, const void* data, void* subList,
                       RsElementCache** entries);

    // Queue fields.
    ObBase* prev = nullptr;
    ObBase* next = nullptr;
    const void* queue = nullptr; // the queue holding it
    uint16_t priority = 0;       // its bucket, 0 to 63

    uint32_t flags = 0;
    uint32_t frameStamp = 0xFFFFFFFF; // engine milliseconds of its last update
    ObBase* parent = nullptr;
    EvEventQueue* children = nullptr;
    int32_t instanceId = -1;
    uint32_t instanceKey = 0xFFFFFFFF; // key id of its instance name
    const ObjectBehaviour* behaviours = nullptr;
    uint32_t userValue = 0;
    uint32_t typeId = 0xFFFFFFFF; // given at creation
    uint32_t typeKey = 0xFFFFFFFF;

    // From its object record and binding.
    void* element = nullptr;
    const void* classData = nullptr;
    void* subRecords = nullptr;
    RsElementCache** cacheEntries = nullptr;
    uint32_t categoryMask = 0;
    uint32_t initScript = 0xFFFFFFFF;
    uint32_t killScript = 0xFFFFFFFF;
    uint32_t updateScript = 0xFFFFFFFF;
    ObjectBindingCallback initCallback = nullptr;
    ObjectBindingCallback killCallback = nullptr;
};

// A new object of the class (0 to 10) built from its record as the
// ObBase constructor takes it, or null for another class or without memory.
ObBase* ObConstructFromRecord(uint16_t objectClass, uint32_t typeId, void* element,
                              const void* classData, void* subRecords,
                              RsElementCache** cacheEntries);
