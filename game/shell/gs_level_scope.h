// The level scope: the current-instance pointers of the shell's per-area
// objects (managers, interfaces, the logic object, lights, the music
// controller, the avatar's and cameras' globals). Those objects are made on
// the level heap by the area's init, which is reset at the switch, so each
// pointer registers here when it is set; ChangeLevel clears the scope once
// the engine took its request, and Exit_Engine after its clean-up. A
// cleared pointer is null until the next area sets it again; every user
// checks it.
//
// The registry itself is static storage (it outlives the level heaps).
#pragma once

#include <cstdint>

constexpr uint32_t GS_LEVEL_SCOPE_CAPACITY = 128;

using GsLevelScopeReset = void (*)(void* slot);

// Registers a slot with the function that nulls it (once per slot): 0, or
// -6 when the scope is full.
int32_t GsLevelScopeAdd(void* slot, GsLevelScopeReset reset);
// Nulls every registered slot and forgets them all.
void GsLevelScopeClear();
uint32_t GsLevelScopeCount();

// Registers a typed pointer and returns it unchanged, so a setter reads
//   g_manager = GsLevelScoped(&g_manager, new Manager);
template <typename T> T* GsLevelScoped(T** slot, T* value) {
    *slot = value;
    GsLevelScopeAdd(slot, [](void* at) { *static_cast<T**>(at) = nullptr; });
    return value;
}
