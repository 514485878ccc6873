// Emitter definitions (records of kind 9), emitter instances, emission in
// 15 ms steps and the new particle.
#include "engine/graphics/r0_particles.h"
#include "engine/graphics/r0_particles_local.h"

#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Record data begins right after the record header, so offsets into a definition are counted from
// here.
constexpr uint32_t kHeader = sizeof(RsRecord);
// Emitter time is kept in steps, not milliseconds: a 30 ms frame adds about 2.0.
constexpr float kStepsPerMs = 0.06666667f;     // one step is 15 ms
// A rate of 200 particles per second divided by this gives about 3 per step.
constexpr float kMsPerStep = 66.66667f;        // particles per second to per step
constexpr float kHalfPi = 1.5707963267948966f; // quarter turn
constexpr float kSpeedUnits = 0.001f;          // speed per second to per millisecond
constexpr size_t kAlign = alignof(std::max_align_t);

// Rounds up to the next multiple of the strictest alignment and leaves exact multiples, 0
// included, as they are. With an alignment of 16, a size of 20 becomes 35 / 16 * 16 = 32.
size_t AlignUp(size_t size) {
    return (size + kAlign - 1) / kAlign * kAlign;
}

// rand() mod m, 0 for a modulus of 0 (no random part).
int32_t RandomMod(int64_t modulus) {
    // This must come before the remainder below, which would otherwise divide by zero.
    if (modulus == 0)
        return 0;
    return int32_t(int64_t(UtRand()) % modulus);
}

// A float field used as an integer modulus; 0 when it is no number or out
// of range.
int64_t FloatModulus(float value) {
    // The test is negated so that a NaN, which fails every comparison, also ends here instead of
    // reaching the integer conversion.
    if (!(std::fabs(value) < 2147483648.0f))
        return 0;
    // The fraction is dropped, so 0.7 becomes 0, which RandomMod takes as no random part.
    return int64_t(value);
}

} // namespace

// ---- Definitions ----

int32_t R0EmitterPrepare(RsRecord* record, uint32_t bytes) {
    // The header and the fixed part must be there in full before anything is read from them.
    if (record == nullptr || bytes < kHeader + sizeof(R0EmitterDefinitionStored))
        return RS_ERR_CONVERT;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(record) + kHeader;
    const uint32_t size = bytes - kHeader;
    R0EmitterDefinitionStored stored;
    // Copied out instead of read through a cast pointer, so the record data needs no particular
    // alignment.
    std::memcpy(&stored, data, sizeof stored);
    // Each spawn point takes 16 bytes. The sum is made in 64 bits, so a large count cannot wrap
    // round and pass the size check.
    const uint64_t pointsEnd =
        uint64_t(R0_EMITTER_SPAWN_POINTS_AT) + uint64_t(stored.spawnPointCount) * 16;
    if (pointsEnd > size)
        return RS_ERR_CONVERT;
    // The model record that follows the spawn points, when there is one.
    const uint32_t rest = size - uint32_t(pointsEnd);
    uint64_t modelBytes = 0;
    // A tail shorter than a record header is ignored and the definition simply has no model. A
    // longer tail must be a model record that fits into it, or the whole record is refused.
    if (rest >= kHeader) {
        RsRecord header;
        std::memcpy(&header, data + pointsEnd, kHeader);
        modelBytes = RsRecordClaimedBytes(&header);
        if (header.kind != RS_RECORD_MODEL || modelBytes > rest)
            return RS_ERR_CONVERT;
    }

    // Definition, spawn points and model record share one allocation, each starting at an aligned
    // offset. With an alignment of 16, three points take 48 bytes and the model record follows
    // directly; with no points both offsets are equal.
    const size_t pointsAt = AlignUp(sizeof(R0EmitterDefinition));
    const size_t modelAt = pointsAt + AlignUp(size_t(stored.spawnPointCount) * 16);
    const size_t total = modelAt + size_t(modelBytes);
    void* block = R0MemAllocZeroed(uint32_t(total));
    if (block == nullptr)
        return RS_ERR_NO_MEMORY;
    // Constructed in place inside the larger block, so it must be ended with an explicit
    // destructor call and R0MemFree, as R0EmitterReleaseDefinition does, and never with delete.
    auto* definition = new (block) R0EmitterDefinition();
    uint8_t* raw = static_cast<uint8_t*>(block);
    definition->stored = stored;
    if (stored.spawnPointCount > 0) {
        definition->spawnPoints = reinterpret_cast<R0EmitterSpawnPoint*>(raw + pointsAt);
        std::memcpy(definition->spawnPoints, data + R0_EMITTER_SPAWN_POINTS_AT,
                    size_t(stored.spawnPointCount) * 16);
    }
    if (modelBytes > 0) {
        std::memcpy(raw + modelAt, data + pointsEnd, size_t(modelBytes));
        definition->modelRecord = reinterpret_cast<RsRecord*>(raw + modelAt);
    }
    // The link back to the record lets the release clear the record's pointer to this block.
    definition->record = record;
    // No particle type is held yet; R0EmitterCreate takes one when an emitter needs it.
    definition->particleType = R0_PARTICLE_NONE;
    RsRecordSetNative(record, definition);
    return 0;
}

