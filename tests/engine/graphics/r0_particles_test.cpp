// The particle pool and its lists, the update (motion, age curves, deaths,
// callbacks), quads, drawing per type and per channel, and the noise.
#include "tests/engine/graphics/r0_particles_test.h"

#include "engine/host/host_render_device_fake.h"

#include <cmath>
#include <cstring>

namespace {

using W = EmitterRecordWriter;

TEST_F(ParticleTest, ThePoolLinksEverySlotFreeAndIndexesEachQuad) {
    EXPECT_EQ(R0Particles.capacity, 4096);
    EXPECT_EQ(R0Particles.typeCount, 64);
    // The three arrays lie on heap 0, which is why a stop of heap 1 can leave them in place, as
    // the next test checks.
    EXPECT_EQ(R0MemGetBlockHeap(R0Particles.particles), 0u);
    EXPECT_EQ(R0MemGetBlockHeap(R0Particles.indices), 0u);
    EXPECT_EQ(R0MemGetBlockHeap(R0Particles.types), 0u);
    EXPECT_EQ(R0Particles.freeHead, 0);
    EXPECT_EQ(R0Particles.liveHead, -1);
    // Starting last at -1 also checks that the head has no predecessor. A broken link would show
    // up as a wrong previous index or a count other than 4096.
    int32_t count = 0, last = -1;
    for (int32_t i = R0Particles.freeHead; i != -1; i = R0Particles.particles[i].next) {
        EXPECT_EQ(R0Particles.particles[i].previous, last);
        last = i;
        ++count;
    }
    EXPECT_EQ(count, 4096);
    // A quad's four vertices form the triangles 0, 1, 3 and 1, 2, 3. Each further quad adds 4, so
    // the last one starts at 4 x 4095 = 16380.
    const uint16_t first[6] = {0, 1, 3, 1, 2, 3};
    const uint16_t final[6] = {16380, 16381, 16383, 16381, 16382, 16383};
    EXPECT_EQ(std::memcmp(R0Particles.indices, first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(R0Particles.indices + 6 * 4095, final, sizeof final), 0);
    // A second start keeps the pool; sizes the indices cannot reach are refused.
    R0Particle* pool = R0Particles.particles;
    EXPECT_EQ(R0ParticlesInit(10, 2), 0);
    EXPECT_EQ(R0Particles.particles, pool);
    R0ParticlesShutdown();
    EXPECT_EQ(R0Particles.particles, nullptr);
    // Indices are 16 bits wide: 16384 quads use vertices 0 to 65535, and one more quad would need
    // index 65536.
    EXPECT_EQ(R0ParticlesInit(16385, 64), -3);
    EXPECT_EQ(R0ParticlesInit(0, 64), -3);
    EXPECT_EQ(R0ParticlesInit(4096, 64), 0);
}

TEST_F(ParticleTest, ALevelHeapsStopFreesEveryParticleAndTypeButKeepsThePool) {
    R0Emitter* emitter = Make(W());
    const R0Matrix m = Identity();
    R0EmitterStep(emitter, &m, nullptr, 100);
    ASSERT_GT(LiveCount(), 0);
    R0Particle* pool = R0Particles.particles;
    // The current heap decides how far the shutdown goes. With heap 1 current it empties the lists
    // and types but keeps the arrays; with heap 0, as in the test above, it releases them.
    R0MemSetCurrentHeap(1);
    R0ParticlesShutdown();
    R0MemSetCurrentHeap(0);
    EXPECT_EQ(R0Particles.particles, pool);
    EXPECT_EQ(R0Particles.liveHead, -1);
    EXPECT_EQ(emitter->live, 0);
    EXPECT_EQ(R0ParticleTypeAt(0)->particle.inUse, 0);
    // The definition gives up its type index as well, and -1 marks it as holding none.
    EXPECT_EQ(emitter->definition->particleType, -1);
    // The instance that outlived its type emits nothing, also once another
    // definition holds the type, and goes quietly.
    R0EmitterStep(emitter, &m, nullptr, 100);
    EXPECT_EQ(LiveCount(), 0);
    R0Emitter* next = Make(W());
    // The new definition gets the very index that the old instance still stores, so comparing
    // indexes could not tell them apart. The old emitter must stay silent all the same.
    ASSERT_EQ(next->type, emitter->type);
    R0EmitterStep(emitter, &m, nullptr, 100);
    EXPECT_EQ(LiveCount(), 0);
}

TEST_F(ParticleTest, FreeingUnlinksALiveParticleAndLeavesFreeOnesAlone) {
    R0Emitter* emitter = Make(W());
    const MpVector3D at(0, 0, 0);
    const R0Matrix m = Identity();
    // Each emission takes the free head and puts it at the front of the live list, so slots are
    // used in the order 0, 1, 2 and the newest particle is the live head.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(R0ParticleEmit(emitter, &at, &m), 0);
    // Live list 2, 1, 0; free list from 3.
    EXPECT_EQ(R0Particles.liveHead, 2);
    // Slot 1 lies in the middle of the live list: its neighbours 2 and 0 are joined to each other,
    // and it becomes the free head in front of slot 3.
    R0ParticleFree(1);
    EXPECT_EQ(R0Particles.particles[2].next, 0);
    EXPECT_EQ(R0Particles.particles[0].previous, 2);
    EXPECT_EQ(R0Particles.freeHead, 1);
    EXPECT_EQ(R0Particles.particles[1].next, 3);
    // Freeing a slot twice must change nothing. Linked in again at the front, slot 1 would become
    // its own successor and the rest of the free list would be lost.
    R0ParticleFree(1); // the free head
    R0ParticleFree(3); // free, not the head
    // Valid slots are 0 to 4095; -1 and 4096 lie just outside on either end and are ignored.
    R0ParticleFree(-1);
    R0ParticleFree(4096);
    EXPECT_EQ(R0Particles.freeHead, 1);
    EXPECT_EQ(R0Particles.particles[1].next, 3);
    EXPECT_EQ(R0Particles.particles[3].previous, 1);
    EXPECT_EQ(LiveCount(), 2);
    // The emitter's own count went down once, 3 - 1 = 2, in spite of the four calls that followed.
    EXPECT_EQ(emitter->live, 2);
}

// ---- The update ----

TEST_F(ParticleTest, GravityDragAndDampingUseTheirFactors) {
    // The factor is the float one step above the float nearest to 10^-6.
    EXPECT_EQ(std::nextafter(1e-6f, 1.0f), 1.0000001e-6f);
    W writer;
    // A life of 100000 ms outlasts the updates of this test, so the particle is still there to be
    // checked.
    writer.Flags(0x8 | 0x1 | 0x80 | 0x800 | 0x2000 | 0x40000000).Life(100000);
    writer.Set<float>(W::kGravity, -9.0f).Vector(W::kDrag, 0.5f, 100, 0);
    writer.Vector(W::kMovement, 1, 2, 1);
    R0Emitter* emitter = Make(writer);
    const MpVector3D at(0, 0, 0);
    const R0Matrix m = Identity();
    ASSERT_EQ(R0ParticleEmit(emitter, &at, &m), 0);
    R0Particle* p = FirstLive();
    R0ParticlesUpdate(1000);
    const float micro = 1.0000001e-6f;
    // Worked out, gravity gives 1000 x -9 x 10^-6 = -0.009, and a drag of 100 takes off 1000 x 2 x
    // 10^-6 = 0.002 more, so vy is about -0.011.
    const float vy = 1000.0f * -9.0f * micro - 1000.0f * std::log10(100.0f) * micro;
    // A drag of 0.5 enters the logarithm as 1.1, which gives a small positive velocity of about
    // 0.00004. The drag of 0 on z leaves that axis alone.
    EXPECT_FLOAT_EQ(p->velocity.x, 1000.0f * std::log10(1.1f) * micro);
    EXPECT_FLOAT_EQ(p->velocity.y, vy);
    EXPECT_EQ(p->velocity.z, 0.0f);
    // The position uses the velocity computed in the same update, scaled by the movement factor 2
    // for y: 2 x 1000 x -0.011 is about -22.
    EXPECT_FLOAT_EQ(p->position.y, 2 * 1000.0f * vy);

    // Damping multiplies by t x damping; what is left near 0 becomes 0.
    R0Emitter* damped = Make(W().Flags(0x8 | 0x1 | 0x80 | 0x1000)
                                 .Life(100000)
                                 .Vector(W::kDirection, 1, 0, 1)
                                 .Set<float>(W::kSpeed, 1)
                                 .Set<float>(W::kDampingX, 0.5f)
                                 .Set<float>(W::kDampingZ, 0.001f));
    ASSERT_EQ(R0ParticleEmit(damped, &at, &m), 0);
    // New particles go to the front of the live list, so this is now the damped emitter's particle
    // and no longer the one from above.
    p = FirstLive();
    const float v = p->velocity.x;
    // For x the factor is 2 x 0.5 = 1, so its velocity stays the same. For z it is 2 x 0.001 =
    // 0.002, which leaves about 0.0000014, near enough to 0 to be cut to exactly 0.
    R0ParticlesUpdate(2);
    EXPECT_FLOAT_EQ(p->velocity.x, v * 2 * 0.5f);
    EXPECT_EQ(p->velocity.z, 0.0f); // 0.0007 x 0.002
}

TEST_F(ParticleTest, AgeCurvesInterpolateAndPastTheEndUseTheLastEntry) {
    W writer;
    // A curve has 32 entries spread over the life, so with 3200 ms each entry covers 100 ms and an
    // update of 1050 ms reaches age 10.5.
    writer.Flags(0x8 | 0x1 | 0x8000 | 0x10000 | 0x20000 | 0x100000).Life(3200);
    writer.Curve<uint8_t>(W::kAlpha, [](uint32_t i) { return i * 8; });
    writer.Curve<uint8_t>(W::kRed, [](uint32_t i) { return 255 - i; });
    writer.Curve<float>(W::kWidth, [](uint32_t i) { return float(i); });
    writer.Curve<float>(W::kHeight, [](uint32_t i) { return float(2 * i); });
    R0Emitter* emitter = Make(writer);
    const MpVector3D at(0, 0, 0);
    const R0Matrix m = Identity();
    ASSERT_EQ(R0ParticleEmit(emitter, &at, &m), 0);
    R0Particle* p = FirstLive();
    R0ParticlesUpdate(1050); // age 10.5
    // Halfway between entry 10 (80) and entry 11 (88) lies 84.
    EXPECT_EQ(p->alpha, 84);
    EXPECT_EQ(p->red, 244); // 245 - 0.5, truncated
    EXPECT_FLOAT_EQ(p->width, 10.5f);
    EXPECT_FLOAT_EQ(p->height, 21.0f);
    // Both updates together make 3150 of the 3200 ms, so the particle is still alive. There is no
    // entry 32 to blend with, so entry 31 is used unblended: alpha 31 x 8 = 248, red 255 - 31 =
    // 224, width 31.
    R0ParticlesUpdate(2100); // age 31.5, one millisecond left
    ASSERT_EQ(LiveCount(), 1);
    EXPECT_EQ(p->alpha, 248);
    EXPECT_EQ(p->red, 224);
    EXPECT_FLOAT_EQ(p->width, 31.0f);
    // Age and remaining life are separate fields. Setting the age alone puts the curve lookup far
    // out of range without ending the particle.
    p->age = 400; // far past the end
    R0ParticlesUpdate(0);
    EXPECT_EQ(p->alpha, 248);
    EXPECT_FLOAT_EQ(p->height, 62.0f);
    // Without a curve flag the first entries hold.
    R0Emitter* flat =
        Make(W().Life(3200).Curve<uint8_t>(W::kAlpha, [](uint32_t i) { return 100 + i; }));
    ASSERT_EQ(R0ParticleEmit(flat, &at, &m), 0);
    R0ParticlesUpdate(1000);
    // At 1000 ms the curve would give 100 + 10 = 110; the 100 is its first entry.
    EXPECT_EQ(FirstLive()->alpha, 100);
}

TEST_F(ParticleTest, ALifeOfOneMillisecondLivesExactlyOneUpdate) {
    R0Emitter* once = Make(W().Life(1));
    R0Emitter* counted = Make(W().Life(5));
    const MpVector3D at(0, 0, 0);
    const R0Matrix m = Identity();
    ASSERT_EQ(R0ParticleEmit(once, &at, &m), 0);
    ASSERT_EQ(R0ParticleEmit(counted, &at, &m), 0);
    // A particle that enters an update with a life of 1 dies in it, even if no time passes. The
    // counted one goes 5, 3, 1: it reaches 1 at the end of an update and so lives until the next.
    R0ParticlesUpdate(0);
    EXPECT_EQ(once->live, 0);
    EXPECT_EQ(counted->live, 1);
    R0ParticlesUpdate(2); // 3 left
    R0ParticlesUpdate(2); // 1 left
    EXPECT_EQ(counted->live, 1);
    R0ParticlesUpdate(1);
    EXPECT_EQ(counted->live, 0);
}

// The callback is a plain function and reports through these globals. They keep their values
// between tests, so a test that uses them has to reset them first.
int g_calls = 0;
void* g_object = nullptr;
// A result of 0 keeps the particle and 1 ends it, so the particle survives the first update and
// dies in the second.
int32_t KillSecondCall(void* object, R0Particle*) {
    g_object = object;
    return ++g_calls >= 2 ? 1 : 0;
}

TEST_F(ParticleTest, TheCallbackSeesItsObjectAndKillsByItsResult) {
    g_calls = 0;
    g_object = nullptr;
    R0Emitter* emitter = Make(W());
    int owner = 0;
    R0EmitterSetCallback(emitter, KillSecondCall, &owner);
    const R0ParticleType* type = R0ParticleTypeAt(emitter->type);
    // Flag 0x800 of the type follows the callback: it is on once a callback is set and off again
    // after null is set at the end.
    EXPECT_NE(type->particle.flags & 0x800u, 0u);
    const MpVector3D at(0, 0, 0);
    const R0Matrix m = Identity();
    ASSERT_EQ(R0ParticleEmit(emitter, &at, &m), 0);
    R0ParticlesUpdate(10);
    EXPECT_EQ(g_object, &owner);
    EXPECT_EQ(emitter->live, 1);
    R0ParticlesUpdate(10);
    EXPECT_EQ(emitter->live, 0);
    R0EmitterSetCallback(emitter, nullptr, nullptr);
    EXPECT_EQ(type->particle.flags & 0x800u, 0u);
}

// ---- Quads and drawing ----

TEST_F(ParticleTest, AQuadFacesTheCameraWithItsCornersColourAndCoordinates) {
    Camera(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0), MpVector3D(0, 0, 1));
    // Constant curves give the same values at every age, and a width and height of 2 put the
    // corners exactly 1 away from the centre.
    R0Emitter* emitter = Make(W().Curve<float>(W::kWidth, [](uint32_t) { return 2; })
                                  .Curve<float>(W::kHeight, [](uint32_t) { return 2; })
                                  .Curve<uint8_t>(W::kAlpha, [](uint32_t) { return 0x80; })
                                  .Curve<uint8_t>(W::kGreen, [](uint32_t) { return 0x40; }));
    const MpVector3D at(0, 0, 0);
    const R0Matrix m = Identity();
    ASSERT_EQ(R0ParticleEmit(emitter, &at, &m), 0);
    // An update of 0 ms neither moves nor ages the particle, but it still fills the type's vertex
    // list, which the checks below read.
    R0ParticlesUpdate(0);
    const R0VertexList& list = R0ParticleTypeAt(emitter->type)->vertices;
    ASSERT_EQ(list.count, 4);
    // The corners run top left, top right, bottom right, bottom left. The index pattern 0, 1, 3
    // and 1, 2, 3 relies on this order to cover the whole quad.
    const float expected[4][5] = {
        {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}, {-1, -1, 0, 0, 1}};
    for (int corner = 0; corner < 4; ++corner) {
        float position[3], uv[2];
        uint32_t colour;
        // A vertex takes 24 bytes: the position at 0, the colour at 12 and the coordinates at 16.
        // They are copied out because the list is plain byte memory.
        std::memcpy(position, list.vertices + 24 * corner, 12);
        std::memcpy(&colour, list.vertices + 24 * corner + 12, 4);
        std::memcpy(uv, list.vertices + 24 * corner + 16, 8);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(position[axis], expected[corner][axis]) << corner;
        EXPECT_EQ(uv[0], expected[corner][3]);
        EXPECT_EQ(uv[1], expected[corner][4]);
        EXPECT_EQ(colour, 0x80FF40FFu); // A, R, G, B
    }
}

TEST_F(ParticleTest, EachTypeDrawsInOneIndexedCallWithTheParticleFormat) {
    Camera(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0), MpVector3D(0, 0, 1));
    R0Emitter* a = Make(W());
    R0Emitter* b = Make(W());
    // Each call of Make here has its own record and so its own type. With a shared type the two
    // draw calls expected below would not come about.
    ASSERT_NE(a->type, b->type);
    const R0Matrix m = Identity();
    R0EmitterStep(a, &m, nullptr, 45); // 1, 1, 2
    R0EmitterStep(b, &m, nullptr, 15);
    ASSERT_EQ(Device()->BeginScene(), HOST_OK);
    // Clearing the log after the scene has begun leaves just the calls of the particle drawing to
    // be counted.
    HostRenderClearCallLog();
    // A frame time of 0 keeps the particles from moving or ageing before they are drawn.
    R0ParticlesSetFrameTime(0);
    R0ParticlesUpdateAndDraw();
    Device()->EndScene();
    ASSERT_EQ(HostRenderCountCalls("DrawIndexedPrimitiveUP"), 2u);
    EXPECT_GE(HostRenderCountCalls("SetFVF", 0x142), 1u);
    std::vector<uint32_t> triangles;
    // Argument 3 is the triangle count. A call logged with too few arguments is entered as 0, so
    // it fails the comparison instead of reading past the end.
    for (const HostRenderCall& call : HostRenderCallLog())
        if (call.op == "DrawIndexedPrimitiveUP")
            triangles.push_back(call.args.size() > 3 ? call.args[3] : 0);
    // Each particle makes two triangles: the first emitter's 1 + 1 + 2 = 4 particles give 8, the
    // second's single one gives 2.
    EXPECT_EQ(triangles, (std::vector<uint32_t>{8, 2}));
    // The particle material: one entry of shading type 65541.
    ASSERT_NE(R0Particles.material, nullptr);
    const PR_Material* entry = R0MaterialAt(R0Particles.material->entryIndex);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, 65541u);
    EXPECT_EQ(entry->context, 0);
}

