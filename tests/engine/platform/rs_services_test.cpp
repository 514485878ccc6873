/*
 * Checks the resource manager's loading progress display and its sound, sound settings, physics
 * and level lookups. Record tests build an archive byte by byte, load it through the fixture and
 * compare what the manager returns or which setters it calls. Drawing tests run on a headless
 * screen and read the device's call log, its pixels and the logged text calls. The manager, the
 * current camera, the progress settings and the logs are shared, so the fixture restores the
 * progress defaults and clears the camera after a test.
 */
#include "engine/graphics/r0_camera.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound.h"
#include "engine/util/ut_string.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/support/gr_call_log.h"
#include "tests/support/headless_screen.h"
#include "tests/support/physics_entity_recorder.h"

#include <string>
#include <vector>

namespace {

std::string Text(const UtString& text) {
    char buffer[300] = {};
    // The buffer's size is passed along, so texts compared through this helper have to fit in 300
    // bytes.
    UtStrCopyToBuffer(buffer, sizeof buffer, R0_TEXT_ANSI, text.Buffer());
    return buffer;
}

// Lays out the 32 bytes of fixed level fields: flags, count, two words, and four floats of which
// only the first varies. The closing 0 says that no archive names follow.
ArchiveBytes LevelRecord(uint32_t flags, uint32_t count, float first) {
    ArchiveBytes level;
    level.U32(flags).U32(count).U32(0x11).U32(0x22).F32(first).F32(2).F32(3).F32(4).U32(0);
    return level;
}

class RsServicesTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        RsResourceManager::Reset();
        ASSERT_EQ(RsResourceManager::Init(nullptr, 0, 0), 0);
        RsResourceManager::SetShowLoadProgress(true);
        RsResourceManager::SetLoadProgressHook(nullptr);
        GrCallLogStart();
    }
    void TearDown() override {
        R0CameraDestroy(camera_);
        // The tests make their camera the current one, so the current pointer must be cleared as
        // well, or it would go on naming a destroyed camera.
        R0CameraSetCurrent(nullptr);
        RsResourceManager::SetShowLoadProgress(true); // the default, for later tests
        RsResourceManager::SetLoadProgressHook(nullptr);
        RsResourceManager::Reset();
    }
    void LoadArchive(const ArchiveWriter& archive, int32_t expected = 0) {
        Save(archive);
        // A fatal assertion in a helper leaves only the helper, so after an unexpected result the
        // calling test still runs on.
        ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), expected);
    }
    // A render camera for the test.
    R0Camera* Camera() { return camera_ = R0CameraCreate(); }
    // The device calls of a frame, in order.
    static std::vector<std::string> FrameCalls() {
        // Keeps four operations and drops the other device calls, so a comparison fixes their
        // order and number without depending on the render states set in between.
        std::vector<std::string> out;
        for (const HostRenderCall& call : HostRenderCallLog())
            for (const char* op : {"Clear", "BeginScene", "EndScene", "Present"})
                if (call.op == op)
                    out.push_back(op);
        return out;
    }
    std::vector<GrLoggedCall> Drawn(const char* what) {
        std::vector<GrLoggedCall> calls;
        for (const GrLoggedCall& call : GrCallLog())
            if (call.what == what)
                calls.push_back(call);
        return calls;
    }
    // Room for a single camera. A second call of Camera in one test would overwrite the pointer,
    // and TearDown would destroy only the later one.
    R0Camera* camera_ = nullptr;
};

TEST_F(RsServicesTest, ProgressTextTakesTheWholePercent) {
    // 0.456 is 45.6 percent, and the fraction is cut off, not rounded, which gives 45.
    RsResourceManager::SetLoadProgressText(0.456f);
    EXPECT_EQ(Text(RsResourceManager::GetLoadProgressText()), "Loading resources 45% complete.");
    RsResourceManager::SetLoadProgressText(1.0f);
    EXPECT_EQ(Text(RsResourceManager::GetLoadProgressText()), "Loading resources 100% complete.");
    RsResourceManager::SetShowLoadProgress(false); // hidden: the text stays
    RsResourceManager::SetLoadProgressText(0.2f);
    EXPECT_EQ(Text(RsResourceManager::GetLoadProgressText()), "Loading resources 100% complete.");
}

