// The process-wide pseudo-random generator, the C library's rand()/srand()
// of the platform the system was written for: integers 0 to 32767 from a
// 15-bit linear congruential generator, the same sequence on every machine;
// seed 1 until seeded. Unsynchronised: main thread only. Engine code calls it
// as UtRand/UtSrand (engine/util/ut_random.h); the script machine's "random"
// native draws from it too.
#pragma once

#include <cstdint>

constexpr int32_t HOST_RAND_MAX = 32767;

int32_t HostRand();
void HostSrand(uint32_t seed);
