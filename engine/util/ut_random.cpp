#include "engine/util/ut_random.h"

namespace {
uint32_t g_state = 1;
}

int32_t UtRand() {
    g_state = g_state * 214013u + 2531011u;
    return int32_t((g_state >> 16) & 0x7FFF);
}

void UtSrand(uint32_t seed) {
    g_state = seed;
}
