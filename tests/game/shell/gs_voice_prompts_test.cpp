/*
 * Drives voice prompt queues frame by frame on a fake clock and checks which sounds start and at
 * which millisecond. A queue goes from MakeQueue through Push and AddAlternative to Start; Run
 * then moves the clock, the sound layer and VoicePromptProc, and RecordStart adds each sound
 * started on channel 1 to g_started. The tests compare that list, or an entry's due time, with
 * values worked out by hand. Clock, channel, current queue and run state outlive a single test, so
 * SetUp and TearDown put them back.
 */
#include "game/shell/gs_voice_prompts.h"

#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/util/ut_random.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_tutorial_manager.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/test_sounds.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kOtherLine = 900; // another character's line, 1 s long
// Time moves in these steps, so a prompt due at 100 ms is played in the first frame later than
// that, at 110.
constexpr uint32_t kFrameMs = 10;

struct Started {
    uint32_t sound;
    uint32_t at; // ms since the test's start
    bool operator==(const Started&) const = default;
};
// RecordStart is a plain callback registered with a null user pointer, so it reaches this list and
// g_start only as globals.
std::vector<Started> g_started;
uint32_t g_start = 0;

// Notes started sounds and ignores other events. Times count from g_start, so a test that sets
// g_start again can expect the same numbers in each round.
int32_t RecordStart(uint32_t event, uint32_t soundId, uint16_t, void*, uint32_t) {
    if (event == SN_EVENT_STARTED)
        g_started.push_back({soundId, EvEventManager::GetMilliseconds() - g_start});
    return 0;
}

class VoicePromptsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sounds.Ready());
        GsStandinLogStart();
        GsLevelScopeClear();
        VoicePromptsResetRunState();
        // Both clocks are reset before the restart tick, and g_start is read only after one more
        // frame, so the recorded times begin at a clock that already runs.
        HostClockReset();
        R0ClockReset();
        EvEventManager::Tick(EV_CLOCK_RESTART_MS);
        HostClockAdvanceMicroseconds(kFrameMs * 1000); // past the restart's offset
        EvEventManager::Tick(0);
        g_start = EvEventManager::GetMilliseconds();
        g_started.clear();
        // 50 ms is shorter than the 200 ms between two plays at a delay of 100, so a prompt has
        // left the channel before the next one is due.
        for (uint32_t id = 1; id <= 20; ++id)
            sounds.AddSound(id, 50);
        sounds.AddSound(kOtherLine, 1000);
        SnSoundManager::SetChannelCallback(1, RecordStart, nullptr);
    }
    void TearDown() override {
        // The timers are reached through their queues, so they are killed while the queues still
        // exist.
        for (const std::unique_ptr<VoicePromptQueue>& queue : queues)
            if (ObBase* timer = queue->GetTimer())
                timer->Kill();
        queues.clear();
        // The tutorial test points this at a local variable of its own, so the pointer must not
        // last into the next test.
        CurrentTutorialManager = nullptr;
        GsLevelScopeClear();
        VoicePromptsResetRunState();
        GsStandinLogStop();
        HostClockReset();
    }

    // The vector holds pointers, so a queue keeps its address when more are added; the returned
    // reference relies on that. A new queue also becomes the current one, which is the one Run
    // updates.
    VoicePromptQueue& MakeQueue() {
        queues.push_back(std::make_unique<VoicePromptQueue>());
        return *queues.back();
    }
    // Frames of 10 ms for ms in all: the clock, the sound layer, the timers.
    void Run(uint32_t ms) {
        // The clock moves first, so the sound layer and the prompts see the new time. The
        // procedure is called without an object and works on the current queue. A length that is
        // no multiple of 10 is rounded up to a whole frame.
        for (uint32_t t = 0; t < ms; t += kFrameMs) {
            HostClockAdvanceMicroseconds(kFrameMs * 1000);
            EvEventManager::Tick(0);
            sounds.Frame(kFrameMs);
            EXPECT_EQ(VoicePromptProc(nullptr, 0), 1101);
        }
    }
    // Keeps the prompt channel busy for a second. The line's own start is wiped from the record,
    // so later checks see prompts only. A failed assertion here leaves this helper but not the
    // calling test.
    static void PlayOtherLine() {
        uint16_t channel = VOICE_PROMPT_CHANNEL;
        ASSERT_EQ(SnSoundManager::PlaySound(kOtherLine, &channel, SN_SETTINGS_OF_SOUND,
                                            SN_PRIORITY_OF_SOUND, true, nullptr),
                  0);
        g_started.clear();
    }
    static std::vector<uint32_t> StartedSounds() {
        std::vector<uint32_t> ids;
        for (const Started& s : g_started)
            ids.push_back(s.sound);
        return ids;
    }

    TestSoundScope sounds;
    std::vector<std::unique_ptr<VoicePromptQueue>> queues;
};

} // namespace

