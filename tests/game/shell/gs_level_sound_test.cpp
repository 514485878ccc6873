#include "game/shell/gs_level_sound.h"

#include "engine/host/host_audio_fake.h"
#include "engine/platform/r0_sound_local.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/test_sounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using GsInterfaceKeys::dkMusicFadeDirection;
using GsInterfaceKeys::dkMusicVolume;

namespace {

constexpr uint32_t kTheme = 0x21A00010;
constexpr uint32_t kOtherTheme = 0x21A00011;
constexpr uint16_t kChannels = 32; // the test sound scope's

class LevelSoundTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        ASSERT_TRUE(sounds.Ready());
        sounds.AddSound(kTheme, 60000, GS_CHANNEL_THEME_MUSIC);
        sounds.AddSound(kOtherTheme, 60000, GS_CHANNEL_THEME_MUSIC);
        LevelMusicSwitch = true;
        CurrentCamera = nullptr;
        CurrentCameraIndex = 0;
    }
    void TearDown() override {
        GsLevelScopeClear();
        AvatarAnim = nullptr;
        SnSoundManager::SetListener(nullptr);
        CurrentCamera = nullptr;
        CurrentCameraIndex = 0;
        LevelMusicSwitch = true;
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    ObBase& Controller() { return *LevelMusicController; }
    float Volume() { return Controller()[dkMusicVolume].GetF32Const(); }
    int32_t Direction() { return Controller()[dkMusicFadeDirection].GetS32Const(); }
    // Asks for theme music as the other parts do: the id, then a check now.
    void Request(uint32_t music) {
        Controller()[dkMusicID] = UtVariant(music);
        Controller()[GS_MUSIC_NEXT_CHECK_KEY] = UtVariant(EvEventManager::GetMilliseconds());
    }
    // The channel-0 volume after each of n frames.
    std::vector<float> Volumes(int frames) {
        std::vector<float> volumes;
        for (int i = 0; i < frames; ++i) {
            Frame();
            volumes.push_back(SnSoundManager::GetVolume(GS_CHANNEL_THEME_MUSIC));
        }
        return volumes;
    }
    uint32_t Starts() { return SnSoundManager::GetChannel(GS_CHANNEL_THEME_MUSIC)->starts; }

    TestSoundScope sounds;
};

void ExpectVolumes(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << "frame " << i;
}

} // namespace

TEST_F(LevelSoundTest, SetUpPreparesChannelsListenerAndController) {
    ObAnim avatarBody;
    ObAnim* avatar = &avatarBody;
    AvatarAnim = avatar;
    MainInterfaceSoundsPlaying = 3;
    // Groups lowered by the last area (the voice channel's ducking) come back.
    ASSERT_EQ(SnSoundManager::SetGroupVolume("Music", 0.25f), 0);
    SetUpLevelSound();
    float music = 0.0f;
    ASSERT_EQ(HostAudioChannelGroupGetVolume(R0SoundFindGroup("Music"), &music), 0);
    EXPECT_EQ(music, 1.0f);

    EXPECT_EQ(MainInterfaceSoundsPlaying, 0);
    EXPECT_EQ(SnSoundManager::GetListener(), avatar);
    const SnChannel* voice = SnSoundManager::GetChannel(GS_CHANNEL_VOICE);
    ASSERT_TRUE(voice->hasGroup);
    EXPECT_STREQ(UtStrGetChars(voice->groupName.Buffer()), "Dialog");
    for (uint16_t c = 0; c < kChannels; ++c)
        EXPECT_EQ(SnSoundManager::GetChannel(c)->callback, SoundChannelEventHook) << c;
    // Sounds that ask for any channel get the first of 8 to 30.
    uint16_t channel = SN_CHANNEL_ANY;
    ASSERT_EQ(
        SnSoundManager::PlaySound(kOtherTheme, &channel, SN_SETTINGS_OF_SOUND, 0, true, nullptr),
        0);
    EXPECT_EQ(channel, GS_FREE_CHANNEL_FIRST);

    ASSERT_NE(LevelMusicController, nullptr);
    EXPECT_TRUE(LevelMusicController->IsActive());
    EXPECT_EQ(Controller()[dkMusicID].GetU32Const(), GS_MUSIC_NONE);
    EXPECT_EQ(Volume(), 0.0f);
    EXPECT_EQ(Controller()[dkMusicMaxVolume].GetF32Const(), 1.0f);
    EXPECT_EQ(Direction(), 0);
    EXPECT_EQ(Controller()[GS_MUSIC_NEXT_CHECK_KEY].GetU32Const(),
              EvEventManager::GetMilliseconds() + GS_MUSIC_CHECK_MS);
    EXPECT_EQ(SnSoundManager::GetVolume(GS_CHANNEL_THEME_MUSIC), 0.0f);

    // The controller is level-scoped: the switch forgets it.
    GsLevelScopeClear();
    EXPECT_EQ(LevelMusicController, nullptr);
}

