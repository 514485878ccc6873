// The idle avatar (voice prompts, face fidgets), its debug trail and the
// backpack's gift callback.
#include "game/avatar/av_arrival.h"

#include "game/avatar/av_avatar.h"
#include "game/characters/ch_ai_entity.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_voice_prompts.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/trace_capture.h"

#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_anim.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t Key(const char* name) {
    return UtDictKeyFromName(name);
}

// The animations the test model has, and so the ones a test can play. Other names in the table,
// such as Walk, are keys without an animation behind them here.
const char* const kFaces[] = {"Idle",
                              "IdleFaceIn",
                              "IdleFace",
                              "IdleFaceFidget1",
                              "IdleFaceFidget2",
                              "IdleFaceFidgetBoy",
                              "IdleFaceFidgetGirl",
                              "SwimIdle",
                              "SwimFaceIn",
                              "SwimFaceIdle",
                              "SwimFaceFidg",
                              "ScubaIdle",
                              "ScubaFaceIn",
                              "ScubaFaceIdle",
                              "ReactNeg"};

void FillAnimationTable() {
    // The position in the list is the table index, so the order matters: Idle is entry 1,
    // IdleFaceIn 11 and IdleFace 12. A null name gives key 0.
    const char* const names[AV_ANIM_COUNT] = {
        nullptr,      "Idle",         "Walk",       "WalkSlime", "Run",         "Walk",
        "Fall",       "Land",         "Walk",       "Slide",     "PetKick",     "IdleFaceIn",
        "IdleFace",   "Wave",         "Whistle",    "SwimIdle",  "Swim",        "SwimOut",
        "SwimFaceIn", "SwimFaceIdle", "ScubaIdle",  "Scuba",     "ScubaFaceIn", "ScubaFaceIdle",
        nullptr,      nullptr,        "IdleEngage", "ReactPos",  "ZipIdle",
    };
    for (uint32_t i = 0; i < AV_ANIM_COUNT; ++i)
        AvatarAnimTable[i] = names[i] != nullptr ? Key(names[i]) : 0;
}

class ArrivalIdleTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        ArrivalResetRunState();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        EvEventManager::Tick(0);
        FillAnimationTable();
        avatar_ = NewAnim();
        AvatarAnim = avatar_;
    }
    void TearDown() override {
        // The globals are cleared before objects_ is emptied, since AvatarAnim would otherwise
        // point at a deleted object.
        AvatarAnim = nullptr;
        AvatarInventory = nullptr;
        CurrentQuestManager = nullptr;
        CurrentEngagementInterface = nullptr;
        delete AvatarVoicePromptQueue;
        AvatarVoicePromptQueue = nullptr;
        std::fill(std::begin(AvatarAnimTable), std::end(AvatarAnimTable), 0u);
        ArrivalResetRunState();
        GsLevelScopeClear();
        objects_.clear();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    ObAnim* NewAnim() {
        // The model is given a pointer into the record's bytes, so records_ keeps them. When
        // records_ grows, the inner vectors are moved with their buffers, and pointers handed out
        // earlier stay valid.
        records_.push_back(
            FlipbookModelRecord(std::vector<std::string>(std::begin(kFaces), std::end(kFaces))));
        auto* object = new ObAnim();
        object->model = R0ModelCreate(reinterpret_cast<RsRecord*>(records_.back().data()), nullptr);
        objects_.emplace_back(object);
        return object;
    }
    // A loop count of -1 repeats without end. The ASSERT leaves just this helper; the calling test
    // goes on.
    void Play(const char* name, int32_t loops = -1) {
        ASSERT_GE(PlayAnimByName(avatar_, Key(name), 0.0f, 0, loops, 1.0f), 0);
    }
    uint32_t Current() {
        int32_t key = 0;
        return avatar_->GetAnimKey(&key) == 0 ? uint32_t(key) : 0;
    }
    // The clock moves on; the avatar's animation with it.
    void Wait(uint32_t ms) {
        // Steps of 16 ms, rounded up: Wait(9984) makes 624 steps and lands exactly, Wait(200)
        // makes 13 and moves 208 ms.
        for (uint32_t done = 0; done < ms; done += 16) {
            HostClockAdvanceMicroseconds(16000);
            EvEventManager::Tick(0);
            avatar_->Update(0);
        }
    }
    static uint32_t Now() { return EvEventManager::GetMilliseconds(); }
    static int Fidgets(const TraceCapture& trace) {
        return int(std::count(trace.Lines().begin(), trace.Lines().end(), "fidget\n"));
    }

    // Declared before objects_ and so destroyed after it: the models go before the bytes they were
    // made from.
    std::vector<std::vector<uint8_t>> records_;
    std::vector<std::unique_ptr<ObBase>> objects_;
    ObAnim* avatar_ = nullptr;
};

} // namespace

