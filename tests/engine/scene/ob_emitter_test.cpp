// Emitter objects: the emitter made and registered from the record, the
// switch with its single reset, the step of every frame, the one-shot
// emitter that removes its object, the particle callback, and the level
// switch that destroys registered emitters before their objects go.
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_particles.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_emitter.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/emitter_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/headless_screen.h"
#include "tests/support/location_sandbox.h"
#include "tools/content/archive_writer.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kObjects = 0x80100000u; // kept global "ObFm" records
constexpr uint32_t kRecords = 0x80010000u; // kept global "PtFm" records, prepared

// An emitter's element: header, class data (base, position, emitter) with
// a quarter turn about y at (1, 2, 3), and the resource references.
ArchiveBytes EmitterElement(uint16_t flags, const std::vector<uint32_t>& references) {
    ArchiveBytes e;
    e.U16(RS_OBJ_EMITTER).U16(0).U16(uint16_t(references.size())).U16(0).U32(0).U32(0);
    e.U16(flags).U16(5).U32(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    e.U32(0xFFFFFFFFu);
    e.F32(0).F32(0.70710677f).F32(0).F32(0.70710677f).F32(1).F32(2).F32(3).F32(1).F32(1).F32(1);
    e.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U16(0).U16(0);
    e.U32(0);
    for (uint32_t id : references)
        e.FourCC("PtFm").U32(id).U32(0);
    return e;
}

// A record padded to whole words, so that the next one stays aligned.
ArchiveBytes Native(std::vector<uint8_t> bytes) {
    bytes.resize((bytes.size() + 3) / 4 * 4);
    ArchiveBytes raw(false);
    raw.Raw(bytes);
    return raw;
}

// Elements: 0 on, 1 off (both with the lasting definition), 2 on with the
// one-shot definition, 3 on with one reference only.
enum : uint32_t { kOn = 0, kOff = 1, kOneShot = 2, kNoEmitter = 3 };

class ObEmitterTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        screen = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen->Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
        ASSERT_TRUE(sandbox.Ready());
        // Record 1 emits for good; record 2 for 40 ms, particles living 20 ms.
        EmitterRecordWriter lasting;
        lasting.Rate(200).Life(500);
        EmitterRecordWriter oneShot;
        oneShot.Flags(0x8 | 0x1 | 0x10).Set(EmitterRecordWriter::kLifetime, 40).Rate(200).Life(20);
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {EmitterElement(OB_EMITTER_RECORD_ON, {kRecords, kRecords | 1}),
                            EmitterElement(0, {kRecords, kRecords | 1}),
                            EmitterElement(OB_EMITTER_RECORD_ON, {kRecords, kRecords | 2}),
                            EmitterElement(OB_EMITTER_RECORD_ON, {kRecords})});
        archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0,
                           {Native(EmitterRecordWriter().Bytes()), Native(lasting.Bytes()),
                            Native(oneShot.Bytes())});
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(sandbox.App() + "/test.qvr"));
        ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    }
    void TearDown() override {
        R0GraphicsSubsystemsShutDown();
        screen.reset();
        SceneTest::TearDown();
    }
    // A registered object of the record, or null.
    ObEmitter* Made(uint32_t n) {
        ObBase* object = nullptr;
        EXPECT_EQ(RsResourceManager::CreateObject(kObjects | n, &object), 0);
        return dynamic_cast<ObEmitter*>(object);
    }
    static void Destroy(ObEmitter* object) {
        object->flags |= OB_FLAG_DEAD;
        EXPECT_EQ(RsResourceManager::UnregisterObject(object), 0);
    }
    // A frame of the objects, then the particles' own update of that frame.
    void EmitterFrame() {
        Frame();
        R0ParticlesUpdate(16);
    }

    GrManagerScope graphics;
    std::unique_ptr<HeadlessScreen> screen;
    LocationSandbox sandbox;
};

TEST_F(ObEmitterTest, TheRecordMakesARegisteredStartedEmitterWithoutRotation) {
    ObEmitter* object = Made(kOn);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassMask(), 0x810u);
    EXPECT_EQ(object->GetClass(), OB_EMITTER);
    ASSERT_NE(object->GetEmitter(), nullptr);
    EXPECT_TRUE(object->EmitterIsOn());
    EXPECT_EQ(object->started, 1);
    EXPECT_EQ(GrGraphicsManagerGetEmitterCount(), 1);
    EXPECT_EQ(object->GetEmitterDefinition()->stored.rate, 200);
    R0Matrix local;
    object->GetLocalMatrix(&local);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_FLOAT_EQ(local.m[row][column], row == column ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(local.m[3][2], 3);

    ObEmitter* none = Made(kNoEmitter);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetEmitter(), nullptr);
    EXPECT_FALSE(none->EmitterIsOn()); // nothing to reset
    EXPECT_EQ(none->SetEmitterOnOff(true), 0);
    EXPECT_FALSE(none->EmitterIsOn());
    EXPECT_EQ(GrGraphicsManagerGetEmitterCount(), 1);

    Destroy(none);
    Destroy(object);
    EXPECT_EQ(GrGraphicsManagerGetEmitterCount(), 0);
}

