// Emitter definitions prepared from records, instances and their particle
// types, emission in 15 ms steps and the new particle's values.
#include "tests/engine/graphics/r0_particles_test.h"

#include "engine/render/pr_core.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/support/material_entries.h"
#include "tests/support/model_record_writer.h"
#include "tools/content/chunk_writer.h"

#include <cmath>
#include <cstring>

namespace {

using W = EmitterRecordWriter;

// Preparation builds a separate native definition and leaves the stored bytes alone. The particle
// type, the model and the reference count stay unset until an instance is made.
TEST_F(ParticleTest, PreparationKeepsANativeDefinitionBesideTheUnchangedRecord) {
    W writer;
    writer.Point(1, 2, 3, 0.5f).Point(4, 5, 6, 1.5f);
    writer.Model(ModelRecordWriter(R0_MODEL_TEXTURE).Texture(1, 0, 0x1234, 0, 0).Bytes());
    RsRecord* record = Record(writer);
    // The copy is taken before preparation, so the bytes can be compared afterwards.
    const std::vector<uint8_t> before = records_.back();
    // Heap 1 is current only during preparation. The block heap check below shows that the
    // definition was allocated from it.
    R0MemSetCurrentHeap(1);
    ASSERT_EQ(RsRecordPrepare(record), 0);
    R0MemSetCurrentHeap(0);
    R0EmitterDefinition* definition = R0EmitterDefinitionOf(record);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(R0MemGetBlockHeap(definition), 1u);
    EXPECT_EQ(definition->stored.rate, 100);
    EXPECT_EQ(definition->stored.spawnPointCount, 2);
    ASSERT_NE(definition->spawnPoints, nullptr);
    EXPECT_EQ(definition->spawnPoints[1].y, 5.0f);
    EXPECT_EQ(definition->spawnPoints[1].rate, 1.5f);
    ASSERT_NE(definition->modelRecord, nullptr);
    EXPECT_EQ(definition->modelRecord->kind, RS_RECORD_MODEL);
    // The spawn points begin at offset 570, which is not a multiple of 4, so data behind them in
    // the record can be misaligned. The definition's pointer must still suit 32-bit reads.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(definition->modelRecord) % alignof(uint32_t), 0u);
    EXPECT_EQ(definition->particleType, -1);
    EXPECT_EQ(definition->references, 0);
    EXPECT_EQ(definition->model, nullptr);
    // The stored words stay as they were: the spawn-point offset, model 0.
    std::vector<uint8_t> after = records_.back();
    // Byte 2 is the one byte preparation may change. It is set back to the old value so that the
    // comparison covers all the others.
    after[2] = before[2]; // the prepared flag
    EXPECT_EQ(after, before);
    uint32_t word;
    // The record header takes 8 bytes, and the offset word lies 556 bytes into the definition. Its
    // value of 570 is the size of the fixed part, so the points follow directly behind it.
    std::memcpy(&word, records_.back().data() + 8 + 556, 4);
    EXPECT_EQ(word, 570u);
}

// Each case breaks one size or kind rule. Preparation must answer -3010 and attach no definition,
// and making an instance from such a record must then give null.
TEST_F(ParticleTest, RecordsThatDoNotHoldTheirPartsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> bytes = W().Bytes();
        // The fixed part needs 570 bytes, and this leaves 569 behind the 8-byte header. The size
        // word is changed to match, so the record agrees with itself and only the definition is
        // too short.
        bytes.resize(8 + 569);
        const uint32_t size = 569;
        std::memcpy(bytes.data() + 4, &size, 4);
        cases.push_back({"short definition", bytes});
    }
    // One point is written but the count says two, so the second would be read beyond the record.
    cases.push_back({"spawn points past the end", W().Point(0, 0, 0, 0).SpawnCount(2).Bytes()});
    {
        std::vector<uint8_t> model =
            ModelRecordWriter(R0_MODEL_TEXTURE).Texture(1, 0, 1, 0, 0).Bytes();
        // The vector's size includes the 8-byte header, while the size word should count only what
        // follows it. That makes the claim 8 bytes too large.
        const uint32_t claimed = uint32_t(model.size());
        std::memcpy(model.data() + 4, &claimed, 4); // claims 8 bytes more than it has
        cases.push_back({"model past the end", W().Model(model).Bytes()});
    }
    {
        // This record has a correct size, 8 bytes of header and 8 of content, so it can only be
        // refused for its kind.
        std::vector<uint8_t> other(16, 0);
        other[0] = RS_RECORD_BOUNDS;
        const uint32_t size = 8;
        std::memcpy(other.data() + 4, &size, 4);
        cases.push_back({"not a model behind the points", W().Model(other).Bytes()});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        records_.push_back(c.bytes);
        RsRecord* record = reinterpret_cast<RsRecord*>(records_.back().data());
        R0MemSetCurrentHeap(1);
        EXPECT_EQ(RsRecordPrepare(record), -3010);
        R0MemSetCurrentHeap(0);
        EXPECT_EQ(R0EmitterDefinitionOf(record), nullptr);
        EXPECT_EQ(Make(record), nullptr);
    }
}

