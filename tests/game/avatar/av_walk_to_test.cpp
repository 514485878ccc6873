// The avatar's walk-to through real frames: the straight and the planned
// walk, their speeds and ends, no-walk ground, water on the way and the
// walk spline's life.
#include "game/avatar/av_walk_to.h"

#include "game/avatar/av_key_writes.h"
#include "game/shell/gs_keys_interface.h"
#include "tests/game/avatar/av_walk_to_fixture.h"

#include "engine/scene/ob_emitter.h"

#include <cmath>

using namespace avwalk;

namespace {

class AvWalkToTest : public AvWalkWorldTest {
  protected:
    void SetUp() override {
        AvWalkWorldTest::SetUp();
        marker_ = Keep(new ObEmitter());
        AvatarWalkMarker = marker_;
        Queue(marker_);
        EvEventManager::DeactivateObject(marker_);
        destinationRuns_ = 0;
    }
    bool Walk(const MpVector3D& target, uint32_t type, uint32_t direction = 1) {
        const MpVector3D facing = avatar_->GetOrientationAtVec();
        return WalkAvatarTo(target, facing, facing, type, direction);
    }
    // The avatar back at the place, standing.
    void Reset(const MpVector3D& at) {
        ReleaseAvatarWalkSpline();
        avatar_->SetPosition(at, OB_SPACE_WORLD);
        avatar_->SetOrientation(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0));
        (*avatar_)[AvKeys::dkSwimming].SetU32(0);
        PlayAnimByName(avatar_, Key("Idle"), 0.0f, 0, -1, 1.0f);
        Place(AV_STATE_READY);
    }
    static bool Destination() {
        ++destinationRuns_;
        return true;
    }

    ObEmitter* marker_ = nullptr;
    static int destinationRuns_;
};
int AvWalkToTest::destinationRuns_ = 0;

} // namespace

TEST_F(AvWalkToTest, NothingToWalkIsRefusedAndTheWalkInProgressGoesOn) {
    ASSERT_TRUE(Walk(MpVector3D(0, 0, 10), AV_WALK_STRAIGHT));
    R0Spline* walking = AvatarWalkSpline();
    ASSERT_NE(walking, nullptr);
    Frame();
    const MpVector3D at = At();
    trace_.Clear();
    const struct Case {
        const char* what;
        MpVector3D target;
        uint32_t type;
        std::vector<std::string> lines;
    } cases[] = {
        {"straight up",
         at + MpVector3D(0, 5, 0),
         AV_WALK_STRAIGHT,
         {"Move Type 1, WalkTo\n", "diff length 5.000000\n"}},
        {"straight down",
         at + MpVector3D(0, -3, 0),
         AV_WALK_STRAIGHT,
         {"Move Type 1, WalkTo\n", "diff length 3.000000\n"}},
        {"a path off the ground", MpVector3D(200, 0, 0), AV_WALK_PATH, {"Move Type 0, MpPath\n"}},
    };
    for (const Case& c : cases) {
        trace_.Clear();
        EXPECT_FALSE(Walk(c.target, c.type)) << c.what;
        EXPECT_EQ(trace_.Lines(), c.lines) << c.what;
        EXPECT_EQ(State(), uint32_t(AV_STATE_WALK_TO)) << c.what;
        EXPECT_EQ(AvatarWalkSpline(), walking) << c.what;
        EXPECT_EQ((*avatar_)[AvWalkKeys::dkSplinePtr].GetVoidPtr(), walking) << c.what;
        ExpectNear(At(), at, 0.0f);
    }
    // The walk goes on to its end.
    Frame();
    EXPECT_GT(At().z, at.z);
    RunWhile(AV_STATE_WALK_TO, 100);
    ExpectNear(At(), MpVector3D(0, 0, 10), 1e-4f);

    // Without an avatar nothing walks.
    AvatarAnim = nullptr;
    EXPECT_FALSE(Walk(MpVector3D(5, 0, 5), AV_WALK_STRAIGHT));
}

