// Update queues: 64 priority buckets of scene objects linked through their
// own queue fields (ob_base.h), walked once a frame.
//
// A queue never owns its objects. An object is in one queue at most; every
// operation on an object another queue holds is refused and changes nothing.
#pragma once

#include "engine/scene/ob_base.h"
#include "engine/util/ut_priority_queue.h"

#include <cstdint>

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
    // when they have one). Returns the last update's result, or -2001 at once
    // when an update (at any depth) asks to quit; other negative results do
    // not stop the walk.
    // An object destroyed during its own update is left alone afterwards.
    static int32_t UpdateObjects(EvEventQueue* queue, uint32_t applicationValue);

    // Told by a scene object's destructor while its update runs.
    static void ObjectDestroyedDuringUpdate(const ObBase* object);
};