// The first instance takes a particle type for the definition and later ones share it. The
// reference count decides when the type is given back, so destroying one of two instances must
// leave it in use.
TEST_F(ParticleTest, InstancesOfOneDefinitionShareItsTypeTillTheLastIsDestroyed) {
    RsRecord* record = Record(W());
    R0Emitter* first = Make(record);
    R0Emitter* second = Make(record);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    R0EmitterDefinition* definition = R0EmitterGetDefinition(first);
    EXPECT_EQ(definition, R0EmitterGetDefinition(second));
    EXPECT_EQ(definition->references, 2);
    EXPECT_EQ(first->type, 0);
    EXPECT_EQ(second->type, 0);
    EXPECT_EQ(definition->particleType, 0);
    R0ParticleType* type = R0ParticleTypeAt(0);
    EXPECT_EQ(type->particle.inUse, 1);
    EXPECT_EQ(type->vertices.vertexSize, 24);
    EXPECT_EQ(type->vertices.format, 0x142u);
    EXPECT_EQ(type->vertices.step, 512);
    EXPECT_EQ(type->vertices.growth, R0_VERTEX_LIST_DOUBLES);
    EXPECT_EQ(type->particle.flags, 0x10u); // a life of 1000 ms counts down

    Forget(first);
    R0EmitterDestroy(first);
    EXPECT_EQ(type->particle.inUse, 1);
    EXPECT_EQ(definition->references, 1);
    Forget(second);
    R0EmitterDestroy(second);
    EXPECT_EQ(type->particle.inUse, 0);
    EXPECT_EQ(definition->particleType, -1);
    EXPECT_EQ(definition->references, 0);
    // Made again, the definition takes a type anew.
    EXPECT_NE(Make(record), nullptr);
    EXPECT_EQ(definition->particleType, 0);
}

// The border lies between 1 and 2 ms: lives of -5, 0 and 1 get the flag for a single update, while
// 2 already counts down.
TEST_F(ParticleTest, AShortParticleLifeMakesATypeOfOneUpdate) {
    for (int32_t life : {-5, 0, 1}) {
        R0Emitter* emitter = Make(W().Life(life));
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(R0ParticleTypeAt(emitter->type)->particle.flags, 0x8u) << life;
    }
    R0Emitter* emitter = Make(W().Life(2));
    EXPECT_EQ(R0ParticleTypeAt(emitter->type)->particle.flags, 0x10u);
}