TEST_F(VoicePromptsTest, EntriesRepeatToTheirLimitAndHandOver) {
    struct Case {
        // 0 plays once, just as 1 does; -1 is still repeating when the time is up.
        int32_t limit;
        std::vector<Started> played; // within 1.2 s of the start
        bool runningAfter;
    };
    // Entry 0 (sound 1, delay 100) then entry 1 (sound 2, delay 100, once):
    // the first play just after the delay, repeats and the hand-over two
    // delays after a play.
    const Case cases[] = {
        {0, {{1, 110}, {2, 320}}, false},
        {1, {{1, 110}, {2, 320}}, false},
        {3, {{1, 110}, {1, 320}, {1, 530}, {2, 740}}, false},
        {-1, {{1, 110}, {1, 320}, {1, 530}, {1, 740}, {1, 950}, {1, 1160}}, true},
    };
    // With limit 3, the play at 110 sets the next due time to 110 + 200 = 310, and the first frame
    // past it is 320; the same step leads to 530. The hand-over takes it once more: 530 + 200 =
    // 730, so sound 2 starts at 740.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        g_started.clear();
        g_start = EvEventManager::GetMilliseconds();
        VoicePromptQueue& queue = MakeQueue();
        EXPECT_EQ(queue.Push(1, 100, c.limit, true), 0);
        EXPECT_EQ(queue.Push(2, 100, 1, false), 1);
        queue.Start();
        EXPECT_TRUE(queue.IsRunning());
        Run(1200);
        EXPECT_EQ(g_started, c.played);
        EXPECT_EQ(queue.IsRunning(), c.runningAfter);
        // With limit -1 the next play would come at 1370, inside the second that follows, so the
        // silence there is due to Stop.
        queue.Stop();
        EXPECT_FALSE(queue.IsRunning());
        Run(1000);
        EXPECT_EQ(g_started, c.played); // nothing after Stop
    }
}

TEST_F(VoicePromptsTest, TheFirstVariantIsRandomThenTheOthersFollowInTurn) {
    for (uint32_t seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        UtSrand(seed);
        // Draws the number the queue is going to draw, then seeds again so that the queue gets the
        // same one. This holds only while nothing between the second UtSrand and the pick uses the
        // generator. If first is 2, the sounds are 12, 10, 11, 12, 10.
        const uint32_t first = uint32_t(UtRand()) % 3;
        UtSrand(seed);
        g_started.clear();
        VoicePromptQueue& queue = MakeQueue();
        queue.Push(10, 100, -1, true);
        EXPECT_TRUE(queue.AddAlternative(11, 0));
        EXPECT_TRUE(queue.AddAlternative(12, 0));
        queue.Start();
        Run(1000);
        std::vector<uint32_t> expected;
        for (uint32_t i = 0; i < 5; ++i) // at 110, 320, 530, 740 and 950 ms
            expected.push_back(10 + (first + i) % 3);
        EXPECT_EQ(StartedSounds(), expected);
        queue.Stop();
        // Emptied and filled again, the entry picks at random anew.
        queue.Push(10, 100, -1, true);
        // Entry 0 is a fresh one: the two alternatives and the memory of the last pick are gone.
        EXPECT_EQ(queue.GetEntry(0).lastPick, -1);
        EXPECT_EQ(queue.GetEntry(0).soundCount, 1u);
    }
}

