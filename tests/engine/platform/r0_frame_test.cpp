/*
 * Drives the millisecond clock, the frame clock of EvEventManager and EngineFrame with a host
 * clock moved by hand, then checks the hooks and values of the graphics glue. Host time passes
 * through R0GetMilliseconds into Tick, which works out the frame time and frame rate; EngineFrame
 * uses that clock and updates the active objects, which FrameObject records. Clock, system and
 * frame state are shared by the process, so the fixture resets them for each clock test.
 */
#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// A test object that counts its updates, keeps the last value passed in and returns a result
// chosen at construction. The hook runs inside Update, which lets a test act in the middle of a
// frame.
class FrameObject : public ObBase {
  public:
    explicit FrameObject(int32_t result = 0) : result(result) {}
    int32_t Update(uint32_t value) override {
        ++updates;
        lastValue = value;
        // An empty std::function throws when called, and most tests set no hook.
        if (onUpdate)
            onUpdate();
        return result;
    }
    int32_t result;
    int32_t updates = 0;
    uint32_t lastValue = 0;
    std::function<void()> onUpdate;
};

class EngineClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        *R0SystemGetState() = R0SystemState{}; // the pump's view: a running program
        HostClockReset();
        R0ClockReset();
        R0SystemResetFrameThreshold();
        // The 42 is the application value that objects receive when EngineFrame is called with 0.
        EvEventManager::Init(nullptr, 0, 42);
    }
    void TearDown() override {
        R0SystemResetFrameThreshold();
        EvEventManager::Frame()->quit = 0; // kept by the frame once set
    }
    void AdvanceMs(uint64_t ms) { HostClockAdvanceMicroseconds(ms * 1000); }
};
} // namespace

TEST_F(EngineClockTest, MillisecondsCountFromTheFirstReadingInSixtyFourBits) {
    AdvanceMs(5000); // before the first reading: not counted
    EXPECT_EQ(R0GetMilliseconds(), R0_CLOCK_START_MS);
    // Far enough that counter x 1000 would not fit 32 bits nor the
    // reading itself.
    const uint64_t later = (uint64_t(1) << 42) + 1500;
    // About 51 days in microseconds. In milliseconds that is 4398046512, more than 32 bits hold,
    // so the expected reading is its low 32 bits plus the start value.
    HostClockAdvanceMicroseconds(later);
    EXPECT_EQ(R0GetMilliseconds(), uint32_t(later / 1000 + R0_CLOCK_START_MS));
    // Paused time is taken off the reading.
    R0ClockAddPausedTime(7);
    EXPECT_EQ(R0GetMilliseconds(), uint32_t(later / 1000 + R0_CLOCK_START_MS - 7));
}

TEST_F(EngineClockTest, FramesInOneMillisecondStillAdvanceByOne) {
    EvEventManager::Tick(0);
    const uint32_t before = EvEventManager::GetMilliseconds();
    // No host time has passed, yet the frame clock moves by 1 ms, so the frame time is not 0 for
    // code that divides by it.
    EvEventManager::Tick(0);
    EXPECT_EQ(EvEventManager::GetMilliseconds(), before + 1);
    EXPECT_FLOAT_EQ(EvEventManager::GetSecondsDiff(), 0.001f);
    EXPECT_EQ(EvEventManager::GetMillisecondsDiff(), 1u);
}

TEST_F(EngineClockTest, TheClockKeepsItsPaceAcrossTheThirtyTwoBitWrap) {
    // The first reading fixes the origin, so the distance to the wrap can be counted from here.
    R0GetMilliseconds();
    // Frames come often: run up to 5 ms before the wrap in big steps.
    const uint64_t toWrap = 0x100000000ull - R0_CLOCK_START_MS - 5;
    for (uint64_t done = 0; done < toWrap;) {
        // Ticks at least every 2^30 ms, so that each difference stays well inside 32 bits.
        const uint64_t step = std::min<uint64_t>(toWrap - done, 1u << 30);
        AdvanceMs(step);
        done += step;
        EvEventManager::Tick(0);
    }
    EXPECT_EQ(EvEventManager::GetMilliseconds(), 0xFFFFFFFBu);
    AdvanceMs(10);
    EvEventManager::Tick(0);
    // 0xFFFFFFFB plus 10 wraps to 5, while the difference must still come out as 10.
    EXPECT_EQ(EvEventManager::GetMilliseconds(), 5u);
    EXPECT_EQ(EvEventManager::GetMillisecondsDiff(), 10u);
    EXPECT_FLOAT_EQ(EvEventManager::GetSecondsDiff(), 0.010f);
    AdvanceMs(20);
    EvEventManager::Tick(0);
    EXPECT_EQ(EvEventManager::GetMilliseconds(), 25u);
}