TEST_F(ParticleTest, NoFreeTypeGivesNull) {
    // The fixture's pools are shut down first so that they can be set up again with room for 16
    // particles and only two types.
    R0ParticlesShutdown();
    ASSERT_EQ(R0ParticlesInit(16, 2), 0);
    EXPECT_NE(Make(W()), nullptr);
    EXPECT_NE(Make(W()), nullptr);
    // A record of its own means a definition of its own, which cannot share the types of the first
    // two and needs a third.
    RsRecord* third = Record(W());
    EXPECT_EQ(Make(third), nullptr);
    // Nothing held: the failed definition took no reference.
    EXPECT_EQ(R0EmitterDefinitionOf(third)->references, 0);
    EXPECT_EQ(R0EmitterDefinitionOf(third)->particleType, -1);
}

TEST_F(ParticleTest, ATextureModelGivesItsTextureToTheQuadsAndIsFreedWithTheLastInstance) {
    const int32_t texture = R0TextureMakeEntry("spark", 8, 8);
    ASSERT_GT(texture, 0);
    // The model record names its texture by key, while the particle type holds the entry's index.
    // The check on the type shows that the key was resolved.
    const uint32_t key = R0TextureGetKey(texture);
    W writer;
    writer.Model(ModelRecordWriter(R0_MODEL_TEXTURE).Texture(1, 0, key, 0, 0).Bytes());
    R0Emitter* emitter = Make(writer);
    ASSERT_NE(emitter, nullptr);
    R0EmitterDefinition* definition = emitter->definition;
    ASSERT_NE(definition->model, nullptr);
    EXPECT_EQ(R0MemGetBlockHeap(definition->model), 1u);
    // The ownership bit records that the definition made the model and has to free it. It is
    // cleared together with the pointer when the last instance goes.
    EXPECT_EQ(definition->ownership & R0_EMITTER_OWNS_MODEL, R0_EMITTER_OWNS_MODEL);
    const R0ParticleType* type = R0ParticleTypeAt(emitter->type);
    EXPECT_EQ(type->texture, texture);
    EXPECT_EQ(type->particle.model, nullptr); // drawn as quads
    Forget(emitter);
    R0EmitterDestroy(emitter);
    EXPECT_EQ(definition->model, nullptr);
    EXPECT_EQ(definition->ownership & R0_EMITTER_OWNS_MODEL, 0);
}

TEST_F(ParticleTest, ResetReloadsFlagsDirectionAndLifetime) {
    R0Emitter* emitter = Make(W().Flags(0x8 | 0x1 | 0x10).Set<int32_t>(W::kLifetime, 30));
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->remaining, 30);
    EXPECT_EQ(emitter->stepLength, 1.0f);
    const R0Matrix m = Identity();
    // The step uses up the whole lifetime of 30 ms and sets the stopped flag. It still returns 0,
    // because particles are alive.
    EXPECT_EQ(R0EmitterStep(emitter, &m, nullptr, 30), 0);
    EXPECT_NE(emitter->flags & R0_EMITTER_STOPPED, 0u);
    EXPECT_EQ(R0EmitterReset(emitter), 0);
    // The flags equal the definition's again, so the reset has also removed the stopped bit.
    EXPECT_EQ(emitter->flags, 0x8u | 0x1 | 0x10);
    EXPECT_EQ(emitter->remaining, 30);
    EXPECT_EQ(emitter->time, 0.0f);
    // Reloading keeps counting the particles still alive.
    EXPECT_EQ(emitter->live, LiveCount());
    EXPECT_GT(emitter->live, 0);

    // Without a type (released under it) a reset gives 1.
    emitter->definition->particleType = -1;
    EXPECT_EQ(R0EmitterReset(emitter), 1);
}

// ---- Emission ----

