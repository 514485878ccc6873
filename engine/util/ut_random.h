// The process-wide pseudo-random generator (the C library's rand()/srand()
// contract, engine/host/host_random.h): integers 0 to 32767, the same
// sequence on every machine; seed 1 until seeded. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t UT_RAND_MAX = 32767;

int32_t UtRand();
void UtSrand(uint32_t seed);
