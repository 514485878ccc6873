// The stage of the Flash movie tests: a level with an active event manager,
// 32 sound channels with a long sound playing on channels 0 and 1, the
// control host, the first dynamic path at "activities" below the sandbox
// (movies are written below its "LearningActivities"), the global record
// keeper with one lesson and "Ann" signed in, and the frame pacing at its
// default. Everything is put back at the end.
#pragma once

#include "engine/graphics/r0_flash_item.h"
#include "engine/host/host_audio_fake.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_control_fake.h"
#include "engine/host/host_mixer_fake.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/util/ut_string.h"
#include "learning/la_flash_activity.h"
#include "learning/tr_tutrec.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/learning/records_test_util.h"
#include "tests/support/sound_services.h"
#include "tools/content/learning_content_writer.h"
#include "tools/content/wave_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace flash_stage {

// Fixed answers that ignore the object, so the sound manager needs no real scene object for them.
inline void NoPosition(ObPosition*, MpVector3D* position) {
    *position = MpVector3D(0, 0, 0);
}
// Two unit vectors at right angles, so that they form a valid orientation.
inline void NoOrientation(ObPosition*, MpVector3D* forward, MpVector3D* up) {
    *forward = MpVector3D(1, 0, 0);
    *up = MpVector3D(0, 0, 1);
}
inline uint32_t NoFrameTime() {
    return 0;
}
inline bool NoMixer() {
    return true;
}

} // namespace flash_stage

class FlashStage : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(m_box.Ready());
        // The address 1:2:3:4, level 1 and sublevel 101 are what the scripted lesson reports as
        // its result; change them together.
        const LearningSkill skill{{1, 2, 3, 4}, {LearningLevel{1, 10, {{1, 101, 0, 1}}}}};
        ASSERT_TRUE(LearningWriteManagedContent(m_box.App(), {skill}));
        LearningLesson lesson;
        lesson.name = lesson.displayName = "Counting";
        lesson.skills.push_back(LearningSkill{{1, 2, 3, 4}, {}});
        // The content and the lessons are on disk before the keeper is created and a lesson is
        // selected.
        ASSERT_TRUE(
            LearningWriteLessons(m_box.App(), "Garden", 80, {{1, {{"First", {lesson}}}, {}}}));
        // A fixed clock keeps the logged dates independent of the machine.
        HostClockSetStartDate(HostDateTime{2026, 12, 0, 16, 10, 0, 0, 0});
        ASSERT_TRUE(CreateGlobalTUTREC());
        m_keeper = GetGlobalTUTREC();
        // The user is signed in before the lesson is selected; "Ann" is also the name the movie
        // gets for "GetPlayerName".
        ASSERT_TRUE(m_keeper->OpenUser(Str("Ann"), false, true, false));
        ASSERT_TRUE(m_keeper->SelectLesson(1));

        R0SystemResetFrameThreshold();
        // The sound system goes down before the fakes below it are reset, and comes up again once
        // the test sound exists.
        R0SoundSystemUninit();
        HostAudioReset();
        HostMixerReset();
        TestSounds().clear();
        // 8000 * 60 samples at 8000 a second last a minute, so the sound does not run out during a
        // test.
        ASSERT_TRUE(TestAddSound(1, TestWaveBuild(8000, 1, 8000 * 60, {})));
        ASSERT_EQ(R0SoundSystemInit(0), 0);
        // A member, because the manager is given its address and keeps using the services until
        // TearDown clears them.
        m_sounds = TestSoundServices({nullptr, nullptr, nullptr, flash_stage::NoPosition,
                                      flash_stage::NoOrientation, flash_stage::NoFrameTime,
                                      flash_stage::NoMixer});
        SnSoundManagerSetServices(&m_sounds);
        ASSERT_EQ(SnSoundManager::Init(32), 0);
        SnSoundManager::SetupLevel();
        // Two channels play so that a test can tell a pause of channel 0 from a pause of
        // everything.
        for (uint16_t channel : {uint16_t(0), uint16_t(1)})
            ASSERT_EQ(SnSoundManager::PlaySound(1, &channel, SN_SETTINGS_NONE, 0, false, nullptr),
                      0);

        HostControlReset();
        m_savedContent = R0SystemGetState()->contentWindow;
        R0SystemGetState()->contentWindow = kContentWindow;
        AxHostInit();
    }
    void TearDown() override {
        // Fetched before the run state is reset, so that a window a failed test left open can
        // still be destroyed afterwards.
        R0FlashItem* window = LaFlashWindow();
        LaFlashResetRunState();
        if (window != nullptr)
            R0FlashDestroy(window);
        EngineSetApplicationServices(nullptr);
        R0SystemGetState()->contentWindow = m_savedContent;
        // Only after the window is destroyed, since its control belongs to this host.
        HostControlReset();
        SnSoundManager::Shutdown();
        SnSoundManagerSetServices(nullptr);
        R0SoundSystemUninit();
        HostAudioReset();
        HostMixerReset();
        R0SystemResetFrameThreshold();
        DestroyGlobalTUTREC();
        HostClockReset();
        SceneTest::TearDown();
    }

    // A movie below the activities' folder.
    void WriteMovie(const std::string& path) {
        // The file holds plain text, not a real movie: the headless control plays what a test
        // scripts, and the file only has to be found.
        m_box.Tree().WriteFile("activities/LearningActivities/" + path, "movie");
    }
    // Null without a window or a player, so tests check the result before they use it.
    static HostControl* Control(R0FlashItem* window) {
        return window != nullptr && window->player != nullptr
                   ? HostControlFromWindow(window->player->hostWindow)
                   : nullptr;
    }
    // The open movie quits; the frame after next has closed its window.
    static void Quit() {
        // Needs an open movie. It delivers the quit but runs no frame, so a caller that wants the
        // window gone runs two frames afterwards.
        HostFlashFireCommand(Control(LaFlashWindow()), u"quit", u"");
        HostControlPumpEvents();
    }
    static bool Paused(uint16_t channel) {
        return SnSoundManager::GetChannel(channel)->paused != 0;
    }
    // 1.5 lies between the default threshold of 1.0 and the 24 of a playing plain movie.
    static bool PacedForMovies() { return R0SystemGetFrameThreshold() > 1.5f; }

    static constexpr uint64_t kContentWindow = 0x77;
    // The folder named here has to match the one WriteMovie writes below.
    LocationSandbox m_box{"[R0Loc]\nDynamicPath1=@/activities\n"};
    // Borrowed from the global keeper, which TearDown destroys; not deleted here.
    TUTREC* m_keeper = nullptr;
    SnSoundManagerServices m_sounds;
    uint64_t m_savedContent = 0;
};