TEST_F(AvWalkToTest, AStraightWalkMovesItsSpeedAndEndsOnTheTarget) {
    const struct Case {
        const char* what;
        uint32_t direction;
        float speed;
        float animSpeed;
        MpVector3D facing;
    } cases[] = {
        {"forward", 1, 15.0f, 1.0f, MpVector3D(0, 0, 1)},
        {"backwards", 0, 6.0f, -1.0f, MpVector3D(0, 0, -1)},
    };
    const MpVector3D target(0, 0, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset(MpVector3D(0, 0, 0));
        ASSERT_TRUE(Walk(target, AV_WALK_STRAIGHT, c.direction));
        EXPECT_EQ(State(), uint32_t(AV_STATE_WALK_TO));
        EXPECT_EQ(U32(AvStateKeys::dkWalkDirection), c.direction);
        EXPECT_TRUE(marker_->IsActive());
        ExpectNear(marker_->GetPositionVec(OB_SPACE_WORLD), target, 1e-3f);
        EXPECT_EQ(Anim(), Key("Walk"));
        EXPECT_FLOAT_EQ(AnimSpeed(), c.animSpeed);

        // One frame: at least a step of the speed, by less than one more
        // increment of the parameter (a tenth of the frame's time along the
        // ten units).
        Frame();
        const float moved = LevelDistance(At(), MpVector3D(0, 0, 0));
        EXPECT_GE(moved, c.speed * kFrameSeconds - 1e-4f);
        EXPECT_LE(moved, c.speed * kFrameSeconds + 0.1f * kFrameSeconds * 10.0f + 1e-4f);
        ExpectNear(avatar_->GetOrientationAtVec(), c.facing, 1e-4f);
        ExpectNear(AvatarLastGoodWalkPosition, At(), 0.0f);

        // To the end: on the target, standing, the marker gone.
        const int frames = RunWhile(AV_STATE_WALK_TO, 1000);
        EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
        ExpectNear(At(), target, 1e-4f);
        EXPECT_FALSE(marker_->IsActive());
        EXPECT_EQ(U32(AvKeys::dkIgnoreGravity), 0u);
        EXPECT_LE(float(frames) * kFrameSeconds * c.speed, 10.0f + 0.5f);
    }
}

TEST_F(AvWalkToTest, AtTheEndTheDestinationRunsOnceThroughTheInterface) {
    (*avatar_)[GsInterfaceKeys::dkWalkDestProc].SetVoidPtr(
        reinterpret_cast<void*>(&AvWalkToTest::Destination));
    ASSERT_TRUE(Walk(MpVector3D(3, 0, 4), AV_WALK_STRAIGHT));
    RunWhile(AV_STATE_WALK_TO, 100);
    EXPECT_EQ(destinationRuns_, 1);
    EXPECT_FALSE(avatar_->HasKey(GsInterfaceKeys::dkWalkDestProc));
    const std::vector<std::string>& lines = trace_.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "_dkWalkDestProc 17!!\n"), 1);
    EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
    ExpectNear(At(), MpVector3D(3, 0, 4), 1e-4f);
}

TEST_F(AvWalkToTest, ASplinePointThatDoesNotMoveEndsTheWalkAtOnce) {
    // So near that the spline's first points round to the avatar's own.
    Reset(MpVector3D(20, 0, 20));
    const MpVector3D target(20.00001f, 0, 20);
    ASSERT_NE(target.x, 20.0f);
    ASSERT_TRUE(Walk(target, AV_WALK_STRAIGHT));
    Frame();
    EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
    ExpectNear(At(), target, 0.0f);
}