TEST_F(RsServicesTest, ProgressIsDrawnCentredWithItsBar) {
    RsResourceManager::DrawLoadProgress(UtString("none"), 0.5f);
    EXPECT_TRUE(GrCallLog().empty()); // no camera, nothing

    HeadlessScreen screen;
    ASSERT_TRUE(screen.Started());
    R0Camera* camera = Camera();
    R0CameraSetViewport(camera, 0, 0, 640, 480, 0, 0);
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    // Drops the calls made while the screen and the viewport were set up, so that FrameCalls sees
    // the progress frame alone.
    HostRenderClearCallLog();
    RsResourceManager::SetLoadProgressText(0.456f);
    RsResourceManager::DrawLoadProgress(RsResourceManager::GetLoadProgressText(), 0.456f);
    EXPECT_EQ(FrameCalls(),
              (std::vector<std::string>{"Clear", "BeginScene", "EndScene", "Present"}));
    EXPECT_EQ(HostRenderFramePixel(639, 479), 0xFF0000FFu); // blue background
    EXPECT_EQ(HostRenderFramePixel(640, 0), 0u);            // the viewport only

    const std::vector<GrLoggedCall> texts = Drawn("text");
    // One line of text plus 25 bar cells, each cell drawn as a separate text of two blanks.
    ASSERT_EQ(texts.size(), 26u);
    EXPECT_EQ(texts[0].text, "Loading resources 45% complete.");
    // The line has 31 characters of 8 pixels, 248 in all, so it starts at 196. It sits at half the
    // viewport's height, with the bar 10 pixels lower.
    EXPECT_EQ(texts[0].x, (640 - 8 * 31) / 2);
    EXPECT_EQ(texts[0].y, 240);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(texts[1 + i].text, "  ");
        // A cell is two characters, or 16 pixels, wide. The 25 cells take 400 of the 640 pixels,
        // which leaves 120 on the left.
        EXPECT_EQ(texts[1 + i].x, 120 + 16 * i);
        EXPECT_EQ(texts[1 + i].y, 250);
    }
    // The line in font 1, the cells in font 2: 11 filled (0.456 x 25), then
    // empty ones.
    EXPECT_EQ(texts[0].args[0], 1u);
    EXPECT_EQ(texts[1].args[0], 2u);
    // The line of text is entry 0, so cell n is entry n + 1. 0.456 x 25 is 11.4, cut to 11, which
    // makes cell 10 the last filled one.
    EXPECT_EQ(texts[11].second[0], 1.0f); // cell 10: filled (yellow)
    EXPECT_EQ(texts[12].second[0], 0.0f); // cell 11: empty (black)
}

// The hook is a plain function without a context argument, so it reports through globals. Their
// starting values differ from what the test expects and show whether it ran.
R0Camera* g_hookCamera = nullptr;
float g_hookFraction = -1;
void Hook(R0Camera* camera, uint16_t, float fraction) {
    g_hookCamera = camera;
    g_hookFraction = fraction;
}

TEST_F(RsServicesTest, AHookReplacesTheDrawing) {
    HeadlessScreen screen;
    ASSERT_TRUE(screen.Started());
    R0Camera* camera = Camera();
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    RsResourceManager::SetLoadProgressHook(Hook);
    RsResourceManager::DrawLoadProgress(UtString("x"), 0.25f);
    EXPECT_EQ(g_hookCamera, camera);
    EXPECT_EQ(g_hookFraction, 0.25f);
    EXPECT_TRUE(Drawn("text").empty());
    // The hook takes over the content only; the frame around it is still presented, so a hook need
    // not present it itself.
    EXPECT_EQ(HostRenderPresentCount(), 1u);
}