R0EmitterDefinition* R0EmitterDefinitionOf(const RsRecord* record) {
    // The native pointer is untyped, so the kind has to be checked before the cast below gives it
    // a type.
    if (record == nullptr || record->kind != RS_RECORD_EMITTER || !RsRecordIsPrepared(record))
        return nullptr;
    return static_cast<R0EmitterDefinition*>(RsRecordGetNative(record));
}

void R0EmitterReleaseDefinition(R0EmitterDefinition* definition) {
    if (definition == nullptr)
        return;
    // The old count decides: 3 drops to 2 and returns, while 1 and 0 both go on to the teardown.
    // Accepting 0 lets a failed creation release a definition that no emitter ever referred to.
    const uint16_t was = definition->references;
    if (was > 0)
        --definition->references;
    if (was > 1)
        return;
    R0ParticleTypeRelease(definition->particleType, definition);
    // The model goes before the memory, because the model record it was made from lies in the
    // definition's block.
    if ((definition->ownership & R0_EMITTER_OWNS_MODEL) != 0) {
        R0ModelDestroy(definition->model);
        definition->model = nullptr;
        definition->ownership &= uint16_t(~R0_EMITTER_OWNS_MODEL);
    }
    // The spawn points share the definition's block.
    if ((definition->ownership & R0_EMITTER_OWNS_MEMORY) != 0) {
        // Cleared first, so the record is not left pointing at freed memory.
        if (definition->record != nullptr)
            RsRecordSetNative(definition->record, nullptr);
        definition->~R0EmitterDefinition();
        R0MemFree(definition);
    }
}

// ---- Instances ----

R0Emitter* R0EmitterCreateFromResource(RsRecord* record) {
    if (record == nullptr || record->kind != RS_RECORD_EMITTER || RsRecordPrepare(record) < 0)
        return nullptr;
    R0EmitterDefinition* definition = R0EmitterDefinitionOf(record);
    if (definition == nullptr)
        return nullptr;
    // The model is made once and shared by later emitters of the definition. If making it fails,
    // the emitter is still created and the next call tries again.
    if (definition->model == nullptr && definition->modelRecord != nullptr) {
        // The model lives as long as the definition: on the definition's heap.
        const R0HeapIndex heap = R0MemGetCurrentHeap();
        // The current heap is global state, so it is switched for this one call and put back at
        // once.
        R0MemSetCurrentHeap(R0HeapIndex(R0MemGetBlockHeap(definition)));
        R0Model* model = R0ModelCreate(definition->modelRecord, nullptr);
        R0MemSetCurrentHeap(heap);
        for (int32_t i = 0; model != nullptr && i < R0ModelGetMaterialCount(model); ++i) {
            R0Material* material = R0ModelGetMaterial(model, i);
            if (PR_Material* entry = R0MaterialAt(material->entryIndex))
                entry->alpha = 255;
        }
        definition->model = model;
        if (model != nullptr)
            definition->ownership |= R0_EMITTER_OWNS_MODEL;
    }
    R0Emitter* emitter = R0EmitterCreate(definition);
    if (emitter == nullptr) {
        // Without references no emitter will ever release this definition, so it is released here.
        // One that other emitters use is left alone.
        if (definition->references == 0)
            R0EmitterReleaseDefinition(definition);
        return nullptr;
    }
    // Counted only after the emitter exists; R0EmitterDestroy gives this reference back.
    ++definition->references;
    return emitter;
}

