#include "engine/scene/ob_base.h"

#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_handle.h"

#include <new>

ObBase::~ObBase() {
    if (flags & OB_FLAG_UPDATING)
        EvEventQueue::ObjectDestroyedDuringUpdate(this);
    // A script that kept the object's handle finds nothing from now on.
    R0HandleReleaseObject(this);
    if (queue != nullptr)
        static_cast<UtPriorityQueue<ObBase, 64>*>(const_cast<void*>(queue))->Remove(this);
    if (children != nullptr) {
        children->Reset();
        ObBase* child = nullptr;
        while (children->Next(&child) == 0) {
            children->Remove(child);
            child->parent = nullptr;
            child->flags &= ~OB_FLAG_QUEUED;
        }
        delete children;
        children = nullptr;
    }
}

int32_t ObBase::Kill() {
    flags |= OB_FLAG_DEAD;
    return 0;
}

int32_t ObBase::RemoveChild(ObBase* child) {
    if (child == nullptr || children == nullptr || child->parent != this)
        return -1001;
    return children->RemoveObject(child);
}

int32_t ObBase::Update(uint32_t) { return 0; }

int32_t ObBase::AddChild(ObBase* child) {
    if (child == nullptr || child == this)
        return -1002;
    if (child->flags & (OB_FLAG_QUEUED | OB_FLAG_NEVER_QUEUE))
        return -1002;
    // An ancestor never becomes a child: the hierarchy stays a tree.
    for (const ObBase* up = parent; up != nullptr; up = up->parent)
        if (up == child)
            return -1002;
    if (children == nullptr) {
        children = new (std::nothrow) EvEventQueue;
        if (children == nullptr)
            return -4;
    }
    const int32_t result = children->AddObject(child);
    if (result == 1000)
        child->parent = this;
    return result;
}
