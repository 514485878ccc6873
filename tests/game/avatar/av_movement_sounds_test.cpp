// The avatar's footsteps: the sound chosen from its keys by the ground and
// the pace, resolved through the archive's name table, and the two
// alternating footstep channels.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_avatar_physics.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_movement.h"
#include "game/shell/gs_level_scope.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/test_sounds.h"
#include "tools/content/archive_writer.h"

#include "engine/platform/rs_form_type.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/util/ut_key.h"

#include <memory>
#include <vector>

using namespace AvKeys;

namespace {

// The six footstep keys of the avatar's record, in the order they are tried.
constexpr UtKeyId kWalkLight = 0xF8BAB2A3;
constexpr UtKeyId kWalkDark = 0x46258806;
constexpr UtKeyId kWalkDarkLater = 0x7A0A3280;
constexpr UtKeyId kRunLight = 0x5D5C807E;
constexpr UtKeyId kRunDark = 0xE3C3BADB;
constexpr UtKeyId kRunDarkLater = 0x82CD7ADB;
constexpr UtKeyId kAllKeys[] = {kWalkLight, kWalkDark, kWalkDarkLater,
                                kRunLight,  kRunDark,  kRunDarkLater};

// Each key names its own sound; the five variations of a sound follow its
// resource id.
struct StepSound {
    UtKeyId key;
    const char* name;
    uint32_t resource;
};
constexpr StepSound kSounds[] = {
    {kWalkLight, "StepGrass", 0x21A00200},   {kWalkDark, "StepDirt", 0x21A00210},
    {kWalkDarkLater, "StepMud", 0x21A00220}, {kRunLight, "RunGrass", 0x21A00230},
    {kRunDark, "RunDirt", 0x21A00240},       {kRunDarkLater, "RunMud", 0x21A00250},
};
uint32_t ResourceOf(UtKeyId key) {
    for (const StepSound& s : kSounds)
        if (s.key == key)
            return s.resource;
    return 0xFFFFFFFFu;
}

class AvFootstepTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(box_.Ready());
        ASSERT_TRUE(sounds_.Ready());
        GsStandinLogStart();
        GsLevelScopeClear();
        AvatarMovementResetRunState();
        std::vector<std::pair<uint32_t, uint32_t>> names;
        for (const StepSound& s : kSounds) {
            names.emplace_back(UtDictKeyFromName(s.name), s.resource);
            for (uint32_t variation = 0; variation < 5; ++variation)
                sounds_.AddSound(s.resource + variation, 1000, 7);
        }
        ArchiveWriter archive;
        archive.BeginCat();
        archive.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), 1,
                          ArchiveNameTable(names));
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box_.App() + "/Steps.qvr"));
        ASSERT_GE(RsResourceManager::LoadGlobalResources("Steps.qvr"), 0);
        avatar_ = std::make_unique<ObAnim>();
        AvatarAnim = avatar_.get();
        ASSERT_EQ(avatar_->SetPhysicsModule(&module_), 0);
    }
    void TearDown() override {
        avatar_->SetPhysicsModule(nullptr);
        module_.PostCollisionUpdate();
        AvatarAnim = nullptr;
        for (uint16_t channel = 0; channel < 32; ++channel)
            SnSoundManager::Stop(channel);
        AvatarMovementResetRunState();
        GsLevelScopeClear();
        GsStandinLogStop();
        SceneTest::TearDown();
        R0MemHeapReset(1);
    }
    // The avatar with the footstep keys given (each naming its sound).
    void Keys(const std::vector<UtKeyId>& keys) {
        for (UtKeyId key : kAllKeys)
            avatar_->Erase(key);
        for (UtKeyId key : keys)
            for (const StepSound& s : kSounds)
                if (s.key == key)
                    (*avatar_)[key].SetU32(UtDictKeyFromName(s.name));
    }
    // One footstep asked for by the animation.
    int32_t Step() {
        (*avatar_)[dkStepRequest].SetU32(1);
        return AvatarFootstepProc(avatar_.get(), 0);
    }
    uint32_t U32Of(UtKeyId key) {
        const UtDict::Iterator it = avatar_->Find(key);
        return it == avatar_->end() ? 0xDEADu : it->second.GetU32Const();
    }
    // Frames of the sound layer until the footstep channels are quiet.
    void EndSounds() {
        for (int i = 0;
             i < 100 && (SnSoundManager::IsPlaying(5) != 0 || SnSoundManager::IsPlaying(6) != 0);
             ++i)
            sounds_.Frame(50);
        ASSERT_EQ(SnSoundManager::IsPlaying(5), 0);
        ASSERT_EQ(SnSoundManager::IsPlaying(6), 0);
    }
    static uint32_t SoundOn(uint16_t channel) {
        return SnSoundManager::IsPlaying(channel) != 0 ? SnSoundManager::GetSoundID(channel)
                                                       : 0xFFFFFFFFu;
    }

    LocationSandbox box_;
    TestSoundScope sounds_;
    AvatarPhysics module_;
    std::unique_ptr<ObAnim> avatar_;
};

} // namespace

