// Shared end of the tests that load and activate levels.
#pragma once

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/mg_message_manager.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_scripting_manager.h"

// What the activations left in the level heaps goes before the heaps; the
// caller's heap comes back and the resource manager starts afresh.
inline void RsEndLevelTest(R0HeapIndex heap) {
    ScScriptingManager::ResetLevel();
    MgMessageManager::DestroyLevel();
    EvEventManager::Forget();
    EvEventManager::Frame()->levelSwitchPending = 0;
    EvEventManager::Frame()->pendingLevel = 0xFFFF;
    R0MemSetCurrentHeap(heap);
    RsResourceManager::Reset();
    R0MemHeapReset(1);
    R0MemHeapReset(2);
}