R0Emitter* R0EmitterCreate(R0EmitterDefinition* definition) {
    if (definition == nullptr)
        return nullptr;
    int32_t type = definition->particleType;
    // The index alone is not enough, since the type may have been released and taken by another
    // definition. Emitters of one definition share its type while it still holds it.
    const bool ownType = R0ParticleTypeIsOf(type, definition);
    if (!ownType) {
        type = R0ParticleTypeTake(definition);
        if (type < 0)
            return nullptr;
    }
    auto* emitter = static_cast<R0Emitter*>(R0MemAllocZeroed(sizeof(R0Emitter)));
    const uint16_t points = definition->stored.spawnPointCount;
    // Accumulators exist only for definitions with a rate per point. Without them,
    // EmitFromSpawnPoints gives each point one particle a time.
    const bool rates = (definition->stored.flags & R0_EMITTER_POINT_RATES) != 0 && points > 0;
    float* accumulators =
        rates ? static_cast<float*>(R0MemAllocZeroed(uint32_t(points) * sizeof(float))) : nullptr;
    // Either allocation failing undoes both. A type taken in this call is handed back only when
    // nothing refers to the definition; one held before the call is kept.
    if (emitter == nullptr || (rates && accumulators == nullptr)) {
        R0MemFree(emitter);
        R0MemFree(accumulators);
        if (!ownType && definition->references == 0)
            R0ParticleTypeRelease(type, definition);
        return nullptr;
    }
    emitter->definition = definition;
    emitter->type = type;
    emitter->accumulators = accumulators;
    R0EmitterReload(emitter);
    // A stored rate of 100 per second gives about 1.5 per step. R0EmitterReload does not touch
    // this value, so a rate set later survives a reset.
    emitter->perStep = float(definition->stored.rate) / kMsPerStep;
    // Measured in steps, so 1.0 stands for 15 ms.
    emitter->stepLength = 1.0f;
    return emitter;
}

void R0EmitterReload(R0Emitter* emitter) {
    if (emitter == nullptr || emitter->definition == nullptr)
        return;
    const R0EmitterDefinitionStored& stored = emitter->definition->stored;
    // Overwriting the flags also drops a stop set at run time by R0EmitterStop or by an expired
    // lifetime, unless the stored flags carry it.
    emitter->flags = stored.flags;
    emitter->direction = MpVector3D(stored.direction[0], stored.direction[1], stored.direction[2]);
    // The live count keeps counting the particles still alive: they lower
    // it when they die.
    emitter->remaining = stored.lifetime;
    emitter->time = 0;
}

int32_t R0EmitterReset(R0Emitter* emitter) {
    // Without a particle type a restarted emitter could emit nothing, so its state is left as it
    // is and the caller is told.
    if (emitter == nullptr || emitter->definition == nullptr ||
        emitter->definition->particleType < 0)
        return R0_EMITTER_NO_TYPE;
    R0EmitterReload(emitter);
    return 0;
}

void R0EmitterSetRate(R0Emitter* emitter, int32_t particlesPerSecond) {
    if (emitter != nullptr)
        emitter->perStep = float(particlesPerSecond) / kMsPerStep;
}

void R0EmitterStop(R0Emitter* emitter) {
    if (emitter != nullptr)
        emitter->flags |= R0_EMITTER_STOPPED;
}

void R0EmitterKillParticles(R0Emitter* emitter) {
    if (emitter == nullptr || R0Particles.particles == nullptr)
        return;
    // The live list holds the particles of all emitters, so it is walked in full and filtered by
    // owner.
    for (int32_t i = R0Particles.liveHead; i != R0_PARTICLE_NONE;) {
        // Read before the particle is freed, because freeing it may relink this field.
        const int32_t next = R0Particles.particles[i].next;
        if (R0Particles.particles[i].emitter == emitter)
            R0ParticleFree(i);
        i = next;
    }
}

void R0EmitterSetCallback(R0Emitter* emitter, R0ParticleCallback routine, void* emitterObject) {
    // The callback is stored with the particle type, not with the emitter, so it is shared by the
    // emitters that use the same type.
    R0ParticleType* type = emitter != nullptr ? R0ParticleTypeAt(emitter->type) : nullptr;
    if (type == nullptr || type->particle.inUse == 0)
        return;
    type->particle.callback = routine;
    type->particle.emitterObject = emitterObject;
    // The flag must agree with the pointer: set with a routine, cleared without one.
    if (routine != nullptr)
        type->particle.flags |= R0_PARTICLE_CALLBACK_CALL;
    else
        type->particle.flags &= ~uint32_t(R0_PARTICLE_CALLBACK_CALL);
}