TEST_F(ParticleTest, ARateOf100EmitsOneOrTwoAStepAsTheFloatFormulaGives) {
    R0Emitter* emitter = Make(W().Rate(100));
    ASSERT_NE(emitter, nullptr);
    // The rate is per second and a step is 15 ms, so the rate is divided by 66.66667. In floats,
    // 100 comes out just below 1.5, and the counts below depend on that.
    EXPECT_EQ(emitter->perStep, 1.4999999f);
    EXPECT_LT(emitter->perStep, 1.5f);
    const R0Matrix m = Identity();
    std::vector<int32_t> counts;
    for (int step = 0; step < 7; ++step) {
        const int32_t before = emitter->live;
        R0EmitterStep(emitter, &m, nullptr, 15);
        counts.push_back(emitter->live - before);
    }
    // The fraction left over is carried to the next step. The running sum is 1.4999999, 2.9999998,
    // 4.4999997 and so on, whose whole parts 1, 2, 4, 5, 7, 8, 10 give these differences. An exact
    // 1.5 would emit 2 in the second step already.
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 2, 1, 2, 1, 2}));
}

TEST_F(ParticleTest, AThousandMillisecondsMake66StepsAndCarryTwoThirdsOfOne) {
    R0Emitter* emitter = Make(W().Rate(100));
    ASSERT_NE(emitter, nullptr);
    const R0Matrix m = Identity();
    EXPECT_EQ(R0EmitterStep(emitter, &m, nullptr, 1000), 0);
    // 1000 / 15 is 66.67, so 66 steps run. They emit 66 * 1.4999999 = 98.99999, cut off to 98.
    EXPECT_EQ(emitter->live, 98);
    EXPECT_EQ(LiveCount(), 98);
    // The time left over is kept as a fraction of a step, not in milliseconds: 10 of 15 ms is two
    // thirds.
    EXPECT_NEAR(emitter->time, 2.0f / 3.0f, 1e-4);
    // Five more milliseconds make the carried two thirds a step, the 67th,
    // which emits 2.
    R0EmitterStep(emitter, &m, nullptr, 5);
    EXPECT_EQ(emitter->live, 100);
    EXPECT_NEAR(emitter->time, 0.0f, 1e-4);
}

TEST_F(ParticleTest, AnEmptyPoolRefusesAndEmissionGoesOnNextStep) {
    R0ParticlesShutdown();
    // The first argument is the number of particles, here two, so a single step of this emitter
    // fills the pool.
    ASSERT_EQ(R0ParticlesInit(2, 4), 0);
    R0Emitter* emitter = Make(W().Rate(200)); // 2 or 3 a step
    ASSERT_NE(emitter, nullptr);
    const R0Matrix m = Identity();
    R0EmitterStep(emitter, &m, nullptr, 15);
    EXPECT_EQ(emitter->live, 2);
    const MpVector3D at(0, 0, 0);
    // Emitting directly into a full pool reports -1, whereas the emitter's step just emits fewer.
    EXPECT_EQ(R0ParticleEmit(emitter, &at, &m), -1);
    // Freeing a particle also lowers the live count of the emitter it belongs to.
    R0ParticleFree(R0Particles.liveHead);
    EXPECT_EQ(emitter->live, 1);
    // Three particles are due in this step but only one slot is free, so the live count rises to 2
    // and no further.
    R0EmitterStep(emitter, &m, nullptr, 15);
    EXPECT_EQ(emitter->live, 2);
    // A free head of -1 marks the end of the free list: every slot is taken.
    EXPECT_EQ(R0Particles.freeHead, -1);
}

TEST_F(ParticleTest, AStoppedEmitterFinishesWhenItsLastParticleDies) {
    R0Emitter* emitter = Make(W().Rate(100).Life(20));
    const R0Matrix m = Identity();
    R0EmitterStep(emitter, &m, nullptr, 15);
    R0EmitterStop(emitter);
    // The particle from the first step is still alive, so a stopped emitter returns 0 here. It
    // returns 1 only once it is stopped and has nothing left alive.
    EXPECT_EQ(R0EmitterStep(emitter, &m, nullptr, 15), 0);
    EXPECT_EQ(emitter->live, 1); // no more after the stop
    // 25 ms is more than the particle's life of 20 ms, so this update ends it.
    R0ParticlesUpdate(25);
    EXPECT_EQ(emitter->live, 0);
    EXPECT_EQ(R0EmitterStep(emitter, &m, nullptr, 15), 1);
}

