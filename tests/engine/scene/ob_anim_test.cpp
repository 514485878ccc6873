// Animated objects: the tracks' state machine, loops and ends, event
// scripts, poses only when seen, the commands' errors, propagation to the
// children and construction from the instance record.
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_clip.h"
#include "engine/graphics/r0_model.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_script_machine.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/util/ut_key.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_object_element.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/native_caller.h"
#include "tests/support/script_assembler.h"
#include "tools/content/archive_writer.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Dictionary key under which the Count script keeps its tally on the object. An object whose
// script has not run yet reads as 0.
constexpr UtKeyId kCount = 0x5A17;
constexpr uint32_t kObjects = 0x80100000u; // kept global "ObFm" records
constexpr uint32_t kRecords = 0x80010000u; // kept global "PtFm" records, prepared

// An event key: its step and its script's reference.
struct EventKey {
    uint32_t step;
    ScScriptRef script;
};
// The controller takes the keys as untyped pointers, so no compiler check would notice a change of
// layout; the size is pinned here.
static_assert(sizeof(EventKey) == 12);

struct AnimEntry {
    const char* name;
    int32_t length;
    std::vector<uint8_t> clip = {}; // a clip record (ClipWriter) makes it a clip
};

// A flip-book model record whose animations have the names and lengths
// (controllers that keep their steps and draw nothing).
std::vector<uint8_t> ModelRecord(const std::vector<AnimEntry>& anims) {
    AnimListWriter list;
    for (const AnimEntry& a : anims) {
        AnimTemplateSpec s;
        s.kind = R0_ANIM_SPLINE;
        s.name = a.name;
        s.length = a.length;
        // At rate 1 and scale 1 a track moves one step per millisecond, so lengths and times in
        // the tests can be read as either.
        s.rate = 1;
        if (!a.clip.empty()) {
            s.kind = R0_ANIM_CLIP;
            s.clip = a.clip;
        }
        list.Controller(s);
    }
    ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
    writer.Frame(1000, 0, 0);
    writer.Animations(list.Bytes());
    return writer.Bytes();
}

class ObAnimTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        ScScriptingManager::Init();
        ScriptAssembler a;
        const int32_t self = a.AddNative("this");
        const int32_t get = a.AddNative("UtDictGetS32");
        const int32_t set = a.AddNative("UtDictSetS32");
        const int32_t start = a.AddNative("ObObjectStartAnim");
        // A global cell for the object. Each native call leaves its result in the primary
        // register, so the owner has to be stored before the next call.
        const int32_t owner = a.AddData({0});
        // Count: the owner's kCount + 1.
        a.AddPublic("Count", a.Here());
        // Arguments are pushed last to first, followed by their size in bytes, and the caller then
        // drops them together with the size cell. A call without arguments pushes 0 and drops 4;
        // one with two pushes 8 and drops 12.
        a.Emit(HOST_OP_PROC);
        a.Emit(HOST_OP_PUSH_C, {0});
        a.Emit(HOST_OP_SYSREQ_C, {self});
        a.Emit(HOST_OP_STACK, {4});
        a.Emit(HOST_OP_STOR_PRI, {owner});
        a.Emit(HOST_OP_PUSH_C, {int32_t(kCount)});
        a.Emit(HOST_OP_PUSH, {owner});
        a.Emit(HOST_OP_PUSH_C, {8});
        a.Emit(HOST_OP_SYSREQ_C, {get});
        a.Emit(HOST_OP_STACK, {12});
        // The value just read is still in the primary register, so it is raised there and pushed
        // straight away as the last argument of the set.
        a.Emit(HOST_OP_INC_PRI);
        a.Emit(HOST_OP_PUSH_PRI);
        a.Emit(HOST_OP_PUSH_C, {int32_t(kCount)});
        a.Emit(HOST_OP_PUSH, {owner});
        a.Emit(HOST_OP_PUSH_C, {12});
        a.Emit(HOST_OP_SYSREQ_C, {set});
        a.Emit(HOST_OP_STACK, {16});
        // The script's return value is whatever the primary register holds, so it is cleared
        // instead of leaving the result of the last native call.
        a.Emit(HOST_OP_ZERO_PRI);
        a.Emit(HOST_OP_RETN);
        // Restart: the owner starts animation 0 again at fraction 0.5.
        a.AddPublic("Restart", a.Here());
        a.Emit(HOST_OP_PROC);
        a.Emit(HOST_OP_PUSH_C, {0});
        a.Emit(HOST_OP_SYSREQ_C, {self});
        a.Emit(HOST_OP_STACK, {4});
        a.Emit(HOST_OP_STOR_PRI, {owner});
        // In push order: scale 1, loops 0, fraction 0.5, animation 0, then the owner. That is five
        // cells, hence 20 bytes of arguments and 24 to drop.
        a.Emit(HOST_OP_PUSH_C, {FloatCell(1)});
        a.Emit(HOST_OP_PUSH_C, {0});
        a.Emit(HOST_OP_PUSH_C, {FloatCell(0.5f)});
        a.Emit(HOST_OP_PUSH_C, {0});
        a.Emit(HOST_OP_PUSH, {owner});
        a.Emit(HOST_OP_PUSH_C, {20});
        a.Emit(HOST_OP_SYSREQ_C, {start});
        a.Emit(HOST_OP_STACK, {24});
        a.Emit(HOST_OP_ZERO_PRI);
        a.Emit(HOST_OP_RETN);
        a.SetMain(a.Here());
        a.Emit(HOST_OP_PROC);
        a.Emit(HOST_OP_ZERO_PRI);
        a.Emit(HOST_OP_RETN);
        block_ = MakeScriptBlock(a.Build());
        ASSERT_EQ(ScScriptingManager::LoadScript(block_.data(), block_.size()), 0);
        count_ = Public("Count");
        restart_ = Public("Restart");
        // Takes the clock's present value as the base, so that the first Step of a test measures
        // only its own milliseconds.
        EvEventManager::Tick(0);
    }
    void TearDown() override {
        // The objects go while the scripting and the scene are still up. Left to the member's
        // destructor, they would be destroyed only after SceneTest::TearDown.
        objects_.clear();
        ScScriptingManager::Init();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        SceneTest::TearDown();
    }

    static int32_t Public(const char* name) {
        int32_t index = -1;
        EXPECT_EQ(HostScriptFindPublic(ScScriptingManager::GlobalMachine(), name, &index), 0);
        // The top bit marks the number as an index into the global machine's publics, so public 0
        // becomes 0x80000000 and differs from an event with no script.
        return int32_t(0x80000000u | uint32_t(index));
    }

    // An animated object with a model of the animations (kept by the test).
    ObAnim* Make(const std::vector<AnimEntry>& anims) {
        // Every record has its own allocation, which keeps its address when records_ grows for the
        // next object.
        records_.push_back(std::make_unique<std::vector<uint8_t>>(ModelRecord(anims)));
        objects_.push_back(std::make_unique<ObAnim>());
        ObAnim* object = objects_.back().get();
        object->model =
            R0ModelCreate(reinterpret_cast<RsRecord*>(records_.back()->data()), nullptr);
        EXPECT_EQ(R0ModelGetAnimCount(object->model), int32_t(anims.size()));
        return object;
    }
    // The usual subject: id 0 is "walk" with 100 steps and id 1 is "jump" with 50. The expected
    // times below are built on these lengths.
    ObAnim* Walker() { return Make({{"walk", 100}, {"jump", 50}}); }

    // Events of the object's animation, running the scripts.
    void Events(ObAnim* object, int32_t anim, std::vector<EventKey> keys) {
        // The keys are moved to their final place before their addresses are taken. The controller
        // is given an array of pointers, so both the keys and that array have to live as long as
        // the object.
        keys_.push_back(std::make_unique<std::vector<EventKey>>(std::move(keys)));
        pointers_.push_back(std::make_unique<std::vector<void*>>());
        for (EventKey& key : *keys_.back())
            pointers_.back()->push_back(&key);
        // Written straight into the controller of the model, past the record, so this has to come
        // after Make and before the updates that should fire the events.
        R0AnimController* c = object->model->controllers[anim];
        c->eventKeys = pointers_.back()->data();
        c->eventKeyCount = int32_t(pointers_.back()->size());
    }

    // A frame of `ms` engine milliseconds for the object's tracks.
    static void Step(ObAnim* object, uint32_t ms = 16) {
        // The order matters: the fake clock moves first, the tick turns the change into a
        // difference, and the tracks then advance by that difference.
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
        ASSERT_EQ(EvEventManager::GetMillisecondsDiff(), ms);
        // Called directly, so the object needs no activation and nothing else in its update runs;
        // in particular drawnChannels keeps the value a test gave it.
        EXPECT_EQ(object->UpdateTracks(), 0);
    }
    static int32_t Count(ObAnim* object) { return (*object)[kCount].GetS32(); }

    ScriptBlock block_;
    int32_t count_ = 0, restart_ = 0;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> records_;
    std::vector<std::unique_ptr<std::vector<EventKey>>> keys_;
    std::vector<std::unique_ptr<std::vector<void*>>> pointers_;
    // Declared last so that the objects are destroyed before the records, keys and pointers that
    // their models were given.
    std::vector<std::unique_ptr<ObAnim>> objects_;
};

