// The libFuzzer entry of one target, chosen when built (MEADOW_FUZZ_TARGET:
// the target's name).
#include "tests/fuzz/fz_target.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FzTarget* target = [] {
        const FzTarget* found = FzFindTarget(MEADOW_FUZZ_TARGET);
        if (found == nullptr) {
            std::fprintf(stderr, "fuzz: no target %s\n", MEADOW_FUZZ_TARGET);
            std::abort();
        }
        return found;
    }();
    return target->entry(data, size);
}