TEST_F(ParticleTest, SetRateChangesTheParticlesPerStep) {
    R0Emitter* emitter = Make(W().Rate(100));
    R0EmitterSetRate(emitter, 200);
    // 200 / 66.66667 is 2.9999998 in floats, so the first step emits 2 and the second brings the
    // total to 5, the whole part of 5.9999996.
    EXPECT_EQ(emitter->perStep, 200 / 66.66667f);
    const R0Matrix m = Identity();
    R0EmitterStep(emitter, &m, nullptr, 15);
    EXPECT_EQ(emitter->live, 2); // 2.9999998
    R0EmitterStep(emitter, &m, nullptr, 15);
    EXPECT_EQ(emitter->live, 5);
}

// With fewer than three points no box can be formed, and the particle appears at the matrix's
// position instead. A box emits one particle a step whatever the rate, although 1000 would
// otherwise mean about 15.
TEST_F(ParticleTest, TheBoxNeedsThreeSpawnPointsElseTheEmitterPositionIsUsed) {
    R0Matrix m = Identity();
    m.m[3][0] = 10;
    m.m[3][1] = 20;
    m.m[3][2] = 30;
    for (int points = 0; points < 3; ++points) {
        W writer;
        writer.Flags(0x8 | 0x4).Rate(1000);
        for (int i = 0; i < points; ++i)
            writer.Point(float(i), 0, 0, 0);
        R0Emitter* emitter = Make(writer);
        ASSERT_NE(emitter, nullptr);
        R0EmitterStep(emitter, &m, nullptr, 15);
        EXPECT_EQ(emitter->live, 1) << points; // one particle a step
        EXPECT_EQ(FirstLive()->position.x, 10.0f) << points;
        EXPECT_EQ(FirstLive()->position.z, 30.0f) << points;
    }
    W box;
    box.Flags(0x8 | 0x4)
        .Rate(1000)
        .Set<float>(W::kBoxHeight, 2)
        .Set<uint16_t>(W::kBoxHeightModulus, 255);
    box.Point(-1, 0, 4, 0).Point(3, 0, -2, 0).Point(0, 0, 0, 0);
    R0Emitter* emitter = Make(box);
    // Only x is doubled, so the points' x range of -1 to 3 becomes -2 to 6, while z keeps its
    // range of -2 to 4. The matrix's position is added to both.
    const MpVector3D scale(2, 1, 1);
    for (int i = 0; i < 20; ++i) {
        R0EmitterStep(emitter, &m, &scale, 15);
        const MpVector3D& p = FirstLive()->position;
        EXPECT_GE(p.x, 10 - 2.0f);
        EXPECT_LE(p.x, 10 + 6.0f);
        // The random part lowers the height by at most half: a box height of 2 gives 1 to 2 above
        // the emitter. The small tolerance allows for float error at the lower end.
        EXPECT_GT(p.y, 20 + 1.0f - 1e-4f);
        EXPECT_LE(p.y, 20 + 2.0f);
        EXPECT_GE(p.z, 30 - 2.0f);
        EXPECT_LE(p.z, 30 + 4.0f);
    }
}

// Emitting from points gives one particle for each point and step, without regard to the emitter's
// rate. With flag 0x40 each point uses its own rate per step and keeps its fraction in an
// accumulator.
TEST_F(ParticleTest, SpawnPointsEmitOneEachOrTheirOwnRates) {
    R0Emitter* plain =
        Make(W().Flags(0x8 | 0x2000000).Rate(100).Point(1, 0, 0, 0).Point(2, 0, 0, 0));
    const R0Matrix m = Identity();
    R0EmitterStep(plain, &m, nullptr, 15);
    EXPECT_EQ(plain->live, 2);
    R0Emitter* rated =
        Make(W().Flags(0x8 | 0x2000000 | 0x40).Rate(100).Point(1, 0, 0, 0.5f).Point(2, 0, 0, 2));
    ASSERT_NE(rated->accumulators, nullptr);
    R0EmitterStep(rated, &m, nullptr, 15);
    // Rate 0.5 emits nothing and leaves 0.5 behind, while rate 2 emits two. In the next step the
    // halves add up to one particle, which makes 1 + 2 more and empties the accumulator.
    EXPECT_EQ(rated->live, 2); // 0 and 2
    EXPECT_EQ(rated->accumulators[0], 0.5f);
    R0EmitterStep(rated, &m, nullptr, 15);
    EXPECT_EQ(rated->live, 5); // 1 and 2
    EXPECT_EQ(rated->accumulators[0], 0.0f);
}

