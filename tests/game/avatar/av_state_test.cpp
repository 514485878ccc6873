// The avatar's state machine: the state table, the changes with their
// leave and enter actions, the requests, the reaction and the footstep
// channels.
#include "game/avatar/av_state.h"

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys_camera.h"
#include "game/avatar/av_movement.h"
#include "game/avatar/av_walk_to.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_level_sound.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_voice_prompts.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/grid_record_writer.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/test_sounds.h"
#include "tests/support/trace_capture.h"
#include "tools/content/archive_writer.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/r0_spline.h"
#include "engine/util/ut_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace AvStateKeys;

namespace {

// The animations of the test avatar's model.
const char* const kAvatarAnimations[] = {
    "Idle",        "Walk",     "Fall",     "Land",      "Slide",     "PetKick",
    "Wave",        "Whistle",  "SwimIdle", "ZipIdle",   "ScubaIdle", "ReactPos",
    "ReactPosSup", "BackFlip", "Hit",      "DanceIdle", "Cheer",     "SwingIdle",
};

// The animation table as the avatar's set-up fills it.
void FillAnimationTable() {
    // The position in this list is the slot number the rest of the tests use: slot 1 is the idle
    // entry, 24 and 25 are empty and take a swing animation, 27 is the reaction. An inserted or
    // removed name would shift the slots after it.
    const char* const names[AV_ANIM_COUNT] = {
        nullptr,      "Idle",         "Walk",       "WalkSlime", "Run",         "Walk",
        "Fall",       "Land",         "Walk",       "Slide",     "PetKick",     "IdleFaceIn",
        "IdleFace",   "Wave",         "Whistle",    "SwimIdle",  "Swim",        "SwimOut",
        "SwimFaceIn", "SwimFaceIdle", "ScubaIdle",  "Scuba",     "ScubaFaceIn", "ScubaFaceIdle",
        nullptr,      nullptr,        "IdleEngage", "ReactPos",  "ZipIdle",
    };
    // A null name becomes key 0, which marks an empty slot. Filling the whole table again also
    // undoes what enter actions write into it, such as SwimIdle or DanceIdle in slot 1, so the
    // cases of one test can start from the same table.
    for (uint32_t i = 0; i < AV_ANIM_COUNT; ++i)
        AvatarAnimTable[i] = names[i] != nullptr ? UtDictKeyFromName(names[i]) : 0;
}

// The trace lines of the state machine (the sound layer's are left out).
std::vector<std::string> StateLines(const TraceCapture& trace) {
    std::vector<std::string> lines;
    // rfind with start position 0 matches at the beginning of the line only, so a line that merely
    // contains "Play " further on is kept.
    for (const std::string& line : trace.Lines())
        if (line.rfind("Play ", 0) != 0)
            lines.push_back(line);
    return lines;
}

uint32_t Key(const char* name) {
    return UtDictKeyFromName(name);
}

constexpr uint32_t kMusic = 0x21A00010;
constexpr uint32_t kSlideMusic = 0x21A00020;
constexpr uint32_t kVoiceLine = 0x21A00030;
constexpr uint32_t kStep = 0x21A00040;
// The leave action of the airborne state tells this sound from others by its id, so the value has
// to agree with the one the avatar code uses.
constexpr uint32_t kJumpPadSound = 0x21A00159;
constexpr uint32_t kOtherAvatarSound = 0x21A00050;
// No test plays this one. The avatar code starts it itself when the avatar leaves a carrier for
// the water, and the test looks for this id on the channel, so the value has to agree with the
// game's.
constexpr uint32_t kSplash = 0x21A00137;

// Fixture that runs the real state machine on a small avatar with real sound channels, cameras and
// event time. SetUp leaves the avatar before its first state; a test then calls Place to set a
// starting state without actions, or SetAvatarState to run the leave and enter actions. The game's
// global pointers are aimed at objects the fixture or the test owns, and TearDown takes them back.
class AvatarStateTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(box_.Ready());
        GsStandinLogStart();
        CamerasResetRunState();
        // The preparer has to be in place before NewAvatar below, which creates a model from a raw
        // record.
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        EvEventManager::Tick(0);
        ArrivalResetRunState();
        FillAnimationTable();
        AvatarSwingIndex = 0;
        ASSERT_TRUE(sounds_.Ready());
        // Sounds have to be known to the sound layer before a test or an enter action plays them;
        // Play asserts that starting one succeeds.
        for (uint32_t sound :
             {kMusic, kSlideMusic, kVoiceLine, kStep, kJumpPadSound, kOtherAvatarSound, kSplash})
            sounds_.AddSound(sound, 1000, 7);
        avatar_ = NewAvatar(
            std::vector<std::string>(std::begin(kAvatarAnimations), std::end(kAvatarAnimations)));
        SetAvatar(avatar_);
        // As the set-up leaves it: before the first state.
        (*avatar_)[dkAvatarState].SetU32(AV_STATE_NONE);
        (*avatar_)[dkAvatarPreviousState].SetU32(AV_STATE_NONE);
        (*avatar_)[dkSwimming].SetU32(0);
    }
    void TearDown() override {
        // The globals are cleared before the objects they point to are destroyed further down.
        // Left set, they would dangle into the next test, because they outlive the fixture.
        AvatarAnim = nullptr;
        AvatarWaterWingL = AvatarWaterWingR = nullptr;
        CurrentMainInterface = nullptr;
        CurrentQuestManager = nullptr;
        CurrentCamera = nullptr;
        AvatarVoicePromptQueue = nullptr;
        AvatarWalkMarker = nullptr;
        AvatarSwingIndex = 0;
        std::fill(std::begin(AvatarAnimTable), std::end(AvatarAnimTable), 0u);
        ArrivalResetRunState();
        // Several enter actions hide the cursor and a test may end while it is hidden. Its
        // visibility is shared by the whole process, so it is put back here.
        R0CursorShow();
        // Cameras are not held in objects_. They came from the resource manager and were queued
        // with the event manager, so they leave the queue first and are then killed.
        for (ObCamera* camera : cameras_) {
            EvEventManager::DeactivateObject(camera);
            camera->Kill();
        }
        GsLevelScopeClear();
        CamerasResetRunState();
        // Cleared by hand because gtest destroys the fixture's members only after TearDown, when
        // the scene below them would already be gone.
        objects_.clear();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    // A flip-book avatar whose model has the animations named.
    ObAnim* NewAvatar(const std::vector<std::string>& animations) {
        // The bytes are kept in the fixture so that they live as long as the model made from them.
        // When records_ grows, its inner vectors are moved and keep their buffers, so pointers
        // into earlier records stay valid.
        records_.push_back(FlipbookModelRecord(animations));
        auto* object = new ObAnim();
        object->model = R0ModelCreate(reinterpret_cast<RsRecord*>(records_.back().data()), nullptr);
        objects_.emplace_back(object);
        return object;
    }
    // The avatar the state machine works on (null: none).
    static void SetAvatar(ObAnim* avatar) { AvatarAnim = avatar; }
    // Puts the avatar into the state with its keys only (no action runs),
    // the previous state as given.
    void Place(uint32_t state, uint32_t previous = AV_STATE_READY) {
        (*avatar_)[dkAvatarState].SetU32(state);
        (*avatar_)[dkAvatarPreviousState].SetU32(previous);
        (*avatar_)[dkAvatarNextState].SetU32(state);
        // The list is set directly and the next state equals the state, so no request is pending
        // and the list does not trigger a change by itself. The state indexes the table, so it
        // must be below AV_STATE_COUNT; AV_STATE_NONE cannot be placed.
        avatar_->SetBehaviourList(AvatarStateTable[state].behaviours);
    }
    // Indexing the object creates a missing key, so this read can add one. Tests that care whether
    // a key exists ask HasKey before they read it.
    uint32_t U32(UtKeyId key) { return (*avatar_)[key].GetU32Const(); }
    uint32_t State() { return U32(dkAvatarState); }
    uint32_t Anim() {
        int32_t key = 0;
        // GetAnimKey returns 0 on success. With no animation current the result here is 0, which
        // equals no named animation of the tests. The key comes back signed and is cast to compare
        // with the unsigned dictionary keys.
        return avatar_->GetAnimKey(&key) == 0 ? uint32_t(key) : 0;
    }
    int32_t Loops() {
        // A count of -1 repeats without end and 0 plays once, which is how the tables of the tests
        // below read.
        int32_t loops = 0;
        avatar_->GetAnimLoopCount(&loops);
        return loops;
    }
    static void Play(uint32_t sound, uint16_t channel) {
        // PlaySound takes the channel by pointer and may write to it, so it gets a copy. The
        // function returns void because ASSERT_GE needs that; a failure leaves this helper but not
        // the calling test.
        uint16_t at = channel;
        ASSERT_GE(SnSoundManager::PlaySound(sound, &at, SN_SETTINGS_OF_SOUND, SN_PRIORITY_OF_SOUND,
                                            true, nullptr),
                  0);
    }
    static bool Playing(uint16_t channel) { return SnSoundManager::IsPlaying(channel) != 0; }
    // A camera of the level under the id, queued, with a 640 x 480 view.
    ObCamera* CameraOf(uint32_t id) {
        ObCamera* camera = RsResourceManager::CreateCameraObject();
        EXPECT_NE(camera, nullptr);
        // The new camera sits in the caller's slot under the id it was created with. That entry
        // has to go before instanceId changes, since GetID would then no longer name it;
        // afterwards the camera is registered under the wanted id.
        RsResourceManager::CallerSlot().objects.erase(camera->GetID());
        camera->instanceId = int32_t(id);
        EXPECT_EQ(RsResourceManager::RegisterObject(camera), 0);
        EvEventManager::ActivateObject(camera);
        // The slide test reads these values back: the size and the far plane of 1000 must survive
        // the slide, while the near plane of 1 is replaced.
        camera->SetViewport(0, 0, 640, 480, 1.0f, 1000.0f);
        cameras_.push_back(camera);
        return camera;
    }
    // The interface of the area with a heads-up screen shown in channel 0.
    static void GiveHud(BrvMainInterface* hud) {
        // The calling test needs a GrManagerScope alive around this. The interface object itself
        // lives on the test's stack and the global only points to it.
        GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
        hud->hud = new UiInterface(1);
        GrGraphicsManagerAddInterface(0, hud->hud);
        CurrentMainInterface = hud;
    }
    // A water wing the avatar wears (kept by the test).
    ObDraw* WearWing() {
        auto* wing = new ObDraw();
        // The fixture owns the wing, so it stays a valid object after the state machine has
        // dropped its pointer, and a test can still compare against its address.
        objects_.emplace_back(wing);
        AvatarWaterWingL = wing;
        return wing;
    }

    LocationSandbox box_;
    TestSoundScope sounds_;
    std::vector<ObCamera*> cameras_;
    // Declared before objects_ on purpose: members are destroyed in reverse order, so the models'
    // objects go before the record bytes they were made from.
    std::vector<std::vector<uint8_t>> records_;
    std::vector<std::unique_ptr<ObBase>> objects_;
    ObAnim* avatar_ = nullptr;
};

