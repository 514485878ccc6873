// The particle system of the graphics runtime.
#pragma once

#include <cstdint>

// Started and stopped by the graphics services: a stop on heap 0 releases
// the pools, on a level heap it forgets only that heap's share.
int32_t R0ParticlesStart(int32_t particles, int32_t emitters);
void R0ParticlesStop();
