/*
 * Implements the common life of a scene object: filling it from a record, linking it into a
 * parent's children queue or the top-level queue, running its per-frame work and destroying it.
 * The queued flag and the parent links decide together whether an object is live, and moves
 * between parents go through the event queues so that both stay in step. An update runs
 * initialisation once, then the behaviour list, then the update script, and a negative result cuts
 * it short. Killing a queued object only marks it, so callers must look at the result codes before
 * touching an object again.
 */
#include "engine/scene/ob_base.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_scripting_manager.h"

#include <new>

namespace {

// The class data marks an absent dictionary with this same id, so SetFromRecord tests both kinds
// of id against it.
constexpr uint32_t NO_SCRIPT = 0xFFFFFFFF;
// Byte of the object element's header holding the type key.
constexpr uint32_t TYPE_KEY_OFFSET = 8;

// Indexed by class code, so the order must match the OB_BASE to OB_GROUP enum; the array size
// alone would not reveal two swapped names.
const char* const CLASS_NAMES[OB_CLASS_COUNT] = {
    "OB_BASE",  "OB_POSITION", "OB_DRAW",    "OB_ANIM",   "OB_CAMERA", "OB_LIGHT",
    "OB_WORLD", "OB_SPHERE",   "OB_EMITTER", "OB_SPLINE", "OB_GROUP",
};

// Walks a children queue without disturbing a walk in progress over it.
template <typename F> int32_t ForEachChild(EvEventQueue* children, F&& visit) {
    if (children == nullptr)
        return 0;
    EvEventQueue::State saved;
    children->SaveState(&saved);
    children->Reset();
    ObBase* child = nullptr;
    int32_t result = 0;
    // The result is tested before Next, so a non-zero value from visit ends the walk at once, and
    // the saved position is still restored below.
    while (result == 0 && children->Next(&child) == 0)
        result = visit(child);
    children->RestoreState(&saved);
    return result;
}

} // namespace

const char* ObClassName(uint16_t code) {
    return code < OB_CLASS_COUNT ? CLASS_NAMES[code] : "";
}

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
    if (recordElement != nullptr)
        typeKey = RsReadU32(static_cast<const uint8_t*>(recordElement) + TYPE_KEY_OFFSET);
    // Without class data a newly built object keeps its defaults: priority 0, no scripts and an
    // empty category mask.
    if (data == nullptr)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    priority = RsReadU16(bytes + 2);
    // A record's priority is clamped, so 200 becomes 63, whereas SetPriority refuses such a value.
    if (priority >= OB_PRIORITY_COUNT)
        priority = OB_PRIORITY_COUNT - 1;
    categoryMask = RsReadU32(bytes + 4);
    initScript = RsReadU32(bytes + 8);
    killScript = RsReadU32(bytes + 12);
    updateScript = RsReadU32(bytes + 16);
    const uint32_t dictionary = RsReadU32(bytes + 20);
    if (dictionary != NO_SCRIPT)
        RsResourceManager::LoadDictCleared(dictionary, this);
}

ObBase::~ObBase() {
    if (flags & OB_FLAG_UPDATING)
        EvEventQueue::ObjectDestroyedDuringUpdate(this);
    // A script that kept the object's handle finds nothing from now on.
    R0HandleReleaseObject(this);
    if (queue != nullptr)
        static_cast<UtPriorityQueue<ObBase, OB_PRIORITY_COUNT>*>(const_cast<void*>(queue))
            ->Remove(this);
    // The children are released, not killed: each is left unqueued and without a parent.
    // FinishKill deletes the queue itself, so this mainly serves an object destroyed without a
    // kill.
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
    // The walk (or whoever takes it out of its queue) finishes the kill.
    if ((flags & OB_FLAG_QUEUED) || EvEventQueue::IsInsideUpdate(this))
        return OB_RESULT_LATER;
    // Reached when a kill callback or kill script kills its own object again; returning here keeps
    // FinishKill from running twice.
    if (flags & OB_FLAG_KILLING)
        return OB_OK;
    return FinishKill();
}

int32_t ObBase::FinishKill() {
    flags |= OB_FLAG_KILLING;
    if (children != nullptr) {
        children->Reset();
        ObBase* child = nullptr;
        while (children->Next(&child) == 0) {
            // A dead child is destroyed by the removal itself and must not be touched again. A
            // living one comes out unqueued, because this object is no longer active, so its own
            // Kill can normally finish at once.
            if (RemoveChild(child) != OB_RESULT_DESTROYED)
                child->Kill();
        }
        delete children;
        children = nullptr;
    }
    if (killCallback != nullptr) {
        const ObjectBindingCallback callback = killCallback;
        // Cleared before the call, so nothing the callback sets off can find it still set and run
        // it a second time.
        killCallback = nullptr;
        callback(this, 0);
    }
    if (killScript != NO_SCRIPT)
        ScScriptingManager::RunScript(this, killScript);
    // This destroys the object, so it must stay the last step; no member may be read after it.
    RsResourceManager::UnregisterObject(this);
    return OB_OK;
}

