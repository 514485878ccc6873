#include "game/shell/gs_timed_events.h"

#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/sn_sound_manager.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_level_scope.h"
#include "tests/support/gs_standin_log.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// As a lifetime it is stored unchanged as the expiry. The tests also pass it as the speaker where
// the speaker does not matter.
constexpr uint32_t kNever = 0xFFFFFFFF;
// A line with this sound is still handed to Play, but does not occupy the display, so the next
// line follows in the same frame.
constexpr uint32_t kNoSound = 0xFFFFFFFF;

class TimedEventsTest : public ::testing::Test {
  protected:
    // Leftover global objects go first, then the clocks are reset and ticked, and only then are
    // manager and display made, so that they start from a known time.
    void SetUp() override {
        Forget();
        GsStandinLogStart();
        HostClockReset();
        R0ClockReset();
        EvEventManager::Tick(EV_CLOCK_RESTART_MS);
        MakeArea();
    }
    void TearDown() override {
        Forget();
        GsStandinLogStop();
        HostClockReset();
    }

    // The area start's two objects: a manager and a display.
    void MakeArea() {
        CreateTimedEventManager();
        CreateVoiceOverDisplay();
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_NE(CurrentTimedEventManager, nullptr);
        ASSERT_NE(CurrentVoiceOverDisplay, nullptr);
        displays.push_back(CurrentVoiceOverDisplay);
    }
    // The level heap would go with the switch; here the test frees them.
    void Forget() {
        // Deleting a null pointer does nothing, so this also works before the first area and after
        // a level switch. Clearing the pointer at once keeps the scope clear below from meeting a
        // freed manager.
        delete CurrentTimedEventManager;
        CurrentTimedEventManager = nullptr;
        GsLevelScopeClear();
        for (VoiceOverDisplay* display : displays)
            delete display;
        displays.clear();
    }

    // One game frame of ms milliseconds. The widening comes before the multiplication, because 32
    // bits would overflow above 4,294,967 ms. The proc must answer 1101 even when there is no
    // manager.
    static void Frame(uint32_t ms) {
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
        EXPECT_EQ(TimedEventProc(nullptr, 0), 1101);
    }
    // The line on the display ends, as its channel reports it.
    static void EndLine() {
        // Passing the display's own current sound makes the event count as the end of that line.
        // Nothing new starts here; the next line is taken in the next Frame.
        VoiceOverDisplay* display = CurrentVoiceOverDisplay;
        display->OnSoundEvent(SN_EVENT_FINISHED, display->GetCurrentSound(), 1);
    }
    // The sounds handed to the display, in order.
    static std::vector<uint32_t> Played() {
        // The cast back to unsigned lets a logged kNoSound compare equal to 0xFFFFFFFF.
        std::vector<uint32_t> sounds;
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name == "VoiceOverDisplay::Play")
                sounds.push_back(uint32_t(call.argument));
        return sounds;
    }

    // Every display made by MakeArea, since a second area replaces the current pointer while the
    // first display still has to be freed.
    std::vector<VoiceOverDisplay*> displays;
};

} // namespace