TEST_F(VoicePromptsTest, FullQueuesAndFullEntriesRefuseMore) {
    VoicePromptQueue& queue = MakeQueue();
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(queue.Push(uint32_t(i + 1), 100, 1, false), i);
    // A push into a full queue gives the last index, 9, the same result as the tenth push, so the
    // return value alone does not show the refusal. Entry 9 keeps sound 10 and delay 100.
    EXPECT_EQ(queue.Push(99, 500, 3, false), 9);
    EXPECT_EQ(queue.GetCount(), 10);
    EXPECT_EQ(queue.GetEntry(9).sounds[0], 10u);
    EXPECT_EQ(queue.GetEntry(9).delay, 100u);
    EXPECT_EQ(queue.GetEntry(9).soundCount, 1u);

    EXPECT_FALSE(queue.AddAlternative(50, 10));
    EXPECT_FALSE(queue.AddAlternative(50, -1));
    // The sound from Push counts as the first of five, which leaves room for four alternatives.
    for (uint32_t sound = 51; sound <= 54; ++sound)
        EXPECT_TRUE(queue.AddAlternative(sound, 9));
    EXPECT_FALSE(queue.AddAlternative(55, 9)); // five held
    EXPECT_EQ(queue.GetEntry(9).soundCount, 5u);

    queue.Clear();
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_FALSE(queue.AddAlternative(50, 0)); // beyond the count now
    queue.Start();                             // empty: stays idle
    EXPECT_FALSE(queue.IsRunning());
    Run(500);
    EXPECT_TRUE(g_started.empty());
}

TEST_F(VoicePromptsTest, ABusyChannelPostponesTheNextFrameThenByTwoDelays) {
    VoicePromptQueue& queue = MakeQueue();
    queue.Push(1, 100, -1, true);
    PlayOtherLine(); // 1 s on channel 1
    const uint32_t start = EvEventManager::GetMilliseconds();
    queue.Start();
    Run(200);
    // No prompt yet in the run: retried every frame, due never ahead of now.
    EXPECT_EQ(queue.GetEntry(0).due, EvEventManager::GetMilliseconds());
    EXPECT_TRUE(g_started.empty());
    // The run ends 1200 ms after the start. A prompt that begins later than 1000 cannot repeat
    // before 1200, so exactly one start is expected.
    Run(1000);
    ASSERT_EQ(StartedSounds(), std::vector<uint32_t>{1});
    EXPECT_GT(g_started[0].at + g_start, start + 1000); // once the other line ended
    EXPECT_EQ(VoicePromptRetryFactor, 2.0f);

    // From now on a busy channel puts the prompt off by delay x 2.
    Run(100); // the prompt's own 50 ms are over
    PlayOtherLine();
    // Copied before the loop, because the frame that passes this time also moves the entry's own
    // due time.
    const uint32_t due = queue.GetEntry(0).due;
    while (EvEventManager::GetMilliseconds() <= due)
        Run(kFrameMs);
    EXPECT_EQ(queue.GetEntry(0).due, EvEventManager::GetMilliseconds() + 200);
    EXPECT_TRUE(g_started.empty());
}

TEST_F(VoicePromptsTest, StopCutsOnlyTheQueuesOwnPrompt) {
    VoicePromptQueue& queue = MakeQueue();
    queue.Push(1, 100, -1, true);
    sounds.AddSound(1, 1000); // a long prompt
    queue.Start();
    Run(120);
    ASSERT_EQ(SnSoundManager::GetSoundID(1), 1u);
    ASSERT_TRUE(SnSoundManager::IsPlaying(1));
    queue.Stop();
    EXPECT_FALSE(SnSoundManager::IsPlaying(1));

    PlayOtherLine();
    // No frame runs between Start and Stop, so the channel still holds the other line, and Stop
    // has to leave it alone.
    queue.Start();
    queue.Stop();
    EXPECT_TRUE(SnSoundManager::IsPlaying(1));
    EXPECT_EQ(SnSoundManager::GetSoundID(1), kOtherLine);
}