TEST_F(RsServicesTest, ASoundKeepsItsRecordLockedUntilReleased) {
    ArchiveBytes sound;
    // The 20 at byte 12 is the offset of the description, which starts right after the fixed
    // fields. With its 28 bytes the element is 48 bytes long.
    sound.U32(0xFFFFFFFFu).U16(3).U16(7).U16(0).U16(0).U32(20).U32(0).Zeros(28);
    ArchiveBytes bad = sound;
    // 0x100 is 256, far beyond the 48 bytes of the element.
    bad.PatchU32(12, 0x100); // its description lies outside the element
    ArchiveWriter archive;
    archive.FormRecord("SnFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_DISK, 0, {sound, bad});
    LoadArchive(archive, 3002);

    SnSound* made = nullptr;
    ASSERT_EQ(RsResourceManager::CreateSound(0x20000000u, &made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->lastChannel, 3);
    EXPECT_EQ(made->priority, 7);
    EXPECT_EQ(made->settingsId, 0xFFFFFFFFu);
    // A reference to the live entry, so the count read after the release shows the change.
    const RsElementCache& cache = RsResourceManager::EngineManager().DiskData().list->cache[0];
    EXPECT_EQ(cache.lockCount, 1u);
    EXPECT_EQ(RsResourceManager::ReleaseSound(made), 0);
    EXPECT_EQ(cache.lockCount, 0u);

    // The pointer still holds the released sound, and the failing call must replace it with null.
    // The bad element's lock has to be given back too, since no sound exists to release it.
    EXPECT_EQ(RsResourceManager::CreateSound(0x20000001u, &made), -3008);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(RsResourceManager::EngineManager().DiskData().list->cache[1].lockCount, 0u);
    EXPECT_EQ(RsResourceManager::CreateSound(0x20000009u, &made), -3008);
}

TEST_F(RsServicesTest, SoundSettingsComeFromTheRecord) {
    ArchiveBytes settings;
    settings.U16(2).U16(51).U16(1).U16(0).F32(3).F32(40).F32(1).F32(2).F32(3);
    ArchiveWriter archive;
    archive.FormRecord("SsFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0, {settings});
    LoadArchive(archive);
    SnSoundSettings out;
    out.Init();
    ASSERT_EQ(RsResourceManager::GetSoundSettings(0x80000000u, &out), 0);
    EXPECT_EQ(out.loopCount, 2);
    // The record stores the volume as a whole number out of 255, and 51 / 255 is 0.2.
    EXPECT_FLOAT_EQ(out.volume, 0.2f);
    EXPECT_EQ(out.mode, 1);
    EXPECT_EQ(out.minDistance, 3.0f);
    EXPECT_EQ(out.maxDistance, 40.0f);
    EXPECT_EQ(RsResourceManager::GetSoundSettings(0x80000001u, &out), -3008);
}

TEST_F(RsServicesTest, PhysicsSettersRunInOrderForEachFlag) {
    struct Case {
        uint32_t flags;
        std::vector<std::string> calls;
    };
    // These five calls close the sequence whatever the flags are; the flags change only what comes
    // before them.
    const std::vector<std::string> tail = {"restitution", "lineardamping", "angulardamping",
                                           "velocity", "angularvelocity"};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The flags act separately: 0x01 sets density in place of mass, 0x20 puts a force first, 0x40
    // resets friction instead of setting it, and 0x80 changes no call, only the value given for
    // gravity. 0x1E holds the four flags of the extra parameters, which are applied in the order
    // 3, 1, 4, 2.
    const Case cases[] = {
        {0x00, with({"gravity", "mass", "friction"})},
        {0x01, with({"gravity", "density", "friction"})},
        {0x20, with({"force", "gravity", "mass", "friction"})},
        {0x40, with({"gravity", "mass", "resetfriction"})},
        {0x80, with({"gravity", "mass", "friction"})},
        {0x1E, with({"gravity", "mass", "extra3", "extra1", "extra4", "extra2", "friction"})},
    };
    std::vector<ArchiveElement> elements;
    for (const Case& c : cases) {
        // A record is 27 words. With the flags in word 0 and the word's own number in the others,
        // a value seen by a setter tells which word it was read from.
        ArchiveBytes record;
        record.U32(c.flags);
        for (int i = 1; i < 27; ++i)
            record.F32(float(i)); // word i holds i
        elements.push_back(record);
    }
    ArchiveWriter archive;
    archive.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_KEPT, 0, elements);
    LoadArchive(archive);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        PhysicsEntityRecorder entity;
        ASSERT_EQ(RsResourceManager::ApplyPhysicsRecord(0x80000000u + i, &entity), 0);
        std::vector<std::string> names;
        for (const auto& call : entity.calls)
            names.push_back(call.what);
        EXPECT_EQ(names, cases[i].calls) << "flags " << cases[i].flags;
        if (cases[i].flags == 0x1E) {
            // Words 15, 21, 18 and 24 in the order of the extra parameters.
            EXPECT_EQ(entity.calls[2].value, 15.0f);
            EXPECT_EQ(entity.calls[3].value, 21.0f);
            EXPECT_EQ(entity.calls[4].value, 18.0f);
            EXPECT_EQ(entity.calls[5].value, 24.0f);
        }
        if (cases[i].flags == 0x80) {
            EXPECT_EQ(entity.calls[0].value, 1.0f); // gravity on
        }
    }
    PhysicsEntityRecorder entity;
    EXPECT_EQ(RsResourceManager::ApplyPhysicsRecord(0x80000010u, &entity), -3008);
    EXPECT_TRUE(entity.calls.empty());
}

class FailingEntity : public PhysicsEntityRecorder {
  public:
    // Notes the call before it returns -9, so the failing setter still shows up in the recorded
    // sequence.
    int32_t SetFriction(float) override { return Note("friction", 0) - 9; }
};

TEST_F(RsServicesTest, AFailingSetterStopsTheSequence) {
    ArchiveWriter archive;
    archive.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_KEPT, 0,
                       {ArchiveBytes().U32(0).Zeros(104)});
    LoadArchive(archive);
    FailingEntity entity;
    EXPECT_EQ(RsResourceManager::ApplyPhysicsRecord(0x80000000u, &entity), -9);
    // Gravity, mass and friction were called and the five closing setters were not. The setter's
    // own code comes back to the caller, and the values already applied are not undone.
    ASSERT_EQ(entity.calls.size(), 3u);
    EXPECT_EQ(entity.calls.back().what, "friction");
}