TEST_F(ObAnimTest, TracksPlayTheirPassesAndFinish) {
    const struct Case {
        const char* what;
        // Starting place as a part of the length: 0.25 of 100 steps is 25. A value above 1 is not
        // refused here but starts at 0.
        float fraction;
        // Passes after the first one, so 0 plays once and 2 plays three times; 0xFFFF never ends.
        uint16_t loops;
        // Steps per millisecond; a negative scale plays towards 0 and finishes there.
        float scale;
        int frames; // of 16 ms
        uint8_t state;
        // With two loops, 18 frames are 288 ms, which is two passes and 88 steps, while 19 frames
        // are 304 and pass the end at 300, so the time is held at 100. For ever, 201 frames are
        // 3216 ms, 32 passes and 16 steps. Backwards, 6 frames leave 100 - 96 = 4 and the seventh
        // stops at 0.
        uint32_t time;
    } cases[] = {
        {"a fraction above 1 starts at 0", 1.5f, 0, 1, 0, OB_ANIM_STARTING, 0},
        {"two loops: three passes", 0, 2, 1, 18, OB_ANIM_PLAYING, 88},
        {"two loops: then finished at the end", 0, 2, 1, 19, OB_ANIM_FINISHED, 100},
        {"for ever never finishes", 0, 0xFFFF, 1, 201, OB_ANIM_PLAYING, 16},
        {"backwards from the end", 1, 0, -1, 7, OB_ANIM_FINISHED, 0},
        {"backwards, not there yet", 1, 0, -1, 6, OB_ANIM_PLAYING, 4},
        {"scale 0 at 0 finishes at once", 0, 0, 0, 1, OB_ANIM_FINISHED, 0},
        {"twice as fast", 0.25f, 0, 2, 2, OB_ANIM_PLAYING, 25 + 64},
    };
    for (const Case& c : cases) {
        ObAnim* object = Walker();
        ASSERT_EQ(object->StartAnim(0, c.fraction, c.loops, c.scale), 0) << c.what;
        for (int i = 0; i < c.frames; ++i)
            Step(object);
        EXPECT_EQ(object->GetAnimState(), c.state) << c.what;
        EXPECT_EQ(object->tracks[OB_TRACK_MOTION].time, c.time) << c.what;
    }
}

