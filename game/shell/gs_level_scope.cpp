/*
 * Keeps one fixed table of pointer slots and their reset functions: setters add to it while an
 * area is set up, and a clear runs the resets in order of registration, then starts again from
 * zero.
 */
#include "game/shell/gs_level_scope.h"

namespace {

constexpr int32_t kScopeFull = -6;

struct Entry {
    void* slot;
    GsLevelScopeReset reset;
};

struct Scope {
    Entry entries[GS_LEVEL_SCOPE_CAPACITY];
    uint32_t count = 0;
};

Scope& TheScope() {
    static Scope scope;
    return scope;
}

} // namespace

int32_t GsLevelScopeAdd(void* slot, GsLevelScopeReset reset) {
    Scope& scope = TheScope();
    // A slot set again keeps its one entry and its first reset.
    for (uint32_t i = 0; i < scope.count; ++i)
        if (scope.entries[i].slot == slot)
            return 0;
    if (scope.count >= GS_LEVEL_SCOPE_CAPACITY)
        return kScopeFull;
    scope.entries[scope.count++] = Entry{slot, reset};
    return 0;
}

void GsLevelScopeClear() {
    Scope& scope = TheScope();
    for (uint32_t i = 0; i < scope.count; ++i)
        scope.entries[i].reset(scope.entries[i].slot);
    scope.count = 0;
}

uint32_t GsLevelScopeCount() {
    return TheScope().count;
}