TEST_F(LevelSoundTest, ThemeMusicFadesInChangesAndFadesOut) {
    SetUpLevelSound();
    Request(kTheme);
    // The check starts the fade; the silent channel starts the music.
    ExpectVolumes(Volumes(6), {0.0f, 0.4f, 0.8f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(Direction(), 0);
    EXPECT_EQ(SnSoundManager::GetSoundID(GS_CHANNEL_THEME_MUSIC), kTheme);
    EXPECT_TRUE(SnSoundManager::IsPlaying(GS_CHANNEL_THEME_MUSIC));

    // What plays already only fades up to its target: no restart.
    const uint32_t starts = Starts();
    Request(kTheme);
    ExpectVolumes(Volumes(3), {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(Starts(), starts);

    // Another theme: out by 0.4 a frame to silence, then the new one in.
    Request(kOtherTheme);
    ExpectVolumes(Volumes(8), {0.6f, 0.2f, 0.0f, 0.4f, 0.8f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(SnSoundManager::GetSoundID(GS_CHANNEL_THEME_MUSIC), kOtherTheme);

    // None: fades out and the channel stops.
    Request(GS_MUSIC_NONE);
    ExpectVolumes(Volumes(5), {0.6f, 0.2f, 0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(SnSoundManager::IsPlaying(GS_CHANNEL_THEME_MUSIC));
    EXPECT_EQ(Direction(), 0);
}

TEST_F(LevelSoundTest, WithTheSwitchOffACheckChangesNothing) {
    SetUpLevelSound();
    LevelMusicSwitch = false;
    Request(kTheme);
    const uint32_t now = EvEventManager::GetMilliseconds();
    ExpectVolumes(Volumes(3), {0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(SnSoundManager::IsPlaying(GS_CHANNEL_THEME_MUSIC));
    EXPECT_EQ(Direction(), 0);
    // The next check still moves on ten hours.
    EXPECT_GE(Controller()[GS_MUSIC_NEXT_CHECK_KEY].GetU32Const(), now + GS_MUSIC_CHECK_MS);
}

TEST_F(LevelSoundTest, AnUnplayableThemeLeavesTheChannelSilentButFades) {
    SetUpLevelSound();
    Request(0x21A0FFFF); // no such sound
    ExpectVolumes(Volumes(4), {0.0f, 0.4f, 0.8f, 1.0f});
    EXPECT_FALSE(SnSoundManager::IsPlaying(GS_CHANNEL_THEME_MUSIC));
}

TEST_F(LevelSoundTest, TheListenerFollowsTheCameraUnlessTheAvatarHears) {
    ObAnim avatarBody;
    ObAnim* avatar = &avatarBody;
    ObCamera* camera = RsResourceManager::CreateCameraObject();
    ASSERT_NE(camera, nullptr);
    SetUpLevelSound();
    struct Case {
        const char* name;
        uint32_t cameraIndex;
        bool withAvatar;
        uint32_t avatarState;
        bool photoMode;
        ObPosition* listener;
    };
    const Case cases[] = {
        {"overview camera", 0, true, 1, false, camera},
        {"follow camera", 1, true, 1, false, avatar},
        {"avatar in state 11", 2, true, 11, false, avatar},
        {"state 11 without an avatar", 2, false, 11, false, camera},
        {"photo mode", 0, true, 1, true, avatar},
        {"photo mode without an avatar", 0, false, 1, true, nullptr},
    };
    // Photo mode: the in-world interface shows its photo screen.
    BrvMainInterface hud;
    CurrentMainInterface = &hud;
    UiInterface photo(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnSoundManager::SetListener(nullptr);
        CurrentCamera = camera;
        CurrentCameraIndex = c.cameraIndex;
        AvatarAnim = c.withAvatar ? avatar : nullptr;
        (*avatar)[UtDictKeyConst("dkAvatarState")].SetU32(c.avatarState);
        hud.photoScreen = c.photoMode ? &photo : nullptr;
        SoundListenerProc(LevelMusicController, 0);
        EXPECT_EQ(SnSoundManager::GetListener(), c.listener);
    }
    hud.photoScreen = nullptr; // the test's own
    // A listener that is the current camera stays, whatever the avatar does.
    SnSoundManager::SetListener(camera);
    CurrentCameraIndex = 1;
    AvatarAnim = avatar;
    SoundListenerProc(LevelMusicController, 0);
    EXPECT_EQ(SnSoundManager::GetListener(), camera);
    SnSoundManager::SetListener(nullptr);
    CurrentCamera = nullptr;
    camera->Kill(); // its render camera goes with it
}

// Until the in-world interface's hook exists, the voice channel's ends reach
// the voice-over display, so its queued lines can follow one another.
TEST_F(LevelSoundTest, TheVoiceChannelsEndsReachTheVoiceOverDisplay) {
    constexpr uint32_t kLine = 0x21A00020;
    sounds.AddSound(kLine, 200, GS_CHANNEL_VOICE);
    SetUpLevelSound();
    CreateVoiceOverDisplay();
    ASSERT_NE(CurrentVoiceOverDisplay, nullptr);
    CurrentVoiceOverDisplay->Play(0, kLine, 0);
    EXPECT_FALSE(CurrentVoiceOverDisplay->IsIdle());
    for (int i = 0; i < 10 && !CurrentVoiceOverDisplay->IsIdle(); ++i)
        sounds.Frame(50);
    EXPECT_TRUE(CurrentVoiceOverDisplay->IsIdle());
    // Another channel's end of the same sound is not the display's.
    CurrentVoiceOverDisplay->Play(0, kLine, 0);
    SoundChannelEventHook(SN_EVENT_FINISHED, kLine, GS_CHANNEL_AREA_MUSIC, nullptr, 0);
    EXPECT_FALSE(CurrentVoiceOverDisplay->IsIdle());
}
