// The process-wide pseudo-random generator (the C library's rand()/srand()
// contract): integers 0 to 32767 from a 15-bit linear congruential generator,
// the same sequence on every machine; seed 1 until seeded. Unsynchronised:
// main thread only.
#pragma once

#include <cstdint>

constexpr int32_t UT_RAND_MAX = 32767;

int32_t UtRand();
void UtSrand(uint32_t seed);