TEST_F(ArrivalIdleTest, TheIdlePromptsAreTwoEntriesOfFiveSoundsPlayedOnce) {
    StartAvatarIdlePrompts(); // no queue yet: nothing happens
    AvatarVoicePromptQueue = new VoicePromptQueue;
    StartAvatarIdlePrompts();
    ASSERT_EQ(AvatarVoicePromptQueue->GetCount(), 2);
    // The entries differ in their first sound and their delay; the other four sounds are shared.
    // The second entry therefore holds 0x21A000A0 twice, first and third, and the duplicate is
    // expected to stay.
    const uint32_t firsts[] = {0x21A0009D, 0x21A000A0};
    const uint32_t delays[] = {20000, 30000};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const VoicePromptEntry& entry = AvatarVoicePromptQueue->GetEntry(i);
        EXPECT_EQ(entry.delay, delays[i]);
        EXPECT_EQ(entry.repeatLimit, 0);
        ASSERT_EQ(entry.soundCount, 5u);
        // The first four alternatives fit; 0x21A0009F is refused.
        const std::vector<uint32_t> sounds(entry.sounds, entry.sounds + 5);
        EXPECT_EQ(sounds, (std::vector<uint32_t>{firsts[i], 0x21A0009E, 0x21A000A0, 0x21A000A2,
                                                 0x21A000A1}));
    }
}

TEST_F(ArrivalIdleTest, AFaceFidgetIsDueTenSecondsAfterTheLastAndLeadsIntoTheIdleFace) {
    Play("Idle");
    // Due in 10000 ms: the calls now and after 9984 ms come too early, and the last step of 16 ms
    // reaches the time exactly.
    AvatarFaceFidgetDueTime = Now() + 10000;
    TraceCapture trace;
    AvatarFaceFidgetProc(avatar_, 0);
    Wait(9984);
    AvatarFaceFidgetProc(avatar_, 0);
    EXPECT_EQ(Fidgets(trace), 0);
    EXPECT_EQ(Current(), Key("Idle"));
    Wait(16);
    ASSERT_GE(Now(), AvatarFaceFidgetDueTime);
    EXPECT_EQ(AvatarFaceFidgetProc(avatar_, 0), 1101);
    EXPECT_EQ(Fidgets(trace), 1);
    EXPECT_EQ(Current(), Key("IdleFaceIn"));
    EXPECT_EQ(AvatarFaceFidgetDueTime, Now() + 10000);
    // The face-in ends: the idle face goes on for ever.
    Wait(200);
    AvatarFaceFidgetProc(avatar_, 0);
    EXPECT_EQ(Current(), Key("IdleFace"));
    int32_t loops = 0;
    avatar_->GetAnimLoopCount(&loops);
    EXPECT_EQ(loops, -1);
    // Moving on to the idle face is not a fidget of its own: the trace still holds one.
    EXPECT_EQ(Fidgets(trace), 1);
}

TEST_F(ArrivalIdleTest, TheFourFidgetsFollowEachOtherFromARandomStart) {
    const uint32_t fidgets[] = {Key("IdleFaceFidget1"), Key("IdleFaceFidget2"),
                                Key("IdleFaceFidgetBoy"), Key("IdleFaceFidgetGirl")};
    std::vector<int> starts;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        // Forgets the place in the cycle, so that the seed set next decides the start.
        ArrivalResetRunState();
        UtSrand(seed);
        std::vector<int> order;
        for (int turn = 0; turn < 6; ++turn) {
            Play("IdleFace");
            AvatarFaceFidgetDueTime = Now();
            AvatarFaceFidgetProc(avatar_, 0);
            const uint32_t* at = std::find(std::begin(fidgets), std::end(fidgets), Current());
            ASSERT_NE(at, std::end(fidgets));
            order.push_back(int(at - fidgets));
        }
        // A fidget follows its predecessor and wraps: a start at 2 gives 2, 3, 0, 1, 2, 3. Six
        // turns pass the wrap from any of the four starts.
        for (size_t i = 1; i < order.size(); ++i)
            EXPECT_EQ(order[i], (order[i - 1] + 1) % 4);
        starts.push_back(order[0]);
    }
    // The start is drawn: not the same for every seed.
    EXPECT_NE(std::count(starts.begin(), starts.end(), starts[0]), long(starts.size()));
}