TEST_F(AvWalkToTest, NoWalkGroundTurnsAStraightWalkIntoAPath) {
    // A band of no-walk ground across the way, with a way round it.
    Paint(-2, 4, 2, 6, 0, 0);
    ASSERT_TRUE(Walk(MpVector3D(0, 0, 10), AV_WALK_STRAIGHT));
    while (State() == AV_STATE_WALK_TO && AvatarWalkType == AV_WALK_STRAIGHT && At().z < 8)
        Frame();
    EXPECT_EQ(AvatarWalkType, AV_WALK_PATH);
    const std::vector<std::string>& lines = trace_.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Move Type 0, MpPath\n"), 1);
    EXPECT_EQ(State(), uint32_t(AV_STATE_WALK_TO));
    // The path goes round the band to the target.
    float widest = 0;
    for (int frames = 0; State() == AV_STATE_WALK_TO && frames < 1000; ++frames) {
        Frame();
        widest = std::max(widest, std::fabs(At().x));
    }
    EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
    EXPECT_GT(widest, 2.0f);
    EXPECT_NEAR(LevelDistance(At(), MpVector3D(0, 0, 10)), 0.0f, 1.0f);
}

TEST_F(AvWalkToTest, NoWalkGroundWithoutAWayRoundGoesBackToTheLastGoodPlace) {
    Paint(-32, 4, 32, 6, 0, 0);
    for (const bool destination : {false, true}) {
        SCOPED_TRACE(destination ? "with a destination" : "without one");
        Reset(MpVector3D(0, 0, 0));
        destinationRuns_ = 0;
        if (destination)
            (*avatar_)[GsInterfaceKeys::dkWalkDestProc].SetVoidPtr(
                reinterpret_cast<void*>(&AvWalkToTest::Destination));
        ASSERT_TRUE(Walk(MpVector3D(0, 0, 10), AV_WALK_STRAIGHT));
        MpVector3D last;
        int frames = 0;
        while (State() == AV_STATE_WALK_TO && destinationRuns_ == 0 && frames++ < 200) {
            last = At();
            Frame();
        }
        // It stopped where it last walked well, at the band's edge.
        ExpectNear(At(), last, 0.0f);
        ExpectNear(At(), AvatarLastGoodWalkPosition, 0.0f);
        EXPECT_GE(At().z, 3.5f);
        EXPECT_LT(At().z, 4.5f);
        EXPECT_EQ(destinationRuns_, destination ? 1 : 0);
        if (!destination) {
            EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
        }
    }
}

TEST_F(AvWalkToTest, GroundWithoutColoursIsWalkedStraight) {
    // A world without a grid: no ground colour can be read on the way.
    world_->SetCollisionModel(Box(MpVector3D(-32, -1, -32), MpVector3D(32, 0, 32)));
    const MpVector3D target(0, 0, 10);
    ASSERT_TRUE(Walk(target, AV_WALK_STRAIGHT));
    RunWhile(AV_STATE_WALK_TO, 1000);
    EXPECT_EQ(AvatarWalkType, AV_WALK_STRAIGHT);
    const std::vector<std::string>& lines = trace_.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Move Type 0, MpPath\n"), 0);
    EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
    EXPECT_NEAR(LevelDistance(At(), target), 0.0f, 1e-4f);
}

TEST_F(AvWalkToTest, WaterOnTheWaySwimsAndTheShoreWalksAgain) {
    ObDraw* water = Water(-3, 4, 3, 6, 0.5f);
    ASSERT_TRUE(Walk(MpVector3D(0, 0, 10), AV_WALK_STRAIGHT));
    while (State() == AV_STATE_WALK_TO && At().z < 4.6f)
        Frame();
    EXPECT_EQ(Anim(), Key("Swim"));
    EXPECT_EQ(AvatarAnimTable[AV_ANIM_IDLE], Key("SwimIdle"));
    EXPECT_EQ(U32(AvKeys::dkIgnoreGravity), 1u);
    EXPECT_EQ(U32(AvKeys::dkSwimming), 1u);
    EXPECT_EQ(U32(AvKeys::dkWaterObject), uint32_t(water->GetID()));
    // Slower in the water: 8 units a second.
    const MpVector3D before = At();
    Frame();
    EXPECT_GE(LevelDistance(At(), before), 8.0f * kFrameSeconds - 1e-4f);
    EXPECT_LE(LevelDistance(At(), before), 8.0f * kFrameSeconds + 0.1f * kFrameSeconds * 10.0f);

    while (State() == AV_STATE_WALK_TO && At().z < 6.6f)
        Frame();
    EXPECT_EQ(Anim(), Key("Walk"));
    EXPECT_EQ(AvatarAnimTable[AV_ANIM_IDLE], Key("Idle"));
    EXPECT_EQ(U32(AvKeys::dkSwimming), 0u);
    RunWhile(AV_STATE_WALK_TO, 100);
    EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
    EXPECT_EQ(U32(AvKeys::dkIgnoreGravity), 0u);
}