TEST_F(ObAnimTest, CommandsCheckTheirTrackAndArguments) {
    ObAnim* object = Walker();
    // The 7s are markers: a getter that fails must leave the caller's variable as it was. A track
    // without animation answers -1004, a bad argument -3 and a failed lookup -5.
    int32_t value = 7;
    float number = 7;
    // Without animation.
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_NONE);
    EXPECT_EQ(object->GetAnimID(&value), -1004);
    EXPECT_EQ(object->GetAnimKey(&value), -1004);
    EXPECT_EQ(object->GetAnimOffset(&number), -1004);
    EXPECT_EQ(object->GetTUVAnimLoopCount(&value), -1004);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(number, 7.0f);
    EXPECT_EQ(object->SetAnimOffset(0.5f), -1004);
    EXPECT_EQ(object->SetAnimLoopCount(1), -1004);
    EXPECT_EQ(object->SetTUVAnimTimeScale(2), -1004);
    EXPECT_EQ(object->ResumeAnim(), -1004);
    // Nothing to stop is no error, unlike nothing to resume.
    EXPECT_EQ(object->StopAnim(), 0);
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_NONE);

    // Ids the model lacks, offsets outside 0..1, scales that are no number.
    EXPECT_EQ(object->StartAnim(2, 0, 0, 1), -3);
    EXPECT_EQ(object->StartAnim(-1, 0, 0, 1), -3);
    for (float bad : {NAN, INFINITY}) {
        EXPECT_EQ(object->StartAnim(0, 0, 0, bad), -3);
        EXPECT_EQ(object->StartTUVAnim(0, 0, 0, bad), -3);
        EXPECT_EQ(object->ChangeAnim(0, 0, 4, 0, bad), -3);
        EXPECT_EQ(object->PrepareAnim(0, 0, 0, bad), -3);
    }
    // The refused calls must not leave a half-started track behind.
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_NONE);
    ASSERT_EQ(object->StartAnim(1, 0, 0xFFFF, 1), 0);
    // Stricter than StartAnim, which accepts a fraction above 1 and begins at 0.
    EXPECT_EQ(object->SetAnimOffset(1.2f), -3);
    EXPECT_EQ(object->SetAnimOffset(NAN), -3);
    EXPECT_EQ(object->SetAnimTimeScale(NAN), -3);
    EXPECT_EQ(object->SetAnimOffset(0.5f), 0);
    EXPECT_EQ(object->GetAnimOffset(&number), 0);
    EXPECT_EQ(number, 0.5f);
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].time, 25u);
    EXPECT_EQ(object->GetAnimLoopCount(&value), 0);
    // The endless count 0xFFFF is read back as a signed value, so callers see -1.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(object->GetAnimKey(&value), 0);
    EXPECT_EQ(uint32_t(value), UtDictKeyFromName("jump"));
    // A scale this close to 0 is stored as exactly 0, so the track counts as standing still.
    EXPECT_EQ(object->SetAnimTimeScale(0.000005f), 0);
    EXPECT_EQ(object->GetAnimTimeScale(&number), 0);
    EXPECT_EQ(number, 0.0f);
    EXPECT_EQ(object->SetAnimTimeScale(-0.5f), 0);
    EXPECT_EQ(object->GetAnimTimeScale(&number), 0);
    EXPECT_EQ(number, -0.5f);

    // A finished track with room to play again is paused.
    EXPECT_EQ(object->SetAnimLoopCount(0), 0);
    EXPECT_EQ(object->SetAnimOffset(0), 0);
    // The scale is still -0.5, so from offset 0 with no loops left the first step backwards is
    // already at the end.
    Step(object);
    ASSERT_EQ(object->GetAnimState(), OB_ANIM_FINISHED);
    EXPECT_EQ(object->SetAnimTimeScale(-1), 0);
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_FINISHED);
    // The extra loop is what gives the track room to play. The new scale before it did not, and
    // even now the track only becomes paused and waits for a resume.
    EXPECT_EQ(object->SetAnimLoopCount(1), 0);
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_PAUSED);

    // Stop pauses, resume plays on, reset leaves no animation.
    EXPECT_EQ(object->ResumeAnim(), 0);
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_STARTING);
    // Only a paused track can be resumed; this one is already starting.
    EXPECT_EQ(object->ResumeAnim(), -1004);
    EXPECT_EQ(object->StopAnim(), 0);
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_PAUSED);
    // Loads another animation without setting it going, so the track is still paused but now has
    // id 0.
    EXPECT_EQ(object->PrepareAnim(0, 0.5f, 0, 1), 0);
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_PAUSED);
    EXPECT_EQ(object->GetAnimID(&value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(object->ResetAnim(), 0);
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_NONE);
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].controller, nullptr);
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].scale, 1.0f);
}

