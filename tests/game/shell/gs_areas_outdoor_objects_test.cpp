// The outdoor areas' objects: the Catacomb's grid doors and the Beach's
// spline walkers.
#include "game/shell/gs_areas_outdoor.h"

#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_anim.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_avatar.h"
#include "game/minigames/mn_games.h"
#include "game/minigames/mn_grid_game.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/test_sounds.h"

#include <memory>
#include <vector>

namespace {

class OutdoorObjectsTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        EvEventManager::Tick(0); // the first tick after a reset reports 1000 ms
        ASSERT_TRUE(sounds.Ready());
        sounds.AddSound(BEACH_WALKER_SOUND, 200, 8);
        // Animation 0 the walk, 1 a pause, 2 the play (100 ms each).
        record = FlipbookModelRecord({"Walk", "Pause", "Play"}, 100);
        Catacomb.doorPosition = 0.0f;
    }
    void TearDown() override {
        CurrentGridGame = nullptr;
        AvatarAnim = nullptr;
        avatar.reset();
        kept.clear();
        Catacomb.doorPosition = 0.0f;
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
    }
    // An animated object of the record kept by the test.
    ObAnim* Kept() {
        kept.push_back(std::make_unique<ObAnim>());
        ObAnim* anim = kept.back().get();
        anim->model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
        return anim;
    }
    // The clock moves on and the kept objects' animations with it.
    void Step(uint32_t ms) {
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
        for (const std::unique_ptr<ObAnim>& anim : kept)
            anim->UpdateTracks();
    }
    static int32_t Current(ObAnim* anim) {
        int32_t id = -1;
        anim->GetAnimID(&id);
        return id;
    }
    static float DoorOffset(ObAnim* door) {
        float offset = -1.0f;
        door->GetTUVAnimOffset(&offset);
        return offset;
    }

    TestSoundScope sounds;
    std::vector<uint8_t> record;
    std::vector<std::unique_ptr<ObAnim>> kept;
    std::unique_ptr<ObAnim> avatar;
    GridGame game;
};

} // namespace

TEST_F(OutdoorObjectsTest, TheDoorsMoveWhileTheBoardSaysAndKeepTheirSharedPosition) {
    ObAnim* first = Kept();
    ObAnim* second = Kept();

    // Without a game the doors stay still.
    GsStandinSetAnswer("GridGameBoardState", 1);
    EXPECT_EQ(CatacombDoorProc(first, 0), 1101);
    EXPECT_NE(first->GetTUVAnimState(), uint32_t(OB_ANIM_PLAYING));

    CurrentGridGame = &game;
    EXPECT_EQ(CatacombDoorProc(first, 0), 1101);
    Step(0);
    EXPECT_EQ(first->GetTUVAnimState(), uint32_t(OB_ANIM_PLAYING));
    Step(40);
    // Running already: a second frame does not restart it.
    const float before = DoorOffset(first);
    CatacombDoorProc(first, 0);
    EXPECT_FLOAT_EQ(DoorOffset(first), before);

    // The board stops: the door stops where it is, and that is where the
    // next door starts.
    GsStandinSetAnswer("GridGameBoardState", 0);
    CatacombDoorProc(first, 0);
    EXPECT_NE(first->GetTUVAnimState(), uint32_t(OB_ANIM_PLAYING));
    EXPECT_GT(Catacomb.doorPosition, 0.0f);
    EXPECT_FLOAT_EQ(Catacomb.doorPosition, before);
    GsStandinSetAnswer("GridGameBoardState", 1);
    CatacombDoorProc(second, 0);
    EXPECT_NEAR(DoorOffset(second), Catacomb.doorPosition, 1e-4f);
}

TEST_F(OutdoorObjectsTest, AWalkerPlaysAtMostOnceEveryThreeSecondsWhileTheAvatarStaysNear) {
    ObAnim* walker = Kept();
    walker->SetPosition(MpVector3D(0.0f, 0.0f, 0.0f), OB_SPACE_WORLD);
    walker->ChangeAnim(0, 0.0f, 0, 0xFFFF, 1.0f);
    (*walker)[UtDictKeyConst("dkNextTime")] = UtVariant(uint32_t(0));
    avatar = std::make_unique<ObAnim>();
    AvatarAnim = avatar.get();

    // Far away: it walks on.
    avatar->SetPosition(MpVector3D(6.5f, 0.0f, 0.0f), OB_SPACE_WORLD);
    EXPECT_EQ(BeachSplineWalkerProc(walker, 0), 1101);
    EXPECT_EQ(Current(walker), 0);

    // Near: it plays, and when it has played it waits 3 s however near the
    // avatar stays.
    avatar->SetPosition(MpVector3D(5.5f, 0.0f, 0.0f), OB_SPACE_WORLD);
    uint32_t elapsed = 0;
    std::vector<uint32_t> plays;
    while (elapsed < 8000) {
        const bool playing = Current(walker) == BEACH_WALKER_PLAY_ANIM;
        BeachSplineWalkerProc(walker, 0);
        if (!playing && Current(walker) == BEACH_WALKER_PLAY_ANIM)
            plays.push_back(elapsed);
        Step(50);
        elapsed += 50;
    }
    ASSERT_GE(plays.size(), 2u);
    EXPECT_EQ(plays[0], 0u);
    for (size_t i = 1; i < plays.size(); ++i)
        EXPECT_GE(plays[i] - plays[i - 1], BEACH_WALKER_PAUSE_MS);
    EXPECT_LE(plays.size(), 3u);
}
