// The particle tests' fixture: a started headless device with the texture
// and material tables, the particle pool (4096 particles, 64 types) and the
// kind-9 preparation. Emitter records are prepared on heap 1, which the
// tear-down resets after the pool is released.
#pragma once

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_particles.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_random.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/emitter_record_writer.h"

#include <deque>
#include <vector>

class ParticleTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        ASSERT_EQ(R0MaterialTableInit(R0_MATERIAL_TABLE_STEP), 0);
        RsRecordSetPreparer(RS_RECORD_EMITTER, R0EmitterPrepare);
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        ASSERT_EQ(R0ParticlesInit(4096, 64), 0);
        UtSrand(7);
    }
    void TearDown() override {
        for (R0Emitter* emitter : emitters_)
            R0EmitterDestroy(emitter);
        emitters_.clear();
        R0CameraSetCurrent(nullptr);
        for (R0Camera* camera : cameras_)
            R0CameraDestroy(camera);
        cameras_.clear();
        R0MemSetCurrentHeap(0);
        R0ParticlesShutdown();
        R0MaterialTableShutdown(0);
        RsRecordSetPreparer(RS_RECORD_EMITTER, nullptr);
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        R0MemHeapReset(1);
        UtSrand(1);
        TextureDeviceTest::TearDown();
    }
    // A record kept for the test's length (records are shared in place).
    RsRecord* Record(const EmitterRecordWriter& writer) {
        records_.push_back(writer.Bytes());
        return reinterpret_cast<RsRecord*>(records_.back().data());
    }
    // An instance made on heap 1 (or the heap given), destroyed by the
    // tear-down.
    R0Emitter* Make(const EmitterRecordWriter& writer) { return Make(Record(writer)); }
    R0Emitter* Make(RsRecord* record, R0HeapIndex heap = 1) {
        R0MemSetCurrentHeap(heap);
        R0Emitter* emitter = R0EmitterCreateFromResource(record);
        R0MemSetCurrentHeap(0);
        if (emitter != nullptr)
            emitters_.push_back(emitter);
        return emitter;
    }
    void Forget(R0Emitter* emitter) {
        for (size_t i = 0; i < emitters_.size(); ++i)
            if (emitters_[i] == emitter)
                emitters_.erase(emitters_.begin() + std::ptrdiff_t(i));
    }
    // A current camera at the origin with the axes given as rows.
    R0Camera* Camera(const MpVector3D& side, const MpVector3D& up, const MpVector3D& forward) {
        R0Camera* camera = R0CameraCreate();
        cameras_.push_back(camera);
        R0Matrix world = {{{side.x, side.y, side.z},
                           {up.x, up.y, up.z},
                           {forward.x, forward.y, forward.z},
                           {0, 0, 0}}};
        R0CameraLookAt(camera, &world);
        R0CameraSetCurrent(camera);
        return camera;
    }
    static int32_t LiveCount() {
        int32_t count = 0;
        for (int32_t i = R0Particles.liveHead; i != R0_PARTICLE_NONE;
             i = R0Particles.particles[i].next)
            ++count;
        return count;
    }
    static R0Particle* FirstLive() { return R0ParticleAt(R0Particles.liveHead); }
    static R0Matrix Identity() {
        R0Matrix m;
        R0MatrixIdentity(&m);
        return m;
    }

    std::deque<std::vector<uint8_t>> records_;
    std::vector<R0Emitter*> emitters_;
    std::vector<R0Camera*> cameras_;
};