TEST_F(ObAnimTest, TheModelsAnimationsByIndexNameAndKey) {
    ObAnim* object = Walker();
    int32_t id = 9;
    bool clip = true;
    EXPECT_EQ(object->GetAnimCount(), 2);
    EXPECT_EQ(object->FindAnimID(UtString("jump"), &id), 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(object->FindAnimID(UtString("swim"), &id), -5);
    // A number is taken as an index and only checked against the count, so 0 and 1 are found and 2
    // is not.
    EXPECT_EQ(object->FindAnimID(0, &id), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(object->FindAnimID(2, &id), -5);
    EXPECT_EQ(object->FindAnimIDByKey(UtDictKeyFromName("walk"), &id), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(object->FindAnimIDByKey(UtDictKeyFromName("swim"), &id), -5);
    // A failed search by key writes -1, whereas the getters of a track leave their output alone.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(object->IsClipAnim(1, &clip), 0);
    EXPECT_FALSE(clip);
    EXPECT_EQ(object->IsClipAnim(2, &clip), -5);
    // Without a model there is nothing to play.
    ObAnim bare;
    EXPECT_EQ(bare.GetAnimCount(), 0);
    EXPECT_EQ(bare.StartAnim(0, 0, 0, 1), -3);
    EXPECT_EQ(bare.FindAnimID(UtString("walk"), &id), -5);
}

TEST_F(ObAnimTest, PosesFollowTheTimeOnlyWhenTheObjectIsSeen) {
    ObAnim* object = Walker();
    ASSERT_EQ(object->StartAnim(0, 0, 0, 1), 0);
    const R0AnimController* c = object->tracks[OB_TRACK_MOTION].controller;
    // Set by the start and cleared by the first update, which puts the controller in place without
    // moving it; that is why its delta is still 0 after 16 ms.
    EXPECT_EQ(object->restartPending, 1);
    Step(object);
    EXPECT_EQ(object->restartPending, 0);
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].time, 16u);
    EXPECT_EQ(c->lastDelta, 0); // only positioned
    EXPECT_EQ(object->GetFlags() & OB_FLAG_ANIMATING, 0u);
    // Drawn in the last frame: the pose moves with the time.
    object->drawnChannels = 1;
    Step(object);
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].time, 32u);
    EXPECT_EQ(c->currentStep, 16);
    EXPECT_EQ(c->lastDelta, 16);
    EXPECT_EQ(object->GetFlags() & OB_FLAG_ANIMATING, uint32_t(OB_FLAG_ANIMATING));
    // The flag goes at the next update that does not see it.
    object->drawnChannels = 0;
    Step(object);
    EXPECT_EQ(object->GetFlags() & OB_FLAG_ANIMATING, 0u);
    // The pose stays at the step it had when last seen, although the track's own time goes on, so
    // an object out of view costs no posing but still ends on time.
    EXPECT_EQ(c->currentStep, 16);
}

TEST_F(ObAnimTest, TheObjectsUpdateMovesItsTracks) {
    ObAnim* object = Walker();
    ASSERT_EQ(object->StartAnim(0, 0, 0, 1), 0);
    ASSERT_EQ(object->StartTUVAnim(1, 0, 0, 2), 0);
    ASSERT_EQ(EvEventManager::ActivateObject(object), 1000);
    // Stands in for the drawing of the frame before. The update clears it again, so an object has
    // to be drawn anew each frame to keep its pose moving.
    object->drawnChannels = 1;
    EXPECT_GE(Frame(), 0);
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].time, 16u);
    // Both tracks get the same 16 ms, and the texture track doubles them through its own scale.
    EXPECT_EQ(object->tracks[OB_TRACK_TEXTURE].time, 32u);
    EXPECT_EQ(object->GetFlags() & OB_FLAG_ANIMATING, uint32_t(OB_FLAG_ANIMATING));
    EXPECT_EQ(object->drawnChannels, 0u);
}

TEST_F(ObAnimTest, EventsFireOncePerPass) {
    ObAnim* object = Walker();
    Events(object, 0, {{0, {count_, 0}}, {32, {count_, 0}}, {100, {count_, 0}}});
    // One loop gives two passes, so the three events should run six times in all.
    ASSERT_EQ(object->StartAnim(0, 0, 1, 1), 0);
    // The start's event, then the one the track stops on...
    Step(object);
    EXPECT_EQ(Count(object), 1);
    Step(object);
    EXPECT_EQ(Count(object), 2);
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].time, 32u);
    // ...which is not taken again as the track leaves it.
    Step(object);
    EXPECT_EQ(Count(object), 2);
    // The end, and the start of the second pass, in one update; then the
    // second pass's and its end.
    for (int i = 0; i < 4; ++i)
        Step(object);
    EXPECT_EQ(Count(object), 4);
    // The four updates go 64, 80, 96 and 112; the last one wraps by 100 to 12 and crosses both the
    // end and the new start.
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].time, 12u);
    // On to 28 and 44, where the event at 32 runs, then up to 108, which is held at 100 and runs
    // the end's event.
    for (int i = 0; i < 6; ++i)
        Step(object);
    EXPECT_EQ(Count(object), 6);
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_FINISHED);
    Step(object);
    EXPECT_EQ(Count(object), 6);
}