TEST_F(AvFootstepTest, TheSoundFollowsTheGroundThePaceAndTheLaterKey) {
    const std::vector<UtKeyId> all(std::begin(kAllKeys), std::end(kAllKeys));
    struct Case {
        const char* name;
        std::vector<UtKeyId> keys;
        uint8_t red;
        float speed;
        UtKeyId chosen; // 0: no sound
    };
    const Case cases[] = {
        {"walking on dark ground: the later of two", all, 0, 0.0f, kWalkDarkLater},
        {"walking on dark ground, the first only", {kWalkDark}, 127, 14.9f, kWalkDark},
        {"walking on light ground", all, 128, 0.0f, kWalkLight},
        {"running on dark ground: the later of two", all, 10, 15.0f, kRunDarkLater},
        {"running on dark ground, the first only", {kRunDark, kWalkDark}, 10, 20.0f, kRunDark},
        {"running on light ground", all, 255, 15.0f, kRunLight},
        {"light ground, dark sounds only", {kWalkDark, kRunDark}, 200, 0.0f, 0},
        {"running without a running sound", {kWalkDark}, 0, 15.0f, 0},
        {"no sound keys", {}, 0, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvatarFootstepCounter = 0;
        Keys(c.keys);
        (*avatar_)[dkXZSpeed].SetF32(c.speed);
        const int32_t sound = SelectFootstepSound(avatar_.get(), c.red);
        EXPECT_EQ(sound, c.chosen != 0 ? int32_t(ResourceOf(c.chosen)) : -1);
        EXPECT_EQ(AvatarFootstepCounter, c.chosen != 0 ? 1u : 0u);
    }

    // Each step takes the next of the five variations, then starts over.
    Keys({kWalkDark});
    AvatarFootstepCounter = 0;
    for (uint32_t step = 0; step < 7; ++step)
        EXPECT_EQ(SelectFootstepSound(avatar_.get(), 0), int32_t(0x21A00210 + step % 5)) << step;
    // A name the archive does not know gives no sound.
    (*avatar_)[kWalkDark].SetU32(UtDictKeyFromName("StepNowhere"));
    EXPECT_EQ(SelectFootstepSound(avatar_.get(), 0), -1);
}

TEST_F(AvFootstepTest, StepsAlternateTheirChannelsAndNeverCutOne) {
    Keys({kWalkDark});
    (*avatar_)[dkXZSpeed].SetF32(5.0f);
    module_.grounded = 1;

    // The first two steps take channels 5 and 6; the third finds 5 still
    // playing and leaves it, then 6 is next.
    EXPECT_EQ(Step(), 1101);
    EXPECT_EQ(SoundOn(5), 0x21A00210u);
    EXPECT_EQ(U32Of(dkStepRequest), 0u);
    Step();
    EXPECT_EQ(SoundOn(6), 0x21A00211u);
    Step();
    EXPECT_EQ(SoundOn(5), 0x21A00210u);
    EXPECT_EQ(AvatarFootstepChannel, 6u);
    EndSounds();
    Step();
    EXPECT_EQ(SoundOn(6), 0x21A00213u);
    EXPECT_EQ(SoundOn(5), 0xFFFFFFFFu);

    // No request, or in the air: nothing plays, and the request is used up.
    EndSounds();
    EXPECT_EQ(AvatarFootstepProc(avatar_.get(), 0), 1101);
    module_.grounded = 0;
    Step();
    EXPECT_EQ(U32Of(dkStepRequest), 0u);
    EXPECT_EQ(SoundOn(5), 0xFFFFFFFFu);
    EXPECT_EQ(SoundOn(6), 0xFFFFFFFFu);

    // With dkStep3D the step plays at the avatar on the sound's own channel.
    module_.grounded = 1;
    (*avatar_)[dkStep3D].SetU32(1);
    const uint16_t before = AvatarFootstepChannel;
    Step();
    EXPECT_EQ(SoundOn(7), 0x21A00214u);
    EXPECT_EQ(AvatarFootstepChannel, before);
}