TEST_F(EngineClockTest, TenFramesOfTwentyMillisecondsGiveFifty) {
    // The start-up ticks (restart, then a short first frame) give some rate.
    EvEventManager::Tick(EV_CLOCK_RESTART_MS);
    // Tick returns the position within a group of ten frames, so 1 means that a new group has just
    // begun. Measuring from there keeps the start-up frames out of the result.
    while (EvEventManager::Tick(0) != 1)
        AdvanceMs(5);
    const float startRate = EvEventManager::GetFrameRate();
    for (int i = 0; i < 9; ++i) {
        AdvanceMs(20);
        EXPECT_EQ(EvEventManager::Tick(0), uint32_t(i + 2));
    }
    EXPECT_EQ(EvEventManager::GetFrameRate(), startRate); // every 10 frames only
    AdvanceMs(20);
    // The tenth 20 ms frame closes the group: 10 frames in 200 ms are 50 per second.
    EXPECT_EQ(EvEventManager::Tick(0), 1u);
    EXPECT_NEAR(EvEventManager::GetFrameRate(), 50.0f, 0.001f);
}

TEST_F(EngineClockTest, FrameRateLimitSetsTheThreshold) {
    // Rates of 1 and below, and NAN, are refused with -6. The accepted ones fit 0.12 of the whole
    // milliseconds per frame, but at least 1: a rate of 30 gives 33 ms and 3.96, a rate of 5 gives
    // 200 ms and 24.
    struct Case {
        float rate;
        int32_t result;
        float threshold;
    } cases[] = {
        {1.0f, -6, 1.0f},  {0.5f, -6, 1.0f},   {NAN, -6, 1.0f},    {30.0f, 0, 3.96f},
        {999.0f, 0, 1.0f}, {1000.0f, 0, 1.0f}, {2000.0f, 0, 1.0f}, {5.0f, 0, 24.0f},
    };
    for (const Case& c : cases) {
        R0SystemSetFrameThreshold(100); // something else first
        const float before = R0SystemGetFrameThreshold();
        EXPECT_EQ(EvEventManager::SetFrameRate(c.rate), c.result) << c.rate;
        // A refused rate must keep the threshold set just before; the table's value is not used
        // for these rows.
        if (c.result < 0)
            EXPECT_EQ(R0SystemGetFrameThreshold(), before) << c.rate;
        else
            EXPECT_NEAR(R0SystemGetFrameThreshold(), c.threshold, 0.001f) << c.rate;
    }
}

TEST_F(EngineClockTest, TheFirstFrameTimeIsAtLeastTheRestartOffset) {
    AdvanceMs(1000);
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_GE(EvEventManager::GetMillisecondsDiff(), EV_CLOCK_RESTART_MS);
    EXPECT_TRUE(EvEventManager::Frame()->clockPrimed);
}

TEST_F(EngineClockTest, FrameUpdatesTheActiveQueueWithTheApplicationValue) {
    EXPECT_EQ(EngineFrame(0), 0); // no manager yet: nothing to update
    EvEventManager::Activate();
    FrameObject object;
    EvEventManager::ActivateObject(&object);
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_EQ(object.updates, 1);
    EXPECT_EQ(object.lastValue, 42u);
    // A value other than 0 replaces the application value for this frame.
    EXPECT_EQ(EngineFrame(9), 0);
    EXPECT_EQ(object.lastValue, 9u);
    EXPECT_EQ(EvEventManager::GetUpdatedObjectCount(), 1u);
    // The object lives on the stack, so it must leave the queue before the test returns.
    EvEventManager::DeactivateObject(&object);
}

TEST_F(EngineClockTest, ANestedFrameRunsNoUpdates) {
    EvEventManager::Activate();
    FrameObject object;
    // Starts at -1, so the 0 checked below proves that the inner call really ran and returned.
    int32_t nested = -1;
    object.onUpdate = [&] { nested = EngineFrame(0); };
    EvEventManager::ActivateObject(&object);
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_EQ(nested, 0);
    // The inner frame returns without updating; otherwise the hook would call itself without end.
    EXPECT_EQ(object.updates, 1);
    EXPECT_EQ(EvEventManager::Frame()->running, 0);
    EvEventManager::DeactivateObject(&object);
}