TEST_F(ObAnimTest, AnEventThatRestartsTheAnimationEndsTheUpdate) {
    ObAnim* object = Walker();
    // Both keys lie within the first 16 steps. The script at 10 starts the track anew, so the key
    // at 12 belongs to a pass that is over and must not run.
    Events(object, 0, {{10, {restart_, 0}}, {12, {count_, 0}}});
    ASSERT_EQ(object->StartAnim(0, 0, 0, 1), 0);
    Step(object);
    // Started again at the middle; the rest of the step is not played.
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_STARTING);
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].time, 50u);
    EXPECT_EQ(Count(object), 0);
    Step(object);
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_PLAYING);
    // 50 plus one whole frame; the 6 steps that were left of the interrupted update are not made
    // up.
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].time, 66u);
}

TEST_F(ObAnimTest, ChangeStartsAfreshUntilTheTrackHasPlayed) {
    ObAnim* object = Walker();
    ASSERT_EQ(object->StartAnim(0, 0, 0, 1), 0);
    // Never played yet: a plain start, without blend.
    ASSERT_EQ(object->ChangeAnim(1, 0, 8, 0, 1), 0);
    R0AnimController* jump = object->model->controllers[1];
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].controller, jump);
    EXPECT_EQ(jump->blendIn, 0.0f);
    // A plain start leaves the controller idle until the first update, unlike the blend further
    // down, which sets it running at once.
    EXPECT_FALSE(R0AnimIsRunning(jump));
    Step(object);
    // Playing: the model blends into the new animation.
    ASSERT_EQ(object->ChangeAnim(0, 0.5f, 8, 0, 1), 0);
    R0AnimController* walk = object->model->controllers[0];
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].controller, walk);
    EXPECT_EQ(walk->blendIn, 8.0f);
    EXPECT_TRUE(R0AnimIsRunning(walk));
    EXPECT_EQ(object->GetAnimState(), OB_ANIM_STARTING);
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].time, 50u);
    // A blend longer than the animation is held to its length.
    ASSERT_EQ(object->ChangeAnim(1, 0, 80, 0, 1), 0);
    // No update has run since the last change, but the track has played before, so this change
    // blends as well.
    EXPECT_EQ(jump->blendIn, 50.0f);
}

