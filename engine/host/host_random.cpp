/*
 * Steps one shared 32-bit state; from seed 1 it first yields 41.
 */
#include "engine/host/host_random.h"

namespace {
uint32_t g_state = 1;
}

int32_t HostRand() {
    g_state = g_state * 214013u + 2531011u;
    return int32_t((g_state >> 16) & HOST_RAND_MAX);
}

void HostSrand(uint32_t seed) {
    g_state = seed;
}