int32_t ObBase::SetInitCallback(ObjectBindingCallback callback) {
    initCallback = callback;
    return OB_OK;
}
int32_t ObBase::SetKillCallback(ObjectBindingCallback callback) {
    killCallback = callback;
    return OB_OK;
}
// A running behaviour may call this. If it then returns OB_RESULT_GO_ON, RunBehaviours continues
// in the same frame with the first procedure of the new list.
int32_t ObBase::SetBehaviourList(const ObjectBehaviour* list) {
    behaviours = list;
    behaviourIndex = 0;
    return OB_OK;
}
int32_t ObBase::RewindBehaviourList() {
    behaviourIndex = 0;
    return OB_OK;
}
int32_t ObBase::TakeBehaviourList(const ObjectBehaviour** out) {
    if (out != nullptr)
        *out = behaviours;
    behaviours = nullptr;
    behaviourIndex = 0;
    return OB_OK;
}
int32_t ObBase::SetInitScript(uint32_t id) {
    initScript = id;
    return OB_OK;
}
int32_t ObBase::SetKillScript(uint32_t id) {
    killScript = id;
    return OB_OK;
}
int32_t ObBase::SetUpdateScript(uint32_t id) {
    updateScript = id;
    return OB_OK;
}

bool ObBase::IsActive() const {
    // One unqueued ancestor is enough to make the whole subtree below it inactive, even where the
    // children themselves are queued.
    for (const ObBase* o = this; o != nullptr; o = o->parent)
        if ((o->flags & OB_FLAG_QUEUED) == 0)
            return false;
    return true;
}

bool ObBase::WasUpdatedThisFrame() const {
    return (flags & OB_FLAG_UPDATING) == 0 && frameStamp == EvEventManager::GetMilliseconds();
}

uint16_t ObBase::GetEffectivePriority() const {
    const ObBase* top = this;
    while (top->parent != nullptr)
        top = top->parent;
    return top->priority;
}

int32_t ObBase::SetPriority(uint16_t p) {
    if (p == priority)
        return OB_OK;
    if (p >= OB_PRIORITY_COUNT)
        return OB_ERROR_OUT_OF_RANGE;
    if ((flags & OB_FLAG_QUEUED) == 0) {
        priority = p;
        return OB_OK;
    }
    if (flags & OB_FLAG_DEAD)
        return OB_ERROR_NOT_QUEUED;
    if (parent != nullptr) {
        // The priority selects the bucket within the queue, so it changes only while the object is
        // out of it; a failed removal leaves it as it was. The parent is remembered here and
        // written back before the object is added again.
        ObBase* const keep = parent;
        EvEventQueue* const siblings = keep->children;
        const int32_t removed =
            siblings != nullptr ? siblings->RemoveObject(this) : OB_ERROR_NOT_QUEUED;
        if (removed < 0)
            return removed;
        priority = p;
        parent = keep;
        return siblings->AddObject(this);
    }
    const int32_t removed = EvEventManager::DeactivateObject(this);
    if (removed < 0)
        return removed;
    priority = p;
    return EvEventManager::ActivateObject(this);
}

int32_t ObBase::SetParent(ObBase* p) {
    if (p != nullptr && p == parent)
        return OB_ERROR_ALREADY_QUEUED;
    int32_t result = OB_OK;
    if (parent != nullptr) {
        result = parent->RemoveChild(this);
        if (result == OB_RESULT_DESTROYED)
            return result; // it was dead; it may be gone
        parent = nullptr;
        if (result < 0)
            return result;
    }
    // AddChild refuses an object that still has a parent, hence the cleared link above. If the
    // object was active, RemoveChild has already activated it at the top level: AddChild takes it
    // out again, while a null p leaves it there.
    return p != nullptr ? p->AddChild(this) : result;
}

int32_t ObBase::AddChild(ObBase* child) {
    // Refusing an ancestor keeps the parent links free of cycles; the upward walks, such as
    // IsActive, would otherwise never end.
    if (child == nullptr || child == this || IsDescendantOf(child))
        return OB_ERROR_MISSING;
    if (children == nullptr) {
        children = new (std::nothrow) EvEventQueue;
        if (children == nullptr)
            return OB_ERROR_NO_MEMORY;
    }
    if (child->parent != nullptr || (child->flags & OB_FLAG_NEVER_QUEUE))
        return OB_ERROR_ALREADY_QUEUED;
    // The child has no parent at this point, so active means that it sits in the top-level queue.
    if (child->IsActive()) {
        const int32_t left = EvEventManager::DeactivateObject(child);
        if (left < 0)
            return left;
        if (left == OB_RESULT_DESTROYED)
            return OB_ERROR_ALREADY_QUEUED;
    }
    const int32_t result = children->AddObject(child);
    // The parent link is set only once the queue has accepted the child, so a failed add leaves it
    // null.
    if (result == OB_RESULT_LATER)
        child->parent = this;
    return result;
}