TEST_F(ObAnimTest, CommandsReachTheChildrenThatPlayTheSameAnimation) {
    ObAnim* parent = Walker();
    ObAnim* same = Make({{"run", 10}, {"walk", 40}});
    // Has no "walk" and is started on its own below, which makes it the child that a walk command
    // must pass by.
    ObAnim* other = Make({{"jump", 20}});
    ObAnim* grandchild = Make({{"walk", 60}});
    ASSERT_EQ(parent->AddChild(same), 1000);
    ASSERT_EQ(parent->AddChild(other), 1000);
    ASSERT_EQ(same->AddChild(grandchild), 1000);
    ASSERT_EQ(other->StartAnim(0, 0, 0, 1), 0);

    // Off: nothing is handed on.
    ASSERT_EQ(parent->StartAnim(0, 0.5f, 3, 2), 0);
    EXPECT_EQ(same->GetAnimState(), OB_ANIM_NONE);
    // The second argument hands the switch on to everything below, so the grandchild has it too.
    // The texture track has a switch of its own that stays off.
    parent->SetAnimPropagate(true, true);
    EXPECT_EQ(grandchild->GetAnimPropagate(), 1);
    EXPECT_EQ(other->GetAnimPropagate(), 1);
    EXPECT_EQ(parent->GetTUVPropagate(), 0);

    // Start: to the child's animation of the same key, and on down.
    ASSERT_EQ(parent->StartAnim(0, 0.5f, 3, 2), 0);
    int32_t id = -1;
    ASSERT_EQ(same->GetAnimID(&id), 0);
    // The parent plays id 0. The child is matched by the key of the name, so its own "walk" at id
    // 1 starts and not its "run" at 0.
    EXPECT_EQ(id, 1);
    // The fraction is handed on and not the time: half of the child's 40 steps is 20, and half of
    // the grandchild's 60 is 30.
    EXPECT_EQ(same->tracks[OB_TRACK_MOTION].time, 20u);
    EXPECT_EQ(same->tracks[OB_TRACK_MOTION].loops, 3);
    EXPECT_EQ(same->tracks[OB_TRACK_MOTION].scale, 2.0f);
    EXPECT_EQ(grandchild->GetAnimState(), OB_ANIM_STARTING);
    EXPECT_EQ(grandchild->tracks[OB_TRACK_MOTION].time, 30u);
    ASSERT_EQ(other->GetAnimID(&id), 0);
    EXPECT_EQ(id, 0); // has no "walk": left as it was

    // Stop and offset: only children playing that key.
    EXPECT_EQ(parent->StopAnim(), 0);
    EXPECT_EQ(same->GetAnimState(), OB_ANIM_PAUSED);
    EXPECT_EQ(grandchild->GetAnimState(), OB_ANIM_PAUSED);
    EXPECT_EQ(other->GetAnimState(), OB_ANIM_STARTING);
    EXPECT_EQ(parent->SetAnimOffset(0.25f), 0);
    // A quarter of the child's own length of 40. The offset gets through although the tracks are
    // paused.
    EXPECT_EQ(same->tracks[OB_TRACK_MOTION].time, 10u);
    EXPECT_EQ(parent->ResumeAnim(), 0);
    EXPECT_EQ(same->GetAnimState(), OB_ANIM_STARTING);
    EXPECT_EQ(grandchild->GetAnimState(), OB_ANIM_STARTING);

    // Reset: every animated child, but not past a child whose switch is off.
    same->SetAnimPropagate(false, false);
    // A reset does not compare keys, so the child playing "jump" loses its animation too. The
    // grandchild keeps playing because its parent no longer hands commands on.
    EXPECT_EQ(parent->ResetAnim(), 0);
    EXPECT_EQ(same->GetAnimState(), OB_ANIM_NONE);
    EXPECT_EQ(other->GetAnimState(), OB_ANIM_NONE);
    EXPECT_EQ(grandchild->GetAnimState(), OB_ANIM_STARTING);
    // The links are taken off by hand, so that objects_ can destroy the four objects one by one
    // without any of them still being a child of another.
    parent->RemoveChild(same);
    parent->RemoveChild(other);
    same->RemoveChild(grandchild);
}

