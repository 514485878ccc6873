// What a photo shows: the subjects in the middle of the current camera's
// view within the distance its zoom allows, recorded into the contents, and
// the objectives evaluated on them.
#include "game/avatar/av_photo.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_char_library.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "game/avatar/av_cameras.h"
#include "game/shell/gs_keys_catalogue.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_photo_subjects.h"
#include "game/shell/gs_tasks.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/character_model_record.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/headless_screen.h"
#include "tests/support/model_record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kHeight = 0.75f;

class PhotoViewTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        ClearAreaPhotoRecords();
        PhotoSubjectsClear();
        screen = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen->Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        CHR_RegisterLibraryExtensions();
        ModelRecordWriter hero(R0_MODEL_CHARACTER);
        hero.Name("hero.chr")
            .Data(character_record::Library("HERO", character_record::Definition()));
        heroRecord = hero.Bytes();
        uint8_t data[156] = {};
        RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(data);
        camera = std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, data, nullptr, nullptr);
        ASSERT_NE(camera->renderCamera, nullptr);
        GrTestSetChannelCamera(0, camera.get());
        float nearPlane = 0.0f, farPlane = 0.0f;
        camera->GetClipPlanes(&nearPlane, &farPlane);
        ASSERT_EQ(camera->SetViewport(0, 0, 0, 0, 1.0f, 1000.0f), 0);
        CurrentCamera = camera.get();
    }
    void TearDown() override {
        CurrentCamera = nullptr;
        subjects.clear();
        camera.reset();
        R0GraphicsSubsystemsShutDown();
        screen.reset();
        ClearAreaPhotoRecords();
        PhotoSubjectsClear();
        GsStandinLogStop();
        SceneTest::TearDown();
    }
    // The view at the width, photo mode having begun at the start width.
    void View(float width, float startWidth) {
        camera->Erase(GsInterfaceKeys::dkFOV);
        (*camera)[GsInterfaceKeys::dkFOV].SetMpVector3D(MpVector3D(startWidth, kHeight, 0.0f));
        ASSERT_EQ(camera->SetFieldOfView(width, kHeight), 0);
        ASSERT_EQ(camera->UpdateView(), 0);
    }
    // A subject showing the character (a triangle from its origin 10 along
    // x and 10 up) at the place, listed under the keys.
    ObDraw* Subject(const MpVector3D& at, uint32_t instance, uint32_t type) {
        auto drawable = std::make_unique<ObDraw>();
        drawable->model = R0ModelCreate(reinterpret_cast<RsRecord*>(heroRecord.data()), nullptr);
        drawable->SetPosition(at, OB_SPACE_WORLD);
        drawable->instanceKey = instance;
        drawable->typeKey = type;
        PhotoObjectives::AddSubject(drawable.get());
        subjects.push_back(std::move(drawable));
        return subjects.back().get();
    }
    std::vector<uint32_t> Seen() const {
        std::vector<uint32_t> seen;
        for (uint32_t i = 0; i < PhotoContents::count; ++i)
            seen.push_back(PhotoContents::entries[i].instanceKey);
        return seen;
    }

    std::unique_ptr<HeadlessScreen> screen;
    std::vector<uint8_t> heroRecord;
    std::unique_ptr<ObCamera> camera; // at the origin looking along +z
    std::vector<std::unique_ptr<ObDraw>> subjects;
};

TEST_F(PhotoViewTest, TheZoomDecidesHowFarASubjectMayBe) {
    Subject(MpVector3D(0, 0, 130), 1, 10);
    Subject(MpVector3D(0, 0, 60), 2, 20);
    struct Case {
        float width;
        std::vector<uint32_t> seen;
        float limit; // squared
    };
    const Case cases[] = {
        {1.0f, {2}, 120.0f * 120.0f},
        {0.95f, {1, 2}, 135.0f * 135.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        View(c.width, 1.0f);
        PhotoObjectives::RecordContents();
        EXPECT_EQ(Seen(), c.seen);
        EXPECT_NEAR(PhotoContents::distanceLimit, c.limit, 1.0f);
    }
}

TEST_F(PhotoViewTest, OnlyTheMiddleOfTheViewCounts) {
    View(1.0f, 1.0f);
    // The view's half angle is 0.5 across; five sixths of it is about
    // 0.4167. Subjects 50 ahead at the angles across (the triangle
    // pointing away from the middle).
    const float ahead = 50.0f;
    Subject(MpVector3D(ahead * std::tan(0.45f), 0, ahead), 1, 1); // in view, outside the middle
    Subject(MpVector3D(ahead * std::tan(0.35f), 0, ahead), 2, 2); // in the middle
    Subject(MpVector3D(0, 0, -30), 3, 3);                         // behind the camera
    ObDraw* bare = Subject(MpVector3D(0, 0, 20), 4, 4);           // no model
    R0ModelDestroy(bare->model);
    bare->model = nullptr;
    PhotoObjectives::RecordContents();
    EXPECT_EQ(Seen(), std::vector<uint32_t>{2});
}

TEST_F(PhotoViewTest, ATakenPhotoDecidesTheObjectivesOfTasks) {
    View(1.0f, 1.0f);
    Subject(MpVector3D(0, 0, 40), 1, UtDictKeyFromName("NS_Beach.Ball"));
    Task wanted;
    wanted.record = new UtData();
    UtData rows;
    const uint32_t ball = UtDictKeyFromName("NS_Beach.Ball");
    UtDataSetU32(&rows, nullptr, GsCatalogueKeys::tfObjectNsName, &ball, 0);
    ASSERT_EQ(UtDataSetData(wanted.record, nullptr, GsQuestKeys::tsPhotoObjective, &rows, 0), 0);
    ASSERT_TRUE(AddTaskPhotoObjectives(&wanted, false));
    PhotoObjectives::RecordContents();
    EXPECT_TRUE(PhotoObjectives::IsTaskMet(&wanted));
    // Turned away, the next photo does not meet it.
    camera->SetOrientation(MpVector3D(0, 0, -1), MpVector3D(0, 1, 0));
    ASSERT_EQ(camera->UpdateView(), 0);
    PhotoObjectives::RecordContents();
    EXPECT_EQ(PhotoContents::count, 0u);
    EXPECT_FALSE(PhotoObjectives::IsTaskMet(&wanted));
}

} // namespace