R0EmitterDefinition* R0EmitterGetDefinition(const R0Emitter* emitter) {
    return emitter != nullptr ? emitter->definition : nullptr;
}

void R0EmitterDestroy(R0Emitter* emitter) {
    if (emitter == nullptr)
        return;
    // Particles hold a pointer to their emitter, so they must go before it is freed, and before
    // the release below can give up their type.
    R0EmitterKillParticles(emitter);
    R0EmitterReleaseDefinition(emitter->definition);
    if (emitter->mask != nullptr)
        R0BitmapFree(emitter->mask);
    R0MemFree(emitter->accumulators);
    R0MemFree(emitter);
}

// ---- Emission ----

namespace {

// Emits up to count particles at the point; stops at an empty pool.
void EmitAt(R0Emitter* emitter, int32_t count, const MpVector3D& point, const R0Matrix& matrix) {
    // One failure ends the loop, as the same conditions would refuse the remaining particles too.
    // A count of 0 emits nothing.
    for (int32_t i = 0; i < count; ++i)
        if (R0ParticleEmit(emitter, &point, &matrix) < 0)
            return;
}

// A random point of the box of the first three spawn points.
MpVector3D BoxPoint(const R0EmitterDefinition& definition, const MpVector3D& scale,
                    const R0Matrix& matrix) {
    // Reads three points without checking, so the caller must make sure that at least three exist.
    const R0EmitterSpawnPoint* p = definition.spawnPoints;
    float lowX = p[0].x, highX = p[0].x, lowZ = p[0].z, highZ = p[0].z;
    for (int i = 1; i < 3; ++i) {
        lowX = std::fmin(lowX, p[i].x);
        highX = std::fmax(highX, p[i].x);
        lowZ = std::fmin(lowZ, p[i].z);
        highZ = std::fmax(highZ, p[i].z);
    }
    const R0EmitterDefinitionStored& s = definition.stored;
    MpVector3D local;
    // The points only bound the box in x and z. Between 0 and 10 a draw of 51 gives 51 / 255 * 10
    // = 2, before scaling.
    local.x = (lowX + float(UtRand() % 255) / 255.0f * (highX - lowX)) * scale.x;
    // The height comes from the definition, not from the points, and is lowered by the random
    // part: a box height of 2 with a draw of 255 gives 1.
    local.y = (s.boxHeight - float(RandomMod(s.boxHeightModulus)) / 255.0f) * scale.y;
    local.z = (lowZ + float(UtRand() % 255) / 255.0f * (highZ - lowZ)) * scale.z;
    MpVector3D world;
    R0MatrixTransformPoint(&matrix, &local, &world);
    return world;
}

void EmitFromSpawnPoints(R0Emitter* emitter, const R0Matrix& matrix) {
    const R0EmitterDefinition& definition = *emitter->definition;
    for (uint16_t i = 0; i < definition.stored.spawnPointCount; ++i) {
        const R0EmitterSpawnPoint& point = definition.spawnPoints[i];
        const MpVector3D local(point.x, point.y, point.z);
        MpVector3D world;
        R0MatrixTransformPoint(&matrix, &local, &world);
        // Without accumulators each point emits one particle per call, however many were due in
        // the step.
        int32_t count = 1;
        if (emitter->accumulators != nullptr) {
            float& sum = emitter->accumulators[i];
            // Fractions add up across calls: a rate of 0.4 gives 0.4, 0.8, then 1.2, which emits
            // one particle and leaves 0.2.
            sum += point.rate;
            // The upper bound keeps the conversion to int32_t defined; a sum beyond it, or a NaN,
            // emits nothing.
            count = sum >= 1.0f && sum < 2147483648.0f ? int32_t(sum) : 0;
            sum -= float(count);
        }
        EmitAt(emitter, count, world, matrix);
    }
}

} // namespace

