// The jump pad's throw and the rides along splines through real frames:
// slides, zip lines, rails and carrier splines.
#include "game/avatar/av_keys_camera.h"
#include "game/characters/ch_ai_entity.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_level_sound.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_virtual_keys.h"
#include "tests/game/avatar/av_walk_to_fixture.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_input_fake.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_camera.h"

#include <cmath>

using namespace avwalk;

namespace {

constexpr uint32_t kMusic = 0x21A00010;
constexpr uint32_t kAreaMusic = 0x21A00011;
constexpr uint32_t kRideMusic = 0x21A00012;

bool Finite(const MpVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

class AvRidesTest : public AvWalkWorldTest {
  protected:
    void SetUp() override {
        AvWalkWorldTest::SetUp();
        for (uint32_t sound : {AV_JUMP_PAD_SOUND, kMusic, kAreaMusic, kRideMusic})
            sounds_.AddSound(sound, 5000, 4);
        // The interface's heads-up screen, in no render channel (hidden).
        GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
        hud_.hud = new UiInterface(4);
        CurrentMainInterface = &hud_;
        CurrentQuestManager = &quests_;
    }
    void TearDown() override {
        if (camera_ != nullptr) {
            EvEventManager::DeactivateObject(camera_);
            camera_->Kill();
        }
        hud_.hud->RemoveAndDelete();
        hud_.hud = nullptr;
        GrGraphicsManagerReset();
        AvWalkWorldTest::TearDown();
    }
    MovementEntity* Record() { return MovementPhysics::GetPhysicsEntity(avatar_); }
    static void Play(uint32_t sound, uint16_t channel) {
        uint16_t at = channel;
        ASSERT_GE(SnSoundManager::PlaySound(sound, &at, SN_SETTINGS_OF_SOUND, SN_PRIORITY_OF_SOUND,
                                            true, nullptr),
                  0);
    }
    // The current camera, seeing 640 x 480 with the near clip plane close
    // to the eye, as a ride leaves it.
    ObCamera* RideCamera() {
        camera_ = RsResourceManager::CreateCameraObject();
        EXPECT_NE(camera_, nullptr);
        camera_->SetViewport(0, 0, 640, 480, 0.01f, 1000.0f);
        CurrentCamera = camera_;
        return camera_;
    }
    float NearClip() {
        float nearPlane = 0, farPlane = 0;
        EXPECT_GE(camera_->GetClipPlanes(&nearPlane, &farPlane), 0);
        return nearPlane;
    }
    // How far along its spline the avatar is.
    float Along() { return avatar_->GetPositionOnSpline(OB_SPLINE_DISTANCE); }
    // The avatar stands on its spline's point at its place there.
    void ExpectOnSpline(ObSpline* spline) {
        MpVector3D point;
        ASSERT_GE(spline->GetPositionAt(avatar_->GetPositionOnSpline(OB_SPLINE_PARAMETER), &point),
                  0);
        ExpectNear(At(), point, 1e-3f);
    }

    BrvMainInterface hud_;
    QuestManager quests_;
    ObCamera* camera_ = nullptr;
};

// A pad one unit high under the avatar, with its spring animations, and a
// target.
class AvJumpPadTest : public AvRidesTest {
  protected:
    void SetUp() override {
        AvRidesTest::SetUp();
        records_.push_back(FlipbookModelRecord({"SpringBoardGo", "SpringBoardStill"}));
        pad_ = Keep(new ObAnim());
        pad_->model = R0ModelCreate(reinterpret_cast<RsRecord*>(records_.back().data()), nullptr);
        pad_->SetCollisionModel(Box(MpVector3D(-1, -1, -1), MpVector3D(1, 0, 1)));
        Register(pad_);
        Queue(pad_);
        target_ = Keep(new ObPosition());
        Register(target_);
        (*pad_)[AvKeys::dkJumpPadTarget].SetU32(uint32_t(target_->GetID()));
        avatar_->SetPosition(MpVector3D(0, 0.5f, 0), OB_SPACE_WORLD);
    }
    // The throw's height where it has come the target's horizontal
    // distance.
    float HeightAtTarget(const MpVector3D& from, const MpVector3D& velocity) {
        const MpVector3D to = target_->GetPositionVec(OB_SPACE_WORLD);
        const float level = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
        const float seconds = LevelDistance(to, from) / level;
        return from.y + velocity.y * seconds - 0.5f * module_->gravity * seconds * seconds;
    }

    ObAnim* pad_ = nullptr;
    ObPosition* target_ = nullptr;
};

} // namespace

TEST_F(AvJumpPadTest, APadThrowsAtItsTargetThroughTheCollisionResponse) {
    const struct Case {
        const char* what;
        MpVector3D target;
        MpVector3D velocity;
    } cases[] = {
        {"level, 10 away", MpVector3D(10, 1, 0), MpVector3D(12.649f, 12.649f, 0)},
        {"5 higher", MpVector3D(0, 6, -10), MpVector3D(0, 17.889f, -17.889f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(AV_STATE_READY);
        (*avatar_)[AvKeys::dkInputEnabled].SetU32(1);
        (*avatar_)[GsAppKeys::dkFrwdMove].SetF32(5.0f);
        avatar_->SetPosition(MpVector3D(0, 0.5f, 0), OB_SPACE_WORLD);
        target_->SetPosition(c.target, OB_SPACE_WORLD);
        R0CursorShow();
        trace_.Clear();
        EXPECT_EQ(module_->ProcessObjectCollision(avatar_, 0, pad_, 0, nullptr), 8101);

        // On top of the pad, thrown at 45 degrees.
        const MpVector3D from(0, 1, 0);
        ExpectNear(At(), from, 1e-5f);
        const MpVector3D velocity = Record()->velocity;
        ExpectNear(velocity, c.velocity, 1e-3f);
        EXPECT_NEAR(HeightAtTarget(from, velocity), c.target.y, 1e-3f);
        EXPECT_EQ(State(), uint32_t(AV_STATE_AIRBORNE));
        EXPECT_EQ(U32(AvKeys::dkInputEnabled), 0u);
        EXPECT_FLOAT_EQ((*avatar_)[GsAppKeys::dkFrwdMove].GetF32Const(), 0.0f);
        EXPECT_FLOAT_EQ((*avatar_)[AvCameraKeys::dkCamPrecision].GetF32Const(), 0.999999f);
        EXPECT_EQ(SnSoundManager::GetSoundID(AV_JUMP_PAD_CHANNEL), AV_JUMP_PAD_SOUND);
        EXPECT_NE(SnSoundManager::IsPlaying(AV_JUMP_PAD_CHANNEL), 0);
        EXPECT_TRUE(R0CursorIsHidden());
        const std::vector<std::string>& lines = trace_.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Launch from pad\n"), 1);
        int32_t anim = 0;
        ASSERT_EQ(pad_->GetAnimKey(&anim), 0);
        EXPECT_EQ(uint32_t(anim), Key("SpringBoardGo"));
        const ObjectBehaviour* list = nullptr;
        pad_->TakeBehaviourList(&list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list[0], SpringBoardProc);
        EXPECT_EQ(list[1], BehaviourEndProc);

        // A second pad touched in the air does nothing.
        ObAnim* second = Keep(new ObAnim());
        second->SetPosition(MpVector3D(0, -5, 0), OB_SPACE_WORLD);
        second->SetCollisionModel(Box(MpVector3D(-1, -1, -1), MpVector3D(1, 6, 1)));
        (*second)[AvKeys::dkJumpPadTarget].SetU32(uint32_t(target_->GetID()));
        Record()->velocity = MpVector3D(1, 2, 3);
        LaunchAvatarFromPad(second);
        ExpectNear(Record()->velocity, MpVector3D(1, 2, 3), 0.0f);
        ExpectNear(At(), from, 0.0f);
    }
}

TEST_F(AvJumpPadTest, NoFortyFiveDegreeThrowReachesSomeTargets) {
    const struct Case {
        const char* what;
        MpVector3D target;
        bool hasTarget;
    } cases[] = {
        {"straight above", MpVector3D(0, 6, 0), true},
        {"straight below", MpVector3D(0, -6, 0), true},
        {"on the 45-degree line", MpVector3D(10, 11, 0), true},
        {"above the line", MpVector3D(0, 13, 10), true},
        {"no target object", MpVector3D(10, 1, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(AV_STATE_READY);
        (*avatar_)[AvKeys::dkInputEnabled].SetU32(1);
        (*avatar_)[GsAppKeys::dkFrwdMove].SetF32(5.0f);
        avatar_->SetPosition(MpVector3D(0, 0.5f, 0), OB_SPACE_WORLD);
        Record()->velocity = MpVector3D();
        target_->SetPosition(c.target, OB_SPACE_WORLD);
        (*pad_)[AvKeys::dkJumpPadTarget].Clear();
        (*pad_)[AvKeys::dkJumpPadTarget].SetU32(c.hasTarget ? uint32_t(target_->GetID()) : 999999u);
        LaunchAvatarFromPad(pad_);
        // Only put on the pad.
        ExpectNear(At(), MpVector3D(0, 1, 0), 1e-5f);
        ExpectNear(Record()->velocity, MpVector3D(), 0.0f);
        EXPECT_TRUE(Finite(At()));
        EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
        EXPECT_EQ(U32(AvKeys::dkInputEnabled), 1u);
        EXPECT_FLOAT_EQ((*avatar_)[GsAppKeys::dkFrwdMove].GetF32Const(), 5.0f);
        EXPECT_EQ(SnSoundManager::IsPlaying(AV_JUMP_PAD_CHANNEL), 0);
        int32_t anim = 0;
        EXPECT_LT(pad_->GetAnimKey(&anim), 0);
    }
    // Input off, or a pad the ray down from the avatar misses: not even
    // put on the pad.
    const struct Far {
        const char* what;
        uint32_t input;
        MpVector3D at;
    } others[] = {{"input off", 0, MpVector3D(0, 0.5f, 0)},
                  {"beside the pad", 1, MpVector3D(3, 0.5f, 0)}};
    for (const Far& c : others) {
        SCOPED_TRACE(c.what);
        target_->SetPosition(MpVector3D(10, 1, 0), OB_SPACE_WORLD);
        (*pad_)[AvKeys::dkJumpPadTarget].Clear();
        (*pad_)[AvKeys::dkJumpPadTarget].SetU32(uint32_t(target_->GetID()));
        (*avatar_)[AvKeys::dkInputEnabled].SetU32(c.input);
        avatar_->SetPosition(c.at, OB_SPACE_WORLD);
        LaunchAvatarFromPad(pad_);
        ExpectNear(At(), c.at, 0.0f);
        EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
    }
}

TEST_F(AvRidesTest, ASlideStepsOnceHoldsThenSlidesToItsEnd) {
    RideCamera();
    ObSpline* slide = Spline({MpVector3D(0, 0, 0), MpVector3D(0, 0, 20)});
    ASSERT_GE(slide->AttachChildOnSpline(avatar_, 0.0f), 0);
    (*avatar_)[AvKeys::dkInputEnabled].SetU32(0);
    (*avatar_)[dkMusicID].SetU32(kMusic);
    Play(kRideMusic, GS_CHANNEL_THEME_MUSIC);
    Play(kAreaMusic, GS_CHANNEL_AREA_MUSIC);
    SnSoundManager::Pause(GS_CHANNEL_AREA_MUSIC);
    R0CursorHide();
    ObBase* pet = Keep(new ObBase());
    (*pet)[AvWalkKeys::dkPreviousPetMode].SetU32(5); // it stayed for the slide
    GsStandinSetAnswer("GetPet", reinterpret_cast<intptr_t>(pet));
    // A quest character kept with the avatar, left behind at the top.
    AIEntity entity;
    ObPosition* kept = Keep(new ObPosition());
    kept->SetPosition(MpVector3D(-20, 0, -20), OB_SPACE_WORLD);
    (*kept)[GsAppKeys::dkAIEntity].SetVoidPtr(&entity);
    GsStandinSetAnswer("QuestManager::GetKeptCharacter", reinterpret_cast<intptr_t>(kept));
    Place(AV_STATE_SLIDE);

    // The first frame moves one step along the slide and sets the hold.
    Frame();
    const float first = Along();
    EXPECT_NEAR(first, 20.0f * kFrameSeconds, 1e-3f);
    ExpectOnSpline(slide);
    EXPECT_EQ(U32(AvWalkKeys::dkRideStartTime), EvEventManager::GetMilliseconds() + 500);
    // Held for 500 ms: 31 more frames of 16 ms end before it.
    for (int i = 0; i < 31; ++i) {
        Frame();
        ASSERT_FLOAT_EQ(Along(), first) << i;
    }
    Frame();
    EXPECT_NEAR(Along() - first, 20.0f * kFrameSeconds, 1e-3f);
    ExpectOnSpline(slide);
    EXPECT_EQ(State(), uint32_t(AV_STATE_SLIDE));

    // To the end.
    RunWhile(AV_STATE_SLIDE, 200);
    EXPECT_EQ(State(), uint32_t(AV_STATE_READY));
    EXPECT_EQ(avatar_->GetParent(), nullptr);
    ExpectNear(At(), MpVector3D(0, 0, 20), 1e-3f);
    EXPECT_EQ(U32(AvKeys::dkInputEnabled), 1u);
    EXPECT_EQ(U32(AvWalkKeys::dkRideStartTime), 0u);
    EXPECT_FALSE(R0CursorIsHidden());
    EXPECT_TRUE(MainInterfaceShown());
    EXPECT_GT(GsStandinLogCount("QuestManager::ProcessCompletedTasks"), 0u);
    EXPECT_FLOAT_EQ(NearClip(), 1.0f);
    EXPECT_EQ(SnSoundManager::GetChannel(GS_CHANNEL_AREA_MUSIC)->paused, 0);
    EXPECT_EQ(SnSoundManager::GetSoundID(GS_CHANNEL_THEME_MUSIC), kMusic);
    EXPECT_FALSE(avatar_->HasKey(dkMusicID));
    EXPECT_EQ(GsStandinLogCount("PetFollowAvatar"), 1u);
    // The kept character drops its goals, follows and is beside the avatar.
    EXPECT_EQ(GsStandinLogCount("AIEntity::ClearGoals"), 1u);
    EXPECT_EQ(GsStandinLogCount("IssueDirective"), 1u);
    EXPECT_NEAR(LevelDistance(kept->GetPositionVec(OB_SPACE_WORLD), At()), 5.0f, 1e-2f);
    (*kept)[GsAppKeys::dkAIEntity].Clear();
}

namespace {

// A zip line's handle on the spline, the avatar hanging from it.
class AvZiplineTest : public AvRidesTest {
  protected:
    ObDraw* Hang(ObSpline* line) {
        ObDraw* handle = Keep(new ObDraw());
        EXPECT_GE(line->AttachChildOnSpline(handle, 0.0f), 0);
        EXPECT_GE(handle->AttachChildAt(avatar_, MpVector3D(0, -2, 0)), 0);
        Place(AV_STATE_ZIPLINE);
        return handle;
    }
    void Press(uint32_t key, bool down) {
        HostKeySetDown(key, down);
        R0KeyboardPoll(0);
    }
    void StartKeys() {
        saved_ = *R0SystemGetState();
        R0SystemGetState()->flags = R0_STATE_ACTIVE;
        ASSERT_EQ(R0KeyboardInit(0), 0);
    }
    void TearDown() override {
        if (keys_) {
            R0KeyboardShutdown();
            HostKeyReset();
            *R0SystemGetState() = saved_;
        }
        AvRidesTest::TearDown();
    }
    R0SystemState saved_{};
    bool keys_ = false;
};

} // namespace

TEST_F(AvZiplineTest, TheTurningKeysSwayTheRiderAndItComesBackToRest) {
    keys_ = true;
    StartKeys();
    ObDraw* handle = Hang(Spline({MpVector3D(0, 10, -100), MpVector3D(0, 10, 100)}));
    Press(GS_VK_RIGHT, true);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_NEAR(AvatarZiplineSway, -0.2f, 1e-5f);
    // The handle leans by the sway about its own axis along the line.
    EXPECT_NEAR(handle->GetOrientationUpVec().y, std::cos(AvatarZiplineSway), 1e-3f);
    EXPECT_NEAR(std::fabs(handle->GetOrientationUpVec().x), std::sin(0.2f), 1e-3f);
    ExpectNear(handle->GetOrientationAtVec(), MpVector3D(0, 0, 1), 1e-3f);
    for (int i = 0; i < 100; ++i)
        Frame();
    EXPECT_FLOAT_EQ(AvatarZiplineSway, -AV_ZIPLINE_SWAY_LIMIT);

    Press(GS_VK_RIGHT, false);
    Frame();
    EXPECT_NEAR(AvatarZiplineSway, -AV_ZIPLINE_SWAY_LIMIT + 0.01f, 1e-5f);
    const struct Case {
        float before;
        uint32_t key; // 0 none
        float after;
    } cases[] = {
        {0.005f, 0, 0.005f},
        {-0.01f, 0, -0.01f},
        {0.5f, 0, 0.49f},
        {0.005f, GS_VK_LEFT, 0.025f},
        {2.09f, GS_VK_LEFT, AV_ZIPLINE_SWAY_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        if (c.key != 0)
            Press(c.key, true);
        AvatarZiplineSway = c.before;
        Frame();
        EXPECT_NEAR(AvatarZiplineSway, c.after, 1e-6f);
        if (c.key != 0)
            Press(c.key, false);
    }
    EXPECT_EQ(State(), uint32_t(AV_STATE_ZIPLINE));
}

TEST_F(AvZiplineTest, TheEndDropsTheRiderOffFacingAlongTheLine) {
    RideCamera();
    ObSpline* line = Spline({MpVector3D(0, 10, 0), MpVector3D(0, 10, 5)});
    (*line)[AvKeys::dkSoundID].SetU32(kRideMusic);
    ObDraw* handle = Hang(line);
    Play(kAreaMusic, GS_CHANNEL_AREA_MUSIC);
    SnSoundManager::Pause(GS_CHANNEL_AREA_MUSIC);
    AvatarZiplineSway = 0.3f;
    ObBase* pet = Keep(new ObBase());
    (*pet)[AvWalkKeys::dkPreviousPetMode].SetU32(5); // not the zip line's
    GsStandinSetAnswer("GetPet", reinterpret_cast<intptr_t>(pet));
    AIEntity entity;
    ObBase* kept = Keep(new ObBase());
    (*kept)[GsAppKeys::dkAIEntity].SetVoidPtr(&entity);
    GsStandinSetAnswer("QuestManager::GetKeptCharacter", reinterpret_cast<intptr_t>(kept));
    RunWhile(AV_STATE_ZIPLINE, 200);
    EXPECT_EQ(State(), uint32_t(AV_STATE_AIRBORNE));
    EXPECT_EQ(handle->GetParent(), nullptr);
    EXPECT_EQ(avatar_->GetParent(), nullptr);
    EXPECT_EQ(handle->GetVisibility(), 0);
    // The kept character drops its top goal.
    EXPECT_EQ(GsStandinLogCount("AIEntity::PopTopGoal"), 1u);
    (*kept)[GsAppKeys::dkAIEntity].Clear();
    // Dropped at the end with the line's direction (the frame's fall moves
    // it a little).
    EXPECT_NEAR(LevelDistance(At(), MpVector3D(0, 10, 5)), 0.0f, 8.0f * kFrameSeconds + 1e-3f);
    ExpectNear(avatar_->GetOrientationAtVec(), MpVector3D(0, 0, 1), 1e-3f);
    EXPECT_NEAR(Record()->velocity.z, AV_ZIPLINE_DROP_SPEED, 1e-3f);
    EXPECT_EQ(AvatarZiplineSway, 0.0f);
    EXPECT_EQ(U32(AvWalkKeys::dkRideStartTime), 0u);
    EXPECT_FLOAT_EQ(NearClip(), 1.0f);
    EXPECT_TRUE(MainInterfaceShown());
    EXPECT_EQ(GsStandinLogCount("PetFollowAvatar"), 0u);
    // The line brought its own music: the area's music plays on.
    EXPECT_EQ(SnSoundManager::GetChannel(GS_CHANNEL_AREA_MUSIC)->paused, 0);
}

TEST_F(AvRidesTest, ARailStopsAtItsEndAndKeepsTheState) {
    ObSpline* rail = Spline({MpVector3D(0, 0, 0), MpVector3D(4, 0, 4)});
    ASSERT_GE(rail->AttachChildOnSpline(avatar_, 0.0f), 0);
    Place(AV_STATE_RAIL);
    R0CursorHide();
    Frame();
    EXPECT_NEAR(Along(), 20.0f * kFrameSeconds, 1e-3f);
    ExpectOnSpline(rail);
    for (int frames = 0; avatar_->GetParent() != nullptr && frames < 100; ++frames)
        Frame();
    EXPECT_EQ(avatar_->GetParent(), nullptr);
    ExpectNear(At(), MpVector3D(4, 0, 4), 1e-3f);
    EXPECT_EQ(State(), uint32_t(AV_STATE_RAIL));
    EXPECT_FALSE(R0CursorIsHidden());
    Frame(); // without its rail it stays
    ExpectNear(At(), MpVector3D(4, 0, 4), 1e-3f);
}

TEST_F(AvRidesTest, ACarrierTakesTheAvatarNearItsStartAndCarriesIt) {
    ObSpline* carrier = Spline({MpVector3D(5, 0, 5), MpVector3D(5, 0, 25)});
    (*avatar_)[AvWalkKeys::dkStickToSpline].SetU32(uint32_t(carrier->GetID()));
    (*avatar_)[AvKeys::dkIgnoreGravity].SetU32(1);
    Place(AV_STATE_CARRIED);
    const struct Case {
        MpVector3D at;
        bool attaches;
    } cases[] = {
        {MpVector3D(0, 0, 0), false},
        {MpVector3D(5, 0, 3.9f), false},
        {MpVector3D(5, 0, 4.1f), true},
    };
    for (const Case& c : cases) {
        avatar_->SetPosition(c.at, OB_SPACE_WORLD);
        Frame();
        EXPECT_EQ(avatar_->GetParent(), c.attaches ? carrier : nullptr);
    }
    ExpectNear(At(), MpVector3D(5, 0, 5), 1e-3f);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_NEAR(Along(), 10 * 10.0f * kFrameSeconds, 1e-3f);
    ExpectOnSpline(carrier);
}
