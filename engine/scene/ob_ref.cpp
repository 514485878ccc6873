/*
 * Setting a reference goes through ObHandleOf, which makes the handle under the heap of the
 * object's own block, and reading one asks the handle table again each time.
 */
#include "engine/scene/ob_ref.h"

#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/scene/ob_base.h"

uint32_t ObHandleOf(ObBase* object) {
    if (object == nullptr)
        return 0;
    const uint32_t current = R0MemGetCurrentHeap();
    const uint32_t own = object->blockHeap;
    // An object that already has a handle needs no heap switch.
    if (own >= R0_HEAP_COUNT || own == current || R0HandleFind(object) != 0)
        return R0HandleCreateObject(object);
    // The table lives outside the engine heaps: only the heap the new handle
    // records changes.
    R0MemSetCurrentHeap(own);
    const uint32_t handle = R0HandleCreateObject(object);
    R0MemSetCurrentHeap(current);
    return handle;
}

void ObRef::Set(ObBase* object) {
    m_handle = ObHandleOf(object);
}

ObBase* ObRef::Get() const {
    return m_handle != 0 ? R0HandleResolveObject(m_handle) : nullptr;
}
