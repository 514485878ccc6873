// What the particle pool gives the emitters (not for other callers).
#pragma once

#include "engine/graphics/r0_particles.h"

// True when the type index is in use and held by the definition.
bool R0ParticleTypeIsOf(int32_t index, const R0EmitterDefinition* definition);
// Sets the first free type up for the definition (its vertex list, the
// model's texture, the lifetime mode, the model or the quad routine) and
// records it in the definition: the index, or -1 when none is free.
int32_t R0ParticleTypeTake(R0EmitterDefinition* definition);
// Frees the type's vertex list and clears it, and the definition's type
// index when it names this type. Nothing for an index not in use or held by
// another definition.
void R0ParticleTypeRelease(int32_t index, R0EmitterDefinition* definition);
// Takes the free head (there must be one), links it at the live head and
// copies the type's template into it.
R0Particle* R0ParticleTakeFree(const R0ParticleType* type);