int32_t ObBase::RemoveChild(ObBase* child) {
    if (child == nullptr || children == nullptr)
        return OB_ERROR_MISSING;
    if (child->parent != this)
        return OB_ERROR_NOT_QUEUED;
    // Asked before the removal, because the answer depends on the queued flag and parent link that
    // the child has now.
    const bool active = child->IsActive();
    const int32_t result = children->RemoveObject(child);
    if (result == OB_RESULT_REMOVED && active)
        return EvEventManager::ActivateObject(child);
    return result;
}

uint32_t ObBase::GetChildCount() const {
    return children != nullptr ? children->GetCount() : 0;
}

int32_t ObBase::GetChildren(ObBase** array, uint32_t capacity) const {
    if (capacity < GetChildCount())
        return OB_ERROR_MISSING;
    uint32_t i = 0;
    return ForEachChild(children, [&](ObBase* child) {
        array[i++] = child;
        return 0;
    });
}

int32_t ObBase::ListChildren(UtList<ObBase*>* list) const {
    if (list == nullptr)
        return OB_ERROR_MISSING;
    // When an append fails, the children appended before it stay in the list.
    return ForEachChild(
        children, [&](ObBase* child) { return list->Append(child) != 0 ? OB_ERROR_NO_MEMORY : 0; });
}

bool ObBase::IsDescendantOf(const ObBase* o) const {
    if (o == nullptr)
        return false;
    for (const ObBase* up = parent; up != nullptr; up = up->parent)
        if (up == o)
            return true;
    return false;
}

int32_t ObBase::IsRelated(const ObBase* o) const {
    if (o == nullptr)
        return 0;
    if (o == this || IsDescendantOf(o) || IsAncestorOf(o))
        return 1;
    // Siblings count as related, but two top-level objects do not, although both their parents are
    // null.
    return parent != nullptr && o->parent == parent ? 1 : 0;
}

bool ObBase::IsInWorldSector() const {
    for (const ObBase* o = this; o != nullptr; o = o->parent)
        if (o->flags & OB_FLAG_IN_WORLD_SECTOR)
            return true;
    return false;
}

int32_t ObBase::Init(uint32_t frameArgument) {
    if (initCallback != nullptr)
        initCallback(this, static_cast<int32_t>(frameArgument));
    if (initScript != NO_SCRIPT)
        ScScriptingManager::RunScript(this, initScript);
    // Set last, so the callback and the script still see the object as uninitialised. The callback
    // can also choose the script, since initScript is read after it returns.
    flags |= OB_FLAG_INITIALISED;
    return OB_OK;
}

int32_t ObBase::Update(uint32_t frameArgument) {
    int32_t result;
    if ((flags & OB_FLAG_INITIALISED) == 0 && (result = Init(frameArgument)) < 0)
        return result;
    // A behaviour that kills the object ends the list with OB_OK, so the update script still runs
    // in that frame.
    if ((result = RunBehaviourList(frameArgument)) < 0)
        return result;
    return RunUpdateScript(frameArgument);
}

int32_t ObBase::RunBehaviourList(uint32_t frameArgument) {
    return RunBehaviours(&behaviours, &behaviourIndex, frameArgument);
}

int32_t ObBase::RunBehaviours(const ObjectBehaviour** list, int32_t* index,
                              uint32_t frameArgument) {
    if (list == nullptr || index == nullptr || *list == nullptr || *index < 0)
        return OB_OK;
    ObjectBehaviour procedure = (*list)[*index];
    while (procedure != nullptr) {
        // Advanced before the call, so the index already names the next procedure. With the list
        // A, B, null: A returns OB_RESULT_GO_ON and B runs in the same frame with the index at 2;
        // if B returns OB_RESULT_STAY, the index drops to 1 and B runs again next frame. If B goes
        // on instead, the index rests on the null and later frames run nothing.
        ++*index;
        const int32_t code = procedure(this, frameArgument);
        if (code == OB_RESULT_STOP)
            return OB_RESULT_QUIT;
        // A procedure may have killed the object or taken or replaced its
        // list (which rewinds the index): read both again.
        if (flags & OB_FLAG_DEAD)
            return OB_OK;
        switch (code) {
        case OB_RESULT_RESTART:
            *index = 0;
            break;
        case OB_RESULT_STAY:
            // The index is 0 here if the procedure replaced or rewound the list; the test keeps it
            // from going negative, which would stop the list for good.
            if (*index > 0)
                --*index;
            break;
        default:
            break;
        }
        if (code != OB_RESULT_GO_ON || *list == nullptr)
            return OB_OK;
        procedure = (*list)[*index];
    }
    return OB_OK;
}

int32_t ObBase::RunUpdateScript(uint32_t) {
    if (updateScript != NO_SCRIPT)
        ScScriptingManager::RunScript(this, updateScript);
    return OB_OK;
}
