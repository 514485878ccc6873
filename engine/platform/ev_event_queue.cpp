#include "engine/platform/ev_event_queue.h"

#include "engine/platform/ev_event_manager.h"

namespace {
// The objects whose updates are running, innermost first (walks nest
// through children queues and nested frames).
struct RunningUpdate {
    const ObBase* object;
    bool destroyed;
    RunningUpdate* outer;
};
RunningUpdate* g_running = nullptr;
} // namespace

void EvEventQueue::ObjectDestroyedDuringUpdate(const ObBase* object) {
    for (RunningUpdate* r = g_running; r != nullptr; r = r->outer)
        if (r->object == object)
            r->destroyed = true;
}

int32_t EvEventQueue::AddObject(ObBase* object) {
    if (object == nullptr || (object->flags & OB_FLAG_QUEUED) || Insert(object) != 0)
        return -1002;
    object->flags |= OB_FLAG_QUEUED;
    return 1000;
}

int32_t EvEventQueue::RemoveObject(ObBase* object) {
    if (Remove(object) != 0)
        return -1001;
    object->flags &= ~OB_FLAG_QUEUED;
    object->parent = nullptr;
    if (object->flags & OB_FLAG_DEAD) {
        object->Kill();
        return 1002;
    }
    return 1001;
}

int32_t EvEventQueue::UpdateObjects(EvEventQueue* queue, uint32_t applicationValue) {
    if (queue == nullptr)
        return 0;
    EvFrameState* frame = EvEventManager::Frame();
    const uint32_t now = EvEventManager::GetMilliseconds();
    int32_t result = 0;
    queue->Reset();
    ObBase* object = nullptr;
    while (queue->Next(&object) == 0) {
        if (object->frameStamp == now)
            continue; // updated in this frame already, in another queue
        if (object->flags & OB_FLAG_DEAD) {
            if (object->parent != nullptr)
                object->parent->RemoveChild(object);
            // Whatever the parent did, a dead object does not stay here.
            if (queue->Holds(object))
                queue->RemoveObject(object);
            continue;
        }
        object->frameStamp = now;
        object->flags |= OB_FLAG_UPDATING;
        RunningUpdate running{object, false, g_running};
        g_running = &running;
        result = object->Update(applicationValue);
        g_running = running.outer;
        ++frame->objectsUpdated;
        if (running.destroyed) {
            if (result == OB_RESULT_QUIT) {
                frame->quit = 1;
                return OB_RESULT_QUIT;
            }
            continue;
        }
        object->flags &= ~OB_FLAG_UPDATING;
        if (result >= 0 && object->children != nullptr)
            result = UpdateObjects(object->children, applicationValue);
        if (result == OB_RESULT_QUIT) {
            frame->quit = 1;
            return OB_RESULT_QUIT;
        }
    }
    return result;
}
