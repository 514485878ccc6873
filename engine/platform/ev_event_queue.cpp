#include "engine/platform/ev_event_queue.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/util/ut_string.h"

#include <cstdio>

namespace {
// The objects the walk is inside (their update or their children's walk),
// innermost first (walks nest through children queues and nested frames).
struct RunningUpdate {
    ObBase* object;
    bool destroyed;
    RunningUpdate* outer;
};
RunningUpdate* g_running = nullptr;
EvObjectDumpSink g_dump = nullptr;

void Dump(uint32_t count, const ObBase* object) {
    char line[128];
    std::snprintf(line, sizeof line, "# %u,\t%s,\tType: %x,\tID: %x\n", count,
                  ObClassName(uint16_t(object->GetClass())), object->GetType(),
                  uint32_t(object->GetID()));
    g_dump(line);
}

// The walk leaves a dead object that no queue holds: the kill ends now.
int32_t Leave(RunningUpdate* running) {
    g_running = running->outer;
    if (running->destroyed)
        return 1;
    ObBase* object = running->object;
    if ((object->flags & OB_FLAG_DEAD) && (object->flags & OB_FLAG_QUEUED) == 0 &&
        !EvEventQueue::IsInsideUpdate(object)) {
        object->Kill();
        return 1;
    }
    return 0;
}
} // namespace

void EvEventQueue::SetObjectDumpSink(EvObjectDumpSink sink) {
    g_dump = sink;
}

void EvEventQueue::ObjectDestroyedDuringUpdate(const ObBase* object) {
    for (RunningUpdate* r = g_running; r != nullptr; r = r->outer)
        if (r->object == object)
            r->destroyed = true;
}

bool EvEventQueue::IsInsideUpdate(const ObBase* object) {
    for (const RunningUpdate* r = g_running; r != nullptr; r = r->outer)
        if (r->object == object && !r->destroyed)
            return true;
    return false;
}

int32_t EvEventQueue::AddObject(ObBase* object) {
    if (object == nullptr || (object->flags & OB_FLAG_QUEUED) || Insert(object) != 0)
        return OB_ERROR_ALREADY_QUEUED;
    object->flags |= OB_FLAG_QUEUED;
    return OB_RESULT_LATER;
}

int32_t EvEventQueue::RemoveObject(ObBase* object) {
    if (Remove(object) != 0)
        return OB_ERROR_NOT_QUEUED;
    object->flags &= ~OB_FLAG_QUEUED;
    object->parent = nullptr;
    if (object->flags & OB_FLAG_DEAD) {
        object->Kill();
        return OB_RESULT_DESTROYED;
    }
    return OB_RESULT_REMOVED;
}

int32_t EvEventQueue::UpdateObjects(EvEventQueue* queue, uint32_t frameArgument) {
    if (queue == nullptr)
        return 0;
    EvFrameState* frame = EvEventManager::Frame();
    const uint32_t now = EvEventManager::GetMilliseconds();
    int32_t result = 0;
    // A walk nested in another over the same queue leaves the outer cursor
    // where it was (following removals meanwhile).
    State outer;
    queue->SaveState(&outer);
    queue->Reset();
    ObBase* object = nullptr;
    while (queue->Next(&object) == 0) {
        if (object->frameStamp == now)
            continue; // updated in this frame already, in another queue
        if (object->flags & OB_FLAG_DEAD) {
            // Taken out, and so killed, by the queue holding it.
            if (object->parent != nullptr && object->parent->children == queue)
                object->parent->RemoveChild(object);
            else
                queue->RemoveObject(object);
            continue;
        }
        object->frameStamp = now;
        object->flags |= OB_FLAG_UPDATING;
        RunningUpdate running{object, false, g_running};
        g_running = &running;
        result = object->Update(frameArgument);
        ++frame->objectsUpdated;
        if (!running.destroyed) {
            object->flags &= ~OB_FLAG_UPDATING;
            if (g_dump != nullptr)
                Dump(frame->objectsUpdated, object);
            if (result >= 0 && object->children != nullptr)
                result = UpdateObjects(object->children, frameArgument);
        }
        Leave(&running);
        if (result == OB_RESULT_QUIT) {
            frame->quit = 1;
            break;
        }
    }
    queue->RestoreState(&outer);
    return result;
}