TEST_F(AvWalkToTest, AWalkEndingInWaterKeepsFloating) {
    Water(-3, 4, 3, 12, 0.5f);
    ASSERT_TRUE(Walk(MpVector3D(0, 0, 8), AV_WALK_STRAIGHT));
    RunWhile(AV_STATE_WALK_TO, 200);
    EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
    EXPECT_EQ(U32(AvKeys::dkIgnoreGravity), 1u);
    EXPECT_NEAR(At().y, 0.5f, 1e-3f); // on the water's surface
}

TEST_F(AvWalkToTest, EachWalkOwnsItsSplineAndAHitIdNeverFreezesIt) {
    ASSERT_TRUE(Walk(MpVector3D(0, 0, 10), AV_WALK_STRAIGHT));
    Frame();
    // A second walk takes the place of the first, whose spline is freed
    // (the sanitizer reports any later use of it).
    ASSERT_TRUE(Walk(MpVector3D(10, 0, 0), AV_WALK_STRAIGHT));
    R0Spline* second = AvatarWalkSpline();
    EXPECT_EQ((*avatar_)[AvWalkKeys::dkSplinePtr].GetVoidPtr(), second);
    RunWhile(AV_STATE_WALK_TO, 200);
    EXPECT_NEAR(LevelDistance(At(), MpVector3D(10, 0, 0)), 0.0f, 1e-3f);

    // The avatar hit a scored object: its id sits on the parameter's key.
    Reset(MpVector3D(0, 0, 0));
    AvPutU32(avatar_, AvWalkKeys::AV_KEY_WALK_PARAMETER, 77);
    ASSERT_TRUE(Walk(MpVector3D(0, 0, 10), AV_WALK_STRAIGHT));
    Frame();
    EXPECT_GT(At().z, 0.2f);
    EXPECT_EQ((*avatar_)[AvWalkKeys::AV_KEY_WALK_PARAMETER].GetType(), uint32_t(UT_TYPE_FLOAT));

    // The area ends: the scope forgets the spline (its heap goes with the
    // area), and the walk asks for the ready state.
    R0Spline* last = AvatarWalkSpline();
    GsLevelScopeClear();
    EXPECT_EQ(AvatarWalkSpline(), nullptr);
    Frame();
    EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
    R0SplineDestroy(last); // this test's heap is not reset
}

TEST_F(AvWalkToTest, APathTreatsGreenBelowHalfAsBlocked) {
    const struct Case {
        uint8_t green;
        bool walks;
    } cases[] = {{126, false}, {127, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.green));
        Reset(MpVector3D(0, 0, 0));
        Paint(-32, 4, 32, 6, 128, c.green);
        EXPECT_EQ(Walk(MpVector3D(0, 0, 10), AV_WALK_PATH), c.walks);
        EXPECT_EQ(State(), c.walks ? uint32_t(AV_STATE_WALK_TO) : uint32_t(AV_STATE_READY));
        if (!c.walks)
            continue;
        RunWhile(AV_STATE_WALK_TO, 400);
        EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
        EXPECT_NEAR(LevelDistance(At(), MpVector3D(0, 0, 10)), 0.0f, 1.0f);
    }
}