TEST_F(ArrivalIdleTest, EachIdleAnimationHasItsOwnFaceAndSwimmingIdleHasNone) {
    struct Case {
        const char* playing;
        const char* idleEntry; // entry 1 of the table
        const char* fidget;    // what is played, null: nothing
        const char* then;      // once it ends, null: it stays
    };
    // Entry 1 of the table decides whether the avatar counts as swimming: SwimIdle gets the swim
    // face while entry 1 is Idle, and no fidget once entry 1 is SwimIdle too.
    const Case cases[] = {
        {"Idle", "Idle", "IdleFaceIn", "IdleFace"},
        {"SwimIdle", "Idle", "SwimFaceIn", "SwimFaceIdle"},
        {"ScubaIdle", "Idle", "ScubaFaceIn", "ScubaFaceIdle"},
        {"SwimFaceIdle", "Idle", "SwimFaceFidg", nullptr},
        {"SwimIdle", "SwimIdle", nullptr, nullptr}, // swimming: no fidget
        {"ReactNeg", "Idle", nullptr, nullptr},     // another animation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playing);
        AvatarAnimTable[1] = Key(c.idleEntry);
        Play(c.playing);
        AvatarFaceFidgetDueTime = Now();
        TraceCapture trace;
        AvatarFaceFidgetProc(avatar_, 0);
        const bool swimming = std::string(c.idleEntry) == "SwimIdle";
        // ReactNeg still traces a fidget although no animation is started, so the trace and the
        // animation are checked separately.
        EXPECT_EQ(Fidgets(trace), swimming ? 0 : 1);
        EXPECT_EQ(Current(), Key(c.fidget != nullptr ? c.fidget : c.playing));
        Wait(200);
        AvatarFaceFidgetProc(avatar_, 0);
        // The expected end falls back in turn: what follows, else the fidget, else what played
        // before. SwimFaceFidg has no follower, so it stays current.
        const char* last = c.then != nullptr ? c.then : c.fidget != nullptr ? c.fidget : c.playing;
        EXPECT_EQ(Current(), Key(last));
    }
}

TEST_F(ArrivalIdleTest, TheTrailRecordsMovesOfMoreThanFiveUnitsUntilItIsFull) {
    ObPosition walker;
    EXPECT_EQ(AvatarTrailCount(), AV_TRAIL_NONE);
    EXPECT_EQ(DrawAvatarTrail(), 0);
    RecordAvatarTrail(&walker);
    EXPECT_EQ(AvatarTrailCount(), 1);
    EXPECT_EQ(DrawAvatarTrail(), 0);                         // one point: no line
    walker.SetPosition(MpVector3D(3, 0, 4), OB_SPACE_WORLD); // exactly 5 away
    RecordAvatarTrail(&walker);
    EXPECT_EQ(AvatarTrailCount(), 1);
    // About 5.008 from the origin, just over the limit. The distance is measured from the last
    // stored point, not from the dropped one, which is a mere 0.01 away.
    walker.SetPosition(MpVector3D(3, 0, 4.01f), OB_SPACE_WORLD);
    RecordAvatarTrail(&walker);
    EXPECT_EQ(AvatarTrailCount(), 2);
    EXPECT_EQ(DrawAvatarTrail(), 1);

    TraceCapture trace;
    // Steps of 6 units, the first 5.99 from the last point, so they pass the limit; 1100 of them
    // overfill the log.
    for (int i = 0; i < 1100; ++i) {
        walker.SetPosition(MpVector3D(3, 0, 10.0f + 6.0f * float(i)), OB_SPACE_WORLD);
        RecordAvatarTrail(&walker);
    }
    // Once full, the count is this marker instead of a number. A line joins two points, so 998
    // lines mean 999 points.
    EXPECT_EQ(AvatarTrailCount(), AV_TRAIL_FULL);
    EXPECT_EQ(std::count(trace.Lines().begin(), trace.Lines().end(), "Trail log data full\n"), 1);
    EXPECT_EQ(DrawAvatarTrail(), 998);
    // The log outlives the area; only the console or a start-up empties it.
    GsLevelScopeClear();
    EXPECT_EQ(DrawAvatarTrail(), 998);
    ClearAvatarTrail();
    EXPECT_EQ(AvatarTrailCount(), AV_TRAIL_NONE);
    EXPECT_EQ(DrawAvatarTrail(), 0);
    RecordAvatarTrail(nullptr);
    EXPECT_EQ(AvatarTrailCount(), AV_TRAIL_NONE);
}

