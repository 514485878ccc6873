/*
 * Passes the engine's random calls straight to the host generator.
 */
#include "engine/util/ut_random.h"

#include "engine/host/host_random.h"

static_assert(UT_RAND_MAX == HOST_RAND_MAX);

int32_t UtRand() {
    return HostRand();
}

void UtSrand(uint32_t seed) {
    HostSrand(seed);
}
