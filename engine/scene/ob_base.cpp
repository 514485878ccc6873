#include "engine/scene/ob_base.h"

#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_handle.h"

#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"

#include <new>

ObBase::ObBase(uint32_t type, void* recordElement, const void* data, void* subList,
               RsElementCache** entries) {
    SetFromRecord(type, recordElement, data, subList, entries);
}

void ObBase::SetFromRecord(uint32_t type, void* recordElement, const void* data, void* subList,
                           RsElementCache** entries) {
    typeId = type;
    element = recordElement;
    classData = data;
    subRecords = subList;
    cacheEntries = entries;
    if (data == nullptr)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    priority = RsReadU16(bytes + 2);
    if (priority >= OB_PRIORITY_COUNT)
        priority = OB_PRIORITY_COUNT - 1;
    categoryMask = RsReadU32(bytes + 4);
    initScript = RsReadU32(bytes + 8);
    killScript = RsReadU32(bytes + 12);
    updateScript = RsReadU32(bytes + 16);
    const uint32_t dictionary = RsReadU32(bytes + 20);
    if (dictionary != 0xFFFFFFFF)
        RsResourceManager::LoadDictCleared(dictionary, this);
}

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

int32_t ObBase::Update(uint32_t) {
    return 0;
}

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