TEST_F(ParticleTest, WithTwoChannelsParticlesMoveOnceAFrameAndDrawInBoth) {
    R0Emitter* emitter = Make(W().Flags(0x8 | 0x1 | 0x80)
                                  .Vector(W::kDirection, 0, 1, 0)
                                  .Set<float>(W::kSpeed, 1)
                                  .Life(1000));
    const MpVector3D at(0, 0, 0);
    const R0Matrix m = Identity();
    ASSERT_EQ(R0ParticleEmit(emitter, &at, &m), 0);
    R0Particle* p = FirstLive();
    R0Camera* front = Camera(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0), MpVector3D(0, 0, 1));
    R0Camera* side = Camera(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0), MpVector3D(-1, 0, 0));
    ASSERT_EQ(Device()->BeginScene(), HOST_OK);
    HostRenderClearCallLog();
    for (int frame = 1; frame <= 2; ++frame) {
        // The time is set once a frame and used up by the first channel's update. The second call
        // then just rebuilds the quads for its own camera; otherwise particles would move twice as
        // far.
        R0ParticlesSetFrameTime(100);
        R0CameraSetCurrent(front);
        R0ParticlesUpdateAndDraw();
        R0CameraSetCurrent(side);
        R0ParticlesUpdateAndDraw();
        // Speed 1 means 0.001 units a millisecond, so y is 0.1 after the first frame and 0.2 after
        // the second.
        EXPECT_FLOAT_EQ(p->position.y, frame * 100 * 0.001f);
        EXPECT_EQ(p->life, 1000 - frame * 100);
        // The age advances by 32 entries / 1000 ms of life = 0.032 a millisecond, so 100 ms make
        // 3.2.
        EXPECT_FLOAT_EQ(p->age, frame * 100 * 0.032f);
    }
    Device()->EndScene();
    // One type drawn for 2 channels in 2 frames makes 4 calls.
    EXPECT_EQ(HostRenderCountCalls("DrawIndexedPrimitiveUP"), 4u);
    // The second channel's quad faces its own camera: its side is z.
    float corner[3];
    const R0VertexList& list = R0ParticleTypeAt(emitter->type)->vertices;
    R0ParticlesUpdateAndDraw(); // a third channel, no device draw needed for the check
    std::memcpy(corner, list.vertices, 12);
    EXPECT_EQ(corner[0], 0.0f);
    // The first corner lies half a width against the camera's side axis. That axis is (0, 0, 1)
    // here, so the offset shows in z and x stays 0.
    EXPECT_EQ(corner[2], -0.5f);
    // Without a new frame time the particles stay where they are.
    EXPECT_FLOAT_EQ(p->position.y, 0.2f);
}