TEST_F(ParticleTest, ANewParticleTakesTheDefinitionsValues) {
    W writer;
    writer.Flags(0x8 | 0x1 | 0x80 | 0x200000 | 0x400000).Life(500);
    // The direction has length 2 on purpose: it must be normalised, or the velocity would come out
    // twice as large.
    writer.Vector(W::kDirection, 0, 0, 2).Set<float>(W::kSpeed, 3);
    writer.Set<float>(W::kWidthScale, 2).Set<float>(W::kHeightScale, 0.5f);
    R0Emitter* emitter = Make(writer);
    // A quarter turn about y: the direction (0, 0, 1) becomes the matrix's.
    R0Matrix m = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 6, 7}}};
    const MpVector3D at(5, 6, 7);
    ASSERT_EQ(R0ParticleEmit(emitter, &at, &m), 0);
    const R0Particle* p = FirstLive();
    EXPECT_EQ(p->emitter, emitter);
    EXPECT_EQ(p->type, emitter->type);
    EXPECT_EQ(p->life, 500);
    // The age runs to 32 over the whole life, so 500 steps of 0.064 reach it.
    EXPECT_FLOAT_EQ(p->ageStep, 32.0f / 500);
    EXPECT_EQ(p->age, 0.0f);
    // Speed 3 is per second and the velocity per millisecond, hence 0.003. It lies along x because
    // the matrix's third row, (1, 0, 0), is where the z direction ends up.
    EXPECT_FLOAT_EQ(p->velocity.x, 0.003f);
    EXPECT_NEAR(p->velocity.y, 0, 1e-9);
    EXPECT_NEAR(p->velocity.z, 0, 1e-9);
    EXPECT_EQ(p->position.x, 5.0f);
    // The first row of the orientation is the matrix's own, (0, 0, -1), so the particle turns with
    // the emitter.
    EXPECT_EQ(p->orientation[0][2], -1.0f);
    EXPECT_EQ(p->widthScale, 2.0f);
    EXPECT_EQ(p->heightScale, 0.5f);
    EXPECT_EQ(emitter->live, 1);
}

// A modulus of 0 cannot be used for a remainder, so the random part counts as zero. What remains
// is the low end of each range, the base value minus its spread.
TEST_F(ParticleTest, ModuliOfZeroMeanNoRandomPart) {
    W writer;
    writer.Flags(0x8 | 0x1 | 0x80 | 0x40000 | 0x80000 | 0x4000 | 0x800000);
    writer.Set<int32_t>(W::kLifeSpread, 100).Set<int32_t>(W::kLifeModulus, 0);
    writer.Set<float>(W::kDirectionSpread, 0.5f).Set<uint16_t>(W::kDirectionModulus, 0);
    writer.Set<float>(W::kSpeed, 2)
        .Set<float>(W::kSpeedSpread, 1)
        .Set<uint16_t>(W::kSpeedModulus, 0);
    writer.Set<float>(W::kSizeSpread, 0).Set<float>(W::kHeightSpread, 0);
    writer.Vector(W::kDirection, 0, 1, 0);
    R0Emitter* emitter = Make(writer);
    const R0Matrix m = Identity();
    R0EmitterStep(emitter, &m, nullptr, 150);
    // 150 ms are ten steps, and 10 * 1.4999999 cut off is 14.
    ASSERT_EQ(emitter->live, 14);
    const R0Particle* p = FirstLive();
    EXPECT_EQ(p->life, 900); // 1000 - 100
    EXPECT_EQ(p->widthScale, 1.0f);
    EXPECT_EQ(p->heightScale, 1.0f);
    // The spread turns the direction by -0.5 x a quarter turn; speed 2 - 1.
    const float length = std::sqrt(p->velocity.x * p->velocity.x + p->velocity.y * p->velocity.y +
                                   p->velocity.z * p->velocity.z);
    // Half of a quarter turn is 45 degrees, so y keeps about 0.000707 of the speed of 0.001 per
    // millisecond. The turn must not change the length, which is checked next.
    EXPECT_NEAR(p->velocity.y, 0.001f * std::cos(0.5f * 1.5707963f), 1e-6);
    EXPECT_NEAR(length, 0.001f, 1e-6);
    R0ParticlesUpdate(16);
    EXPECT_EQ(emitter->live, 14);
}