using List = std::vector<ObjectBehaviour>;

List ListOf(uint32_t state) {
    List list;
    // A list ends at its null entry, not at BehaviourEndProc, which is copied like the others and
    // compared. A list without the null would be read past its end.
    for (const ObjectBehaviour* p = AvatarStateTable[state].behaviours; *p != nullptr; ++p)
        list.push_back(*p);
    return list;
}

} // namespace

TEST(AvatarStateTableTest, EveryStateHasItsList) {
    const ObjectBehaviour anim = AvatarAnimProc, turn = FreeCameraTurnProc,
                          apply = ApplyRequestedAvatarState, noop = AvatarNoOpProc,
                          end = BehaviourEndProc, spare = QuestSpareProc;
    // The row number is the state number, and the order within a row counts because the procedures
    // run in that order. Row 6, for instance, is {anim, end} and has no ApplyRequestedAvatarState,
    // so that state does not follow requests.
    const List expected[AV_STATE_COUNT] = {
        {anim, turn, apply, end},
        {AvatarKeyboardProc, AvatarCursorProc, AvatarEdgeTurnProc, anim, AvatarBlinkProc,
         AvatarFaceFidgetProc, turn, noop, apply, end},
        {AvatarKeyboardProc, AvatarCursorProc, AvatarGroundFlagProc, anim, turn, noop, apply,
         AvatarFootstepProc, end},
        {AvatarAirKeysProc, spare, turn, AvatarLandingProc, apply, end},
        {AvatarKeyboardProc, apply, end},
        {AvatarSlideProc, noop, apply, end},
        {anim, end},
        {anim, apply, end},
        {anim, AvatarWhistleProc, apply, end},
        {anim, turn, apply, end},
        {AvatarSwimKeysProc, AvatarSwimBottomProc, AvatarEdgeTurnProc, AvatarCursorProc,
         AvatarFaceFidgetProc, turn, noop, apply, anim, end},
        {apply, end},
        {apply, end},
        {anim, apply, end},
        {AvatarSwimKeysProc, anim, AvatarFaceFidgetProc, turn, noop, apply, end},
        {anim, turn, apply, end},
        {AvatarZiplineProc, noop, apply, end},
        {AvatarWalkToProc, AvatarKeyboardProc, AvatarGroundFlagProc, anim, AvatarCursorProc, noop,
         apply, AvatarFootstepProc, end},
        {AvatarRailProc, noop, apply, end},
        {apply, AvatarLandingProc, spare, end},
        {AvatarStickToSplineProc, apply, anim, end},
    };
    for (uint32_t state = 0; state < AV_STATE_COUNT; ++state) {
        SCOPED_TRACE(state);
        // Comparing the vectors checks length, order and addresses at once, so an extra, missing
        // or swapped procedure in a row fails.
        EXPECT_EQ(ListOf(state), expected[state]);
        EXPECT_EQ(AvatarStateTable[state].spare, 0u);
    }
    // One list object for 0, 9 and 15, another for 11 and 12.
    EXPECT_EQ(AvatarStateTable[0].behaviours, AvatarStateTable[9].behaviours);
    // These compare addresses, not contents: the states share one array, so editing it for one of
    // them changes the others as well.
    EXPECT_EQ(AvatarStateTable[0].behaviours, AvatarStateTable[15].behaviours);
    EXPECT_EQ(AvatarStateTable[11].behaviours, AvatarStateTable[12].behaviours);
    EXPECT_NE(AvatarStateTable[0].behaviours, AvatarStateTable[7].behaviours);
    EXPECT_NE(AvatarStateTable[11].behaviours, AvatarStateTable[4].behaviours);
    // 1101 is also what ApplyRequestedAvatarState returns when it changes nothing. The no-op
    // accepts a null object because it does not look at it.
    EXPECT_EQ(AvatarNoOpProc(nullptr, 0), 1101);
}

TEST_F(AvatarStateTest, TheFirstStateWritesTheKeysAndTheList) {
    TraceCapture trace;
    EXPECT_TRUE(SetAvatarState(AV_STATE_READY, false));
    EXPECT_EQ(State(), 1u);
    // SetUp left the current state at AV_STATE_NONE, which is 255. The change moves it to the
    // previous state, so a previous state of 255 means that no state came before.
    EXPECT_EQ(U32(dkAvatarPreviousState), 255u);
    EXPECT_EQ(U32(dkAvatarNextState), 1u);
    EXPECT_EQ(GetAvatarState(), 1u);
    EXPECT_EQ(GetAvatarPreviousState(), 255u);
    EXPECT_EQ(avatar_->behaviours, AvatarStateTable[1].behaviours);
    EXPECT_EQ(avatar_->behaviourIndex, 0);
    EXPECT_EQ(Anim(), Key("Idle"));
    EXPECT_EQ(Loops(), -1);
    const std::vector<std::string> lines = {"Set Avatar state 1"};
    EXPECT_EQ(StateLines(trace), lines);
}

TEST_F(AvatarStateTest, TheSameStateChangesOnlyWithForce) {
    VoicePromptQueue prompts;
    AvatarVoicePromptQueue = &prompts;
    prompts.Push(kVoiceLine, 1000, 0, true);
    // Entering ready starts the queued prompt. That makes the prompt queue a visible sign of
    // whether the enter action ran.
    ASSERT_TRUE(SetAvatarState(AV_STATE_READY, false));
    ASSERT_TRUE(prompts.IsRunning());
    // An index the change would reset to 0, and a sound on channel 4 that ready's leave action
    // stops. Together they show whether the refused call below touched anything.
    avatar_->behaviourIndex = 3;
    Play(kOtherAvatarSound, 4);

    TraceCapture trace;
    // Stopped by hand so that a running queue afterwards could only come from another enter
    // action.
    prompts.Stop();
    EXPECT_FALSE(SetAvatarState(AV_STATE_READY, false));
    EXPECT_TRUE(StateLines(trace).empty());
    EXPECT_FALSE(prompts.IsRunning()); // no enter action ran
    EXPECT_TRUE(Playing(4));           // no leave action ran
    EXPECT_EQ(avatar_->behaviourIndex, 3);
    EXPECT_EQ(U32(dkAvatarPreviousState), 255u);

    // Forced: every leave and enter action again, the list from its start.
    EXPECT_TRUE(SetAvatarState(AV_STATE_READY, true));
    EXPECT_EQ(StateLines(trace).size(), 1u);
    EXPECT_FALSE(Playing(4));
    EXPECT_TRUE(prompts.IsRunning());
    EXPECT_EQ(avatar_->behaviourIndex, 0);
    // A forced change to the same state still shifts the keys, so the previous state becomes 1,
    // equal to the current one, and the 255 from the first entry is lost.
    EXPECT_EQ(U32(dkAvatarPreviousState), 1u);
    EXPECT_EQ(State(), 1u);
}