int32_t R0EmitterStep(R0Emitter* emitter, const R0Matrix* world, const MpVector3D* scale,
                      int32_t milliseconds) {
    if (emitter == nullptr || emitter->definition == nullptr)
        return 0;
    R0Matrix matrix;
    if (world != nullptr)
        matrix = *world;
    else
        R0MatrixIdentity(&matrix);
    const MpVector3D unit(1, 1, 1);
    const MpVector3D& size = scale != nullptr ? *scale : unit;
    const R0EmitterDefinition& definition = *emitter->definition;
    const bool running =
        (emitter->flags & R0_EMITTER_EMITTING) != 0 && (emitter->flags & R0_EMITTER_STOPPED) == 0;
    if (running) {
        // Time left over stays for the next call: 40 ms is about 2.67 steps, so two steps run and
        // 0.67 remains.
        emitter->time += float(milliseconds) * kStepsPerMs;
        // A step length of 0 would never use up the time, so the second condition keeps the loop
        // from running forever.
        while (emitter->time >= emitter->stepLength && emitter->stepLength > 0) {
            emitter->time -= emitter->stepLength;
            // With 1.5 per step, the first step emits 1 and carries 0.5; the next has 2.0 due,
            // emits 2 and carries nothing.
            const float due = emitter->perStep + emitter->carry;
            const int32_t count = due >= 1.0f && due < 2147483648.0f ? int32_t(due) : 0;
            emitter->carry = due - float(count);
            if (count <= 0)
                continue;
            const uint32_t flags = emitter->flags;
            // The order of the branches is a priority: emission at the position wins over the box,
            // and the box over the spawn points.
            if ((flags & (R0_EMITTER_AT_POSITION | R0_EMITTER_RANDOM_DIRECTION)) != 0) {
                MpVector3D at;
                R0MatrixGetTranslation(&matrix, &at);
                EmitAt(emitter, count, at, matrix);
            } else if ((flags & R0_EMITTER_BOX) != 0) {
                // A box needs three spawn points; with fewer the particle
                // starts at the emitter's position.
                MpVector3D at;
                if (definition.stored.spawnPointCount >= 3)
                    at = BoxPoint(definition, size, matrix);
                else
                    R0MatrixGetTranslation(&matrix, &at);
                // The box emits one particle per step, each at a fresh random point; the count
                // only decides whether the step emits.
                EmitAt(emitter, 1, at, matrix);
            } else if ((flags & R0_EMITTER_SPAWN_POINTS) != 0 && emitter->mask == nullptr) {
                EmitFromSpawnPoints(emitter, matrix);
            }
        }
        if ((emitter->flags & R0_EMITTER_LIFETIME) != 0) {
            // Counted down after emission, so the call in which the lifetime ends still emits. The
            // subtraction is done in 64 bits and clamped so it cannot overflow.
            emitter->remaining =
                int32_t(std::max<int64_t>(int64_t(emitter->remaining) - milliseconds, INT32_MIN));
            if (emitter->remaining <= 0)
                emitter->flags |= R0_EMITTER_STOPPED;
        }
    }
    // Tested even when not running, because a stopped emitter must still be stepped until its last
    // particle has died.
    return (emitter->flags & R0_EMITTER_STOPPED) != 0 && emitter->live <= 0 ? R0_EMITTER_FINISHED
                                                                            : 0;
}

// ---- The new particle ----

namespace {

// The direction turned by the spread about a random horizontal axis.
MpVector3D Spread(const MpVector3D& direction, const R0EmitterDefinitionStored& s) {
    // The result is in fractions of a quarter turn: with a spread of 1, a draw of 0 turns by -90
    // degrees, 255 by none and 510 by +90.
    const float angle =
        (float(RandomMod(s.directionModulus)) / 255.0f - s.directionSpread) * kHalfPi;
    MpVector3D axis;
    // The added 0.1 keeps the component away from zero, so the axis always has a length; the sign
    // is drawn separately to reach all four quadrants.
    axis.x = float(UtRand() & 255) / 255.0f + 0.1f;
    if (UtRand() & 1)
        axis.x = -axis.x;
    axis.z = float(UtRand() & 255) / 255.0f + 0.1f;
    if (UtRand() & 1)
        axis.z = -axis.z;
    R0Matrix turn;
    R0MatrixRotateAxis(&turn, &axis, angle);
    MpVector3D turned;
    R0MatrixTransformVector(&turn, &direction, &turned);
    return turned;
}

} // namespace

