// Physics modules that record their frame calls into a fixed log (no
// allocation, so they may run with any heap current).
#pragma once

#include "engine/scene/mp_physics_manager.h"
#include "engine/scene/mp_physics_module.h"

#include <vector>

struct MpCallLog {
    enum : int { PRE = 1, POST = 2, UPDATE = 3 };
    int entries[256];
    int count = 0;
    void Add(int id, int call) {
        if (count < 256)
            entries[count++] = id * 10 + call;
    }
    void Clear() { count = 0; }
    // The log as a list (made on the caller's heap).
    std::vector<int> Calls() const { return std::vector<int>(entries, entries + count); }
};

class MpRecordingModule : public MpPhysicsModule {
  public:
    MpRecordingModule(int id, MpCallLog* log) : id(id), log(log) {}
    int32_t PreCollisionUpdate() override {
        log->Add(id, MpCallLog::PRE);
        if (victim != nullptr)
            victimResult = MpPhysicsManagerUnregisterModule(victim);
        return 0;
    }
    int32_t PostCollisionUpdate() override {
        log->Add(id, MpCallLog::POST);
        return 0;
    }

    int id;
    MpCallLog* log;
    // Unregistered during this module's PreCollisionUpdate, when set.
    MpPhysicsModule* victim = nullptr;
    int32_t victimResult = 1;
};