// Without an avatar, and for a state without a row, nothing changes.
TEST_F(AvatarStateTest, NoAvatarAndStatesWithoutARowAreRefused) {
    // State 0 is chosen because its leave action leaves a mark, the dkResetCamera key. If a
    // refused change ran the leave action before checking the new state, the key would exist.
    Place(AV_STATE_HELD_IDLE);
    // 21 is the first number past the table, 255 is the value for no state, and 0x80000000 would
    // turn negative in a signed comparison and slip past an upper limit.
    for (uint32_t state : {21u, 255u, 0x80000000u}) {
        SCOPED_TRACE(state);
        TraceCapture trace;
        EXPECT_FALSE(SetAvatarState(state, false));
        EXPECT_FALSE(SetAvatarState(state, true));
        EXPECT_TRUE(StateLines(trace).empty());
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(U32(dkAvatarNextState), 0u);
        EXPECT_FALSE(avatar_->HasKey(dkResetCamera)); // state 0's leave action
        EXPECT_EQ(avatar_->behaviours, AvatarStateTable[0].behaviours);
        (*avatar_)[dkAvatarNextState].SetU32(state);
        // The same refusal reached through a request: an invalid next state returns the unchanged
        // result and stays in the key, so the test resets it before the next round.
        EXPECT_EQ(ApplyRequestedAvatarState(avatar_, 0), 1101);
        (*avatar_)[dkAvatarNextState].SetU32(0);
    }

    SetAvatar(nullptr);
    EXPECT_FALSE(SetAvatarState(AV_STATE_READY, true));
    // Without an avatar the getters answer 0, which is also the number of the held idle state. A
    // caller cannot tell the two apart from the number alone.
    EXPECT_EQ(GetAvatarState(), 0u);
    EXPECT_EQ(GetAvatarPreviousState(), 0u);
    EXPECT_EQ(ApplyRequestedAvatarState(nullptr, 0), 1101);
    // State() reads the fixture's own pointer, so it still sees the avatar while the global is
    // null.
    EXPECT_EQ(State(), 0u);
}

TEST_F(AvatarStateTest, GettersCreateOnlyWhatThePartSays) {
    ObAnim* bare = NewAvatar({});
    SetAvatar(bare);
    EXPECT_EQ(GetAvatarState(), 0u);
    // Reading the state through GetAvatarState adds the key to the object; reading the sub-state
    // does not, as the check two lines on shows.
    EXPECT_TRUE(bare->HasKey(dkAvatarState));
    EXPECT_EQ(GetAvatarSubState(bare), 0u);
    EXPECT_FALSE(bare->HasKey(dkAvatarSubState));
    (*bare)[dkAvatarSubState].SetU32(3);
    EXPECT_EQ(GetAvatarSubState(bare), 3u);
    EXPECT_EQ(GetAvatarSubState(nullptr), 0u);
    // A request read from a missing key is state 0.
    (*bare)[dkAvatarState].SetU32(AV_STATE_READY);
    // The state is 1 and no next state has been stored, so the request reads as 0, differs from 1
    // and is carried out. Afterwards both are 0 and the second call finds nothing to do. The model
    // has no animations, and the change succeeds all the same.
    EXPECT_EQ(ApplyRequestedAvatarState(bare, 0), AV_RESULT_STATE_CHANGED);
    EXPECT_EQ(GetAvatarState(), 0u);
    EXPECT_EQ(GetAvatarPreviousState(), 1u);
    EXPECT_EQ(ApplyRequestedAvatarState(bare, 0), 1101);
}

TEST_F(AvatarStateTest, EnteringAStatePlaysItsAnimation) {
    struct Case {
        uint32_t state;
        bool swimming;
        const char* animation;
        int32_t loops;
    };
    // The swimming flag matters for the held states: state 0 plays Idle with the flag clear and
    // SwimIdle with it set. Where loops is 0 the animation plays once, as for Fall or Wave.
    const Case cases[] = {
        {AV_STATE_HELD_IDLE, false, "Idle", -1},  {AV_STATE_HELD_IDLE, true, "SwimIdle", -1},
        {AV_STATE_HELD_STILL, false, "Idle", -1}, {AV_STATE_FROZEN, true, "SwimIdle", -1},
        {AV_STATE_AIRBORNE, false, "Fall", 0},    {AV_STATE_IDLE_ANIM, false, "Idle", -1},
        {AV_STATE_PET_KICK, false, "PetKick", 0}, {AV_STATE_WHISTLE, false, "Whistle", 0},
        {AV_STATE_WAVE, false, "Wave", 0},        {AV_STATE_SWIM, false, "SwimIdle", -1},
        {AV_STATE_SCUBA, false, "ScubaIdle", -1}, {AV_STATE_WALK_TO, false, "Walk", -1},
        {AV_STATE_SLIDE, false, "Slide", -1},     {AV_STATE_ZIPLINE, false, "ZipIdle", -1},
        {AV_STATE_RAIL, false, "Walk", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Entering some states rewrites slot 1, so without a refill a later Idle case could find
        // SwimIdle there.
        FillAnimationTable();
        Place(AV_STATE_KEYS_ONLY); // no leave action
        // With no animation running, the one found after the change must have been started by the
        // enter action.
        avatar_->StopAnim();
        (*avatar_)[dkSwimming].SetU32(c.swimming ? 1 : 0);
        EXPECT_TRUE(SetAvatarState(c.state, false));
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Anim(), Key(c.animation));
        EXPECT_EQ(Loops(), c.loops);
    }
    // Keys only: 4 and 19 play nothing.
    for (uint32_t state : {AV_STATE_KEYS_ONLY, AV_STATE_LANDING_CHECK}) {
        Place(AV_STATE_HELD_STILL);
        // Wave is neither state's own animation, so finding it still current shows that the enter
        // action started nothing.
        ASSERT_EQ(PlayAnimByName(avatar_, Key("Wave"), 0.0f, 0, 0, 1.0f), 0);
        EXPECT_TRUE(SetAvatarState(state, false));
        EXPECT_EQ(Anim(), Key("Wave"));
    }
}

TEST_F(AvatarStateTest, StatesWithMoreThanAnAnimation) {
    // Walking on the keyboard: the idle entry dances while music plays.
    Place(AV_STATE_KEYS_ONLY);
    // No theme music plays yet, so slot 1 keeps Idle. The second entry below differs only in the
    // music on that channel and gets DanceIdle.
    EXPECT_TRUE(SetAvatarState(AV_STATE_KEY_WALK, false));
    EXPECT_EQ(AvatarAnimTable[1], Key("Idle"));
    Play(kMusic, GS_CHANNEL_THEME_MUSIC);
    // Going back to a state without a leave action is needed because a change to the current state
    // would be refused.
    Place(AV_STATE_KEYS_ONLY);
    EXPECT_TRUE(SetAvatarState(AV_STATE_KEY_WALK, false));
    EXPECT_EQ(AvatarAnimTable[1], Key("DanceIdle"));
    SnSoundManager::Stop(GS_CHANNEL_THEME_MUSIC);

    // Airborne: no input, gravity, and the water wings come off.
    Place(AV_STATE_SWIM);
    (*avatar_)[dkSwimming].SetU32(1);
    (*avatar_)[dkInputEnabled].SetU32(1);
    (*avatar_)[dkIgnoreGravity].SetU32(1);
    // The flags above are all set to the opposite of what falling needs, so each check below
    // proves a write and not a leftover value.
    WearWing();
    EXPECT_TRUE(SetAvatarState(AV_STATE_AIRBORNE, false));
    EXPECT_EQ(U32(dkInputEnabled), 0u);
    EXPECT_EQ(U32(dkIgnoreGravity), 0u);
    EXPECT_EQ(U32(dkSwimming), 0u);
    EXPECT_EQ(AvatarWaterWingL, nullptr);

    // Swimming: wings on, the idle entry becomes SwimIdle, no swim speed.
    Place(AV_STATE_KEYS_ONLY);
    (*avatar_)[dkSwimMove].SetF32(4.0f);
    ObDraw* worn = WearWing(); // replaced (this area has no wings to make)
    // The clock is brought up to date and read before the change, so that the due time can be
    // compared exactly with now + 10000 milliseconds.
    EvEventManager::Tick(0);
    const uint32_t now = EvEventManager::GetMilliseconds();
    EXPECT_TRUE(SetAvatarState(AV_STATE_SWIM, false));
    EXPECT_EQ(AvatarAnimTable[1], Key("SwimIdle"));
    EXPECT_EQ((*avatar_)[dkSwimMove].GetF32Const(), 0.0f);
    EXPECT_NE(AvatarWaterWingL, worn);
    EXPECT_EQ(AvatarFaceFidgetDueTime, now + 10000);

    // Diving: SwimIdle when the avatar has no ScubaIdle.
    ObAnim* noScuba = NewAvatar({"Idle", "SwimIdle"});
    // The global moves to a second avatar, so the helpers State, Anim and U32, which read avatar_,
    // do not apply here and the keys are read directly.
    SetAvatar(noScuba);
    (*noScuba)[dkAvatarState].SetU32(AV_STATE_KEYS_ONLY);
    (*noScuba)[dkIgnoreGravity].SetU32(1);
    EXPECT_TRUE(SetAvatarState(AV_STATE_SCUBA, false));
    int32_t key = 0;
    ASSERT_EQ(noScuba->GetAnimKey(&key), 0);
    EXPECT_EQ(uint32_t(key), Key("SwimIdle"));
    EXPECT_EQ((*noScuba)[dkIgnoreGravity].GetU32Const(), 0u);

    // Walking to a point backwards plays Walk backwards.
    SetAvatar(avatar_);
    Place(AV_STATE_KEYS_ONLY);
    (*avatar_)[dkWalkDirection].SetU32(0);
    EXPECT_TRUE(SetAvatarState(AV_STATE_WALK_TO, false));
    float scale = 0.0f;
    avatar_->GetAnimTimeScale(&scale);
    // The direction key was set to 0, which stands for backwards. The same Walk animation then
    // runs with a time scale of -1 in place of an animation of its own.
    EXPECT_EQ(scale, -1.0f);
}