TEST_F(TimedEventsTest, LinesReachTheDisplayInTheirOrderAndAtTheirTime) {
    // Schedule goes through the manager. Outside plays directly on the display, as other code
    // would, and so makes it busy without touching the queue.
    enum Op { Schedule, Step, End, Outside, Disable, Enable };
    struct Action {
        Op op;
        uint32_t value = 0; // sound, or the milliseconds of a frame
        uint16_t priority = 30;
        uint32_t flags = 0;
        uint32_t lifetime = kNever;
    };
    // played lists all sounds given to the display, those of Outside included; left is the number
    // of lines still queued at the end.
    struct Case {
        const char* what;
        std::vector<Action> actions;
        std::vector<uint32_t> played;
        uint32_t left;
    };
    // Two cases fix the expiry limit: a line scheduled at time t with lifetime 2000 plays when the
    // frames add up to 1000 + 1000, but is dropped at 1000 + 1001. In the case of lower
    // priorities, 12 plays first with priority 10; nothing ends it, so the second frame finds the
    // display busy and 11 and 13 stay queued. In the last case 11 expires during the 5000 ms while
    // disabled, yet is dropped only after enabling, and 12 plays.
    const Case cases[] = {
        {"one priority: newest first",
         {{Schedule, 11}, {Schedule, 12}, {Step, 16}, {End}, {Step, 16}},
         {12, 11},
         0},
        {"a follow-up goes behind the earlier line",
         {{Schedule, 11}, {Schedule, 12, 30, 4}, {Step, 16}, {End}, {Step, 16}},
         {11, 12},
         0},
        {"lower priorities first, one line a frame",
         {{Schedule, 11, 50}, {Schedule, 12, 10}, {Schedule, 13, 255}, {Step, 16}, {Step, 16}},
         {12},
         2},
        {"a line without sound is used up and the next one plays",
         {{Schedule, kNoSound, 10}, {Schedule, 12, 20}, {Step, 16}},
         {kNoSound, 12},
         0},
        {"waiting until exactly its expiry still plays",
         {{Outside, 99}, {Schedule, 11, 50, 0, 2000}, {Step, 1000}, {End}, {Step, 1000}},
         {99, 11},
         0},
        {"one millisecond after its expiry it is dropped",
         {{Outside, 99}, {Schedule, 11, 50, 0, 2000}, {Step, 1000}, {End}, {Step, 1001}},
         {99},
         0},
        {"flags 3 while a line plays: dropped at the next frame",
         {{Outside, 99}, {Schedule, 11, 70, 3}, {Step, 16}, {End}, {Step, 16}},
         {99},
         0},
        {"flags 3 on an idle display plays", {{Schedule, 11, 70, 3}, {Step, 16}}, {11}, 0},
        {"a follow-up plays right after the line it waited behind",
         {{Schedule, 11},
          {Step, 16},
          {Schedule, 12, 30, 4},
          {Step, 16},
          {Step, 16},
          {End},
          {Step, 16}},
         {11, 12},
         0},
        {"a follow-up is dropped when another line takes the display first",
         {{Schedule, 11},
          {Step, 16},
          {Schedule, 12, 30, 4},
          {Step, 16},
          {End},
          {Outside, 77},
          {Step, 16},
          {End},
          {Step, 16}},
         {11, 77},
         0},
        {"quest lines 1 then 5 play in order",
         {{Schedule, 11, 30, 1}, {Schedule, 12, 30, 5}, {Step, 16}, {Step, 16}, {End}, {Step, 16}},
         {11, 12},
         0},
        {"disabled: nothing plays or expires",
         {{Outside, 99},
          {Schedule, 11, 50, 0, 1000},
          {Schedule, 12, 50},
          {Disable},
          {Step, 5000},
          {End},
          {Step, 16}},
         {99},
         2},
        {"enabled again: the lines resume, expired ones dropped",
         {{Outside, 99},
          {Schedule, 11, 50, 0, 1000},
          {Schedule, 12, 40},
          {Disable},
          {Step, 5000},
          {End},
          {Step, 16},
          {Enable},
          {Step, 16}},
         {99, 12},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with an empty queue, an idle display and an empty log, or lines of the
        // case before would show up in Played.
        Forget();
        GsStandinLog().clear();
        MakeArea();
        TimedEventManager* manager = CurrentTimedEventManager;
        for (const Action& a : c.actions) {
            switch (a.op) {
            case Schedule:
                ASSERT_NE(manager->ScheduleEvent(kNever, a.value, a.priority, a.flags, a.lifetime),
                          nullptr);
                break;
            case Step:
                Frame(a.value);
                break;
            case End:
                EndLine();
                break;
            case Outside:
                CurrentVoiceOverDisplay->Play(kNever, a.value, 0);
                break;
            case Disable:
                manager->enabled = false;
                break;
            case Enable:
                manager->enabled = true;
                break;
            }
        }
        EXPECT_EQ(Played(), c.played);
        EXPECT_EQ(manager->GetCount(), c.left);
    }
}

TEST_F(TimedEventsTest, ScheduledLinesCarryTheirFieldsAndFollowUpsGoSecond) {
    TimedEventManager* manager = CurrentTimedEventManager;
    // The fake clock stands still between this reading and the call, so the expiry can be compared
    // exactly.
    const uint32_t now = EvEventManager::GetMilliseconds();
    Event* timed = manager->ScheduleEvent(7, 11, 50, 1, 2000);
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->speaker, 7u);
    EXPECT_EQ(timed->sound, 11u);
    EXPECT_EQ(timed->priority, 50);
    EXPECT_EQ(timed->flags, 1u);
    EXPECT_EQ(timed->expiry, now + 2000);
    EXPECT_EQ(timed->waitedSound, 0u);
    EXPECT_EQ(timed->tag, -1);
    // A lifetime of kNever is not added to the current time, which would wrap around to a moment
    // already past.
    EXPECT_EQ(manager->ScheduleEvent(kNever, 12, 50, 0, kNever)->expiry, kNever);

    // Alone in its priority, a follow-up simply leads it.
    Event* lone = manager->ScheduleEvent(kNever, 20, 60, 4, kNever);
    EXPECT_EQ(lone->prev, nullptr);
    EXPECT_EQ(lone->next, nullptr);
    // Behind three lines it is second, the others keep their order.
    Event* first = manager->ScheduleEvent(kNever, 21, 60, 0, kNever);
    // Flag 4 puts a line behind the head of its priority: the list 21, 20 becomes 21, 22, 20.
    Event* follow = manager->ScheduleEvent(kNever, 22, 60, 4, kNever);
    EXPECT_EQ(first->next, follow);
    EXPECT_EQ(follow->next, lone);

    TimedEventQueue& queue = manager->GetQueue();
    // Rewinds the walk; Next then answers 0 for each line until the queue is through.
    queue.Reset();
    std::vector<uint32_t> order;
    Event* event = nullptr;
    while (queue.Next(&event) == 0)
        order.push_back(event->sound);
    // Priority 50 comes before 60, and within 50 the newer 12 leads 11.
    EXPECT_EQ(order, (std::vector<uint32_t>{12, 11, 21, 22, 20}));
}

