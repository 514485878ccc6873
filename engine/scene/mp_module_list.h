// The physics module list: up to 32 modules, called twice a frame in list
// order. A list is made in the heap current on the creating thread and
// records that heap's index; it goes with that heap (nothing frees it).
#pragma once

#include "engine/util/ut_array.h"

#include <cstdint>

class MpPhysicsModule;

constexpr uint32_t MP_MODULE_LIST_SIZE = 32;

enum : int32_t {
    MP_ERROR_NO_MEMORY = -4,
    MP_ERROR_NOT_FOUND = -5,
    MP_ERROR_FULL = -6,
    MP_ERROR_PENDING_EXISTS = -8000,
};

class MpModuleList : public UtArray<MpPhysicsModule*, MP_MODULE_LIST_SIZE, 1> {
  public:
    explicit MpModuleList(uint8_t heap) : heap(heap) {}
    ~MpModuleList() override = default;
    MpModuleList(const MpModuleList&) = delete;
    MpModuleList& operator=(const MpModuleList&) = delete;

    // 0 with the first slot holding the module, or -5 with index = count.
    int32_t Find(MpPhysicsModule* module, uint32_t* index) const;
    // 0 when listed already or appended; -6 when the list is full.
    int32_t AddUnique(MpPhysicsModule* module);
    // Takes the module out, moving the later ones down and nulling the slot
    // freed at the end: 0, or -5 when it is not listed.
    int32_t Remove(MpPhysicsModule* module);

    uint8_t heap; // the heap the list came from
};