int32_t R0ParticleEmit(R0Emitter* emitter, const MpVector3D* position, const R0Matrix* matrix) {
    if (emitter == nullptr || emitter->definition == nullptr || position == nullptr ||
        matrix == nullptr)
        return R0_PARTICLE_POOL_EMPTY;
    // A type released under a living instance (a level's stop), or taken
    // since by another definition, emits nothing.
    if (!R0ParticleTypeIsOf(emitter->type, emitter->definition) ||
        R0Particles.freeHead == R0_PARTICLE_NONE)
        return R0_PARTICLE_POOL_EMPTY;
    const R0ParticleType* type = R0ParticleTypeAt(emitter->type);
    // The free list was checked above, so there is a particle to take.
    R0Particle* p = R0ParticleTakeFree(type);

    const R0EmitterDefinitionStored& s = emitter->definition->stored;
    const uint32_t flags = emitter->flags;
    p->emitter = emitter;
    p->type = int16_t(emitter->type);

    MpVector3D direction;
    const bool moving = (flags & R0_EMITTER_MOVING) != 0;
    if (moving) {
        if ((flags & R0_EMITTER_RANDOM_DIRECTION) != 0)
            R0Vec3RandomUnit(&direction);
        else
            direction = emitter->direction;
        // The spread is applied before the matrix, so it turns about the emitter's own axes and
        // not the world's.
        if (s.directionSpread != 0)
            direction = Spread(direction, s);
        MpVector3D turned;
        R0MatrixTransformVector(matrix, &direction, &turned);
        if (R0Vec3Normalize(&turned, &direction) != 0)
            direction = turned;
        float speed = s.speed;
        // With a speed of 5, a spread of 1 and a draw of 64, this gives 5 + 0.5 - 1 = 4.5, stored
        // as 0.0045 per millisecond.
        if (s.speedSpread != 0)
            speed += float(RandomMod(s.speedModulus)) / 128.0f - s.speedSpread;
        p->velocity = direction * (speed * kSpeedUnits);
        if ((flags & R0_EMITTER_NOISE) != 0) {
            float* v[3] = {&p->velocity.x, &p->velocity.y, &p->velocity.z};
            // The noise is multiplied by the component itself, so fast axes change more and an
            // axis at rest stays at rest.
            for (float* c : v)
                *c += R0ParticleNoise3(*c, s.noiseFrequency, s.noiseAmplitude) * *c;
        }
    }

    p->position = *position;
    if ((flags & R0_EMITTER_RANDOM_OFFSET) != 0) {
        // Moving particles start up to one box length along their
        // direction; still ones on a random unit vector scaled by the box.
        MpVector3D offset;
        if (moving)
            offset = direction * (float(UtRand() % 255) / 255.0f);
        else
            R0Vec3RandomUnit(&offset);
        // Added straight to the position without the matrix; a moving particle's direction has
        // already been turned by it.
        p->position.x += offset.x * s.movement[0];
        p->position.y += offset.y * s.movement[1];
        p->position.z += offset.z * s.movement[2];
    }

    // Worked out in 64 bits so the random part cannot overflow. A life of 1000 with a spread of
    // 200 and a draw of 100 gives 900 ms.
    int64_t life = s.particleLife;
    if (s.lifeSpread != 0)
        life += RandomMod(s.lifeModulus) - int64_t(s.lifeSpread);
    // A life below 1 ms lives one update, aged as a life of 1 ms.
    if (life < 1) {
        p->flags |= R0_PARTICLE_ONE_UPDATE;
        life = 1;
    }
    p->life = int32_t(std::min<int64_t>(life, INT32_MAX));
    p->age = 0;
    // The life is at least 1 here, so this never divides by zero; 1000 ms gives 0.032.
    p->ageStep = 32.0f / float(p->life);
    // Only the 3 by 3 part is copied, as the place is already held in the position.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p->orientation[r][c] = matrix->m[r][c];
    p->widthScale = 1;
    p->heightScale = 1;
    if ((flags & R0_EMITTER_RANDOM_SIZE) != 0) {
        const float g = float(RandomMod(FloatModulus(s.sizeSpread))) / 255.0f;
        // A factor of 0 would make the particle vanish, so the scale of 1 is kept then.
        if (g != 0)
            p->widthScale = p->heightScale = g;
    }
    if ((flags & R0_EMITTER_RANDOM_HEIGHT) != 0) {
        const float h = float(RandomMod(FloatModulus(s.heightSpread))) / 255.0f;
        // Replaces the height chosen by the random size and leaves the width, so both flags
        // together give independent sides.
        if (h != 0)
            p->heightScale = h;
    }
    // The fixed factors come last and multiply the random ones: a random width of 0.5 with a
    // factor of 2 gives 1.
    if ((flags & R0_EMITTER_WIDTH_SCALE) != 0)
        p->widthScale *= s.widthScale;
    if ((flags & R0_EMITTER_HEIGHT_SCALE) != 0)
        p->heightScale *= s.heightScale;
    // R0EmitterStep reads this count to tell whether a stopped emitter is finished.
    ++emitter->live;
    return 0;
}