TEST_F(ObEmitterTest, TheEmitterIsResetOnceAtItsFirstSwitchOn) {
    ObEmitter* object = Made(kOff);
    ASSERT_NE(object, nullptr);
    R0Emitter* emitter = object->GetEmitter();
    ASSERT_NE(emitter, nullptr);
    EXPECT_FALSE(object->EmitterIsOn());
    EXPECT_EQ(object->started, 0);
    // Marks that a reset would undo.
    emitter->flags |= R0_EMITTER_STOPPED;
    emitter->time = 0.5f;
    EXPECT_EQ(object->SetEmitterOnOff(true), 0);
    EXPECT_TRUE(object->EmitterIsOn());
    EXPECT_EQ(object->started, 1);
    EXPECT_EQ(emitter->flags & R0_EMITTER_STOPPED, 0u);
    EXPECT_EQ(emitter->time, 0);

    // Off and on again: no second reset.
    emitter->flags |= R0_EMITTER_STOPPED;
    EXPECT_EQ(object->SetEmitterOnOff(false), 0);
    EXPECT_FALSE(object->EmitterIsOn());
    EXPECT_EQ(object->SetEmitterOnOff(false), 0);
    EXPECT_EQ(object->SetEmitterOnOff(true), 0);
    EXPECT_TRUE(object->EmitterIsOn());
    EXPECT_NE(emitter->flags & R0_EMITTER_STOPPED, 0u);
    Destroy(object);
}

TEST_F(ObEmitterTest, AnEmitterThatIsOnStepsEveryFrameAndOffItRests) {
    ObEmitter* object = Made(kOn);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(EvEventManager::ActivateObject(object), OB_RESULT_LATER);
    EmitterFrame();
    EmitterFrame();
    const int32_t live = object->GetEmitter()->live;
    EXPECT_GT(live, 0);
    EXPECT_EQ(object->SetEmitterOnOff(false), 0);
    Frame(); // without the particles' update only a step could add any
    EXPECT_EQ(object->GetEmitter()->live, live);

    EXPECT_EQ(object->KillParticles(), 0);
    EXPECT_EQ(object->GetEmitter()->live, 0);
    EXPECT_EQ(object->StopEmitting(), 0);
    EXPECT_NE(object->GetEmitter()->flags & R0_EMITTER_STOPPED, 0u);
    object->GetEmitter()->time = 3;
    EXPECT_EQ(object->RestartEmitter(), 0);
    EXPECT_EQ(object->GetEmitter()->flags & R0_EMITTER_STOPPED, 0u);
    EXPECT_EQ(object->GetEmitter()->time, 0);
    EXPECT_EQ(object->SetEmitInterval(200), 0);
    EXPECT_FLOAT_EQ(object->GetEmitter()->stepLength, 3);
    const int32_t id = object->GetID();
    EXPECT_EQ(object->Kill(), OB_RESULT_LATER);
    Frame();
    EXPECT_FALSE(Exists(id));
}

TEST_F(ObEmitterTest, AOneShotEmitterRemovesItsObjectWhenItsParticlesAreDone) {
    ObEmitter* object = Made(kOneShot);
    ASSERT_NE(object, nullptr);
    const int32_t id = object->GetID();
    ASSERT_EQ(EvEventManager::ActivateObject(object), OB_RESULT_LATER);
    EmitterFrame();
    EXPECT_GT(object->GetEmitter()->live, 0);
    int32_t frames = 1;
    while (Exists(id) && frames < 50) {
        EmitterFrame();
        ++frames;
    }
    EXPECT_FALSE(Exists(id));
    EXPECT_LT(frames, 10);
    EXPECT_EQ(GrGraphicsManagerGetEmitterCount(), 0);
    EXPECT_EQ(R0Particles.liveHead, R0_PARTICLE_NONE);
}

ObEmitter* g_calledWith = nullptr;
int32_t g_calls = 0;
int32_t KillEveryParticle(ObEmitter* object, R0Particle*) {
    g_calledWith = object;
    ++g_calls;
    return 1;
}

TEST_F(ObEmitterTest, TheParticleCallbackGetsTheObjectAndCanKillParticles) {
    g_calledWith = nullptr;
    g_calls = 0;
    ObEmitter* object = Made(kOn);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(EvEventManager::ActivateObject(object), OB_RESULT_LATER);
    EXPECT_EQ(object->SetParticleCallback(KillEveryParticle), 0);
    EmitterFrame();
    EXPECT_GT(g_calls, 0);
    EXPECT_EQ(g_calledWith, object);
    EXPECT_EQ(object->GetEmitter()->live, 0);

    EXPECT_EQ(object->SetParticleCallback(nullptr), 0);
    g_calls = 0;
    EmitterFrame();
    EXPECT_EQ(g_calls, 0);
    EXPECT_GT(object->GetEmitter()->live, 0);
    Destroy(object);
}

// The level switch destroys the registered emitters first; the objects
// destroyed afterwards leave them alone (the sanitizer reports a second
// free or a read of the freed emitter).
TEST_F(ObEmitterTest, TheLevelSwitchDestroysTheEmitterAndTheObjectLeavesItAlone) {
    ObEmitter* gone = Made(kOff); // unregisters before the switch
    ObEmitter* object = Made(kOn);
    ObEmitter* other = Made(kOff);
    ASSERT_TRUE(gone && object && other);
    ASSERT_EQ(EvEventManager::ActivateObject(object), OB_RESULT_LATER);
    EmitterFrame();
    ASSERT_GT(object->GetEmitter()->live, 0);
    ASSERT_EQ(GrGraphicsManagerGetEmitterCount(), 3);
    Destroy(gone);
    ASSERT_EQ(GrGraphicsManagerGetEmitterCount(), 2);

    GrGraphicsManagerDestroyContext();
    EXPECT_EQ(object->GetEmitter(), nullptr);
    EXPECT_EQ(other->GetEmitter(), nullptr);
    EXPECT_EQ(object->KillParticles(), 0);
    EXPECT_EQ(object->SetEmitterOnOff(false), 0);
    Destroy(other);
    EvEventManager::DeactivateObject(object);
    Destroy(object);
}

} // namespace
