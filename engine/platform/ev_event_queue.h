// Update queues: 64 priority buckets of scene objects linked through their
// own queue fields (ob_base.h), walked once a frame.
//
// A queue never owns its objects. An object is in one queue at most; every
// operation on an object another queue holds is refused and changes nothing.
#pragma once

#include "engine/scene/ob_base.h"
#include "engine/util/ut_priority_queue.h"

#include <cstdint>

// Receives the walk's dump lines.
using EvObjectDumpSink = void (*)(const char* line);

class EvEventQueue : public UtPriorityQueue<ObBase, OB_PRIORITY_COUNT> {
  public:
    EvEventQueue() = default;
    ~EvEventQueue() override = default;

    // Queues the object and sets its queued flag: 1000, or -1002 when it is
    // already queued.
    int32_t AddObject(ObBase* object);
    // Takes the object out, clearing its queued flag and parent link: 1001,
    // 1002 when it was dead and has been killed, -1001 when this queue does
    // not hold it.
    int32_t RemoveObject(ObBase* object);

    // Updates every object of the queue once in this frame, children queues
    // after their parent. Dead objects leave the queue (through their parent
    // when they have one), which finishes their kill. Returns the last
    // update's result, or -2001 at once when an update (at any depth) asks
    // to quit; other negative results do not stop the walk. A walk nested in
    // another over the same queue leaves the outer one's cursor intact.
    // While the walk is inside an object (its update or its children's
    // walk), a kill only marks it; a dead object that no queue holds when
    // the walk leaves it is destroyed then. An object destroyed during its
    // own update is left alone afterwards.
    static int32_t UpdateObjects(EvEventQueue* queue, uint32_t frameArgument);

    // Told by a scene object's destructor while its update runs.
    static void ObjectDestroyedDuringUpdate(const ObBase* object);
    // True while the walk is inside the object.
    static bool IsInsideUpdate(const ObBase* object);
    // Where the walk writes one line per updated object
    // ("# count,\tclass,\tType: type,\tID: id"); null (the default) writes
    // nothing.
    static void SetObjectDumpSink(EvObjectDumpSink sink);
};