TEST_F(AvatarStateTest, AFrozenAvatarCannotStartARide) {
    struct Case {
        uint32_t state;
        const char* animation; // what the refused entry still starts, or null
        bool stopsVoice;
    };
    // The refusal comes from the enter actions, which do different amounts of work first. The
    // slide and the rail change neither animation nor voice, walking has already started Walk, and
    // the zip line has started ZipIdle and stopped the voice.
    const Case cases[] = {
        {AV_STATE_SLIDE, nullptr, false},
        {AV_STATE_ZIPLINE, "ZipIdle", true},
        {AV_STATE_WALK_TO, "Walk", false},
        {AV_STATE_RAIL, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Place(AV_STATE_FROZEN, AV_STATE_READY);
        ASSERT_EQ(PlayAnimByName(avatar_, Key("Idle"), 0.0f, 0, -1, 1.0f), 0);
        Play(kVoiceLine, GS_CHANNEL_VOICE);
        TraceCapture trace;
        EXPECT_FALSE(SetAvatarState(c.state, false));
        EXPECT_EQ(State(), 12u);
        // Previous stays 1 and not 12: a refused change leaves the state keys as they were before
        // the call, so a later return from the frozen state still knows where the avatar came
        // from.
        EXPECT_EQ(U32(dkAvatarPreviousState), 1u);
        EXPECT_EQ(U32(dkAvatarNextState), 12u);
        EXPECT_EQ(avatar_->behaviours, AvatarStateTable[12].behaviours);
        EXPECT_EQ(Anim(), Key(c.animation != nullptr ? c.animation : "Idle"));
        EXPECT_EQ(Playing(GS_CHANNEL_VOICE), !c.stopsVoice);
        // The line that announces the new state is traced before the refusal. The ride's own line,
        // such as the one for sliding, is not reached.
        EXPECT_EQ(StateLines(trace).size(), 1u); // only the change's own line
        SnSoundManager::Stop(GS_CHANNEL_VOICE);
    }
}

TEST_F(AvatarStateTest, LeavingTheWaterForAHeldStateKeepsItFloating) {
    struct Case {
        uint32_t to;
        bool keeps;
    };
    // Frozen, for example, keeps both the gravity flag and the height adjustment; ready clears the
    // flag and erases the key. Scuba is the mixed case: the height key survives, but the flag ends
    // at 0.
    const Case cases[] = {
        {AV_STATE_FROZEN, true}, {AV_STATE_SCUBA, true},      {AV_STATE_HELD_STILL, true},
        {AV_STATE_READY, false}, {AV_STATE_HELD_IDLE, false}, {AV_STATE_AIRBORNE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Place(AV_STATE_SWIM);
        (*avatar_)[dkIgnoreGravity].SetU32(1);
        (*avatar_)[dkForwardHeightAdj].SetF32(1.0f);
        EXPECT_TRUE(SetAvatarState(c.to, false));
        // Diving starts with gravity on by its own enter action.
        EXPECT_EQ(U32(dkIgnoreGravity), c.keeps && c.to != AV_STATE_SCUBA ? 1u : 0u);
        EXPECT_EQ(avatar_->HasKey(dkForwardHeightAdj), c.keeps);
    }
}

TEST_F(AvatarStateTest, BackFromAHeldStateTheAvatarReturnsToTheWater) {
    struct Case {
        const char* name;
        uint32_t from;
        uint32_t previous;
        bool scuba;
        bool force;
        uint32_t state;
    };
    // Asking for ready from frozen with swim as the previous state gives swim, or scuba if dkScuba
    // is set. Force skips this and gives ready. The rule holds for the held states 11 and 12 but
    // not for airborne, and AV_STATE_SWIM - 1 is just some previous state other than swimming.
    const Case cases[] = {
        {"frozen after swimming", AV_STATE_FROZEN, AV_STATE_SWIM, false, false, AV_STATE_SWIM},
        {"held after swimming", AV_STATE_HELD_STILL, AV_STATE_SWIM, false, false, AV_STATE_SWIM},
        {"forced out of the water", AV_STATE_FROZEN, AV_STATE_SWIM, false, true, AV_STATE_READY},
        {"frozen while diving", AV_STATE_FROZEN, AV_STATE_READY, true, false, AV_STATE_SCUBA},
        {"forced while diving", AV_STATE_FROZEN, AV_STATE_READY, true, true, AV_STATE_READY},
        {"frozen on land", AV_STATE_FROZEN, AV_STATE_SWIM - 1, false, false, AV_STATE_READY},
        {"airborne after swimming", AV_STATE_AIRBORNE, AV_STATE_SWIM, false, false, AV_STATE_READY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.from, c.previous);
        // The key from an earlier diving case would otherwise send the later cases to scuba as
        // well.
        avatar_->Erase(dkScuba);
        if (c.scuba)
            (*avatar_)[dkScuba].SetU32(1);
        (*avatar_)[dkIgnoreGravity].SetU32(1);
        EXPECT_TRUE(SetAvatarState(AV_STATE_READY, c.force));
        EXPECT_EQ(State(), c.state);
        // The previous state is the held one and not ready: the target is replaced before the keys
        // are written, so ready does not show up as a step in between.
        EXPECT_EQ(U32(dkAvatarPreviousState), c.from);
        EXPECT_EQ(U32(dkAvatarNextState), c.state);
        EXPECT_EQ(avatar_->behaviours, AvatarStateTable[c.state].behaviours);
        // Of the cases above only the one forced out of the water meets this condition. It set the
        // ignore-gravity flag beforehand, and an avatar put on land has to fall again.
        if (c.state == AV_STATE_READY && c.previous == AV_STATE_SWIM &&
            c.from != AV_STATE_AIRBORNE) {
            EXPECT_EQ(U32(dkIgnoreGravity), 0u);
        }
    }
}

TEST_F(AvatarStateTest, EnteringReadyRestoresTheIdleAndTheInterface) {
    GrManagerScope graphics;
    BrvMainInterface hud;
    GiveHud(&hud);
    VoicePromptQueue prompts;
    AvatarVoicePromptQueue = &prompts;
    prompts.Push(kVoiceLine, 1000, 0, true);
    EvEventManager::Tick(0);
    // Read before the change so that both times below are exact: other fidgets wait 3000
    // milliseconds from here, the face fidget 10000.
    const uint32_t now = EvEventManager::GetMilliseconds();

    // Still swimming without a walk-over object below: the wings come off.
    Place(AV_STATE_KEYS_ONLY);
    // Slot 1 and the keys are left as swimming leaves them, so that entering ready has something
    // to restore in each.
    AvatarAnimTable[1] = Key("SwimIdle");
    (*avatar_)[dkSwimming].SetU32(1);
    (*avatar_)[dkRestoreHud].SetU32(1);
    WearWing();
    GsStandinLog().clear();
    EXPECT_TRUE(SetAvatarState(AV_STATE_READY, false));
    EXPECT_EQ(U32(dkSwimming), 0u);
    EXPECT_EQ(AvatarAnimTable[1], Key("Idle"));
    EXPECT_EQ(Anim(), Key("Idle"));
    EXPECT_FALSE(avatar_->HasKey(dkRestoreHud));
    EXPECT_EQ(AvatarWaterWingL, nullptr);
    EXPECT_TRUE(MainInterfaceShown());
    EXPECT_EQ(AvatarNoFidgetBeforeTime, now + 3000);
    EXPECT_EQ(AvatarFaceFidgetDueTime, now + 10000);
    EXPECT_TRUE(prompts.IsRunning());

    // Leaving it stops the prompts and the avatar's own channel.
    Play(kOtherAvatarSound, 4);
    EXPECT_TRUE(SetAvatarState(AV_STATE_FROZEN, false));
    EXPECT_FALSE(prompts.IsRunning());
    EXPECT_FALSE(Playing(4));

    // Hit as the idle entry plays once; a pet kick is not cut.
    struct Case {
        const char* idle;
        const char* playing;
        const char* after;
        int32_t loops;
    };
    // The entry in slot 1 decides both animation and loop count: Hit plays once, Idle repeats. If
    // PetKick is current, neither replaces it, and its own count of 0 remains.
    const Case cases[] = {
        {"Hit", "Wave", "Hit", 0},
        {"Idle", "Wave", "Idle", -1},
        {"Idle", "PetKick", "PetKick", 0},
        {"Hit", "PetKick", "PetKick", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.idle) + " over " + c.playing);
        Place(AV_STATE_KEYS_ONLY);
        AvatarAnimTable[1] = Key(c.idle);
        // Started after Place, which runs no action, so this animation is the current one when the
        // enter action decides whether to replace it.
        ASSERT_EQ(PlayAnimByName(avatar_, Key(c.playing), 0.0f, 0, 0, 1.0f), 0);
        EXPECT_TRUE(SetAvatarState(AV_STATE_READY, false));
        EXPECT_EQ(Anim(), Key(c.after));
        EXPECT_EQ(Loops(), c.loops);
    }
}

// A request in state 6 stays unapplied: its list has no procedure that
// applies it; the held state 11 applies one at once.
TEST_F(AvatarStateTest, OnlyListsWithTheApplyingProcedureFollowRequests) {
    Place(AV_STATE_IDLE_ANIM);
    (*avatar_)[dkAvatarNextState].SetU32(AV_STATE_READY);
    // Several frames, to show that the request is not merely late. It stays in the key and waits
    // for a change made by a direct call.
    for (int frame = 0; frame < 3; ++frame)
        avatar_->RunBehaviourList(0);
    EXPECT_EQ(State(), 6u);
    EXPECT_EQ(U32(dkAvatarNextState), 1u);

    Place(AV_STATE_HELD_STILL);
    (*avatar_)[dkAvatarNextState].SetU32(AV_STATE_READY);
    // One frame is enough, since the list of state 11 begins with the applying procedure. The
    // change swaps the list while it is being run.
    avatar_->RunBehaviourList(0);
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(avatar_->behaviours, AvatarStateTable[1].behaviours);
    // The new list runs from its start in the next frame.
    EXPECT_EQ(avatar_->behaviourIndex, 0);
}

TEST_F(AvatarStateTest, LeaveActions) {
    // Held idle: the follow camera is to be reset.
    Place(AV_STATE_HELD_IDLE);
    EXPECT_TRUE(SetAvatarState(AV_STATE_FROZEN, false));
    // The key is only a request; the camera itself is not touched by the leave action as far as
    // this test checks.
    EXPECT_EQ(U32(dkResetCamera), 1u);

    // Keyboard walking: the footstep channels stop.
    Place(AV_STATE_KEY_WALK);
    // Both channels are filled because steps can sit on either of the two, and leaving must
    // silence both.
    Play(kStep, AV_STEP_CHANNEL);
    Play(kStep, AV_STEP_CHANNEL_ALT);
    EXPECT_TRUE(SetAvatarState(AV_STATE_FROZEN, false));
    EXPECT_FALSE(Playing(AV_STEP_CHANNEL));
    EXPECT_FALSE(Playing(AV_STEP_CHANNEL_ALT));

    // Walking to a point: the marker goes and so does the click procedure.
    ObEmitter* marker = new ObEmitter();
    // The fixture takes ownership before the marker is activated, so a failing assertion below
    // does not leak it. The leave action deactivates the marker but the object itself stays alive
    // for the check.
    objects_.emplace_back(marker);
    ASSERT_GE(EvEventManager::ActivateObject(marker), 0);
    AvatarWalkMarker = marker;
    Place(AV_STATE_WALK_TO);
    (*avatar_)[UtDictKeyConst("dkWalkDestProc")].SetVoidPtr(this);
    // The key holds the fixture's address merely as some non-null pointer. Only whether the key is
    // still there is looked at.
    EXPECT_TRUE(SetAvatarState(AV_STATE_FROZEN, false));
    EXPECT_FALSE(marker->IsActive());
    EXPECT_FALSE(avatar_->HasKey(UtDictKeyConst("dkWalkDestProc")));
    // Without a marker only the key goes.
    AvatarWalkMarker = nullptr;
    Place(AV_STATE_WALK_TO);
    (*avatar_)[UtDictKeyConst("dkWalkDestProc")].SetVoidPtr(this);
    EXPECT_TRUE(SetAvatarState(AV_STATE_FROZEN, false));
    EXPECT_FALSE(avatar_->HasKey(UtDictKeyConst("dkWalkDestProc")));
}

TEST_F(AvatarStateTest, StepSoundsStopOnlyWhenTheyPlay) {
    Play(kStep, AV_STEP_CHANNEL_ALT);
    Play(kMusic, 4);
    // Only one of the two step channels is playing here, and the call must cope with the silent
    // one. Channel 4 is the control: it is not a step channel and keeps playing.
    StopAvatarStepSounds();
    EXPECT_FALSE(Playing(AV_STEP_CHANNEL_ALT));
    EXPECT_FALSE(Playing(AV_STEP_CHANNEL));
    EXPECT_TRUE(Playing(4));
    StopAvatarStepSounds(); // nothing plays: nothing happens
    EXPECT_TRUE(Playing(4));
}

TEST_F(AvatarStateTest, TheSlideTakesTheAvatarOver) {
    GrManagerScope graphics;
    BrvMainInterface hud;
    GiveHud(&hud);
    ObPosition* slide = RsResourceManager::CreatePositionObject();
    ASSERT_NE(slide, nullptr);
    (*slide)[dkSoundID].SetU32(kSlideMusic);
    // The slide is the avatar's parent, and the change takes the music id from the parent's
    // dkSoundID. The attachment has to exist before the state is entered.
    ASSERT_GE(slide->AddChild(avatar_), 0);
    Play(kMusic, GS_CHANNEL_THEME_MUSIC);
    Play(kVoiceLine, GS_CHANNEL_VOICE);
    Play(kOtherAvatarSound, GS_CHANNEL_AREA_MUSIC);
    // The camera settings come from this section of a file in the test's own folder, which must
    // exist before the change. The distance of 3.5 is the value checked on the follow camera
    // further down.
    box_.Tree().WriteFile("app/CameraDicts.ini", "[SlideCamera]\ndkCamDistance=float,3.5\n");
    ObCamera* follow = CameraOf(FOLLOW_CAMERA_ID);
    CurrentCamera = follow;
    Place(AV_STATE_READY);
    GsStandinLog().clear();
    TraceCapture trace;

    EXPECT_TRUE(SetAvatarState(AV_STATE_SLIDE, false));
    const std::vector<std::string> lines = {"Set Avatar state 5", "change state to sliding\n"};
    EXPECT_EQ(StateLines(trace), lines);
    EXPECT_EQ(Anim(), Key("Slide"));
    EXPECT_EQ(Loops(), -1);
    EXPECT_TRUE(R0CursorIsHidden());
    EXPECT_FALSE(Playing(GS_CHANNEL_VOICE));
    EXPECT_EQ(SnSoundManager::GetSoundID(GS_CHANNEL_THEME_MUSIC), kSlideMusic);
    // The id of the music the slide replaced is kept on the avatar, since the channel itself now
    // reports the slide's music.
    EXPECT_EQ(U32(dkMusicID), kMusic);
    // The area music is paused and not stopped, so its channel still holds the sound. The voice on
    // its channel, in contrast, is stopped.
    EXPECT_NE(SnSoundManager::GetChannel(GS_CHANNEL_AREA_MUSIC)->paused, 0);
    // The follow camera takes the slide's settings and a near clip plane
    // close to the eye; its view and far plane stay.
    EXPECT_FLOAT_EQ((*follow)[AvCameraKeys::dkCamDistance].GetF32Const(), 3.5f);
    float nearPlane = 0, farPlane = 0;
    ASSERT_GE(follow->GetClipPlanes(&nearPlane, &farPlane), 0);
    EXPECT_FLOAT_EQ(nearPlane, 0.01f);
    EXPECT_FLOAT_EQ(farPlane, 1000.0f);
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    ASSERT_GE(follow->GetViewportRect(&top, &bottom, &left, &right), 0);
    EXPECT_EQ(right - left + 1, 640); // the edges are inclusive
    EXPECT_EQ(bottom - top + 1, 480);
    std::vector<std::string> calls;
    for (const GsLoggedStandin& call : GsStandinLog()) {
        calls.push_back(call.name);
        if (call.name == "PlacePetNearAvatar") {
            // Only the lowest bit of the argument is checked, so other bits may change without
            // failing the test.
            EXPECT_EQ(call.argument & 1, 1);
        }
    }
    EXPECT_NE(std::find(calls.begin(), calls.end(), "PlacePetNearAvatar"), calls.end());
    EXPECT_FALSE(MainInterfaceShown());
    // The avatar belongs to the fixture and is detached before its parent is killed.
    slide->RemoveChild(avatar_);
    slide->Kill();
}

TEST_F(AvatarStateTest, TheRailAndTheZipLineTraceAndHideTheInterface) {
    GrManagerScope graphics;
    BrvMainInterface hud;
    GiveHud(&hud);
    TraceCapture trace;
    Place(AV_STATE_READY);
    EXPECT_TRUE(SetAvatarState(AV_STATE_RAIL, false));
    const std::vector<std::string> lines = {"Set Avatar state 18", "change state to rail walk\n"};
    EXPECT_EQ(StateLines(trace), lines);
    EXPECT_EQ(Anim(), Key("Walk"));
    EXPECT_TRUE(R0CursorIsHidden());
    // The rail has hidden the cursor. It is shown again so that the check after the zip line
    // proves that the zip line hides it too.
    R0CursorShow();

    EXPECT_FALSE(MainInterfaceShown());
    GsStandinLog().clear();
    // Shown again for the same reason as the cursor, and the log was cleared before it so that the
    // count of pet placements below covers the zip line alone.
    hud.ShowInterface(true, false);
    Place(AV_STATE_READY);
    EXPECT_TRUE(SetAvatarState(AV_STATE_ZIPLINE, false));
    EXPECT_EQ(Anim(), Key("ZipIdle"));
    EXPECT_TRUE(R0CursorIsHidden());
    EXPECT_FALSE(MainInterfaceShown());
    EXPECT_EQ(GsStandinLogCount("PlacePetNearAvatar"), 1);
}

TEST_F(AvatarStateTest, TheReactionPicksItsAnimation) {
    QuestManager questManager;
    QuestManager* quests = &questManager;
    ObCamera* follow = CameraOf(FOLLOW_CAMERA_ID);
    ObCamera* tracking = CameraOf(TRACKING_CAMERA_ID);
    struct Case {
        const char* name;
        uint32_t mode;
        bool reward;
        bool pet;
        const char* animation;
    };
    // A quest's animation is used in mode 0 only, and there it also wins over the pet's BackFlip:
    // mode 0 with both gives Cheer. In modes 1 and 2 the reward set here is ignored, giving
    // ReactPos and ReactPosSup.
    const Case cases[] = {
        {"a quest reward", 0, true, false, "Cheer"},
        {"mode 0 without a reward", 0, false, false, "ReactPos"},
        {"the super reaction", 2, true, false, "ReactPosSup"},
        {"the pet", 1, false, true, "BackFlip"},
        {"the pet with a reward", 0, true, true, "Cheer"},
        {"another mode", 1, true, false, "ReactPos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GsStandinLogStart();
        SetAvatar(avatar_);
        CurrentQuestManager = quests;
        // GS_QUEST_NO_LINE is the value for no reward animation, with the quest manager still
        // present. The case of no manager at all comes after the loop.
        quests->rewardAnimation = c.reward ? Key("Cheer") : GS_QUEST_NO_LINE;
        // GetPet is made to answer with the avatar's own object, so the object that reacts is the
        // pet.
        if (c.pet)
            GsStandinSetAnswer("GetPet", reinterpret_cast<intptr_t>(avatar_));
        // Each round starts again on the follow camera, because the reaction of the round before
        // has switched to the tracking camera.
        CurrentCamera = follow;
        CurrentCameraIndex = FOLLOW_CAMERA_INDEX;
        (*avatar_)[dkRewardAnimMode].SetU32(c.mode);
        EXPECT_EQ(PlayAvatarReaction(avatar_), 0);
        // The choice is written to slot 27 before it is played, so the table and the current
        // animation have to agree.
        EXPECT_EQ(AvatarAnimTable[27], Key(c.animation));
        EXPECT_EQ(Anim(), Key(c.animation));
        EXPECT_EQ(Loops(), 0);
        // The tracking camera shows it; the follow camera is set for after.
        EXPECT_EQ(CurrentCameraIndex, TRACKING_CAMERA_INDEX);
        EXPECT_EQ(CurrentCamera, tracking);
        const struct {
            const char* key;
            float value;
        } keys[] = {{"dkCamOffsetX", 0.0f},
                    {"dkCamOffsetY", 4.2f},
                    {"dkCamOffsetZ", 0.0f},
                    {"dkCamDistance", 10.0f},
                    {"dkCamFocusHeight", -1.8f}};
        for (const auto& k : keys) {
            // Exact comparison of floats works here because the values are stored and read back
            // without arithmetic.
            EXPECT_EQ((*follow)[Key(k.key)].GetF32Const(), k.value) << k.key;
        }
    }
    // The reaction state plays it unless a swing animation is current.
    GsStandinClearAnswers();
    SetAvatar(avatar_);
    // With no quest manager, mode 0 falls back to ReactPos, the same as with a manager that has no
    // reward.
    CurrentQuestManager = nullptr;
    (*avatar_)[dkRewardAnimMode].SetU32(0);
    Place(AV_STATE_READY);
    EXPECT_TRUE(SetAvatarState(AV_STATE_REACTION, false));
    EXPECT_EQ(Anim(), Key("ReactPos"));
    // Slot 24 is one of the swing slots. When its animation is the current one, entering the
    // reaction state leaves it running; otherwise the result would be ReactPos as just above.
    AvatarAnimTable[24] = Key("SwingIdle");
    ASSERT_EQ(PlayAnimByName(avatar_, Key("SwingIdle"), 0.0f, 0, 0, 1.0f), 0);
    Place(AV_STATE_READY);
    EXPECT_TRUE(SetAvatarState(AV_STATE_REACTION, false));
    EXPECT_EQ(Anim(), Key("SwingIdle"));
    EXPECT_EQ(PlayAvatarReaction(nullptr), -3);
}

// State 13 ends when its swing animation does: one that cannot play counts
// as done, and the avatar is back in its previous state a frame later.
TEST_F(AvatarStateTest, ASwingWithoutAnAnimationEndsAtOnce) {
    struct Case {
        const char* name;
        uint32_t index;
        const char* entry; // the table entry's animation, or null (empty)
        bool plays;
    };
    // Index 0 means that no swing is chosen. In the third case the slot holds a key, but the
    // avatar's model has no animation of that name, so playing it fails and counts as done.
    const Case cases[] = {
        {"no swing chosen", 0, nullptr, false},
        {"an empty entry", 24, nullptr, false},
        {"an animation the avatar lacks", 25, "SwingAcross", false},
        {"a swing animation", 24, "SwingIdle", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillAnimationTable();
        AvatarSwingIndex = c.index;
        if (c.index != 0)
            AvatarAnimTable[c.index] = c.entry != nullptr ? Key(c.entry) : 0;
        Place(AV_STATE_READY);
        avatar_->StopAnim();
        EXPECT_TRUE(SetAvatarState(AV_STATE_SWING, false));
        EXPECT_EQ(State(), 13u);
        EXPECT_EQ(U32(dkAvatarPreviousState), 1u);
        // A swing that cannot play does not change the state back inside the enter action. It only
        // stores the previous state, 1, as the request, so the state is still 13 at this moment.
        EXPECT_EQ(U32(dkAvatarNextState), c.plays ? 13u : 1u);
        if (c.plays) {
            EXPECT_EQ(Anim(), Key(c.entry));
            EXPECT_EQ(Loops(), 0);
        }
        // The list of state 13 runs the animation procedure and then the applying one, so the
        // stored request takes effect in this single frame. With SwingIdle running the request
        // equals the state and nothing changes.
        avatar_->RunBehaviourList(0);
        EXPECT_EQ(State(), c.plays ? 13u : 1u);
    }
}

TEST_F(AvatarStateTest, EngineCodeSeesTheStateThroughTheServices) {
    // Engine code does not call the game directly but through this table of services. It is taken
    // out again at the end of the test so that no later test reaches the game through it.
    EngineSetApplicationServices(GameApplicationServices());
    Place(AV_STATE_HELD_STILL);
    EXPECT_EQ(R0AppServices().GetAvatarState(), 11u);
    R0AppServices().SetAvatarState(AV_STATE_READY, false);
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(R0AppServices().GetAvatarState(), 1u);
    EngineSetApplicationServices(nullptr);
}

TEST_F(AvatarStateTest, TheCarrierTakesTheAvatarAndPutsItBack) {
    GrManagerScope graphics;
    BrvMainInterface hud;
    GiveHud(&hud);
    ObCamera* follow = CameraOf(FOLLOW_CAMERA_ID);
    // Without a carrier the avatar floats, hidden cursor, and stays free.
    Place(AV_STATE_READY);
    (*avatar_)[dkRideObject].SetU32(12345);
    // The ride object's id, 12345, belongs to no object the test made, so no carrier is found. The
    // change is still accepted, which leaves the avatar in state 20 without a parent.
    EXPECT_TRUE(SetAvatarState(AV_STATE_CARRIED, false));
    EXPECT_EQ(State(), 20u);
    EXPECT_EQ(U32(dkIgnoreGravity), 1u);
    EXPECT_TRUE(R0CursorIsHidden());
    EXPECT_EQ(avatar_->GetParent(), nullptr);

    // Leaving: back in the world where the carrier held it, facing as it did.
    ObPosition* carrier = RsResourceManager::CreatePositionObject();
    ASSERT_NE(carrier, nullptr);
    carrier->SetPosition(MpVector3D(10, 2, 0), OB_SPACE_WORLD);
    // The avatar is attached by hand while it is still in the carried state from above, so the
    // next change runs the carried state's leave action with a real parent.
    ASSERT_GE(carrier->AddChild(avatar_), 0);
    avatar_->SetPosition(MpVector3D(1, 0, 0), OB_SPACE_LOCAL);
    avatar_->SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0));
    // The world position is taken before the change. The avatar's stored position is relative to
    // the carrier, so merely detaching it without converting would move it to about (1, 0, 0).
    const MpVector3D at = avatar_->GetPositionVec(OB_SPACE_WORLD);
    CurrentCamera = follow;
    // Emptied so that finding FollowCameraList afterwards proves that leaving the carrier
    // installed it.
    follow->SetBehaviourList(nullptr);
    GsStandinLog().clear();
    EXPECT_TRUE(SetAvatarState(AV_STATE_SWIM, false));
    EXPECT_EQ(avatar_->GetParent(), nullptr);
    const MpVector3D now = avatar_->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_NEAR(now.x, at.x, 1e-4f);
    EXPECT_NEAR(now.y, at.y, 1e-4f);
    EXPECT_NEAR(avatar_->GetOrientationAtVec().x, 1.0f, 1e-4f);
    EXPECT_FALSE(R0CursorIsHidden());
    // The follow camera follows the avatar again; the interface is back.
    EXPECT_EQ(follow->behaviours, FollowCameraList);
    EXPECT_EQ(CameraTargetID, uint32_t(avatar_->GetID()));
    EXPECT_TRUE(MainInterfaceShown());
    // Off a carrier into the water: the splash on channel 3.
    EXPECT_EQ(SnSoundManager::GetSoundID(GS_CHANNEL_CLICKS), kSplash);
    carrier->Kill();
}

namespace {

// These ids are not known to the avatar code. The avatar stores the name keys LandDark and
// LandLight, and a loaded name table turns them into these ids.
constexpr uint32_t kDarkLanding = 0x21A00060;
constexpr uint32_t kLightLanding = 0x21A00061;

// The avatar over a flat world whose ground colour the test sets, with a
// movement module and landing sounds named in a loaded name table.
class AvatarLandingTest : public AvatarStateTest {
  protected:
    void SetUp() override {
        AvatarStateTest::SetUp();
        // Both preparers are needed for the ground record, whose bounds contain a height field.
        // They are set before GroundOfRed prepares one.
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, ClGridPrepare);
        ASSERT_EQ(ClCollisionManager::Create(), 0);
        sounds_.AddSound(kDarkLanding, 1000, 8);
        sounds_.AddSound(kLightLanding, 1000, 9);
        ArchiveWriter archive;
        archive.BeginCat();
        // One record with two pairs of name key and sound id. It goes through a real file in the
        // test's folder, since the game resolves names through what the resource manager has
        // loaded.
        archive.RawRecord(
            "IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), 1,
            ArchiveNameTable({{Key("LandDark"), kDarkLanding}, {Key("LandLight"), kLightLanding}}));
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box_.App() + "/Landing.qvr"));
        ASSERT_GE(RsResourceManager::LoadGlobalResources("Landing.qvr"), 0);
        ASSERT_EQ(avatar_->SetPhysicsModule(&module_), 0);
        // The module keeps its data on the avatar in this record, so it exists only once the
        // module is set. The tests write the vertical velocity into it.
        record_ = MovementPhysics::GetPhysicsEntity(avatar_);
        ASSERT_NE(record_, nullptr);
    }
    void TearDown() override {
        // The module is a member of the fixture and is detached while the avatar still exists. The
        // world is likewise dropped by the resource slot and the collision manager before world_
        // is destroyed, so neither holds a pointer to a dead object.
        avatar_->SetPhysicsModule(nullptr);
        RsResourceManager::CallerSlot().world = nullptr;
        ClCollisionManager::ForgetWorldObject(nullptr);
        ClCollisionManager::Shutdown();
        world_.reset();
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
        AvatarStateTest::TearDown();
        // The ground records were prepared with heap 1 current, so it is emptied last, after the
        // objects that may use its memory are gone.
        R0MemHeapReset(1);
    }

    // A flat ground of 2 x 2 cells of 20 around the origin, every cell of
    // the red byte given.
    void GroundOfRed(uint8_t red) {
        GridRecordLayout layout;
        layout.origin[0] = layout.origin[2] = -20;
        layout.cellSize = 20;
        // The red byte is the top one: 127 gives 0x7FFF0001 and 128 gives 0x80FF0001. The cast
        // comes before the shift because shifting a promoted int of 128 by 24 would reach the sign
        // bit.
        layout.values.assign(8, uint32_t(red) << 24 | 0x00FF0001u);
        BoundsShape shape;
        const float min[3] = {-20, -1, -20}, max[3] = {20, 1, 20};
        std::memcpy(shape.min, min, 12);
        std::memcpy(shape.max, max, 12);
        // The radius has to enclose the box: a corner lies at the root of 400 + 1 + 400, about
        // 28.3, from the centre, so 29 is enough.
        shape.radius = shape.secondRadius = 29;
        shape.kind = R0_BOUNDS_HEIGHTFIELD;
        BoundsRecordWriter writer(shape);
        writer.Geometry(GridRecord(layout));
        // The world keeps using the prepared record in place, so the bytes live in the fixture and
        // not in this function.
        boundsRecord_ = writer.Bytes();
        RsRecord* record = reinterpret_cast<RsRecord*>(boundsRecord_.data());
        // Preparing allocates from the current heap. Heap 1 is selected for that alone and the
        // former heap put back, so the world created below does not come from it.
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        ASSERT_EQ(R0BoundsPrepareRecord(record), 0);
        R0MemSetCurrentHeap(saved);
        // The collision manager must let go of the old world before the assignment below destroys
        // it.
        ClCollisionManager::ForgetWorldObject(nullptr);
        world_ = std::make_unique<ObWorld>();
        world_->SetCollisionModel(record);
        RsResourceManager::CallerSlot().world = world_.get();
    }

    MovementPhysics module_;
    MovementEntity* record_ = nullptr;
    std::unique_ptr<ObWorld> world_;
    std::vector<uint8_t> boundsRecord_;
};

} // namespace