TEST_F(ParticleTest, ALifeBelowOneMillisecondLivesOneUpdateWithAFiniteAgeStep) {
    // The life works out as 10 - 50 = -40 ms, although the definition's own life of 10 would make
    // an ordinary countdown type. The single update therefore has to be marked on the particle
    // itself.
    R0Emitter* emitter =
        Make(W().Life(10).Set<int32_t>(W::kLifeSpread, 50).Set<int32_t>(W::kLifeModulus, 0));
    const R0Matrix m = Identity();
    const MpVector3D at(0, 0, 0);
    ASSERT_EQ(R0ParticleEmit(emitter, &at, &m), 0);
    const R0Particle* p = FirstLive();
    EXPECT_NE(p->flags & R0_PARTICLE_ONE_UPDATE, 0u);
    EXPECT_TRUE(std::isfinite(p->ageStep));
    // Even an update of 1 ms ends the particle, and the emitter's live count follows.
    R0ParticlesUpdate(1);
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_EQ(emitter->live, 0);
}

TEST_F(ParticleTest, DestroyingAnEmitterFreesItsLiveParticles) {
    R0Emitter* keep = Make(W());
    R0Emitter* gone = Make(W());
    const R0Matrix m = Identity();
    R0EmitterStep(keep, &m, nullptr, 30);
    R0EmitterStep(gone, &m, nullptr, 60);
    // Both emitters draw from the same pool, so its live particles must be the sum of their two
    // counts.
    ASSERT_EQ(LiveCount(), keep->live + gone->live);
    const int32_t kept = keep->live;
    Forget(gone);
    R0EmitterDestroy(gone);
    EXPECT_EQ(LiveCount(), kept);
    R0ParticlesUpdate(10); // nothing points at the freed instance
    EXPECT_EQ(LiveCount(), kept);
    // Killing the particles empties the emitter's share of the pool but leaves the emitter itself
    // in place.
    R0EmitterKillParticles(keep);
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_EQ(keep->live, 0);
}

} // namespace

namespace {

// Builds the smallest object the entity model needs: an outer chunk that stays open around two
// inner ones and is closed by the last End.
std::vector<uint8_t> OneTriangleObject() {
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x1000).U32(1);
    objfile::TriangleSegment(w, "spark");
    w.End();
    // The six floats take 24 bytes, and zeros fill the chunk's content up to 244.
    w.Begin(0x3010).F32(0).F32(1).F32(0).F32(1).F32(0).F32(1).Zeros(244 - 24).End();
    w.End();
    std::vector<uint8_t> bytes = w.Bytes();
    // Rounds the size up to a multiple of 4, so 245 bytes, for example, would become 248.
    bytes.resize((bytes.size() + 3) / 4 * 4); // the material list behind it stays aligned
    return bytes;
}