TEST_F(EngineClockTest, QuitFromAChildEndsTheFrameWithoutRendering) {
    EvEventManager::Activate();
    FrameObject object, child(OB_RESULT_QUIT);
    EvEventManager::ActivateObject(&object);
    // Only the parent is activated; the child is updated through it, and its quit result has to
    // travel up to EngineFrame.
    object.AddChild(&child);
    EXPECT_EQ(EngineFrame(0), OB_RESULT_QUIT);
    EXPECT_EQ(child.updates, 1);
    EXPECT_EQ(EvEventManager::Frame()->framesRendered, 0u);
    EXPECT_EQ(EvEventManager::Frame()->running, 0);
    EXPECT_EQ(EngineMainLoop(), 0); // the quit flag stays: the loop ends at once
    EvEventManager::DeactivateObject(&object);
}

TEST_F(EngineClockTest, ASwitchToALevelNotLoadedKeepsTheManagerAndRestartsTheClock) {
    EvEventManager::Activate();
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_EQ(EvEventManager::Frame()->framesRendered, 1u);
    // This only records the request; the next EngineFrame handles it and clears it, even though
    // the level cannot be switched to.
    EXPECT_EQ(EvEventManager::RequestLevelSwitch(3), 0);
    AdvanceMs(500);
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_NE(EvEventManager::GetActive(), nullptr); // level 3 was never loaded
    EXPECT_EQ(EvEventManager::Frame()->levelSwitchPending, 0);
    EXPECT_EQ(EvEventManager::Frame()->pendingLevel, 0xFFFF);
    // The 500 ms before the switch are not passed on as frame time. The frame after it again gets
    // at least the restart offset, like the very first one.
    EXPECT_EQ(EvEventManager::GetMillisecondsDiff(), 0u); // restarted
    AdvanceMs(0);
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_GE(EvEventManager::GetMillisecondsDiff(), EV_CLOCK_RESTART_MS);
}

TEST(R0GraphicsGlue, HooksWindowValuesDrawCountAndClearColour) {
    R0GraphicsInstallRendererHooks();
    ASSERT_NE(PR_Settings.allocate, nullptr);
    void* block = PR_Settings.allocate(32);
    EXPECT_NE(block, nullptr);
    PR_Settings.free(block);
    // The renderer's hash must agree with the engine's dictionary keys, so that both find the same
    // name. The hook takes the length first.
    EXPECT_EQ(PR_Settings.hash(3, "abc"), UtDictKeyFromName("abc"));
    const uint8_t heap = PR_Settings.getHeap();
    // Puts back the value just read, so the heap choice stays as it was.
    PR_Settings.setHeap(heap);

    // Returns the addresses of the renderer's own fields, not copies; an unknown number gives
    // null.
    EXPECT_EQ(R0GraphicsGetSystemHandle(1), &PR_State.window.window);
    EXPECT_EQ(R0GraphicsGetSystemHandle(2), &PR_State.window.instance);
    EXPECT_EQ(R0GraphicsGetSystemHandle(3), nullptr);

    R0DrawCount += 5;
    EXPECT_EQ(R0GraphicsGetDrawCount(), R0DrawCount);
    R0GraphicsResetDrawCount();
    EXPECT_EQ(R0GraphicsGetDrawCount(), 0u);

    const float colour[4] = {0.5f, 1.0f, 2.0f, -1.0f};
    R0GraphicsSetClearColor(3, colour);
    // A null colour keeps the one set before, so the checks below see the new flags with the old
    // colour.
    R0GraphicsSetClearColor(7, nullptr); // flags only
    const R0ClearColor* clear = R0GraphicsGetClearColor();
    EXPECT_EQ(clear->flags, 7u);
    EXPECT_EQ(clear->color[2], 2.0f);
    // 0.5 x 255 is 127.5, and the fraction is cut off. The float values are kept as given, so 2.0
    // stays 2.0 above while its byte is held at 255.
    EXPECT_EQ(clear->bytes[0], 127);
    EXPECT_EQ(clear->bytes[1], 255);
    EXPECT_EQ(clear->bytes[2], 255); // out of range: kept within a byte
    EXPECT_EQ(clear->bytes[3], 0);
}