TEST_F(AvatarLandingTest, LandingPlaysTheSoundOfTheGroundsColour) {
    struct Case {
        const char* name;
        int red; // -1: no world
        bool grounded;
        float verticalVelocity;
        uint32_t sound; // 0: none
    };
    // The limit lies between red 127 and 128: below it the dark sound plays, from it on the light
    // one. Without a world there is no colour and dark is used. The avatar must also be grounded
    // and not moving upwards; a velocity of 0.5 plays nothing.
    const Case cases[] = {
        {"dark ground", 127, true, 0.0f, kDarkLanding},
        {"light ground", 128, true, -3.0f, kLightLanding},
        {"no colour data", -1, true, 0.0f, kDarkLanding},
        {"still in the air", 128, false, -3.0f, 0},
        {"rising", 0, true, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RsResourceManager::CallerSlot().world = nullptr;
        ClCollisionManager::ForgetWorldObject(nullptr);
        if (c.red >= 0)
            GroundOfRed(uint8_t(c.red));
        // Silences the landing sound of the case before, so that a playing channel belongs to this
        // case.
        SnSoundManager::Stop(SN_CHANNEL_ANY);
        Place(AV_STATE_AIRBORNE);
        (*avatar_)[AV_KEY_LANDING_SOUND_DARK].SetU32(Key("LandDark"));
        (*avatar_)[AV_KEY_LANDING_SOUND_LIGHT].SetU32(Key("LandLight"));
        // The change writes the channel of the landing sound into this key. Erasing it first makes
        // its presence the sign that a sound was started.
        avatar_->Erase(dkFallingSndChannelID);
        module_.grounded = c.grounded ? 1 : 0;
        record_->velocity = MpVector3D(0.0f, c.verticalVelocity, 0.0f);
        EXPECT_TRUE(SetAvatarState(AV_STATE_READY, false));
        if (c.sound == 0) {
            EXPECT_FALSE(avatar_->HasKey(dkFallingSndChannelID));
            continue;
        }
        ASSERT_TRUE(avatar_->HasKey(dkFallingSndChannelID));
        const uint16_t channel = uint16_t(U32(dkFallingSndChannelID));
        EXPECT_TRUE(Playing(channel));
        EXPECT_EQ(SnSoundManager::GetSoundID(channel), c.sound);
    }
}

TEST_F(AvatarLandingTest, LeavingTheAirStopsTheJumpPadAndShowsTheCursor) {
    // No world is set up, so the ground has no colour and the dark sound is used. That is why
    // setting only the dark key is enough here.
    module_.grounded = 1;
    struct Case {
        const char* name;
        bool landingSounds;
        uint32_t onAvatarChannel;
        bool stopped;
    };
    const Case cases[] = {
        {"the jump pad's sound", true, kJumpPadSound, true},
        {"without landing sounds", false, kJumpPadSound, true},
        {"another sound", true, kOtherAvatarSound, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(AV_STATE_AIRBORNE);
        avatar_->Erase(AV_KEY_LANDING_SOUND_DARK);
        avatar_->Erase(dkFallingSndChannelID);
        // The jump pad's sound must stop whether or not the avatar has a landing sound to play, so
        // one case leaves the key out.
        if (c.landingSounds)
            (*avatar_)[AV_KEY_LANDING_SOUND_DARK].SetU32(Key("LandDark"));
        Play(c.onAvatarChannel, 4);
        R0CursorHide();
        EXPECT_TRUE(SetAvatarState(AV_STATE_FROZEN, false));
        // The decision depends on the id, not the channel: both sounds play on channel 4, and only
        // the jump pad's is cut.
        EXPECT_EQ(Playing(4), !c.stopped);
        EXPECT_FALSE(R0CursorIsHidden());
        EXPECT_EQ(avatar_->HasKey(dkFallingSndChannelID), c.landingSounds);
        SnSoundManager::Stop(4);
    }
}

namespace {

// The landing fixture's flat ground of 40 x 40 around the origin, for rides
// that end on it.
class AvatarRideEndTest : public AvatarLandingTest {
  protected:
    // A straight spline object from start to end, kept by the test.
    ObSpline* Line(const MpVector3D& start, const MpVector3D& end) {
        auto* line = new ObSpline();
        objects_.emplace_back(line);
        const float positions[] = {start.x, start.y, start.z, end.x, end.y, end.z};
        const float parameters[] = {0, 1};
        line->spline = R0SplineCreate(2, positions, nullptr, parameters, 0, 0);
        EXPECT_NE(line->spline, nullptr);
        // Both tangents equal the whole way from start to end, which for a cubic Hermite curve
        // over parameters 0 to 1 gives a straight line at even speed. From (0, 8, -10) to (0, 4,
        // 6) that is (0, -4, 16). The null test is needed because EXPECT_NE does not stop the
        // function.
        for (uint32_t i = 0; line->spline != nullptr && i < 2; ++i)
            line->spline->keys[i].position->inTangent = line->spline->keys[i].position->outTangent =
                end - start;
        return line;
    }
    void TearDown() override {
        // The splines were created by hand, so they are destroyed by hand, before the base class
        // clears objects_. The pointer is set to null so that the object's own destruction finds
        // no spline.
        for (const std::unique_ptr<ObBase>& object : objects_)
            if (auto* line = dynamic_cast<ObSpline*>(object.get())) {
                R0SplineDestroy(line->spline);
                line->spline = nullptr;
            }
        AvatarLandingTest::TearDown();
    }
};

constexpr uint32_t kArrivalSound = 0x21A0015C;

bool AnyChannelPlays(uint32_t sound) {
    // The caller does not know which channel the sound was given, so the first 32 are searched. A
    // channel counts only if it is playing and carries this id.
    for (uint16_t channel = 0; channel < 32; ++channel)
        if (SnSoundManager::IsPlaying(channel) != 0 && SnSoundManager::GetSoundID(channel) == sound)
            return true;
    return false;
}

} // namespace

TEST_F(AvatarRideEndTest, TheZipLineSendsTheKeptCharactersAhead) {
    GroundOfRed(255);
    sounds_.AddSound(kArrivalSound, 1000, 10);
    QuestManager quests;
    CurrentQuestManager = &quests;
    const MpVector3D end(0, 4, 6);
    struct Case {
        const char* name;
        MpVector3D lineEnd;
        bool withEntity;
        bool sentAhead;
    };
    // The ground reaches from -20 to 20 in x and z. An end at z = 6 leaves room for the character
    // around it; an end at z = 300 has no ground near, so the character must not be moved.
    const Case cases[] = {
        {"onto the ground", end, true, true},
        {"without an AI entity", end, false, true},
        {"no ground by the end", MpVector3D(0, 4, 300), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GsStandinLog().clear();
        ObSpline* line = Line(MpVector3D(0, 8, -10), c.lineEnd);
        auto* handle = new ObPosition();
        objects_.emplace_back(handle);
        ASSERT_GE(line->AttachChildOnSpline(handle, 0), 0);
        // The avatar hangs on the handle and the handle on the line, which is how the ride is
        // found from the avatar. Both attachments have to be made before the state is entered.
        ASSERT_GE(handle->AddChild(avatar_), 0);
        auto* character = new ObPosition();
        objects_.emplace_back(character);
        // The start is about 25.8 away from the end at (0, 6) in x and z, far from the distance of
        // 5 expected later, so a character that was not moved cannot pass.
        character->SetPosition(MpVector3D(-15, 0, -15), OB_SPACE_WORLD);
        int entity = 0; // an AI entity stands in for the character's
        if (c.withEntity)
            (*character)[GsAppKeys::dkAIEntity].SetVoidPtr(&entity);
        GsStandinSetAnswer("QuestManager::GetKeptCharacter", reinterpret_cast<intptr_t>(character));
        Place(AV_STATE_READY);

        EXPECT_TRUE(SetAvatarState(AV_STATE_ZIPLINE, false));
        const MpVector3D at = character->GetPositionVec(OB_SPACE_WORLD);
        // Only the horizontal distance is measured. The end of the line is in the air at height 4
        // while the character stands on the ground, so the height is checked separately.
        const float fromEnd = std::hypot(at.x - c.lineEnd.x, at.z - c.lineEnd.z);
        std::vector<const GsLoggedStandin*> directives;
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name == "IssueDirective")
                directives.push_back(&call);
        if (c.sentAhead) {
            // On the ring of five around the line's end, on the ground.
            EXPECT_NEAR(fromEnd, 5.0f, 1e-3f);
            EXPECT_LT(std::fabs(at.y - c.lineEnd.y), 10.0f);
            EXPECT_TRUE(AnyChannelPlays(kArrivalSound));
            // Moving and the arrival sound do not depend on the AI entity. Without one the
            // character is still sent ahead, but there is nobody to give the idle directive to.
            ASSERT_EQ(directives.size(), c.withEntity ? 1u : 0u);
            if (c.withEntity) {
                EXPECT_EQ(directives[0]->subject, &entity);
                EXPECT_EQ(uint32_t(directives[0]->argument),
                          UtDictKeyFromName("AllProgrammatic_Idle_Default"));
            }
        } else {
            // Nowhere to stand: the character stays where it was.
            EXPECT_FLOAT_EQ(at.x, -15.0f);
            EXPECT_FLOAT_EQ(at.z, -15.0f);
            EXPECT_FALSE(AnyChannelPlays(kArrivalSound));
            EXPECT_TRUE(directives.empty());
        }
        // The arrival sound of this round would otherwise still be playing when the last case
        // checks that it is absent.
        for (uint16_t channel = 0; channel < 32; ++channel)
            SnSoundManager::Stop(channel);
        // The same avatar is attached to a new handle in the next round, so it is taken off this
        // one first, and the handle off its line.
        handle->RemoveChild(avatar_);
        line->RemoveChild(handle);
    }

    // A frozen avatar refused the ride: nobody is sent.
    GsStandinLog().clear();
    Place(AV_STATE_FROZEN);
    EXPECT_FALSE(SetAvatarState(AV_STATE_ZIPLINE, false));
    // The entry starts its animation before it refuses, so this shows that the refusal comes
    // before the kept character is even looked up.
    EXPECT_EQ(GsStandinLogCount("QuestManager::GetKeptCharacter"), 0);
}