TEST_F(ParticleTest, AnEntityModelMakesOpaqueModelParticlesThatFaceTheCamera) {
    PR_SetHeapHooks(R0MemGetCurrentHeap, R0MemSetCurrentHeap);
    // A local object frees the caches in its destructor, so they are released even when an ASSERT
    // leaves the test early.
    struct Caches {
        Caches() { R0ModelCachesInit(); }
        ~Caches() { R0ModelCachesFree(); }
    } caches;
    PR_Material half = TestMaterialEntry("SPARK");
    // The material starts with an alpha of 100, so the 255 found later shows that the emitter made
    // it opaque.
    half.alpha = 100;
    TestMaterialList list;
    list.Add(half).Record();
    ModelRecordWriter entity(R0_MODEL_ENTITY);
    entity.Data(OneTriangleObject()).MaterialList(list.bytes);
    // On heap 0: the rendering layer's object reader keeps a table across
    // loads, whose storage must not come from a heap the test resets.
    RsRecord* record = Record(W().Flags(0x8 | 0x1 | 0x400).Model(entity.Bytes()));
    R0Emitter* emitter = Make(record, 0);
    ASSERT_NE(emitter, nullptr);
    R0Model* model = emitter->definition->model;
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(R0ModelGetType(model), R0_MODEL_TYPE_ENTITY);
    ASSERT_EQ(R0ModelGetMaterialCount(model), 1);
    const PR_Material* entry = R0MaterialAt(R0ModelGetMaterial(model, 0)->entryIndex);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->alpha, 255.0f);
    const R0ParticleType* type = R0ParticleTypeAt(emitter->type);
    // Unlike a texture model, an entity model is handed to the particle type, which then draws
    // models and keeps its quad list empty.
    EXPECT_EQ(type->particle.model, model);

    Camera(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0), MpVector3D(0, 0, 1));
    // The particle lies 5 units along z from the eye, so the direction back to it is (0, 0, -1),
    // the forward row expected after the update.
    const MpVector3D at(0, 0, 5);
    const R0Matrix m = Identity();
    ASSERT_EQ(R0ParticleEmit(emitter, &at, &m), 0);
    ASSERT_EQ(Device()->BeginScene(), HOST_OK);
    R0ParticlesUpdate(10);
    Device()->EndScene();
    const R0Particle* p = FirstLive();
    // Its forward row points from the particle to the eye at the origin.
    EXPECT_NEAR(p->orientation[2][2], -1.0f, 1e-5);
    EXPECT_NEAR(p->orientation[1][1], 1.0f, 1e-5);
    EXPECT_EQ(type->vertices.count, 0); // no quads
    // Without curves the material takes vertex colours and the particle's
    // colour (the first curve entries: white, opaque).
    EXPECT_EQ(R0ModelGetMaterial(model, 0)->vertexColours, 1);
    EXPECT_EQ(entry->colourVertex, 1);
    EXPECT_EQ(entry->alpha, 255.0f);
    Forget(emitter);
    // The emitter goes here, while the model caches still exist: they are destroyed at the end of
    // this body, before TearDown runs.
    R0EmitterDestroy(emitter);
    // The definition was made with heap 0 current, so the test frees it by hand. The record's
    // pointer is then cleared, as it would otherwise point at freed memory.
    R0MemFree(RsRecordGetNative(record));
    RsRecordSetNative(record, nullptr);
}

TEST_F(ParticleTest, ABoxWithAHeightModulusOfZeroHasNoRandomHeight) {
    W writer;
    writer.Flags(0x8 | 0x4).Set<float>(W::kBoxHeight, 3).Set<uint16_t>(W::kBoxHeightModulus, 0);
    writer.Point(0, 0, 0, 0).Point(1, 0, 1, 0).Point(0, 0, 1, 0);
    R0Emitter* emitter = Make(writer);
    const R0Matrix m = Identity();
    R0EmitterStep(emitter, &m, nullptr, 15);
    ASSERT_EQ(emitter->live, 1);
    // Without a random part the particle sits at the full box height of 3. A modulus above zero
    // could lower it to as little as about 1.5.
    EXPECT_EQ(FirstLive()->position.y, 3.0f);
}

} // namespace