TEST_F(VoicePromptsTest, AQueueStartedDuringATutorialRestartsWhenItEnds) {
    TutorialManager tutorials;
    CurrentTutorialManager = &tutorials;
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        g_started.clear();
        tutorials.running = true; // a tutorial runs
        VoicePromptQueue& queue = MakeQueue();
        queue.Push(1, 100, 1, true);
        queue.Push(2, 100, 1, false);
        queue.Start();
        EXPECT_TRUE(queue.GetRestartAfterTutorial());
        // The queue plays normally during the tutorial, at 110 and 320 ms; only the flag remembers
        // that it has to play again.
        Run(400);
        EXPECT_EQ(StartedSounds(), (std::vector<uint32_t>{1, 2}));
        if (stopped)
            queue.Stop();
        EXPECT_TRUE(queue.GetRestartAfterTutorial()); // Stop keeps it
        Run(100);
        // The end is noticed by the next update, so one frame is enough for the queue to stand at
        // entry 0 again. Its sounds then follow 110 and 320 ms later, within the 500 ms run.
        tutorials.running = false; // the tutorial ends
        Run(kFrameMs);
        EXPECT_FALSE(queue.GetRestartAfterTutorial());
        EXPECT_TRUE(queue.IsRunning());
        EXPECT_EQ(queue.GetCurrent(), 0);
        Run(500);
        EXPECT_EQ(StartedSounds(), (std::vector<uint32_t>{1, 2, 1, 2}));
    }
}

TEST_F(VoicePromptsTest, OnlyTheQueueMadeLastIsUpdated) {
    VoicePromptQueue& older = MakeQueue();
    older.Push(1, 100, -1, true);
    older.Start();
    VoicePromptQueue& newer = MakeQueue();
    EXPECT_EQ(CurrentVoicePromptQueue, &newer);
    newer.Push(2, 100, 1, true);
    newer.Start();
    Run(600);
    EXPECT_EQ(StartedSounds(), std::vector<uint32_t>{2});
    EXPECT_TRUE(older.IsRunning()); // armed, never updated

    // The older queue does not become current again, although it still exists and was started.
    queues.pop_back(); // the newer one goes: nothing is current
    EXPECT_EQ(CurrentVoicePromptQueue, nullptr);
    Run(300);
    EXPECT_EQ(StartedSounds(), std::vector<uint32_t>{2});
}

TEST_F(VoicePromptsTest, TheEngineStartsAndStopsQueuesThroughTheServices) {
    const R0ApplicationServices* services = GameApplicationServices();
    VoicePromptQueue& queue = MakeQueue();
    queue.Push(1, 100, -1, true);
    services->VoicePromptQueueStart(&queue);
    EXPECT_TRUE(queue.IsRunning());
    services->VoicePromptQueueStop(&queue);
    EXPECT_FALSE(queue.IsRunning());
    services->VoicePromptQueueStart(nullptr); // no queue: nothing
}

TEST_F(VoicePromptsTest, EachQueueMakesItsTimer) {
    VoicePromptQueue& queue = MakeQueue();
    ObBase* timer = queue.GetTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->priority, 5);
    ASSERT_NE(timer->behaviours, nullptr);
    // The list ends with a null entry after the two procedures.
    EXPECT_EQ(timer->behaviours[0], VoicePromptProc);
    EXPECT_EQ(timer->behaviours[1], BehaviourEndProc);
    EXPECT_EQ(timer->behaviours[2], nullptr);
    EXPECT_NE(MakeQueue().GetTimer(), timer);
}

TEST_F(VoicePromptsTest, TheServiceMakesTheCurrentQueueWithItsEntries) {
    const uint32_t sounds[] = {5, 6, 5};
    const uint32_t delays[] = {200, 0, 400};
    // The service hands over a raw pointer; the vector takes ownership, so TearDown deletes this
    // queue like the others. Sound 5 appears twice and stays two entries, and a delay of 0 is kept
    // as it is.
    queues.emplace_back(
        static_cast<VoicePromptQueue*>(VoicePromptQueueCreateService(sounds, delays, 3)));
    VoicePromptQueue& queue = *queues.back();
    EXPECT_EQ(CurrentVoicePromptQueue, &queue);
    ASSERT_EQ(queue.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(queue.GetEntry(i).sounds[0], sounds[i]);
        EXPECT_EQ(queue.GetEntry(i).delay, delays[i]);
    }
    EXPECT_FALSE(queue.IsRunning());
}