// ---- Noise ----

TEST_F(ParticleTest, NoiseIsComputedInUnsigned32BitArithmetic) {
    // The reference works in 64 bits and reduces each step modulo 2^32, which gives the same
    // result as wrapping 32-bit arithmetic.
    const auto reference = [](int32_t n) {
        const uint64_t m = (uint64_t(uint32_t(n)) ^ (uint64_t(uint32_t(n)) << 13)) & 0xFFFFFFFFu;
        const uint64_t inner = (m * m % (1ull << 32) * 15731 + 789221) % (1ull << 32);
        // Adding 2^32 before the subtraction keeps the unsigned value from dropping below 0 and
        // does not change the remainder.
        const uint64_t value = (m * inner + (1ull << 32) - 771171059) % (1ull << 32);
        // The masked value runs from 0 to 2^31 - 1 and is divided by 2^30, so the result is at
        // most 1 and stays above -1, the bounds checked below.
        return 1.0 - double(value & 0x7FFFFFFF) / 1073741824.0;
    };
    // Negative numbers and the two limits matter most here, since shifting or multiplying them as
    // signed integers would overflow.
    for (int32_t n : {0, 1, -1, 57, 123456, INT32_MAX, INT32_MIN}) {
        EXPECT_FLOAT_EQ(R0ParticleNoise(n), float(reference(n))) << n;
        EXPECT_GT(R0ParticleNoise(n), -1.0f);
        EXPECT_LE(R0ParticleNoise(n), 1.0f);
    }
    EXPECT_FLOAT_EQ(R0ParticleSmoothNoise(5),
                    R0ParticleNoise(4) / 4 + R0ParticleNoise(5) / 2 + R0ParticleNoise(6) / 4);
    // The value meets the smooth noise at whole numbers and lies between.
    EXPECT_FLOAT_EQ(R0ParticleNoiseValue(3.0f), R0ParticleSmoothNoise(3));
    const float half = R0ParticleNoiseValue(3.5f);
    // Halfway between two whole numbers a linear and a cosine blend both give the mean, so this
    // check does not pin down the curve in between.
    EXPECT_NEAR(half, (R0ParticleSmoothNoise(3) + R0ParticleSmoothNoise(4)) / 2, 1e-5);
    EXPECT_FLOAT_EQ(R0ParticleNoiseValue(-0.0f), R0ParticleSmoothNoise(0));
    // C++ defines no result for converting NaN to an integer, so this asks for nothing more than a
    // finite value.
    EXPECT_TRUE(std::isfinite(R0ParticleNoiseValue(NAN)));
    const float frequencies[3] = {1, 2, 4}, amplitudes[3] = {1, 0.5f, 0.25f};
    EXPECT_FLOAT_EQ(R0ParticleNoise3(1.25f, frequencies, amplitudes),
                    R0ParticleNoiseValue(1.25f) + R0ParticleNoiseValue(2.5f) * 0.5f +
                        R0ParticleNoiseValue(5.0f) * 0.25f);
}

} // namespace
