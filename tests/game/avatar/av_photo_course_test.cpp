// The course of a photo through real frames of the photo camera's list:
// aiming, the shot, the flash wait, the request of the capture and the end
// of photo mode; the capture rectangle and a capture whose file cannot be
// saved.
#include "game/avatar/av_photo.h"

#include "engine/host/host_input_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_results.h"
#include "game/avatar/av_cameras.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_quest_manager.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gs_standin_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Places of the procedures in the photo camera's list.
constexpr int32_t kAimAt = 3;
constexpr int32_t kFlashWaitAt = 4;
constexpr int32_t kSecondWaitAt = 6;
constexpr int32_t kModeEndAt = 7;

class PhotoCourseTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        EvEventManager::Tick(0); // the first tick after a reset counts a second
        saved = *R0SystemGetState();
        R0SystemGetState()->flags = R0_STATE_ACTIVE; // the window has the keyboard
        ASSERT_EQ(R0KeyboardInit(0), 0);
        camera = RsResourceManager::CreateCameraObject();
        ASSERT_NE(camera, nullptr);
        (*camera)[UtDictKeyConst("dkDesiredOAt")].SetMpVector3D(MpVector3D(0, 0, 1));
        (*camera)[UtDictKeyConst("dkDesiredOUp")].SetMpVector3D(MpVector3D(0, 1, 0));
        (*camera)[GsAppKeys::dkXRotate] = UtVariant(0.0f);
        (*camera)[GsAppKeys::dkYRotate] = UtVariant(0.0f);
        ASSERT_EQ(camera->SetBehaviourList(PhotoCameraList), 0);
        CurrentCamera = camera;
        PhotoCaptureRequest = false;
    }
    void TearDown() override {
        CurrentCamera = nullptr;
        CurrentQuestManager = nullptr;
        PhotoCaptureRequest = false;
        R0KeyboardShutdown();
        HostKeyReset();
        *R0SystemGetState() = saved;
        camera->Kill();
        GsStandinLogStop();
        SceneTest::TearDown();
    }
    // One frame of 16 ms with the keys held: where the list stands after it.
    int32_t Step(std::vector<uint32_t> held = {}) {
        HostKeyReset();
        for (uint32_t key : held)
            HostKeySetDown(key, true);
        R0KeyboardPoll(0);
        HostClockAdvanceMicroseconds(16000);
        EvEventManager::Tick(0);
        camera->RunBehaviourList(0);
        return camera->behaviourIndex;
    }
    float Aim(UtKeyId key) {
        const auto found = camera->Find(key);
        return found != camera->end() ? found->second.GetF32Const() : -100.0f;
    }

    ObCamera* camera = nullptr;
    R0SystemState saved = {};
};

TEST_F(PhotoCourseTest, OneShotRunsFromTheFlashToTheEndOfPhotoMode) {
    QuestManager quests;
    CurrentQuestManager = &quests;
    EXPECT_EQ(Step(), 0); // aiming ends the pass
    EXPECT_EQ(Step({0x20u}), kFlashWaitAt);
    EXPECT_FALSE(PhotoCaptureRequest);
    const uint32_t shotAt = EvEventManager::GetMilliseconds();
    const auto next = camera->Find(UtDictKeyConst("dkNextTime"));
    ASSERT_NE(next, camera->end());
    EXPECT_EQ(next->second.GetU32Const(), shotAt + AV_PHOTO_FLASH_MS);
    // Held on, the space bar takes no second shot: only the wait runs.
    int32_t frames = 0;
    while (EvEventManager::GetMilliseconds() + 16 <= shotAt + AV_PHOTO_FLASH_MS) {
        ASSERT_EQ(Step({0x20u}), kFlashWaitAt);
        ++frames;
    }
    EXPECT_EQ(EvEventManager::GetMilliseconds(), shotAt + AV_PHOTO_FLASH_MS); // equal still waits
    EXPECT_FALSE(PhotoCaptureRequest);
    EXPECT_EQ(Step(), kSecondWaitAt);
    EXPECT_TRUE(PhotoCaptureRequest);
    PhotoCaptureRequest = false; // as the capture after the frame's scene does
    EXPECT_EQ(Step(), kModeEndAt);
    EXPECT_TRUE(GsStandinLogNames().empty() ||
                GsStandinLogNames().back() != "QuestManager::NotifyEvent");
    EXPECT_EQ(Step(), 0);
    const std::vector<std::string> names = GsStandinLogNames();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "QuestManager::NotifyEvent");
    EXPECT_EQ(names.back(), "QuestManager::ProcessCompletedTasks");
    EXPECT_GT(frames, 70);
}

TEST_F(PhotoCourseTest, HoldingAnArrowStopsTheAimPastTheLimitByLessThanAStep) {
    struct Case {
        uint32_t key;
        UtKeyId aim;
        float sign;
    };
    const Case cases[] = {
        {0x25u, GsAppKeys::dkYRotate, 1.0f},
        {0x27u, GsAppKeys::dkYRotate, -1.0f},
        {0x26u, GsAppKeys::dkXRotate, 1.0f},
        {0x28u, GsAppKeys::dkXRotate, -1.0f},
    };
    const float step = 0.016f * AV_PHOTO_AIM_SPEED;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        (*camera)[c.aim] = UtVariant(0.0f);
        for (int32_t i = 0; i < 100; ++i)
            ASSERT_EQ(Step({c.key}), 0);
        const float reached = Aim(c.aim) * c.sign;
        EXPECT_GE(reached, AV_PHOTO_AIM_LIMIT);
        EXPECT_LT(reached, AV_PHOTO_AIM_LIMIT + step);
        (*camera)[c.aim] = UtVariant(0.0f);
    }
}

TEST_F(PhotoCourseTest, TheCaptureRectangleFollowsTheViewport) {
    struct Case {
        int32_t width, height;
        int32_t rect[4];
    };
    const Case cases[] = {
        {800, 600, {80, 72, 644, 456}},
        {1024, 768, {102, 92, 824, 583}},
        {640, 480, {64, 57, 515, 364}},
    };
    for (const Case& c : cases) {
        int32_t rect[4] = {};
        PhotoCaptureRect(c.width, c.height, rect);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rect[i], c.rect[i]) << c.width << " " << i;
    }
}

TEST_F(PhotoCourseTest, ACaptureThatCannotBeSavedLeavesNothingBehind) {
    // No child signed in: the file cannot be saved.
    PhotoCaptureRequest = true;
    PhotoContents::count = 3;
    EXPECT_FALSE(CapturePhoto(camera));
    EXPECT_FALSE(PhotoCaptureRequest);
    EXPECT_EQ(PhotoContents::count, 3u); // nothing recorded
    for (const std::string& name : GsStandinLogNames())
        EXPECT_NE(name, "Inventory::AddPhoto");
    ClearAreaPhotoRecords();
}

} // namespace