TEST_F(ObAnimTest, TextureTracksKeepAPlacePerSubTrack) {
    // Three sub-tracks that differ in how they treat time: a frame list of 30 that loops, one of
    // 40 that does not, and a motion over 1000.
    ClipWriter clip;
    clip.Length(100)
        .Track(5, anim_track::Frames({{1, 0}, {2, 10}}, 30, 1, R0_CLIP_TRACK_FLAG), "BARK")
        .Track(5, anim_track::Frames({{1, 0}, {2, 10}}, 40, 1), "LEAF")
        .Track(6, anim_track::Motion(1, 1, 0, 0, 1000), "LEAF");
    ObAnim* object = Make({{"glow", 100, clip.Bytes()}});
    bool isClip = false;
    EXPECT_EQ(object->IsClipAnim(0, &isClip), 0);
    EXPECT_TRUE(isClip);
    const ObAnimTrack& track = object->tracks[OB_TRACK_TEXTURE];
    const struct Case {
        const char* what;
        float scale;
        int frames;
        // Half of the clip's 100 is 50. The looping list starts at 50 - 30 = 20, and one frame on
        // 36 wraps to 6. The plain list starts at 50, and its 66 is cut to 40. The motion goes
        // from 50 to 66. Backwards the list starts at 30 - 20 = 10 and wraps from -6 to 24, and
        // the motion starts at 1000 - 50 and falls to 934.
        std::vector<uint32_t> offsets;
    } cases[] = {
        // A looping sub-track (a motion always loops) starts within its own
        // length, from its top backwards; a looping frame list wraps round
        // it, one that does not loop takes the time up to its length, and a
        // motion moves on from its own place.
        {"at the start", 1, 0, {20, 50, 50}},
        {"one frame on", 1, 1, {6, 40, 66}},
        {"backwards", -1, 0, {10, 50, 950}},
        {"backwards, one frame on", -1, 1, {24, 34, 934}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(object->StartTUVAnim(0, 0.5f, 0, c.scale), 0) << c.what;
        // Texture commands work on their own track, so the motion track still has no animation.
        EXPECT_EQ(object->GetAnimState(), OB_ANIM_NONE);
        for (int i = 0; i < c.frames; ++i)
            Step(object);
        // Checked with ASSERT because the next line reads three entries through the pointer.
        ASSERT_EQ(track.offsetCount, 3) << c.what;
        EXPECT_EQ(std::vector<uint32_t>(track.offsets, track.offsets + 3), c.offsets) << c.what;
    }
    EXPECT_EQ(object->ResetTUVAnim(), 0);
    EXPECT_EQ(track.offsets, nullptr);
    EXPECT_EQ(object->GetTUVAnimState(), OB_ANIM_NONE);
}

// The instance record starts the tracks whose ids the model has.
class ObAnimRecordTest : public ObAnimTest {
  protected:
    static ArchiveBytes Element(int32_t motionId, float fraction, uint16_t loops, float scale,
                                int32_t textureId) {
        // The last two arguments refer to the bounds and then the model, by their places in the
        // "PtFm" form written below; changing the order there breaks the references.
        return AnimObjectElement({motionId, fraction, loops, scale}, {textureId, 0, 0, 1}, kRecords,
                                 kRecords | 1);
    }
};

TEST_F(ObAnimRecordTest, TheInstanceRecordStartsTheTracks) {
    LocationSandbox sandbox;
    ASSERT_TRUE(sandbox.Ready());
    // Has to be registered before the file is loaded. The model's preparer is already in place
    // from the fixture's SetUp.
    RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
    BoundsShape sphere;
    sphere.kind = 1;
    sphere.radius = 2;
    ArchiveBytes bounds(false);
    bounds.Raw(BoundsRecordWriter(sphere).Bytes());
    ArchiveBytes model(false);
    model.Raw(ModelRecord({{"walk", 100}, {"jump", 50}}));
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                       {Element(1, 0.5f, 0xFFFF, 2, -1), Element(5, 0, 0, 1, 0)});
    archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0, {bounds, model});
    archive.EndChunk();
    ASSERT_TRUE(archive.Save(sandbox.App() + "/anim.qvr"));
    ASSERT_EQ(RsResourceManager::LoadResourceFile("anim.qvr"), 0);

    // The low bits of the reference choose the element: 0 has a motion and no texture animation, 1
    // has a motion id the model lacks and a valid texture id.
    for (uint32_t n : {0u, 1u}) {
        ObBase* made = nullptr;
        ASSERT_EQ(RsResourceManager::CreateObjectFromRecord(kObjects | n, nullptr, &made), 0);
        // The test owns what CreateObjectFromRecord hands out, so each object is destroyed at the
        // end of its turn, before the preparer is withdrawn.
        std::unique_ptr<ObAnim> object(dynamic_cast<ObAnim*>(made));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassMask(), 0x70u);
        EXPECT_EQ(object->GetClass(), uint32_t(OB_ANIM));
        EXPECT_EQ(object->restartPending, 1);
        EXPECT_EQ(object->GetAnimPropagate(), 0);
        const ObAnimTrack& motion = object->tracks[OB_TRACK_MOTION];
        const ObAnimTrack& texture = object->tracks[OB_TRACK_TEXTURE];
        EXPECT_EQ(motion.kind, OB_TRACK_MOTION);
        EXPECT_EQ(texture.kind, OB_TRACK_TEXTURE);
        EXPECT_EQ(motion.owner, object.get());
        if (n == 0) {
            EXPECT_EQ(motion.state, OB_ANIM_STARTING);
            EXPECT_EQ(motion.id, 1);
            // Half of the 50 steps of "jump", the same rule as for StartAnim.
            EXPECT_EQ(motion.time, 25u);
            EXPECT_EQ(motion.loops, OB_ANIM_LOOP_FOREVER);
            EXPECT_EQ(motion.scale, 2.0f);
            EXPECT_EQ(texture.state, OB_ANIM_NONE);
        } else {
            // An id the model lacks leaves the track without animation.
            EXPECT_EQ(motion.state, OB_ANIM_NONE);
            EXPECT_EQ(texture.state, OB_ANIM_STARTING);
            EXPECT_EQ(texture.id, 0);
            // An animation that is no clip has no sub-tracks, but the texture track still keeps
            // one place for it.
            EXPECT_EQ(texture.offsetCount, 1);
        }
    }
    // ObAnimTest::TearDown withdraws only the model's preparer, so this one is taken back here.
    RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
}

} // namespace
