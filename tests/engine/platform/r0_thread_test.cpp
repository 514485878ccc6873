/*
 * Runs real threads through create, resume, stop and delete. Thread functions report back through
 * atomics passed as their parameter, and the tests wait for those or for the running state instead
 * of relying on timing. Trace text is captured only around the delete that has to wait.
 */
#include "engine/host/host_clock.h"
#include "engine/platform/r0_thread.h"
#include "engine/util/ut_debug.h"
#include "tests/support/bounded_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_traces;
void Record(const char* text, void*) {
    g_traces.push_back(text);
}

// Sets the flag first, so the test knows the thread is running, then polls for the stop request.
// Without that poll the join in R0ThreadDelete would not end.
uint32_t Loop(void* parameter) {
    static_cast<std::atomic<bool>*>(parameter)->store(true);
    while (!R0ThreadStopRequested())
        R0Sleep(1);
    return 0;
}

uint32_t Quick(void* parameter) {
    static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
    return 0;
}
} // namespace

TEST(R0Thread, DeletingARunningThreadStopsAndJoinsIt) {
    std::atomic<bool> started{false};
    R0Thread* thread = R0ThreadCreate(Loop, &started, 1, 0);
    ASSERT_NE(thread, nullptr);
    // Once the flag is seen the thread is in its loop, so the delete below has to take the waiting
    // path that writes the trace.
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    EXPECT_EQ(R0ThreadIsRunning(thread), 1);
    g_traces.clear();
    UtDebugSetSink(Record, nullptr);
    EXPECT_EQ(R0ThreadDelete(thread), 0);
    UtDebugSetSink(nullptr, nullptr);
    EXPECT_EQ(g_traces,
              std::vector<std::string>{"WARNING: R0ThreadDelete waiting for thread to stop!!\n"});
    EXPECT_EQ(R0ThreadIsRunning(nullptr), -1);
    EXPECT_EQ(R0ThreadDelete(nullptr), 0);
}

TEST(R0Thread, StaysSuspendedUntilResumed) {
    std::atomic<int> runs{0};
    R0Thread* thread = R0ThreadCreate(Quick, &runs, 0, 1);
    ASSERT_NE(thread, nullptr);
    // Only a thread that has not started yet can be resumed.
    EXPECT_EQ(R0ThreadResume(thread), 0);
    EXPECT_EQ(R0ThreadResume(thread), -1);
    EXPECT_TRUE(WaitUntil([&] { return R0ThreadIsRunning(thread) == 0; }));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(R0ThreadDelete(thread), 0);

    R0Thread* running = R0ThreadCreate(Quick, &runs, 0, 0);
    ASSERT_NE(running, nullptr);
    // This thread was created unsuspended, so resume answers -1 whether it is still running or has
    // already finished.
    EXPECT_EQ(R0ThreadResume(running), -1);
    EXPECT_TRUE(WaitUntil([&] { return R0ThreadIsRunning(running) == 0; }));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(R0ThreadDelete(running), 0);
}