TEST_F(TimedEventsTest, CancelsRemoveOnlyTheirLines) {
    TimedEventManager* manager = CurrentTimedEventManager;
    manager->CancelAll(); // empty: nothing to do
    EXPECT_EQ(manager->GetCount(), 0u);

    struct Line {
        uint32_t sound;
        uint16_t priority;
        int32_t tag;
    };
    const Line lines[] = {{1, 10, 4}, {2, 10, -1}, {3, 30, 4}, {4, 30, 5}, {5, 50, -1}};
    // ScheduleEvent takes no tag and leaves it at -1, so it is set on the returned event.
    for (const Line& line : lines)
        manager->ScheduleEvent(kNever, line.sound, line.priority, 0, kNever)->tag = line.tag;

    manager->CancelTag(9); // no line carries it
    EXPECT_EQ(manager->GetCount(), 5u);
    // A tag reaches across priorities: sounds 1 and 3 go, and 2, 4 and 5 stay.
    manager->CancelTag(4);
    EXPECT_EQ(manager->GetCount(), 3u);
    // Takes sound 4, the last one left at priority 30. The call with 31 then shows that only an
    // exact match counts.
    manager->CancelPriority(30);
    EXPECT_EQ(manager->GetCount(), 2u);
    manager->CancelPriority(31);
    EXPECT_EQ(manager->GetCount(), 2u);

    // What is left plays: 2 (priority 10) first, then 5.
    Frame(16);
    EndLine();
    Frame(16);
    EXPECT_EQ(Played(), (std::vector<uint32_t>{2, 5}));
    // Both lines were used up by playing, so CancelAll needs a new one to remove.
    manager->ScheduleEvent(kNever, 6, 0, 0, kNever);
    manager->CancelAll();
    EXPECT_EQ(manager->GetCount(), 0u);
}

TEST_F(TimedEventsTest, LinesOfThePreviousAreaNeverPlay) {
    CurrentTimedEventManager->ScheduleEvent(kNever, 11, 30, 0, kNever);
    // Kept because the scope clear only empties the global pointer; the manager itself stays
    // allocated until the test deletes it.
    TimedEventManager* old = CurrentTimedEventManager;
    VoiceOverDisplay* oldDisplay = CurrentVoiceOverDisplay;
    GsLevelScopeClear(); // the switch took the request
    EXPECT_EQ(CurrentTimedEventManager, nullptr);
    Frame(16); // the rest of the old frame: no manager, nothing happens
    EXPECT_TRUE(Played().empty());

    MakeArea();
    // The old manager is still allocated, so the new one cannot have got its address by chance.
    EXPECT_NE(CurrentTimedEventManager, old);
    Frame(16);
    EXPECT_TRUE(Played().empty());
    EXPECT_TRUE(oldDisplay->IsIdle());
    delete old; // the old heap's reset, in the program

    // A second manager made in the same area takes over and frees the first
    // one's lines with it.
    CurrentTimedEventManager->ScheduleEvent(kNever, 12, 30, 0, kNever);
    CreateTimedEventManager();
    EXPECT_EQ(CurrentTimedEventManager->GetCount(), 0u);
    Frame(16);
    EXPECT_TRUE(Played().empty());
}