TEST_F(RsServicesTest, LevelSettingsFallBackToTheGlobalLevel) {
    ArchiveWriter archive;
    // Level 0: the global level with floats and no count; level 1: a count only.
    archive.FormRecord(
        "LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0,
        {LevelRecord(0x2 | 0x8, 5, 9), LevelRecord(0x4, 3, 1), LevelRecord(0, 7, 1)});
    LoadArchive(archive);
    ASSERT_EQ(RsResourceManager::GetGlobalLevel(), 0);
    // The flag 0x4 makes a record's count valid, so level 1 gives its own 3.
    EXPECT_EQ(RsResourceManager::GetLevelGraphicsCount(1), 3u);
    // Level 2 stores 7 and the global level 5, but neither has the flag, so the default of 8
    // applies.
    EXPECT_EQ(RsResourceManager::GetLevelGraphicsCount(2), 8u); // neither gives one
    // The two words form one 64-bit value, with the first, 0x11, in the low half and 0x22 in the
    // high half.
    EXPECT_EQ(RsResourceManager::GetLevelGraphicsValue(1), 0x2200000011ull);
    EXPECT_EQ(RsResourceManager::GetLevelGraphicsValue(9), 0x2200000011ull); // the global one
    float floats[4] = {};
    // Level 1 carries floats starting with 1, but without the flag for them they are ignored and
    // the global level's are used.
    ASSERT_EQ(RsResourceManager::GetLevelFloats(1, floats), 0);
    EXPECT_EQ(floats[0], 9.0f); // the global level's
}

TEST_F(RsServicesTest, LevelFloatsAreMissingWithoutEitherRecord) {
    float floats[4] = {};
    // With no archive loaded there is no global level to fall back on. Floats have no default and
    // report an error, while the count gives 8 and the value 0.
    EXPECT_EQ(RsResourceManager::GetLevelFloats(1, floats), -5);
    EXPECT_EQ(RsResourceManager::GetLevelGraphicsCount(1), 8u);
    EXPECT_EQ(RsResourceManager::GetLevelGraphicsValue(1), 0u);
}

} // namespace