TEST_F(ArrivalIdleTest, AGiftIsTakenWhenTheQuestAcceptsItElseRefused) {
    const uint32_t apple = Key("Apple");
    const uint32_t reactNeg = Key("ReactNeg");
    ObAnim* npc = NewAnim();
    npc->typeId = 0x20400095;
    AIEntity entity;
    (*npc)[GsAppKeys::dkAIEntity].SetVoidPtr(&entity);
    Inventory inventory;
    QuestManager quests;
    EngagementInterface engagement;

    // No slot, then no engaged character.
    EXPECT_EQ(GiveBackpackItemToNPC(nullptr, -1), -3);
    EXPECT_EQ(GiveBackpackItemToNPC(nullptr, 0), -5);
    CurrentEngagementInterface = &engagement;
    EXPECT_EQ(GiveBackpackItemToNPC(nullptr, 0), -5);
    EXPECT_EQ(GsStandinLogCount("Inventory::RemoveItem"), 0);

    AvatarInventory = &inventory;
    CurrentQuestManager = &quests;
    struct Case {
        const char* name;
        int32_t row;   // of the wished item in the inventory
        int32_t slot;  // clicked
        bool accepted; // by the quest
        bool taken;
    };
    // The item is taken when the quest accepts it and its row is at or past the clicked slot: row
    // 3 with slot 1 is, row 0 with slot 1 is not. Row -1 means not held and fails even for slot 0.
    const Case cases[] = {
        {"held at the slot", 2, 2, true, true},
        {"held beyond the slot", 3, 1, true, true},
        {"held before the slot", 0, 1, true, false},
        {"not held", -1, 0, true, false},
        {"the quest does not want it", 2, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GsStandinLogStart();
        GsStandinSetAnswer("EngagementInterface::GetCharacter", reinterpret_cast<intptr_t>(npc));
        GsStandinSetAnswer("EngagementInterface::GetWishedItem", apple);
        GsStandinSetAnswer("Inventory::FindItem", c.row);
        GsStandinSetAnswer("QuestManager::NotifyEvent", c.accepted ? 1 : 0);
        // The case before may have left the refusal animation playing; the check below needs Idle
        // as the start.
        ASSERT_GE(PlayAnimByName(npc, Key("Idle"), 0.0f, 0, -1, 1.0f), 0);
        // 0 is the result for a refusal as well; the outcome shows in the calls and in the
        // animation.
        EXPECT_EQ(GiveBackpackItemToNPC(nullptr, c.slot), 0);
        const std::vector<std::string> names = GsStandinLogNames();
        const auto has = [&](const char* name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        EXPECT_EQ(has("Inventory::RemoveItem"), c.taken);
        EXPECT_EQ(has("Inventory::Save"), c.taken);
        EXPECT_EQ(has("EngagementInterface::AnswerDelivery"), c.taken);
        EXPECT_EQ(has("QuestManager::ProcessCompletedTasks"), c.taken);
        EXPECT_EQ(has("EngagementInterface::RefuseDelivery"), !c.taken);
        EXPECT_TRUE(has("QuestManager::PollTasks"));
        int32_t current = 0;
        npc->GetAnimKey(&current);
        EXPECT_EQ(uint32_t(current), c.taken ? Key("Idle") : reactNeg);
        // These checks cover the arguments of calls that were made. Whether RemoveItem,
        // RefuseDelivery and IssueDirective should have been made is checked with has().
        for (const GsLoggedStandin& call : GsStandinLog()) {
            if (call.name == "QuestManager::NotifyEvent") {
                // The event's subject carries the item's key as a pointer-sized number, not an
                // address.
                EXPECT_EQ(uintptr_t(call.subject), uintptr_t(apple));
                EXPECT_EQ(call.argument, 0x20400095);
            }
            if (call.name == "Inventory::RemoveItem") {
                EXPECT_EQ(uint32_t(call.argument), apple);
            }
            if (call.name == "EngagementInterface::RefuseDelivery") {
                EXPECT_EQ(uint32_t(call.argument), reactNeg);
            }
            if (call.name == "IssueDirective") {
                EXPECT_EQ(call.subject, &entity);
                EXPECT_EQ(uint32_t(call.argument),
                          Key("AllProgrammatic_GestureObjectReactionNeg_Default"));
            }
        }
        EXPECT_EQ(has("IssueDirective"), !c.taken); // the refusal gesture
    }
    (*npc)[GsAppKeys::dkAIEntity].Clear();
}
